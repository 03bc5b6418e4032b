// Reads the input as lpstat output.
// fuzz-deps: qw::print
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/print/print.hpp"

// Parses the bytes as a printer listing and traps on a printer with an empty name; a listing that
// yields no printers passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto printers = qw::print::parse_printers(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t defaults = 0;
    for (const auto& p : printers) {
        if (p.name.empty()) __builtin_trap();
        defaults += p.is_default;
    }
    if (defaults > printers.size()) __builtin_trap();
    return 0;
}
