/*
 * Checks how comments on a page are placed, hit, dragged and outlined, using plain input records
 * in place of a real pointer. Page coordinates grow upwards and screen coordinates downwards, so
 * on the fixture's page, 100 points high and drawn at scale 1, screen y is 100 minus page y. The
 * section tests call comment_section once per simulated frame: the press leaves a drag in the tab,
 * and the release reads it and returns the outcome. The same tab must therefore be passed to both
 * calls.
 */
#include "canvas/canvas_comments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qw::ui::canvas {
namespace {

// A 200 × 100 point page drawn at the origin, one screen point per page point.
render::PageInfo page_info(std::uint16_t rotation = 0) {
    // The box stays 200 × 100 at every rotation, while the size is the page as turned: 90 and 270
    // leave a remainder of 90 by 180 and swap the sides to 100 × 200, 0 and 180 do not.
    render::PageInfo page;
    page.box = {0, 0, 200, 100};
    page.size = rotation % 180 ? std::array<float, 2>{100, 200} : std::array<float, 2>{200, 100};
    page.rotation = rotation;
    return page;
}

render::AnnotationInfo comment(std::string subtype, render::Box rect, std::uint64_t index) {
    render::AnnotationInfo c;
    c.subtype = std::move(subtype);
    c.rect = rect;
    c.index = index;
    return c;
}

// One unturned page with its comments and the tab that keeps selection and drag. The context is
// built anew at each call, so a list filled in after construction is seen. Its first group holds
// the screen rectangle, the page size and the turn of the view.
struct Fixture {
    std::vector<render::PageInfo> pages{page_info()};
    std::vector<render::AnnotationInfo> list;
    DocView tab;
    comments::PageComments context() const {
        return {{0, 0, 200, 100, 200, 100, 0}, pages, 0, list, false};
    }
};

void expect_near(const ScreenRect& a, const ScreenRect& b) {
    EXPECT_NEAR(a.x0, b.x0, 1e-3);
    EXPECT_NEAR(a.y0, b.y0, 1e-3);
    EXPECT_NEAR(a.x1, b.x1, 1e-3);
    EXPECT_NEAR(a.y1, b.y1, 1e-3);
}

// Each quad becomes the rectangle around its points: page y 80..90 gives screen y 10..20. In the
// third, the points left after the NAN still span x 20..40. The subtype is matched by exact case,
// so "highlight" falls back to its rectangle although it has quads.
TEST(CommentGeometry, MarkupRectsFromQuadsElseTheRectangle) {
    Fixture f;
    auto h = comment("Highlight", {10, 10, 90, 90}, 0);
    h.quad_points = {{10, 90, 50, 90, 10, 80, 50, 80}, {10, 70, 30, 70, 10, 60, 30, 60}, {NAN, 50, 40, 50, 20, 40, 40, 40}};
    const auto rects = comments::markup_rects(f.context(), h);
    ASSERT_EQ(rects.size(), 3u);
    expect_near(rects[0], {10, 10, 50, 20});
    expect_near(rects[1], {10, 30, 30, 40});
    expect_near(rects[2], {20, 50, 40, 60});  // the coordinate that is no number is passed over
    for (const char* subtype : {"Highlight", "highlight", "Square"}) {
        auto c = comment(subtype, {10, 10, 90, 90}, 0);
        if (std::string(subtype) == "highlight") c.quad_points = h.quad_points;
        const auto one = comments::markup_rects(f.context(), c);
        ASSERT_EQ(one.size(), 1u) << subtype;
        expect_near(one[0], {10, 10, 90, 90});
    }
}

TEST(CommentGeometry, HitWithinThreePointsTopmostWins) {
    Fixture f;
    f.list = {comment("Square", {10, 10, 50, 50}, 0), comment("Circle", {40, 40, 80, 80}, 1)};
    auto reply = comment("Text", {100, 10, 120, 30}, 2);
    // A reply, a popup and a comment of another page are never hit, even with the pointer inside
    // their rectangles: (110, 80) is page point (110, 20), within the reply, and finds nothing.
    reply.in_reply_to = "x";
    auto popup = comment("Popup", {100, 40, 120, 60}, 3);
    auto other_page = comment("Square", {150, 10, 170, 30}, 4);
    other_page.page = 1;
    f.list.push_back(reply);
    f.list.push_back(popup);
    f.list.push_back(other_page);
    struct Case {
        float x, y;
        std::optional<std::uint64_t> index;
    };
    // Screen y grows down: the rectangle 10..50 spans screen y 50..90.
    for (const Case c : {Case{7, 70, 0}, Case{6.99f, 70, std::nullopt}, Case{45, 55, 1}, Case{110, 80, std::nullopt},
                         Case{110, 50, std::nullopt}, Case{160, 80, std::nullopt}}) {
        // The reach is inclusive: x 7 is exactly 3 left of the edge at 10 and hits, 6.99 misses.
        // At (45, 55) the square and the circle overlap, and the later one in the list wins.
        const auto* hit = comments::comment_at(f.context(), c.x, c.y);
        EXPECT_EQ(hit ? std::optional{hit->index} : std::nullopt, c.index) << c.x << "," << c.y;
    }
    auto hidden = f.context();
    hidden.hidden = true;
    EXPECT_FALSE(comments::comment_at(hidden, 45, 55));
}

TEST(CommentGeometry, RoundTripUnderEveryTurn) {
    for (std::uint16_t page_turn : {0, 90, 180, 270})
        for (std::uint16_t view : {0, 90, 180, 270}) {
            std::vector pages{page_info(page_turn)};
            // The page's own turn and the view's add up, and an odd number of quarter turns swaps
            // the drawn sides. 90 with 90 makes 180, so the area stays 200 × 100.
            const bool swapped = ((page_turn + view) / 90) % 2 == 1;
            const float w = swapped ? 100 : 200, h = swapped ? 200 : 100;
            const comments::PageComments c{{20, 30, 20 + w, 30 + h, pages[0].size[0], pages[0].size[1], view},
                                           pages, 0, {}, false};
            // The point lies off both centre lines and the page is drawn away from the origin, so
            // a mirrored axis or a forgotten offset in one direction would show in the way back.
            const auto s = comments::annotation_point_in_rotated_page(c, 37.5, 61.25);
            const auto back = comments::screen_to_page(c, s[0], s[1]);
            EXPECT_NEAR(back[0], 37.5, 1e-3) << page_turn << " " << view;
            EXPECT_NEAR(back[1], 61.25, 1e-3) << page_turn << " " << view;
        }
    // A page turned 90 shown turned 90: its top-left is drawn at the bottom-right.
    std::vector pages{page_info(90)};
    // A round trip also passes when both directions share the same mistake; this fixed corner pins
    // down which way the turns go.
    const comments::PageComments c{{0, 0, 200, 100, 100, 200, 90}, pages, 0, {}, false};
    const auto corner = comments::annotation_point_in_rotated_page(c, 0, 100);
    EXPECT_NEAR(corner[0], 200, 1e-3);
    EXPECT_NEAR(corner[1], 100, 1e-3);
}

TEST(CommentGeometry, HandlesOfBoxCommentsOnly) {
    Fixture f;
    auto callout = comment("FreeText", {10, 10, 50, 50}, 0);
    callout.intent = "FreeTextCallout";
    EXPECT_FALSE(comment_handle_at(&callout, f.context(), true, 10, 50));
    for (const char* subtype : {"Text", "Ink", "Highlight"}) {
        const auto c = comment(subtype, {10, 10, 50, 50}, 0);
        EXPECT_FALSE(comment_handle_at(&c, f.context(), true, 10, 50)) << subtype;
    }
    const auto box = comment("Square", {10, 10, 50, 50}, 0);
    // A handle is named by its side on screen: -1 is left or top, 0 the middle, 1 right or bottom.
    // The square's top-left corner is at screen (10, 50), and the reach of 7 points is inclusive.
    EXPECT_EQ(comment_handle_at(&box, f.context(), true, 10 - 7, 50), (Handle{-1, -1}));
    EXPECT_FALSE(comment_handle_at(&box, f.context(), true, 10 - 7.01f, 50));
    EXPECT_FALSE(comment_handle_at(&box, f.context(), false, 10, 50));
    EXPECT_EQ(comment_handle_at(&box, f.context(), true, 30, 90), (Handle{0, 1}));
    EXPECT_EQ(comment_handle_at(&box, f.context(), true, 50, 70), (Handle{1, 0}));
}

// A press starts where the pointer is, so both points are the same; the release below gives the
// start separately. The counter must be equal in both calls for a drag to end in a move.
CommentInput press(ScreenPoint at, std::uint64_t counter = 0) {
    return {PageInput{at, at, true, true, false, true, false, false}, false, true, true, counter};
}
CommentInput release(ScreenPoint at, ScreenPoint from, std::uint64_t counter = 0) {
    return {PageInput{at, from, false, false, true, false, false, false}, false, true, true, counter};
}

TEST(CommentSection, ResizeFromTheTopLeftGrowsUpAndLeft) {
    Fixture f;
    f.list = {comment("Square", {10, 10, 50, 50}, 0)};
    f.tab.selected_comment = CommentRef{0, 0};
    // The press is 3 points right of and above the corner at (10, 50), within its reach.
    comment_section(f.tab, f.context(), press({13, 47}));
    ASSERT_TRUE(f.tab.tools.comment_drag);
    EXPECT_EQ(f.tab.tools.comment_drag->kind, CommentDrag::Kind::Resize);
    // The pointer travels 10 left and 10 up, and the corner moves by that travel, not to the
    // pointer: page left goes from 10 to 0 and top from 50 to 60, while the right and bottom edges
    // stay.
    const CommentOutcome out = comment_section(f.tab, f.context(), release({3, 37}, {13, 47}));
    ASSERT_TRUE(out.resize_to);
    const std::array<double, 4> expected{0, 10, 50, 60};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*out.resize_to)[i], expected[i], 1e-3) << i;
    EXPECT_FALSE(f.tab.tools.comment_drag);
}

