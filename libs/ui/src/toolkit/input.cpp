/*
 * Turns key names into key codes and decides which mouse and keyboard state Dear ImGui sees in a
 * frame, from two sources. InputOverlay folds batches of injected events into optional values,
 * where empty means the real device counts, and lay_over writes the set ones into ImGuiIO, so it
 * has to run after the real state is in place. RealInput queues real key and button changes, and
 * apply hands them over in order, spread over several frames where one frame would hide a press or
 * a drag.
 */
#include "quirewell/ui/input.hpp"

#include "widgets/widgets.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qw::ui {

namespace {
struct KeyName {
    std::string_view name;
    int code;
};
// Keys GLFW has no code for get private codes below 512, above GLFW's last.
constexpr int kPrivateCopy = 400, kPrivateCut = 401, kPrivatePaste = 402, kPrivateF26 = 403;  // F26..F35: 403..412
// These start at 413 because F35 takes 403 + 9 = 412. A new code must be unused and stay below
// 512, since InputOverlay::take drops key events from 512 up.
constexpr int kPrivateColon = 413, kPrivatePipe = 414, kPrivateQuestion = 415, kPrivateExclamation = 416;
constexpr int kPrivateOpenCurly = 417, kPrivateCloseCurly = 418, kPrivateBrowserBack = 419;

// Searched by exact, case-sensitive name after key_code has tried its patterns, so letters, digits
// and F keys need no entry here. Several names may share one code.
constexpr KeyName kKeys[] = {
    {"ArrowDown", GLFW_KEY_DOWN}, {"Down", GLFW_KEY_DOWN}, {"\u23F7", GLFW_KEY_DOWN},
    {"ArrowLeft", GLFW_KEY_LEFT}, {"Left", GLFW_KEY_LEFT}, {"\u23F4", GLFW_KEY_LEFT},
    {"ArrowRight", GLFW_KEY_RIGHT}, {"Right", GLFW_KEY_RIGHT}, {"\u23F5", GLFW_KEY_RIGHT},
    {"ArrowUp", GLFW_KEY_UP}, {"Up", GLFW_KEY_UP}, {"\u23F6", GLFW_KEY_UP},
    {"Escape", GLFW_KEY_ESCAPE}, {"Esc", GLFW_KEY_ESCAPE},
    {"Tab", GLFW_KEY_TAB}, {"Backspace", GLFW_KEY_BACKSPACE},
    {"Enter", GLFW_KEY_ENTER}, {"Return", GLFW_KEY_ENTER}, {"NumpadEnter", GLFW_KEY_ENTER},
    {"Space", GLFW_KEY_SPACE}, {" ", GLFW_KEY_SPACE},
    {"Insert", GLFW_KEY_INSERT}, {"Help", GLFW_KEY_INSERT},
    {"Delete", GLFW_KEY_DELETE}, {"Home", GLFW_KEY_HOME}, {"End", GLFW_KEY_END},
    {"PageUp", GLFW_KEY_PAGE_UP}, {"PageDown", GLFW_KEY_PAGE_DOWN},
    {"Copy", kPrivateCopy}, {"Cut", kPrivateCut}, {"Paste", kPrivatePaste},
    {"Colon", kPrivateColon}, {":", kPrivateColon},
    {"Comma", GLFW_KEY_COMMA}, {",", GLFW_KEY_COMMA}, {"NumpadComma", GLFW_KEY_COMMA},
    {"Backslash", GLFW_KEY_BACKSLASH}, {"\\", GLFW_KEY_BACKSLASH},
    {"Slash", GLFW_KEY_SLASH}, {"/", GLFW_KEY_SLASH}, {"NumpadDivide", GLFW_KEY_SLASH},
    {"Pipe", kPrivatePipe}, {"|", kPrivatePipe},
    {"Questionmark", kPrivateQuestion}, {"?", kPrivateQuestion},
    {"Exclamationmark", kPrivateExclamation}, {"!", kPrivateExclamation},
    {"OpenBracket", GLFW_KEY_LEFT_BRACKET}, {"[", GLFW_KEY_LEFT_BRACKET}, {"BracketLeft", GLFW_KEY_LEFT_BRACKET},
    {"CloseBracket", GLFW_KEY_RIGHT_BRACKET}, {"]", GLFW_KEY_RIGHT_BRACKET}, {"BracketRight", GLFW_KEY_RIGHT_BRACKET},
    {"OpenCurlyBracket", kPrivateOpenCurly}, {"{", kPrivateOpenCurly},
    {"CloseCurlyBracket", kPrivateCloseCurly}, {"}", kPrivateCloseCurly},
    {"Backtick", GLFW_KEY_GRAVE_ACCENT}, {"`", GLFW_KEY_GRAVE_ACCENT}, {"Grave", GLFW_KEY_GRAVE_ACCENT},
    {"Backquote", GLFW_KEY_GRAVE_ACCENT},
    {"Minus", GLFW_KEY_MINUS}, {"-", GLFW_KEY_MINUS}, {"\u2212", GLFW_KEY_MINUS}, {"NumpadSubtract", GLFW_KEY_MINUS},
    {"Period", GLFW_KEY_PERIOD}, {".", GLFW_KEY_PERIOD}, {"NumpadDecimal", GLFW_KEY_PERIOD},
    {"Plus", GLFW_KEY_KP_ADD}, {"+", GLFW_KEY_KP_ADD}, {"NumpadAdd", GLFW_KEY_KP_ADD},
    {"Equals", GLFW_KEY_EQUAL}, {"=", GLFW_KEY_EQUAL}, {"Equal", GLFW_KEY_EQUAL}, {"NumpadEqual", GLFW_KEY_EQUAL},
    {"Semicolon", GLFW_KEY_SEMICOLON}, {";", GLFW_KEY_SEMICOLON},
    {"Quote", GLFW_KEY_APOSTROPHE}, {"'", GLFW_KEY_APOSTROPHE},
    {"BrowserBack", kPrivateBrowserBack},
    {"ShiftLeft", GLFW_KEY_LEFT_SHIFT}, {"ShiftRight", GLFW_KEY_RIGHT_SHIFT},
    {"ControlLeft", GLFW_KEY_LEFT_CONTROL}, {"ControlRight", GLFW_KEY_RIGHT_CONTROL},
    {"AltLeft", GLFW_KEY_LEFT_ALT}, {"AltRight", GLFW_KEY_RIGHT_ALT},
    {"SuperLeft", GLFW_KEY_LEFT_SUPER}, {"MetaLeft", GLFW_KEY_LEFT_SUPER}, {"OSLeft", GLFW_KEY_LEFT_SUPER},
    {"SuperRight", GLFW_KEY_RIGHT_SUPER}, {"MetaRight", GLFW_KEY_RIGHT_SUPER}, {"OSRight", GLFW_KEY_RIGHT_SUPER},
    {"IntlBackslash", GLFW_KEY_WORLD_1},
};

// Reads the one or two digits after the prefix and gives nothing unless they are the whole rest of
// the name and within low..high. Two digits at most also means n can't overflow.
std::optional<int> number_after(std::string_view name, std::string_view prefix, int low, int high) {
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 2) return std::nullopt;
    int n = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // One spelling per number: "F5" passes, "F05" doesn't. A lone "0" gets past this line and is
    // left to the range check.
    if (name[prefix.size()] == '0' && name.size() > prefix.size() + 1) return std::nullopt;
    if (n < low || n > high) return std::nullopt;
    return n;
}
}  // namespace

