// Runs every recogniser of field scripts on the input text, and formats and checks a value with
// what they recognise.
// fuzz-deps: qw::forms
// fuzz-dict: field_scripts
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/forms/actions.hpp"
#include "quirewell/forms/af.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::forms;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)af::parse_number(text);
    (void)af::simple_action(text);
    auto format = af::parse_format(text);
    if (format) {
        (void)af::format_value(*format, "-1234.5678");
        (void)af::format_value(*format, text);
        (void)af::check_keystroke(format, "F", text);
    }
    auto range = af::parse_range(text);
    (void)af::check_range(range, "12");
    if (auto calculation = af::parse_calculation(text)) {
        af::Lookup lookup = [](std::string_view name) -> std::optional<std::vector<std::string>> {
            if (name.size() % 3 == 0) return std::nullopt;
            return std::vector<std::string>{std::string(name), "1e308", "-2"};
        };
        (void)af::calculate(*calculation, lookup);
    }
    return 0;
}
