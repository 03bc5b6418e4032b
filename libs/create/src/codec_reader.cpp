// BMP (read by hand) and GIF (giflib, first frame) decoded to RGBA and packed.
#include <array>
#include <cstring>
#include <memory>
#include <limits>

#include <fmt/format.h>
#include <gif_lib.h>

#include "internal.hpp"

namespace qw::create::detail {

namespace {

// Turns the bytes of a BMP or GIF file, already in memory, into top-down RGBA rows of four bytes a
// pixel, which both readers hand to image_from_rgba. The BMP path gathers size, depth, masks and
// palette from the headers and checks them against the data, so its pixel loop can index rows
// without further bounds checks. The GIF path lets giflib pull bytes through gif_read from a
// GifSource and returns at the first image record. Both pass their dimensions through alloc_size
// before making a pixel buffer, and report failures as an Error carrying the file name.
std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) { return d[at] | (std::uint32_t{d[at + 1]} << 8); }
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) { return le16(d, at) | (le16(d, at + 2) << 16); }

// Scales a masked channel value to 8 bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // A zero mask marks an absent channel. This exit has to come first because __builtin_ctz(0) is
    // undefined and max would be a zero divisor.
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const std::uint32_t max = mask >> shift;
    // Adding max / 2 rounds to nearest, and the 64-bit product holds even a full 32-bit field.
    // With mask 0x7C00, shift is 10 and max 31, so a field of 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((std::uint64_t{(pixel & mask) >> shift} * 255 + max / 2) / max);
}

}  // namespace

Result<ImportedImage> read_bmp(std::string_view name, std::span<const std::uint8_t> d) {
    const auto damaged = [&] { return std::unexpected(Error::file(name, "damaged BMP file")); };
    // 26 bytes cover the 14-byte file header plus the 12-byte info header, the shorter of the two
    // layouts accepted below.
    if (d.size() < 26) return damaged();
    const std::uint32_t pixel_offset = le32(d, 10);
    const std::uint32_t header_size = le32(d, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = 0, colours_used = 0;
    std::size_t palette_at = 0, palette_entry = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (header_size == 12) {
        width = le16(d, 18);
        height = le16(d, 20);
        bpp = le16(d, 24);
        palette_at = 26;
        palette_entry = 3;
    } else if (header_size >= 40 && d.size() >= 54) {
        // Width and height are signed in this layout: a negative height means the rows run top to
        // bottom, and a negative width is refused further down.
        width = static_cast<std::int32_t>(le32(d, 18));
        height = static_cast<std::int32_t>(le32(d, 22));
        bpp = le16(d, 28);
        compression = le32(d, 30);
        colours_used = le32(d, 46);
        palette_at = 14 + std::size_t{header_size};
        if (compression == 3 || compression == 6) {
            const std::size_t count = compression == 6 ? 4 : 3;
            if (d.size() < 54 + count * 4) return damaged();
            // The masks start at byte 54 in both layouts, either inside a longer header or right
            // behind a 40-byte one. Only in the second case do they push the palette back.
            for (std::size_t i = 0; i < count; ++i) masks[i] = le32(d, 54 + i * 4);
            if (header_size >= 56 && d.size() >= 70) masks[3] = le32(d, 66);
            if (header_size == 40) palette_at += count * 4;
        }
    } else {
        return damaged();
    }
    if (compression != 0 && compression != 3 && compression != 6)
        return std::unexpected(Error::file(name, "compressed BMP images aren't supported yet"));
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return std::unexpected(Error::file(name, fmt::format("{}-bit BMP images aren't supported", bpp)));
    if ((compression == 3 || compression == 6) && bpp != 16 && bpp != 32) return damaged();
    const bool top_down = height < 0;
    // The negation is done in 64 bits because -2147483648 has no positive counterpart in 32.
    if (top_down) height = -height;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::uint32_t>::max() ||
        height > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(Error::file(name, "a BMP image without size"));
    const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const auto rgba_size = alloc_size({w, h, 4});
    if (!rgba_size) return std::unexpected(Error::file(name, "image too large"));
    // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32
    // = 3 words, so 12 bytes.
    const std::uint64_t stride = (w * bpp + 31) / 32 * 4;
    // Dividing the remaining bytes by stride avoids a stride * h product that could wrap. stride
    // can't be zero, since w and bpp are at least 1 here. The last row needs its padding too.
    if (pixel_offset > d.size() || (d.size() - pixel_offset) / stride < h)
        return std::unexpected(Error::file(name, "truncated"));

    std::vector<std::array<std::uint8_t, 3>> palette;
    if (bpp <= 8) {
        // Zero colours means the full table for the depth, such as 16 entries at 4 bits. The cap
        // of 256 keeps a huge count in the header from driving the loop.
        std::uint64_t count = colours_used != 0 ? colours_used : (1u << bpp);
        count = std::min<std::uint64_t>(count, 256);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = palette_at + i * palette_entry;
            // A palette cut off by the end of the file is kept as far as it goes; pixels pointing
            // past it come out black.
            if (at + 3 > d.size()) break;
            palette.push_back({d[at + 2], d[at + 1], d[at]});
        }
    }
    // Uncompressed 16-bit pixels carry no masks, so five bits per channel are assumed. masks[3]
    // stays 0, which leaves them opaque.
    if (compression == 0 && bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    Bytes rgba(*rgba_size);
    for (std::uint64_t y = 0; y < h; ++y) {
        // Output is top-down, so for a bottom-up file output row 0 comes from stored row h - 1.
        const std::uint8_t* row = d.data() + pixel_offset + (top_down ? y : h - 1 - y) * stride;
        std::uint8_t* out = rgba.data() + y * w * 4;
        for (std::uint64_t x = 0; x < w; ++x, out += 4) {
            out[3] = 255;
            if (bpp <= 8) {
                const std::uint64_t bit = x * bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and a
                // shift of 8 - 4 - 4 = 0, the low half of the first byte.
                const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index < palette.size()) std::memcpy(out, palette[index].data(), 3);
                else out[0] = out[1] = out[2] = 0;
            } else if (bpp == 24) {
                out[0] = row[x * 3 + 2];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3];
            } else if (bpp == 32 && compression == 0) {
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4];
            } else {
                const std::uint32_t px = bpp == 16 ? (row[x * 2] | (std::uint32_t{row[x * 2 + 1]} << 8))
                                                   : le32(std::span(row + x * 4, 4), 0);
                out[0] = channel(px, masks[0]);
                out[1] = channel(px, masks[1]);
                out[2] = channel(px, masks[2]);
                // Without an alpha mask the 255 set at the top of the loop stands.
                if (masks[3] != 0) out[3] = channel(px, masks[3]);
            }
        }
    }
    return image_from_rgba(rgba, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 72, 72);
}

