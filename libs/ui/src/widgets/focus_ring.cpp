// The keyboard's place in the main window.
#include "widgets/focus_ring.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <utility>
#include <optional>
#include <vector>

namespace qw::ui::widgets {

namespace {

struct Stop {
    ImGuiID id = 0;
    ImGuiID window = 0;
    ImRect box;
};

struct Ring {
    std::vector<Stop> drawing, drawn;  // this frame's stops, and the last frame's
    ImGuiID key_window = 0, key_window_drawing = 0;
    // What this frame's Tab moves to: a stop, or the key window (no stop).
    std::optional<std::optional<Stop>> target;
    std::optional<Stop> held;  // the widget that held the keyboard at the end of the last frame
    bool was_down[5] = {};
};

Ring& ring() {
    static Ring r;
    return r;
}

ImGuiID root_of(const ImGuiWindow* w) { return w && w->RootWindow ? w->RootWindow->ID : 0; }

bool newly_down(const ImGuiIO& io, int key) { return key >= 0 && io.KeysDown[key] && io.KeysDownDuration[key] < 0; }

// Sorts top to bottom in rows of items whose tops lie within `row` of the row's first, each row
// left to right.
template <typename T, typename Top, typename Left>
void reading_sort(std::vector<T>& items, float row, Top top, Left left) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return top(a) < top(b); });
    for (auto k = items.begin(); k != items.end();) {
        auto row_end = k;
        while (row_end != items.end() && top(*row_end) - top(*k) <= row) ++row_end;
        std::stable_sort(k, row_end, [&](const T& a, const T& b) { return left(a) < left(b); });
        k = row_end;
    }
}

// The stops outside the key window in reading order: the windows by where they stand (the bars,
// then the panes and floating bars left to right), in each its widgets row by row (a bar's
// right-hand buttons are drawn from the right).
std::vector<const Stop*> reading_order(const std::vector<Stop>& drawn, ImGuiID key_window) {
    std::vector<std::vector<const Stop*>> groups;
    std::vector<const ImGuiWindow*> windows;
    for (const Stop& s : drawn) {
        const ImGuiWindow* w = ImGui::FindWindowByID(s.window);
        if (!w || !w->Active || root_of(w) == key_window) continue;
        const auto at = std::find(windows.begin(), windows.end(), w->RootWindow);
        if (at == windows.end()) {
            windows.push_back(w->RootWindow);
            groups.push_back({&s});
        } else {
            groups[static_cast<std::size_t>(at - windows.begin())].push_back(&s);
        }
    }
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    constexpr float kWindowRow = 24, kWidgetRow = 8;
    reading_sort(order, kWindowRow, [&](std::size_t i) { return windows[i]->Pos.y; },
                 [&](std::size_t i) { return windows[i]->Pos.x; });
    std::vector<const Stop*> out;
    for (const std::size_t i : order) {
        auto centre = [](const Stop* s) { return (s->box.Min.y + s->box.Max.y) / 2; };
        reading_sort(groups[i], kWidgetRow, centre, [](const Stop* s) { return s->box.Min.x; });
        out.insert(out.end(), groups[i].begin(), groups[i].end());
    }
    return out;
}

}  // namespace

void note_focusable(unsigned id, ImGuiWindow* window, const ImRect& box) {
    if (!window || (window->RootWindow->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_NoNav))) return;
    if (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) return;
    ring().drawing.push_back({id, window->ID, box});
}

void mark_key_window() { ring().key_window_drawing = root_of(ImGui::GetCurrentWindow()); }

bool keyboard_on_widget() {
    const ImGuiContext& g = *GImGui;
    return g.NavId != 0 && !g.NavDisableHighlight && g.NavWindow && g.OpenPopupStack.Size == 0 &&
           root_of(g.NavWindow) != ring().key_window;
}

void focus_before_frame(ImGuiIO& io, int popups) {
    Ring& r = ring();
    r.drawn.swap(r.drawing);
    r.drawing.clear();
    r.key_window = std::exchange(r.key_window_drawing, 0);
    r.target.reset();
    if (popups > 0) return;
    ImGuiContext& g = *GImGui;
    // A pointer press gives the keys back to the window under it.
    bool pressed = false;
    for (int b = 0; b < 5; ++b) {
        pressed |= io.MouseDown[b] && !r.was_down[b];
        r.was_down[b] = io.MouseDown[b];
    }
    if (pressed) g.NavDisableHighlight = true;
    // A window that appeared and took the toolkit's focus (a side panel a rail button opened) does
    // not take the keyboard from its widget; a pointer press or Escape does.
    const int escape = io.KeyMap[ImGuiKey_Escape];
    if (keyboard_on_widget())
        r.held = Stop{g.NavId, g.NavWindow->ID, {}};
    else if (pressed || (escape >= 0 && io.KeysDown[escape]) || g.NavDisableHighlight)
        r.held.reset();
    else if (r.held)
        r.target = *r.held;

    const int tab = io.KeyMap[ImGuiKey_Tab];
    if (!io.WantTextInput && newly_down(io, tab) && !io.KeyCtrl && !io.KeyAlt) {
        io.KeysDown[tab] = false;  // not the toolkit's own jump to the next text field
        // The stops outside the key window; past the last (before the first) the keys go back to it.
        const std::vector<const Stop*> stops = reading_order(r.drawn, r.key_window);
        const bool on = keyboard_on_widget();
        const auto at = std::find_if(stops.begin(), stops.end(), [&](const Stop* s) { return on && s->id == g.NavId; });
        const long n = static_cast<long>(stops.size());
        long next = 0;
        if (at == stops.end())
            next = io.KeyShift ? n - 1 : 0;
        else
            next = (at - stops.begin()) + (io.KeyShift ? -1 : 1);
        const bool to_key_window = r.key_window != 0 && (next < 0 || next >= n);
        if (n == 0 || to_key_window)
            r.target = std::optional<Stop>{};
        else
            r.target = *stops[static_cast<std::size_t>((next % n + n) % n)];
    }
    // Ctrl+Tab is the program's own, never the toolkit's window switcher.
    const bool keyboard = (keyboard_on_widget() || (r.target && *r.target)) && !(io.KeyCtrl && newly_down(io, tab));
    if (keyboard)
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    else
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
}

void focus_after_new_frame() {
    Ring& r = ring();
    if (!r.target) return;
    const std::optional<Stop> target = *std::exchange(r.target, std::nullopt);
    ImGuiContext& g = *GImGui;
    if (!target) {
        g.NavDisableHighlight = true;
        if (ImGuiWindow* w = ImGui::FindWindowByID(r.key_window)) ImGui::FocusWindow(w);
        return;
    }
    const Stop& s = *target;
    ImGuiWindow* w = ImGui::FindWindowByID(s.window);
    if (!w) return;
    ImGui::FocusWindow(w);
    ImGui::SetFocusID(s.id, w);
    w->NavRectRel[ImGuiNavLayer_Main] = ImGui::WindowRectAbsToRel(w, s.box);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

}  // namespace qw::ui::widgets
