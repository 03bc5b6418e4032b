// A fixed screen in the real host with the remote channel on, for the end-to-end tests:
// two buttons labelled Save, a disabled button, a text field, a password field, a drag area that
// shows where the pointer went and an echo of the last key.
//
// Usage: control_screen --control FILE
#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app.hpp"
#include "control/control.hpp"
#include "quirewell/ui/host.hpp"
#include "widgets/registry.hpp"
#include "quirewell/ui/startup.hpp"
#include "widgets/widgets.hpp"

namespace {

using namespace qw::ui;

// Relies on letter and digit key codes being equal to their ASCII values: 65 gives "A", 48 gives
// "0". Any other code becomes its decimal text, so 300 gives "300".
std::string key_name(int code) {
    if (code >= 'A' && code <= 'Z') return std::string(1, static_cast<char>(code));
    if (code >= '0' && code <= '9') return std::string(1, static_cast<char>(code));
    return std::to_string(code);
}

// Draws the fixed widgets and keeps what the user did to them in its own members, which the labels
// and the drag area's node show again. Requests over the control channel go through the App held
// here, the same one that frame_logic runs.
class Screen final : public AppInterface {
public:
    App app;

    void frame_logic(Frame& frame) override { app.frame_logic(frame); }

    void frame_ui(Frame& frame) override {
        // Nothing is drawn until the interface is ready, and the repaint request brings another
        // frame in which to check again.
        if (!app.shell.interface_ready) {
            frame.context.request_repaint();
            return;
        }
        const ImGuiIO& io = ImGui::GetIO();
        // The false argument turns key repeat off, so a held key counts once. If several keys go
        // down in one frame, the highest code is the one kept.
        for (int k = 0; k < 512; ++k)
            if (ImGui::IsKeyPressed(k, false)) {
                last_key_ = fmt::format("{}{}{}{}", io.KeyCtrl ? "Ctrl+" : "", io.KeyShift ? "Shift+" : "",
                                        io.KeyAlt ? "Alt+" : "", key_name(k));
            }
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        widgets::begin_window("Screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        // The ID scopes keep the two equal labels apart. The separate counters then tell which one
        // was hit: one click on the second gives "Saved: 0 1".
        ImGui::PushID("first");
        if (widgets::dialog_button("Save", true).clicked) ++saves_[0];
        ImGui::PopID();
        ImGui::SameLine();
        ImGui::PushID("second");
        if (widgets::dialog_button("Save", false).clicked) ++saves_[1];
        ImGui::PopID();
        ImGui::SameLine();
        ImGui::BeginDisabled();
        widgets::dialog_button("Locked", false);
        ImGui::EndDisabled();
        widgets::label(fmt::format("Saved: {} {}", saves_[0], saves_[1]));
        ImGui::SetNextItemWidth(300);
        widgets::text_field("Name", name_);
        ImGui::SetNextItemWidth(300);
        widgets::password_field("Password", secret_);
        widgets::label("Last key: " + last_key_);

        // Must be read before the button is placed, because placing an item moves the cursor on.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("Drag area", {400, 200});
        // True just in the frame of the press. With the origin at (8, 100), a press at (18, 120)
        // is stored as 10,20.
        if (ImGui::IsItemActivated()) {
            from_ = {io.MouseClickedPos[0].x - origin.x, io.MouseClickedPos[0].y - origin.y};
            to_ = from_;
        }
        // ImGui keeps the item active while the button is held, so a drag that leaves the area
        // gives values below 0 or beyond 400 and 200.
        if (ImGui::IsItemActive()) to_ = {io.MousePos.x - origin.x, io.MousePos.y - origin.y};
        ImGui::GetWindowDrawList()->AddRect(origin, {origin.x + 400, origin.y + 200}, IM_COL32(0, 0, 0, 255));
        // An invisible button shows no text, so its node is recorded by hand, with the drag's end
        // points as its value.
        if (registry().enabled()) {
            Node n;
            // Asked for in the same ID scope as the button above, so it yields the button's own
            // id.
            n.id = ImGui::GetID("Drag area");
            n.role = Role::Group;
            n.label = "Drag area";
            n.value = fmt::format("from {},{} to {},{}", from_.x, from_.y, to_.x, to_.y);
            n.rect = Rect{origin.x, origin.y, origin.x + 400.0, origin.y + 200.0};
            registry().record(std::move(n));
        }
        widgets::end_window();
    }

    void save(Storage&) override {}

private:
    int saves_[2] = {0, 0};
    std::string name_, secret_ = "hunter2", last_key_ = "none";
    ImVec2 from_{0, 0}, to_{0, 0};
};

}  // namespace

// Exits with 2 when the arguments give no StartupArgs, 1 when the host fails to run and 0
// otherwise.
int main(int argc, char** argv) {
    install_crash_hook();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = parse_arguments(arguments);
    if (!std::holds_alternative<StartupArgs>(parsed)) return 2;
    const std::optional<std::string> control = std::get<StartupArgs>(parsed).control;
    route_stop_signals();
    WindowOptions options;
    options.title = "Control screen";
    // The screen is on the heap, so the App handed to open_control keeps its address when the
    // pointer is returned. Without a control file the channel stays closed.
    auto run = run_native(options, [control](CreationContext& creation) {
        auto screen = std::make_unique<Screen>();
        if (control) control::open_control(screen->app, creation.context, *control);
        return screen;
    });
    if (!run) {
        std::fprintf(stderr, "Error: %s\n", run.error().c_str());
        return 1;
    }
    return 0;
}
