// PNG files decoded to 8-bit grey or RGB samples with alpha split off.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "internal.hpp"

namespace qw::create::detail {

namespace {

// Decodes a PNG held in memory through libpng, whose callbacks share one PngState for the input
// position and the error text. read_png owns all buffers and lends them to decode, which sets the
// jump target and makes the reading calls. On an error, on_error stores the message and jumps back
// into decode, which returns false for read_png to turn into an Error. After success, read_png
// separates colour from alpha and attaches a soft mask if some pixel isn't opaque.
struct PngState {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
    std::string error;
};

// libpng requires that an error handler doesn't return. The text is copied into the state first,
// so it is still there after the jump.
void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->error = message ? message : "damaged PNG file";
    png_longjmp(png, 1);
}

// Left empty on purpose: without a handler, libpng prints warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    // libpng expects exactly length bytes, so a short read must be an error. png_error doesn't
    // return, and comparing with the remainder avoids an overflowing at + length.
    if (state->data.size() - state->at < length) png_error(png, "truncated");
    std::memcpy(out, state->data.data() + state->at, length);
    state->at += length;
}

// Frees the libpng structures on each way out of read_png, including when creating info failed and
// it is still null.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The decoder proper; kept apart so no C++ object with a destructor lives across setjmp.
bool decode(PngReader& r, PngState& state, ImportedImage& image, std::vector<png_bytep>& rows, Bytes& pixels,
            int& channels, int& colour_type, bool& too_large) {
    // Returns zero when first called and non-zero when on_error jumps back. The target is valid
    // only while decode is running, so libpng calls that can fail while reading belong below this
    // line.
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &state, on_read);
    png_read_info(r.png, r.info);
    // Refuse before libpng sizes its own buffers: the 8-bit output, one to four bytes a pixel.
    const int in_type = png_get_color_type(r.png, r.info);
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    // A palette image has the colour bit set and counts as 3, or 4 with a tRNS chunk; grey with
    // tRNS counts as 2.
    const int out_channels = ((in_type & PNG_COLOR_MASK_COLOR) ? 3 : 1) +
                             (((in_type & PNG_COLOR_MASK_ALPHA) || trns) ? 1 : 0);
    if (!alloc_size({png_get_image_width(r.png, r.info), png_get_image_height(r.png, r.info),
                     static_cast<std::uint64_t>(out_channels)})) {
        too_large = true;
        return false;
    }
    png_set_expand(r.png);  // palette → RGB, low grey → 8 bits, tRNS → alpha
    png_set_strip_16(r.png);
    png_set_interlace_handling(r.png);
    // Must follow the transformation settings. From here on the getters describe the converted
    // output rather than the stored format.
    png_read_update_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    colour_type = png_get_color_type(r.png, r.info);
    channels = png_get_channels(r.png, r.info);
    const int bits = png_get_bit_depth(r.png, r.info);
    const std::uint64_t row_bytes = (std::uint64_t{width} * bits * channels + 7) / 8;
    const auto total = alloc_size({row_bytes, height});
    if (!total) {
        too_large = true;
        return false;
    }
    png_uint_32 res_x = 0, res_y = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER && res_x != 0 &&
        res_y != 0) {
        // The chunk counts pixels per metre and an inch is 0.0254 m, so 2835 becomes about 72 dpi.
        // Without a usable chunk the image keeps its initial values.
        image.dpi_x = res_x * 0.0254;
        image.dpi_y = res_y * 0.0254;
    }
    pixels.resize(*total);
    rows.resize(height);
    // The row pointers refer into pixels, which mustn't be resized until the image has been read.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * row_bytes;
    png_read_image(r.png, rows.data());
    // Reads the chunks after the pixel data; an error raised there also fails the whole decode.
    png_read_end(r.png, nullptr);
    image.width = width;
    image.height = height;
    return true;
}

}  // namespace

Result<ImportedImage> read_png(std::string_view name, std::span<const std::uint8_t> data) {
    // state comes before r so that it is destroyed after it, since libpng holds a pointer to it.
    PngState state{data};
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!r.png) return std::unexpected(Error::file(name, "out of memory"));
    r.info = png_create_info_struct(r.png);
    if (!r.info) return std::unexpected(Error::file(name, "out of memory"));
    ImportedImage image;
    std::vector<png_bytep> rows;
    Bytes pixels;
    int channels = 0, colour_type = 0;
    bool too_large = false;
    if (!decode(r, state, image, rows, pixels, channels, colour_type, too_large)) {
        if (too_large) return std::unexpected(Error::file(name, "image too large"));
        return std::unexpected(Error::file(name, state.error.empty() ? "damaged PNG file" : state.error));
    }
    int colour_bytes = 0;
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: colour_bytes = 1; break;
        case PNG_COLOR_TYPE_RGB: colour_bytes = 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: colour_bytes = 1; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: colour_bytes = 3; break;
        default: return std::unexpected(Error::file(name, "unexpected palette output"));
    }
    image.dictionary = colour_dictionary(colour_bytes == 1 ? "DeviceGray" : "DeviceRGB", 8);
    // Equal counts mean there is no alpha channel, so the decoded buffer already has the final
    // layout and can be moved.
    if (channels == colour_bytes) {
        image.data = std::move(pixels);
        return image;
    }
    const std::size_t count = std::size_t{image.width} * image.height;
    Bytes colour(count * colour_bytes), alpha(count);
    bool opaque = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* px = pixels.data() + i * channels;
        std::memcpy(colour.data() + i * colour_bytes, px, colour_bytes);
        // Alpha follows the colour bytes: px[1] for grey, px[3] for RGB.
        alpha[i] = px[colour_bytes];
        opaque = opaque && alpha[i] == 255;
    }
    image.data = std::move(colour);
    // An alpha plane of nothing but 255 has no effect, so no mask is attached.
    if (!opaque) {
        image.soft_mask.emplace(soft_mask_dictionary(image.width, image.height), std::move(alpha));
    }
    return image;
}

}  // namespace qw::create::detail
