// What the page and file dialogs share: the active tab, muted lines, rows of buttons from the
// right edge and the label column of their grids.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs::detail {

// The active document's page count; `fallback` without one.
inline std::uint64_t page_count(App& app, std::uint64_t fallback) {
    const engine::OpenDocument* doc = app.active_document();
    return doc ? doc->pages().size() : fallback;
}

// One button of a row; the first of a row starts it.
struct RowButton {
    std::string_view label;
    bool primary = false;
    bool enabled = true;
    std::string_view disabled_hover;
};

// Buttons placed so that the last ends at the right edge, drawn left to right; the clicked one's
// index.
inline std::optional<std::size_t> buttons_to_right(std::initializer_list<RowButton> buttons) {
    constexpr float kSpacing = 8.0f;
    float total = 0;
    for (const RowButton& b : buttons) total += button_width(b.label);
    total += kSpacing * static_cast<float>(buttons.size() - 1);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
    std::optional<std::size_t> clicked;
    std::size_t i = 0;
    for (const RowButton& b : buttons) {
        if (i > 0) ImGui::SameLine(0, kSpacing);
        ImGui::BeginDisabled(!b.enabled);
        if (widgets::dialog_button(b.label, b.primary).clicked && b.enabled) clicked = i;
        ImGui::EndDisabled();
        if (!b.enabled && !b.disabled_hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%.*s", static_cast<int>(b.disabled_hover.size()), b.disabled_hover.data());
        ++i;
    }
    return clicked;
}

// Starts a two-column grid, columns 12 and rows 8 points apart; end it with ImGui::EndTable.
inline bool begin_grid(const char* id, float width = 0) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 4});
    const bool open = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit, {width, 0});
    ImGui::PopStyleVar();
    return open;
}

// The next row's label cell, then its control cell.
inline void grid_row(std::string_view label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    if (!label.empty()) widgets::label(label);
    ImGui::TableNextColumn();
}

}  // namespace qw::ui::dialogs::detail
