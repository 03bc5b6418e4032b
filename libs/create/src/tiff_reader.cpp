// TIFF files through libtiff: every directory becomes one record.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <tiffio.h>

#include "internal.hpp"

namespace qw::create::detail {

namespace {

constexpr std::size_t kMaxTiffPages = 65536;  // a directory chain longer than this is damage

// The state behind libtiff's callbacks: a view of the file, the read position, and the first error
// since read_tiff last cleared it.
struct Source {
    std::span<const std::uint8_t> data;
    std::uint64_t at = 0;
    std::string error;
};

tmsize_t on_read(thandle_t h, void* out, tmsize_t size) {
    auto* s = static_cast<Source*>(h);
    // The position may lie past the end, because on_seek allows that; without this check the
    // subtraction below would wrap.
    if (size < 0 || s->at >= s->data.size()) return 0;
    // Short reads are normal at the end: with 10 bytes, position 8 and a request for 4, this
    // copies 2 and returns 2.
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), s->data.size() - s->at);
    std::memcpy(out, s->data.data() + s->at, n);
    s->at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t on_write(thandle_t, void*, tmsize_t) { return 0; }
// Moves the position without comparing it with the file size; a later read past the end returns 0.
// If the sum overflows, the position stays as it was and the call reports failure.
toff_t on_seek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<Source*>(h);
    std::uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->data.size() : 0;
    std::uint64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) return static_cast<toff_t>(-1);
    s->at = target;
    return target;
}
// Nothing to release, since the bytes belong to the caller of read_tiff.
int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return static_cast<Source*>(h)->data.size(); }
// Declines mapping, so libtiff goes through on_read and on_seek.
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

// Keeps the first message and drops later ones until the text is cleared. Text beyond 511
// characters is cut. A nonzero return tells libtiff the message is handled, so it does not reach
// the global handler that prints it.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* s = static_cast<Source*>(user);
    if (s->error.empty()) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        s->error = buffer;
    }
    return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The first five, Gray to Cmyk, can be imported; read_directory refuses the others by name.
enum class Colour { Gray, GrayA, Rgb, Rgba, Cmyk, Cmyka, Palette, YCbCr, CieLab, Other };

// Our names for the colour types, used in messages.
std::string_view colour_name(Colour c) {
    switch (c) {
        case Colour::Gray: return "Gray";
        case Colour::GrayA: return "GrayA";
        case Colour::Rgb: return "RGB";
        case Colour::Rgba: return "RGBA";
        case Colour::Cmyk: return "CMYK";
        case Colour::Cmyka: return "CMYKA";
        case Colour::Palette: return "Palette";
        case Colour::YCbCr: return "YCbCr";
        case Colour::CieLab: return "CIELab";
        case Colour::Other: break;
    }
    return "MultiBand";
}

// The sample count decides between variants of one photometric value: RGB with 3 samples is Rgb,
// with 4 Rgba, and with 5 Other, which messages call MultiBand.
Colour colour_type(std::uint16_t photometric, std::uint16_t samples) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            return samples == 1 ? Colour::Gray : samples == 2 ? Colour::GrayA : Colour::Other;
        case PHOTOMETRIC_RGB: return samples == 3 ? Colour::Rgb : samples == 4 ? Colour::Rgba : Colour::Other;
        case PHOTOMETRIC_PALETTE: return Colour::Palette;
        case PHOTOMETRIC_SEPARATED:
            return samples == 4 ? Colour::Cmyk : samples == 5 ? Colour::Cmyka : Colour::Other;
        case PHOTOMETRIC_YCBCR: return Colour::YCbCr;
        case PHOTOMETRIC_CIELAB: return Colour::CieLab;
        default: return Colour::Other;
    }
}

// Converts to dots per inch: 118.11 per centimetre becomes about 300. Values that are not finite
// or are below 1 are replaced with 72.
double resolution(TIFF* tif, ttag_t tag, bool centimetres) {
    float value = 0;
    double dpi = TIFFGetField(tif, tag, &value) ? static_cast<double>(value) : 72.0;
    if (centimetres) dpi *= 2.54;
    return std::isfinite(dpi) && dpi >= 1 ? dpi : 72.0;
}

