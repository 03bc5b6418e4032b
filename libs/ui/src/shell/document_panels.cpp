/*
 * Draws the side panel bodies for pages, layers, form fields and attachments, with the measuring
 * and sorting helpers they rest on. document_panel_body picks the panel, which reads the open
 * document and writes clicks into PanelRequests for the caller to carry out. The DocView keeps two
 * results between frames: the range of thumbnails near the view, and the sorted field order, which
 * is rebuilt when the document's change counter moves. The page and field lists skip rows out of
 * view, so their height sums must agree with what is drawn. The tab order rule itself sits in the
 * prepare namespace.
 */
#include "shell/document_panels.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "widgets/byte_size.hpp"
#include "widgets/icons.hpp"
#include "widgets/row_skip.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::panels {

namespace {

using theme::Family;

constexpr theme::Colour kWhite{0xFF, 0xFF, 0xFF, 0xFF};
constexpr theme::Colour kFieldIcon{0x8E, 0x4E, 0xE6, 0xFF};
// thumbnail_row adds these to the cell's height and page_thumbnail places the label by them, so a
// change affects both the scroll sums and the drawing.
constexpr float kLabelGap = 4, kLabelSize = 12, kRowSpace = 4;
// Rows drawn beyond each edge of the visible part, so thumbnails are ready as they scroll in.
constexpr std::size_t kRowsAround = 2;

ImDrawList* draw_list() { return ImGui::GetWindowDrawList(); }
std::uint32_t u32(theme::Colour c) { return theme::to_u32(c); }

Node node(Role role, std::string label, std::optional<bool> selected = std::nullopt) {
    Node n;
    n.role = role;
    n.label = std::move(label);
    n.selected = selected;
    return n;
}

using widgets::text_centred_y;

}  // namespace

// An index past the end gives "?" instead of reading outside the list.
std::string page_label(std::span<const render::PageInfo> pages, std::uint64_t page) {
    return page < pages.size() ? pages[page].label : "?";
}

// ---- pages ----

float thumbnail_width(float available) { return std::min(available - 40, 150.0f); }

// The 16 is a margin of 8 on each side, which page_thumbnail takes off again to find the page's
// rectangle. At width 150 a 612 by 792 page is about 194 high, so its cell is 166 by 210. A page
// width below 1 counts as 1, which avoids dividing by zero.
std::array<float, 2> thumbnail_cell(float width, const render::PageInfo& page) {
    return {width + 16, width * page.size[1] / std::max(page.size[0], 1.0f) + 16};
}

// Must equal the height one drawn thumbnail takes with its label, since pages_panel positions rows
// by these sums. The 210 high cell above gives a row of about 230.
float thumbnail_row(float width, const render::PageInfo& page) {
    return thumbnail_cell(width, page)[1] + kLabelGap + kLabelSize + kRowSpace;
}

// Keeps the scroll position when the page's row is wholly visible there, and otherwise puts the
// row at the top. With rows of 230 and a height of 600, page index 3 spans 690 to 920: a kept
// position of 400 stays, while 0 becomes 690. A page outside the list also leaves the position
// alone.
float pages_opening_scroll(float available, std::span<const render::PageInfo> pages, std::uint64_t page,
                           float kept, float height) {
    if (page >= pages.size()) return kept;
    const float width = thumbnail_width(available);
    float top = 0;
    // Rows are added up one by one because pages may differ in shape.
    for (std::uint64_t i = 0; i < page; ++i) top += thumbnail_row(width, pages[i]);
    const float bottom = top + thumbnail_row(width, pages[page]);
    return top >= kept && bottom <= kept + height ? kept : top;
}

// The tops must ascend and hold one value more than there are rows, the last being the total
// height. The result is half open: tops 0, 100, 200, 300 with a view from 100 to 200 give {1, 2},
// which is row 1 alone, as rows that merely touch an edge are left out.
std::pair<std::size_t, std::size_t> rows_in_view(std::span<const float> tops, float y0, float y1) {
    if (tops.size() < 2) return {0, 0};
    const std::size_t rows = tops.size() - 1;
    // The first row ending below y0, and the first starting at or below y1.
    const auto first = std::upper_bound(tops.begin() + 1, tops.end(), y0) - (tops.begin() + 1);
    const auto last = std::lower_bound(tops.begin(), tops.end() - 1, y1) - tops.begin();
    const std::size_t a = std::min(static_cast<std::size_t>(first), rows);
    // The lower limit keeps the range from running backwards; a view below the whole list gives an
    // empty range at its end.
    return {a, std::max(a, std::min(static_cast<std::size_t>(last), rows))};
}

