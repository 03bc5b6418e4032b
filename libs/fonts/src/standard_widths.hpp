#pragma once

#include <optional>

#include "quirewell/fonts/font_info.hpp"

namespace qw::fonts::detail {

// A standard font's advance for a character (Latin families) or a code (Symbol, ZapfDingbats), in
// thousandths of an em; none where the font has no such glyph.
std::optional<double> standard_width(StandardFamily family, bool bold, bool italic, char32_t c);

}  // namespace qw::fonts::detail
