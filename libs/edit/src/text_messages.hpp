// Messages of the text edits that quote the text concerned.
#pragma once

#include <string_view>

#include <fmt/format.h>

#include "quirewell/edit/error.hpp"

namespace qw::edit::detail {

// Builds the errors of text edits that meet characters no font at hand can draw. Each helper
// quotes the text in an Error::message; the views are read only during the call, since fmt::format
// makes a new string.
inline Error standard_font_cannot_show(std::string_view text, std::string_view font, std::string_view standard) {
    return Error::message(fmt::format("\"{}\" has characters neither {} nor {} can show", text, font, standard));
}

inline Error cannot_show(std::string_view line) { return Error::message(fmt::format("\"{}\" can't be shown", line)); }

inline Error japanese_cannot_show(std::string_view text) {
    return Error::message(fmt::format("\"{}\" can't be shown by the Japanese fallback", text));
}

}  // namespace qw::edit::detail
