// Input that the remote channel injects, taken by the host one batch per frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ImGuiIO;

namespace qw::ui {

struct MouseMove {
    float x = 0, y = 0;  // points
};
struct MouseButton {
    int button = 0;  // 0 left, 1 right, 2 middle
    bool down = false;
};
struct KeyEvent {
    int key = 0;  // a code of the key table
    bool down = false;
};
struct TextEvent {
    std::string utf8;
};
using InputEvent = std::variant<MouseMove, MouseButton, KeyEvent, TextEvent>;
using InputBatch = std::vector<InputEvent>;

// The key code for a key name ("Enter", "A", "F5", "ArrowLeft"): GLFW's code, or a private code
// below 512 for a key GLFW lacks. Nothing for an unknown name.
std::optional<int> key_code(std::string_view name);

// Shared between the remote channel's threads and the interface thread.
class InputQueue {
public:
    void push(InputBatch batch);
    std::optional<InputBatch> take();
    void clear();
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::deque<InputBatch> batches_;
};

// The injected state laid over the backend's each frame until a later batch changes it.
class InputOverlay {
public:
    // Takes a batch's events into the overlay; text goes straight to `io`.
    void take(const InputBatch& batch, ImGuiIO& io);
    // After the backend's new-frame call: the injected pointer, buttons and keys win.
    void lay_over(ImGuiIO& io) const;

private:
    std::optional<std::array<float, 2>> pointer_;
    std::array<std::optional<bool>, 5> buttons_{};
    std::array<std::optional<bool>, 512> keys_{};
};

}  // namespace qw::ui
