/*
 * Works out and draws what lies over a page's own content: form-field marks, comparison marks, the
 * flash and comment hover text. field_marks and editing_widget turn form data into boxes in page
 * coordinates; page_marks then maps each box with page_to_screen, skips those that do not map, and
 * draws through the Painter. The flash keeps its start time in the tab, so it carries over from
 * frame to frame, while the tooltip is handed back for draw_hover_tooltip to show.
 */
#include "canvas/canvas_marks.hpp"

#include <imgui.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::canvas {

// The rows decide which fields get marks and in what order; the form model supplies flags and
// widget boxes. A radio group with three rows and three widgets here yields three marks from its
// first row, and its other two rows add nothing.
std::vector<FieldMark> field_marks(std::span<const render::FormFieldRow> rows, std::span<const forms::FormField> fields,
                                   std::uint64_t page) {
    std::vector<FieldMark> out;
    std::vector<const render::FormFieldRow*> here;
    for (const render::FormFieldRow& row : rows)
        if (row.page == page && row.rect) here.push_back(&row);
    if (here.empty()) return out;
    std::unordered_map<std::string_view, const forms::FormField*> by_name;
    // emplace keeps the first field when two share a name. The keys are views into the names held
    // by `fields`, so nothing is copied.
    for (const forms::FormField& f : fields) by_name.emplace(f.name, &f);
    std::unordered_set<std::string_view> marked;
    for (const render::FormFieldRow* row : here) {
        FieldMark mark{page, *row->rect, false, false};
        const auto it = by_name.find(row->name);
        // A row without a matching field still gets a mark from its own rectangle, with both flags
        // left false.
        if (it == by_name.end()) {
            out.push_back(mark);
            continue;
        }
        const forms::FormField& f = *it->second;
        mark.required = (f.flags & forms::flag::kRequired) != 0;
        mark.hover_outline = (f.flags & forms::flag::kReadOnly) == 0 && f.kind != forms::FieldKind::PushButton &&
                             f.kind != forms::FieldKind::Signature;
        // Every widget of the field on this page (each button of a radio group), once.
        if (!marked.insert(f.name).second) continue;
        bool any = false;
        for (const forms::Widget& w : f.widgets) {
            if (w.page != page) continue;
            mark.rect = {static_cast<float>(w.rect[0]), static_cast<float>(w.rect[1]), static_cast<float>(w.rect[2]),
                         static_cast<float>(w.rect[3])};
            out.push_back(mark);
            any = true;
        }
        // The row places the field on this page but none of its widgets does, so the row's
        // rectangle stands in.
        if (!any) {
            mark.rect = *row->rect;
            out.push_back(mark);
        }
    }
    return out;
}

std::optional<render::Box> editing_widget(const DocView& tab, std::span<const forms::FormField> fields, std::uint64_t page) {
    if (!tab.field_editor) return std::nullopt;
    const auto it = std::ranges::find_if(fields, [&](const forms::FormField& f) { return f.name == tab.field_editor->field; });
    // The editor refers to its widget by field name and index, so both are checked against the
    // current list before use.
    if (it == fields.end() || tab.field_editor->widget >= it->widgets.size()) return std::nullopt;
    const forms::Widget& w = it->widgets[tab.field_editor->widget];
    if (w.page != page) return std::nullopt;
    return render::Box{static_cast<float>(w.rect[0]), static_cast<float>(w.rect[1]), static_cast<float>(w.rect[2]),
                       static_cast<float>(w.rect[3])};
}

std::uint32_t draw_colour(Rgba c) { return theme::to_u32({c[0], c[1], c[2], c[3]}); }

Rgba comparison_fill(Rgba c) {
    // Adding 0.5 rounds to nearest: 255 gives 71.9, stored as 71. Alpha shrinks with the colour
    // channels, which keeps a premultiplied colour consistent.
    const auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 0.28 + 0.5); };
    return {scale(c[0]), scale(c[1]), scale(c[2]), scale(c[3])};
}

// A `started` of 0 means the clock has not begun. At 0.4 s the result is 1.2 / 1.6 * 255, so 191;
// a `now` before the start counts as 0 s, which keeps the value within a byte.
std::optional<std::uint8_t> flash_alpha(Flash& flash, double now) {
    if (flash.started == 0) flash.started = now;
    const double t = now - flash.started;
    if (t >= kFlashSeconds) return std::nullopt;
    return static_cast<std::uint8_t>((kFlashSeconds - std::max(t, 0.0)) / kFlashSeconds * 255);
}

