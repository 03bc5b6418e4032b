// PNG, JPEG and TIFF files from rendered page pixels (RGBA, colour premultiplied by alpha).
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <jpeglib.h>

#include "quirewell/engine/export.hpp"

namespace qw::engine {

namespace {

constexpr std::string_view kShortPixels = "the pixel data is shorter than the image size";

// width × height × 4 in 64-bit arithmetic; none when even that overflows.
std::optional<std::uint64_t> rgba_bytes(std::uint32_t width, std::uint32_t height) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &bytes)) return std::nullopt;
    // Two 32-bit factors fit in 64 bits, so it is this ×4 that can overflow: 2³¹ × 2³¹ × 4 is
    // already 2⁶⁴.
    if (__builtin_mul_overflow(bytes, std::uint64_t{4}, &bytes)) return std::nullopt;
    return bytes;
}

// Returns the error, or nothing when the pixels will do. A longer buffer passes and its tail is
// ignored; a zero width or height needs no bytes and passes too, so a caller that can't take an
// empty image has to refuse it itself.
std::optional<Error> check_pixels(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels) {
    const std::optional<std::uint64_t> needed = rgba_bytes(width, height);
    if (!needed || pixels.size() < *needed) return Error::other(std::string(kShortPixels), Cause::InvalidArgument);
    return std::nullopt;
}

// Composites a premultiplied pixel over white: c + (255 − a), at most 255.
void flatten_row(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t width) {
    // Half-transparent red, stored as 128, 0, 0, 128, has white = 127 and becomes 255, 127, 127.
    // The cap matters only for a pixel whose colour exceeds its alpha, where the sum would
    // otherwise wrap in eight bits.
    for (std::size_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const unsigned white = 255u - rgba[3];
        rgb[0] = static_cast<std::uint8_t>(std::min(255u, rgba[0] + white));
        rgb[1] = static_cast<std::uint8_t>(std::min(255u, rgba[1] + white));
        rgb[2] = static_cast<std::uint8_t>(std::min(255u, rgba[2] + white));
    }
}

// Divides by alpha, so `a` must not be 0. Adding a / 2 rounds to nearest: c = 64, a = 128 gives
// (16320 + 64) / 128 = 128. The cap catches a colour larger than its alpha.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>(std::min(255u, (c * 255u + a / 2u) / a));
}

// ---- JPEG ----

struct JpegErrors {
    // Must stay the first member: jpeg_error_exit gets only a pointer to this manager and casts it
    // back to the whole JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    std::string message;
};

// libjpeg requires that its error_exit never return. The message is copied out first, then control
// jumps back to the setjmp in run_jpeg, past the libjpeg frames in between.
void jpeg_error_exit(j_common_ptr info) {
    auto* self = reinterpret_cast<JpegErrors*>(info->err);
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    self->message = text;
    std::longjmp(self->jump, 1);
}

// Takes the place of the libjpeg default that writes warnings and trace messages to stderr.
void jpeg_silent(j_common_ptr, int) {}

// Everything the encoder touches after setjmp lives here, outside the jump's reach.
struct JpegState {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    // Null with size 0 makes jpeg_mem_dest allocate the output buffer itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> row;
    // Set once jpeg_create_compress has returned, so the destructor doesn't destroy an encoder
    // that was never set up.
    bool created = false;
    bool ok = false;

