// The format-text pane and the paragraph spacing rows of the tools pane.
#pragma once

#include <optional>
#include <string>

#include "quirewell/edit/items.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::panels {

// "12 pt", "10.5 pt": the size in shortest decimal form.
std::string font_size_label(double size);
// "Line spacing" for 0 (not set), else "1.50×".
std::string line_spacing_label(double spacing);

// The pane on a copy of `style`; the changed copy, or none when nothing changed this frame.
std::optional<edit::TextItem> format_text_pane(theme::Colour note, const edit::TextItem& style);

struct ParagraphSpacing {
    bool underline = false;
    double line_spacing = 0;  // 0: not set
    double char_spacing = 0;  // points, -5 to 50
    double scale = 100;       // percent, 10 to 400
    friend bool operator==(const ParagraphSpacing&, const ParagraphSpacing&) = default;
};
// The underline and line-spacing row, then character spacing and horizontal scale, changed in place.
void paragraph_spacing_rows(ParagraphSpacing& spacing);

}  // namespace qw::ui::panels
