// The SVG entry of the renderer on arbitrary bytes; the first byte picks the pixel size. A drawing
// read is that size, four bytes a pixel; a refusal says why.
// fuzz-deps: qw::render
#include <cstddef>
#include <cstdint>

#include "quirewell/render/svg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int pixels = 1 + data[0] % 48;
    const auto image = qw::render::rasterize_svg({data + 1, size - 1}, pixels);
    if (image ? image->width != pixels || image->height != pixels ||
                    image->rgba.size() != static_cast<std::size_t>(pixels) * pixels * 4
              : image.error().empty())
        __builtin_trap();
    return 0;
}
