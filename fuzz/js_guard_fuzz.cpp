// The pre-scan over script text from documents.
// fuzz-deps: qw::js
// fuzz-dict: js_script
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/js/js.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    auto refusal = qw::js::guard_script(script);
    if (refusal && refusal->empty()) __builtin_trap();
    return 0;
}
