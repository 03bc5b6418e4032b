// A wheel click owes frames as any event does; once one of them shows nothing new and leaves hover,
// focus and popups as they were, the frames still owed would only draw it again.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace qw::ui {

// The toolkit's interaction state after a frame: what a frame that drew nothing new may still
// change on the next one.
struct Interaction {
    ImGuiID hovered = 0, active = 0, nav = 0;
    const void* hovered_window = nullptr;
    const void* nav_window = nullptr;
    int popups = 0, windows = 0;
    bool text_input = false;
    bool operator==(const Interaction&) const = default;
};

inline Interaction interaction_of(const ImGuiContext& g) {
    return {g.HoveredId, g.ActiveId, g.NavId, g.HoveredWindow, g.NavWindow, g.OpenPopupStack.Size, g.Windows.Size,
            g.IO.WantTextInput};
}

class WheelSettling {
public:
    // Any event but a wheel click: its frames are all drawn.
    void event() { wheel_only_ = false; }
    // A wheel click; `frames_owed` when frames were still owed to an earlier event.
    void wheel(bool frames_owed) { wheel_only_ = !frames_owed || wheel_only_; }
    // After a frame was shown: true when the frames still owed may be dropped.
    bool settled(bool showed_same, const ImGuiContext& g) {
        const Interaction now = interaction_of(g);
        const bool same = wheel_only_ && showed_same && now == interaction_;
        interaction_ = now;
        return same;
    }

private:
    bool wheel_only_ = false;  // the frames owed are a wheel's alone
    Interaction interaction_;  // after the last frame shown
};

}  // namespace qw::ui