std::string comment_tooltip_text(const render::AnnotationInfo& comment) {
    // An empty author counts as no author.
    std::string text = comment.author && !comment.author->empty() ? *comment.author : comment.subtype;
    if (comment.contents && !comment.contents->empty()) text += "\n" + *comment.contents;
    return text;
}

const render::AnnotationInfo* tooltip_comment(const comments::PageComments& c, ScreenPoint p) {
    if (c.hidden) return nullptr;
    for (const render::AnnotationInfo& a : c.comments) {
        // Replies and popups are passed over. Where comments overlap, the earliest in the list
        // wins, and the returned pointer refers to an element of that list.
        if (a.page != c.page || a.in_reply_to || a.subtype == "Popup") continue;
        const auto r = page_to_screen(c.geometry, c.pages, c.page, a.rect);
        if (r && p[0] >= r->x0 && p[0] <= r->x1 && p[1] >= r->y0 && p[1] <= r->y1) return &a;
    }
    return nullptr;
}


void page_marks(DocView& tab, const comments::PageComments& c, const PageMarks& marks,
                std::optional<ScreenPoint> pointer, double now, Painter& painter,
                std::optional<HoverTooltip>& tooltip, bool& repaint) {
    if (marks.editing)
        if (const auto r = page_to_screen(c.geometry, c.pages, c.page, *marks.editing))
            painter.outline_rect(grown(*r, 2.0f), kFieldEditing, 2.0f);
    for (const FieldMark& field : marks.fields) {
        if (field.page != c.page) continue;
        const auto r = page_to_screen(c.geometry, c.pages, c.page, field.rect);
        if (!r) continue;
        // The field being edited already has its own outline. The boxes compare equal because
        // field_marks and editing_widget narrow the same widget coordinates to float; with no
        // editor open the comparison never matches.
        if (field.hover_outline && field.rect != marks.editing && pointer && (*pointer)[0] >= r->x0 && (*pointer)[0] <= r->x1 &&
            (*pointer)[1] >= r->y0 && (*pointer)[1] <= r->y1)
            painter.outline_rect(grown(*r, 1.0f), kFieldHover, 1.0f);
        if (marks.highlight_fields) {
            painter.fill_rect(*r, kFieldHighlightFill, 1);
            if (field.required) painter.outline_rect(*r, kRequiredFieldOutline, 2.0f);
            else painter.outline_rect(*r, kFieldOutline, 1.0f);
        }
    }
    if (pointer && marks.pointer_free && !tooltip)
        if (const render::AnnotationInfo* hit = tooltip_comment(c, *pointer))
            tooltip = HoverTooltip{*pointer, comment_tooltip_text(*hit)};
    for (const Highlight& mark : marks.comparison) {
        if (mark.page != c.page) continue;
        if (const auto r = page_to_screen(c.geometry, c.pages, c.page, mark.rect))
            painter.fill_rect(grown(*r, 1.5f), comparison_fill(mark.colour), 2);
    }
    if (tab.flash && tab.flash->page == c.page) {
        const auto alpha = flash_alpha(*tab.flash, now);
        if (!alpha) {
            tab.flash.reset();
            return;
        }
        if (const auto r = page_to_screen(c.geometry, c.pages, c.page, tab.flash->rect)) {
            // Colours are stored premultiplied, so each channel fades with alpha: at alpha 127 the
            // 224 becomes 111.
            const auto pre = [&](int v) { return static_cast<std::uint8_t>(v * *alpha / 255); };
            // Outside the rectangle: the stroke lies on the grown edge.
            painter.outline_rect(grown(*r, 2.5f), {pre(27), pre(99), pre(224), *alpha}, 2.5f);
        }
        repaint = true;
    }
}

void draw_hover_tooltip(const HoverTooltip& tooltip) {
    ImGui::SetNextWindowPos({tooltip.at[0] + 14, tooltip.at[1] + 16}, ImGuiCond_Always);
    // The padding is added on both sides so that the text keeps its full 320; a height of 0 lets
    // ImGui fit the window to its content.
    ImGui::SetNextWindowSize({320 + ImGui::GetStyle().WindowPadding.x * 2, 0}, ImGuiCond_Always);
    ImGui::Begin("##canvas_hover_tooltip", nullptr,
                 ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNav);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
    widgets::label(tooltip.text);
    ImGui::PopTextWrapPos();
    ImGui::End();
}

}  // namespace qw::ui::canvas