    ~JpegState() {
        if (created) jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

void run_jpeg(JpegState& s, std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels, int quality) {
    // The first pass gets 0 and goes on. An error in any libjpeg call below lands here again with
    // 1 and returns, leaving `ok` false. It has to precede those calls, since the jump needs a
    // filled-in buffer.
    if (setjmp(s.errors.jump)) return;
    // The defaults go in first because jpeg_std_error would overwrite the two handlers set next.
    // All three lines precede jpeg_create_compress, which can already report an error.
    s.info.err = jpeg_std_error(&s.errors.manager);
    s.errors.manager.error_exit = jpeg_error_exit;
    s.errors.manager.emit_message = jpeg_silent;
    jpeg_create_compress(&s.info);
    s.created = true;
    jpeg_mem_dest(&s.info, &s.buffer, &s.size);
    s.info.image_width = width;
    s.info.image_height = height;
    s.info.input_components = 3;
    s.info.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, so that must be set before. Quality, sampling and
    // density come after it, or they would be reset.
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, quality, TRUE);
    // One sample per pixel for each component keeps colour at full resolution; the default would
    // halve it both ways.
    for (int i = 0; i < s.info.num_components; ++i) {
        s.info.comp_info[i].h_samp_factor = 1;
        s.info.comp_info[i].v_samp_factor = 1;
    }
    s.info.write_JFIF_header = TRUE;
    // Unit 0 with 1:1 states only that pixels are square and claims no dots per inch.
    s.info.density_unit = 0;
    s.info.X_density = 1;
    s.info.Y_density = 1;
    s.info.write_Adobe_marker = FALSE;
    jpeg_start_compress(&s.info, TRUE);
    const std::size_t stride = std::size_t{width} * 4;
    s.row.resize(std::size_t{width} * 3);
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own
    // and one row buffer serves the whole image.
    while (s.info.next_scanline < s.info.image_height) {
        flatten_row(pixels + s.info.next_scanline * stride, s.row.data(), width);
        JSAMPROW rows[1] = {s.row.data()};
        jpeg_write_scanlines(&s.info, rows, 1);
    }
    jpeg_finish_compress(&s.info);
    // Comes last because finishing, which flushes the data and sets `size`, can fail and jump as
    // well.
    s.ok = true;
}

// ---- TIFF ----

enum TiffType : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// Written out as twelve bytes: two each for tag and type, four each for count and value.
struct TiffEntry {
    std::uint16_t tag;
    TiffType type;
    std::uint32_t count;
    std::uint32_t value;  // the value itself when it fits in four bytes, else its offset
};

// Writes at a moving pointer, byte by byte, so neither the machine's byte order nor alignment
// matters. It checks no bounds: the caller must have sized the buffer.
class LittleEndian {
public:
    explicit LittleEndian(std::uint8_t* at) : at_(at) {}
    void u16(std::uint16_t v) {
        *at_++ = static_cast<std::uint8_t>(v);
        *at_++ = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }

private:
    std::uint8_t* at_;
};

}  // namespace

// Rounds up, so a full strip holds at least kTiffStripBytes; were that 1000, rows of 300 bytes
// would go 4 to a strip. The result is never 0, which lets encode_tiff divide by it, and the
// minimum row of 1 covers a zero width.
std::uint64_t tiff_rows_per_strip(std::uint32_t width) {
    const std::uint64_t row = std::max<std::uint64_t>(std::uint64_t{width} * 3, 1);
    if (row > kTiffStripBytes) return 1;
    return (kTiffStripBytes + row - 1) / row;
}

ExportResult<EncodedImage> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                                      int level) {
    if (auto refused = check_pixels(width, height, pixels)) return std::unexpected(*refused);
    // check_pixels has shown that count × 4 bytes exist in memory, so neither this cast nor count
    // * 3 below can overflow.
    const std::size_t count = static_cast<std::size_t>(std::uint64_t{width} * height);
    std::vector<std::uint8_t> rgb(count * 3);
    std::vector<std::uint8_t> alpha(count);
    const std::uint8_t* p = pixels.data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const std::uint8_t a = p[3];
        alpha[i] = a;
        // PNG stores colour not multiplied by alpha. Opaque pixels are the same either way, and
        // alpha 0 must not reach the division in unpremultiply.
        if (a == 0 || a == 255) {
            rgb[3 * i] = p[0], rgb[3 * i + 1] = p[1], rgb[3 * i + 2] = p[2];
        } else {
            rgb[3 * i] = unpremultiply(p[0], a);
            rgb[3 * i + 1] = unpremultiply(p[1], a);
            rgb[3 * i + 2] = unpremultiply(p[2], a);
        }
    }
    auto png = create::extract::encode_png(width, height, rgb, std::span<const std::uint8_t>(alpha), level);
    if (!png) return std::unexpected(Error::create(std::move(png.error())));
    return std::move(*png);
}

ExportResult<EncodedImage> encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                                       std::uint8_t quality) {
    if (auto refused = check_pixels(width, height, pixels)) return std::unexpected(*refused);
    JpegState state;
    // libjpeg itself refuses empty or oversized images, and its message becomes the error below.
    // Quality is held to 1–100, so 0 becomes 1 and 200 becomes 100.
    run_jpeg(state, width, height, pixels.data(), std::clamp<int>(quality, 1, 100));
    if (!state.ok)
        return std::unexpected(Error::other(state.errors.message.empty() ? "the JPEG encoder failed" : state.errors.message,
                                            Cause::Failed));
    return EncodedImage(state.buffer, state.buffer + state.size);
}

