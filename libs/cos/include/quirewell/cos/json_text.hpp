// Questions about JSON text asked before it is handed to a JSON reader.
#pragma once

#include <cstddef>
#include <string_view>

namespace qw::cos {

// The deepest nesting of arrays and objects in a JSON text, strings skipped. Readers recurse on
// nesting, so a text is measured before it is read.
std::size_t json_nesting_depth(std::string_view text);

// A JSON reader's fault description without its "[json.exception.…] " tag.
std::string_view json_fault_text(std::string_view what);

}  // namespace qw::cos
