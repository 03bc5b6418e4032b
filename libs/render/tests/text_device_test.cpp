/*
 * Feeds hand-made glyphs to a TextDevice and reads back the characters, boxes and directions it
 * gathers, with no PDF involved. A point passes through the glyph transform first and the text
 * transform second, so most boxes can be worked out by hand from kTenPoint. Drawing adds to what a
 * device already holds, so tests and table rows start from a fresh one. The helpers for widths,
 * dominant direction and matrix text are checked by value alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "quirewell/render/page.hpp"
#include "text_device.hpp"

namespace qw::render {
namespace {

// The default advance of 500 comes to 500 × 0.01 = 5 points under kTenPoint.
Glyph glyph(std::u32string text, float advance = 500) { return Glyph{GlyphKind::Outline, std::move(text), advance}; }

// 10-point text at (x, y) in view space: glyph units (thousandths) to points, y downwards.
const Matrix kTenPoint{0.01, 0, 0, -0.01, 0, 0};

// Only shifts, so (x, y) is where the baseline starts.
Matrix at(double x, double y) { return Matrix{1, 0, 0, 1, x, y}; }

TEST(TextDevice, ControlCharacterFilter) {
    TextDevice d;
    d.draw_glyph(glyph(U"\u0003"), at(0, 100), kTenPoint);
    d.draw_glyph(glyph(U""), at(0, 100), kTenPoint);
    d.draw_glyph(Glyph{GlyphKind::Outline, std::nullopt, 500}, at(0, 100), kTenPoint);
    EXPECT_TRUE(d.characters.empty());
    // The same control character that is dropped alone is kept when its glyph also carries a
    // letter.
    d.draw_glyph(glyph(U"a\u0003"), at(0, 100), kTenPoint);
    ASSERT_EQ(d.characters.size(), 2u);
    EXPECT_EQ(d.characters[0].text, "a");
    EXPECT_EQ(d.characters[1].text, "\x03");
    // Each gets half of the 5-point glyph box.
    EXPECT_FLOAT_EQ(d.characters[0].x1 - d.characters[0].x0, 2.5f);
    EXPECT_FLOAT_EQ(d.characters[1].x0, 2.5f);
}

TEST(TextDevice, CharactersPastTheLimitAreLeftOutAndFlagged) {
    TextDevice d;
    EXPECT_EQ(d.max_characters, kMaxPageCharacters);
    d.max_characters = 3;
    d.draw_glyph(glyph(U"ab"), at(0, 100), kTenPoint);
    EXPECT_FALSE(d.overflowed);
    d.draw_glyph(glyph(U"fi"), at(10, 100), kTenPoint);  // a ligature is kept whole or not at all
    EXPECT_TRUE(d.overflowed);
    // The flag does not stop the device: "fi" would have made 2 + 2 = 4 characters, but "c" still
    // fits as the third.
    d.draw_glyph(glyph(U"c"), at(20, 100), kTenPoint);
    ASSERT_EQ(d.characters.size(), 3u);
    EXPECT_EQ(d.characters[2].text, "c");
}

TEST(TextDevice, LigatureSplitsTheBox) {
    TextDevice d;
    // 600 × 0.01 = 6 points, so the letters meet at 10 + 3 = 13.
    d.draw_glyph(glyph(U"fi", 600), at(10, 100), kTenPoint);
    ASSERT_EQ(d.characters.size(), 2u);
    EXPECT_FLOAT_EQ(d.characters[0].x0, 10);
    EXPECT_FLOAT_EQ(d.characters[1].x0, 13);
    EXPECT_FLOAT_EQ(d.characters[1].x1, 16);
    // Box from 2 below the baseline (descent) to 8 above it.
    EXPECT_FLOAT_EQ(d.characters[0].y0, 92);
    EXPECT_FLOAT_EQ(d.characters[0].y1, 102);
}

TEST(TextDevice, LigatureOnTurnedTextSplitsAlongTheText) {
    struct Case {
        Matrix transform;
        bool vertical, reversed;
    } cases[] = {
        {Matrix{0, 1, -1, 0, 100, 0}, true, false},   // runs down
        {Matrix{0, -1, 1, 0, 100, 300}, true, true},  // runs up
        {Matrix{-1, 0, 0, -1, 300, 100}, false, true},  // upside down
    };
    // Each letter gets 3 points along the baseline. Running down from y = 0, f spans 0 to 3 and i
    // 3 to 6; running up from 300, f spans 297 to 300 and i 294 to 297, so the edge they share is
    // f's y0 and i's y1.
    for (const auto& c : cases) {
        TextDevice d;
        d.draw_glyph(glyph(U"fi", 600), c.transform, kTenPoint);
        ASSERT_EQ(d.characters.size(), 2u);
        const TextChar &f = d.characters[0], &i = d.characters[1];
        if (c.vertical) {
            EXPECT_EQ(f.x0, i.x0);
            EXPECT_FLOAT_EQ(f.y1 - f.y0, 3);
            EXPECT_EQ(c.reversed ? f.y0 : f.y1, c.reversed ? i.y1 : i.y0);
        } else {
            EXPECT_EQ(f.y0, i.y0);
            EXPECT_EQ(f.x0, i.x1);
        }
    }
}

TEST(TextDevice, AdvanceWidths) {
    EXPECT_EQ(type3_advance(300, 0.5f, 0, 0.001f), 600);
    EXPECT_EQ(type3_advance(65, 500, 0, 0.001f), 500);
    // Without a width of its own the glyph takes the third argument: 250 × 0.002 × 1000 = 500. A
    // negative width, or a product too large for float, gives 600 instead.
    EXPECT_EQ(type3_advance(65, std::nullopt, 250, 0.002f), 500);
    EXPECT_EQ(type3_advance(65, -3, 0, 0.001f), 600);
    EXPECT_EQ(type3_advance(65, 1e38f, 0, 1e10f), 600);
    // A width of zero gives 500 without falling back on the callback's 300; the callback's value
    // is used only when no width is given.
    EXPECT_EQ(outline_advance(0.0f, [] { return 300.0f; }), 500);
    EXPECT_EQ(outline_advance(std::nullopt, [] { return 700.0f; }), 700);
    EXPECT_EQ(outline_advance(556.0f, [] { return 0.0f; }), 556);
}

TEST(TextDevice, WritingDirectionAndBoxLimits) {
    struct Case {
        Matrix transform;
        int direction;
        std::uint8_t read;  // the direction the characters are read in
    } cases[] = {
        {Matrix{1, 0, 0, 1, 0, 100}, 0, 0},
        {Matrix{-1, 0, 0, -1, 300, 100}, 2, 2},
        {Matrix{0, 1, -1, 0, 100, 0}, 1, 1},   // rotated 90° clockwise in view space
        {Matrix{0, -1, 1, 0, 100, 300}, 3, 3},
        {Matrix{-1, 0, 0, 1, 300, 100}, 2, 0},  // mirrored left to right: read with upright text
        {Matrix{0, 1, 1, 0, 100, 0}, 1, 3},     // mirrored and turned: read up the page, as its top says
    };
    // The count follows the baseline, the read direction follows the glyph tops. In the last row
    // the baseline runs down (1), but the tops point left, as they do in text running up, hence 3.
    for (const auto& c : cases) {
        TextDevice d;
        d.draw_glyph(glyph(U"ab"), c.transform, kTenPoint);
        std::array<std::uint64_t, 4> want{};
        want[static_cast<std::size_t>(c.direction)] = 2;
        // Comparing the whole array also proves that no other direction was counted.
        EXPECT_EQ(d.direction_counts, want) << c.direction;
        EXPECT_EQ(d.characters.size(), 2u);
        EXPECT_EQ(d.directions, std::vector<std::uint8_t>(2, c.read)) << c.direction;
    }
    // Dropped for its size, but still counted.
    TextDevice big;
    // The box would be 5 × 2000 = 10000 points wide.
    big.draw_glyph(glyph(U"x"), Matrix{2000, 0, 0, 2000, 0, 0}, kTenPoint);
    big.draw_glyph(glyph(U"y"), Matrix{NAN, 0, 0, 1, 0, 0}, kTenPoint);
    EXPECT_TRUE(big.characters.empty());
    // Both glyphs are dropped, but the one with NaN in its matrix is not counted either, or this
    // would be 2.
    EXPECT_EQ(big.direction_counts[0], 1u);
}

TEST(TextDevice, DominantDirection) {
    EXPECT_EQ(dominant_direction({5, 5, 0, 0}), 0);
    // Direction 1 loses its ties here, to 0 as well as to 2 and 3; it wins below by being ahead, 4
    // to 1.
    EXPECT_EQ(dominant_direction({0, 4, 0, 4}), 3);
    EXPECT_EQ(dominant_direction({0, 4, 4, 0}), 2);
    EXPECT_EQ(dominant_direction({1, 4, 0, 0}), 1);
    EXPECT_EQ(dominant_direction({0, 0, 0, 0}), 0);
}

TEST(TextDevice, DebugLines) {
    // Whole numbers keep a ".0". Exponents start at 1e16 and are in use at 1e-5, while 1e15 and
    // 0.0001 are written out.
    EXPECT_EQ(format_matrix(Matrix{1, 0, 0, -1, 0.5, 1e16}), "[1.0, 0.0, 0.0, -1.0, 0.5, 1e16]");
    EXPECT_EQ(format_matrix(Matrix{0.0001, 0.00001, 123.25, -2.5e-7, 1e15, 0}),
              "[0.0001, 1e-5, 123.25, -2.5e-7, 1000000000000000.0, 0.0]");
    ::setenv("QUIREWELL_TEXT_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    TextDevice d;
    d.draw_glyph(glyph(U"A"), Matrix{1, 0, 0, 1, 0, 0}, Matrix{0.012, 0, 0, -0.012, 72, 700});
    // A glyph without text adds no character but still leaves a debug line.
    d.draw_glyph(Glyph{GlyphKind::Type3, std::nullopt, 600}, Matrix{}, Matrix{});
    std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUIREWELL_TEXT_DEBUG");
    EXPECT_EQ(err,
              "ol \"A\" transform=[1.0, 0.0, 0.0, 1.0, 0.0, 0.0] glyph_transform=[0.012, 0.0, 0.0, -0.012, 72.0, 700.0]\n"
              "NOUNICODE t3 [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]\n");
    ::testing::internal::CaptureStderr();
    // The device was built while the variable was set, so silence here shows that the setting is
    // not fixed at construction.
    d.draw_glyph(glyph(U"B"), Matrix{}, Matrix{});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace qw::render