void page_thumbnail(float width, const render::PageInfo& page, std::uint64_t index, const DocView& view,
                    const theme::Palette& palette, PanelRequests& requests) {
    const bool current = index == view.current_page;
    const auto [cell_w, cell_h] = thumbnail_cell(width, page);
    const float left = ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - cell_w) / 2;
    ImGui::SetCursorPosX(left);
    const widgets::Response r = widgets::clickable(fmt::format("##page{}", index), cell_w, cell_h,
                                                   node(Role::Button, fmt::format("Page {}", page.label), current));
    ImDrawList* draw = draw_list();
    if (current)
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(palette.selection), 8);
    else if (r.hovered)
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(palette.hover), 8);
    // Drawing order matters from here: white paper, then the image, then the outline so that
    // nothing covers it.
    const ImVec2 a{r.x0 + 8, r.y0 + 8}, b{r.x1 - 8, r.y1 - 8};
    draw->AddRectFilled(a, b, u32(kWhite));
    // A thumbnail that is missing or has no texture yet leaves the white page showing.
    if (const auto it = view.thumbnails.find(index); it != view.thumbnails.end() && it->second.id())
        draw->AddImage(reinterpret_cast<ImTextureID>(it->second.id()), a, b);
    if (current)
        draw->AddRect(a, b, u32(palette.accent), 0, 0, 2);
    else
        draw->AddRect(a, b, u32(palette.border), 0, 0, 1);
    const float label_w = widgets::text_width(page.label, Family::Medium, kLabelSize);
    // ImGui has already added the item spacing after the cell. Taking it back puts the label
    // exactly kLabelGap below the cell, as thumbnail_row counts it.
    ImGui::SetCursorPos({left + (cell_w - label_w) / 2, ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + kLabelGap});
    styled_label(page.label, Family::Medium, kLabelSize, current ? palette.accent_strong : palette.text_secondary);
    // No rectangle goes with the page here, unlike a click in the fields panel.
    if (r.clicked) requests.page = {index, std::nullopt};
}

void pages_panel(const SidePanelInputs& in, PanelRequests& requests) {
    const theme::Palette p = theme::palette();
    const std::vector<render::PageInfo>& pages = in.doc->pages();
    const float width = thumbnail_width(ImGui::GetContentRegionAvail().x);
    const float top = ImGui::GetCursorPosY(), x = ImGui::GetCursorPosX();
    std::vector<float> tops;
    tops.reserve(pages.size() + 1);
    float y = 0;
    for (const render::PageInfo& page : pages) {
        tops.push_back(y);
        y += thumbnail_row(width, page);
    }
    // The closing value is the list's full height, which rows_in_view needs as the end of the last
    // row.
    tops.push_back(y);
    const float scroll = ImGui::GetScrollY();
    // Subtracting the list's own start turns the window's scroll position into the list's
    // coordinates.
    auto [first, last] = rows_in_view(tops, scroll - top, scroll - top + ImGui::GetWindowHeight());
    // The values are unsigned, so taking 2 from 0 or 1 would wrap round to a huge index. A visible
    // range of {5, 8} in a long list becomes {3, 10}.
    first = first > kRowsAround ? first - kRowsAround : 0;
    last = std::min(last + kRowsAround, pages.size());
    // Left in the view for the thumbnails' supplier; the end is exclusive and the extra rows are
    // included.
    in.view->thumbnail_range = std::pair<std::uint64_t, std::uint64_t>{first, last};
    for (std::size_t i = first; i < last; ++i) {
        ImGui::SetCursorPos({x, top + tops[i]});
        page_thumbnail(width, pages[i], i, *in.view, p, requests);
    }
    // The rows not drawn still take their room, so the scroll area keeps the whole list's height.
    ImGui::SetCursorPos({x, top + y});
    // An empty item submitted at the end makes the scroll area take in the moved cursor.
    ImGui::Dummy({0, 0});
}

// ---- layers ----