TEST(CommentSection, MovesNeedTwoPointsAndNoEditBetween) {
    struct Case {
        float distance;
        std::uint64_t counter_at_release;
        bool moved;
    };
    // 1.9 points count as a click and 2.0 as a move. The last case goes far enough, but the
    // counter changed from 0 to 1 between press and release, which drops the move.
    for (const Case c : {Case{1.9f, 0, false}, Case{2.0f, 0, true}, Case{20, 1, false}}) {
        Fixture f;
        f.list = {comment("Text", {10, 10, 30, 30}, 0)};
        comment_section(f.tab, f.context(), press({20, 80}));
        ASSERT_TRUE(f.tab.tools.comment_drag);
        EXPECT_EQ(f.tab.selected_comment, (CommentRef{0, 0}));
        const CommentOutcome out =
            comment_section(f.tab, f.context(), release({20 + c.distance, 80}, {20, 80}, c.counter_at_release));
        EXPECT_EQ(out.move_by.has_value(), c.moved) << c.distance;
        if (out.move_by) {
            EXPECT_NEAR((*out.move_by)[0], c.distance, 1e-3);
        }
    }
}

TEST(CommentSection, MarkupsAreNotDraggedAndSecondaryClickRecordsTheTarget) {
    Fixture f;
    auto h = comment("Highlight", {10, 10, 50, 50}, 0);
    f.list = {h};
    comment_section(f.tab, f.context(), press({20, 70}));
    EXPECT_FALSE(f.tab.tools.comment_drag);
    // The secondary click stores its target in page coordinates, so screen (20, 70) becomes (20,
    // 30). A later one on empty page clears the selection.
    CommentInput secondary{PageInput{ScreenPoint{20, 70}}, true, false, true, 0};
    comment_section(f.tab, f.context(), secondary);
    ASSERT_TRUE(f.tab.tools.context_target);
    EXPECT_NEAR(f.tab.tools.context_target->point[0], 20, 1e-3);
    EXPECT_NEAR(f.tab.tools.context_target->point[1], 30, 1e-3);
    EXPECT_EQ(f.tab.selected_comment, (CommentRef{0, 0}));
    secondary.pointer.pointer = ScreenPoint{150, 10};
    comment_section(f.tab, f.context(), secondary);
    EXPECT_FALSE(f.tab.selected_comment);
}

}  // namespace
}  // namespace qw::ui::canvas

