// Pages as displayed: the visible box, the displayed size and the rotation, and the mapping between
// PDF user space and displayed points (top-left origin, y down), in single precision as the
// renderer computes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

using DisplayPoint = std::array<double, 2>;  // x, y
using DisplayRect = std::array<double, 4>;   // x0, y0, x1, y1

// What the mapping needs of a page as it is displayed: the visible box in PDF user space, the
// displayed width and height (swapped for quarter turns) and the rotation (0, 90, 180 or 270).
struct ViewBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width = 0, height = 0;
    std::uint16_t rotation = 0;
};

// The view of page `page` (0-based) as the document's report gives it; all zero past the last page.
ViewBox view_box(const OpenDocument& document, std::size_t page);

// Each page's displayed width and height in points, in page order.
std::vector<std::array<double, 2>> page_sizes(const OpenDocument& document);

// A box in PDF user space as [x0, y0, x1, y1] on the displayed page, each value rounded to two
// decimals (halves away from zero).
std::array<float, 4> displayed_rect(const ViewBox& view, const DisplayRect& pdf_box);
// As displayed_rect, not rounded; a NaN coordinate yields the other corner's value.
std::array<float, 4> displayed_rect_exact(const ViewBox& view, const DisplayRect& pdf_box);

// A displayed-page point in PDF user space.
std::array<float, 2> displayed_to_pdf(const ViewBox& view, float x, float y);
// As displayed_to_pdf, narrowing the inputs and widening the results.
DisplayPoint point_to_pdf(const ViewBox& view, double x, double y);
// Both corners mapped, then ordered: (min x, min y, max x, max y).
DisplayRect rect_to_pdf(const ViewBox& view, const DisplayRect& rect);

}  // namespace qw::engine