// Interleaved samples at the file's bit depth, rows padded to whole bytes.
Result<Bytes> read_samples(TIFF* tif, Source& src, std::string_view name, std::uint32_t width, std::uint32_t height,
                           std::uint16_t samples, std::uint16_t bits, std::uint64_t row_bytes) {
    // Prefers libtiff's own message, when on_error has stored one, to the general text.
    const auto fail = [&] { return std::unexpected(Error::file(name, src.error.empty() ? "damaged TIFF file" : src.error)); };
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // With one sample, separate planes and interleaved data are the same thing, so the simpler
    // path is taken.
    const bool separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
    const std::uint16_t planes = separate ? samples : 1;
    // Rows round up to whole bytes: 10 one-bit samples take (10 + 7) / 8 = 2 bytes.
    const std::uint64_t plane_row = separate ? (std::uint64_t{width} * bits + 7) / 8 : row_bytes;
    const std::uint64_t sample_bytes = bits / 8;  // separate planes need whole-byte samples
    if (separate && bits % 8 != 0) return std::unexpected(Error::file(name, "this TIFF layout isn't supported"));
    // read_directory has already checked this product with alloc_size, so it neither wraps nor
    // passes the limit.
    Bytes out(row_bytes * height);
    Bytes plane(plane_row * height);
    // Interleaved data needs one pass, written straight into out. Separate data takes one pass per
    // sample, through plane.
    for (std::uint16_t s = 0; s < planes; ++s) {
        std::uint8_t* target = separate ? plane.data() : out.data();
        if (TIFFIsTiled(tif)) {
            std::uint32_t tw = 0, th = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
            const tmsize_t tile_size = TIFFTileSize(tif);
            if (tw == 0 || th == 0 || tile_size <= 0) return fail();
            const std::uint64_t tile_row = (std::uint64_t{tw} * bits * (separate ? 1 : samples) + 7) / 8;
            // The copy below reads th rows of tile_row bytes, so they must fit in the size libtiff
            // reports for a tile.
            if (!alloc_size({tile_row, th}) || tile_row * th > static_cast<std::uint64_t>(tile_size)) return fail();
            Bytes tile(static_cast<std::size_t>(tile_size));
            for (std::uint32_t y = 0; y < height; y += th) {
                for (std::uint32_t x = 0; x < width; x += tw) {
                    if (TIFFReadTile(tif, tile.data(), x, y, 0, s) < 0) return fail();
                    const std::uint64_t bit_x = std::uint64_t{x} * bits * (separate ? 1 : samples);
                    // The copy works in whole bytes, so a tile that begins inside a byte is
                    // refused: at one bit per pixel, x = 12 would start at bit 12.
                    if (bit_x % 8 != 0) return std::unexpected(Error::file(name, "this TIFF layout isn't supported"));
                    // Tiles at the right edge reach past the image. For 8-bit RGB, 100 pixels wide
                    // with 64-pixel tiles, the second tile starts at byte 192 of a 300-byte row,
                    // so 108 of its 192 bytes are copied. The loop over r cuts the bottom edge in
                    // the same way.
                    const std::uint64_t copy = std::min(tile_row, plane_row - bit_x / 8);
                    for (std::uint32_t r = 0; r < th && y + r < height; ++r)
                        std::memcpy(target + (y + r) * plane_row + bit_x / 8, tile.data() + r * tile_row, copy);
                }
            }
        } else {
            const tmsize_t scan = TIFFScanlineSize(tif);
            // A scanline shorter than the expected row would let the copy below read past the line
            // buffer.
            if (scan <= 0 || static_cast<std::uint64_t>(scan) < plane_row) return fail();
            Bytes line(static_cast<std::size_t>(scan));
            // Rows are read in rising order, which compressed strips need because they can't be
            // entered in the middle.
            for (std::uint32_t y = 0; y < height; ++y) {
                if (TIFFReadScanline(tif, line.data(), y, s) < 0) return fail();
                std::memcpy(target + y * plane_row, line.data(), plane_row);
            }
        }
        if (separate) {
            // Puts this plane's samples into their slots of the interleaved result: with 3 samples
            // of one byte, pixel 2 of plane 1 goes to byte 2 × 3 + 1 = 7.
            for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i)
                std::memcpy(out.data() + (i * samples + s) * sample_bytes, plane.data() + i * sample_bytes, sample_bytes);
        }
    }
    return out;
}

