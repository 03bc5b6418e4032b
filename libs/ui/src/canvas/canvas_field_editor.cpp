// The in-place field editor and the date picker, drawn over the pages after the page pass.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "quirewell/forms/af.hpp"
#include "core/app.hpp"
#include "core/key_presses.hpp"
#include "canvas/canvas_forms.hpp"
#include "widgets/sized_fonts.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::canvas {
namespace {

// Lays an editor over the form widget that tab.field_editor names: a text box, with a date picker
// under it for a field that has a date pattern, or a list of choices. Each frame draw_field_editor
// looks up the field, its widget and the page's place on screen afresh, runs the control for the
// field's kind and acts on the Close value it hands back. Typed text, ticked choices, the picker's
// month and its rectangle live in tab.field_editor between frames. A finished edit is returned to
// the caller and not applied here.
constexpr int kPopupFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                            ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                            ImGuiWindowFlags_NoFocusOnAppearing;

bool inside(const ScreenRect& r, ImVec2 p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

// Reads ImGui's current window, so it has to be called between begin_window and end_window of the
// popup it measures.
ScreenRect window_rect() {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

// How a control ended this frame. Discard closes without committing what the editor holds, and
// also serves a single choice whose edit is already made; Forward and Backward go on to another
// field.
enum class Close : std::uint8_t { None, Discard, Commit, Forward, Backward };

// Where the list of window `name` goes: under its field, or above it when it would pass the
// window's bottom (by the size it had last frame), and inside the window.
ImVec2 list_place(const std::string& name, const ScreenRect& field) {
    ImVec2 at{field.x0, field.y1 + 2};
    const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
    // The list has no known size before its first frame, so it goes under the field then and is
    // corrected once it has been laid out.
    if (!w || w->Size.y <= 0) return at;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // In a display 800 high, a field from y 700 to 720 with a list 200 high would reach 922, so
    // the list goes above, at 498. If it fits neither below nor above, it is pushed up until its
    // bottom meets the display's, but never past the top.
    if (at.y + w->Size.y > display.y) {
        const float above = field.y0 - 2 - w->Size.y;
        at.y = above >= 0 ? above : std::max(0.0f, display.y - w->Size.y);
    }
    // The right edge is limited first and the left last, so a list wider than the display starts
    // at x 0 and runs off the right.
    at.x = std::max(0.0f, std::min(at.x, display.x - w->Size.x));
    return at;
}

Close tab_or_escape() {
    if (key_pressed(ImGuiKey_Escape)) return Close::Discard;
    if (key_pressed(ImGuiKey_Tab)) return ImGui::GetIO().KeyShift ? Close::Backward : Close::Forward;
    return Close::None;
}

// The choice list under a combo or list box; a single choice commits at once.
Close choice_list(DocView& tab, const forms::FormField& field, const ScreenRect& widget,
                  std::optional<engine::EditOp>& edit) {
    FieldEditorState& ed = *tab.field_editor;
    // Only a list box can take several values; a combo is single even when the flag bit is set.
    const bool multi = field.kind == forms::FieldKind::List && (field.flags & kMultiSelectFlag) != 0;
    const float width = std::max(widget.x1 - widget.x0, 160.0f);
    // The same string must reach list_place and begin_window, because the placement finds last
    // frame's window by this name. The document id keeps the lists of different tabs apart.
    const std::string name = fmt::format("form-choices##{}", tab.doc);
    ImGui::SetNextWindowPos(list_place(name, widget));
    ImGui::SetNextWindowSizeConstraints({width, 0}, {width, FLT_MAX});
    widgets::begin_window(name.c_str(), nullptr, kPopupFlags);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(theme::palette().text_secondary));
    widgets::label(field.name);
    ImGui::PopStyleColor();
    const float row = ImGui::GetFrameHeightWithSpacing();
    // Long lists scroll inside 260 pixels: with rows of 25, 4 options take 100 and 20 options take
    // 260 instead of 500. An empty list still gets the height of one row.
    const float height = std::min(260.0f, row * static_cast<float>(std::max<std::size_t>(field.options.size(), 1)));
    Close close = Close::None;
    ImGui::BeginChild("##choices", {width - ImGui::GetStyle().WindowPadding.x * 2, height});
    for (std::size_t i = 0; i < field.options.size(); ++i) {
        const forms::ChoiceOption& option = field.options[i];
        // The index is the id, so options with the same display text remain separate controls.
        ImGui::PushID(static_cast<int>(i));
        if (multi) {
            // Ticks are kept as export values, not display texts. When check_box reports a change,
            // ticked already has its new state, so an erase happens only where the value was found
            // and the iterator is valid.
            const auto it = std::ranges::find(ed.choices, option.export_value);
            bool ticked = it != ed.choices.end();
            if (widgets::check_box(option.display.c_str(), ticked)) {
                if (ticked) ed.choices.push_back(option.export_value);
                else ed.choices.erase(it);
            }
        } else {
            const bool selected = !field.value.empty() && field.value.front() == option.export_value;
            if (widgets::row(option.display.c_str(), selected)) {
                edit = engine::FillField{field.name, {forms::FieldValue::Choice{{option.export_value}}}};
                close = Close::Discard;  // the choice is the edit; nothing more to commit
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // Ticks only gather in ed.choices until Done, a click outside or a Tab ends the list.
    if (multi && widgets::dialog_button("Done", true).clicked) close = Close::Commit;
    // Taken while the popup is still the current window, for the click test further down.
    const ScreenRect popup = window_rect();
    widgets::end_window();
    if (close != Close::None) return close;
    if (const Close keys = tab_or_escape(); keys != Close::None) return keys;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The field itself counts as inside, so a click on it does not close its own list.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside(popup, mouse) && !inside(widget, mouse))
        return Close::Commit;
    return Close::None;
}

// The text editor laid over a text field.
Close text_editor(App& app, DocView& tab, const forms::FormField& field, const ScreenRect& widget,
                  double widget_height_points, float scale, std::optional<std::string>& date_text) {
    FieldEditorState& ed = *tab.field_editor;
    const double points = editor_font_size(field.default_appearance, widget_height_points);
    const float size = editor_screen_size(points, scale);
    const sized_fonts::SizedFont font = sized_fonts::sized_font(size);
    // A font size that is not baked yet needs another frame to appear, and without this request
    // none might come while the user is idle.
    if (!font.baked && app.context) app.context->request_repaint();
    const float w = widget.x1 - widget.x0, h = widget.y1 - widget.y0;
    const bool multiline = (field.flags & kMultilineFlag) != 0;
    const bool password = (field.flags & kPasswordFlag) != 0;

    ImGui::SetNextWindowPos({widget.x0, widget.y0});
    // The window is at least as large as the widget, so it covers it, and may grow with its
    // contents.
    ImGui::SetNextWindowSizeConstraints({w, h}, {FLT_MAX, FLT_MAX});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    widgets::begin_window(fmt::format("form-editor##{}", tab.doc).c_str(), nullptr, kPopupFlags);
    // Begin has read the padding and border by now; popping them here keeps them from reaching
    // what is drawn inside.
    ImGui::PopStyleVar(2);
    if (font.font) ImGui::PushFont(font.font);
    // Fixed colours and not the theme's: black text on pale yellow in light and dark themes alike.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(1.0f, 1.0f, 244 / 255.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 1));
    // ImGui reads a zero or negative width as a different layout request, so a very narrow widget
    // is held at 1.
    ImGui::SetNextItemWidth(std::max(w - 6, 1.0f));
    if (ed.focus_request) ImGui::SetKeyboardFocusHere();
    widgets::PageTextOptions options;
    options.multiline = multiline;
    options.rows = multiline ? editor_rows(h, size) : 1;
    options.password = password;
    if (field.max_length) options.max_length = static_cast<std::size_t>(*field.max_length);
    options.select_all = ed.select_all;
    options.height = multiline ? h : 0;
    // Field name and widget index are part of the id, so moving to another widget starts a new
    // ImGui item and does not carry over the old one's cursor and undo state.
    const std::string id = fmt::format("##field-{}-{}-{}", tab.doc, field.name, ed.widget);
    widgets::page_text_field(id.c_str(), ed.text, options);
    // Refers to the last item submitted, so it must be read before anything else is drawn.
    const bool deactivated = ImGui::IsItemDeactivated();
    ed.focus_request = false;
    // A multi-line field takes the keys a frame or two after the request: the selection waits for it.
    if (!multiline || ImGui::IsItemActive()) ed.select_all = false;
    ImGui::PopStyleColor(2);
    if (font.font) ImGui::PopFont();
    widgets::end_window();

    // Keys are tested before the loss of focus, since Escape and Tab can also take the keyboard
    // from the field. In the other order an Escape could be read as a commit.
    if (const Close keys = tab_or_escape(); keys != Close::None) return keys;
    Close close = Close::None;
    // Enter ends a single-line field (a masked one is never multi-line) and only there commits.
    if (deactivated && !(multiline && !password && key_pressed(ImGuiKey_Enter))) {
        // Pressing a day or a month arrow takes the focus from the text field. The picker is drawn
        // later in the frame, so this is its rectangle from the previous one; without the test the
        // editor would commit and close before the picker saw the click.
        const bool in_picker = ed.picker_rect && inside(*ed.picker_rect, ImGui::GetIO().MousePos);
        if (!in_picker) close = Close::Commit;
    }
    if (close == Close::None) {
        if (const auto pattern = date_pattern(field)) {
            const engine::CalendarDate now = app.session.now();
            const Today today{static_cast<std::int32_t>(now.year), now.month, now.day};
            date_text = date_picker(tab, *pattern, today, widget.x0, widget.y1);
            if (date_text && tab.field_editor) {
                // The picked date replaces the typed text and then takes the normal commit path.
                tab.field_editor->text = *date_text;
                close = Close::Commit;
            }
        }
    }
    return close;
}

}  // namespace

// Draws the month's window under the field and returns the formatted date on the frame a day is
// clicked, otherwise nothing. It leaves the editor's text alone; text_editor stores the result.
std::optional<std::string> date_picker(DocView& tab, std::string_view pattern, const Today& today, float left,
                                       float bottom) {
    if (!tab.field_editor) return std::nullopt;
    FieldEditorState& ed = *tab.field_editor;
    auto [year, month] = shown_month(ed, pattern, today.year, today.month);
    // Parsed from the text as it stands now, so the marked day follows the typing; text that does
    // not parse marks no day.
    const auto selected = forms::af::parse_date(ed.text, pattern);
    std::optional<std::string> result;
    ImGui::SetNextWindowPos({left, bottom + 2});
    widgets::begin_window(fmt::format("date-picker##{}", tab.doc).c_str(), nullptr, kPopupFlags);
    if (widgets::icon_button("chevron-left", false, "Previous month", 24).clicked)
        std::tie(year, month) = step_month(year, month, false);
    ImGui::SameLine();
    widgets::label(fmt::format("{} {}", month_name(month), year));
    ImGui::SameLine();
    if (widgets::icon_button("chevron-right", false, "Next month", 24).clicked)
        std::tie(year, month) = step_month(year, month, true);

    const MonthGrid grid = month_grid(year, month);
    ImGui::PushID(fmt::format("date-grid##{}", tab.doc).c_str());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 2});
    static constexpr std::array<const char*, 7> kWeekdays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    constexpr float kCell = 28;
    const float x0 = ImGui::GetCursorPosX();
    for (int i = 0; i < 7; ++i) {
        if (i > 0) ImGui::SameLine(x0 + i * (kCell + 4));
        widgets::label(kWeekdays[static_cast<std::size_t>(i)]);
    }
    ImFont* bold = theme::font(theme::Family::SemiBold, 13.5f);
    for (int j = 0; j < grid.rows * 7; ++j) {
        const int column = j % 7;
        if (column > 0) ImGui::SameLine(x0 + column * (kCell + 4));
        // Cells before the first of the month and after its last stay blank. With an offset of 3
        // and 31 days, cell 3 is day 1, in the Wednesday column, and cell 33 is day 31.
        const int day = j - grid.offset + 1;
        if (j < grid.offset || j >= grid.offset + grid.days) {
            ImGui::Dummy({kCell, 0});
            continue;
        }
        const bool chosen = selected && selected->year == year && selected->month == month &&
                            selected->day == static_cast<std::uint32_t>(day);
        const bool is_today = today.year == year && today.month == month && today.day == static_cast<std::uint32_t>(day);
        if (is_today && bold) ImGui::PushFont(bold);
        ImGui::PushID(day);
        if (widgets::dialog_button(std::to_string(day), chosen).clicked) {
            forms::af::DateTime date;
            date.year = year;
            date.month = month;
            date.day = static_cast<std::uint32_t>(day);
            result = forms::af::format_date(date, pattern);
        }
        ImGui::PopID();
        if (is_today && bold) ImGui::PopFont();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    // Keeps the month reached with the arrows, and the rectangle that text_editor tests on the
    // next frame.
    ed.shown_month = {year, month};
    ed.picker_rect = window_rect();
    widgets::end_window();
    return result;
}

// Called once the pages are placed, as it relies on tab.pages_on_screen. Returns the edit for the
// caller to apply, if this frame produced one.
std::optional<engine::EditOp> draw_field_editor(App& app, DocView& tab) {
    if (!tab.field_editor) return std::nullopt;
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    if (!doc) return std::nullopt;
    const std::span<const render::PageInfo> pages = doc->pages();
    const engine::SharedFields& shared = doc->fields();
    const std::span<const forms::FormField> fields = shared ? std::span<const forms::FormField>(*shared)
                                                            : std::span<const forms::FormField>{};
    const forms::FormField* field = find_field(fields, tab.field_editor->field);
    // The field can vanish while it is being edited, for instance when it is deleted; the editor
    // then closes and its text is dropped.
    if (!field) {
        tab.field_editor.reset();
        return std::nullopt;
    }
    const std::size_t index = tab.field_editor->widget;
    if (index >= field->widgets.size() || !field->widgets[index].page) return std::nullopt;
    const forms::Widget& widget = field->widgets[index];
    const auto shown = std::ranges::find(tab.pages_on_screen, *widget.page, &PageOnScreen::page);
    // A page scrolled out of view only hides the editor: its state stays and it is drawn again
    // when the page returns.
    if (shown == tab.pages_on_screen.end()) return std::nullopt;
    const PageScreenGeometry g{shown->rect.x0, shown->rect.y0, shown->rect.x1, shown->rect.y1,
                               shown->size[0],  shown->size[1],  shown->rotation};
    const auto rect = widget_screen_rect(g, pages, *widget.page, widget);
    if (!rect) return std::nullopt;

    std::optional<engine::EditOp> edit;
    Close close = Close::None;
    using K = forms::FieldKind;
    if (field->kind == K::Combo || field->kind == K::List) {
        close = choice_list(tab, *field, *rect, edit);
        // Discard together with an edit means a single choice was clicked. Escape gives Discard
        // with no edit and is handled by the switch.
        if (close == Close::Discard && edit) {
            tab.field_editor.reset();
            return edit;
        }
    } else if (field->kind == K::Text) {
        // Screen pixels per page unit: a page 612 wide drawn across 918 pixels gives 1.5. The
        // lower limit of 1 prevents a division by zero.
        const float scale = (g.max_x - g.min_x) / std::max(g.page_width, 1.0f);
        std::optional<std::string> date_text;
        close = text_editor(app, tab, *field, *rect, widget.rect[3] - widget.rect[1], scale, date_text);
    } else {
        tab.field_editor.reset();
        return std::nullopt;
    }
    switch (close) {
        case Close::None: break;
        case Close::Discard: tab.field_editor.reset(); break;
        case Close::Commit: edit = commit_field_editor(tab, fields); break;
        case Close::Forward:
        case Close::Backward: {
            // One call yields both the edit for the field being left and, where there is one, the
            // page to bring into view for the next.
            TabMove move = move_field_editor(tab, fields, close == Close::Forward);
            edit = std::move(move.edit);
            if (move.page) tab.go_to_page(*move.page);
            break;
        }
    }
    return edit;
}

}  // namespace qw::ui::canvas
