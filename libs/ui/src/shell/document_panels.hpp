// The side panel bodies listing the document's pages, layers, form fields and attachments, and
// the rules their rows are ordered and worded by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/forms/model.hpp"
#include "quirewell/render/inspect.hpp"
#include "shell/side_panel.hpp"
#include "core/panel_requests.hpp"

namespace qw::ui::panels {

// Draws the Pages, Layers, Fields or Attachments body; false for the other panels.
bool document_panel_body(const SidePanelInputs& in, PanelRequests& requests);

// The page's label, or "?" past the end of the list.
std::string page_label(std::span<const render::PageInfo> pages, std::uint64_t page);

// ---- pages ----
// Thumbnails are the body's width less 40 pt, at most 150 pt.
float thumbnail_width(float available);
// A thumbnail cell: the page `width` wide with 8 pt round it; its height against a width of at least 1.
std::array<float, 2> thumbnail_cell(float width, const render::PageInfo& page);
// The height of one page's row in the list: its cell, label and the space after.
float thumbnail_row(float width, const render::PageInfo& page);
// The Pages body's scroll as it opens: `kept` while the page's row is in view of `height`, else
// that row's top.
float pages_opening_scroll(float available, std::span<const render::PageInfo> pages, std::uint64_t page,
                           float kept, float height);
// The rows [first, last) whose spans meet [y0, y1); `tops` holds each row's top and, last, the end.
std::pair<std::size_t, std::size_t> rows_in_view(std::span<const float> tops, float y0, float y1);
// One cell with its label at the cursor; a click asks for the page.
void page_thumbnail(float width, const render::PageInfo& page, std::uint64_t index, const DocView& view,
                    const theme::Palette& palette, PanelRequests& requests);
// Lays out and draws only the rows near the visible part of the body, and tells the canvas which
// pages those are so it renders thumbnails for them only.
void pages_panel(const SidePanelInputs& in, PanelRequests& requests);

// ---- layers ----
void layers_panel(const SidePanelInputs& in, PanelRequests& requests);

// ---- fields ----
std::string_view field_kind_icon(render::FieldKind kind);
// Per report field: the smallest tab position among the widgets of the form-model field of that
// name; the largest value when there is none or it has no positioned widget.
std::vector<std::size_t> field_tab_keys(std::span<const render::FormFieldRow> fields,
                                        std::span<const forms::FormField> model);
// Report indices, unplaced first, then by page and tab key; ties keep report order.
std::vector<std::size_t> field_order(std::span<const render::FormFieldRow> fields, std::span<const std::size_t> keys);
// The whole value up to 18 characters, else its first 17 and "…".
std::string field_value_text(std::string_view value);
// "{} field", " — {}" with the tooltip, and the note on scripts.
std::string field_hover_text(const render::FormFieldRow& field);
// The order above for the document, derived again only when its change counter moved.
const std::vector<std::size_t>& fields_in_order(const engine::OpenDocument& doc, DocView& view);
void fields_panel(const SidePanelInputs& in, PanelRequests& requests);

// ---- attachments ----
// Whether the name ends in ".pdf", in any case: such an attachment also opens in a new tab.
bool attachment_opens(std::string_view name);
// The line under the name: size, page of a comment's file and description, joined by "  ·  ".
std::string attachment_details(const render::AttachmentInfo& attachment, std::span<const render::PageInfo> pages);
void attachments_panel(const SidePanelInputs& in, PanelRequests& requests);

}  // namespace qw::ui::panels

namespace qw::ui::prepare {

// The smallest tab position among the field's widgets; the largest value without one.
std::size_t widgets_tab_key(const forms::FormField& field);
// Rows without page first, then by page, then by tab key.
bool tab_order_before(std::optional<std::uint64_t> page_a, std::size_t key_a, std::optional<std::uint64_t> page_b,
                      std::size_t key_b);
// Whether row a goes before row b in the Fields panel; a name the model lacks sorts last on its page.
bool by_tab_order(std::span<const forms::FormField> model, const render::FormFieldRow& a, const render::FormFieldRow& b);

}  // namespace qw::ui::prepare
