// Page images, page text and embedded images, checked with independent tools where installed.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "quirewell/crypt/security.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/filters/filters.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace qw::engine::testing;

using Pixels = std::vector<std::uint8_t>;

// A premultiplied half-transparent red, a transparent pixel, an opaque green and a quarter-opaque grey.
const Pixels kFourPixels = {128, 0, 0, 128, 0, 0, 0, 0, 0, 255, 0, 255, 32, 32, 32, 64};

// Pages of `side` points square; page n shows "Page n" and, on the first page, "Leading words".
std::string text_pages(int count, int side = 200) {
    PdfBuilder b;
    std::string kids;
    // Page i is object 10 + 2i and its content stream object 11 + 2i, so three pages take objects
    // 10 to 15, clear of the catalog, page tree and font in objects 1 to 3.
    for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < count; ++i) {
        // The baseline lies 30 points below the top edge: y is 170 on a 200-point page and 6 on a
        // 36-point one. A side under 30 would put the text off the page.
        const std::string content = fmt::format("BT /F1 12 Tf 10 {} Td (Page {}) Tj ET", side - 30, i + 1);
        b.add(10 + 2 * i, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {0} {0}] /Contents {1} 0 R "
                                      "/Resources << /Font << /F1 3 0 R >> >> >>",
                                      side, 11 + 2 * i));
        b.add(11 + 2 * i, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    }
    b.trailer = "/Root 1 0 R";
    return b.build();
}

// One page drawing a 3 × 2 RGB image.
std::string image_page() {
    // 3 × 2 pixels of three bytes make 18; another count would disagree with the size declared in
    // object 5.
    const std::string samples(18, '\x7f');
    const std::string content = "q 60 0 0 40 10 10 cm /Im1 Do Q";
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
             "/Resources << /XObject << /Im1 5 0 R >> >> >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, fmt::format("<< /Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Length {} >>\nstream\n{}\nendstream",
                         samples.size(), samples));
    b.trailer = "/Root 1 0 R";
    return b.build();
}

// The file encrypted with user password "u" and owner password "o" and the given permissions.
std::string protect(const std::string& pdf, std::int32_t permissions) {
    auto document = cos::Document::load(shared(pdf));
    EXPECT_TRUE(document);
    crypt::ProtectionSettings settings;
    settings.user_password = "u";
    settings.owner_password = "o";
    settings.permissions = permissions;
    settings.method = crypt::ProtectionMethod::Aes128;
    EXPECT_TRUE(document->set_encryption(settings));
    auto saved = document->save({});
    EXPECT_TRUE(saved);
    return std::string(saved->bytes.begin(), saved->bytes.end());
}

// In the PDF permission word 0x10 is the bit for copying text and images. -4 sets all bits but the
// lowest two, and clearing 0x10 as well leaves -20.
constexpr std::int32_t kAllButCopy = -4 & ~0x10;

// Gives a document rather than a result, even for bytes that can't be parsed. The failure shows
// once a page is asked for, which is how the tests with a broken file get their error.
render::TextDocument open_text(const std::string& pdf, std::optional<std::string> password = std::nullopt) {
    render::OpenOptions options;
    if (password) options.password = std::make_shared<const std::string>(*password);
    return render::TextDocument::open(shared(pdf), options);
}

// Reads four bytes, most significant first, as PNG stores its numbers: 00 00 02 58 gives 600. The
// bytes are widened before the shift, since 0x80 or more shifted by 24 wouldn't fit a signed int.
// at + 3 must lie inside the buffer.
std::uint32_t big_endian(const EncodedImage& png, std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           png[at + 3];
}

