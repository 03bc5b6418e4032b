// The SVG entry of the renderer on arbitrary bytes; the first byte picks the pixel size.
// fuzz-deps: qw::render
#include <cstddef>
#include <cstdint>

#include "quirewell/render/svg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int pixels = 1 + data[0] % 48;
    (void)qw::render::rasterize_svg({data + 1, size - 1}, pixels);
    return 0;
}
