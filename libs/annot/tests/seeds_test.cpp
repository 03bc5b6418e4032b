// Replays the committed fuzz seeds (and any input that once crashed) through the same operations.
#include <filesystem>

#include <gtest/gtest.h>

#include "exercise.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/cos/parser.hpp"
#include "helpers.hpp"

namespace fs = std::filesystem;

namespace {

TEST(FuzzSeeds, CommentsReplayCleanly) {
    const fs::path dir = fs::path(QW_SOURCE_DIR) / "fuzz/seeds/annot_comments_fuzz";
    // Fatal, because iterating over a missing directory would throw.
    ASSERT_TRUE(fs::exists(dir));
    std::size_t replayed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        auto doc = qw::cos::Document::load(qw::testing::shared(qw::testing::read_file(entry.path().string())));
        if (doc) qw::annot::exercise::run_all(std::move(*doc));
        // Counts seeds that fail to load too, since a refused input is a valid outcome.
        ++replayed;
    }
    // Without this, an empty seed directory would pass with nothing tested.
    EXPECT_GT(replayed, 0u);
}

TEST(FuzzSeeds, AppearancesReplayCleanly) {
    const fs::path dir = fs::path(QW_SOURCE_DIR) / "fuzz/seeds/annot_appearance_fuzz";
    ASSERT_TRUE(fs::exists(dir));
    std::size_t drawn = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string text = qw::testing::read_file(entry.path().string());
        qw::cos::Lexer lexer(qw::cos::as_bytes(text));
        auto object = qw::cos::parse_object(lexer);
        // Seeds that do not parse, are not dictionaries or give no appearance are passed over
        // without failing. At least one must be drawn, or the replay would never get past the
        // parser.
        if (object && object->dict() && qw::annot::build_appearance(*object->dict())) ++drawn;
    }
    EXPECT_GT(drawn, 0u);
}

TEST(FuzzSeeds, UrlsReplayCleanly) {
    const fs::path dir = fs::path(QW_SOURCE_DIR) / "fuzz/seeds/annot_urls_fuzz";
    ASSERT_TRUE(fs::exists(dir));
    std::size_t found = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto text = qw::cos::utf8_codepoints(qw::testing::read_file(entry.path().string()));
        // Starts again for each file. Matches must come in order without overlapping, though one
        // may start exactly where the last ended, and none may run past the text.
        std::size_t last_end = 0;
        for (const auto& m : qw::annot::detect_urls(text)) {
            EXPECT_GE(m.start, last_end);
            EXPECT_LE(m.end, text.size());
            last_end = m.end;
            ++found;
        }
    }
    EXPECT_GT(found, 0u);
}

}  // namespace
