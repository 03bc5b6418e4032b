// Reads the input as the text after a script call's opening parenthesis.
// fuzz-deps: qw::forms
// fuzz-dict: field_scripts
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/forms/af.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::forms;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    af::Cursor cursor{text};
    auto args = af::parse_arguments(cursor, ')');
    if (cursor.pos > text.size() || cursor.depth != 0) __builtin_trap();
    if (args) {
        for (const af::Argument& a : *args) {
            (void)a.as_number();
            (void)a.as_text();
        }
        (void)af::literal_texts(*args);
    }
    (void)af::parse_number(text);
    (void)af::split_field_list(text);
    return 0;
}