// The RGBA samples of an 8-bit RGBA PNG: IDAT inflated and its row filters undone by the Flate
// filter's PNG predictor.
Pixels png_samples(const EncodedImage& png) {
    std::vector<std::uint8_t> idat;
    // Starts behind the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and
    // a 4-byte CRC, so an empty one takes 12 bytes; the condition keeps the length and type reads
    // inside the file.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = big_endian(png, at);
        // The data of several IDAT chunks is joined in file order, because together they form a
        // single zlib stream.
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    // A PNG row begins with a byte naming its filter, the layout that PDF predictors from 10 up
    // describe. Undoing it takes the samples per pixel, four for RGBA, and the width, which IHDR
    // holds at offset 16: 8 bytes of signature, then 8 of chunk length and type.
    filters::FilterSpec flate;
    flate.kind = filters::FilterKind::FlateDecode;
    flate.predictor = 15;
    flate.colors = 4;
    flate.columns = big_endian(png, 16);
    auto decoded = filters::decode(std::span(&flate, 1), idat, 1 << 20);
    // A failed decode becomes an empty vector, so the caller's comparison with real pixels fails.
    return decoded ? *decoded : Pixels{};
}

// The samples of a binary PPM (P6) file, as djpeg writes it.
Pixels ppm_samples(const std::string& ppm) {
    std::size_t at = 0;
    // Passes the four header fields: magic number, width, height and maximum value. The loop stops
    // on the whitespace right after the last one.
    for (int fields = 0; fields < 4 && at < ppm.size(); ++fields) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    }
    // Exactly one whitespace byte divides header and samples, hence at + 1. Skipping more would
    // swallow samples whose value happens to be 10 or 32, a newline or a space.
    return Pixels(ppm.begin() + static_cast<std::ptrdiff_t>(at + 1), ppm.end());
}

// tiffinfo's warnings, less the one about Predictor: libtiff knows that tag only with compression.
std::string tiff_warnings(const std::string& info) {
    std::string out;
    for (std::size_t at = 0; at < info.size();) {
        std::size_t end = info.find('\n', at);
        if (end == std::string::npos) end = info.size();
        const std::string_view line(info.data() + at, end - at);
        if (line.find("Warning") != line.npos && line.find("tag 317") == line.npos) out += std::string(line) + "\n";
        at = end + 1;
    }
    return out;
}

