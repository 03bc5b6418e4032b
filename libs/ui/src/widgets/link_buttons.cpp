#include "widgets/link_buttons.hpp"

#include <imgui.h>

#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::widgets {

std::optional<std::string_view> link_buttons(std::span<const LinkButton> buttons) {
    std::optional<std::string_view> clicked;
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    bool first = true;
    for (const LinkButton& b : buttons) {
        if (!first) {
            const float w = widgets::text_width(b.label, theme::Family::Medium, 12.5f) + 48;
            ImGui::SameLine(0, 8);
            if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
        }
        first = false;
        const Response r = icon_text_button(b.icon, b.label, b.accent);
        if (r.hovered && !b.hover_text.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(b.hover_text.size()), b.hover_text.data());
        if (r.clicked) clicked = b.command;
    }
    return clicked;
}

}  // namespace qw::ui::widgets
