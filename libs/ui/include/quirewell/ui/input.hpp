// Input that the remote channel injects, laid over the backend's one batch per frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ImGuiIO;

namespace qw::ui {

// Held modifiers; command is the platform's shortcut modifier and always comes with ctrl here.
struct Modifiers {
    bool alt = false, ctrl = false, shift = false, mac_cmd = false, command = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct MouseMove {
    float x = 0, y = 0;  // points
    friend bool operator==(const MouseMove&, const MouseMove&) = default;
};
struct MouseButton {
    int button = 0;  // 0 left, 1 right, 2 middle
    bool down = false;
    std::optional<std::array<float, 2>> at;  // the pointer moves there first
    Modifiers modifiers;
    friend bool operator==(const MouseButton&, const MouseButton&) = default;
};
struct KeyEvent {
    int key = 0;  // a code of the key table
    bool down = false;
    Modifiers modifiers;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};
struct TextEvent {
    std::string utf8;
    friend bool operator==(const TextEvent&, const TextEvent&) = default;
};
// Asks the registry's widget to act as if clicked; the pointer does not move.
struct AccessClick {
    std::uint64_t node = 0;
    Modifiers modifiers;  // held for the frame of the click
    friend bool operator==(const AccessClick&, const AccessClick&) = default;
};
using InputEvent = std::variant<MouseMove, MouseButton, KeyEvent, TextEvent, AccessClick>;
using InputBatch = std::vector<InputEvent>;

// The key code for a key name ("Enter", "A", "F5", "ArrowLeft", "Esc", "KeyA", "Numpad0"): GLFW's
// code, or a private code below 512 for a key GLFW lacks. Nothing for an unknown name.
std::optional<int> key_code(std::string_view name);
// The number of distinct keys the names reach.
std::size_t key_count();

// The injected state laid over the backend's each frame until a later batch changes it.
class InputOverlay {
public:
    // Takes a batch's events into the overlay; text goes straight to `io`, widget clicks to the
    // registry.
    void take(const InputBatch& batch, ImGuiIO& io);
    // After the backend's new-frame call: the injected pointer, buttons and keys win.
    void lay_over(ImGuiIO& io);
    // The window system reported a real pointer (or key) event: injected state no longer held
    // yields to it, so a person and a script can share the window.
    void real_pointer();
    void real_key();

private:
    std::optional<std::array<float, 2>> pointer_;
    std::array<std::optional<bool>, 5> buttons_{};
    std::array<std::optional<bool>, 512> keys_{};
    std::optional<Modifiers> modifiers_;  // while an injected key or button is held
    bool release_modifiers_ = false;      // a widget click's modifiers end with the next batch
};

// Real key and mouse-button changes from the window system, handed to the toolkit in their order
// and at most one change of each key or button a frame: it reads which are down once a frame, so
// a tap that went down and up between two frames (xdotool's 12 ms, a quick finger) would never be
// seen, and Ctrl let go in the frame of its F would turn Ctrl+F into F.
class RealInput {
public:
    void key(int code, bool down);
    // `at`: the pointer where the window system saw the change, which the frame's own reading of
    // the pointer may have left behind.
    void button(int button, bool down, std::optional<std::array<float, 2>> at = std::nullopt);
    // At the start of a frame, after the backend's: the changes that fit this frame go into `io`.
    // True while changes still wait for later frames.
    bool apply(ImGuiIO& io);

private:
    struct Change {
        bool button = false;
        int code = 0;
        bool down = false;
        std::optional<std::array<float, 2>> at;
    };
    std::deque<Change> waiting_;
    std::array<bool, 5> buttons_{};  // as last handed over
    std::array<std::optional<std::array<float, 2>>, 5> down_at_{};  // the pointer last handed over with each down
};

}  // namespace qw::ui
