// The Set Page Boxes dialog: margins inward from the MediaBox on a choice of pages.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "dialogs/dialog_page_boxes.hpp"
#include "core/revision_cache.hpp"
#include "dialogs/dialog_page_span.hpp"
#include "dialogs/page_dialogs_common.hpp"

namespace qw::ui::pageboxes {

namespace {

using organize::BoxKind;
using dialogs::detail::begin_grid;
using dialogs::detail::grid_row;

// Indexed by PageBoxesState::units. Margins are stored in points and multiplied by the factor only
// for display, so 36 pt reads as 0.50 in or 12.70 mm.
constexpr std::array<Unit, 3> kUnits = {{{"pt", 1.0, 0.5f}, {"in", 1.0 / 72.0, 0.01f}, {"mm", 25.4 / 72.0, 0.5f}}};
// The order of the units list, as indexes into kUnits: inches, millimetres, points.
constexpr std::array<std::uint8_t, 3> kUnitList = {1, 2, 0};

// The document's boxes the dialog last read.
struct LoadedBoxes {
    RevisionCache<std::vector<organize::PageBoxes>> boxes;
};

// Rounds to two decimals, so that noise in a file's coordinates, such as a difference of 0.004,
// becomes exactly 0 and passes the zero test in page_boxes_edit.
double hundredths(double v) { return std::round(v * 100.0) / 100.0; }

const organize::Rect& box_of(const organize::PageBoxes& b, BoxKind kind) {
    switch (kind) {
        case BoxKind::MediaBox: return b.media;
        case BoxKind::CropBox: return b.crop;
        case BoxKind::BleedBox: return b.bleed;
        case BoxKind::TrimBox: return b.trim;
        case BoxKind::ArtBox: return b.art;
    }
    // Reached only by a value outside the enumeration; the switch covers the five named boxes.
    return b.crop;
}

// Dummy reserves the 200 by 200 square in the layout, and the shapes are then painted over it
// through the draw list. That list takes screen coordinates, so each coordinate from diagram() is
// offset by the cursor position saved beforehand.
void draw_diagram(const organize::Rect& media, const std::array<double, 4>& margins, std::uint64_t page,
                  const theme::Palette& p) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({200, 200});
    const Diagram d = diagram(media, margins);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a{at.x + d.page[0], at.y + d.page[1]}, b{at.x + d.page[2], at.y + d.page[3]};
    dl->AddRectFilled(a, b, IM_COL32_WHITE);
    dl->AddRect(a, b, theme::to_u32(p.border), 0, 0, 1.0f);
    if (d.box)
        dl->AddRect({at.x + (*d.box)[0], at.y + (*d.box)[1]}, {at.x + (*d.box)[2], at.y + (*d.box)[3]},
                    theme::to_u32(p.accent), 0, 0, 1.5f);
    const std::string label = fmt::format("Page {}", page + 1);
    const float w = widgets::text_width(label, theme::Family::Proportional, 11);
    widgets::draw_text((a.x + b.x - w) / 2, b.y + 6, label, theme::Family::Proportional, 11, p.text_muted);
}

}  // namespace

PageBoxesState& page_boxes_settings(App& app) { return app.dialog_records.get<PageBoxesState>(); }

const Unit& unit(std::uint8_t index) { return kUnits[index < kUnits.size() ? index : 1]; }

std::string_view box_name(BoxKind kind) { return organize::box_key(kind); }

// A box that reaches outside the MediaBox on one side gets 0 there. For a MediaBox of 0 0 612 792
// and a box of 36 -10 600 720 the result is 36, 0, 12, 72.
std::array<double, 4> margins_of(const organize::PageBoxes& boxes, BoxKind kind) {
    if (kind == BoxKind::MediaBox) return {0, 0, 0, 0};
    const organize::Rect& m = boxes.media;
    const organize::Rect& b = box_of(boxes, kind);
    return {hundredths(std::max(b.x0 - m.x0, 0.0)), hundredths(std::max(b.y0 - m.y0, 0.0)),
            hundredths(std::max(m.x1 - b.x1, 0.0)), hundredths(std::max(m.y1 - b.y1, 0.0))};
}

