// The floating annotation tool bar and its comment-tool and Fill & Sign menus.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/app.hpp"
#include "widgets/theme.hpp"

namespace qw::ui {

struct ToolEntry {
    std::string_view icon, name, command;
};
// Indexed by CommentTool.
extern const std::array<ToolEntry, kCommentTools> COMMENT_TOOL_ENTRIES;
// The three groups of comment tools, each in menu order.
extern const std::array<std::span<const CommentTool>, 3> COMMENT_TOOL_GROUPS;
// The Fill & Sign kinds, indexed by kind (text, check, cross, dot, line, date, signature, initials).
extern const std::array<ToolEntry, 8> FILL_SIGN_ENTRIES;
// The kinds in the Fill & Sign menu's order.
extern const std::array<std::uint8_t, 8> FILL_SIGN_MENU_ORDER;

// The group a mode's comment tool belongs to; none for any other mode.
std::optional<std::size_t> mode_group(const Mode& mode);

namespace chrome {
// The strip's buttons, top to bottom, and their menus.
void tool_bar(App& app);
}  // namespace chrome

namespace canvas {
struct MenuColours {
    theme::Colour text, hover, accent;
};
// The rows of a comment tool group's menu; a chosen row runs its command and closes the menu.
void comment_tool_menu(std::size_t group, App& app, const MenuColours& colours);
// The eight Fill & Sign rows; `active` is the active kind.
void fill_sign_tool_menu(std::optional<std::uint8_t> active, App& app, const MenuColours& colours);
}  // namespace canvas

}  // namespace qw::ui