void layers_panel(const SidePanelInputs& in, PanelRequests& requests) {
    const theme::Palette p = theme::palette();
    const std::vector<render::LayerInfo>& layers = in.doc->report().layers;
    if (layers.empty()) {
        empty_state(p, "layers", "This document has no layers.");
        return;
    }
    const float width = ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const render::LayerInfo& layer = layers[i];
        Node n = node(Role::Button, layer.name);
        n.toggled = layer.visible ? Toggled::True : Toggled::False;
        // The id comes from the index, since two layers may have the same name.
        const widgets::Response r = widgets::clickable(fmt::format("##layer{}", i), width, 32, std::move(n),
                                                       layer.visible ? "Hide layer" : "Show layer");
        if (r.hovered) draw_list()->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(p.hover), 6);
        icons::icon_image(r.x0 + 4, r.y0 + 7, r.x0 + 22, r.y0 + 25, layer.visible ? "eye" : "eye-off", p.icon, 16);
        text_centred_y(r.x0 + 32, (r.y0 + r.y1) / 2, layer.name, Family::Proportional, 13,
                       layer.visible ? p.text : p.text_muted);
        // Asks for the opposite of the state just drawn; the report's own flag is not changed
        // here.
        if (r.clicked) requests.layer = {i, !layer.visible};
    }
}

// ---- fields ----

std::string_view field_kind_icon(render::FieldKind kind) {
    using K = render::FieldKind;
    // There is no default case, so a compiler can warn when a new kind lacks an icon; the return
    // below still covers values outside the enum.
    switch (kind) {
        case K::Text: return "text-cursor-input";
        case K::CheckBox: return "check-circle-2";
        case K::RadioButton: return "circle";
        case K::PushButton: return "square";
        case K::ComboBox: return "chevron-down";
        case K::ListBox: return "list";
        case K::Signature: return "signature";
        case K::Other: return "square";
    }
    return "square";
}

// Returns one key per row, in the rows' order. The map lets each row find its key without
// searching the model again. Where the model repeats a name the first field counts, and a row
// whose name is not in the model gets the largest key, which places it last on its page.
std::vector<std::size_t> field_tab_keys(std::span<const render::FormFieldRow> fields,
                                        std::span<const forms::FormField> model) {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::map<std::string_view, std::size_t> smallest;  // the first field of each name
    for (const forms::FormField& f : model)
        if (!smallest.contains(f.name)) smallest.emplace(f.name, prepare::widgets_tab_key(f));
    std::vector<std::size_t> out;
    out.reserve(fields.size());
    for (const render::FormFieldRow& f : fields) {
        const auto it = smallest.find(f.name);
        out.push_back(it == smallest.end() ? kNone : it->second);
    }
    return out;
}

// Returns indices into the fields rather than moving them. Pages {1, none, 0, 1} with keys {5, 9,
// 2, 3} give {1, 2, 3, 0}.
std::vector<std::size_t> field_order(std::span<const render::FormFieldRow> fields, std::span<const std::size_t> keys) {
    std::vector<std::size_t> out(fields.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    // Rows beyond the end of the keys count as 0, so a short or empty list is allowed.
    const auto key = [&](std::size_t i) { return i < keys.size() ? keys[i] : std::size_t{0}; };
    // The sort is stable, so fields with equal page and key keep the report's order.
    std::ranges::stable_sort(out, [&](std::size_t a, std::size_t b) {
        return prepare::tab_order_before(fields[a].page, key(a), fields[b].page, key(b));
    });
    return out;
}

}  // namespace qw::ui::panels