namespace {

// Cursor over the file bytes. gif_read clamps each advance, so at never passes data.size() and the
// subtraction there can't wrap.
struct GifSource {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

// giflib's read callback. At the end of the data it returns fewer bytes than asked for, which
// giflib takes as a read error.
int gif_read(GifFileType* gif, GifByteType* out, int length) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), s->data.size() - s->at);
    std::memcpy(out, s->data.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    // GifErrorString returns null for a code it doesn't know, and a std::string can't be built
    // from null.
    return text ? text : "damaged GIF file";
}

}  // namespace

Result<ImportedImage> read_gif(std::string_view name, std::span<const std::uint8_t> data) {
    // src is declared before gif so that it outlives it: giflib keeps the pointer and reads
    // through it in each later call.
    GifSource src{data};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, gif_read, &error));
    if (!gif) return std::unexpected(Error::file(name, gif_error(error)));
    const auto fail = [&] { return std::unexpected(Error::file(name, gif_error(gif->Error))); };
    int transparent = -1;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return fail();
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return fail();
            // ext[0] is the block length, bit 0 of ext[1] says whether a transparent index is
            // given, and ext[4] is that index. A later control block without the bit resets it to
            // -1, which no pixel index equals.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                transparent = (ext[1] & 1) ? ext[4] : -1;
            // The remaining sub-blocks must be consumed, until ext becomes null, before the next
            // record type can be read.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return fail();
            }
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fail();
            const GifImageDesc& desc = gif->Image;
            if (desc.Width <= 0 || desc.Height <= 0)
                return std::unexpected(Error::file(name, "a GIF image without size"));
            const std::uint64_t w = static_cast<std::uint64_t>(desc.Width), h = static_cast<std::uint64_t>(desc.Height);
            const auto size = alloc_size({w, h, 4});
            if (!size) return std::unexpected(Error::file(name, "image too large"));
            // A colour table belonging to the frame takes precedence over the one shared by the
            // whole file.
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!map) return std::unexpected(Error::file(name, "a GIF image without colours"));
            Bytes indexes(w * h);
            if (desc.Interlace) {
                // Interlaced rows arrive in four passes but are stored at their final place. For h
                // = 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
                static constexpr std::uint64_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass) {
                    for (std::uint64_t y = kStart[pass]; y < h; y += kStep[pass])
                        if (DGifGetLine(gif.get(), indexes.data() + y * w, desc.Width) == GIF_ERROR) return fail();
                }
            } else {
                for (std::uint64_t y = 0; y < h; ++y)
                    if (DGifGetLine(gif.get(), indexes.data() + y * w, desc.Width) == GIF_ERROR) return fail();
            }
            Bytes rgba(*size);
            for (std::uint64_t i = 0; i < w * h; ++i) {
                const int index = indexes[i];
                std::uint8_t* out = rgba.data() + i * 4;
                // The colour count may be smaller than the index range, so an index past it writes
                // no colour bytes.
                if (index < map->ColorCount) {
                    out[0] = map->Colors[index].Red;
                    out[1] = map->Colors[index].Green;
                    out[2] = map->Colors[index].Blue;
                }
                // Transparency is all or nothing: one index gets alpha 0, and with transparent at
                // -1 every pixel is opaque.
                out[3] = index == transparent ? 0 : 255;
            }
            return image_from_rgba(rgba, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 72, 72);
        }
    } while (record != TERMINATE_RECORD_TYPE);
    return std::unexpected(Error::file(name, "the GIF file has no image"));
}

}  // namespace qw::create::detail
