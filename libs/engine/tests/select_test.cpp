/*
 * Checks the page filter and the geometry of drawn signatures. select_pages runs on page sizes and
 * candidate lists written out here, with enum values outside the named ones among them.
 * typed_signature_strokes goes from text to a shape, while signature_shape takes a finished
 * outline, which lets the tests feed in flat, empty or non-finite outlines directly. Expected
 * rectangles are worked out from the outline's own width and height, so they hold whatever the
 * glyphs look like.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quirewell/engine/select.hpp"

namespace qw::engine {
namespace {

using Pages = std::vector<std::uint64_t>;

// Candidates are zero-based indices, but parity goes by the page number counted from one: index 0
// is page 1, so the odd filter keeps {0, 2, 4}. An enum value outside the named ones selects
// nothing instead of acting as no filter.
TEST(SelectPages, FiltersByParityAndOrientation) {
    const PageSize portrait{612, 792}, landscape{792, 612}, square{500, 500};
    const std::vector<PageSize> six{portrait, landscape, portrait, square, landscape, portrait};
    const Pages all{0, 1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        Pages candidates;
        PageParity parity;
        PageOrientation orientation;
        Pages expected;
    };
    const Case cases[] = {
        {"every page", all, PageParity::All, PageOrientation::Any, all},
        {"odd pages", all, PageParity::OddNumbered, PageOrientation::Any, {0, 2, 4}},
        {"even pages", all, PageParity::EvenNumbered, PageOrientation::Any, {1, 3, 5}},
        {"landscape", all, PageParity::All, PageOrientation::Landscape, {1, 4}},
        {"portrait takes the square page", all, PageParity::All, PageOrientation::Portrait, {0, 2, 3, 5}},
        {"both filters", all, PageParity::EvenNumbered, PageOrientation::Portrait, {3, 5}},
        {"past the end is dropped", {5, 6, 7, 1000}, PageParity::All, PageOrientation::Any, {5}},
        {"order and duplicates kept", {4, 1, 4}, PageParity::All, PageOrientation::Any, {4, 1, 4}},
        {"nothing matches", {0, 2}, PageParity::EvenNumbered, PageOrientation::Any, {}},
        {"no candidates", {}, PageParity::All, PageOrientation::Any, {}},
        {"unknown parity", all, static_cast<PageParity>(3), PageOrientation::Any, {}},
        {"unknown orientation", all, PageParity::All, static_cast<PageOrientation>(9), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select_pages(six, c.candidates, c.parity, c.orientation), c.expected) << c.what;
}

TEST(SelectPages, SquarePageIsPortraitOnly) {
    const std::vector<PageSize> one{{300, 300}};
    const Pages first{0};
    EXPECT_EQ(select_pages(one, first, PageParity::All, PageOrientation::Portrait), first);
    EXPECT_TRUE(select_pages(one, first, PageParity::All, PageOrientation::Landscape).empty());
    // With no page sizes even index 0 is past the end, so it is dropped although both filters are
    // open.
    EXPECT_TRUE(select_pages({}, first, PageParity::All, PageOrientation::Any).empty());
}

// The ranges are written as negated conditions so that a NaN coordinate fails too: NaN >= 0 is
// false, and its negation returns false. x is checked on request only, because it is scaled by the
// outline's width and ink may reach beyond that width.
bool within_unit(const SignatureShape& shape, bool check_x) {
    for (const auto& stroke : shape.strokes)
        for (const annot::Point& p : stroke) {
            if (!(p.y >= 0 && p.y <= 1)) return false;
            if (check_x && !(p.x >= 0 && p.x <= 1)) return false;
        }
    return true;
}

TEST(TypedSignature, NothingToDrawGivesNone) {
    for (std::string_view text : {"", " ", "     ", "\t"})
        EXPECT_FALSE(typed_signature_strokes(100, 200, text, 20)) << '"' << text << '"';
}

TEST(TypedSignature, ShapeIsSizePointsHighCentredOnY) {
    const auto shape = typed_signature_strokes(100, 200, "Ann", 20);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, 11);
    ASSERT_FALSE(shape->strokes.empty());

    const fonts::TextOutline outline = fonts::script_glyph("Ann");
    // The seeds lie far outside glyph coordinates, so the first point replaces both.
    double y0 = 1e9, y1 = -1e9;
    for (const auto& path : outline.paths)
        for (const auto& p : path) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    const double h = y1 - y0;
    ASSERT_GT(h, 0.1);
    EXPECT_DOUBLE_EQ(shape->rect[0], 100);
    EXPECT_DOUBLE_EQ(shape->rect[1], 190);
    // One factor, size / h, scales both directions. The ink becomes 20 points high and is centred
    // on y = 200, which gives 190 and 210, and the width grows by the same 20 / h from the left
    // edge at 100.
    EXPECT_DOUBLE_EQ(shape->rect[2], 100 + outline.width * 20 / h);
    EXPECT_DOUBLE_EQ(shape->rect[3], 210);
    EXPECT_TRUE(within_unit(*shape, false));
    // The lowest and highest points touch the rectangle's edges.
    double low = 1, high = 0;
    for (const auto& stroke : shape->strokes)
        for (const auto& p : stroke) low = std::min(low, p.y), high = std::max(high, p.y);
    EXPECT_DOUBLE_EQ(low, 0);
    EXPECT_DOUBLE_EQ(high, 1);
}

TEST(TypedSignature, FlatOutlineStaysFinite) {
    fonts::TextOutline flat;
    flat.width = 2;
    flat.paths = {{{0, 0.3}, {1, 0.3}, {2, 0.3}}};
    const auto shape = signature_shape(flat, 10, 50, 20);
    ASSERT_TRUE(shape);
    for (double v : shape->rect) EXPECT_TRUE(std::isfinite(v));
    // With every y at 0.3 the height is zero, and dividing by it would not give a finite width.
    // The expected edge shows 0.1 used as the least height: 2 * 20 / 0.1 = 400, so the right edge
    // is 410.
    EXPECT_DOUBLE_EQ(shape->rect[2], 10 + 2 * 20 / 0.1);
    ASSERT_EQ(shape->strokes.size(), 1u);
    // x is divided by the width of 2, giving 0, 0.5 and 1; y is measured from the lowest point, so
    // the flat line lies at 0.
    EXPECT_EQ(shape->strokes[0], (std::vector<annot::Point>{{0, 0}, {0.5, 0}, {1, 0}}));
}

TEST(TypedSignature, UnusableInputGivesNone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    fonts::TextOutline some;
    some.width = 1;
    some.paths = {{{0, 0}, {1, 1}, {0, 1}}};
    struct Case {
        const char* what;
        fonts::TextOutline outline;
        double x, y, size;
    };
    const Case cases[] = {
        {"no width", {some.paths, 0, 0, 0}, 0, 0, 10},
        {"negative width", {some.paths, -1, 0, 0}, 0, 0, 10},
        {"no paths", {{}, 1, 0, 0}, 0, 0, 10},
        {"empty paths", {{{}, {}}, 1, 0, 0}, 0, 0, 10},
        {"size zero", some, 0, 0, 0},
        {"negative size", some, 0, 0, -5},
        {"size not a number", some, 0, 0, nan},
        {"x not a number", some, nan, 0, 10},
        {"y infinite", some, 0, inf, 10},
        {"too wide to place", {some.paths, 4, 0, 0}, 0, 0, 1e308},
    };
    // In the last case each input is finite but the result is not: the outline is 1 high, so its
    // width becomes 4 * 1e308, which overflows a double. The placed rectangle therefore has to be
    // checked as well as the arguments.
    for (const Case& c : cases) EXPECT_FALSE(signature_shape(c.outline, c.x, c.y, c.size)) << c.what;
    // The shared outline works with ordinary numbers, so the refusals above come from the values
    // changed in each case.
    EXPECT_TRUE(signature_shape(some, 0, 0, 10));
}

}  // namespace
}  // namespace qw::engine