namespace qw::ui::prepare {

// The field's place is that of its earliest widget: indices 7, none and 4 give 4. A widget without
// an index falls back to the smallest so far and changes nothing; a field with no index at all
// keeps the largest value.
std::size_t widgets_tab_key(const forms::FormField& field) {
    std::size_t key = std::numeric_limits<std::size_t>::max();
    for (const forms::Widget& w : field.widgets) key = std::min(key, w.tab_index.value_or(key));
    return key;
}

// Compares whether there is a page, then the page, then the key. Equal inputs give false in both
// directions, as the sort requires.
bool tab_order_before(std::optional<std::uint64_t> page_a, std::size_t key_a, std::optional<std::uint64_t> page_b,
                      std::size_t key_b) {
    // When just one side has a page, the side without it comes first. fields_panel relies on this
    // to draw the "Unplaced" group at the top.
    if (page_a.has_value() != page_b.has_value()) return !page_a.has_value();
    if (page_a && *page_a != *page_b) return *page_a < *page_b;
    return key_a < key_b;
}

// Applies the same rule to two single rows, again taking the first field of a name. It searches
// the model twice per call, so field_tab_keys with field_order suits a whole list better.
bool by_tab_order(std::span<const forms::FormField> model, const render::FormFieldRow& a, const render::FormFieldRow& b) {
    const auto key = [&](std::string_view name) {
        const auto it = std::ranges::find_if(model, [&](const forms::FormField& f) { return f.name == name; });
        return it == model.end() ? std::numeric_limits<std::size_t>::max() : widgets_tab_key(*it);
    };
    return tab_order_before(a.page, key(a.name), b.page, key(b.name));
}

}  // namespace qw::ui::prepare

namespace qw::ui::panels {

// Counts code points, not bytes, so a cut never splits a UTF-8 sequence. Eighteen characters stay
// whole; nineteen become the first 17 and an ellipsis, 18 in all.
std::string field_value_text(std::string_view value) {
    constexpr std::size_t kWhole = 18, kKept = 17;
    const std::vector<char32_t> chars = cos::utf8_codepoints(value);
    if (chars.size() <= kWhole) return std::string(value);
    std::string out;
    for (std::size_t i = 0; i < kKept; ++i) cos::append_utf8(out, chars[i]);
    return out + "\u2026";
}

std::string field_hover_text(const render::FormFieldRow& field) {
    std::string out = fmt::format("{} field", render::field_kind_name(field.kind));
    if (field.tooltip) out += fmt::format(" \u2014 {}", *field.tooltip);
    if (field.has_actions) out += "\nHas JavaScript actions (run in M6)";
    return out;
}

// The order is sorted again when the change counter or the number of fields differs. The count
// check also matters because the cached values are used as indices into the report's fields. The
// returned reference points into the view and lasts until the next rebuild.
const std::vector<std::size_t>& fields_in_order(const engine::OpenDocument& doc, DocView& view) {
    const std::vector<render::FormFieldRow>& fields = doc.report().fields;
    if (!view.field_rows || view.field_rows->first != doc.change_counter() ||
        view.field_rows->second.size() != fields.size()) {
        // Without a field model each key is the largest value, so the order falls back to page and
        // then the report's sequence.
        const engine::SharedFields& model = doc.fields();
        const std::vector<std::size_t> keys =
            field_tab_keys(fields, model ? std::span<const forms::FormField>(*model) : std::span<const forms::FormField>());
        view.field_rows = {doc.change_counter(), field_order(fields, keys)};
    }
    return view.field_rows->second;
}

namespace {

// One arrow button centred `from_right` pt left of the row's right edge; true when clicked.
bool tab_order_arrow(const widgets::Response& row, float from_right, std::string_view icon, std::string_view hover,
                     std::string_view name, const theme::Palette& p) {
    constexpr float kSize = 22;
    const ImVec2 at{row.x1 - from_right - kSize / 2, (row.y0 + row.y1) / 2 - kSize / 2};
    // This moves the layout cursor onto the row; fields_panel puts it back after both arrows.
    ImGui::SetCursorScreenPos(at);
    // The id holds just the icon's name, so it relies on the caller's PushID to differ from row to
    // row.
    const widgets::Response r = widgets::clickable(fmt::format("##{}", icon), kSize, kSize,
                                                   node(Role::Button, fmt::format("{}: {}", hover, name)), hover);
    if (r.hovered) draw_list()->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(p.pressed), 4);
    icons::icon_image(r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3, icon, p.icon, 15);
    return r.clicked;
}

}  // namespace