bool derive_margins(PageBoxesState& state, std::span<const organize::PageBoxes> boxes, std::uint64_t current) {
    if (current >= boxes.size()) return false;
    // The margins are left alone while box and page stay the same; without this test every frame
    // would overwrite what the user has just entered. Changing either one discards the entered
    // margins and reads the new page's or box's own.
    if (state.loaded_box == state.box_kind && state.loaded_page == current) return false;
    state.margins = margins_of(boxes[current], state.box_kind);
    state.loaded_box = state.box_kind;
    state.loaded_page = current;
    return true;
}

engine::SetPageBoxes page_boxes_edit(const PageBoxesState& state, std::uint64_t current, std::uint64_t page_count) {
    engine::SetPageBoxes edit;
    edit.pages = state.pages.to_pages(current, page_count);
    edit.box = state.box_kind;
    const auto& m = state.margins;
    // An exact comparison works because margins come from hundredths(), from the zero button or
    // from a field held at 0 or above. The MediaBox is excluded from the removal: its zero margins
    // are sent as margins.
    const bool zero = std::ranges::all_of(m, [](double v) { return v == 0; });
    edit.area = zero && state.box_kind != BoxKind::MediaBox ? organize::BoxChange::remove()
                                                             : organize::BoxChange::margins(m[0], m[1], m[2], m[3]);
    return edit;
}

Diagram diagram(const organize::Rect& media, const std::array<double, 4>& margins) {
    const double w = std::max(media.x1 - media.x0, 1.0), h = std::max(media.y1 - media.y0, 1.0);
    // The longer side is scaled to 180 of the 200 units, leaving at least 10 around the page. A
    // 612 by 792 page gets s = 0.227 and lies at about 30.5, 10 to 169.5, 190. Sides are taken as
    // at least 1 so that an empty rectangle cannot divide by zero.
    const double s = 180.0 / std::max(w, h);
    const double x0 = (200 - w * s) / 2, y0 = (200 - h * s) / 2, x1 = x0 + w * s, y1 = y0 + h * s;
    Diagram d;
    d.page = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
    // The square's y axis runs downward while page coordinates run upward, so the top margin
    // (index 3) moves the upper edge and the bottom margin (index 1) the lower one.
    const double bx0 = x0 + margins[0] * s, by0 = y0 + margins[3] * s, bx1 = x1 - margins[2] * s,
                 by1 = y1 - margins[1] * s;
    // Margins that meet or cross leave no area, and `box` then stays empty so that draw_diagram
    // draws the page alone.
    if (bx1 > bx0 && by1 > by0)
        d.box = std::array<float, 4>{static_cast<float>(bx0), static_cast<float>(by0), static_cast<float>(bx1),
                                     static_cast<float>(by1)};
    return d;
}

