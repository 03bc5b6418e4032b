// Whether a typed text says anything: the test the forms, stamps and settings share.
#pragma once

#include <string_view>

#include "quirewell/cos/unicode.hpp"

namespace qw::ui {

// Nothing but Unicode white space (or nothing at all).
inline bool blank(std::string_view text) { return cos::trim_white_space(text).empty(); }

}  // namespace qw::ui
