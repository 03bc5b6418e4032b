/*
 * Maps points between a page's PDF space, the displayed page and the screen, and draws page images
 * through the same mapping. On the way out a PDF point takes the page's own turn, becomes a
 * fraction of the displayed page, takes the view's turn and is scaled into the screen rectangle;
 * the way back undoes these steps in reverse order. Working in fractions lets one pair of turn
 * functions serve pages of any size. Nothing is kept between calls.
 */
#include "canvas/canvas_geometry.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "quirewell/engine/compare.hpp"

namespace qw::ui::canvas {

// At 90 the top-left corner goes to the top-right: (0, 0) becomes (1, 0), and (0.2, 0.1) becomes
// (0.9, 0.2). rotate_inverse has to undo each case, so the two switches must change together.
std::array<double, 2> rotate_forward(std::uint16_t angle, double u, double v) {
    switch (angle) {
        case 90: return {1 - v, u};
        case 180: return {1 - u, 1 - v};
        case 270: return {v, 1 - u};
        default: return {u, v};
    }
}

std::array<double, 2> rotate_inverse(std::uint16_t angle, double u, double v) {
    switch (angle) {
        case 90: return {v, 1 - u};
        case 180: return {1 - u, 1 - v};
        case 270: return {1 - v, u};
        default: return {u, v};
    }
}

namespace {

std::array<float, 2> to_screen(const PageScreenGeometry& g, double u, double v) {
    const auto [su, sv] = rotate_forward(g.view_rotation, u, v);
    return {static_cast<float>(g.min_x + su * (g.max_x - g.min_x)),
            static_cast<float>(g.min_y + sv * (g.max_y - g.min_y))};
}

// The smaller or larger of two components; a component that is not a number yields the other.
float pick(float a, float b, bool smaller) {
    // With a NaN on one side, std::min and std::max give a result that depends on argument order,
    // so NaN is sorted out first; two NaNs still yield NaN.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return smaller ? std::min(a, b) : std::max(a, b);
}

}  // namespace

std::optional<ScreenRect> page_to_screen(const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                                         std::size_t page, const std::array<float, 4>& pdf_rect) {
    if (page >= pages.size()) return std::nullopt;
    const engine::PageGeometry shown = engine::page_geometry(pages[page]);
    const auto corner = [&](float x, float y) {
        const engine::PagePoint f = engine::page_to_display(shown, x, y);
        return to_screen(geometry, f.x, f.y);
    };
    // Two opposite corners are enough because quarter turns keep the sides parallel to the axes.
    // Which one ends up left or top depends on the turns and on y changing direction, hence the
    // sorting by pick.
    const auto a = corner(pdf_rect[0], pdf_rect[1]);
    const auto b = corner(pdf_rect[2], pdf_rect[3]);
    return ScreenRect{pick(a[0], b[0], true), pick(a[1], b[1], true), pick(a[0], b[0], false),
                      pick(a[1], b[1], false)};
}

namespace {

std::array<double, 2> unturned_fraction(const PageScreenGeometry& g, float x, float y) {
    // The floor of 0.001 keeps a collapsed rectangle from dividing by zero. The fraction is not
    // clamped, so a point outside the page gives values below 0 or above 1.
    const double u = (x - g.min_x) / std::max<double>(g.max_x - g.min_x, 0.001);
    const double v = (y - g.min_y) / std::max<double>(g.max_y - g.min_y, 0.001);
    return rotate_inverse(g.view_rotation, u, v);
}

}  // namespace

std::array<double, 2> screen_to_displayed_point(const PageScreenGeometry& geometry, float x, float y) {
    const auto [u, v] = unturned_fraction(geometry, x, y);
    return {u * geometry.page_width, v * geometry.page_height};
}

std::optional<PdfPoint> screen_to_page_point(const PageScreenGeometry& geometry,
                                             std::span<const render::PageInfo> pages, std::size_t page, float x,
                                             float y) {
    if (page >= pages.size()) return std::nullopt;
    const auto displayed = screen_to_displayed_point(geometry, x, y);
    const engine::PageGeometry shown = engine::page_geometry(pages[page]);
    const engine::PagePoint p =
        engine::display_to_page(shown, displayed[0] / shown.width, displayed[1] / shown.height);
    return PdfPoint{p.x, p.y};
}

std::array<std::array<float, 2>, 4> image_corners(const PageScreenGeometry& geometry, float left, float top,
                                                  float right, float bottom) {
    return {to_screen(geometry, left, top), to_screen(geometry, right, top), to_screen(geometry, right, bottom),
            to_screen(geometry, left, bottom)};
}

void draw_page_image(const PageScreenGeometry& geometry, ImDrawList& painter, void* texture, float left, float top,
                     float right, float bottom) {
    // The corner order matches the default texture coordinates of AddImageQuad, so the picture
    // turns with the page.
    const auto c = image_corners(geometry, left, top, right, bottom);
    painter.AddImageQuad(texture, {c[0][0], c[0][1]}, {c[1][0], c[1][1]}, {c[2][0], c[2][1]}, {c[3][0], c[3][1]});
}

void draw_whole_page_image(const PageScreenGeometry& geometry, ImDrawList& painter, void* texture, int width,
                           int height, float pixels_per_point) {
    const bool sideways = geometry.view_rotation == 90 || geometry.view_rotation == 270;
    const float ppp = pixels_per_point > 0 ? pixels_per_point : 1.0f;
    // An image of 600 × 800 pixels at 2 pixels per point covers 300 × 400 points upright, but 400
    // × 300 when the view is turned sideways.
    const float w = static_cast<float>(sideways ? height : width) / ppp;
    const float h = static_cast<float>(sideways ? width : height) / ppp;
    const float pixel = 1.0f / ppp;
    if (std::abs((geometry.max_x - geometry.min_x) - w) > pixel || std::abs((geometry.max_y - geometry.min_y) - h) > pixel) {
        draw_page_image(geometry, painter, texture, 0, 0, 1, 1);
        return;
    }
    // At its own size on whole pixels each texel lands on one pixel: copied, not filtered.
    PageScreenGeometry placed = geometry;
    // Rounding is done in pixels, not points: at 2 pixels per point, 10.3 becomes 20.6, then 21,
    // then 10.5.
    placed.min_x = std::round(geometry.min_x * ppp) / ppp;
    placed.min_y = std::round(geometry.min_y * ppp) / ppp;
    placed.max_x = placed.min_x + w;
    placed.max_y = placed.min_y + h;
    draw_page_image(placed, painter, texture, 0, 0, 1, 1);
}

}  // namespace qw::ui::canvas
