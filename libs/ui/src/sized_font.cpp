/*
 * Pairs a font with the window scale that stretches it to the requested size: 18 on a font of 12
 * gives 1.5. Each push needs a pop with the same value.
 */
#include "quirewell/ui/sized_font.hpp"

#include <imgui.h>

#include <algorithm>

namespace qw::ui::theme {

SizedFont sized_font(Family family, float size) {
    SizedFont out;
    out.font = font(family, size);
    if (!out.font) out.font = ImGui::GetFont();
    if (out.font && out.font->FontSize > 0) out.scale = std::max(size, 1.0f) / out.font->FontSize;
    return out;
}

void push_sized_font(const SizedFont& f) {
    if (f.font) ImGui::PushFont(f.font);
    ImGui::SetWindowFontScale(f.scale);
}

void pop_sized_font(const SizedFont& f) {
    ImGui::SetWindowFontScale(1);
    if (f.font) ImGui::PopFont();
}

}  // namespace qw::ui::theme