// Tries single letters and digits, then the patterned names, then the table; an unknown name gives
// nullopt. Letters ignore case, so "a" and "A" give the same code and shift has to come
// separately. Single punctuation characters fall through to the table.
std::optional<int> key_code(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'A' && c <= 'Z') return GLFW_KEY_A + (c - 'A');
        if (c >= 'a' && c <= 'z') return GLFW_KEY_A + (c - 'a');
        if (c >= '0' && c <= '9') return GLFW_KEY_0 + (c - '0');
    }
    if (name.size() == 4 && name.starts_with("Key") && name[3] >= 'A' && name[3] <= 'Z') return GLFW_KEY_A + (name[3] - 'A');
    for (std::string_view prefix : {"Digit", "Numpad"})
        if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= '0' && name.back() <= '9')
            return GLFW_KEY_0 + (name.back() - '0');
    // GLFW's own codes end at F25, the rest are private: "F25" gives GLFW_KEY_F1 + 24, "F26" gives
    // 403 and "F35" gives 412.
    if (auto n = number_after(name, "F", 1, 35)) return *n <= 25 ? GLFW_KEY_F1 + *n - 1 : kPrivateF26 + *n - 26;
    for (const KeyName& k : kKeys)
        if (k.name == name) return k.code;
    return std::nullopt;
}

