/*
 * Measures how deeply JSON text nests in one scan that builds no values, and cuts the bracketed
 * prefix from a JSON library's exception text.
 */
#include "quirewell/cos/json_text.hpp"

#include <algorithm>

namespace qw::cos {

std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        // Brackets inside strings do not count, and an escaped quote does not end one: [{"a":"]"}]
        // gives 2.
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0) --depth;
    }
    return deepest;
}

std::string_view json_fault_text(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return what;
}

}  // namespace qw::cos
