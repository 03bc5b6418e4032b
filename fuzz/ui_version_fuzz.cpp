// Reading a version number from any text: it never throws, and a version read back from its own
// printing is the same.
// fuzz-deps: qw::ui_internal
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tools/updates_dialog.hpp"
#include "core/release_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto v = qw::ui::updates::parse_version(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    const auto again = qw::ui::updates::parse_version(fmt::format("{}.{}.{}", (*v)[0], (*v)[1], (*v)[2]));
    if (!again || *again != *v) __builtin_trap();
    return 0;
}
