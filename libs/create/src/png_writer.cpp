// 8-bit truecolour PNG files on libpng: IHDR, IDAT and IEND only.
#include <algorithm>
#include <csetjmp>

#include <png.h>

#include "quirewell/create/extract.hpp"

namespace qw::create::extract {

namespace {

// Raises the two side limits in write(), since libpng would otherwise refuse a wide image even
// though the format allows it.
constexpr png_uint_32 kMaxPngSide = 0x7FFFFFFF;  // the format's own limit, above libpng's default of a million

struct WriteState {
    std::vector<std::uint8_t> out;
    std::string error;
    std::string warning;
};

// Saves the message, then jumps back to the setjmp in write(). libpng requires its error handler
// not to return.
void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    state->error = message;
    png_longjmp(png, 1);
}

// Only the first warning is kept; encode_png adds it to the error text if the write fails
// afterwards.
void on_warning(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    if (state->warning.empty()) state->warning = message;
}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->out.insert(state->out.end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush. The function must still be passed: with a
// null one libpng falls back to its own flush, which treats the I/O pointer as a FILE*.
void on_flush(png_structp) {}

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Covers the early returns of encode_png too: png may be null, which libpng ignores, and info
    // may not have been created yet.
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// Runs inside setjmp; nothing here owns memory that a longjmp would leak.
bool write(PngWriter& w, WriteState& state, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgb,
           const std::uint8_t* alpha, int level, std::vector<std::uint8_t>& row) {
    // An error in one of the calls below lands here a second time. The message survives because it
    // lives in encode_png's frame, not in this one.
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_set_write_fn(w.png, &state, on_write, on_flush);
    png_set_user_limits(w.png, kMaxPngSide, kMaxPngSide);
    // A negative level leaves libpng's default in place, and 12 becomes 9.
    if (level >= 0) png_set_compression_level(w.png, std::min(level, 9));
    png_set_IHDR(w.png, w.info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    // Widened before multiplying, because three times a width near the limit does not fit 32 bits.
    const std::size_t stride = std::size_t{width} * 3;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = rgb + y * stride;
        if (!alpha) {
            png_write_row(w.png, const_cast<png_bytep>(src));
            continue;
        }
        // Colour and alpha arrive as separate planes and are interleaved here: for x = 1,
        // src[3..5] and a[1] become row[4..7].
        const std::uint8_t* a = alpha + std::size_t{y} * width;
        for (std::size_t x = 0; x < width; ++x) {
            row[4 * x] = src[3 * x];
            row[4 * x + 1] = src[3 * x + 1];
            row[4 * x + 2] = src[3 * x + 2];
            row[4 * x + 3] = a[x];
        }
        png_write_row(w.png, row.data());
    }
    png_write_end(w.png, nullptr);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgb,
                                             std::optional<std::span<const std::uint8_t>> alpha, int level) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Counts the whole pixels that both planes can supply. A 2 × 2 image needs 4: with 11 colour
    // bytes, 11 / 3 = 3, so it is refused. Surplus bytes are ignored.
    const std::uint64_t available = alpha ? std::min<std::uint64_t>(alpha->size(), rgb.size() / 3) : rgb.size() / 3;
    if (available < pixels) return std::unexpected(Error::text("the pixel data is shorter than the image size"));
    WriteState state;
    PngWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!w.png) return std::unexpected(Error::text("the PNG encoder could not start"));
    w.info = png_create_info_struct(w.png);
    if (!w.info) return std::unexpected(Error::text("the PNG encoder could not start"));
    // Allocated out here so that a jump out of write() cannot skip its destructor. Without alpha
    // the rows go out straight from rgb and this stays empty.
    std::vector<std::uint8_t> row(alpha ? std::size_t{width} * 4 : 0);
    if (!write(w, state, width, height, rgb.data(), alpha ? alpha->data() : nullptr, level, row)) {
        std::string message = state.error.empty() ? "the PNG encoder failed" : state.error;
        if (!state.warning.empty()) message += ": " + state.warning;
        return std::unexpected(Error::text(message));
    }
    // The explicit move matters: a member of a local is not moved implicitly, so the whole file
    // would be copied.
    return std::move(state.out);
}

}  // namespace qw::create::extract
