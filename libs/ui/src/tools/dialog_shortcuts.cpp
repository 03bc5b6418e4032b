/*
 * Gathers the keyboard shortcuts and shows them as a scrolling two-column table. shortcut_rows
 * builds the rows from engine::COMMANDS and then from a fixed list, and shortcuts_body needs them
 * before drawing because their number sets the height. A shortcut changed in the command table
 * shows up here by itself, while the fixed rows have to be kept in step by hand.
 */
#include "tools/dialog_shortcuts.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::tools {

void shortcuts_body(dialogs::DialogOutcome& out) {
    const std::vector<ShortcutRow> rows = shortcut_rows();
    const float row_h = ImGui::GetTextLineHeight() + 6;
    // The box shrinks to short lists and scrolls beyond 460: at a text height of 13 a row takes
    // 19, so 20 rows ask for 380 and 30 rows, at 570, are capped.
    const float height = std::min(460.0f, row_h * static_cast<float>(rows.size()));
    ImGui::BeginChild("##shortcuts", {0, height}, false);
    if (ImGui::BeginTable("##shortcut_grid", 2)) {
        for (const ShortcutRow& row : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImFont* f = theme::font(theme::Family::Monospace, 12.5f)) ImGui::PushFont(f);
            widgets::label(row.keys);
            // Pops only if the push above happened, so both lookups must name the same family and
            // size.
            if (theme::font(theme::Family::Monospace, 12.5f)) ImGui::PopFont();
            ImGui::TableNextColumn();
            widgets::label(row.description);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    (void)out;
}

std::vector<ShortcutRow> shortcut_rows() {
    std::vector<ShortcutRow> rows;
    for (const engine::CommandSpec& c : engine::COMMANDS) {
        if (!c.shortcut) continue;
        // A copy, because the label is shortened. The ellipsis takes several bytes in UTF-8, so
        // its full size is cut each time.
        std::string label(c.label);
        while (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
        rows.push_back({engine::shortcut_text(*c.shortcut, false), std::move(label)});
    }
    static constexpr std::pair<std::string_view, std::string_view> kFixed[] = {
        {"F3 / Shift+F3", "Next / previous match"},
        {"Ctrl+C", "Copy selected text"},
        {"Double-click", "Select a word"},
        {"Esc", "Clear selection / close find"},
        {"Ctrl+1", "Actual size"},
        {"Ctrl+0", "Zoom to page level"},
        {"Ctrl+2", "Fit to width"},
        {"Ctrl+=", "Zoom in (also pinch or Ctrl+scroll)"},
        {"Ctrl+-", "Zoom out"},
        {"Ctrl+Shift+Keypad + / Ctrl+Shift+-", "Rotate view"},
        {"Home / End", "First / last page"},
        {"Ctrl+Left / Ctrl+Right", "Previous / next page"},
        {"Delete", "Delete selected pages (Organize)"},
        {"Ctrl+A", "Select all pages (Organize)"},
    };
    for (const auto& [keys, what] : kFixed) rows.push_back({std::string(keys), std::string(what)});
    return rows;
}

}  // namespace qw::ui::tools
