/*
 * Checks the page geometry that plan_layout computes, without building a PDF. Each test passes a
 * list of page sizes in points and a PrintOptions, then reads the returned sheets: their size, the
 * placements with matrix and clip, and the borders and lines. In a matrix, entries 0 to 3 hold
 * scale and turn while 4 and 5 hold the shift from the lower left corner. The expected numbers
 * rest on Letter paper unless a test sets another size.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "quirewell/print/print.hpp"

using namespace qw::print;

namespace {

using Sizes = std::vector<std::pair<double, double>>;

PrintOptions options_for(Layout layout, std::size_t pages) {
    PrintOptions o;
    o.layout = std::move(layout);
    // Selects pages 0 to pages - 1. The list of sizes is passed separately, so it must hold at
    // least that many entries for the plan to succeed.
    for (std::size_t i = 0; i < pages; ++i) o.pages.push_back(i);
    return o;
}

Sizes letters(std::size_t n) { return Sizes(n, {612, 792}); }

}  // namespace

TEST(PlanLayout, FitLetterOnLetter) {
    auto sheets = plan_layout(letters(1), options_for(Layout{SizeLayout{ScaleMode::Fit, 100}}, 1));
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->size(), 1u);
    const auto& s = (*sheets)[0];
    EXPECT_EQ(s.width, 612);
    EXPECT_EQ(s.height, 792);
    // An 18 point margin on both sides leaves 612 - 36 = 576. The width decides: at this scale the
    // page is about 745 high, less than the 756 available, and the rest is split above and below.
    double k = 576.0 / 612;
    EXPECT_DOUBLE_EQ(s.placements[0].matrix[0], k);
    EXPECT_DOUBLE_EQ(s.placements[0].matrix[4], 18);
    EXPECT_DOUBLE_EQ(s.placements[0].matrix[5], (792 - k * 792) / 2);
}

TEST(PlanLayout, ActualSizeA3OnA4IsCentredUnscaled) {
    PrintOptions o = options_for(Layout{SizeLayout{ScaleMode::ActualSize, 100}}, 1);
    o.paper_width = 595;
    o.paper_height = 842;
    auto sheets = plan_layout(Sizes{{842, 1191}}, o);
    ASSERT_TRUE(sheets);
    const auto& m = (*sheets)[0].placements[0].matrix;
    EXPECT_EQ(m[0], 1);
    // The page is larger than the paper, so the shifts are negative, -123.5 and -174.5, and it
    // overhangs equally on opposite sides.
    EXPECT_DOUBLE_EQ(m[4], (595 - 842) / 2.0);
    EXPECT_DOUBLE_EQ(m[5], (842 - 1191) / 2.0);
}

TEST(PlanLayout, TwoUpAutoIsLandscapeSideBySide) {
    auto sheets = plan_layout(letters(4), options_for(Layout::multiple(2), 4));
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->size(), 2u);
    const auto& s = (*sheets)[0];
    EXPECT_EQ(s.width, 792);
    EXPECT_EQ(s.height, 612);
    ASSERT_EQ(s.placements.size(), 2u);
    // cells 375 x 576, pages unturned
    double k = std::min(375.0 / 612, 576.0 / 792);
    EXPECT_DOUBLE_EQ(s.placements[0].matrix[0], k);
    EXPECT_EQ(s.placements[0].matrix[1], 0);
    EXPECT_DOUBLE_EQ(s.placements[0].matrix[4], 18 + (375 - k * 612) / 2);
    EXPECT_DOUBLE_EQ(s.placements[1].matrix[4], 18 + 381 + (375 - k * 612) / 2);
}

TEST(PlanLayout, TwoUpPortraitTurnsOnlyWithAutoRotate) {
    for (bool rotate : {true, false}) {
        Layout layout = Layout::multiple(2);
        std::get<MultipleLayout>(layout.value).auto_rotate = rotate;
        PrintOptions o = options_for(layout, 2);
        // A portrait sheet stacks two cells of 576 x 375. An upright Letter page fits there at
        // about 0.47, a turned one at about 0.61, so turning pays off.
        o.orientation = Orientation::Portrait;
        auto sheets = plan_layout(letters(2), o);
        ASSERT_TRUE(sheets);
        const auto& s = (*sheets)[0];
        EXPECT_EQ(s.width, 612);
        const auto& m = s.placements[0].matrix;
        // A quarter turn moves the scale into entries 1 and 2 and leaves entry 0 at zero.
        EXPECT_EQ(m[0] == 0, rotate) << rotate;
        // top cell first
        EXPECT_GT(s.placements[0].matrix[5], s.placements[1].matrix[5]);
    }
}

TEST(PlanLayout, NearlySquarePageIsNeverTurned) {
    PrintOptions o = options_for(Layout::multiple(2), 1);
    // One point away from square. A turn would show as a zero in entry 0.
    auto sheets = plan_layout(Sizes{{500, 501}}, o);
    ASSERT_TRUE(sheets);
    EXPECT_NE((*sheets)[0].placements[0].matrix[0], 0);
}

TEST(PlanLayout, SixteenUpLastSheetCellByOrder) {
    struct Case {
        PageOrder order;
        bool right;
    } cases[] = {{PageOrder::Horizontal, false},
                 {PageOrder::HorizontalReversed, true},
                 {PageOrder::Vertical, false},
                 {PageOrder::VerticalReversed, true}};
    for (auto c : cases) {
        Layout layout = Layout::multiple(16);
        std::get<MultipleLayout>(layout.value).order = c.order;
        // 17 pages at 16 to a sheet leave one page alone on the second sheet, which reveals the
        // cell each order fills first.
        auto sheets = plan_layout(letters(17), options_for(layout, 17));
        ASSERT_TRUE(sheets);
        ASSERT_EQ(sheets->size(), 2u);
        const auto& p = (*sheets)[1].placements;
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].page, 16u);
        // 306 is half the paper width. Reversed orders start in the right column, the others in
        // the left, and all four start in the top row.
        EXPECT_EQ(p[0].matrix[4] > 306, c.right);
        EXPECT_GT(p[0].matrix[5], 500);  // top row
    }
}

TEST(PlanLayout, BorderFramesThePlacedPage) {
    Layout layout = Layout::multiple(4);
    std::get<MultipleLayout>(layout.value).border = true;
    auto sheets = plan_layout(letters(1), options_for(layout, 1));
    ASSERT_TRUE(sheets);
    const auto& s = (*sheets)[0];
    ASSERT_EQ(s.borders.size(), 1u);
    const auto& m = s.placements[0].matrix;
    // The frame follows the scaled page and not its cell: the right edge is the left shift plus
    // the scale times 612.
    EXPECT_DOUBLE_EQ(s.borders[0][0], m[4]);
    EXPECT_DOUBLE_EQ(s.borders[0][2], m[4] + m[0] * 612);
}

TEST(PlanLayout, BookletOfFivePages) {
    struct Case {
        BookletSides sides;
        bool right_binding;
        std::vector<std::pair<int, int>> expected;  // left, right page; -1 blank
    } cases[] = {
        {BookletSides::Both, false, {{-1, 0}, {1, -1}, {-1, 2}, {3, 4}}},
        {BookletSides::Both, true, {{0, -1}, {-1, 1}, {2, -1}, {4, 3}}},
        {BookletSides::FrontOnly, false, {{-1, 0}, {-1, 2}}},
        {BookletSides::BackOnly, false, {{1, -1}, {3, 4}}},
    };
    for (const auto& c : cases) {
        auto sheets = plan_layout(letters(5), options_for(Layout{BookletLayout{c.sides, c.right_binding}}, 5));
        ASSERT_TRUE(sheets);
        ASSERT_EQ(sheets->size(), c.expected.size());
        for (std::size_t i = 0; i < sheets->size(); ++i) {
            const auto& s = (*sheets)[i];
            EXPECT_EQ(s.width, 792);
            int left = -1, right = -1;
            // 396 is the middle of the landscape sheet. The conditional picks the variable to
            // assign, and a side with no page keeps -1.
            for (const auto& p : s.placements) (p.matrix[4] < 396 ? left : right) = int(p.page);
            EXPECT_EQ(std::make_pair(left, right), c.expected[i]) << "sheet " << i;
        }
    }
}

TEST(PlanLayout, BookletOfOnePage) {
    auto sheets = plan_layout(letters(1), options_for(Layout{BookletLayout{}}, 1));
    ASSERT_TRUE(sheets);
    // One page is padded to four places, so there is a front with the page on the right and a back
    // with nothing on it, which is still returned.
    ASSERT_EQ(sheets->size(), 2u);
    ASSERT_EQ((*sheets)[0].placements.size(), 1u);
    EXPECT_GE((*sheets)[0].placements[0].matrix[4], 396);
    EXPECT_TRUE((*sheets)[1].placements.empty());
}

TEST(PlanLayout, PosterOfLetterAtTwiceTheSize) {
    auto sheets = plan_layout(letters(1), options_for(Layout{PosterLayout{200, 18, true}}, 1));
    ASSERT_TRUE(sheets);
    // At 200% the page measures 1224 x 1584. A tile shows 576 x 756 and the next one starts 18
    // less far on, at 558 and 738, so three columns and three rows are needed.
    ASSERT_EQ(sheets->size(), 9u);
    for (const auto& s : *sheets) {
        EXPECT_EQ(s.width, 612);
        EXPECT_EQ(s.lines.size(), 8u);
        const auto& c = s.placements[0].clip;
        // Clips are in unscaled page units, hence the factor 2 to get back to the printed tile of
        // 576 x 756.
        EXPECT_DOUBLE_EQ((c[2] - c[0]) * 2, 576);
        EXPECT_DOUBLE_EQ((c[3] - c[1]) * 2, 756);
    }
    // top row first, left column first
    const auto& first = (*sheets)[0].placements[0];
    EXPECT_DOUBLE_EQ(first.clip[3], 792);
    EXPECT_DOUBLE_EQ(first.clip[0], 0);
    // The top of the 1584 point poster has to meet the upper margin at 792 - 18 = 774, which
    // pushes its origin far below the sheet.
    EXPECT_DOUBLE_EQ(first.matrix[5], 774 - 1584);
    // One step of 558 points on paper is 279 in page units, so neighbouring clips share 9 units,
    // or 18 printed points.
    EXPECT_DOUBLE_EQ((*sheets)[1].placements[0].clip[0], 279);
}

TEST(PlanLayout, ErrorsInOrder) {
    struct Case {
        PrintOptions options;
        std::string message;
    };
    // Starts from options for one page and applies a single change, so each row shows just what it
    // breaks.
    auto with = [](Layout layout, auto change) {
        PrintOptions o = options_for(std::move(layout), 1);
        change(o);
        return o;
    };
    auto none = [](PrintOptions&) {};
    // The first rows combine several faults to fix the order of the checks: missing pages come
    // before the paper size, and that comes before the scale. The grid of 2^32 by 2^32 has a
    // product that wraps to 0 in 64 bits, so multiplying alone would not catch it. On paper of 100
    // points, 15 gaps of 6 already exceed the 64 points between the margins. The scale of 1e6
    // percent would take over ten thousand columns.
    std::vector<Case> cases = {
        {with(Layout{SizeLayout{ScaleMode::Custom, 0}}, [](PrintOptions& o) { o.pages = {5}; o.paper_width = 0; }),
         "there are no pages to print"},
        {with(Layout{SizeLayout{ScaleMode::Custom, 0}}, [](PrintOptions& o) { o.paper_width = 71; }), "invalid paper size"},
        {with(Layout{SizeLayout{}}, [](PrintOptions& o) { o.paper_height = NAN; }), "invalid paper size"},
        {with(Layout{SizeLayout{ScaleMode::Custom, 0}}, none), "the scale must be more than 0%"},
        {with(Layout{SizeLayout{ScaleMode::Custom, INFINITY}}, none), "the scale must be more than 0%"},
        {with(Layout{MultipleLayout{0, 2}}, none), "invalid number of pages per sheet"},
        {with(Layout{MultipleLayout{16, 17}}, none), "invalid number of pages per sheet"},
        {with(Layout{MultipleLayout{1ull << 32, 1ull << 32}}, none), "invalid number of pages per sheet"},
        // cells vanish on the paper
        {with(Layout{MultipleLayout{16, 16}}, [](PrintOptions& o) { o.paper_width = o.paper_height = 100; }),
         "invalid number of pages per sheet"},
        {with(Layout{PosterLayout{0, 18, true}}, none), "invalid tile scale or overlap"},
        {with(Layout{PosterLayout{200, -1, true}}, none), "invalid tile scale or overlap"},
        {with(Layout{PosterLayout{200, 288, true}}, none), "the overlap is larger than the tile"},
        {with(Layout{PosterLayout{1e6, 18, true}}, none), "the poster would need more than 1024 sheets"},
    };
    for (const auto& c : cases) {
        auto result = plan_layout(letters(1), c.options);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(to_string(result.error()), c.message);
    }
    // An overlap of exactly 0 is allowed, in contrast to the -1 refused above.
    EXPECT_TRUE(plan_layout(letters(1), options_for(Layout{PosterLayout{200, 0, false}}, 1)));
}

TEST(PlanLayout, MultipleGridTable) {
    // Each row gives the requested count, then columns and rows. Counts without an exact grid get
    // one with spare cells: 3 uses 2 x 2 and 10 uses 4 x 3. A request for 0 is treated as 1. Two
    // pages are stored as one column of two rows, the portrait form, although the automatic
    // landscape sheet above shows them side by side.
    std::pair<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> cases[] = {
        {2, {1, 2}}, {4, {2, 2}}, {6, {2, 3}}, {9, {3, 3}}, {16, {4, 4}}, {3, {2, 2}}, {10, {4, 3}}, {0, {1, 1}}, {1, {1, 1}}};
    for (auto [n, grid] : cases) {
        auto m = std::get<MultipleLayout>(Layout::multiple(n).value);
        EXPECT_EQ(std::make_pair(m.columns, m.rows), grid) << n;
        EXPECT_TRUE(m.auto_rotate);
        EXPECT_FALSE(m.border);
    }
}