namespace qw::ui::canvas {
namespace {

TEST(CommentSection, OutlinesOfHoveredAndSelectedComments) {
    Fixture f;
    f.list = {comment("Square", {10, 10, 50, 50}, 0), comment("Text", {100, 10, 120, 30}, 1)};
    f.tab.selected_comment = CommentRef{0, 0};
    // Outlines stand 2 points outside the comment: the text comment covers screen 100..120 by
    // 70..90 and is outlined from 98, 68 to 122, 92. The selected square also gets its eight
    // handles.
    CommentOutlines o = comment_outlines(f.tab, f.context(), ScreenPoint{110, 80}, true, true);
    ASSERT_EQ(o.hover.size(), 1u);
    expect_near(o.hover[0], {98, 68, 122, 92});
    ASSERT_EQ(o.selected.size(), 1u);
    expect_near(o.selected[0], {8, 48, 52, 92});
    EXPECT_EQ(o.handles.size(), 8u);
    // A move under way shows where the comment goes.
    f.tab.tools.comment_drag = CommentDrag{CommentDrag::Kind::Move, {0, 0}, {20, 70}, 0, 0, 0};
    // The drag began at (20, 70), so the pointer at (30, 75) shifts the selected outline by 10 and
    // 5, from 8, 48 to 18, 53. The comment being dragged gets no hover outline although the
    // pointer is over it.
    o = comment_outlines(f.tab, f.context(), ScreenPoint{30, 75}, true, true);
    EXPECT_TRUE(o.hover.empty());
    expect_near(o.selected[0], {18, 53, 62, 97});
    // Hidden comments are not outlined.
    auto hidden = f.context();
    hidden.hidden = true;
    o = comment_outlines(f.tab, hidden, ScreenPoint{110, 80}, true, true);
    EXPECT_TRUE(o.hover.empty() && o.selected.empty() && o.handles.empty());
}

}  // namespace
}  // namespace qw::ui::canvas
