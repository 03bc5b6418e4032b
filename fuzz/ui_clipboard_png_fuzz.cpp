// A clipboard PNG from another program: what decodes is encoded again and decodes to the same
// pixels.
// fuzz-deps: qw::ui_internal
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/clipboard_x11.hpp"
#include "quirewell/create/extract.hpp"

// Decodes the input as a PNG, checks that the buffer fits its dimensions, splits it into colour
// and alpha planes for the encoder, and decodes the result again. Once the first decode succeeds,
// any failure or difference traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::ui;
    const auto image = clipboard::decode_png(std::span(data, size));
    if (!image) return 0;
    if (image->width == 0 || image->height == 0 || image->rgba.size() != image->width * image->height * 4)
        __builtin_trap();
    const std::size_t pixels = image->rgba.size() / 4;
    std::vector<std::uint8_t> rgb(pixels * 3), alpha(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Pixel 2 has its colour in rgba bytes 8 to 10 and its alpha in byte 11; the colour goes
        // to rgb bytes 6 to 8.
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = image->rgba[i * 4 + k];
        alpha[i] = image->rgba[i * 4 + 3];
    }
    const auto png = qw::create::extract::encode_png(static_cast<std::uint32_t>(image->width),
                                                     static_cast<std::uint32_t>(image->height), rgb,
                                                     std::span<const std::uint8_t>(alpha), 1);
    if (!png) __builtin_trap();
    const auto again = clipboard::decode_png(*png);
    // Colour under zero alpha is compared too, so the encoder must keep it.
    if (!again || again->width != image->width || again->height != image->height || again->rgba != image->rgba)
        __builtin_trap();
    return 0;
}
