// Image file reader: detection, header scans and decoded formats.
#include <cmath>

#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/create/create.hpp"

namespace qw::create {
namespace {

using fixtures::Bytes;

// Feeds files built in memory to the image reader and compares sizes, resolution, dictionaries,
// pixels and error text with exact values. A few helpers flatten results for comparison: a failed
// read becomes its display text, a one-image read becomes that image, and a dictionary becomes its
// serialised form. The JPEG 2000 helpers nest, with inner boxes joined and then wrapped in a file
// that has the signature and type boxes. Most tests walk a table of cases, and the box parser and
// the RGBA converter are also called directly.
std::string failure(std::string_view name, const Bytes& data) {
    auto r = read_image_file(name, data);
    return r ? std::string("(ok)") : r.error().display();
}

// Unwraps a read that should give exactly one image. EXPECT does not stop the test, so the check
// below guards front(); on failure the caller gets a default image and its own comparisons go on
// without a crash.
ImportedImage only(const Bytes& data) {
    auto r = read_image_file("x", data);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
    if (!r || r->size() != 1) return {};
    return std::move(r->front());
}

// Since the whole text is compared, expected strings fix the key order and also prove that no
// extra key is present.
std::string dict_text(const cos::Dictionary& dict) {
    cos::ByteBuffer out;
    cos::write_object(cos::Object(dict), out);
    return std::string(out.begin(), out.end());
}

// Writes only the start of a codestream: grid size, then image offset. The image size is the
// difference, so 640 with offset 40 means 600 wide.
Bytes jp2_codestream(std::uint32_t xsiz, std::uint32_t ysiz, std::uint32_t xo, std::uint32_t yo) {
    Bytes b{0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0};
    fixtures::put32(b, xsiz);
    fixtures::put32(b, ysiz);
    fixtures::put32(b, xo);
    fixtures::put32(b, yo);
    return b;
}

// The length field includes the 8-byte header, so a 14-byte payload gives 22. The type must be
// exactly four characters, or the layout shifts.
Bytes box(std::string_view type, const Bytes& payload) {
    Bytes b;
    fixtures::put32(b, static_cast<std::uint32_t>(payload.size() + 8));
    b.insert(b.end(), type.begin(), type.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// No value leaves the header box out, while an empty value writes one with nothing in it; the
// reader reports these two differently.
Bytes jp2_file(std::optional<Bytes> header_payload) {
    Bytes b{0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    const Bytes ftyp = box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0});
    b.insert(b.end(), ftyp.begin(), ftyp.end());
    if (header_payload) {
        const Bytes h = box("jp2h", *header_payload);
        b.insert(b.end(), h.begin(), h.end());
    }
    return b;
}

Bytes ihdr(std::uint32_t width, std::uint32_t height) {
    Bytes p;
    // The image header box stores height before width, the reverse of the parameter order.
    fixtures::put32(p, height);
    fixtures::put32(p, width);
    // A 16-bit component count of 3, then the depth stored as bits minus one, so 7 means 8 bits.
    p.insert(p.end(), {0, 3, 7, 7, 0, 0});
    return box("ihdr", p);
}

// Each ratio is points per metre, vertical before horizontal. The two closing zeros are powers of
// ten, so the ratios count as they stand.
Bytes resc(std::uint16_t vrn, std::uint16_t vrd, std::uint16_t hrn, std::uint16_t hrd) {
    Bytes p;
    for (std::uint16_t v : {vrn, vrd, hrn, hrd}) fixtures::put16(p, v);
    p.insert(p.end(), {0, 0});
    return box("res ", box("resc", p));
}

// The first argument is taken by value, so the caller's bytes stay as they were.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReadImageFile, FailuresCarryTheCallersName) {
    fixtures::JpegSpec two;
    two.components = 2;
    fixtures::JpegSpec no_height;
    no_height.height = 0;
    Bytes cut = fixtures::make_jpeg({});
    cut.resize(4 + 2);  // the first segment claims more than is left
    cut = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x05, 0x01, 0x02};  // ends at 2+2+5 = 9, one past the end
    // The length of 7 leaves 5 payload bytes, enough for depth, height and width but not for the
    // component count.
    Bytes short_frame{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x07, 8, 0, 1, 0, 1};
    // The two full codestream rows differ in kind: 100 minus an offset of 100 leaves no width and
    // counts as damage, while 100001 is a valid number beyond the accepted size. The s.jpg row
    // reaches the scan without having met a frame.
    const struct {
        std::string name;
        Bytes data;
        std::string display;
    } cases[] = {
        {"a.bin", {0x42}, "a.bin: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image"},
        {"notes.txt", {'h', 'e', 'l', 'l', 'o'}, "notes.txt: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image"},
        {"x.jpg", {0xFF, 0xD8, 0xFF}, "x.jpg: not a JPEG file"},
        {"photo.jpg", cut, "photo.jpg: truncated"},
        {"t.jpg", fixtures::make_jpeg(two), "t.jpg: 2 colour components are not supported"},
        {"h.jpg", fixtures::make_jpeg(no_height), "h.jpg: no image size"},
        {"f.jpg", short_frame, "f.jpg: bad frame header"},
        {"s.jpg", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0, 0}, "s.jpg: no image size"},
        {"c.j2k", {0xFF, 0x4F, 0xFF, 0x51, 0, 0}, "c.j2k: a damaged JPEG 2000 codestream"},
        {"c.j2k", jp2_codestream(100, 100, 100, 0), "c.j2k: a damaged JPEG 2000 codestream"},
        {"c.j2k", jp2_codestream(100001, 100, 0, 0), "c.j2k: unusual JPEG 2000 image size"},
        {"n.jp2", jp2_file(std::nullopt), "n.jp2: a JPEG 2000 file without a header"},
        {"n.jp2", jp2_file(Bytes{}), "n.jp2: a JPEG 2000 file without image size"},
        {"n.jp2", jp2_file(box("ihdr", {0, 0, 0, 1})), "n.jp2: bad image header"},
        {"big.png", fixtures::png_header_only(100000, 100000, PNG_COLOR_TYPE_RGB_ALPHA), "big.png: image too large"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.name, c.data), c.display) << c.name;
}