void fields_panel(const SidePanelInputs& in, PanelRequests& requests) {
    const theme::Palette p = theme::palette();
    const render::DocumentReport& report = in.doc->report();
    const std::vector<render::FormFieldRow>& fields = report.fields;
    if (fields.empty()) {
        empty_state(p, "text-cursor-input", "This document has no form fields.");
        return;
    }
    const std::vector<std::size_t>& order = fields_in_order(*in.doc, *in.view);
    if (in.form_editing) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_secondary));
        ImGui::PushTextWrapPos(0);
        widgets::label("Tab order: move a field with its arrows.");
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    // Rows out of view are stepped over: a row is 30 pt, a group header as last drawn (or its gap
    // and one line before it has been).
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID header_key = ImGui::GetID("##field_header");
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const ImFont* header_font = theme::font(Family::SemiBold, 12.5f);
    // Until a header has been drawn, its height is estimated from the gap, the font and the
    // spacing; afterwards the measured height from the window's storage is used.
    const float header = storage->GetFloat(
        header_key, 4 + spacing + (header_font ? header_font->FontSize : ImGui::GetTextLineHeight()) + spacing);
    widgets::RowSkip skip;
    // The order already has the groups in sequence: unplaced, then pages ascending.
    std::optional<std::uint64_t> group;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const std::size_t i = order[n];
        const render::FormFieldRow& f = fields[i];
        // The first row needs its own test: the group starts out empty, which equals the missing
        // page of an unplaced field, so the "Unplaced" header would not appear.
        const bool starts = n == 0 || group != f.page;
        // Updated before the skip, so a header scrolled out of view is not drawn again over the
        // group's next row.
        group = f.page;
        // Asked for each row, with the header's height added where a group starts. Leaving the
        // loop here is balanced, because PushID comes later.
        if (!skip.shows((starts ? header : 0) + 30 + spacing)) continue;
        if (starts) {
            const float before = ImGui::GetCursorScreenPos().y;
            ImGui::Dummy({0, 4});
            styled_label(f.page ? fmt::format("Page {}", page_label(report.pages, *f.page)) : "Unplaced",
                         Family::SemiBold, 12.5f, p.text_secondary);
            // Measured from before the gap to after the label, so later frames step over headers
            // by their real height.
            storage->SetFloat(header_key, ImGui::GetCursorScreenPos().y - before);
        }
        // The id follows the field's index in the report, not its place in the list, so it
        // survives a change of tab order.
        ImGui::PushID(static_cast<int>(i));
        const float width = ImGui::GetContentRegionAvail().x;
        const widgets::Response row =
            widgets::clickable("##field", width, 30, node(Role::Button, f.name), field_hover_text(f));
        // Unplaced fields get no arrows.
        const bool arrows = in.form_editing && f.page.has_value();
        if (arrows) ImGui::SetItemAllowOverlap();  // the arrow buttons lie over the row
        const ImVec2 after = ImGui::GetCursorScreenPos();
        if (row.hovered) draw_list()->AddRectFilled({row.x0, row.y0}, {row.x1, row.y1}, u32(p.hover), 6);
        icons::icon_image(row.x0 + 8, row.y0 + 7, row.x0 + 24, row.y0 + 23, field_kind_icon(f.kind), kFieldIcon, 15);
        const float mid = (row.y0 + row.y1) / 2;
        text_centred_y(row.x0 + 32, mid, f.name, Family::Proportional, 13, p.text);
        if (f.value) {
            // With the arrows shown the value ends left of them rather than under them.
            const std::string value = field_value_text(*f.value);
            // The arrows are 22 wide with centres 44 and 20 from the right edge, so the left one
            // reaches 55; ending the value at 60 leaves 5 clear.
            const float right = row.x1 - (arrows ? 60 : 8);
            text_centred_y(right - widgets::text_width(value, Family::Proportional, 11.5f), mid, value,
                           Family::Proportional, 11.5f, p.text_muted);
        }
        bool arrow = false;
        if (arrows) {
            if (tab_order_arrow(row, 44, "chevron-up", "Earlier in tab order", f.name, p)) {
                // The field is named rather than indexed; false moves it earlier and true later.
                requests.edit = engine::EditOp{engine::MoveFieldInTabOrder{f.name, false}};
                arrow = true;
            }
            if (tab_order_arrow(row, 20, "chevron-down", "Later in tab order", f.name, p)) {
                requests.edit = engine::EditOp{engine::MoveFieldInTabOrder{f.name, true}};
                arrow = true;
            }
            ImGui::SetCursorScreenPos(after);
        }
        // The arrows lie over the row, so a click on one must not also jump to the field. The jump
        // needs both a page and a rectangle.
        if (row.clicked && !arrow && f.page && f.rect)
            requests.page = {*f.page, *f.rect};
        ImGui::PopID();
    }
    skip.finish();
}

