// The keyboard's place in the main window, outside menus and dialogs: Tab and Shift+Tab step
// through the clickable widgets in the order they were drawn, Space or Enter presses the one that
// holds the keyboard, and the window that takes its keys itself (the page canvas) has them while
// no widget does. A pointer click gives them back to it.
#pragma once

#include <imgui.h>

struct ImGuiWindow;
struct ImRect;

namespace qw::ui::widgets {

// A clickable widget of the current window that Tab may reach.
void note_focusable(unsigned id, ImGuiWindow* window, const ImRect& box);
// The current window takes its keys itself; the keyboard rests there between widgets.
void mark_key_window();
// A widget outside the key window holds the keyboard: that window's plain keys are not its own.
bool keyboard_on_widget();

// The host's two steps of each frame: before the toolkit's new frame, take this frame's Tab and
// choose what the keyboard moves to (nothing while `popups` are open, which move it themselves);
// after it, move the toolkit's focus there.
void focus_before_frame(ImGuiIO& io, int popups);
void focus_after_new_frame();

}  // namespace qw::ui::widgets
