// Replays the committed fuzz seeds (and any input that once crashed) through the same operations.
#include <filesystem>

#include <gtest/gtest.h>

#include "exercise.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/cos/parser.hpp"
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

TEST(FuzzSeeds, AppearancesReplayCleanly) {
    const fs::path dir = fs::path(QW_SOURCE_DIR) / "fuzz/seeds/annot_appearance";
    ASSERT_TRUE(fs::exists(dir));
    std::size_t drawn = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string text = qw::testing::read_file(entry.path().string());
        qw::cos::Lexer lexer(qw::cos::as_bytes(text));
        auto object = qw::cos::parse_object(lexer);
        if (object && object->dict() && qw::annot::build_appearance(*object->dict())) ++drawn;
    }
    EXPECT_GT(drawn, 0u);
}

}  // namespace