// False means nothing was drawn, for want of a document or view or because the panel is not one of
// these four. The panels follow both pointers without checking them again, so they depend on this
// test.
bool document_panel_body(const SidePanelInputs& in, PanelRequests& requests) {
    if (!in.doc || !in.view) return false;
    switch (in.panel) {
        case SidePanel::Pages: pages_panel(in, requests); return true;
        case SidePanel::Layers: layers_panel(in, requests); return true;
        case SidePanel::Fields: fields_panel(in, requests); return true;
        case SidePanel::Attachments: attachments_panel(in, requests); return true;
        default: return false;
    }
}

// ---- attachments ----

bool attachment_opens(std::string_view name) { return cos::to_lower(name).ends_with(".pdf"); }

// The page is given just for attachments that come from an annotation, and the description when
// there is one.
std::string attachment_details(const render::AttachmentInfo& attachment, std::span<const render::PageInfo> pages) {
    std::string out = attachment.size ? byte_size_text(*attachment.size) : std::string();
    if (attachment.source.kind == render::AttachmentSource::Kind::Annotation)
        out += "  \u00b7  on page " + page_label(pages, attachment.source.page);
    if (attachment.description) out += "  \u00b7  " + *attachment.description;
    return out;
}

void attachments_panel(const SidePanelInputs& in, PanelRequests& requests) {
    const theme::Palette p = theme::palette();
    const render::DocumentReport& report = in.doc->report();
    if (report.attachments.empty()) {
        empty_state(p, "paperclip", "This document has no attachments.");
        return;
    }
    constexpr float kButton = 28;
    for (std::size_t i = 0; i < report.attachments.size(); ++i) {
        const render::AttachmentInfo& a = report.attachments[i];
        // The buttons carry the same labels in each row, so the index is what keeps their ids
        // apart.
        ImGui::PushID(static_cast<int>(i));
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 top = ImGui::GetCursorPos();
        const ImVec2 screen = ImGui::GetCursorScreenPos();
        icons::icon_image(screen.x + 4, screen.y + 6, screen.x + 20, screen.y + 22, "paperclip", p.icon, 16);
        const float details_x = top.x + 4 + 16 + ImGui::GetStyle().ItemSpacing.x;
        const float details_w = std::max(0.0f, width - 70);
        ImGui::SetCursorPos({details_x, top.y + 6});
        // Cursor positions are relative to the window but clip rectangles are in screen
        // coordinates, hence the shift by screen.x minus top.x. The huge height leaves the bottom
        // open, and the final argument still confines the text to the clip already in force.
        ImGui::PushClipRect({screen.x + details_x - top.x, screen.y}, {screen.x + details_x - top.x + details_w, screen.y + 1e6f},
                            true);
        ImGui::BeginGroup();
        styled_label(a.name, Family::Medium, 13, p.text);
        styled_label(attachment_details(a, report.pages), Family::Proportional, 12, p.text_muted);
        ImGui::EndGroup();
        ImGui::PopClipRect();
        // Takes off the spacing ImGui added after the group and puts a margin of 6 in its place.
        const float bottom = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 6;
        // The actions from the right edge leftwards, 4 pt in.
        float x = top.x + width - 4 - kButton;
        ImGui::SetCursorPos({x, top.y + 6});
        if (widgets::icon_button("file-down", false, "Save attachment\u2026", kButton).clicked)
            requests.attachment = {i, false};
        if (attachment_opens(a.name)) {
            // Moves left by one button and a gap of 2, so Save keeps its place at the right edge
            // whether or not the file can be opened.
            x -= kButton + 2;
            ImGui::SetCursorPos({x, top.y + 6});
            if (widgets::icon_button("file-input", false, "Open in a new tab", kButton).clicked)
                requests.attachment = {i, true};
        }
        // The row ends below the text or the buttons, whichever reaches lower; the buttons alone
        // make it 6 + 28 + 6 = 40 high.
        ImGui::SetCursorPos({top.x, std::max(bottom, top.y + 6 + kButton + 6)});
        ImGui::Dummy({0, 0});
        ImGui::PopID();
    }
}

}  // namespace qw::ui::panels
