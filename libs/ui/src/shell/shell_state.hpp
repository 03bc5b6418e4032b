// The shell's records: the tools pane's tab and page, the side panel shown and the shell part of
// the application record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/edit/items.hpp"
#include "quirewell/organize/outline.hpp"
#include "core/settings_state.hpp"

namespace qw::ui {

enum class ToolTab : std::uint8_t { AllTools = 0, Read = 1, Edit = 2, Convert = 3, Sign = 4 };
enum class SidePanel : std::uint8_t {
    Comments = 0, Bookmarks = 1, Pages = 2, Fields = 3, Layers = 4,
    Attachments = 5, Signatures = 6, Accessibility = 7, Search = 8, Compare = 9,
};
std::string_view to_string(ToolTab tab);
std::string_view to_string(SidePanel panel);

// The "All tools" list, or one hub tool by its id.
struct ToolsPage {
    std::optional<std::string> tool;
    friend bool operator==(const ToolsPage&, const ToolsPage&) = default;
};
std::string to_string(const ToolsPage& page);

// The bookmark being renamed in place and the text typed so far.
struct BookmarkRename {
    organize::BookmarkPath path;
    std::string text;
};

// What the window shows around the canvas, and its appearance.
struct ShellState {
    ToolTab tool_tab = ToolTab::AllTools;
    bool tools_pane_open = true;
    ToolsPage tools_page;
    edit::TextItem new_text_style;  // the style the next added text box gets
    bool hub_expanded = false;  // "View more" in the "All tools" list
    std::optional<SidePanel> side_panel;
    bool palette_open = false;
    std::string palette_query;
    bool full_screen = false;
    bool follow_system_theme = false;
    std::optional<Theme> pending_theme;
    bool fonts_installed = false;
    bool interface_ready = false;
    std::string sent_title;  // the window title last sent
    std::optional<BookmarkRename> bookmark_rename;
};

}  // namespace qw::ui
