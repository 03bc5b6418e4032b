// The "All tools" catalogue: every hub tool with its groups of items, each item a command of the
// engine's table or a tool still to come.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qw::ui {

struct App;

struct HubStatus {
    enum class Kind : std::uint8_t { Available, Planned, Optional };
    Kind kind = Kind::Available;
    std::string_view milestone;  // Planned only

    static constexpr HubStatus available() { return {}; }
    static constexpr HubStatus planned(std::string_view milestone) { return {Kind::Planned, milestone}; }
    static constexpr HubStatus optional() { return {Kind::Optional, {}}; }
};

struct HubItem {
    HubStatus status;
    std::string_view label;
    std::string_view icon;
    std::string_view command;
};

struct HubGroup {
    std::string_view title;
    std::span<const HubItem> items;
};

struct HubTool {
    HubStatus status;
    std::string_view id;
    std::string_view title;
    std::string_view icon;
    std::span<const HubGroup> groups;
    std::optional<std::string_view> note;
    std::uint32_t accent = 0;  // 0xRRGGBB, drawn opaque
};

// The tools in the order of the engine's hub ids; the first kCollapsedHubTools make the short list.
extern const std::span<const HubTool> TOOL_HUB;
inline constexpr std::size_t kCollapsedHubTools = 14;

// The tool with exactly that id, or null.
const HubTool* find_hub_tool(std::string_view id);

// The command an item runs: its own, or the command table's name for the same thing.
std::string_view hub_command(std::string_view command);
// Available when the command table holds the item's command; otherwise as listed.
HubStatus hub_item_status(const HubItem& item);
// Available when any of its items is; otherwise as listed (optional tools stay optional).
HubStatus hub_tool_status(const HubTool& tool);

// A hub item chosen: its command when the table holds it, else a notice saying why not.
void activate_hub_item(App& app, std::string_view id);

// "{label} ({shortcut})" with the command's shortcut as the menus show it, or the label alone.
std::string with_shortcut(std::string_view label, std::string_view command);

// Why a command id is not run: "`{id}` {reason}", the reason from the first item naming it.
std::string hub_item_notice(std::string_view command);

}  // namespace qw::ui
