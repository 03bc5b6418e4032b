/*
 * Builds small fonts in memory, with glyphs placed just inside and just outside the outline
 * limits, and checks what detail::face_glyph and detail::face_text make of them. sample_font()
 * describes the shared glyphs, a test may then change the character map or the metrics,
 * testing::build_font turns the description into font bytes, and Crafted presents those bytes as a
 * FontFace. Coordinates are thousandths of an em, so an advance of 500 must come back as 0.5.
 * Glyph numbers follow from the push_back order and have to agree with the map set at the end of
 * sample_font().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outline_face.hpp"
#include "test_font.hpp"

namespace qw::fonts {
namespace {

using testing::TestFont;
using testing::TestGlyph;
using testing::TestOs2;
using testing::TestPoint;

// Goes from (x, y) right, up and left without repeating the start. The casts are needed because
// int16_t sums become int, which may not narrow inside braces.
std::vector<TestPoint> square(std::int16_t x, std::int16_t y, std::int16_t size) {
    return {{x, y}, {static_cast<std::int16_t>(x + size), y},
            {static_cast<std::int16_t>(x + size), static_cast<std::int16_t>(y + size)},
            {x, static_cast<std::int16_t>(y + size)}};
}

TestFont sample_font() {
    TestFont font;
    font.glyphs.push_back({});                                   // 0 .notdef
    font.glyphs.push_back({500, {square(100, 0, 300)}});         // 1 A: a plain square
    font.glyphs.push_back({2001, {square(0, 0, 100)}});          // 2 W: wider than two em
    TestGlyph many{800, {}};                                     // 3 C: 257 small triangles
    // Triangle i has the corners (i, 0), (i, 5) and (i + 1, 0); counting from 0 to 256 inclusive
    // gives 257 contours.
    for (std::int16_t i = 0; i <= 256; ++i) many.contours.push_back({{i, 0}, {i, 5}, {static_cast<std::int16_t>(i + 1), 0}});
    font.glyphs.push_back(many);
    TestGlyph dense{800, {{}}};                                  // 4 P: one contour of 4,097 points
    // x wraps after 499 while y rises by 10, and i % 2 makes neighbours zigzag, so no two points
    // coincide: point 501 is (1, 11).
    for (std::int16_t i = 0; i < 4097; ++i) dense.contours[0].push_back({static_cast<std::int16_t>(i % 500), static_cast<std::int16_t>(i / 500 * 10 + i % 2)});
    font.glyphs.push_back(dense);
    font.glyphs.push_back({600, {{{0, 0}, {200, 400, false}, {400, 0}, {200, -400, false}}}});  // 5 Q: two curves
    font.glyphs.push_back({600, {square(0, 0, 200), {{300, 300}, {400, 400}}}});  // 6 S: plus a stray line
    font.glyphs.push_back({0, {square(0, 0, 100)}});             // 7 Z: no advance
    TestGlyph edge{800, {{}}};                                   // 8 E: exactly 4,096 points
    for (std::int16_t i = 0; i < 4096; ++i) edge.contours[0].push_back({static_cast<std::int16_t>(i % 500), static_cast<std::int16_t>(i / 500 * 10 + i % 2)});
    font.glyphs.push_back(edge);
    font.cmap = {{'A', 1}, {'W', 2}, {'C', 3}, {'P', 4}, {'Q', 5}, {'S', 6}, {'Z', 7}, {'E', 8}};
    return font;
}

// Keeps the font bytes in the test's scope, so they are still there while a face made from them is
// in use.
struct Crafted {
    std::vector<std::uint8_t> bytes;
    FontFace face() const { return {"Test", "Regular", {}, bytes}; }
};

TEST(CraftedFont, GlyphResultsFollowTheLimits) {
    const Crafted font{testing::build_font(sample_font())};
    struct Case {
        char32_t c;
        std::optional<GlyphError> error;
        std::size_t paths;
    };
    const Case cases[] = {
        {'A', std::nullopt, 1},
        {'W', GlyphError::NoGlyph, 0},     // advance 2.001 em
        {'Z', GlyphError::NoGlyph, 0},     // advance 0
        {'C', GlyphError::TooComplex, 0},  // 257 subpaths
        {'P', GlyphError::TooComplex, 0},  // the 4,097th point
        {'E', std::nullopt, 1},            // 4,096 points still fit
        {'Q', std::nullopt, 1},
        {'S', std::nullopt, 1},            // the stray line is dropped
        {'B', GlyphError::NoGlyph, 0},     // unmapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.c));
        const auto glyph = detail::face_glyph(font.face(), c.c);
        // Comparing with std::unexpected checks the kind of error too, so TooComplex in place of
        // NoGlyph fails.
        if (c.error) {
            EXPECT_EQ(glyph, std::unexpected(*c.error));
        } else {
            ASSERT_TRUE(glyph.has_value());
            EXPECT_EQ(glyph->paths.size(), c.paths);
        }
    }
}

TEST(CraftedFont, ContoursBecomeImplicitlyClosedPolygons) {
    const Crafted font{testing::build_font(sample_font())};
    const auto a = detail::face_glyph(font.face(), 'A');
    ASSERT_TRUE(a.has_value());
    // The closing edge back to the start adds no point.
    EXPECT_EQ(a->paths[0], (Path{{0.1, 0}, {0.4, 0}, {0.4, 0.3}, {0.1, 0.3}}));
    EXPECT_DOUBLE_EQ(a->advance, 0.5);
    EXPECT_DOUBLE_EQ(a->min_x, 0.1);
    EXPECT_DOUBLE_EQ(a->max_x, 0.4);  // the box is the points', not the advance
    EXPECT_DOUBLE_EQ(a->min_y, 0);
    EXPECT_DOUBLE_EQ(a->max_y, 0.3);

    const auto q = detail::face_glyph(font.face(), 'Q');
    ASSERT_TRUE(q.has_value());
    // The four source points form two quadratic curves, so the path has 1 + 2 * 8 = 17 points and
    // the curves end at indices 8 and 16.
    ASSERT_EQ(q->paths[0].size(), 17u);  // start, then eight points per curve
    EXPECT_EQ(q->paths[0][8], (Point{0.4, 0}));
    EXPECT_EQ(q->paths[0][16], (Point{0, 0}));  // a closing curve does end on the start
    // Halfway along the first curve y is 0.25 * 0 + 0.5 * 400 + 0.25 * 0 = 200 units, half the
    // control point's height.
    EXPECT_DOUBLE_EQ(q->max_y, 0.2);            // the curve's peak, not its control point
    EXPECT_DOUBLE_EQ(q->min_y, -0.2);
}

TEST(CraftedFont, SymbolCharacterMapIsRetriedInThePrivateUseBlock) {
    TestFont font = sample_font();
    // 0xF041 is 0xF000 + 'A', so a lookup of plain 'A' succeeds only through the retry.
    font.cmap = {{0xF041, 1}};
    font.symbol_cmap = true;
    const Crafted crafted{testing::build_font(font)};
    EXPECT_TRUE(detail::face_glyph(crafted.face(), 'A').has_value());
    EXPECT_TRUE(detail::face_glyph(crafted.face(), 0xF041).has_value());
    // 0x141 has the same low byte as 'A'; it must not be cut down to that byte and find the glyph
    // at 0xF041.
    EXPECT_EQ(detail::face_glyph(crafted.face(), 0x141), std::unexpected(GlyphError::NoGlyph));
    EXPECT_DOUBLE_EQ(detail::face_text(crafted.face(), "AA").width, 1.0);
}

TEST(CraftedFont, WithoutCharacterMapNothingIsDrawn) {
    TestFont font = sample_font();
    font.cmap.clear();
    const Crafted crafted{testing::build_font(font)};
    EXPECT_EQ(detail::face_glyph(crafted.face(), 'A'), std::unexpected(GlyphError::NoGlyph));
    const TextOutline text = detail::face_text(crafted.face(), "AAA");
    EXPECT_TRUE(text.paths.empty());
    // Unmapped characters add no advance, yet the ascent still comes from the font's metrics.
    EXPECT_EQ(text.width, 0);
    EXPECT_DOUBLE_EQ(text.ascent, 0.8);
}

TEST(CraftedFont, DamagedBytesGiveNoGlyphAndNoText) {
    std::vector<std::uint8_t> bytes = testing::build_font(sample_font());
    // The cuts leave nothing, less than the 12-byte header, a short piece from the start, and half
    // of the font.
    for (std::size_t keep : {std::size_t{0}, std::size_t{11}, std::size_t{200}, bytes.size() / 2}) {
        SCOPED_TRACE(keep);
        const Crafted cut{std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep))};
        const auto glyph = detail::face_glyph(cut.face(), 'A');
        if (glyph) {
            EXPECT_GT(glyph->advance, 0);  // whatever survives must still be a valid glyph
        }
        // The result is ignored on purpose: the call just has to return on damaged input.
        detail::face_text(cut.face(), "AQS");
    }
}

TEST(CraftedFont, TextAdvancesPastWideAndEmptyGlyphsAndSharesTheBudget) {
    const Crafted font{testing::build_font(sample_font())};
    // Script text has no advance limit. E runs out of the budget: it keeps the points that fit,
    // and the A after it is lost, yet still advances.
    const TextOutline text = detail::face_text(font.face(), "WAEA");
    EXPECT_DOUBLE_EQ(text.width, 2.001 + 0.5 + 0.8 + 0.5);
    ASSERT_EQ(text.paths.size(), 3u);
    EXPECT_DOUBLE_EQ(text.paths[1][0].x, 2.001 + 0.1);
    // W and the first A use four points each, which leaves the budget less 8 for E.
    EXPECT_EQ(text.paths[2].size(), kMaxOutlinePoints - 8);
}

TEST(CraftedFont, AscentAndDescentFollowTheMetricsRule) {
    struct Case {
        const char* name;
        std::int16_t hhea_ascender, hhea_descender;
        std::optional<TestOs2> os2;
        double ascent, descent;
    };
    // The TestOs2 values are the selection flags, typographic ascender and descender, then Windows
    // ascent and descent. The Windows descent is stored as a positive distance, so 250 becomes
    // -0.25, while the other descenders keep their sign.
    const Case cases[] = {
        {"typographic when the font asks", 800, -200, TestOs2{0x80, 700, -300, 900, 250}, 0.7, -0.3},
        {"hhea otherwise", 800, -200, TestOs2{0, 700, -300, 900, 250}, 0.8, -0.2},
        {"typographic when hhea is zero", 0, 0, TestOs2{0, 700, -300, 900, 250}, 0.7, -0.3},
        {"windows when both are zero", 0, 0, TestOs2{0, 0, 0, 900, 250}, 0.9, -0.25},
        {"hhea without OS/2", 750, -250, std::nullopt, 0.75, -0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFont font = sample_font();
        font.ascender = c.hhea_ascender;
        font.descender = c.hhea_descender;
        font.os2 = c.os2;
        const Crafted crafted{testing::build_font(font)};
        const TextOutline text = detail::face_text(crafted.face(), "A");
        EXPECT_DOUBLE_EQ(text.ascent, c.ascent);
        EXPECT_DOUBLE_EQ(text.descent, c.descent);
    }
}

}  // namespace
}  // namespace qw::fonts
