// Reads a date: the input up to the first NUL byte is the text, the rest the pattern.
// fuzz-deps: qw::forms
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/forms/af.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::forms;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    const std::string_view pattern = split == std::string_view::npos ? "mm/dd/yyyy HH:MM:ss" : input.substr(split + 1);
    if (auto date = af::parse_date(text, pattern)) {
        if (date->month > 12 && pattern.find_first_of("dmy") != std::string_view::npos) __builtin_trap();
        (void)af::format_date(*date, pattern);
    }
    // writing takes any values the type holds
    af::DateTime odd{static_cast<std::int32_t>(size * 2654435761u), static_cast<std::uint32_t>(size), 99, 25, 61, 61};
    (void)af::format_date(odd, pattern);
    return 0;
}
