// The text size read from a field's default appearance string, as the page's field editor reads
// it from the file: never throws, a size read is finite and above 0, it reads back from its own
// printing, and the editor's size is that one or 6 to 12 points.
// fuzz-deps: qw::ui_internal
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "canvas/canvas_forms.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view da(reinterpret_cast<const char*>(data), size);
    const auto read = qw::ui::canvas::appearance_font_size(da);
    const double points = qw::ui::canvas::editor_font_size(da, 30);
    if (read) {
        if (!std::isfinite(*read) || !(*read > 0) || points != *read) __builtin_trap();
        const auto again = qw::ui::canvas::appearance_font_size(fmt::format("/Helv {} Tf 0 g", *read));
        if (!again || *again != *read) __builtin_trap();
    } else if (!(points >= 6 && points <= 12)) {
        __builtin_trap();
    }
    return 0;
}
