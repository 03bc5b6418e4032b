// Drawing helpers the shell's bars and its start screen share.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::shell_draw {

// Takes colour as 0xRRGGBB. Each cast keeps the low byte, so bits above the lowest 24 are dropped:
// 0x336699 gives 51, 102, 153 with alpha 255.
inline theme::Colour opaque(std::uint32_t rgb) {
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255};
}

inline std::uint32_t u32(theme::Colour c) { return theme::to_u32(c); }
inline ImDrawList* draw_list() { return ImGui::GetWindowDrawList(); }

// The label is copied into the node, so the caller's text need not outlive the call. Leaving
// `selected` out keeps it empty, which is distinct from false.
inline Node node(Role role, std::string_view label, std::optional<bool> selected = std::nullopt) {
    Node n;
    n.role = role;
    n.label = std::string(label);
    n.selected = selected;
    return n;
}

using widgets::text_centred_y;

// A status pill whose right edge lies at `right`.
inline void pill(float right, float centre_y, std::string_view text, theme::Colour ink, theme::Colour fill) {
    // The 10 is the 5-point padding on both sides. Measure with the same family and size as the
    // text drawn below, or the padding becomes uneven.
    const float w = widgets::text_width(text, theme::Family::SemiBold, 9.5f) + 10;
    const ImVec2 a(right - w, centre_y - 8), b(right, centre_y + 8);
    draw_list()->AddRectFilled(a, b, u32(fill), 4);
    widgets::draw_text(a.x + 5, centre_y - 9.5f / 2, text, theme::Family::SemiBold, 9.5f, ink);
}

inline void place(float x, float y) { ImGui::SetCursorScreenPos({x, y}); }

}  // namespace qw::ui::shell_draw
