// Packing of 8-bit RGBA pixels into grey or RGB samples and a soft mask.
#include "internal.hpp"

namespace qw::create {

cos::Dictionary detail::soft_mask_dictionary(std::uint32_t width, std::uint32_t height) {
    cos::Dictionary mask;
    mask.set("Type", cos::Object::name("XObject"));
    mask.set("Subtype", cos::Object::name("Image"));
    mask.set("Width", cos::Object(std::int64_t{width}));
    mask.set("Height", cos::Object(std::int64_t{height}));
    mask.set("ColorSpace", cos::Object::name("DeviceGray"));
    mask.set("BitsPerComponent", cos::Object(8));
    return mask;
}

// Drops what the pixels don't need: colour if each pixel has equal red, green and blue, and the
// mask if each alpha is 255. The pixel count comes from the size of rgba, not from width and
// height, so the caller must pass sizes that agree.
ImportedImage image_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                              double dpi_x, double dpi_y) {
    const std::size_t count = rgba.size() / 4;
    bool grey = true, opaque = true;
    // Both scans stop at the first pixel that settles the question.
    for (std::size_t i = 0; i < count && grey; ++i) {
        const std::uint8_t* px = rgba.data() + i * 4;
        grey = px[0] == px[1] && px[1] == px[2];
    }
    for (std::size_t i = 0; i < count && opaque; ++i) opaque = rgba[i * 4 + 3] == 255;
    ImportedImage image;
    const int colour_bytes = grey ? 1 : 3;
    image.data.resize(count * colour_bytes);
    for (std::size_t i = 0; i < count; ++i) {
        // Grey keeps just the red byte: (7, 7, 7, 255) is stored as 7, while (7, 8, 7, 255) makes
        // the whole image RGB.
        for (int c = 0; c < colour_bytes; ++c) image.data[i * colour_bytes + c] = rgba[i * 4 + c];
    }
    image.dictionary = detail::colour_dictionary(grey ? "DeviceGray" : "DeviceRGB", 8);
    // One pixel below 255 is enough to need a mask of the full size.
    if (!opaque) {
        Bytes alpha(count);
        for (std::size_t i = 0; i < count; ++i) alpha[i] = rgba[i * 4 + 3];
        image.soft_mask.emplace(detail::soft_mask_dictionary(width, height), std::move(alpha));
    }
    image.width = width;
    image.height = height;
    image.dpi_x = dpi_x;
    image.dpi_y = dpi_y;
    return image;
}

}  // namespace qw::create
