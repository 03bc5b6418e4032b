// Replays the committed fuzz seeds (and any input that once crashed) through the same operations.
#include <filesystem>

#include <gtest/gtest.h>

#include "exercise.hpp"
#include "helpers.hpp"

namespace fs = std::filesystem;

namespace {

TEST(FuzzSeeds, CommentsReplayCleanly) {
    const fs::path dir = fs::path(QW_SOURCE_DIR) / "fuzz/seeds/annot_comments";
    ASSERT_TRUE(fs::exists(dir));
    std::size_t replayed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        auto doc = qw::cos::Document::load(qw::testing::shared(qw::testing::read_file(entry.path().string())));
        if (doc) qw::annot::exercise::run_all(std::move(*doc));
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
