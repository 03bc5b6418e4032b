// Small image files built in code for the creation tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

namespace qw::create::fixtures {

using Bytes = std::vector<std::uint8_t>;

// Builds small JPEG, PNG, TIFF, BMP and GIF files and returns their bytes, either by appending
// fields by hand or by running the real encoder library into a vector. The hand-made formats rest
// on four append helpers: the put pair writes the high byte first, as JPEG and PNG need, and the
// le pair the low byte first, as BMP needs. Spec structs carry the options and have defaults for a
// tiny image, so a test sets just what it checks. Pixel data must fill the stated size, because
// the PNG, BMP and GIF builders index it by width and height.
inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
// The high half goes first, so 11811 (0x2E23) is stored as 00 00 2E 23.
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
inline void le16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, so 54 is stored as 36 00 00 00.
inline void le32(Bytes& b, std::uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

struct JpegSpec {
    std::uint32_t width = 16, height = 8;
    int components = 3;
    // When absent, no JFIF segment is written at all, which differs from a segment with unit 0.
    std::optional<std::array<int, 3>> jfif;  // units, x density, y density
    bool adobe = false;
    bool jfif_after_frame = false;
};

// Marker segments only, with a token scan: enough for a header scan, not for decoding.
inline Bytes make_jpeg(const JpegSpec& s) {
    Bytes b{0xFF, 0xD8};
    // The stored length counts its own two bytes but not the marker, so the 12-byte Adobe payload
    // gets length 14.
    auto segment = [&](std::uint8_t code, const Bytes& payload) {
        b.push_back(0xFF);
        b.push_back(code);
        put16(b, static_cast<std::uint32_t>(payload.size() + 2));
        b.insert(b.end(), payload.begin(), payload.end());
    };
    auto jfif = [&] {
        if (!s.jfif) return;
        Bytes p{'J', 'F', 'I', 'F', 0, 1, 2, static_cast<std::uint8_t>((*s.jfif)[0])};
        put16(p, (*s.jfif)[1]);
        put16(p, (*s.jfif)[2]);
        // Two zero bytes give a thumbnail of no size, so no thumbnail data has to follow.
        p.push_back(0);
        p.push_back(0);
        segment(0xE0, p);
    };
    if (!s.jfif_after_frame) jfif();
    if (s.adobe) segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
    Bytes frame{8};
    // A JPEG frame header stores height before width.
    put16(frame, s.height);
    put16(frame, s.width);
    frame.push_back(static_cast<std::uint8_t>(s.components));
    // Each component takes three bytes: an id from 1, 1x1 sampling and quantisation table 0. Three
    // components make a 15-byte payload.
    for (int c = 0; c < s.components; ++c) {
        frame.push_back(static_cast<std::uint8_t>(c + 1));
        frame.push_back(0x11);
        frame.push_back(0);
    }
    segment(0xC0, frame);
    if (s.jfif_after_frame) jfif();
    segment(0xDA, {1, 1, 0, 0, 63, 0});
    // FF 00 is an escaped FF inside scan data, not a marker; FF D9 ends the image.
    b.insert(b.end(), {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9});
    return b;
}

// A decodable baseline JPEG of flat grey with a JFIF density in dots per inch.
inline Bytes make_real_jpeg(std::uint32_t width, std::uint32_t height, int dpi) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from null and zero makes libjpeg allocate the output itself, so this function has
    // to free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    // The density must be set after jpeg_set_defaults, which resets these fields. Unit 1 means
    // dots per inch.
    c.density_unit = 1;
    c.X_density = static_cast<UINT16>(dpi);
    c.Y_density = static_cast<UINT16>(dpi);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(width, 128);
    while (c.next_scanline < height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The pointer and size are final only after jpeg_finish_compress, and destroying the
    // compressor does not free this buffer.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

struct PngSpec {
    std::uint32_t width = 2, height = 2;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    Bytes pixels;  // packed rows as libpng takes them
    std::vector<png_color> palette;
    // For a palette image this is one alpha byte per entry; entries beyond its end are opaque.
    Bytes trns;
    std::optional<std::array<std::uint32_t, 3>> phys;  // x, y, unit
};

inline Bytes make_png(const PngSpec& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // The pointer is the local vector handed to png_set_write_fn, so encoded bytes are
            // appended as libpng produces them.
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    if (s.phys) png_set_pHYs(png, info, (*s.phys)[0], (*s.phys)[1], static_cast<int>((*s.phys)[2]));
    png_write_info(png, info);
    // This has to follow png_write_info, because libpng turns swapping on only once it knows the
    // depth is 16.
    png_set_swap(png);  // 16-bit samples are given in host order
    // A 2x2 RGB image at 8 bits has 6 bytes a row, so pixels must hold 12.
    const std::size_t row = png_get_rowbytes(png, info);
    for (std::uint32_t y = 0; y < s.height; ++y)
        png_write_row(png, const_cast<png_bytep>(s.pixels.data() + y * row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The signature, an IHDR chunk and a token IDAT: a header that claims any size.
inline Bytes png_header_only(std::uint32_t width, std::uint32_t height, int colour_type) {
    Bytes b{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The type is kept with the data because a PNG checksum covers both, while the length field
    // counts the data alone: 4 + 4 + 5 = 13.
    Bytes chunk{'I', 'H', 'D', 'R'};
    put32(chunk, width);
    put32(chunk, height);
    chunk.insert(chunk.end(), {8, static_cast<std::uint8_t>(colour_type), 0, 0, 0});
    put32(b, 13);
    b.insert(b.end(), chunk.begin(), chunk.end());
    put32(b, static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size()))));
    const Bytes idat{'I', 'D', 'A', 'T', 0x78, 0x9C, 0x03, 0x00};
    put32(b, 4);
    b.insert(b.end(), idat.begin(), idat.end());
    put32(b, static_cast<std::uint32_t>(crc32(0, idat.data(), static_cast<uInt>(idat.size()))));
    return b;
}

struct TiffPage {
    std::uint32_t width = 2, height = 1;
    std::uint16_t samples = 1, bits = 8, photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    Bytes data;  // whole image, rows contiguous
    std::optional<float> x_res, y_res;
    std::optional<std::uint16_t> unit;
    // Adds a colour map only; the photometric value must be set to palette separately.
    bool palette = false;
};

inline Bytes make_tiff(const std::vector<TiffPage>& pages) {
    // libtiff opens a path here, so the file goes through the temp folder. The process id keeps
    // test processes running side by side apart.
    const auto path = std::filesystem::temp_directory_path() /
                      ("qw_create_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()) + ".tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sample_format);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // One strip holds the whole page, so the single write to strip 0 below is enough.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
        // A second grey sample or a fourth RGB sample is declared as alpha. Four separated samples
        // are CMYK and get no such tag.
        if (p.samples == 2 || (p.samples == 4 && p.photometric == PHOTOMETRIC_RGB)) {
            std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (p.x_res) TIFFSetField(tif, TIFFTAG_XRESOLUTION, *p.x_res);
        if (p.y_res) TIFFSetField(tif, TIFFTAG_YRESOLUTION, *p.y_res);
        if (p.unit) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, *p.unit);
        if (p.palette) {
            // Each channel needs one entry per possible index, 256 at 8 bits; the same zero table
            // serves all three.
            std::vector<std::uint16_t> map(std::size_t{1} << p.bits, 0);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        }
        TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t*>(p.data.data()), static_cast<tmsize_t>(p.data.size()));
        // Ends this page and starts a fresh one, so the next round's tags don't touch it.
        TIFFWriteDirectory(tif);
    }
    // Closing flushes the file, so it must come before the bytes are read back.
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// An uncompressed bottom-up BMP of 24-bit pixels given as RGB triples.
inline Bytes make_bmp24(std::uint32_t width, std::uint32_t height, const Bytes& rgb) {
    // Rows are padded to a multiple of four bytes: width 2 has 6 bytes of pixels and a stride of
    // 8.
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    Bytes b{'B', 'M'};
    le32(b, 54 + stride * height);
    le32(b, 0);
    le32(b, 54);
    le32(b, 40);
    le32(b, width);
    le32(b, height);
    le16(b, 1);
    le16(b, 24);
    for (int i = 0; i < 6; ++i) le32(b, 0);
    // Testing before the decrement lets the unsigned counter reach row 0 and stop without
    // wrapping.
    for (std::uint32_t y = height; y-- > 0;) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* px = rgb.data() + (y * width + x) * 3;
            b.insert(b.end(), {px[2], px[1], px[0]});
        }
        b.resize(b.size() + (stride - width * 3));
    }
    return b;
}

// A one-frame GIF of palette indexes; `transparent` names an index or -1.
inline Bytes make_gif(int width, int height, const std::vector<GifColorType>& colours, const Bytes& indexes,
                      int transparent) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* g, const GifByteType* data, int n) {
                                    auto* o = static_cast<Bytes*>(g->UserData);
                                    o->insert(o->end(), data, data + n);
                                    return n;
                                },
                                &error);
    // giflib accepts only a power of two as the number of colours.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // Selects the 89a version, which the transparency extension requires.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    if (transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // A graphics control extension applies to the image after it, so it must precede the image
        // descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(indexes.data() + y * width), width);
    // Closing writes the trailer, so the vector is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace qw::create::fixtures
