#include "widgets/sized_font.hpp"

#include "widgets/sized_fonts.hpp"

#include <imgui.h>

#include <algorithm>

namespace qw::ui::theme {

SizedFont sized_font(Family family, float size) {
    // The size cache's face, baked at the snapped size once the atlas has been rebuilt.
    SizedFont out;
    out.font = sized_fonts::sized_font(size, family).font;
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
