// Shared by the benchmarks that draw interface frames without a window.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>

#include "quirewell/ui/icons.hpp"
#include "quirewell/ui/theme.hpp"

namespace qw::bench {

// Hands out texture numbers and keeps nothing.
class NumberedTextures final : public ui::icons::TextureSink {
public:
    std::uintptr_t create(int, int, std::span<const std::uint8_t>) override { return ++next_; }
    void destroy(std::uintptr_t) override {}

private:
    std::uintptr_t next_ = 0;
};

// A toolkit context of 1440 × 920 points with the interface fonts built.
inline ImGuiContext* frame_context() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 920};
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ui::theme::install_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return context;
}

}  // namespace qw::bench