// Counts distinct codes, not names: the set folds aliases such as "Down" and "ArrowDown" into one.
std::size_t key_count() {
    std::set<int> codes;
    for (int i = 0; i < 26; ++i) codes.insert(GLFW_KEY_A + i);
    for (int i = 0; i < 10; ++i) codes.insert(GLFW_KEY_0 + i);
    // The dereference relies on key_code accepting F1 to F35 in full; narrowing the range there
    // means changing this loop too.
    for (int i = 1; i <= 35; ++i) codes.insert(*key_code("F" + std::to_string(i)));
    for (const KeyName& k : kKeys) codes.insert(k.code);
    return codes.size();
}

// Keeps only the last state per button and key, so a press and its release must come in separate
// batches for the press to be laid over. Text is not kept but goes straight to ImGui.
void InputOverlay::take(const InputBatch& batch, ImGuiIO& io) {
    // Read before the reset below, so that modifiers dropped by this very call still reach the
    // clearing at the end.
    const bool had_modifiers = modifiers_.has_value();
    if (std::exchange(release_modifiers_, false)) modifiers_.reset();
    for (const InputEvent& e : batch) {
        if (const auto* m = std::get_if<MouseMove>(&e)) {
            pointer_ = {m->x, m->y};
        } else if (const auto* b = std::get_if<MouseButton>(&e)) {
            if (b->at) pointer_ = *b->at;
            if (b->button >= 0 && b->button < 5) buttons_[static_cast<std::size_t>(b->button)] = b->down;
            // A press brings its modifiers along and a release ends them, whatever modifiers the
            // release event itself names.
            modifiers_ = b->down ? std::optional(b->modifiers) : std::nullopt;
        } else if (const auto* k = std::get_if<KeyEvent>(&e)) {
            if (k->key >= 0 && k->key < 512) keys_[static_cast<std::size_t>(k->key)] = k->down;
            modifiers_ = k->down ? std::optional(k->modifiers) : std::nullopt;
        } else if (const auto* t = std::get_if<TextEvent>(&e)) {
            io.AddInputCharactersUTF8(t->utf8.c_str());
        } else if (const auto* a = std::get_if<AccessClick>(&e)) {
            registry().request_click(a->node);
            if (a->modifiers != Modifiers{}) {
                modifiers_ = a->modifiers;
                // An access click has no release event to end its modifiers, so they last until
                // the next take.
                release_modifiers_ = true;
            }
        }
    }
    // Injected modifiers released: the backend only reports real key changes, so they would stay held.
    if (had_modifiers && !modifiers_) io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
}

void InputOverlay::real_pointer() {
    // A drag the channel holds keeps its pointer.
    if (std::ranges::any_of(buttons_, [](const std::optional<bool>& b) { return b.value_or(false); })) return;
    pointer_.reset();
    buttons_ = {};
    // Modifiers of an access click stay for the next take, which drops them and also clears the
    // flags in io.
    if (!release_modifiers_) modifiers_.reset();
}

void InputOverlay::real_key() {
    // Only released keys are forgotten; a key the channel holds down stays down until the channel
    // releases it. An empty entry doesn't compare equal to false.
    for (std::optional<bool>& k : keys_)
        if (k == false) k.reset();
}

