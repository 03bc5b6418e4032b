/*
 * Translates key names into GLFW key codes and feeds queued input events into ImGui. Batches enter
 * InputQueue and leave it oldest first, with a mutex guarding each operation so that different
 * threads can push and take. InputOverlay::take folds a batch into remembered pointer, button and
 * key states, and lay_over writes those states over an ImGuiIO. A batch must be taken before
 * lay_over for its changes to show; text alone skips the remembered state and goes directly to
 * ImGui.
 */
#include "quirewell/ui/input.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <utility>

namespace qw::ui {

namespace {
struct KeyName {
    std::string_view name;
    int code;
};
// Keys GLFW has no code for get private codes below 512, above GLFW's last.
constexpr int kPrivateCopy = 400, kPrivateCut = 401, kPrivatePaste = 402;

// Plus and Equals deliberately share a code, because GLFW names the physical key and both
// characters sit on it in the US layout.
constexpr KeyName kKeys[] = {
    {"Enter", GLFW_KEY_ENTER},       {"Escape", GLFW_KEY_ESCAPE},     {"Tab", GLFW_KEY_TAB},
    {"Backspace", GLFW_KEY_BACKSPACE}, {"Delete", GLFW_KEY_DELETE},   {"Insert", GLFW_KEY_INSERT},
    {"Space", GLFW_KEY_SPACE},       {"Home", GLFW_KEY_HOME},         {"End", GLFW_KEY_END},
    {"PageUp", GLFW_KEY_PAGE_UP},    {"PageDown", GLFW_KEY_PAGE_DOWN}, {"ArrowLeft", GLFW_KEY_LEFT},
    {"ArrowRight", GLFW_KEY_RIGHT},  {"ArrowUp", GLFW_KEY_UP},        {"ArrowDown", GLFW_KEY_DOWN},
    {"Minus", GLFW_KEY_MINUS},       {"Plus", GLFW_KEY_EQUAL},        {"Equals", GLFW_KEY_EQUAL},
    {"Comma", GLFW_KEY_COMMA},       {"Period", GLFW_KEY_PERIOD},     {"Slash", GLFW_KEY_SLASH},
    {"Backslash", GLFW_KEY_BACKSLASH}, {"Semicolon", GLFW_KEY_SEMICOLON}, {"Backtick", GLFW_KEY_GRAVE_ACCENT},
    {"OpenBracket", GLFW_KEY_LEFT_BRACKET}, {"CloseBracket", GLFW_KEY_RIGHT_BRACKET},
    {"Copy", kPrivateCopy},          {"Cut", kPrivateCut},            {"Paste", kPrivatePaste},
};
}  // namespace

// Letters match in either case, so "a" and "A" give the same code. Names in the table must match
// exactly, and an unknown name gives nullopt.
std::optional<int> key_code(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'A' && c <= 'Z') return GLFW_KEY_A + (c - 'A');
        if (c >= 'a' && c <= 'z') return GLFW_KEY_A + (c - 'a');
        if (c >= '0' && c <= '9') return GLFW_KEY_0 + (c - '0');
    }
    // Names of two or three characters starting with F are settled here and do not reach the
    // table, so an entry of that shape in kKeys would not be found. "F" alone was already handled
    // as a letter.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // "F12" is read as 12 and gives GLFW_KEY_F1 + 11; "F0" and "F26" fall outside the range
        // and are refused.
        if (n >= 1 && n <= 25) return GLFW_KEY_F1 + n - 1;
        return std::nullopt;
    }
    for (const KeyName& k : kKeys)
        if (k.name == name) return k.code;
    return std::nullopt;
}

void InputQueue::push(InputBatch batch) {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
}
std::optional<InputBatch> InputQueue::take() {
    std::lock_guard lock(mutex_);
    if (batches_.empty()) return std::nullopt;
    InputBatch b = std::move(batches_.front());
    batches_.pop_front();
    return b;
}
void InputQueue::clear() {
    std::lock_guard lock(mutex_);
    batches_.clear();
}
bool InputQueue::empty() const {
    std::lock_guard lock(mutex_);
    return batches_.empty();
}

void InputOverlay::take(const InputBatch& batch, ImGuiIO& io) {
    for (const InputEvent& e : batch) {
        if (const auto* m = std::get_if<MouseMove>(&e)) {
            pointer_ = {m->x, m->y};
        } else if (const auto* b = std::get_if<MouseButton>(&e)) {
            // A button number outside the array is ignored instead of being written past its end;
            // keys get the same check.
            if (b->button >= 0 && b->button < 5) buttons_[static_cast<std::size_t>(b->button)] = b->down;
        } else if (const auto* k = std::get_if<KeyEvent>(&e)) {
            if (k->key >= 0 && k->key < 512) keys_[static_cast<std::size_t>(k->key)] = k->down;
        } else if (const auto* t = std::get_if<TextEvent>(&e)) {
            io.AddInputCharactersUTF8(t->utf8.c_str());
        }
    }
}

// Only states that some event has set are written, and the rest of `io` keeps its values. A
// remembered release counts too: it writes false over a button or key that `io` reports as down.
void InputOverlay::lay_over(ImGuiIO& io) const {
    if (pointer_) io.MousePos = ImVec2((*pointer_)[0], (*pointer_)[1]);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]) io.MouseDown[i] = *buttons_[i];
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i]) io.KeysDown[i] = *keys_[i];
    const auto held = [&](int a, int b) {
        return (keys_[static_cast<std::size_t>(a)].value_or(false)) || (keys_[static_cast<std::size_t>(b)].value_or(false));
    };
    // Modifiers are only switched on here, so one already set in `io` stays set.
    if (held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL)) io.KeyCtrl = true;
    if (held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT)) io.KeyShift = true;
    if (held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT)) io.KeyAlt = true;
}

}  // namespace qw::ui
