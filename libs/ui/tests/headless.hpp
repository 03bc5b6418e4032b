// Helpers for tests that draw on headless toolkit frames.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "quirewell/ui/registry.hpp"
#include "quirewell/ui/theme.hpp"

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
