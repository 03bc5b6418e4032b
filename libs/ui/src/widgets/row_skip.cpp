#include "widgets/row_skip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

namespace qw::ui::widgets {

RowSkip::RowSkip() {
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    top_ = clip.Min.y;
    bottom_ = clip.Max.y;
    spacing_ = ImGui::GetStyle().ItemSpacing.y;
}

bool RowSkip::shows(float height) {
    const float top = ImGui::GetCursorScreenPos().y + skipped_;
    if (top + height < top_ || top > bottom_) {
        skipped_ += height;
        return false;
    }
    flush();
    return true;
}

void RowSkip::flush() {
    if (skipped_ > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::exchange(skipped_, 0.0f));
}

void RowSkip::finish() {
    if (skipped_ <= 0) return;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::exchange(skipped_, 0.0f) - spacing_);
    ImGui::Dummy({0, 0});
}

}  // namespace qw::ui::widgets
