// Icon-and-text buttons that wrap onto further rows, each naming the command it runs.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace qw::ui::widgets {

struct LinkButton {
    std::string_view icon;
    std::string_view label;
    std::string_view command;
    bool accent = false;
    std::string_view hover_text;
};
// The buttons on as many rows as they need; the clicked one's command id.
std::optional<std::string_view> link_buttons(std::span<const LinkButton> buttons);

}  // namespace qw::ui::widgets
