// Image export: JPEG passthrough, refusals, sample conversion to PNG, soft masks and page walks.
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>

#include "extract_fixtures.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/create/extract.hpp"

namespace qw::create::extract {
namespace {

using fixtures::bytes;
using fixtures::pdf;
using fixtures::stream;

// Holds what decode_png reads back from an exported file. The colour type starts at -1, which is
// no PNG colour type, so a failed decode compares unequal to both RGB and RGBA in the tests.
struct DecodedPng {
    int colour_type = -1;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // as stored, 3 or 4 bytes per pixel
};

// Read cursor handed to libpng as its I/O pointer. It borrows the bytes, so the span's owner must
// outlive the decode, and `at` counts the bytes already consumed.
struct PngSource {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

// Reads a PNG from memory without asking libpng for any transformation, so the pixels keep their
// stored layout and the tests can tell RGB from RGBA. With no error handler given, libpng reports
// a fatal error by jumping back to the setjmp below, which frees both structs and returns an empty
// result.
DecodedPng decode_png(std::span<const std::uint8_t> data) {
    DecodedPng out;
    PngSource src{data};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodedPng{};
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep to, png_size_t n) {
        auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
        // The check subtracts instead of adding `n` to `at`, so a huge request can't wrap.
        // png_error doesn't return, so the copy below runs only when enough bytes remain.
        if (s->data.size() - s->at < n) png_error(p, "short");
        std::copy_n(s->data.begin() + static_cast<std::ptrdiff_t>(s->at), n, to);
        s->at += n;
    });
    png_read_info(png, info);
    out.colour_type = png_get_color_type(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    // Rows are stored back to back with no padding: an 8-bit image two pixels wide has 6 bytes per
    // row as RGB and 8 as RGBA.
    const std::size_t row = png_get_rowbytes(png, info);
    out.pixels.resize(row * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) png_read_row(png, out.pixels.data() + y * row, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// Gives a second opinion on the file from the external pngcheck program, which must be on the
// PATH: if the shell can't find it, the exit status is nonzero and the check fails. The process id
// in the name keeps test processes running at the same time from overwriting each other's file.
bool passes_pngcheck(std::span<const std::uint8_t> png) {
    const auto path = std::filesystem::temp_directory_path() / fmt::format("qw-extract-{}.png", ::getpid());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. Giving
    // it a name would leave it open, with data possibly still buffered, while pngcheck reads the
    // file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const int rc = std::system(fmt::format("pngcheck -q '{}' > /dev/null", path.string()).c_str());
    std::filesystem::remove(path);
    return rc == 0;
}

cos::Document empty_doc() { return cos::Document::new_document(); }

// Exports an image that isn't stored in the document; `doc` is there to resolve references written
// in `dict`. The text must parse as a dictionary, because the fixture dereferences the parsed
// result without checking it.
Result<ExtractedImage> run(const cos::Document& doc, std::string_view dict, std::vector<std::uint8_t> data) {
    return export_image_stream(doc, stream(dict, std::move(data)));
}

// Turns either outcome into text, so a case that unexpectedly succeeds shows up as "(success)" in
// a failed comparison instead of reading an error that isn't there.
std::string message(const Result<ExtractedImage>& r) { return r ? std::string("(success)") : r.error().display(); }

// The nine bytes carry JPEG markers but no real picture, so equal output shows that nothing was
// decoded. The entries that would matter for a PNG (CMYK, a soft mask, /Decode, /ImageMask) have
// no effect here, and the second dictionary gets through with no size at all and with the short
// filter name.
TEST(ExportImage, JpegDataPassesThroughUnchanged) {
    const cos::Document doc = empty_doc();
    const auto jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9});
    for (std::string_view dict : {"<< /Filter /DCTDecode /ColorSpace /DeviceCMYK /SMask 9 0 R /Width 1 /Height 1 >>",
                                  "<< /Filter [/DCT] /ImageMask true /Decode [1 0] >>"}) {
        const auto r = run(doc, dict, jpeg);
        ASSERT_TRUE(r) << message(r);
        EXPECT_EQ(r->extension, "jpg");
        EXPECT_EQ(r->bytes, jpeg);
    }
}

// Rows that break more than one rule pin down which check comes first: the CCITT row with an
// enormous width must report the filter, not the size. The size rows also cover arithmetic limits:
// 4294967296 × 4294967296 is 2^64, which wraps to 0 in 64 bits, so a plain product would look
// small. A width of -1 is read as unsigned, which is why the message shows 18446744073709551615.
TEST(ExportImage, RefusalsInTheOrderOfTheChecks) {
    cos::Document doc = empty_doc();
    const std::uint32_t self = doc.next_number();
    // An indexed colour space whose base is itself. The number is taken before the object exists
    // so that the text can name it. Following the base without a guard would not end; the case
    // below expects a damaged colour space instead.
    doc.set_object(self, 0, pdf(fmt::format("[/Indexed {} 0 R 1 <00>]", self)));
    struct Case {
        std::string dict;
        std::string message;
        // Number of zero bytes to supply. The last two cases sit one byte below what they need: 4
        // × 4 RGB takes 48 bytes and gets 47, while nine 1-bit samples round up to 2 bytes per
        // row, so two rows take 4 and get 3.
        std::size_t data = 16;
    } cases[] = {
        {"<< /Filter [/FlateDecode /DCTDecode] >>", "JPEG images inside other filters can't be exported yet"},
        {"<< /Filter /JPXDecode >>", "JPEG 2000 images can't be exported yet"},
        {"<< /Filter [/FlateDecode /JBIG2Decode] >>", "JBIG2 images can't be exported yet"},
        {"<< /Filter /CCF >>", "CCITT fax images can't be exported yet"},
        {"<< /Filter /CCITTFaxDecode /Width 99999999999 >>", "CCITT fax images can't be exported yet"},
        {"<< /Width 10000 /Height 10001 >>", "10000 × 10001 is too large to export"},
        {"<< /Width 4294967296 /Height 4294967296 >>", "4294967296 × 4294967296 is too large to export"},
        {"<< /Width -1 /Height 1 >>", "18446744073709551615 × 1 is too large to export"},
        {"<< /Width 2 /Height 2 /BitsPerComponent 12 /ColorSpace /DeviceGray >>", "12 bits per component isn't supported"},
        {"<< /Width 2 /Height 2 /BitsPerComponent 7.5 >>", "the image has no colour space"},
        {"<< /Width 2 /Height 2 /ColorSpace /Lab >>", "Lab images can't be exported yet"},
        {"<< /Width 2 /Height 2 /ColorSpace [/DeviceRGB] >>", "DeviceRGB images can't be exported yet"},
        {"<< /Width 2 /Height 2 /ColorSpace [/Separation /Spot /DeviceCMYK 5 0 R] >>", "Separation images can't be exported yet"},
        {"<< /Width 2 /Height 2 /ColorSpace /Bad#FF >>", "Bad\xEF\xBF\xBD images can't be exported yet"},
        {"<< /Width 2 /Height 2 /ColorSpace [] >>", "a damaged colour space"},
        {"<< /Width 2 /Height 2 /ColorSpace 42 >>", "a damaged colour space"},
        {"<< /Width 2 /Height 2 /ColorSpace [/ICCBased] >>", "a damaged ICC colour space"},
        {"<< /Width 2 /Height 2 /ColorSpace [/Indexed] >>", "the image has no colour space"},
        {"<< /Width 2 /Height 2 /ColorSpace [/Indexed [/Indexed /DeviceGray 1 <00>] 1 <00>] >>", "nested indexed colour spaces aren't valid"},
        {"<< /Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1] >>", "an indexed colour space without a lookup table"},
        {fmt::format("<< /Width 2 /Height 2 /ColorSpace {} 0 R >>", self), "a damaged colour space"},
        {"<< /Width 4 /Height 4 /ColorSpace /DeviceRGB >>", "the image data is shorter than its size says", 47},
        {"<< /Width 9 /Height 2 /BitsPerComponent 1 /ImageMask true >>", "the image data is shorter than its size says", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message(run(doc, c.dict, std::vector<std::uint8_t>(c.data))), c.message) << c.dict;
}

// These errors come from other layers, so the test looks for one telling word instead of fixing
// the whole text. In the last case the width is 2^62; times four CMYK components that is 2^64,
// which wraps to 0 in 64 bits, while the zero height keeps the pixel count at 0.
TEST(ExportImage, DecodeFailureAndZeroWidthGiveTheLowerLayersText) {
    const cos::Document doc = empty_doc();
    // DCTDecode comes first here, not last, so this is neither a passthrough nor the "inside other
    // filters" refusal. The failure comes from trying to decode the data.
    const auto late = run(doc, "<< /Filter [/DCTDecode /FlateDecode] /Width 1 /Height 1 /ColorSpace /DeviceGray >>", bytes({1}));
    ASSERT_FALSE(late);
    EXPECT_NE(message(late).find("DCTDecode"), std::string::npos) << message(late);
    const auto empty = run(doc, "<< /Width 0 /Height 5 /ColorSpace /DeviceGray >>", {});
    ASSERT_FALSE(empty);
    EXPECT_NE(message(empty).find("width"), std::string::npos) << message(empty);
    // A zero height with a huge width walks no rows and allocates nothing.
    EXPECT_FALSE(run(doc, "<< /Width 4611686018427387904 /Height 0 /ColorSpace /DeviceCMYK >>", {}));
}

// One conversion to check. `rgb` has three bytes per pixel even when the source is grey, CMYK or
// indexed.
struct PixelCase {
    std::string dict;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> rgb;  // the expected pixels
};

// Samples are unpacked from the high bit down and stretched to 0–255: 0x1B at 2 bits is 0, 1, 2,
// 3, giving 0, 85, 170, 255, and 16-bit samples keep their high byte. A first /Decode value of 1
// or 0.5 inverts, so 55 becomes 200, but a non-number there is ignored, as is /Decode on the
// indexed image. CMYK turns into 255 - C - K and so on: 255, 0, 128, 255 inverts to 0, 255, 127, 0
// and gives 255, 0, 128. Bytes missing from a lookup table count as zero in the base space, which
// is black for RGB but white for CMYK.
TEST(ExportImage, SamplesBecomeRgbPixels) {
    cos::Document doc = empty_doc();
    // The profile body is empty, so /N alone has to supply the component count, and the samples
    // are expected back unchanged.
    const cos::ObjectId icc = doc.add_object(stream("<< /N 3 >>", {}));
    // A lookup table may be a stream as well as a string. This one holds two RGB entries, 10 20 30
    // and 40 50 60.
    const cos::ObjectId lut = doc.add_object(stream("<< >>", bytes({10, 20, 30, 40, 50, 60})));
    const PixelCase cases[] = {
        {"<< /Width 2 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", bytes({0x40}), bytes({0, 0, 0, 255, 255, 255})},
        {"<< /Width 2 /Height 1 /BitsPerComponent 1 /ColorSpace /G /Decode [1 0] >>", bytes({0x40}), bytes({255, 255, 255, 0, 0, 0})},
        {"<< /Width 2 /Height 1 /ImageMask true /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", bytes({0x40}), bytes({255, 255, 255, 0, 0, 0})},
        {"<< /Width 2 /Height 1 /ImageMask true /Decode [1 0] >>", bytes({0x40}), bytes({0, 0, 0, 255, 255, 255})},
        {"<< /Width 1 /Height 1 /ColorSpace /DeviceGray /Decode [0.5] >>", bytes({55}), bytes({200, 200, 200})},
        {"<< /Width 1 /Height 1 /ColorSpace /DeviceGray /Decode [/x 0] >>", bytes({55}), bytes({55, 55, 55})},
        {"<< /Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray >>", bytes({0x1B}),
         bytes({0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255})},
        {"<< /Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /CalGray >>", bytes({0x3F}), bytes({51, 51, 51, 255, 255, 255})},
        {"<< /Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB >>", bytes({0x12, 0xAB, 0, 1, 0xFF, 0}), bytes({0x12, 0, 0xFF})},
        {"<< /Width 1 /Height 1 /BitsPerComponent 8.0 /ColorSpace [/CalRGB << >>] >>", bytes({1, 2, 3}), bytes({1, 2, 3})},
        {fmt::format("<< /Width 1 /Height 1 /ColorSpace [/ICCBased {} 0 R] >>", icc.number), bytes({7, 8, 9}), bytes({7, 8, 9})},
        {"<< /Width 3 /Height 1 /ColorSpace /DeviceCMYK >>", bytes({0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0}),
         bytes({255, 255, 255, 0, 0, 0, 0, 255, 255})},
        {"<< /Width 1 /Height 1 /ColorSpace /CMYK /Decode [1 0 1 0 1 0 1 0] >>", bytes({255, 0, 128, 255}), bytes({255, 0, 128})},
        {"<< /Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <0A141E28323C>] >>", bytes({1, 0, 2}),
         bytes({40, 50, 60, 10, 20, 30, 0, 0, 0})},
        {fmt::format("<< /Width 2 /Height 1 /ColorSpace [/I /RGB 1 {} 0 R] /Decode [1 0] >>", lut.number), bytes({1, 0}),
         bytes({40, 50, 60, 10, 20, 30})},
        {"<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceCMYK 1 <000000FF>] >>", bytes({0, 1}), bytes({0, 0, 0, 255, 255, 255})},
        {"<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 (AB)] >>", bytes({1, 0}), bytes({66, 66, 66, 65, 65, 65})},
        // Rows start on a byte boundary; bytes past the last row are ignored.
        {"<< /Width 3 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", bytes({0xA0, 0x40, 0xFF}),
         bytes({255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0})},
    };
    for (const PixelCase& c : cases) {
        const auto r = run(doc, c.dict, c.data);
        ASSERT_TRUE(r) << c.dict << ": " << message(r);
        EXPECT_EQ(r->extension, "png");
        const DecodedPng png = decode_png(r->bytes);
        // Grey input is expected as RGB too, so the exporter has one opaque output format to keep
        // stable.
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB) << c.dict;
        EXPECT_EQ(png.pixels, c.rgb) << c.dict;
        EXPECT_TRUE(passes_pngcheck(r->bytes)) << c.dict;
    }
}

// A mask that can't be used must not fail the export: the image still comes out, as plain RGB
// without alpha. A usable mask is scaled like grey samples, so 0x0F at 4 bits gives the alphas 0
// and 255. The last two cases cover a direct dictionary, which has no data, and a reference to an
// object that doesn't exist.
TEST(ExportImage, SoftMasksQualifyOrAreLeftOutSilently) {
    cos::Document doc = empty_doc();
    const auto mask = [&](std::string_view dict, std::vector<std::uint8_t> data) {
        return doc.add_object(stream(dict, std::move(data))).number;
    };
    const std::uint32_t good = mask("<< /Width 2 /Height 1 /BitsPerComponent 4 >>", bytes({0x0F}));
    const std::uint32_t good8 = mask("<< /Width 2 /Height 1 >>", bytes({9, 200}));
    // It has all the data its own size calls for, so the mismatch with the 2 × 1 image is the sole
    // reason to drop it.
    const std::uint32_t other_size = mask("<< /Width 3 /Height 1 >>", bytes({1, 2, 3}));
    // Two 3-bit samples fit in this one byte, so the mask is dropped for its depth and not for
    // missing data.
    const std::uint32_t three_bits = mask("<< /Width 2 /Height 1 /BitsPerComponent 3 >>", bytes({0xFF}));
    const std::uint32_t jpeg = mask("<< /Width 2 /Height 1 /Filter /DCTDecode >>", bytes({1, 2}));
    const std::uint32_t short_data = mask("<< /Width 2 /Height 1 >>", bytes({1}));
    struct Case {
        std::string smask;
        std::vector<std::uint8_t> pixels;
    } cases[] = {
        {fmt::format("{} 0 R", good), bytes({1, 2, 3, 0, 4, 5, 6, 255})},
        {fmt::format("{} 0 R", good8), bytes({1, 2, 3, 9, 4, 5, 6, 200})},
        {fmt::format("{} 0 R", other_size), bytes({1, 2, 3, 4, 5, 6})},
        {fmt::format("{} 0 R", three_bits), bytes({1, 2, 3, 4, 5, 6})},
        {fmt::format("{} 0 R", jpeg), bytes({1, 2, 3, 4, 5, 6})},
        {fmt::format("{} 0 R", short_data), bytes({1, 2, 3, 4, 5, 6})},
        {"<< /Width 2 /Height 1 >>", bytes({1, 2, 3, 4, 5, 6})},
        {"999 0 R", bytes({1, 2, 3, 4, 5, 6})},
    };
    for (const Case& c : cases) {
        const auto r = run(doc, fmt::format("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /SMask {} >>", c.smask),
                           bytes({1, 2, 3, 4, 5, 6}));
        ASSERT_TRUE(r) << c.smask << ": " << message(r);
        const DecodedPng png = decode_png(r->bytes);
        // For two pixels, 8 expected bytes mean RGBA and 6 mean RGB, so the colour type follows
        // from the expected pixels.
        EXPECT_EQ(png.colour_type, c.pixels.size() == 8 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB) << c.smask;
        EXPECT_EQ(png.pixels, c.pixels) << c.smask;
        EXPECT_TRUE(passes_pngcheck(r->bytes));
    }
}

// A form, a missing object and an object that isn't a stream all give the same message. Objects
// are found by number alone, so generation 7 still reaches an object stored with another
// generation.
TEST(ExportImage, ByNumberNeedsAnImageStream) {
    cos::Document doc = empty_doc();
    const cos::ObjectId form = doc.add_object(stream("<< /Subtype /Form >>", {}));
    // The JPEG filter lets the export succeed without a size or colour space, which keeps this
    // test about the lookup.
    const cos::ObjectId image = doc.add_object(stream("<< /Subtype /Image /Filter /DCTDecode >>", bytes({0xFF, 0xD8})));
    EXPECT_EQ(message(export_image(doc, form)), "not an image");
    EXPECT_EQ(message(export_image(doc, {9999, 0})), "not an image");
    EXPECT_EQ(message(export_image(doc, {2, 0})), "not an image");  // the catalog
    const auto r = export_image(doc, {image.number, 7});  // the generation is not compared
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bytes, bytes({0xFF, 0xD8}));
}

// The buffers must match the size exactly as given: 2 × 1 needs 6 colour bytes and 2 alpha bytes,
// so one alpha byte is refused, and so are 6 colour bytes for a width of 3. A height of zero is
// refused as well.
TEST(ExportImage, PngEncoderChecksItsBuffers) {
    const auto rgb = bytes({1, 2, 3, 4, 5, 6});
    const auto alpha = bytes({7});
    EXPECT_FALSE(encode_png(2, 1, rgb, std::span<const std::uint8_t>(alpha)));
    EXPECT_FALSE(encode_png(3, 1, rgb, std::nullopt));
    EXPECT_FALSE(encode_png(2, 0, rgb, std::nullopt));
    const auto ok = encode_png(2, 1, rgb, std::nullopt);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(passes_pngcheck(*ok));
    // IHDR, IDAT and IEND only.
    std::vector<std::string> chunks;
    // Starts after the 8-byte PNG signature. A chunk is a 4-byte length, a 4-byte type, the data
    // and a 4-byte checksum, hence the step of 12 + length: IHDR has 13 data bytes, so the next
    // chunk begins at 33. The bound keeps the length and type inside the buffer.
    for (std::size_t at = 8; at + 8 <= ok->size();) {
        // Lengths are big-endian. The top byte is widened to unsigned first, because a byte
        // promoted to int could be shifted into the sign bit.
        const std::uint32_t length = (std::uint32_t{(*ok)[at]} << 24) | ((*ok)[at + 1] << 16) | ((*ok)[at + 2] << 8) | (*ok)[at + 3];
        chunks.emplace_back(ok->begin() + static_cast<std::ptrdiff_t>(at + 4), ok->begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + length;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

// An empty result and no result differ: zero width with a million rows is a valid empty image,
// while too little data or a size that overflows gives nullopt. Scaling multiplies by 255 / max,
// so with a maximum of 3 each step is 85. filter_names skips array items that aren't names, and it
// yields an empty list for a reference, since it gets no document to resolve it with.
TEST(ExportImage, UnpackAndScaleHelpers) {
    EXPECT_EQ(unpack_samples(bytes({0xAB}), 2, 1, 1, 4), bytes({0xA, 0xB}));
    EXPECT_EQ(unpack_samples(bytes({}), 0, 1000000, 3, 8), bytes({}));
    EXPECT_EQ(unpack_samples(bytes({1, 2}), 3, 1, 1, 8), std::nullopt);
    EXPECT_EQ(unpack_samples(bytes({}), ~0ull, ~0ull, 4, 16), std::nullopt);
    EXPECT_EQ(scale_samples(bytes({0, 1, 2, 3}), 3), bytes({0, 85, 170, 255}));
    EXPECT_EQ(filter_names(*pdf("<< /Filter [/A 5 /B (c)] >>").as_dictionary()), (std::vector<cos::Bytes>{"A", "B"}));
    EXPECT_TRUE(filter_names(*pdf("<< /Filter 4 0 R >>").as_dictionary()).empty());
    const std::vector<cos::Bytes> decodable{"FlateDecode", "DCT"};
    const std::vector<cos::Bytes> codec{"FlateDecode", "JBIG2Decode"};
    EXPECT_TRUE(filters_are_decodable(decodable));
    EXPECT_FALSE(filters_are_decodable(codec));
}

// ---- pages ----

struct PagesDoc {
    cos::Document doc = cos::Document::new_document();
    // The defaults make a complete one-pixel grey image that exports without error, for tests
    // where the picture itself doesn't matter.
    std::uint32_t image(std::string_view dict = "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray >>",
                        std::vector<std::uint8_t> data = {128}) {
        return doc.add_object(stream(dict, std::move(data))).number;
    }
    // The body is empty, so an image inside can be found through the form's resources but not
    // through any drawing operator.
    std::uint32_t form(std::string_view resources) {
        return doc.add_object(stream(fmt::format("<< /Subtype /Form /Resources {} >>", resources), {})).number;
    }
    // The assertion needs a function returning void, and on failure it leaves this helper but not
    // the calling test.
    void page(std::string_view resources) {
        ASSERT_TRUE(add_page(doc, *pdf(resources).as_dictionary(), std::nullopt, 100, 100));
    }
};

// Keeps the order of the result, so comparisons check the sequence as well as the set.
std::vector<std::uint32_t> numbers(const PageImages& r) {
    std::vector<std::uint32_t> out;
    for (const PageImage& i : r.images) out.push_back(i.number);
    return out;
}

// Asking for pages 2, 0 reports both images on page 2, since page 0 then adds nothing new. `other`
// leads there because /B is written before /A, so neither names nor object numbers are sorted.
// Repeated pages, a page without images and page 7 of a three-page document add neither images nor
// failures.
TEST(ExportAllImages, EachImageOnceAtTheFirstPageInTheOrderGiven) {
    PagesDoc d;
    const std::uint32_t shared = d.image();
    const std::uint32_t other = d.image("<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB >>", {1, 2, 3, 4, 5, 6});
    d.page(fmt::format("<< /XObject << /A {} 0 R >> >>", shared));
    d.page("<< >>");
    d.page(fmt::format("<< /XObject << /B {} 0 R /A {} 0 R >> >>", other, shared));
    struct Case {
        std::vector<std::uint64_t> pages;
        std::vector<std::uint32_t> numbers;
        std::vector<std::uint64_t> on;
    } cases[] = {
        {{0, 2}, {shared, other}, {0, 2}},
        {{2, 0}, {other, shared}, {2, 2}},
        {{0, 0, 7, 1}, {shared}, {0}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const PageImages r = export_all_images(d.doc, c.pages, 0);
        EXPECT_EQ(numbers(r), c.numbers);
        std::vector<std::uint64_t> on;
        for (const PageImage& i : r.images) on.push_back(i.page);
        EXPECT_EQ(on, c.on);
        EXPECT_TRUE(r.failures.empty());
    }
    const PageImages r = export_all_images(d.doc, std::vector<std::uint64_t>{2}, 0);
    ASSERT_EQ(r.images.size(), 2u);
    EXPECT_EQ(r.images[0].width, 2u);
    EXPECT_EQ(r.images[0].height, 1u);
    EXPECT_EQ(r.images[0].extension, "png");
    EXPECT_TRUE(passes_pngcheck(r.images[0].bytes));
}

// Depth counts the forms between the page and the image. Testing 12 and 13 fixes the limit from
// both sides, and an image beyond it is left out.
TEST(ExportAllImages, FormsAreSearchedTwelveDeep) {
    for (const int depth : {1, 2, 12, 13}) {
        PagesDoc d;
        const std::uint32_t image = d.image();
        std::string resources = fmt::format("<< /XObject << /Im {} 0 R >> >>", image);
        // Each pass wraps the current resources in a new form and points to that form, so depth 2
        // ends as page, form, form, image.
        for (int i = 0; i < depth; ++i) resources = fmt::format("<< /XObject << /F {} 0 R >> >>", d.form(resources));
        d.page(resources);
        const PageImages r = export_all_images(d.doc, std::vector<std::uint64_t>{0}, 0);
        EXPECT_EQ(r.images.size(), depth <= 12 ? 1u : 0u) << depth;
    }
}

// The form lists itself as /Me, and the page names it twice, so the walk meets it both in a cycle
// and as a duplicate.
TEST(ExportAllImages, SelfReferencingFormIsSearchedOnce) {
    PagesDoc d;
    const std::uint32_t image = d.image();
    // The number is reserved first so that the form's own resources can refer to it; set_object
    // then fills it in.
    const std::uint32_t form = d.doc.next_number();
    d.doc.set_object(form, 0, cos::Object(stream(fmt::format("<< /Subtype /Form /Resources << /XObject << /Me {} 0 R /Im {} 0 R >> >> >>", form, image), {})));
    d.page(fmt::format("<< /XObject << /F {} 0 R /G {} 0 R >> >>", form, form));
    cos::Dictionary resources = *pdf(fmt::format("<< /XObject << /F {} 0 R /G {} 0 R >> >>", form, form)).as_dictionary();
    // One visited set serves the whole walk and is what stops the form from being entered again.
    // The collected ids are checked directly because export_all_images lists a shared image once
    // anyway, which could hide a second visit.
    ObjectIdSet visited;
    std::vector<cos::ObjectId> ids;
    collect_image_ids(d.doc, resources, 0, visited, ids);
    EXPECT_EQ(ids, (std::vector<cos::ObjectId>{{image, 0}}));
    EXPECT_EQ(export_all_images(d.doc, std::vector<std::uint64_t>{0}, 0).images.size(), 1u);
}

// With a minimum of 0 the 1 × 1000 image is kept; with 2 it is dropped, because one short side is
// enough. A real width of 2.0 counts as 2. An image whose width is a reference, a /PS object and a
// direct dictionary are passed over, and the second call confirms that skipping records no
// failure.
TEST(ExportAllImages, SizesAndSkips) {
    PagesDoc d;
    const std::uint32_t tall = d.image("<< /Subtype /Image /Width 1 /Height 1000 /ColorSpace /DeviceGray >>", std::vector<std::uint8_t>(1000));
    const std::uint32_t real = d.image("<< /Subtype /Image /Width 2.0 /Height 2 /ColorSpace /DeviceGray >>", {1, 2, 3, 4});
    const std::uint32_t indirect = d.image("<< /Subtype /Image /Width 3 0 R /Height 2 /ColorSpace /DeviceGray >>", {1, 2, 3, 4});
    const std::uint32_t ps = d.doc.add_object(stream("<< /Subtype /PS >>", {})).number;
    d.page(fmt::format("<< /XObject << /A {} 0 R /B {} 0 R /C {} 0 R /D {} 0 R /E << /Subtype /Image >> >> >>", tall,
                       real, indirect, ps));
    EXPECT_EQ(numbers(export_all_images(d.doc, std::vector<std::uint64_t>{0}, 0)), (std::vector<std::uint32_t>{tall, real}));
    const PageImages two = export_all_images(d.doc, std::vector<std::uint64_t>{0}, 2);
    EXPECT_EQ(numbers(two), (std::vector<std::uint32_t>{real}));
    EXPECT_EQ(two.images[0].width, 2u);
    EXPECT_TRUE(two.failures.empty());
}

// The image is on all three pages, but it must be tried and reported once. The failure names page
// 1 because that page comes first in the requested order 1, 0, 2, not because of its position in
// the document.
TEST(ExportAllImages, AFailingImageIsListedOnce) {
    PagesDoc d;
    const std::uint32_t jbig2 = d.image("<< /Subtype /Image /Width 4 /Height 4 /Filter /JBIG2Decode >>", {0});
    for (int i = 0; i < 3; ++i) d.page(fmt::format("<< /XObject << /J {} 0 R >> >>", jbig2));
    const PageImages r = export_all_images(d.doc, std::vector<std::uint64_t>{1, 0, 2}, 0);
    EXPECT_TRUE(r.images.empty());
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].page, 1u);
    EXPECT_EQ(r.failures[0].number, jbig2);
    EXPECT_EQ(r.failures[0].message, "JBIG2 images can't be exported yet");
}

}  // namespace
}  // namespace qw::create::extract