ExportResult<EncodedImage> encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels) {
    if (auto refused = check_pixels(width, height, pixels)) return std::unexpected(*refused);
    if (width == 0 || height == 0)
        return std::unexpected(
            Error::other(fmt::format("a TIFF image can't be {} × {} pixels", width, height), Cause::InvalidArgument));
    const std::uint64_t row = std::uint64_t{width} * 3;
    const std::uint64_t rows_per_strip = tiff_rows_per_strip(width);
    // Rounds up for a shorter last strip: 10 rows at 4 per strip make 3 strips.
    const std::uint64_t strips = (height + rows_per_strip - 1) / rows_per_strip;

    constexpr std::uint32_t kTags = 14;
    constexpr std::uint64_t kIfd = 8;
    // Entry count, 14 entries of 12 bytes and the link to the next directory end at 8 + 2 + 168 +
    // 4 = 182. The blocks after it then start at 182, 188, 194, 202 and 210, and the pixels at 210
    // for one strip or 234 for three.
    const std::uint64_t ifd_end = kIfd + 2 + kTags * 12 + 4;
    const std::uint64_t bits_at = ifd_end, format_at = bits_at + 6, xres_at = format_at + 6, yres_at = xres_at + 8;
    const std::uint64_t offsets_at = yres_at + 8;
    const std::uint64_t table = strips > 1 ? strips * 4 : 0;  // one strip keeps its values in the entries
    const std::uint64_t counts_at = offsets_at + table;
    const std::uint64_t data_at = counts_at + table;
    // The data must end within the 4 GiB that 32-bit offsets reach; each step stays within 64 bits.
    if (row > kMaxTiffBytes || height > kMaxTiffBytes / row || data_at + row * height > kMaxTiffBytes)
        return std::unexpected(
            Error::other(fmt::format("a {} × {} image is too large for a TIFF file", width, height), Cause::Limit));
    const std::uint64_t total = data_at + row * height;

    EncodedImage out(static_cast<std::size_t>(total));
    std::uint8_t* base = out.data();
    base[0] = 'I', base[1] = 'I';
    LittleEndian(base + 2).u16(42);
    LittleEndian(base + 4).u32(static_cast<std::uint32_t>(kIfd));

    const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
    const std::uint64_t full_strip = rows_per_strip * row;
    // Whatever the full strips leave: 10 rows of 300 bytes at 4 per strip give 3000 − 2 × 1200 =
    // 600.
    const std::uint64_t last_strip = row * height - (strips - 1) * full_strip;
    // TIFF wants the entries in ascending tag order. Keep kTags equal to their number, as the
    // offsets above are computed from it.
    const TiffEntry entries[kTags] = {
        {256, kLong, 1, width},                                  // ImageWidth
        {257, kLong, 1, height},                                 // ImageLength
        {258, kShort, 3, u32(bits_at)},                          // BitsPerSample
        {259, kShort, 1, 1},                                     // Compression: none
        {262, kShort, 1, 2},                                     // PhotometricInterpretation: RGB
        {273, kLong, u32(strips), u32(strips > 1 ? offsets_at : data_at)},  // StripOffsets
        {277, kShort, 1, 3},                                     // SamplesPerPixel
        {278, kLong, 1, u32(rows_per_strip)},                    // RowsPerStrip
        {279, kLong, u32(strips), u32(strips > 1 ? counts_at : last_strip)},  // StripByteCounts
        {282, kRational, 1, u32(xres_at)},                       // XResolution
        {283, kRational, 1, u32(yres_at)},                       // YResolution
        {296, kShort, 1, 1},                                     // ResolutionUnit: none
        {317, kShort, 1, 1},                                     // Predictor: none
        {339, kShort, 3, u32(format_at)},                        // SampleFormat: unsigned
    };
    LittleEndian ifd(base + kIfd);
    ifd.u16(kTags);
    for (const TiffEntry& e : entries) {
        ifd.u16(e.tag);
        ifd.u16(e.type);
        ifd.u32(e.count);
        // A single short sits in the first two bytes of the value field, the rest being padding.
        // Three shorts take six bytes and don't fit, so those entries hold an offset.
        if (e.type == kShort && e.count == 1) {
            ifd.u16(static_cast<std::uint16_t>(e.value));
            ifd.u16(0);
        } else {
            ifd.u32(e.value);
        }
    }
    ifd.u32(0);  // no further image
    LittleEndian bits(base + bits_at);
    for (int i = 0; i < 3; ++i) bits.u16(8);
    LittleEndian format(base + format_at);
    for (int i = 0; i < 3; ++i) format.u16(1);
    LittleEndian resolution(base + xres_at);
    for (int i = 0; i < 4; ++i) resolution.u32(1);  // 1/1 twice
    if (strips > 1) {
        LittleEndian offsets(base + offsets_at), counts(base + counts_at);
        for (std::uint64_t s = 0; s < strips; ++s) {
            offsets.u32(u32(data_at + s * full_strip));
            counts.u32(u32(s + 1 < strips ? full_strip : last_strip));
        }
    }
    std::uint8_t* rgb = base + data_at;
    const std::size_t stride = std::size_t{width} * 4;
    // Strips follow one another without gaps, so rows can be written straight through, regardless
    // of strip borders.
    for (std::uint32_t y = 0; y < height; ++y) flatten_row(pixels.data() + y * stride, rgb + y * row, width);
    return out;
}

}  // namespace qw::engine
