/*
 * Checks the mapping between page space, where y runs up, and screen space, where y runs down, for
 * pages and views turned by quarter turns. The helpers build a letter page and place it on screen
 * at one unit per point; the tests send rectangles and points through the two conversions and
 * compare corners, round trips and equal total turns. The last two tests cover images: where the
 * texture corners land under a turned view, and when a page image snaps to whole pixels.
 */
#include "canvas/canvas_geometry.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qw::ui::canvas {
namespace {

render::PageInfo letter(std::uint16_t rotation) {
    render::PageInfo page;
    page.box = {0, 0, 612, 792};
    // The box stays as stored while the size is the displayed one, so a quarter turn swaps it:
    // rotation 90 gives 792 by 612.
    page.size = rotation % 180 ? std::array<float, 2>{792, 612} : std::array<float, 2>{612, 792};
    page.rotation = rotation;
    return page;
}

// The page's top left sits at (100, 50). The screen extent swaps under a quarter-turned view, but
// the page size passed on does not, because the geometry carries the view turn itself.
PageScreenGeometry placed(const render::PageInfo& page, std::uint16_t view) {
    const bool turned = view % 180 != 0;
    const float w = turned ? page.size[1] : page.size[0];
    const float h = turned ? page.size[0] : page.size[1];
    return {100, 50, 100 + w, 50 + h, page.size[0], page.size[1], view};
}

TEST(CanvasGeometry, UnturnedLetterPage) {
    const std::vector pages{letter(0)};
    const auto g = placed(pages[0], 0);
    const auto top_left = page_to_screen(g, pages, 0, {0, 792, 0, 792});
    EXPECT_FLOAT_EQ(top_left->x0, 100);
    EXPECT_FLOAT_EQ(top_left->y0, 50);
    // (712, 842) is (100 + 612, 50 + 792), the bottom right corner on screen, hence x 612 and y 0
    // on the page.
    const auto back = screen_to_page_point(g, pages, 0, 712, 842);
    EXPECT_NEAR((*back)[0], 612, 1e-3);
    EXPECT_NEAR((*back)[1], 0, 1e-3);
    // A page outside the list maps nowhere.
    EXPECT_FALSE(page_to_screen(g, pages, 1, {0, 0, 1, 1}));
    EXPECT_FALSE(screen_to_page_point(g, pages, 7, 0, 0));
}

TEST(CanvasGeometry, PageTurnPutsTheBoxTopLeftTopRight) {
    const std::vector pages{letter(90)};
    const auto g = placed(pages[0], 0);
    const auto r = page_to_screen(g, pages, 0, {0, 792, 0, 792});
    EXPECT_FLOAT_EQ(r->x0, g.max_x);
    EXPECT_FLOAT_EQ(r->y0, g.min_y);
}

TEST(CanvasGeometry, EveryTurnPairRoundTrips) {
    for (std::uint16_t page_turn : {0, 90, 180, 270})
        for (std::uint16_t view : {0, 90, 180, 270}) {
            const std::vector pages{letter(page_turn)};
            const auto g = placed(pages[0], view);
            for (auto [x, y] : {std::pair{10.0f, 20.0f}, {600.0f, 700.0f}, {306.0f, 1.0f}}) {
                // A rectangle with equal corners stands for a point, so putting its corners in
                // order can't hide a swapped or mirrored axis.
                const auto r = page_to_screen(g, pages, 0, {x, y, x, y});
                const auto back = screen_to_page_point(g, pages, 0, r->x0, r->y0);
                EXPECT_NEAR((*back)[0], x, 1e-3) << page_turn << "/" << view;
                EXPECT_NEAR((*back)[1], y, 1e-3) << page_turn << "/" << view;
            }
        }
}

TEST(CanvasGeometry, ViewTurnAddsToThePageTurn) {
    // A page turned 90 under a view turned 90 shows as a page turned 180.
    const std::vector both{letter(90)};
    const std::vector half{letter(180)};
    const auto a = page_to_screen(placed(both[0], 90), both, 0, {10, 20, 30, 40});
    const auto b = page_to_screen(placed(half[0], 0), half, 0, {10, 20, 30, 40});
    for (auto side : {&ScreenRect::x0, &ScreenRect::y0, &ScreenRect::x1, &ScreenRect::y1})
        EXPECT_NEAR((*a).*side, (*b).*side, 1e-3);
}

TEST(CanvasGeometry, DegenerateBoxAndDragOrder) {
    render::PageInfo flat;
    // The box has no width, so dividing by it would give infinities; the way back answers with x
    // 50, the one x the box has.
    flat.box = {50, 0, 50, 100};
    flat.size = {0, 100};
    const std::vector pages{flat};
    const PageScreenGeometry g{0, 0, 10, 100, 1, 100, 0};
    const auto r = page_to_screen(g, pages, 0, {50, 0, 51, 100});
    EXPECT_TRUE(std::isfinite(r->x0) && std::isfinite(r->x1));
    EXPECT_DOUBLE_EQ((*screen_to_page_point(g, pages, 0, 7, 30))[0], 50);

    const std::vector letter_pages{letter(270)};
    const auto lg = placed(letter_pages[0], 90);
    const auto one = page_to_screen(lg, letter_pages, 0, {10, 20, 300, 400});
    const auto other = page_to_screen(lg, letter_pages, 0, {300, 400, 10, 20});
    EXPECT_EQ(*one, *other);
}

TEST(CanvasGeometry, ImageUnderAHalfTurn) {
    const PageScreenGeometry g{0, 0, 200, 100, 200, 100, 180};
    const auto corners = image_corners(g, 0, 0, 1, 1);
    // The texture's top-left texel lands at the rectangle's bottom-right.
    EXPECT_FLOAT_EQ(corners[0][0], 200);
    EXPECT_FLOAT_EQ(corners[0][1], 100);
    EXPECT_FLOAT_EQ(corners[2][0], 0);
    EXPECT_FLOAT_EQ(corners[2][1], 0);
}

TEST(CanvasGeometry, AWholePageImageAtItsSizeLandsOnWholePixels) {
    struct Case {
        PageScreenGeometry g;
        int width, height;
        float ppp;
        std::array<float, 4> expected;  // the image's bounds on the screen, in points
    };
    // The first page measures 99.6 by 150.2 pixels, close enough to the 100 by 150 image to snap:
    // the origin (10.3, 20.6) rounds to (10, 21) and the image's size is added. At 2 pixels per
    // point the rounding is in half points, so 10.3 becomes 20.6 pixels, then 21, then 10.5.
    const std::vector<Case> cases{
        {{10.3f, 20.6f, 109.9f, 170.8f, 612, 792, 0}, 100, 150, 1, {10, 21, 110, 171}},
        {{10.3f, 20.6f, 60.1f, 95.7f, 612, 792, 0}, 100, 150, 2, {10.5f, 20.5f, 60.5f, 95.5f}},
        // Turned a quarter, the upright image's height runs across the screen.
        {{0.4f, 0.4f, 150.4f, 100.4f, 612, 792, 90}, 100, 150, 1, {0, 0, 150, 100}},
        // An image of another scale (the zoom changed): stretched over the page as it is.
        {{10.3f, 20.6f, 210.3f, 320.6f, 612, 792, 0}, 100, 150, 1, {10.3f, 20.6f, 210.3f, 320.6f}},
    };
    for (const Case& c : cases) {
        ImDrawListSharedData shared;
        ImDrawList list(&shared);
        // The list lives outside an ImGui frame, so the reset must give it its first draw command
        // before anything is added.
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        draw_whole_page_image(c.g, list, reinterpret_cast<void*>(std::uintptr_t{7}), c.width, c.height, c.ppp);
        ASSERT_EQ(list.VtxBuffer.Size, 4);
        // The bounds start inside out and take in each vertex, so the result doesn't depend on the
        // order of the corners, which a turned view changes.
        std::array<float, 4> bounds{1e9f, 1e9f, -1e9f, -1e9f};
        for (const ImDrawVert& v : list.VtxBuffer) {
            bounds[0] = std::min(bounds[0], v.pos.x), bounds[1] = std::min(bounds[1], v.pos.y);
            bounds[2] = std::max(bounds[2], v.pos.x), bounds[3] = std::max(bounds[3], v.pos.y);
        }
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(bounds[i], c.expected[i], 1e-4) << c.width << "x" << c.height << " at " << c.ppp;
    }
}

}  // namespace
}  // namespace qw::ui::canvas
