// Feeds the page-image encoders a width, a height, a format, a quality and pixels from the fuzz
// bytes: byte 0 the format, byte 1 the quality, bytes 2-3 and 4-5 the width and height (little
// endian), the rest the pixels, whatever their length. A PNG or TIFF made is checked for its size.
// fuzz-deps: qw::engine
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quirewell/engine/export.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::engine;
    if (size < 6) return 0;
    const std::uint32_t width = data[2] | data[3] << 8;
    const std::uint32_t height = data[4] | data[5] << 8;
    const std::span<const std::uint8_t> pixels(data + 6, size - 6);
    switch (image_format_from(data[0] % 3)) {
        case ImageFormat::Png: {
            auto png = encode_png(width, height, pixels);
            if (png && png->size() < 8) std::abort();
            break;
        }
        case ImageFormat::Jpeg: (void)encode_jpeg(width, height, pixels, data[1]); break;
        case ImageFormat::Tiff: {
            auto tiff = encode_tiff(width, height, pixels);
            if (tiff && tiff->size() < std::uint64_t{width} * height * 3) std::abort();
            break;
        }
    }
    return 0;
}
