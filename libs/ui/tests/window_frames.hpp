// A suite drawing whole window frames of an application on the headless toolkit context, with
// clicks through the registry and the pointer, and what the last frame drew.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_context.hpp"
#include "headless.hpp"
#include "quirewell/test_support/files.hpp"
#include "core/app.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"

namespace qw::ui::headless {

class WindowFrames : public Frames {
protected:
    void SetUp() override {
        Frames::SetUp();
        app_.shell.interface_ready = true;
        app_.context = &desktop_;
        app_.shell.tool_tab = ToolTab::Edit;
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = *key_code("Enter");  // as the window's backend maps them
        io.KeyMap[ImGuiKey_Escape] = *key_code("Escape");
    }
    // One whole window frame of the application; `key` is held down during it.
    void frame(std::optional<std::string_view> key = std::nullopt) {
        headless::frame(
            registry_,
            [&] {
                Frame f{desktop_};
                app_.frame_ui(f);
            },
            key);
    }
    // Clicks the widget labelled `label`, the last drawn with that label when `last`.
    void click(std::string_view label, bool last = false) {
        frame();
        frame();
        const Node* n = last ? last_node(label) : node(label);
        ASSERT_TRUE(n) << label;
        registry_.request_click(n->id);
        frame();
    }
    // A frame with the right button pressed over the last clickable widget labelled `label`, then
    // one with it released.
    void right_click(std::string_view label) {
        frame();
        frame();  // an auto-sized window shows from its second frame
        const Node* n = last_node(label);
        ASSERT_TRUE(n && n->rect) << label;
        const ImVec2 at{static_cast<float>((n->rect->x0 + n->rect->x1) / 2),
                        static_cast<float>((n->rect->y0 + n->rect->y1) / 2)};
        for (const bool down : {true, false}) pointer_frame(at, 1, down);
    }
    // One window frame with the pointer at `at` and `button` held down or not.
    void pointer_frame(ImVec2 at, int button, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = at;
        io.MouseDown[button] = down;
        ImGui::NewFrame();
        registry_.begin_frame();
        Frame f{desktop_};
        app_.frame_ui(f);
        registry_.end_frame();
        ImGui::Render();
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    const Node* last_node(std::string_view label) const {
        const Node* out = nullptr;
        for (const Node& n : registry_.nodes())
            if (n.label == label && n.clickable) out = &n;
        return out;
    }
    std::vector<std::string> labels(Role role) const {
        std::vector<std::string> out;
        for (const Node& n : registry_.nodes())
            if (n.role == role && n.label) out.push_back(*n.label);
        return out;
    }
    bool has_text(std::string_view text) const {
        for (const Node& n : registry_.nodes())
            if (n.label == text || n.value == text) return true;
        return false;
    }
    void open(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(app_.open_bytes(name, std::nullopt, testing::shared(bytes)));
    }

    testing_support::FakeContext desktop_;
    App app_;
};

}  // namespace qw::ui::headless
