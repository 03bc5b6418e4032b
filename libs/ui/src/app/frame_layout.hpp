// The window's regions as the frame lays them out, and the texts the frame shows around them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/app.hpp"

namespace qw::ui {

// Where the window's regions lie this frame; a region not shown is none.
struct Regions {
    std::optional<ScreenRect> title_bar, tool_bar, nav_rail, side_panel, tools_pane;
    ScreenRect central;
    bool full_screen = false;  // only the canvas, on the dark background
    float side_panel_max = 520;  // the widest the side panel may be dragged now
};
inline constexpr float kTitleBarHeight = 38, kToolBarHeight = 48, kNavRailWidth = 48, kToolsPaneWidth = 272;
inline constexpr float kSidePanelWidth = 330, kSidePanelMinWidth = 260, kSidePanelMaxWidth = 520;
// The page area a narrow window keeps beside both panes: the side panel gives way down to its minimum.
inline constexpr float kCanvasKeptWidth = 320;

// "Quirewell", or "{} — Quirewell" with the active document's title.
std::string window_title(const App& app);
Regions layout_regions(const App& app, float width, float height, float side_panel_width);
// Starts the notice's time at its first showing and drops it 3.5 s later; true while it shows.
bool tick_notice(Notice& notice, double now);
// "Added {} comment{}".
std::string added_comments_text(std::size_t count);

}  // namespace qw::ui
