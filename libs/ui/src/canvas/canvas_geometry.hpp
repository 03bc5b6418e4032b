// Where a page sits on the screen, and the mappings between the screen (points, y down), the
// displayed page and the page's PDF space (y up).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "quirewell/render/inspect.hpp"
#include "core/doc_view.hpp"

struct ImDrawList;

namespace qw::ui::canvas {

// One page as laid out in one frame.
struct PageScreenGeometry {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // the page's rectangle on the screen
    float page_width = 1, page_height = 1;             // the page in points, as displayed
    std::uint16_t view_rotation = 0;                   // the tab's turn: 0, 90, 180 or 270
};

using PdfPoint = std::array<double, 2>;

// (u, v) from the top-left, each 0 to 1, turned clockwise by a quarter-turn angle and back; any
// other angle is no turn.
std::array<double, 2> rotate_forward(std::uint16_t angle, double u, double v);
std::array<double, 2> rotate_inverse(std::uint16_t angle, double u, double v);

// A PDF rectangle of page `page` on the screen; none for a page outside `pages`.
std::optional<ScreenRect> page_to_screen(const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                                         std::size_t page, const std::array<float, 4>& pdf_rect);
// A screen point in the PDF space of page `page`; none for a page outside `pages`.
std::optional<PdfPoint> screen_to_page_point(const PageScreenGeometry& geometry,
                                             std::span<const render::PageInfo> pages, std::size_t page, float x,
                                             float y);
// A screen point on the page as displayed before the view's turn, in points from its top-left.
std::array<double, 2> screen_to_displayed_point(const PageScreenGeometry& geometry, float x, float y);

// The four screen corners (top-left, top-right, bottom-right, bottom-left of the image) of the
// fraction rectangle (left, top, right, bottom) of the upright page, after the view's turn.
std::array<std::array<float, 2>, 4> image_corners(const PageScreenGeometry& geometry, float left, float top,
                                                  float right, float bottom);
// Draws a page image or tile, upright for the page's own turn, under the view's turn.
void draw_page_image(const PageScreenGeometry& geometry, ImDrawList& painter, void* texture, float left, float top,
                     float right, float bottom);
// The whole page's image of width × height pixels; within a pixel of the page's rectangle it is drawn
// at its own size from the nearest whole pixel, so that no pixel of it is filtered.
void draw_whole_page_image(const PageScreenGeometry& geometry, ImDrawList& painter, void* texture, int width,
                           int height, float pixels_per_point);

}  // namespace qw::ui::canvas
