// The paragraph editor's style from a paragraph's PDF font: the family, weight and slant come from
// the words in the font's name.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "canvas/canvas_content.hpp"

namespace qw::ui::edit_text_ui {

namespace {

// Derives an editor style from a PDF font by looking for known words in its lower-cased name.
// editor_style combines those words with the paragraph's own flags, and font_family narrows the
// name to one of three families.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Matches anywhere in the name and minds case, so callers pass it through ascii_lower first.
template <std::size_t N>
bool holds_any(std::string_view name, const std::array<std::string_view, N>& words) {
    for (std::string_view w : words)
        if (name.find(w) != std::string_view::npos) return true;
    return false;
}

constexpr std::array<std::string_view, 6> kMono{"courier", "mono", "consolas", "menlo", "monaco", "lucida console"};
constexpr std::array<std::string_view, 7> kSerif{"times", "serif", "roman", "cambria", "georgia", "palatino",
                                                  "garamond"};
constexpr std::array<std::string_view, 5> kBold{"bold", "black", "heavy", "semibold", "demi"};
constexpr std::array<std::string_view, 3> kItalic{"italic", "oblique", "slanted"};

}  // namespace

// The first match wins: "NotoSansMono" is Courier, "LiberationSerif" is Times, and "Arial", which
// holds none of the words, falls through to Helvetica.
edit::ItemFont font_family(std::string_view font_name) {
    const std::string name = ascii_lower(font_name);
    // "sans" before "serif": DejaVuSansSerif is sans; the monospaced words before both.
    if (holds_any(name, kMono)) return edit::ItemFont::Courier;
    if (name.find("sans") != std::string::npos) return edit::ItemFont::Helvetica;
    if (holds_any(name, kSerif)) return edit::ItemFont::Times;
    return edit::ItemFont::Helvetica;
}

// Rounds to a tenth: 11.96 becomes 12 and 11.94 becomes 11.9.
double round_size(double size) { return std::round(size * 10) / 10; }

// Carries only the look; text and rectangle are left empty for the caller.
edit::TextItem editor_style(const edit::Paragraph& paragraph) {
    const std::string name = ascii_lower(paragraph.font);
    edit::TextItem style;
    style.text.clear();
    style.rect = {0, 0, 0, 0};
    style.size = round_size(paragraph.size);
    style.color = paragraph.color;
    // Either source is enough: "Helvetica-BoldOblique" gives bold and italic even with both flags
    // unset.
    style.bold = paragraph.bold || holds_any(name, kBold);
    style.italic = paragraph.italic || holds_any(name, kItalic);
    style.font = font_family(paragraph.font);
    style.align = 0;
    return style;
}

}  // namespace qw::ui::edit_text_ui
