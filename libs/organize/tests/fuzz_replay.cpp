// Runs a fuzz target's entry point over its committed seeds, so a fixed crash stays fixed.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../cos/tests/pdf_builder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzSeeds, QW_FUZZ_TARGET) {
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QW_FUZZ_SEEDS)) {
        const std::string data = qw::testing::read_file(entry.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 0)
            << entry.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
