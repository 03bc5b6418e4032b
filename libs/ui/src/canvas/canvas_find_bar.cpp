// The find bar: the query, its options, the hit count and the steps between hits.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "canvas/canvas_draw.hpp"
#include "core/app.hpp"
#include "widgets/icons.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
namespace qw::ui::canvas {

// Draws the find bar as an ImGui window, floating or docked, and turns its keys and clicks into
// calls on the tab. find_status_room measures how much width the status text may need, and
// find_bar lays its controls out in one or two rows from the fit it is given. The query, options
// and focus state live in tab.find across frames. Close and step requests are only noted while the
// window is being built and carried out after it ends, with closing first, then a new search, then
// the step.
float find_status_room(const DocView& tab) {
    const std::size_t hits = tab.find ? tab.find->hits.size() : 0;
    float out = 0;
    // The count is measured as at least 99, so the room stays the same until there are more hits
    // than that: 12 hits measure "99 of 99+", 1200 measure "1200 of 1200+".
    for (const std::string& text : {std::string("No matches"), fmt::format("Searching… {0}/{0}", tab.page_count),
                                    fmt::format("{0} of {0}+", std::max<std::size_t>(hits, 99))})
        out = std::max(out, ImGui::CalcTextSize(text.c_str()).x);
    return std::ceil(out);
}

void find_bar(DocView& tab, const ScreenRect& area, const FindBarFit& fit, std::uint64_t texts_in) {
    // The caller must have opened the find state; it is not tested here.
    FindState& find = *tab.find;
    const theme::Palette p = theme::palette();
    bool close = false;
    int step = 0;
    if (fit.docked) {
        ImGui::SetNextWindowPos({area.x0, area.y0});
        ImGui::SetNextWindowSize({area.x1 - area.x0, fit.height});
    } else {
        // The pivot makes x the right edge, so the bar grows to the left as its contents widen:
        // with area.x1 at 1000 it ends at 982.
        ImGui::SetNextWindowPos({area.x1 - 18, area.y0 + 12}, ImGuiCond_Always, {1, 0});
    }
    // The window flags refuse focus on appearing, so the bar takes it only when asked.
    if (find.focus_request) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 6});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, fit.docked ? 0.0f : 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, fit.docked ? 0.0f : 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(p.raised));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
    widgets::begin_window("##find_bar", nullptr,
                          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                              ImGuiWindowFlags_NoFocusOnAppearing |
                              (fit.docked ? 0 : ImGuiWindowFlags_AlwaysAutoResize));
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (fit.docked) {
        // A strip across the page area's top, ruled off from the pages below.
        const float bottom = window->Pos.y + window->Size.y - 0.5f;
        window->DrawList->AddLine({window->Pos.x, bottom}, {window->Pos.x + window->Size.x, bottom},
                                  theme::to_u32(p.divider));
    } else {
        // The background list lies beneath all ImGui windows, which keeps the shadow behind the
        // bar.
        theme::draw_shadow(ImGui::GetBackgroundDrawList(), window->Pos.x, window->Pos.y,
                           window->Pos.x + window->Size.x, window->Pos.y + window->Size.y, 10,
                           theme::Shadow{std::uint8_t(p.dark ? 90 : 30), 0, 4, 16, 0});
    }
    const float row = 26;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = window->Pos.x + window->Size.x - 10;
    icons::icon_image(start.x, start.y, start.x + 16, start.y + row, "search", p.text_muted, 16);
    ImGui::SetCursorScreenPos({start.x + 22, start.y + (row - ImGui::GetFrameHeight()) / 2});
    if (find.focus_request) {
        ImGui::SetKeyboardFocusHere();
        find.focus_request = false;
        // The field becomes active only some frames after the request. This short countdown lets
        // Escape close the bar in that gap.
        find.refocusing = 2;
    }
    ImGui::SetNextItemWidth(fit.field);
    widgets::text_field("##find_query", find.query, "Find text");
    // The field lets go of the keyboard on the Escape that closes the bar.
    if ((ImGui::IsItemActive() || ImGui::IsItemDeactivated() || find.refocusing > 0) &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        close = true;
    // Ends at once when the field is active; otherwise 2 falls to 1 in the requesting frame and to
    // 0 in the next.
    find.refocusing = ImGui::IsItemActive() ? 0 : std::max(0, find.refocusing - 1);
    // Enter makes the field give up the keyboard, so it is asked for again, and repeated presses
    // keep stepping through the hits.
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
        step = ImGui::GetIO().KeyShift ? -1 : 1;
        find.focus_request = true;
    }
    // The status in its room: shortened there when it is longer, whole in its tooltip.
    const std::string text = find_status(find, texts_in, tab.page_count);
    const std::string shown = widgets::fit_text(text, fit.status);
    const auto status = [&](float x, float y) {
        ImGui::SetCursorScreenPos({x, y + (row - ImGui::GetTextLineHeight()) / 2});
        ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_muted));
        widgets::label(shown);
        ImGui::PopStyleColor();
        // The text goes through "%s" so that a percent sign in it is not taken as a format.
        if (shown != text && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
    };
    const auto button = [&](float x, float y, std::string_view icon, bool selected, std::string_view hover) {
        ImGui::SetCursorScreenPos({x, y});
        return widgets::icon_button(icon, selected, hover, 26).clicked;
    };
    float x = start.x + 22 + fit.field + 8, y = start.y;
    if (!fit.two_rows) {
        // One row; docked, the status keeps its whole room so that the buttons end at the strip's end.
        status(x, y);
        // The floating bar uses the shown text's own width, so its buttons move with the status.
        x += (fit.docked ? fit.status : ImGui::CalcTextSize(shown.c_str()).x) + 8;
        if (button(x, y, "chevron-up", false, "Previous (Shift+F3)")) step = -1;
        x += 28;
    } else {
        // Two rows: the field and Close, then the status, Next and the options with "Previous".
        y = start.y + row + 4;
        status(start.x, y);
        // Leaves two 26-wide buttons at a pitch of 28: with right at 400, Next starts at 346 and
        // the options at 374, under Close.
        x = right - 54;
    }
    if (button(x, y, "chevron-down", false, "Next (F3)")) step = 1;
    x += 28;
    if (button(x, y, "settings-2", find.match_case || find.whole_words, "Find options"))
        ImGui::OpenPopup("##find_options");
    if (widgets::begin_popup("##find_options")) {
        // The two-row form has no Previous button, so the step back is offered here.
        if (fit.two_rows && widgets::menu_item("Previous", "Shift+F3")) {
            step = -1;
            ImGui::CloseCurrentPopup();
        }
        // Forgetting the searched query makes it differ from the typed one, so the comparison at
        // the end searches again with the new option.
        if (widgets::check_box("Whole words only", find.whole_words)) find.searched_query.clear();
        if (widgets::check_box("Case-sensitive", find.match_case)) find.searched_query.clear();
        widgets::end_popup();
    }
    // In one row x still stands at the options button, so Close goes one step further; in two rows
    // it ends the first row.
    if (button(fit.two_rows ? right - 26 : x + 28, start.y, "x", false, "Close (Esc)")) close = true;
    widgets::end_window();

    // Closing drops a step or changed query from the same frame, and returns before the find state
    // is used again.
    if (close) {
        tab.close_find();
        return;
    }
    // The search starts before the step, so that Enter on a changed query does not step through
    // the old query's hits.
    if (find.query != find.searched_query) tab.start_search();
    if (step) tab.step_hit(step > 0);
}

}  // namespace qw::ui::canvas
