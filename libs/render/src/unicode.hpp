// UTF-8 and the few Unicode properties page text needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/unicode.hpp"

namespace qw::render::uni {

using cos::append_utf8;
using cos::utf8_codepoints;

using cos::is_alphanumeric;
using cos::is_white_space;
using cos::to_lower;

bool is_rtl(char32_t c);
bool is_wide(char32_t c);
bool is_complex(char32_t c);

}  // namespace qw::render::uni
