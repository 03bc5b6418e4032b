// Helpers for tests that draw on headless toolkit frames.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::headless {

// A toolkit context of 1440 × 920 points with the interface fonts built.
inline ImGuiContext* create_context() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 920};
    theme::install_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return context;
}

// One frame running `body` with the pointer away, recorded in `registry`; `key` is held down during it.
inline void frame(Registry& registry, const std::function<void()>& body,
                  std::optional<std::string_view> key = std::nullopt) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = {-1, -1};
    for (bool& down : io.KeysDown) down = false;
    if (key) io.KeysDown[*key_code(*key)] = true;
    ImGui::NewFrame();
    registry.begin_frame();
    body();
    registry.end_frame();
    ImGui::Render();
}

// One frame with the pointer where the test put it: `body` in a borderless window at `at` of
// `size`, then `after` outside it.
inline void window_frame(Registry& registry, const char* title, ImVec2 at, ImVec2 size,
                         const std::function<void()>& body, const std::function<void()>& after = {}) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    registry.begin_frame();
    ImGui::SetNextWindowPos(at);
    ImGui::SetNextWindowSize(size);
    widgets::begin_window(title, nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    widgets::end_window();
    if (after) after();
    registry.end_frame();
    ImGui::Render();
}

// A suite drawing on one headless context, with a fresh registry recording each test's frames
// in the light theme.
class Frames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = create_context(); }
    static void TearDownTestSuite() { ImGui::DestroyContext(std::exchange(context_, nullptr)); }
    void SetUp() override {
        ImGui::SetCurrentContext(context_);
        registry_ = Registry();
        registry_.set_enabled(true);
        ui::set_registry(&registry_);
        theme::apply(false);
    }
    void TearDown() override { ui::set_registry(nullptr); }

    static inline ImGuiContext* context_ = nullptr;
    Registry registry_;
};

// The first node of the last frame labelled `label`.
inline const Node* node(const Registry& registry, std::string_view label) {
    for (const Node& n : registry.nodes())
        if (n.label == label) return &n;
    return nullptr;
}

// Whether the last frame drew a vertex of this packed colour.
inline bool drawn_with(std::uint32_t colour) {
    for (const ImDrawList* list : std::span(ImGui::GetDrawData()->CmdLists, ImGui::GetDrawData()->CmdListsCount))
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == colour) return true;
    return false;
}

}  // namespace qw::ui::headless
