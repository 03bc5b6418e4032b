// The frame's key presses: as the keyboard step takes them, and as screens ask for one by name.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quirewell/ui/input.hpp"

namespace qw::ui {

struct App;

// The frame's key presses as the keyboard step takes them: a taken press is gone for later steps.
class KeyPresses {
public:
    virtual ~KeyPresses() = default;
    // Takes the presses of `key` made with exactly these modifiers; true when there was one.
    virtual bool take(int key, const Modifiers& modifiers) = 0;
    // A press of `key` still among the frame's, with any modifiers.
    virtual bool pending(int key) = 0;
    // A text field has the keyboard.
    virtual bool text_focus() = 0;
};

// What the keyboard step decided: the commands to run in order, the answer to the close prompt
// (0 don't save, 1 save, 2 cancel) and whether full screen ends.
struct KeyboardActions {
    std::vector<std::string_view> commands;
    std::optional<int> close_answer;
    bool leave_full_screen = false;
};

// The keyboard step of the per-frame logic: shortcuts of the command table, or the close prompt's
// keys while it is up, then Escape leaving full screen.
KeyboardActions keyboard_step(const App& app, KeyPresses& keys);

// The named key ("Escape", "Enter") went down this frame, without repeats.
bool key_pressed(std::string_view name);
// The toolkit's key (an ImGuiKey_ value) went down this frame, without repeats.
bool key_pressed(int imgui_key);

}  // namespace qw::ui