void InputOverlay::lay_over(ImGuiIO& io) {
    if (pointer_) io.MousePos = ImVec2((*pointer_)[0], (*pointer_)[1]);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]) io.MouseDown[i] = *buttons_[i];
    // A released key is laid over once: afterwards the keyboard's own state counts again (also in
    // the file dialog's loop, where the window system's key events skip real_key).
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i]) {
            io.KeysDown[i] = *keys_[i];
            if (!*keys_[i]) keys_[i].reset();
        }
    // Held modifier keys only switch flags on here, so a modifier held on the real keyboard is
    // kept.
    const auto held = [&](int a, int b) {
        return (keys_[static_cast<std::size_t>(a)].value_or(false)) || (keys_[static_cast<std::size_t>(b)].value_or(false));
    };
    if (held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL)) io.KeyCtrl = true;
    if (held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT)) io.KeyShift = true;
    if (held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT)) io.KeyAlt = true;
    // Modifiers that came with an event win over both the held keys and the real keyboard: all
    // four flags are set, also to false.
    if (modifiers_) {
        io.KeyCtrl = modifiers_->ctrl || modifiers_->command;
        io.KeyShift = modifiers_->shift;
        io.KeyAlt = modifiers_->alt;
        io.KeySuper = modifiers_->mac_cmd;
    }
}

// The range check keeps GLFW_KEY_UNKNOWN, which is -1, and codes past the end of KeysDown from
// being used as an index in apply.
void RealInput::key(int code, bool down) {
    if (code >= 0 && code < static_cast<int>(std::extent_v<decltype(ImGuiIO::KeysDown)>))
        waiting_.push_back({false, code, down});
}

void RealInput::button(int button, bool down, std::optional<std::array<float, 2>> at) {
    if (button >= 0 && button < static_cast<int>(buttons_.size())) waiting_.push_back({true, button, down, at});
}

// Hands over as many waiting changes as one frame can show and returns true while some are left,
// so the caller knows another frame is needed. Ctrl down, C down, C up takes two frames: both
// presses in the first, the release in the second.
bool RealInput::apply(ImGuiIO& io) {
    // The backend reads the buttons as they are now: a button with changes waiting keeps the state
    // last handed over until its turn.
    for (const Change& c : waiting_)
        if (c.button) io.MouseDown[c.code] = buttons_[static_cast<std::size_t>(c.code)];
    // A press is seen with every key that was down at its time: no release follows it in its frame.
    std::vector<std::pair<bool, int>> changed;
    bool keys = false, pressed = false;
    while (!waiting_.empty()) {
        const Change c = waiting_.front();
        // Stops before taking the change off the queue, so it comes first in the next call. The
        // second test keeps one key or button from changing twice in a frame, as in a release
        // followed by a new press.
        if ((pressed && !c.down) || std::ranges::find(changed, std::pair{c.button, c.code}) != changed.end()) break;
        changed.emplace_back(c.button, c.code);
        pressed |= c.down;
        if (c.button) {
            const auto b = static_cast<std::size_t>(c.code);
            // A press is seen where it went down, and a release comes after a frame that held the
            // button where it went up: a drag done between two frames stays a drag from its start.
            if (c.at) io.MousePos = ImVec2((*c.at)[0], (*c.at)[1]);
            // Pressed at (10, 10) and released at (50, 10): the first frame shows the press, the
            // second the button still held at (50, 10), the third the release. Storing the release
            // position in down_at_ makes the test fail on the next call, so the wait is one frame
            // only.
            if (!c.down && c.at && buttons_[b] && down_at_[b] != c.at) {
                down_at_[b] = c.at;
                break;
            }
            waiting_.pop_front();
            // buttons_ remembers what ImGui was last told, which the loop at the top of the next
            // call puts back over the backend's reading.
            io.MouseDown[c.code] = buttons_[b] = c.down;
            down_at_[b] = c.down ? c.at : std::nullopt;
        } else {
            waiting_.pop_front();
            io.KeysDown[c.code] = c.down;
            keys = true;
        }
    }
    // Worked out from both sides, so letting go of one Ctrl while the other is down keeps KeyCtrl
    // set. Without a key change in this call the flags are left alone.
    if (keys) {
        const auto held = [&](int a, int b) { return io.KeysDown[a] || io.KeysDown[b]; };
        io.KeyCtrl = held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
        io.KeyShift = held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
        io.KeyAlt = held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
        io.KeySuper = held(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
    }
    return !waiting_.empty();
}

}  // namespace qw::ui