// Turns the current directory into one image: read the tags, refuse what can't be handled, fetch
// the samples, bring them to 8 bits, correct the polarity, then split off alpha if there is some.
// The checks come before read_samples because its buffer sizes depend on them.
Result<ImportedImage> read_directory(TIFF* tif, Source& src, std::string_view name) {
    std::uint32_t width = 0, height = 0;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, samples = 1, bits = 1, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    // The colour type has no default to fall back on, so a missing tag is an error.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return std::unexpected(Error::file(name, "a TIFF image without a colour type"));
    const Colour colour = colour_type(photometric, samples);

    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double dpi_x = resolution(tif, TIFFTAG_XRESOLUTION, unit == RESUNIT_CENTIMETER);
    const double dpi_y = resolution(tif, TIFFTAG_YRESOLUTION, unit == RESUNIT_CENTIMETER);

    if (format != SAMPLEFORMAT_UINT || bits > 16)
        return std::unexpected(Error::file(name, "this TIFF sample format isn't supported"));
    // One-bit grey stays packed, eight pixels to a byte, and keeps BitsPerComponent 1.
    const bool bilevel = colour == Colour::Gray && bits == 1;
    const bool supported = bilevel || ((bits == 8 || bits == 16) && (colour == Colour::Gray || colour == Colour::GrayA ||
                                                                       colour == Colour::Rgb || colour == Colour::Rgba ||
                                                                       colour == Colour::Cmyk));
    if (!supported)
        return std::unexpected(
            Error::file(name, fmt::format("{}({}) TIFF images aren't supported yet", colour_name(colour), bits)));
    if (width == 0 || height == 0) return std::unexpected(Error::file(name, "a TIFF image without size"));

    const std::uint64_t row_bytes = (std::uint64_t{width} * bits * samples + 7) / 8;
    // The factor of two leaves room for a second buffer as large as the samples, so an image may
    // use at most half of kMaxCodecAlloc.
    if (!alloc_size({row_bytes, height}) || !alloc_size({row_bytes, height, 2}))
        return std::unexpected(Error::file(name, "image too large"));
    auto raw = read_samples(tif, src, name, width, height, samples, bits, row_bytes);
    if (!raw) return std::unexpected(std::move(raw.error()));
    Bytes samples8;
    if (bits == 16) {
        const std::size_t n = raw->size() / 2;
        samples8.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint16_t v;
            // libtiff delivers 16-bit samples in the machine's byte order, so the shift picks the
            // high byte on either kind of machine: 0xABCD becomes 0xAB.
            std::memcpy(&v, raw->data() + i * 2, 2);
            samples8[i] = static_cast<std::uint8_t>(v >> 8);
        }
    } else {
        samples8 = std::move(*raw);
    }
    if (photometric == PHOTOMETRIC_MINISWHITE) {
        // Stored white-is-zero: invert the grey samples so scans are not negatives.
        const std::size_t step = colour == Colour::GrayA ? 2 : 1;
        // A step of 2 skips the alpha bytes, which are not inverted. In bilevel data one byte
        // flips eight pixels at once.
        for (std::size_t i = 0; i < samples8.size(); i += step) samples8[i] = static_cast<std::uint8_t>(~samples8[i]);
    }

    if (colour == Colour::GrayA || colour == Colour::Rgba) {
        const std::size_t count = std::size_t{width} * height;
        Bytes rgba;
        if (colour == Colour::GrayA) {
            rgba.resize(count * 4);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t g = samples8[i * 2];
                // Equal red, green and blue let image_from_rgba find the image grey and pack it
                // back to one byte per pixel, with the alpha as its mask.
                rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = g;
                rgba[i * 4 + 3] = samples8[i * 2 + 1];
            }
        } else {
            rgba = std::move(samples8);
        }
        return image_from_rgba(rgba, width, height, dpi_x, dpi_y);
    }
    ImportedImage image;
    image.dictionary = colour_dictionary(colour == Colour::Gray  ? "DeviceGray"
                                         : colour == Colour::Rgb ? "DeviceRGB"
                                                                 : "DeviceCMYK",
                                         bilevel ? 1 : 8);
    image.data = std::move(samples8);
    image.width = width;
    image.height = height;
    image.dpi_x = dpi_x;
    image.dpi_y = dpi_y;
    return image;
}

}  // namespace

// Opens the bytes through the callbacks above and reads directory after directory. One unreadable
// directory fails the whole file, and pages already read are dropped.
Result<std::vector<ImportedImage>> read_tiff(std::string_view name, std::span<const std::uint8_t> data) {
    // Declared first so that it is destroyed last: libtiff holds a pointer to it until the handle
    // is closed.
    Source src{data};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxCodecAlloc));
    // The handler is set through the options, so errors raised while the file is being opened are
    // caught as well.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &src);
    // A string_view need not end in a null byte, and libtiff expects a C string.
    const std::string tiff_name(name);
    // In the mode, r means read and m turns memory mapping off.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt(tiff_name.c_str(), "rm", &src, on_read, on_write,
                                                            on_seek, on_close, on_size, on_map, on_unmap,
                                                            options.get()));
    if (!tif) return std::unexpected(Error::file(name, src.error.empty() ? "damaged TIFF file" : src.error));
    std::vector<ImportedImage> images;
    while (true) {
        // Forgets messages from opening or from the previous step, so that an error is not blamed
        // on the wrong directory.
        src.error.clear();
        auto image = read_directory(tif.get(), src, name);
        if (!image) return std::unexpected(std::move(image.error()));
        images.push_back(std::move(*image));
        // At the limit the loop stops, and the pages read so far are returned without an error.
        if (images.size() >= kMaxTiffPages) break;
        src.error.clear();
        // A zero result means either the end of the chain or a damaged next directory. Only the
        // stored message tells them apart, which is why it is cleared just before.
        if (!TIFFReadDirectory(tif.get())) {
            if (!src.error.empty()) return std::unexpected(Error::file(name, src.error));
            break;
        }
    }
    return images;
}

}  // namespace qw::create::detail
