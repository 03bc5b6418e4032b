// Where two long texts part: a failed comparison shows that, not a diff of megabytes.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace qw::automation::test {

// Empty when the texts are equal; otherwise the offset and some text of each from there.
inline std::string text_difference(std::string_view a, std::string_view b) {
    if (a == b) return {};
    const std::size_t at = static_cast<std::size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "at " + std::to_string(at) + ":\n" + std::string(a.substr(from, 120)) + "\n---\n" +
           std::string(b.substr(from, 120));
}

}  // namespace qw::automation::test
