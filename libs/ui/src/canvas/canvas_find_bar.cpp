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

void find_bar(DocView& tab, const ScreenRect& area, std::uint64_t texts_in) {
    FindState& find = *tab.find;
    const theme::Palette p = theme::palette();
    bool close = false;
    int step = 0;
    ImGui::SetNextWindowPos({area.x1 - 18, area.y0 + 12}, ImGuiCond_Always, {1, 0});
    if (find.focus_request) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 6});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(p.raised));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
    widgets::begin_window("##find_bar", nullptr,
                          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    theme::draw_shadow(ImGui::GetBackgroundDrawList(), window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x,
                       window->Pos.y + window->Size.y, 10, theme::Shadow{std::uint8_t(p.dark ? 90 : 30), 0, 4, 16, 0});
    const float row = 26;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    icons::icon_image(start.x, start.y, start.x + 16, start.y + row, "search", p.text_muted, 16);
    ImGui::SetCursorScreenPos({start.x + 22, start.y + (row - ImGui::GetFrameHeight()) / 2});
    if (find.focus_request) {
        ImGui::SetKeyboardFocusHere();
        find.focus_request = false;
    }
    ImGui::SetNextItemWidth(220);
    widgets::text_field("##find_query", find.query, "Find text");
    // The field lets go of the keyboard on the Escape that closes the bar.
    if ((ImGui::IsItemActive() || ImGui::IsItemDeactivated()) &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        close = true;
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
        step = ImGui::GetIO().KeyShift ? -1 : 1;
        find.focus_request = true;
    }
    ImGui::SameLine(0, 8);
    const std::string status = find_status(find, texts_in, tab.page_count);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_muted));
    widgets::label(status);
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 8);
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, start.y});
    if (widgets::icon_button("chevron-up", false, "Previous (⇧⌘G)", 26).clicked) step = -1;
    ImGui::SameLine(0, 2);
    if (widgets::icon_button("chevron-down", false, "Next (⌘G)", 26).clicked) step = 1;
    ImGui::SameLine(0, 2);
    if (widgets::icon_button("settings-2", find.match_case || find.whole_words, "Find options", 26).clicked)
        ImGui::OpenPopup("##find_options");
    if (widgets::begin_popup("##find_options")) {
        if (widgets::check_box("Whole words only", find.whole_words)) find.searched_query.clear();
        if (widgets::check_box("Case-sensitive", find.match_case)) find.searched_query.clear();
        widgets::end_popup();
    }
    ImGui::SameLine(0, 2);
    if (widgets::icon_button("x", false, "Close (Esc)", 26).clicked) close = true;
    widgets::end_window();

    if (close) {
        tab.find.reset();
        return;
    }
    if (find.query != find.searched_query) tab.start_search();
    if (step) tab.step_hit(step > 0);
}

}  // namespace qw::ui::canvas