std::string save_temp(const TempDir& dir, const std::string& name, const EncodedImage& bytes) {
    const std::string path = dir.file(name);
    write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

TEST(ImageFormat, AnyOtherNumberIsTiff) {
    const std::pair<std::uint8_t, ImageFormat> cases[] = {
        {0, ImageFormat::Png}, {1, ImageFormat::Jpeg}, {2, ImageFormat::Tiff}, {3, ImageFormat::Tiff},
        {255, ImageFormat::Tiff}};
    for (const auto& [value, format] : cases) EXPECT_EQ(image_format_from(value), format) << int(value);
}

TEST(EncodePng, UndoesPremultiplicationAndWritesOnlyTheThreeChunks) {
    auto png = encode_png(2, 2, kFourPixels);
    ASSERT_TRUE(png) << to_string(png.error());
    // Undoing the premultiplication scales a colour by 255 / alpha: 128 at alpha 128 gives 255,
    // and 32 at alpha 64 gives 127.5, rounded to 128. The transparent pixel has no alpha to divide
    // by and stays all zero.
    EXPECT_EQ(png_samples(*png), (Pixels{255, 0, 0, 128, 0, 0, 0, 0, 0, 255, 0, 255, 128, 128, 128, 64}));
    if (!have_tool("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    TempDir dir;
    int status = 0;
    const std::string report = run_capture("pngcheck -v " + save_temp(dir, "a.png", *png) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("chunk IHDR"), std::string::npos) << report;
    EXPECT_NE(report.find("RGB+alpha"), std::string::npos) << report;
    std::size_t chunks = 0;
    // The matches count the chunks pngcheck lists. An extra one, such as pHYs, or a second IDAT
    // would raise the total above 3.
    for (std::size_t at = report.find("chunk "); at != std::string::npos; at = report.find("chunk ", at + 1)) ++chunks;
    EXPECT_EQ(chunks, 3u) << report;  // IHDR, IDAT, IEND
}

TEST(EncodePng, AnyLevelGivesTheSamePixels) {
    const Pixels half_red = {64, 0, 0, 128};
    // In zlib's numbering -1 picks the default, 0 stores without compressing and 9 compresses
    // hardest. The file may change with the level, the pixels may not.
    for (const int level : {-1, 0, 1, 9}) {
        auto png = encode_png(1, 1, half_red, level);
        ASSERT_TRUE(png) << to_string(png.error());
        EXPECT_EQ(png_samples(*png), (Pixels{128, 0, 0, 128})) << level;
    }
}

TEST(EncodeJpeg, FlattensOntoWhiteAtTheClampedQuality) {
    if (!have_tool("djpeg")) GTEST_SKIP() << "djpeg is not installed";
    TempDir dir;
    // All zeros, alpha included, so despite its name this buffer is 256 fully transparent pixels.
    // half_red starts as a copy and gets red and alpha set to 128.
    const Pixels red(16 * 16 * 4, 0);
    Pixels half_red = red;
    for (std::size_t i = 0; i < half_red.size(); i += 4) half_red[i] = 128, half_red[i + 3] = 128;
    auto best = encode_jpeg(16, 16, half_red, 100);
    ASSERT_TRUE(best) << to_string(best.error());
    const Pixels decoded = ppm_samples(run_capture("djpeg -pnm " + save_temp(dir, "q100.jpg", *best)));
    ASSERT_EQ(decoded.size(), 16u * 16 * 3);
    // Premultiplied colour over white is c + (255 - alpha): red is 128 + 127 = 255, green and blue
    // are 0 + 127 = 127. The margin of 3 allows for JPEG's loss, which is small on a flat colour.
    const int expected[3] = {255, 127, 127};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded[c], expected[c], 3) << c;
    // Transparent pixels come out white.
    auto white = encode_jpeg(16, 16, red, 90);
    ASSERT_TRUE(white);
    for (std::uint8_t v : ppm_samples(run_capture("djpeg -pnm " + save_temp(dir, "w.jpg", *white)))) EXPECT_GE(v, 252);
    // 0 acts as 1 and 255 as 100; the frame is baseline with 1 × 1 sampling and a unit-less JFIF.
    const std::pair<std::uint8_t, std::uint8_t> same[] = {{0, 1}, {255, 100}};
    for (const auto& [given, meant] : same) EXPECT_EQ(encode_jpeg(16, 16, half_red, given), encode_jpeg(16, 16, half_red, meant));
    // Guards the comparisons above: if the quality had no effect, they would hold without any
    // clamping.
    EXPECT_NE(encode_jpeg(16, 16, half_red, 1), *best);
    const EncodedImage& j = *best;
    // In a JFIF file the start marker, the APP0 marker and the segment length take two bytes each,
    // which puts the identifier at 6. Its five bytes include the closing zero and two version
    // bytes follow, so the density unit is at 13 and the two 16-bit densities are at 14 and 16.
    EXPECT_EQ(std::memcmp(j.data() + 6, "JFIF", 5), 0);
    EXPECT_EQ(j[13], 0) << "density unit";
    EXPECT_EQ((std::pair{j[14] << 8 | j[15], j[16] << 8 | j[17]}), (std::pair{1, 1}));
    // The order of the redirections matters: stderr first joins the captured output, then stdout
    // alone, the picture, is dropped. The other way round both would vanish.
    const std::string verbose = run_capture("djpeg -verbose -verbose -pnm " + dir.file("q100.jpg") + " 2>&1 >/dev/null");
    EXPECT_NE(verbose.find("Start Of Frame 0xc0"), std::string::npos) << verbose;
    for (int component = 1; component <= 3; ++component)
        EXPECT_NE(verbose.find(fmt::format("Component {}: 1hx1v", component)), std::string::npos) << verbose;
}

TEST(EncodeTiff, FlattensOntoWhiteInOneStripForASmallImage) {
    auto tiff = encode_tiff(2, 2, kFourPixels);
    ASSERT_TRUE(tiff) << to_string(tiff.error());
    // Four pixels of three samples are 12 bytes; the comparison counts on the uncompressed strip
    // closing the file. The grey pixel becomes 32 + (255 - 64) = 223.
    const Pixels tail(tiff->end() - 12, tiff->end());
    EXPECT_EQ(tail, (Pixels{255, 127, 127, 255, 255, 255, 0, 255, 0, 223, 223, 223}));
    if (!have_tool("tiffinfo")) GTEST_SKIP() << "tiffinfo is not installed";
    TempDir dir;
    int status = 0;
    const std::string info = run_capture("tiffinfo " + save_temp(dir, "a.tif", *tiff) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    // A row of 2 pixels is 6 bytes, and 1,000,000 / 6 rounded up is the 166667 rows a strip may
    // hold, so both rows of the image fit in one.
    for (const char* line : {"Image Width: 2 Image Length: 2", "Resolution: 1, 1 (unitless)", "Bits/Sample: 8",
                             "Sample Format: unsigned integer", "Compression Scheme: None",
                             "Photometric Interpretation: RGB color", "Samples/Pixel: 3", "Rows/Strip: 166667",
                             "Planar Configuration: single image plane"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_EQ(tiff_warnings(info), "") << info;
}

TEST(EncodeTiff, StripsHoldAboutAMillionBytes) {
    struct Case {
        std::uint32_t width, height;
        std::uint64_t rows_per_strip;
    };
    // Rows per strip is 1,000,000 divided by the bytes in a row, rounded up. 1000 pixels take
    // 3,000 bytes: 333.3 becomes 334. At 333,333 pixels a row is 999,999 bytes and a second is
    // still needed; at 333,334 it is 1,000,002 and one is enough.
    const Case cases[] = {{1000, 700, 334}, {333'333, 2, 2}, {333'334, 2, 1}, {1, 1, 333'334}};
    for (const Case& c : cases) EXPECT_EQ(tiff_rows_per_strip(c.width), c.rows_per_strip) << c.width;
    if (!have_tool("tiffinfo")) GTEST_SKIP() << "tiffinfo is not installed";
    TempDir dir;
    // Both images need several strips: 700 rows split into 334, 334 and 32, and the wide one has a
    // strip for each of its two rows.
    for (const Case& c : {cases[0], cases[2]}) {
        Pixels pixels(std::size_t{c.width} * c.height * 4, 255);
        pixels[0] = 0;  // the first pixel's red, to find in the data
        auto tiff = encode_tiff(c.width, c.height, pixels);
        ASSERT_TRUE(tiff) << to_string(tiff.error());
        int status = 0;
        const std::string info = run_capture("tiffinfo -s " + save_temp(dir, "s.tif", *tiff) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find(fmt::format("Rows/Strip: {}\n", c.rows_per_strip)), std::string::npos) << info;
        const std::uint64_t strips = (c.height + c.rows_per_strip - 1) / c.rows_per_strip;
        EXPECT_NE(info.find(fmt::format("{} Strips:", strips)), std::string::npos) << info;
        EXPECT_EQ(tiff_warnings(info), "") << info;
        // tiff2rgba reads every strip back.
        EXPECT_EQ(std::system(fmt::format("tiff2rgba {} {} >/dev/null 2>&1", dir.file("s.tif"), dir.file("o.tif")).c_str()), 0);
    }
}

TEST(Encoders, RefuseABufferThatDoesNotHoldTheImage) {
    struct Case {
        std::uint32_t width, height;
        std::size_t bytes;
    };
    // 2 × 2 pixels need 16 bytes, one more than given. The second size in bytes doesn't fit in 64
    // bits. The third has 2^32 pixels, which is 0 in 32-bit arithmetic, so a check done in that
    // width would accept the 16 bytes. The last has no data at all.
    const Case cases[] = {{2, 2, 15}, {0xFFFF'FFFF, 0xFFFF'FFFF, 16}, {0x8000'0000, 2, 16}, {1, 1, 0}};
    for (const Case& c : cases) {
        const Pixels pixels(c.bytes, 0);
        EXPECT_EQ(to_string(encode_png(c.width, c.height, pixels).error()), "the pixel data is shorter than the image size");
        EXPECT_EQ(to_string(encode_jpeg(c.width, c.height, pixels, 80).error()), "the pixel data is shorter than the image size");
        EXPECT_EQ(to_string(encode_tiff(c.width, c.height, pixels).error()), "the pixel data is shorter than the image size");
    }
}

TEST(Encoders, RefuseEmptyAndOversizedImagesWithTheirOwnWords) {
    // An image with a zero side needs zero bytes, so this empty buffer is long enough and the
    // refusal has to come from the size itself.
    const Pixels none;
    EXPECT_FALSE(encode_png(0, 5, none));
    EXPECT_FALSE(encode_jpeg(5, 0, none, 80));
    EXPECT_EQ(to_string(encode_tiff(0, 0, none).error()), "a TIFF image can't be 0 × 0 pixels");
    // 65,536 × 1 is past the JPEG frame's 16-bit size.
    const Pixels wide(65'536 * 4, 0);
    auto jpeg = encode_jpeg(65'536, 1, wide, 80);
    ASSERT_FALSE(jpeg);
    EXPECT_FALSE(to_string(jpeg.error()).empty());
}

// Classic TIFF keeps offsets in 32 bits. A square of side 37,837 takes 4,294,915,707 sample bytes,
// just under 2^32 = 4,294,967,296; side 37,838 takes 4,295,142,732, the smallest square whose
// samples alone pass the limit.
TEST(EncodeTiff, RefusesDataEndingPastFourGibibytes) {
    // 37,838 × 37,838 × 3 bytes is just past 2^32; the check comes before any buffer is taken,
    // so a span claiming the size is enough.
    const std::uint32_t side = 37'838;
    const std::uint8_t byte = 0;
    const std::span<const std::uint8_t> claimed(&byte, std::size_t{side} * side * 4);
    EXPECT_EQ(to_string(encode_tiff(side, side, claimed).error()), "a 37838 × 37838 image is too large for a TIFF file");
}

// What a caller branches on: each failure's cause beside its unchanged text.
TEST(ExportErrors, CarryTheCauseACallerActsOn) {
    auto document = open_text(text_pages(2));
    auto broken = open_text("%PDF-1.7\nnothing here\n");
    const std::string protected_pdf = protect(text_pages(1), kAllButCopy);
    auto user = open_text(protected_pdf, "u");
    Session session;
    // Has the signature of a Loader but throws instead of returning an error, so the table can
    // show the exception ending up as a cause like the others.
    const Loader throwing = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    };
    const Pixels short_pixels(15, 0);
    const std::uint32_t side = 37'838;
    const std::uint8_t byte = 0;
    const std::span<const std::uint8_t> claimed(&byte, std::size_t{side} * side * 4);
    const std::uint64_t first[] = {0};
    const std::size_t first_index[] = {0};
    struct Case {
        const char* what;
        Result<void> outcome;
        Cause cause;
    };
    // The calls return different result types; dropping the value and keeping the error lets them
    // share one table. An unexpected success becomes an empty result, which the loop reports.
    const auto failure = [](const auto& result) -> Result<void> {
        if (result) return {};
        return std::unexpected(result.error());
    };
    // Nothing has been opened in session, so id 7 is unknown, and index 2 is one past the end of a
    // two-page document.
    const Case cases[] = {
        {"short pixels", failure(encode_png(2, 2, short_pixels)), Cause::InvalidArgument},
        {"too large a TIFF", failure(encode_tiff(side, side, claimed)), Cause::Limit},
        {"a page past the last", failure(export_page_image(document, 2, ImageFormat::Png, 80, 72)), Cause::NotFound},
        {"an unreadable file", failure(export_page_image(broken, 0, ImageFormat::Png, 80, 72)), Cause::Damaged},
        {"no copy permission", failure(export_text(user, first, false)), Cause::Permission},
        {"an unknown document", failure(export_document_text(session, 7, first_index)), Cause::NotFound},
        {"a reader that throws",
         failure(export_embedded_images(shared(image_page()), std::nullopt, first, 1, throwing)), Cause::Damaged},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.outcome) << c.what;
        EXPECT_EQ(c.outcome.error().cause(), c.cause) << c.what << ": " << to_string(c.outcome.error());
    }
}

TEST(ExportPageImage, ClampsTheResolution) {
    auto document = open_text(text_pages(1, 36));
    struct Case {
        double dpi;
        std::uint32_t width;
    };
    // The width is 36 / 72 × dpi. 10 is raised to 18, giving 9; 5000 is lowered to 1200, giving
    // 600; 72 passes unchanged. NaN, which compares false with any bound, has to come out at the
    // lower one.
    const Case cases[] = {{10, 9}, {18, 9}, {72, 36}, {5000, 600}, {1200, 600}, {std::nan(""), 9}};
    for (const Case& c : cases) {
        auto png = export_page_image(document, 0, ImageFormat::Png, 80, c.dpi);
        ASSERT_TRUE(png) << to_string(png.error());
        EXPECT_EQ(big_endian(*png, 16), c.width) << c.dpi;
        EXPECT_EQ(big_endian(*png, 20), c.width) << c.dpi;
    }
}

TEST(ExportPageImage, EachFormatStartsWithItsSignature) {
    auto document = open_text(text_pages(2));
    const std::pair<ImageFormat, std::string> cases[] = {
        {ImageFormat::Png, "\x89PNG"}, {ImageFormat::Jpeg, "\xFF\xD8\xFF"}, {ImageFormat::Tiff, "II*"}};
    for (const auto& [format, magic] : cases) {
        auto image = export_page_image(document, 1, format, 90, 36);
        ASSERT_TRUE(image) << to_string(image.error());
        EXPECT_EQ(std::string(image->begin(), image->begin() + magic.size()), magic);
    }
}

TEST(ExportPageImage, NamesAMissingOrUnreadablePage) {
    auto document = open_text(text_pages(2));
    // Indexes count from 0 and messages from 1, so index 2 is reported as page 3.
    EXPECT_EQ(to_string(export_page_image(document, 2, ImageFormat::Png, 80, 72).error()), "page 3 does not exist");
    auto broken = open_text("%PDF-1.7\nnothing here\n");
    EXPECT_EQ(to_string(export_page_image(broken, 0, ImageFormat::Png, 80, 72).error()),
              "page 1: the document could not be parsed");
}

// Every page of the document goes through the workers; each image is the one a single handle draws.
TEST(ExportPageImages, HandsThePagesOnInTheOrderGiven) {
    const std::string pdf = text_pages(24, 100);
    Session s;
    const auto id = s.open("a.pdf", std::nullopt, shared(pdf), std::nullopt);
    ASSERT_TRUE(id);
    auto single = open_text(pdf);
    std::vector<std::size_t> order;
    // 7 and 24 share no factor, so the steps 0, 7, 14, 21, 4 and so on visit the 24 pages once
    // each, out of order.
    for (std::size_t p = 0; p < 24; ++p) order.push_back((p * 7) % 24);
    // Page 0 comes again at the end: a repeated page has to be handed on twice, which makes 25
    // images.
    order.push_back(order.front());
    std::vector<std::size_t> handed;
    auto exported = export_page_images(s, *id, order, ImageFormat::Png, 80, 72,
                                       [&](std::size_t page, EncodedImage image) -> ExportResult<void> {
                                           EXPECT_EQ(image, export_page_image(single, page, ImageFormat::Png, 80, 72))
                                               << page;
                                           // handed has no lock, so the test relies on the
                                           // receiver being called by one thread at a time, though
                                           // several workers draw.
                                           handed.push_back(page);
                                           return {};
                                       });
    ASSERT_TRUE(exported) << to_string(exported.error());
    EXPECT_EQ(handed, order);
}

// Workers that draw a document right after a comment edit all draw the file as edited.
TEST(ExportPageImages, DrawTheFileAsEdited) {
    const std::string pdf = text_pages(8, 100);
    Session s;
    const auto id = s.open("a.pdf", std::nullopt, shared(pdf), std::nullopt);
    ASSERT_TRUE(id);
    annot::NewComment box;
    box.kind = annot::Rectangle{{{10, 10}, {90, 90}}};
    box.width = 8;
    // Nothing is written to a file after the edit; the export has to pick it up from the session.
    ASSERT_TRUE(s.apply(*id, AddComment{box}));
    std::vector<std::size_t> pages(8);
    std::iota(pages.begin(), pages.end(), 0);
    std::vector<EncodedImage> images;
    auto exported = export_page_images(s, *id, pages, ImageFormat::Png, 80, 72,
                                       [&](std::size_t, EncodedImage image) -> ExportResult<void> {
                                           images.push_back(std::move(image));
                                           return {};
                                       });
    ASSERT_TRUE(exported) << to_string(exported.error());
    ASSERT_EQ(images.size(), 8u);
    auto edited = open_text(bytes_text(s.find(*id)->bytes()));
    EXPECT_EQ(images[0], export_page_image(edited, 0, ImageFormat::Png, 80, 72));
    auto original = open_text(pdf);
    // Without this the test would also pass if the edit were missing from both images compared
    // above.
    EXPECT_NE(images[0], export_page_image(original, 0, ImageFormat::Png, 80, 72)) << "the rectangle is drawn";
}

// The first failure in page order ends the export, whether the page's or the receiver's.
TEST(ExportPageImages, StopsAtTheFirstFailureInOrder) {
    Session s;
    const auto id = s.open("a.pdf", std::nullopt, shared(text_pages(30, 60)), std::nullopt);
    ASSERT_TRUE(id);
    struct Case {
        std::vector<std::size_t> pages;
        std::optional<std::size_t> refuse_at;  // the receiver's failure, by position
        std::size_t handed;
        std::string error;
    };
    std::vector<std::size_t> with_missing;
    // Position 12 asks for index 40 of a 30-page document. The 12 pages before it must still be
    // handed on, even if a worker meets the bad page sooner.
    for (std::size_t p = 0; p < 30; ++p) with_missing.push_back(p == 12 ? 40 : p);
    std::vector<std::size_t> all(30);
    std::iota(all.begin(), all.end(), std::size_t{0});
    const Case cases[] = {{with_missing, std::nullopt, 12, "page 41 does not exist"}, {all, 5, 5, "disk full"}};
    for (const Case& c : cases) {
        std::size_t handed = 0;
        auto exported = export_page_images(s, *id, c.pages, ImageFormat::Png, 80, 36,
                                           [&](std::size_t, EncodedImage) -> ExportResult<void> {
                                               // A number never equals an empty optional, so the
                                               // first case doesn't refuse. In the second the count
                                               // is 5 when the sixth image arrives, and it stays 5
                                               // because the refused image isn't counted.
                                               if (handed == c.refuse_at) return std::unexpected(Error::other("disk full"));
                                               ++handed;
                                               return {};
                                           });
        ASSERT_FALSE(exported);
        EXPECT_EQ(to_string(exported.error()), c.error);
        EXPECT_EQ(handed, c.handed);
    }
}

TEST(ExportText, PagesInTheOrderGivenWithFormFeedsBetween) {
    auto document = open_text(text_pages(3));
    const std::uint64_t pages[] = {2, 0};
    auto text = export_text(document, pages, true);
    ASSERT_TRUE(text) << to_string(text.error());
    // A page's text ends in a newline and the form feed stands between pages, with none after the
    // last. page_plain_text gives the bare text without the newline.
    EXPECT_EQ(*text, "Page 3\n\fPage 1\n");
    EXPECT_EQ(page_plain_text(document, 1, true), "Page 2");
    EXPECT_EQ(export_text(document, {}, true), "");
    // The valid first page doesn't rescue the call: one index past the end fails it as a whole.
    const std::uint64_t past[] = {0, 3};
    EXPECT_EQ(to_string(export_text(document, past, true).error()), "page 4 does not exist");
}

TEST(ExportText, RefusedWithoutTheCopyPermission) {
    const std::string pdf = protect(text_pages(1), kAllButCopy);
    const std::string refusal = "the document's security settings don't allow copying text and images; open it "
                                "with the owner password to make this change";
    EXPECT_EQ(copying_refused_text(), refusal);
    Session s;
    for (const auto& [password, allowed] : {std::pair{"u", false}, std::pair{"o", true}}) {
        auto id = s.open("p.pdf", std::nullopt, shared(pdf), password);
        ASSERT_TRUE(id) << render::to_string(id.error());
        const OpenDocument& doc = *s.find(*id);
        EXPECT_EQ(doc.allows_copying(), allowed) << password;
        auto document = open_text(pdf, password);
        const std::uint64_t pages[] = {0};
        // The permission is an argument, so the caller has to find it out: here the session's
        // document answers, while a separate handle supplies the text.
        auto text = export_text(document, pages, doc.allows_copying());
        auto one = page_plain_text(document, 0, doc.allows_copying());
        if (allowed) {
            EXPECT_EQ(text, "Page 1\n");
            EXPECT_EQ(one, "Page 1");
        } else {
            EXPECT_EQ(to_string(text.error()), refusal);
            EXPECT_EQ(to_string(one.error()), refusal);
        }
        // Page images stay allowed, as viewing is.
        EXPECT_TRUE(export_page_image(document, 0, ImageFormat::Png, 80, 72)) << password;
    }
}

TEST(ExportEmbeddedImages, ExportsTheImagesOfThePages) {
    // Page 0 listed twice must give its image once, and index 7, past the only page, is passed
    // over without an error.
    const std::uint64_t pages[] = {0, 0, 7};
    auto images = export_embedded_images(shared(image_page()), std::nullopt, pages, 1);
    ASSERT_TRUE(images) << to_string(images.error());
    ASSERT_EQ(images->images.size(), 1u);
    EXPECT_EQ(images->images[0].extension, "png");
    EXPECT_EQ((std::pair{images->images[0].width, images->images[0].height}), (std::pair{3u, 2u}));
    // The last argument sets a least size: at 1 the 3 × 2 image passes, at 3 it is left out, its
    // height being 2.
    auto skipped = export_embedded_images(shared(image_page()), std::nullopt, pages, 3);
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->images.empty());
}

TEST(ExportEmbeddedImages, PasswordAndPermissionFailures) {
    const std::uint64_t pages[] = {0};
    const std::string locked = protect(image_page(), kAllButCopy);
    const std::string open = protect(image_page(), -4);
    struct Case {
        const std::string* pdf;
        std::optional<std::string> password;
        std::string error;  // empty: exported
    };
    // A wrong password and a missing one have different texts. u opens locked but meets the
    // missing copy permission, while o, the owner password, isn't bound by it. With full
    // permissions u is enough.
    const Case cases[] = {
        {&locked, "x", "the password is incorrect"},
        {&locked, std::nullopt, "the document is protected by a password"},
        {&locked, "u", copying_refused_text()},
        {&locked, "o", ""},
        {&open, "u", ""},
    };
    for (const Case& c : cases) {
        auto images = export_embedded_images(shared(*c.pdf), c.password, pages, 1);
        if (c.error.empty()) {
            ASSERT_TRUE(images) << to_string(images.error());
            EXPECT_EQ(images->images.size(), 1u);
        } else {
            EXPECT_EQ(to_string(images.error()), c.error) << c.password.value_or("(none)");
        }
    }
}

TEST(ExportEmbeddedImages, AReaderThatThrowsGivesTheUnreadableText) {
    const Loader throwing = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    };
    const std::uint64_t pages[] = {0};
    // The exception must not leave export_embedded_images; it becomes an error whose text says
    // nothing of "boom".
    EXPECT_EQ(to_string(export_embedded_images(shared(image_page()), std::nullopt, pages, 1, throwing).error()),
              "the file could not be read");
}

}  // namespace
}  // namespace qw::engine
