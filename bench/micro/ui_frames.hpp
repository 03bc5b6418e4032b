// For the canvas benchmarks: a toolkit context of 1440 × 920 points with the interface fonts
// built, a texture sink that only numbers its textures, and the dialog driver's frames.
#pragma once

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <span>

#include "core/app.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialogs.hpp"
#include "widgets/icons.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::bench {

class NumberedTextures final : public icons::TextureSink {
public:
    std::uintptr_t create(int, int, std::span<const std::uint8_t>) override { return ++next_; }
    void destroy(std::uintptr_t) override {}

private:
    std::uintptr_t next_ = 0;
};

inline ImGuiContext* create_context() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 920};
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    theme::install_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return context;
}

// One frame of the dialog driver, then one per iteration.
inline void time_dialog_frames(benchmark::State& state, App& app) {
    ImGuiIO& io = ImGui::GetIO();
    auto frame = [&] {
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        run_outcome(app);
        ImGui::Render();
    };
    frame();
    for (auto _ : state) frame();
}

}  // namespace qw::ui::bench