TEST(ReadImageFile, JpegResolutionFromJfif) {
    // Unit 2 is dots per centimetre, so 100 and 50 become 254 and 127 dpi. Unit 0 gives only a
    // ratio, and a zero on one axis makes both fall back to 72. A JFIF segment behind the frame is
    // ignored.
    const struct {
        std::optional<std::array<int, 3>> jfif;
        bool after_frame;
        double x, y;
    } cases[] = {
        {std::array{2, 100, 50}, false, 254, 127},
        {std::array{1, 300, 150}, false, 300, 150},
        {std::array{0, 300, 300}, false, 72, 72},
        {std::array{1, 0, 300}, false, 72, 72},
        {std::array{1, 300, 300}, true, 72, 72},
        {std::nullopt, false, 72, 72},
    };
    for (const auto& c : cases) {
        fixtures::JpegSpec spec;
        spec.jfif = c.jfif;
        spec.jfif_after_frame = c.after_frame;
        const Bytes file = fixtures::make_jpeg(spec);
        const ImportedImage image = only(file);
        EXPECT_NEAR(image.dpi_x, c.x, 1e-9);
        EXPECT_NEAR(image.dpi_y, c.y, 1e-9);
        EXPECT_TRUE(image.encoded);
        // A JPEG is passed on byte for byte rather than decoded, which is why a token scan is
        // enough here.
        EXPECT_EQ(image.data, file);
        // Width and height differ in the fixture, so swapping them would show.
        EXPECT_EQ(image.width, 16u);
        EXPECT_EQ(image.height, 8u);
    }
}

TEST(ReadImageFile, JpegColourSpaceAndAdobeDecode) {
    // The Adobe segment inverts the Decode array only with four components; with three, the
    // dictionary is the same as without it.
    const struct {
        int components;
        bool adobe;
        std::string dict;
    } cases[] = {
        {4, true, "<</Decode [1 0 1 0 1 0 1 0]/ColorSpace /DeviceCMYK/BitsPerComponent 8/Filter /DCTDecode>>"},
        {4, false, "<</ColorSpace /DeviceCMYK/BitsPerComponent 8/Filter /DCTDecode>>"},
        {3, true, "<</ColorSpace /DeviceRGB/BitsPerComponent 8/Filter /DCTDecode>>"},
        {1, false, "<</ColorSpace /DeviceGray/BitsPerComponent 8/Filter /DCTDecode>>"},
    };
    for (const auto& c : cases) {
        fixtures::JpegSpec spec;
        spec.components = c.components;
        spec.adobe = c.adobe;
        EXPECT_EQ(dict_text(only(fixtures::make_jpeg(spec)).dictionary), c.dict);
    }
}

