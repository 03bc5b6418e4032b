/*
 * Feeds the bytes of each file in the organize seed directory to the fuzz entry point and expects
 * 0 back. The counter keeps an empty directory from passing as a run in which nothing failed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../../cos/tests/pdf_builder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzSeeds, ReplayEveryOrganizeSeed) {
    const std::filesystem::path dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz/seeds/organize_fuzz";
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string data = qw::testing::read_file(entry.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 0)
            << entry.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
