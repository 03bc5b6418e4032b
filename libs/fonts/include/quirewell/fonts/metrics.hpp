// Width estimate in Helvetica, word wrap, WinAnsi codes and PDF literal strings for text that
// libraries write with the standard fonts. Pure functions; none of them fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qw::fonts {

// Width of UTF-8 text set in Helvetica at `size`, in the units of the size.
double helvetica_width(std::string_view text, double size);

// Word wrap by helvetica_width: every paragraph (split at each LF and each CR) gives at least one
// line; a word too long for a line is broken between characters.
std::vector<std::string> wrap_text(std::string_view text, double size, double max_width);

// One WinAnsiEncoding byte per character; characters without a code become '?'.
std::string to_win_ansi(std::string_view text);

// The bytes as a complete PDF literal string, parentheses included.
std::string pdf_literal(std::string_view bytes);

}  // namespace qw::fonts