TEST(ReadImageFile, Jpeg2000SizesAndResolution) {
    // The size is the grid less the offset: 640 - 40 = 600 and 480 - 30 = 450.
    const ImportedImage stream = only(jp2_codestream(640, 480, 40, 30));
    EXPECT_EQ(stream.width, 600u);
    EXPECT_EQ(stream.height, 450u);
    EXPECT_EQ(dict_text(stream.dictionary), "<</Filter /JPXDecode>>");
    EXPECT_TRUE(stream.encoded);

    // 11811 points per metre times 0.0254 is 299.9994 dpi, hence the tolerance.
    const ImportedImage dense = only(jp2_file(cat(ihdr(300, 200), resc(11811, 1, 11811, 1))));
    EXPECT_EQ(dense.width, 300u);
    EXPECT_EQ(dense.height, 200u);
    EXPECT_NEAR(dense.dpi_x, 300, 0.01);
    EXPECT_NEAR(dense.dpi_y, 300, 0.01);
    // Only the horizontal denominator is zero, yet both axes fall back to 72.
    const ImportedImage zero = only(jp2_file(cat(ihdr(300, 200), resc(11811, 1, 11811, 0))));
    EXPECT_EQ(zero.dpi_x, 72);
    EXPECT_EQ(zero.dpi_y, 72);
}

TEST(Jp2Boxes, LengthsZeroExtendedAndPastTheEnd) {
    // Length 0 means the box runs to the end of the data: 11 bytes less the 8-byte header leave 3.
    // The input is a named variable because payloads point into it and it must outlive them.
    const Bytes to_end{0, 0, 0, 0, 'a', 'b', 'c', 'd', 1, 2, 3};
    auto boxes = jp2_boxes(to_end);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, "abcd");
    EXPECT_EQ(boxes[0].payload.size(), 3u);

    // The box claims 50 bytes but 10 exist, so the payload is clipped to the 2 that remain.
    const Bytes past{0, 0, 0, 50, 'a', 'b', 'c', 'd', 1, 2};
    boxes = jp2_boxes(past);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].payload.size(), 2u);

    // Length 1 means a 64-bit length follows the type. The header is then 16 bytes, and a total of
    // 17 leaves one payload byte.
    Bytes extended{0, 0, 0, 1, 'x', 'x', 'x', 'x', 0, 0, 0, 0, 0, 0, 0, 17, 9};
    extended = cat(extended, box("next", {7}));
    boxes = jp2_boxes(extended);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].payload.size(), 1u);
    // Finding the second box proves that the parser stepped on by the extended length of 17 and
    // not by the 1 in the short field.
    EXPECT_EQ(boxes[1].type, "next");

    EXPECT_TRUE(jp2_boxes(Bytes{0, 0, 0, 4, 'a', 'b', 'c', 'd'}).empty());  // shorter than its header
    // An extended length is announced, but only one of its eight bytes is present.
    EXPECT_TRUE(jp2_boxes(Bytes{0, 0, 0, 1, 'a', 'b', 'c', 'd', 0}).empty());
}