void page_boxes_dialog(App& app, dialogs::DialogOutcome& out) {
    DocView* tab = app.active_view();
    const engine::OpenDocument* doc = app.active_document();
    if (!tab || !doc) {
        out.close = true;
        return;
    }
    PageBoxesState& st = page_boxes_settings(app);
    // Every page's boxes, read again only when the document changes.
    const std::vector<organize::PageBoxes>& boxes =
        app.dialog_records.get<LoadedBoxes>().boxes.get(doc, [](const engine::OpenDocument& d) { return d.page_boxes(); });
    // Runs before the widgets, so a box picked in the list below has its margins derived on the
    // next frame.
    derive_margins(st, boxes, tab->current_page);
    const std::uint64_t count = doc->pages().size();
    const Unit& u = unit(st.units);

    ImGui::BeginGroup();
    if (begin_grid("##page_boxes_grid", 284)) {
        grid_row("Box");
        ImGui::SetNextItemWidth(150);
        if (widgets::begin_combo("##box", std::string(box_name(st.box_kind)).c_str())) {
            for (BoxKind k : kBoxList)
                if (widgets::row(std::string(box_name(k)).c_str(), k == st.box_kind)) st.box_kind = k;
            widgets::end_combo();
        }
        grid_row("Units");
        ImGui::SetNextItemWidth(150);
        if (widgets::begin_combo("##units", std::string(u.name).c_str())) {
            for (std::uint8_t i : kUnitList)
                if (widgets::row(std::string(kUnits[i].name).c_str(), i == st.units)) st.units = i;
            widgets::end_combo();
        }
        // The rows run top, bottom, left, right, while the margins are stored left, bottom, right,
        // top; the second member is the index into the stored array.
        static constexpr std::array<std::pair<const char*, std::size_t>, 4> kSides = {
            {{"Top", 3}, {"Bottom", 1}, {"Left", 0}, {"Right", 2}}};
        const std::string format = fmt::format("%.2f {}", u.name);
        for (const auto& [side, index] : kSides) {
            grid_row(side);
            // The field edits a converted copy, and the stored margin is written back only on a
            // change. Merely showing a margin or switching units therefore adds no rounding to it.
            double shown = st.margins[index] * u.factor;
            ImGui::SetNextItemWidth(150);
            if (widgets::drag_double(fmt::format("##{}", side).c_str(), shown, u.speed, 0, 10000, format.c_str()))
                st.margins[index] = std::max(shown / u.factor, 0.0);
        }
        grid_row("");
        if (widgets::dialog_button("Set to zero", false).clicked) st.margins = {0, 0, 0, 0};
        grid_row("Pages");
        using PK = PageChoice::Kind;
        if (widgets::radio_button("All", st.pages.kind == PK::All)) st.pages.kind = PK::All;
        if (widgets::radio_button(fmt::format("Current page ({})", tab->current_page + 1).c_str(),
                                  st.pages.kind == PK::Current))
            st.pages.kind = PK::Current;
        const bool range = st.pages.kind == PK::Range;
        // Unless a range is chosen, the fields show the whole document without storing it. In a
        // 12-page document with "All" selected, dragging the second field to 5 stores the range
        // 1..5 and selects "From" by itself.
        std::uint64_t from = range ? st.pages.from : 1, to = range ? st.pages.to : std::max<std::uint64_t>(count, 1);
        if (widgets::radio_button("From", range)) st.pages = {PK::Range, from, to};
        ImGui::SameLine(0, 6);
        if (dialogs::page_span_fields("##boxes", from, to, count)) st.pages = {PK::Range, from, to};
        ImGui::EndTable();
    }
    ImGui::EndGroup();
    ImGui::SameLine(0, 16);
    // The boxes are indexed by page, so the current page must be checked against their number
    // before its MediaBox is read.
    if (tab->current_page < boxes.size())
        draw_diagram(boxes[tab->current_page].media, st.margins, tab->current_page, out.palette);
    ImGui::Dummy({0, 12});
    dialogs::ok_close_row(out.page_boxes, out.close);
}

void apply_page_boxes(App& app) {
    DocView* tab = app.active_view();
    if (!tab) return;
    const std::uint64_t count = dialogs::detail::page_count(app, 0);
    app.apply_edit(engine::EditOp{page_boxes_edit(page_boxes_settings(app), tab->current_page, count)});
    // The margins came from the boxes before the edit. Forgetting the loaded box makes
    // derive_margins read them again the next time the dialog is drawn, even for the same box and
    // page.
    page_boxes_settings(app).loaded_box.reset();
}

}  // namespace qw::ui::pageboxes

namespace qw::ui {

std::vector<std::uint64_t> pageboxes::PageChoice::to_pages(std::uint64_t current, std::uint64_t page_count) const {
    switch (kind) {
        case Kind::All: return dialogs::page_range(1, page_count, page_count);
        // A document without pages still yields page 0 here, and the test also keeps page_count -
        // 1 from wrapping. The other two choices give an empty list in that case.
        case Kind::Current: return {page_count == 0 ? 0 : std::min(current, page_count - 1)};
        case Kind::Range: return dialogs::page_range(from, to, page_count);
    }
    return {};
}

std::vector<std::uint64_t> dialogs::page_box_pages(const pageboxes::PageChoice& choice, std::uint64_t current,
                                                   std::uint64_t page_count) {
    return choice.to_pages(current, page_count);
}

}  // namespace qw::ui
