// Words of a text, split at Unicode White_Space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qw::edit::detail {

std::vector<std::string> split_words(std::string_view text);
// The words joined by single spaces: runs of white space become one, the ends are trimmed.
std::string join_words(std::string_view text);

}  // namespace qw::edit::detail
