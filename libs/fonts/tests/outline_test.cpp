#include <gtest/gtest.h>

#include "quirewell/fonts/outline.hpp"

namespace qw::fonts {
namespace {

TEST(OutlinePen, QuadraticCurveAddsEightPointsEndingAtItsEnd) {
    OutlinePen pen;
    pen.scale = 0.5;
    pen.x_offset = 10;
    pen.move_to(0, 0);
    pen.quad_to(100, 200, 200, 0);
    ASSERT_EQ(pen.current.size(), 9u);
    EXPECT_EQ(pen.points, 9u);
    EXPECT_EQ(pen.current.front(), (Point{10, 0}));
    EXPECT_EQ(pen.current.back(), (Point{110, 0}));
    // t = 1/2: (P0 + 2 P1 + P2) / 4 after the transform.
    EXPECT_DOUBLE_EQ(pen.current[4].x, 60);
    EXPECT_DOUBLE_EQ(pen.current[4].y, 50);
    // t = 1/8
    EXPECT_DOUBLE_EQ(pen.current[1].x, 10 + 2 * (7.0 / 8) * (1.0 / 8) * 50 + (1.0 / 64) * 100);
}

TEST(OutlinePen, CubicCurveAddsEightPointsEndingAtItsEnd) {
    OutlinePen pen;
    pen.move_to(0, 0);
    pen.curve_to(0, 80, 80, 80, 80, 0);
    ASSERT_EQ(pen.current.size(), 9u);
    EXPECT_EQ(pen.current.back(), (Point{80, 0}));
    EXPECT_DOUBLE_EQ(pen.current[4].x, 40);  // symmetric curve: the middle is at x = 40
    EXPECT_DOUBLE_EQ(pen.current[4].y, 60);  // 3/4 of the control height
}

TEST(OutlinePen, CurveWithoutStartBeginsAtPenPosition) {
    OutlinePen pen;
    pen.x_offset = 3;
    pen.quad_to(0, 0, 0, 0);
    ASSERT_EQ(pen.current.size(), 8u);
    // Control and end at the x_offset-shifted origin: every point is (3, 0).
    for (const Point& p : pen.current) EXPECT_EQ(p, (Point{3, 0}));
    OutlinePen cubic;
    cubic.x_offset = 1;
    cubic.curve_to(0, 8, 0, 8, 0, 0);
    EXPECT_DOUBLE_EQ(cubic.current[3].x, 1);  // x stays on the pen position
}

TEST(OutlinePen, ShortSubpathsAreDroppedAndCloseAddsNoPoint) {
    OutlinePen pen;
    pen.move_to(0, 0);
    pen.line_to(5, 5);  // stray line, dropped at the next move_to
    pen.move_to(0, 0);
    pen.line_to(10, 0);
    pen.line_to(10, 10);
    pen.close();
    pen.move_to(20, 20);
    pen.line_to(30, 30);  // dropped at close
    pen.close();
    pen.move_to(1, 1);  // a single point, dropped at close
    pen.close();
    ASSERT_EQ(pen.paths.size(), 1u);
    EXPECT_EQ(pen.paths[0], (Path{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_TRUE(pen.current.empty());
    EXPECT_EQ(pen.points, 8u);  // dropped points still used the budget
}

TEST(OutlinePen, PointBudgetRefusesThe4097thPointAndGoesOn) {
    OutlinePen pen;
    pen.move_to(0, 0);
    for (unsigned i = 1; i < kMaxOutlinePoints; ++i) pen.line_to(static_cast<float>(i), 1);
    EXPECT_EQ(pen.points, 4096u);
    EXPECT_FALSE(pen.too_complex);
    pen.line_to(-1, -1);
    EXPECT_TRUE(pen.too_complex);
    EXPECT_EQ(pen.points, 4096u);
    EXPECT_EQ(pen.current.size(), 4096u);
    EXPECT_EQ(pen.current.back(), (Point{4095, 1}));
    pen.close();  // the accepted points still form a subpath
    EXPECT_EQ(pen.paths.size(), 1u);
}

TEST(OutlinePen, CurveCrossingTheBudgetKeepsOnlyItsFirstPoints) {
    OutlinePen pen;
    pen.move_to(0, 0);
    for (unsigned i = 1; i < kMaxOutlinePoints - 3; ++i) pen.line_to(0, static_cast<float>(i));
    pen.quad_to(1, 1, 2, 2);
    EXPECT_EQ(pen.points, kMaxOutlinePoints);
    EXPECT_EQ(pen.current.size(), kMaxOutlinePoints);
    EXPECT_TRUE(pen.too_complex);
}

}  // namespace
}  // namespace qw::fonts
