// Page geometry and page text shared by the tools: the view of a page that the argument mappings
// need, item boxes as displayed, and the per-document cache of extracted page texts.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quirewell/automation/arguments.hpp"
#include "quirewell/automation/contract.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/text.hpp"

namespace qw::automation {

struct Server;

using engine::SharedPageText;

// The view of page `page` (0-based, within the document) as the document's report gives it.
ViewBox view_box(const engine::OpenDocument& document, std::size_t page);

// A box in PDF user space as [x0, y0, x1, y1] on the displayed page (top-left origin, y down),
// computed in single precision, each value rounded to two decimals (halves away from zero).
std::array<float, 4> displayed_rect(const ViewBox& view, const Rect4& pdf_box);
// As displayed_rect, not rounded; a NaN coordinate yields the other corner's value.
std::array<float, 4> displayed_rect_exact(const ViewBox& view, const Rect4& pdf_box);

// Each page's displayed width and height in points, in page order.
std::vector<std::array<double, 2>> page_sizes(const engine::OpenDocument& document);

// engine::Session::page_texts, its failures as tool errors.
Result<std::vector<SharedPageText>> extract_page_texts(Server& server, engine::DocId id,
                                                       std::span<const std::size_t> pages);

}  // namespace qw::automation
