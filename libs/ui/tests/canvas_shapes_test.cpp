/*
 * Checks how pointer input on a page becomes comment shapes, and which ink comments an eraser
 * stroke picks. Drags and clicks add points to a path that the caller owns and passes in again
 * each time. A finishing step empties that path and returns its points in the outcome, and
 * shape_from_drag then decides whether they make a shape. Finishing and making a shape are
 * therefore tested as separate results.
 */
#include "canvas/canvas_shapes.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qw::ui::canvas {
namespace {

// View and page are both 200 by 100 in these tests, so lengths carry over one to one and only y
// flips: screen y 10 is page y 90.
render::PageInfo page_info() {
    render::PageInfo page;
    page.box = {0, 0, 200, 100};
    page.size = {200, 100};
    return page;
}

render::AnnotationInfo ink(render::Box rect, std::uint64_t index, bool locked = false) {
    render::AnnotationInfo c;
    c.subtype = "Ink";
    c.rect = rect;
    c.index = index;
    c.locked = locked;
    return c;
}

TEST(CommentShapes, TooShortDragsMakeNothing) {
    struct Case {
        CommentTool tool;
        std::vector<PdfPoint> points;
        std::optional<std::uint8_t> tag;  // the comment kind made
    };
    // The pairs sit on either side of a limit. A line of 1.9 makes nothing and one of 2 does; a
    // square needs both sides, so 100 by 1 fails while 2 by 2 passes.
    const Case cases[] = {
        {CommentTool::Ink, {{10, 10}}, std::nullopt},
        {CommentTool::Ink, {{10, 10}, {11, 10}}, 5},
        {CommentTool::Line, {{10, 10}, {11.9, 10}}, std::nullopt},
        {CommentTool::Line, {{10, 10}, {12, 10}}, 4},
        {CommentTool::Arrow, {{10, 10}, {80, 80}, {10, 10}}, std::nullopt},  // back to its start
        {CommentTool::Square, {{10, 10}, {110, 11}}, std::nullopt},
        {CommentTool::Square, {{10, 10}, {12, 12}}, 2},
        {CommentTool::Circle, {{10, 10}, {40, 30}}, 3},
        {CommentTool::Polygon, {{10, 10}, {40, 30}}, std::nullopt},
        {CommentTool::Polyline, {{10, 10}, {40, 30}}, 15},
        {CommentTool::Note, {{10, 10}, {40, 30}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto shape = shape_from_drag(c.tool, c.points);
        EXPECT_EQ(shape ? std::optional{shape->tag()} : std::nullopt, c.tag) << to_string(c.tool);
    }
    // An arrow is made as an annot::Line too, so only its flag tells it from a plain line.
    const auto arrow = shape_from_drag(CommentTool::Arrow, std::vector<PdfPoint>{{10, 10}, {50, 60}});
    ASSERT_TRUE(arrow && arrow->get<annot::Line>());
    EXPECT_TRUE(arrow->get<annot::Line>()->arrow);
}

TEST(CommentShapes, EraserToleranceAndChoice) {
    EXPECT_DOUBLE_EQ(eraser_tolerance(600, 200), 2.0);
    // Four times the first argument only halves the tolerance; plain proportion would have given
    // 0.5.
    EXPECT_DOUBLE_EQ(eraser_tolerance(2400, 200), 1.0);
    std::vector pages{page_info()};
    // Index 2 has the same rectangle as index 1 but is locked, so the stroke must leave it out.
    // Index 3 stands before 1 here, yet the result lists 1 first.
    std::vector<render::AnnotationInfo> list{ink({50, 50, 60, 60}, 3), ink({10, 10, 20, 20}, 1),
                                             ink({10, 10, 20, 20}, 2, true), ink({100, 10, 120, 20}, 4)};
    const comments::PageComments c{{0, 0, 200, 100, 200, 100, 0}, pages, 0, list, false};
    const std::vector<PdfPoint> path{{15, 15}, {55, 55}};
    EXPECT_EQ(erased_inks(c, path, 2), (std::vector<std::uint64_t>{1, 3}));
    // The tolerance reaches a rectangle just beside the path.
    EXPECT_EQ(erased_inks(c, std::vector<PdfPoint>{{97, 15}}, 3), (std::vector<std::uint64_t>{4}));
    // 97 + 3 just touches the left edge at 100, while 96.9 + 3 stops at 99.9.
    EXPECT_TRUE(erased_inks(c, std::vector<PdfPoint>{{96.9, 15}}, 3).empty());
    auto hidden = c;
    hidden.hidden = true;
    EXPECT_TRUE(erased_inks(hidden, path, 2).empty());
}

TEST(CommentShapes, InkDropsClosePointsAndClampsToThePage) {
    std::vector pages{page_info()};
    const comments::PageComments c{{0, 0, 200, 100, 200, 100, 0}, pages, 0, {}, false};
    std::optional<DrawDrag> path;
    draw_section(path, c, {ScreenPoint{10, 10}, ScreenPoint{10, 10}, true, true, false, true}, CommentTool::Ink);
    ASSERT_TRUE(path);
    for (const ScreenPoint p : {ScreenPoint{11, 10}, ScreenPoint{12, 10}, ScreenPoint{250, 10}})
        draw_section(path, c, {p, ScreenPoint{10, 10}, false, true, false, true}, CommentTool::Ink);
    // The release repeats the position of the last move, and the clamped point must not be stored
    // a second time.
    const DrawOutcome out =
        draw_section(path, c, {ScreenPoint{250, 10}, ScreenPoint{10, 10}, false, false, true, false}, CommentTool::Ink);
    EXPECT_FALSE(path);
    ASSERT_TRUE(out.finished);
    // 11 is within 1.5 of 10 and dropped; 250 is clamped to the right edge.
    const std::vector<PdfPoint> expected{{10, 90}, {12, 90}, {200, 90}};
    ASSERT_EQ(out.finished->points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(out.finished->points[i][0], expected[i][0], 1e-3) << i;
        EXPECT_NEAR(out.finished->points[i][1], expected[i][1], 1e-3) << i;
    }
}

}  // namespace
}  // namespace qw::ui::canvas

namespace qw::ui::canvas {
namespace {

// Holds the path between clicks, so that a test can look at it while the shape is still open.
struct Clicks {
    std::vector<render::PageInfo> pages{page_info()};
    std::optional<DrawDrag> path;
    comments::PageComments context() const { return {{0, 0, 200, 100, 200, 100, 0}, pages, 0, {}, false}; }
    DrawOutcome click(CommentTool tool, ScreenPoint at, bool twice = false) {
        PageInput in{at, at};
        // A double click arrives as that alone, never as a plain click as well.
        in.clicked = !twice;
        in.double_clicked = twice;
        return click_shape_section(path, context(), in, false, tool);
    }
    // The default input carries no click, so the flag alone has to finish the path.
    DrawOutcome enter(CommentTool tool) { return click_shape_section(path, context(), PageInput{}, true, tool); }
};

TEST(CommentShapes, PolygonClosesNearItsFirstPointPolylineGoesOn) {
    for (const CommentTool tool : {CommentTool::Polygon, CommentTool::Polyline}) {
        Clicks c;
        c.click(tool, {10, 10});
        c.click(tool, {60, 10});
        c.click(tool, {60, 60});
        const DrawOutcome out = c.click(tool, {14, 13});  // 5 points from the first
        if (tool == CommentTool::Polygon) {
            ASSERT_TRUE(out.finished);
            // The closing click is not stored: three corners remain, enough for a polygon.
            EXPECT_EQ(out.finished->points.size(), 3u);
            EXPECT_TRUE(shape_from_drag(tool, out.finished->points));
        } else {
            EXPECT_FALSE(out.finished);
            ASSERT_TRUE(c.path);
            EXPECT_EQ(c.path->points.size(), 4u);
        }
    }
}

TEST(CommentShapes, EnterAndDoubleClicksFinish) {
    Clicks polygon;
    polygon.click(CommentTool::Polygon, {10, 10});
    polygon.click(CommentTool::Polygon, {60, 10});
    const DrawOutcome dropped = polygon.enter(CommentTool::Polygon);
    ASSERT_TRUE(dropped.finished);
    // Enter ends the path even with two points; it is the shape step that refuses them.
    EXPECT_FALSE(shape_from_drag(CommentTool::Polygon, dropped.finished->points));

    Clicks polyline;
    polyline.click(CommentTool::Polyline, {10, 10});
    polyline.click(CommentTool::Polyline, {60, 10});
    polyline.click(CommentTool::Polyline, {60, 60});
    polyline.click(CommentTool::Polyline, {61, 60});  // under 2 points from the last: ignored
    // The double click falls on the last point and adds nothing, leaving (10, 10), (60, 10) and
    // (60, 60).
    const DrawOutcome out = polyline.click(CommentTool::Polyline, {60, 60}, true);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.finished->points.size(), 3u);

    // Another kind starts a new path, the old points gone.
    Clicks switched;
    switched.click(CommentTool::Polygon, {10, 10});
    switched.click(CommentTool::Polygon, {60, 10});
    switched.click(CommentTool::Cloud, {90, 50});
    ASSERT_TRUE(switched.path);
    EXPECT_EQ(switched.path->points.size(), 1u);
    EXPECT_EQ(switched.path->tool, std::uint8_t(CommentTool::Cloud));
}

}  // namespace
}  // namespace qw::ui::canvas
