// Reading a recovery metadata file from arbitrary text; a record that reads is written and read
// back unchanged (a path that is not UTF-8 excepted: it is written as none).
// fuzz-deps: qw::ui_internal
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/recovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::ui::recovery;
    const auto record = parse_meta(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record) return 0;
    if (record->key.find('/') != std::string::npos) __builtin_trap();
    const std::string text = format_meta(*record);
    const auto again = parse_meta(text);
    if (!again || again->key != record->key || again->name != record->name || again->saved_at != record->saved_at ||
        again->encrypted != record->encrypted || (again->path && again->path != record->path))
        __builtin_trap();
    if (format_meta(*again) != text && again->path == record->path) __builtin_trap();
    return 0;
}
