// Type of any size on the canvas: the editors draw a paragraph's or a field's text at the size it
// has on the screen.
#pragma once

#include "widgets/theme.hpp"

struct ImFont;

namespace qw::ui::theme {

struct SizedFont {
    ImFont* font = nullptr;  // null before the fonts are installed
    float scale = 1;         // the window font scale that gives the size
};
// A face of `family` at `size` points from the size cache, scaled to it while a nearby face
// stands in.
SizedFont sized_font(Family family, float size);
// Pushes the face and sets the current window's font scale; pop_sized_font undoes both.
void push_sized_font(const SizedFont& font);
void pop_sized_font(const SizedFont& font);

}  // namespace qw::ui::theme
