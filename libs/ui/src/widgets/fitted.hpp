// Texts fitted to what is shown of a window: cut with "…", wrapped at the clip rectangle, and a
// row as wide as asked.
#pragma once

#include <string>
#include <string_view>

#include "widgets/theme.hpp"

namespace qw::ui::widgets {

// `text` cut at a character boundary and ended with "…" to fit `width`; whole when it fits.
std::string fitted_text(std::string_view text, theme::Family family, float size, float width);
// The right edge, in screen points, of what is shown of the current window.
float shown_right();
// Wraps the texts that follow at the right edge of what is shown of the window: its clip
// rectangle (a region's margin, a child's edge), not the window's edge. Pop with PopTextWrapPos.
void push_wrap_at_clip();
// The last item's hover text, shown after the usual delay and recorded in the widget tree.
void hover_text(std::string_view text);
// A row `width` points wide (0 reaches the window's edge); flags: ImGuiSelectableFlags.
bool row(const char* label, bool selected, int flags, float width);

}  // namespace qw::ui::widgets