TEST(ReadImageFile, PngNormalisation) {
    fixtures::PngSpec grey_rgb;
    // Each pixel has equal channels, yet the result stays RGB: PNG colour is not reduced to grey,
    // unlike the BMP path tested further down.
    grey_rgb.pixels = {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40};
    ImportedImage image = only(fixtures::make_png(grey_rgb));
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>");
    EXPECT_EQ(image.data, grey_rgb.pixels);
    EXPECT_FALSE(image.soft_mask);

    fixtures::PngSpec palette;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    // Only entry 0 has an alpha value, so red is transparent and blue, beyond the end of the list,
    // is opaque. Indexes 0 1 1 0 therefore give the mask 0 255 255 0.
    palette.trns = {0};
    palette.pixels = {0, 1, 1, 0};
    image = only(fixtures::make_png(palette));
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>");
    EXPECT_EQ(image.data, (Bytes{255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}));
    // ASSERT is needed because the next lines dereference the mask.
    ASSERT_TRUE(image.soft_mask);
    EXPECT_EQ(image.soft_mask->second, (Bytes{0, 255, 255, 0}));
    EXPECT_EQ(dict_text(image.soft_mask->first),
              "<</Type /XObject/Subtype /Image/Width 2/Height 2/ColorSpace /DeviceGray/BitsPerComponent 8>>");

    fixtures::PngSpec deep;
    deep.colour_type = PNG_COLOR_TYPE_GRAY;
    deep.bit_depth = 16;
    for (std::uint16_t v : {0x1234, 0xABCD, 0x00FF, 0xFF00}) {
        // Low byte first is host order on a little-endian machine, which make_png swaps for the
        // file.
        deep.pixels.push_back(static_cast<std::uint8_t>(v));
        deep.pixels.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    image = only(fixtures::make_png(deep));
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceGray/BitsPerComponent 8>>");
    // 16-bit samples keep their high byte and are not rounded: 0x00FF becomes 0x00, where scaling
    // would give 1.
    EXPECT_EQ(image.data, (Bytes{0x12, 0xAB, 0x00, 0xFF}));

    fixtures::PngSpec opaque;
    opaque.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    // Four RGBA pixels with full alpha. An alpha channel that hides nothing gives no mask, and 4 *
    // 3 = 12 colour bytes remain.
    opaque.pixels.assign(16, 255);
    image = only(fixtures::make_png(opaque));
    EXPECT_FALSE(image.soft_mask);
    EXPECT_EQ(image.data.size(), 12u);
}

TEST(ReadImageFile, PngResolution) {
    // Pixels per metre times 0.0254 gives dpi, so 5906 becomes 150.0124. An unknown unit or a zero
    // on one axis sets both axes to 72.
    const struct {
        std::optional<std::array<std::uint32_t, 3>> phys;
        double x, y;
    } cases[] = {
        {std::array<std::uint32_t, 3>{11811, 5906, PNG_RESOLUTION_METER}, 299.9994, 150.0124},
        {std::array<std::uint32_t, 3>{11811, 5906, PNG_RESOLUTION_UNKNOWN}, 72, 72},
        {std::array<std::uint32_t, 3>{0, 5906, PNG_RESOLUTION_METER}, 72, 72},
        {std::nullopt, 72, 72},
    };
    for (const auto& c : cases) {
        fixtures::PngSpec spec;
        spec.pixels.assign(12, 0);
        spec.phys = c.phys;
        const ImportedImage image = only(fixtures::make_png(spec));
        EXPECT_NEAR(image.dpi_x, c.x, 0.01);
        EXPECT_NEAR(image.dpi_y, c.y, 0.01);
    }
}

TEST(ReadImageFile, DamagedPngGivesTheDecodersText) {
    fixtures::PngSpec spec;
    spec.pixels.assign(12, 7);
    Bytes file = fixtures::make_png(spec);
    // Removes the 12-byte end chunk and the last 8 bytes of the image data chunk, so the header
    // still reads and the failure comes while decoding.
    file.resize(file.size() - 20);
    auto r = read_image_file("cut.png", file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::File);
    EXPECT_EQ(r.error().name, "cut.png");
    // The wording belongs to the PNG library, so the test asks only that there is some.
    EXPECT_FALSE(r.error().message.empty());
}

TEST(ReadImageFile, TiffResolution) {
    // A missing unit counts as inches, and centimetres multiply by 2.54: 300 becomes 762. Here a
    // zero affects its own axis alone, unlike in JFIF and PNG.
    const struct {
        std::optional<float> x, y;
        std::optional<std::uint16_t> unit;
        double dpi_x, dpi_y;
    } cases[] = {
        {300.f, 150.f, std::nullopt, 300, 150},
        {300.f, 150.f, RESUNIT_CENTIMETER, 762, 381},
        {0.f, 150.f, std::nullopt, 72, 150},
    };
    for (const auto& c : cases) {
        fixtures::TiffPage page;
        page.data = {1, 2};
        page.x_res = c.x;
        page.y_res = c.y;
        page.unit = c.unit;
        const ImportedImage image = only(fixtures::make_tiff({page}));
        EXPECT_NEAR(image.dpi_x, c.dpi_x, 0.01);
        EXPECT_NEAR(image.dpi_y, c.dpi_y, 0.01);
    }
}

TEST(ReadImageFile, TiffSamples) {
    fixtures::TiffPage deep;
    deep.bits = 16;
    const std::uint16_t samples[] = {0x1234, 0xFFFF};
    deep.data.resize(4);
    // Copying the memory keeps the samples in host order, which is how libtiff expects them. The
    // reader then keeps the high bytes, 0x12 and 0xFF.
    std::memcpy(deep.data.data(), samples, 4);
    ImportedImage image = only(fixtures::make_tiff({deep}));
    EXPECT_EQ(image.data, (Bytes{0x12, 0xFF}));
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceGray/BitsPerComponent 8>>");

    fixtures::TiffPage white;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    // In this format 0 is white, so values are inverted for DeviceGray: 200 becomes 255 - 200 =
    // 55.
    white.data = {0, 200};
    EXPECT_EQ(only(fixtures::make_tiff({white})).data, (Bytes{255, 55}));

    fixtures::TiffPage fax = white;
    fax.bits = 1;
    fax.width = 8;
    // Eight one-bit pixels fill one byte. Inversion turns 0x0F into 0xF0, and the image stays at 1
    // bit per component.
    fax.data = {0x0F};
    image = only(fixtures::make_tiff({fax}));
    EXPECT_EQ(image.data, (Bytes{0xF0}));
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceGray/BitsPerComponent 1>>");

    fixtures::TiffPage cmyk;
    // Together with the separated photometric, the fourth sample is ink and not alpha, so the data
    // comes back unchanged.
    cmyk.samples = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.data = {1, 2, 3, 4, 5, 6, 7, 8};
    image = only(fixtures::make_tiff({cmyk}));
    EXPECT_EQ(image.data, cmyk.data);
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceCMYK/BitsPerComponent 8>>");

    fixtures::TiffPage grey_alpha;
    grey_alpha.samples = 2;
    // Grey and alpha alternate, so the reader must split them into 9 10 for the image and 255 128
    // for the mask.
    grey_alpha.data = {9, 255, 10, 128};
    image = only(fixtures::make_tiff({grey_alpha}));
    EXPECT_EQ(image.data, (Bytes{9, 10}));
    ASSERT_TRUE(image.soft_mask);
    EXPECT_EQ(image.soft_mask->second, (Bytes{255, 128}));
}

TEST(ReadImageFile, TiffPagesAndUnsupportedKinds) {
    std::vector<fixtures::TiffPage> pages(3);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Widths 1, 2 and 3 mark the pages, so the check below catches a lost page as well as a
        // changed order.
        pages[i].width = static_cast<std::uint32_t>(i + 1);
        pages[i].data.assign(i + 1, 0);
    }
    auto r = read_image_file("three.tif", fixtures::make_tiff(pages));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ((*r)[i].width, i + 1);

    fixtures::TiffPage palette;
    palette.photometric = PHOTOMETRIC_PALETTE;
    // Both settings are needed: the photometric names the kind and this flag adds the colour map.
    palette.palette = true;
    palette.data = {0, 1};
    fixtures::TiffPage floats;
    floats.bits = 32;
    floats.sample_format = SAMPLEFORMAT_IEEEFP;
    // Two pixels of 32 bits take 8 bytes; the four-bit page below packs its two into one.
    floats.data.assign(8, 0);
    fixtures::TiffPage four_bit;
    four_bit.bits = 4;
    four_bit.data = {0x12};
    const struct {
        fixtures::TiffPage page;
        std::string display;
    } cases[] = {
        {palette, "p.tif: Palette(8) TIFF images aren't supported yet"},
        {floats, "p.tif: this TIFF sample format isn't supported"},
        {four_bit, "p.tif: Gray(4) TIFF images aren't supported yet"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure("p.tif", fixtures::make_tiff({c.page})), c.display);

    // A bad later page fails the whole file.
    EXPECT_EQ(failure("p.tif", fixtures::make_tiff({pages[0], palette})),
              "p.tif: Palette(8) TIFF images aren't supported yet");
}

TEST(ReadImageFile, HugeTiffIsRefusedBeforeDecoding) {
    fixtures::TiffPage page;
    page.data = {1, 2};
    // A small file is built and then altered, because 100,000 by 100,000 is ten thousand million
    // pixels, far too many to write out.
    Bytes file = fixtures::make_tiff({page});
    // Patch the width and height entries (SHORT or LONG values) to 100,000 each.
    const std::uint32_t ifd = file[4] | (file[5] << 8) | (file[6] << 16) | (std::uint32_t{file[7]} << 24);
    const std::uint16_t count = file[ifd] | (file[ifd + 1] << 8);
    for (std::uint16_t i = 0; i < count; ++i) {
        // The directory starts with a 2-byte count, followed by 12-byte entries: tag, type, value
        // count and value. Entry 1 thus starts at ifd + 14.
        const std::size_t e = ifd + 2 + i * 12;
        const std::uint16_t tag = file[e] | (file[e + 1] << 8);
        // Tags 256 and 257 are the image width and height.
        if (tag != 256 && tag != 257) continue;
        // The type must become LONG, since 100000 does not fit the 16 bits of a SHORT.
        file[e + 2] = 4;  // LONG
        file[e + 3] = 0;
        const std::uint32_t v = 100000;
        // Copies in host order, which agrees with the low-byte-first reads above on a
        // little-endian machine.
        std::memcpy(&file[e + 8], &v, 4);
    }
    page.samples = 4;
    EXPECT_EQ(failure("big.tif", file), "big.tif: image too large");
}

TEST(ReadImageFile, BmpAndGifThroughRgba) {
    // Equal channels in both pixels let the reader reduce the image to one grey byte each. Width 2
    // also brings two padding bytes that must not turn up in the data.
    const Bytes grey{5, 5, 5, 200, 200, 200};
    ImportedImage image = only(fixtures::make_bmp24(2, 1, grey));
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceGray/BitsPerComponent 8>>");
    EXPECT_EQ(image.data, (Bytes{5, 200}));
    EXPECT_FALSE(image.soft_mask);

    const Bytes colour{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    image = only(fixtures::make_bmp24(2, 2, colour));
    EXPECT_EQ(image.data, colour);  // bottom-up rows come back top first

    Bytes cut = fixtures::make_bmp24(2, 2, colour);
    // The lost byte is only row padding, yet the file still counts as truncated.
    cut.resize(cut.size() - 1);
    EXPECT_EQ(failure("c.bmp", cut), "c.bmp: truncated");

    const std::vector<GifColorType> colours{{255, 0, 0}, {0, 255, 0}};
    // Index 1 is transparent, so the indexes 0 1 1 0 give the mask 255 0 0 255. The same picture
    // with -1 below has none.
    image = only(fixtures::make_gif(2, 2, colours, {0, 1, 1, 0}, 1));
    EXPECT_EQ(dict_text(image.dictionary), "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>");
    ASSERT_TRUE(image.soft_mask);
    EXPECT_EQ(image.soft_mask->second, (Bytes{255, 0, 0, 255}));
    image = only(fixtures::make_gif(2, 2, colours, {0, 1, 1, 0}, -1));
    EXPECT_FALSE(image.soft_mask);
}

TEST(ImageFromRgba, GreyAndOpacityDetection) {
    // One alpha below 255 is enough for a mask, and the colour under alpha 0 is kept (4 5 6). No
    // pixels at all count as grey and opaque, whatever size is passed.
    const struct {
        Bytes rgba;
        std::string dict;
        Bytes data;
        bool mask;
    } cases[] = {
        {{1, 1, 1, 255, 2, 2, 2, 255}, "<</ColorSpace /DeviceGray/BitsPerComponent 8>>", {1, 2}, false},
        {{1, 2, 3, 255, 4, 5, 6, 0}, "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>", {1, 2, 3, 4, 5, 6}, true},
        {{}, "<</ColorSpace /DeviceGray/BitsPerComponent 8>>", {}, false},
    };
    for (const auto& c : cases) {
        const ImportedImage image = image_from_rgba(c.rgba, 2, 1, 96, 48);
        EXPECT_EQ(dict_text(image.dictionary), c.dict);
        EXPECT_EQ(image.data, c.data);
        EXPECT_EQ(image.soft_mask.has_value(), c.mask);
        EXPECT_EQ(image.dpi_x, 96);
        // The result holds raw samples, in contrast to the JPEG and JPEG 2000 images, which keep
        // their coded bytes.
        EXPECT_FALSE(image.encoded);
    }
}

}  // namespace
}  // namespace qw::create
