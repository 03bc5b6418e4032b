// The shell's bars and screens: title bar, top tool bar, View menu, navigation rail, command
// palette window, start screen and the "All tools" lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/theme.hpp"

namespace qw::ui {

struct App;
struct DocView;
struct HubTool;
struct RecentFile;
enum class SidePanel : std::uint8_t;

// A web address of the Help menu and the community row: its command, label, address (a build
// setting) and icon.
struct LinkRecord {
    std::string_view command, label, address, icon;
};
const std::array<LinkRecord, 4>& link_records();
// The address of a link command; empty for another id.
std::string_view link_address(std::string_view command);
// The community invitation address.
std::string_view community_address();

// A title-bar tab's visible text: the title, or its first 27 characters and "…" when it has more
// than 28 (characters are Unicode scalar values).
std::string tab_label(std::string_view title);
// Its accessible name: the title, "{} (edited)" with unsaved changes.
std::string tab_name(std::string_view title, bool dirty);
// A title-bar tab at most `cap` points wide: its shown label and width; a cramped tab drops its
// icon so the title keeps that room.
struct TabFace {
    std::string label;
    float width = 0;
    bool cramped = false;
};
TabFace tab_face(std::string_view title, float cap);
// A start-screen card's description: the first three items of the tool's first group.
std::string tool_card_description(const HubTool& tool);
// "{} pages  ·  {}" with the size text.
std::string recent_file_detail(const RecentFile& file);

namespace chrome {

void title_bar(App& app);
void top_bar(App& app);
// The View menu's own sections, its commands and its two submenus.
void view_menu(App& app, theme::Colour section_label);
// An always-enabled entry with its shortcut text at the right (none for an empty text).
bool menu_item(std::string_view label, std::string_view shortcut);
void theme_menu(App& app);
void side_panel_menu(std::optional<SidePanel>& shown);
// The rail's side-panel buttons and the active tab's view controls.
void nav_rail(App& app, DocView& tab);
// The palette's floating window for one frame; an entry chosen is carried out.
void command_palette(App& app);

}  // namespace chrome

namespace panels {

void start_screen(App& app);
// The "All tools" list: 14 tools, or all after "View more".
void hub_list(App& app);
// A tool's groups; the command id of an item clicked, else none.
std::optional<std::string_view> tool_page_groups(const HubTool& tool);
// The tools pane: its header, the hub list or a tool's page, whose chosen item is activated.
void tools_pane(App& app);

}  // namespace panels
}  // namespace qw::ui
