/*
 * Draws the tools pane each frame, either the list of all tools or the page of the tool held in
 * app.shell.tools_page. The header only reports its back and close clicks, and tools_pane turns
 * them into changes of the shell state. A page then adds what its tool id calls for: the stamp
 * palette, the form preview switch, the edit options or the redaction buttons. Item clicks and
 * redaction buttons both write their command into one string, which is activated once, after the
 * whole page is drawn.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/app.hpp"
#include "comments/stamps_ui.hpp"
#include "shell/format_pane.hpp"
#include "shell/shell.hpp"
#include "shell/side_panel.hpp"
#include "shell/tool_hub.hpp"
#include "shell/tools_pane_edit.hpp"
#include "widgets/fitted.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::panels {

using theme::Family;

// Zero gives an empty string, 1 gives "1 mark" and 2 gives "2 marks".
std::string redaction_marks_text(std::size_t count) {
    if (count == 0) return {};
    return fmt::format("{} mark{}", count, count == 1 ? "" : "s");
}

// Writes command only on a click, so a choice already made in the item list survives otherwise.
// With no marks both buttons are disabled and command stays as it was.
void redaction_actions(std::size_t marks, std::string& command) {
    ImGui::BeginDisabled(marks == 0);
    if (widgets::dialog_button("Redact all", true).clicked) command = "redact.apply";
    ImGui::SameLine();  // side by side: the row under the item list holds one button's height
    if (widgets::dialog_button("Clear all", false).clicked) command = "redact.clear";
    ImGui::EndDisabled();
}

void tools_pane_close_button(bool& close) {
    if (widgets::icon_button("x", false, "Close panel", 26).clicked) close = true;
}

PaneHeader pane_header(std::string_view title, bool back_button) {
    const theme::Palette p = theme::palette();
    PaneHeader out;
    // Kept before any widget moves the cursor, so that the title and the close button are both
    // placed from the same top edge.
    const float y = ImGui::GetCursorPosY();
    // The pane's margins are its clip rectangle: the close button ends at the right one.
    const float right = ImGui::GetCurrentWindow()->ClipRect.Max.x - ImGui::GetWindowPos().x;
    if (back_button) {
        out.back = widgets::icon_button("chevron-left", false, "Back to all tools", 26).clicked;
        ImGui::SameLine();
    }
    ImGui::SetCursorPosY(y + 4);
    styled_label(title, Family::SemiBold, 15.5f, p.text);
    // Cursor positions are relative to the window, hence the window position taken off above: a
    // clip edge at 900 in a window at 600 gives right = 300, and the 26 wide button starts at 274.
    ImGui::SetCursorPos({right - 26, y});
    tools_pane_close_button(out.close);
    ImGui::Dummy({0, 6});
    return out;
}

void tools_pane(App& app) {
    const theme::Palette p = theme::palette();
    auto scroll_area = [](const char* id, float height, auto&& body) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        // The pane's margins are its clip rectangle: the scroll area fills what lies inside them.
        const ImRect inside = ImGui::GetCurrentWindow()->ClipRect;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // A height of 0 means all that is left down to the clip edge. The size is kept at 1 or
        // more because BeginChild gives zero and negative sizes meanings of their own.
        const float h = height > 0 ? height : inside.Max.y - at.y;
        ImGui::BeginChild(id, {std::max(inside.Max.x - at.x, 1.0f), std::max(h, 1.0f)});
        // The child has taken its background colour by now, so popping here keeps the transparent
        // colour from reaching children opened by body.
        ImGui::PopStyleColor();
        body();
        ImGui::EndChild();
    };

    if (!app.shell.tools_page.tool) {
        if (pane_header("All tools", false).close) app.shell.tools_pane_open = false;
        scroll_area("##tools_scroll", 0, [&] { hub_list(app); });
        return;
    }
    const HubTool* tool = find_hub_tool(*app.shell.tools_page.tool);
    // An id the catalogue does not hold resets the page and draws nothing more in this frame; the
    // next one shows the list.
    if (!tool) {
        app.shell.tools_page = {};
        return;
    }
    const PaneHeader header = pane_header(tool->title, true);
    // The page is still drawn to its end in this frame, from tool rather than from the state just
    // reset.
    if (header.back) {
        app.shell.tools_page = {};
        app.shell.tool_tab = ToolTab::AllTools;
    }
    if (header.close) app.shell.tools_pane_open = false;

    if (const HubStatus status = hub_tool_status(*tool); status.kind == HubStatus::Kind::Planned) {
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImDrawList* draw = ImGui::GetWindowDrawList();
        // The box's height is known only once the text has wrapped, so the text goes into channel
        // 1 first and the background into channel 0 afterwards; the merge puts the background
        // beneath.
        draw->ChannelsSplit(2);
        draw->ChannelsSetCurrent(1);
        ImGui::SetCursorScreenPos({at.x + 10, at.y + 10});
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 20);
        ImFont* f = theme::font(Family::Proportional, 12);
        if (f) ImGui::PushFont(f);
        ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text));
        widgets::label(fmt::format("Coming in milestone {}. Items marked Ready work today.", status.milestone));
        ImGui::PopStyleColor();
        if (f) ImGui::PopFont();
        ImGui::PopTextWrapPos();
        const float bottom = ImGui::GetItemRectMax().y + 10;
        draw->ChannelsSetCurrent(0);
        draw->AddRectFilled(at, {at.x + width, bottom}, theme::to_u32(p.selection), 8);
        draw->ChannelsMerge();
        ImGui::SetCursorScreenPos({at.x, bottom});
        ImGui::Dummy({width, 6});
    }

    if (tool->id == "stamp") {
        widgets::push_wrap_at_clip();
        styled_label("Choose a stamp, then click on the page to place it.", Family::Proportional, 13, p.text_muted);
        ImGui::PopTextWrapPos();
        scroll_area("##stamp_palette", 0, [&] { stamps_ui::stamp_palette(app, p); });
        return;
    }
    if (tool->id == "form") {
        const bool was = app.forms.form_preview;
        const widgets::Response r = widgets::dialog_button(was ? "Edit fields" : "Preview", was);
        if (r.hovered) ImGui::SetTooltip("Try the form as people filling it in will see it");
        if (r.clicked) {
            app.forms.form_preview = !was;
            // Entering the preview drops the current mode for a default one; leaving it does not
            // touch the mode.
            if (app.forms.form_preview) app.mode = Mode{};
        }
        ImGui::Dummy({0, 6});
    }

    if (tool->id == "edit") edit_options(app);

    std::string chosen;
    const bool redact = tool->id == "redact";
    float height = 0;
    if (redact) {
        const float available = ImGui::GetCurrentWindow()->ClipRect.Max.y - ImGui::GetCursorScreenPos().y;
        // Leaves 52 for the row under the list: 300 available gives a list of 248, while 100 gives
        // the minimum of 80.
        height = std::max(available - 52, 80.0f);
    }
    scroll_area("##tools_scroll", height, [&] {
        if (const auto item = tool_page_groups(*tool)) chosen = *item;
    });
    if (redact) {
        // Stays 0 without an active document, which disables the buttons below.
        std::size_t marks = 0;
        if (const engine::OpenDocument* doc = app.active_document())
            marks = doc->redaction_mark_count();
        ImGui::Dummy({0, 8});
        if (marks > 0) styled_label(redaction_marks_text(marks), Family::Proportional, 13, p.text_secondary);
        const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
        if (marks > 0) ImGui::SameLine();
        const float buttons = widgets::text_width("Redact all", Family::Proportional, 13) +
                              widgets::text_width("Clear all", Family::Proportional, 13) + 2 * 32 + 8;
        // Aligns the buttons to the right, but never left of the cursor, so in a narrow pane they
        // do not cover the count. With right at 300 and buttons 182 wide they start at 118.
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - buttons));
        ImGui::BeginGroup();
        redaction_actions(marks, chosen);
        ImGui::EndGroup();
    }
    if (!chosen.empty()) activate_hub_item(app, chosen);
}

}  // namespace qw::ui::panels
