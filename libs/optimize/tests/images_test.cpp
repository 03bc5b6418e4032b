/*
 * Checks how image streams are classified by filter, decoded to samples, encoded again as JPEG or
 * Flate, and resampled. Dictionaries are parsed from short PDF text and many pixels come from the
 * shared gradient, so encoder output can go back through the decoder and be compared with its
 * source. For the properties of the JPEG itself, the tests split the bytes into marker segments
 * and read the quantisation tables and frame header directly, without the decoder. Tables of cases
 * keep accepted and refused inputs side by side.
 */
#include "quirewell/optimize/images.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quirewell/cos/parser.hpp"

namespace qw::optimize {
namespace {

using testing::gradient;

cos::Dictionary dict_of(const std::string& text) {
    cos::Lexer lexer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto object = cos::parse_object(lexer);
    // EXPECT is used because ASSERT cannot return from a function with a result. A text that does
    // not parse fails the test here and continues with an empty dictionary.
    EXPECT_TRUE(object.has_value()) << text;
    return object && object->dict() ? *object->dict() : cos::Dictionary();
}

// One JPEG segment: `code` is the byte after 0xFF, and `body` leaves out the two length bytes.
struct Marker {
    std::uint8_t code;
    std::vector<std::uint8_t> body;
};

// The segments before the scan data.
std::vector<Marker> markers(std::span<const std::uint8_t> jpeg) {
    std::vector<Marker> out;
    // Skips the two-byte start-of-image marker, which has no length field.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t code = jpeg[at + 1];
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        // The big-endian length counts its own two bytes but not the marker. With a length of 16
        // the body is the 14 bytes from at + 4, and the next segment starts at at + 18.
        out.push_back({code, std::vector<std::uint8_t>(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length)});
        // Entropy-coded data follows the scan header without a length, so the walk cannot go
        // further.
        if (code == 0xDA) break;
        at += 2 + length;
    }
    return out;
}

// The quantisation tables in the order written, 64 entries each.
std::vector<std::vector<std::uint8_t>> quant_tables(std::span<const std::uint8_t> jpeg) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const Marker& m : markers(jpeg)) {
        if (m.code != 0xDB) continue;
        // One segment may hold several tables. Each takes 65 bytes: a byte with precision and
        // identifier, which is skipped, then the 64 entries.
        for (std::size_t at = 0; at + 65 <= m.body.size(); at += 65)
            out.emplace_back(m.body.begin() + at + 1, m.body.begin() + at + 65);
    }
    return out;
}

std::optional<cos::Stream> encode_rgb(std::uint32_t w, std::uint32_t h, Compression c, std::uint8_t quality,
                                      bool was_jpeg = false) {
    return encode_image_samples(dict_of("<< /ColorSpace /DeviceRGB >>"), gradient(w, h, 3), 3, w, h, c, quality,
                                was_jpeg);
}

TEST(ClassifyImageFilters, Table) {
    const struct {
        const char* dict;
        FilterClass expected;
    } cases[] = {
        {"<< >>", FilterClass::Lossless},
        {"<< /Filter [] >>", FilterClass::Lossless},
        {"<< /Filter /Fl >>", FilterClass::Lossless},
        {"<< /Filter [/A85 /Fl] >>", FilterClass::Lossless},
        {"<< /Filter [/AHx /LZWDecode /RL] >>", FilterClass::Lossless},
        {"<< /Filter /DCTDecode >>", FilterClass::Jpeg},
        {"<< /Filter [/DCTDecode] >>", FilterClass::Jpeg},
        {"<< /Filter /DCT >>", FilterClass::Jpeg},
        {"<< /Filter [/ASCII85Decode /DCTDecode] >>", FilterClass::Unsupported},
        {"<< /Filter /JPXDecode >>", FilterClass::Unsupported},
        {"<< /Filter /CCITTFaxDecode >>", FilterClass::Unsupported},
        {"<< /Filter 5 0 R >>", FilterClass::Unsupported},
        {"<< /Filter [/Fl 5] >>", FilterClass::Unsupported},
        {"<< /Filter (FlateDecode) >>", FilterClass::Unsupported},
    };
    // The cases show that abbreviated names count like the full ones and that a missing or empty
    // filter is lossless. DCT is accepted only when it stands alone. A reference, a string or a
    // non-name entry in the array makes the whole filter unsupported.
    for (const auto& c : cases) EXPECT_EQ(classify_image_filters(dict_of(c.dict)), c.expected) << c.dict;
}

// With one component an image needs width * height bytes: 4 x 3 takes 12 of the 16, while 17 x 1
// is one byte short. A real number is accepted when it is whole. An indirect width is refused, as
// the decoder is given no document to look it up in.
TEST(DecodeImageSamples, LosslessWidthAndLength) {
    const std::string data = "0123456789ABCDEF";  // 16 bytes
    const struct {
        const char* dict;
        std::optional<std::string> expected;
    } cases[] = {
        {"<< /Width 4 /Height 3 >>", std::string("0123456789AB")},  // surplus cut
        {"<< /Width 4.0 /Height 4 >>", data},
        {"<< /Width 100.5 /Height 1 >>", std::nullopt},
        {"<< /Width 7 0 R /Height 1 >>", std::nullopt},
        {"<< /Height 1 >>", std::nullopt},
        {"<< /Width 17 /Height 1 >>", std::nullopt},  // too short
        {"<< /Width 0 /Height 1 >>", std::nullopt},
        {"<< /Width 4 /Height 1 /Filter /JPXDecode >>", std::nullopt},
    };
    for (const auto& c : cases) {
        cos::Stream stream{dict_of(c.dict), cos::make_shared_bytes(std::vector<std::uint8_t>(data.begin(), data.end()))};
        const auto samples = decode_image_samples(stream, 1);
        ASSERT_EQ(samples.has_value(), c.expected.has_value()) << c.dict;
        if (samples) {
            EXPECT_EQ(std::string(samples->begin(), samples->end()), *c.expected) << c.dict;
        }
    }
}

TEST(DecodeImageSamples, FlateThroughFilters) {
    const auto pixels = gradient(20, 10, 3);
    cos::Stream stream = filters::compress_stream(dict_of("<< /Width 20 /Height 10 >>"), pixels);
    EXPECT_EQ(decode_image_samples(stream, 3), pixels);
    // Two components would need 400 of the 600 bytes, so the refusal comes from the component
    // count and not from a shortage of data.
    EXPECT_FALSE(decode_image_samples(stream, 2));
}

TEST(DecodeImageSamples, JpegFrameMustMatchTheDictionary) {
    const auto jpeg = encode_rgb(101, 20, Compression::Jpeg, 90);
    ASSERT_TRUE(jpeg);
    // The frame inside the JPEG stays 101 wide in both rounds; only the dictionary changes. Being
    // off by a single column must be enough to refuse the image.
    for (const auto& [width, ok] : {std::pair{101, true}, std::pair{100, false}}) {
        cos::Stream stream = *jpeg;
        stream.dict.set("Width", cos::Object(width));
        const auto rgb = decode_image_samples(stream, 3);
        EXPECT_EQ(rgb.has_value(), ok) << width;
        if (rgb) {
            EXPECT_EQ(rgb->size(), 101u * 20 * 3);
            // Lossy, but close to the source.
            const auto source = gradient(101, 20, 3);
            double total = 0;
            for (std::size_t i = 0; i < source.size(); ++i) total += std::abs(int(source[i]) - int((*rgb)[i]));
            // The limit applies to the mean absolute difference per sample, so single samples may
            // be further off.
            EXPECT_LT(total / static_cast<double>(source.size()), 6.0);
        }
        // The JPEG has three components, yet asking for one succeeds: the decoder converts to gray
        // and returns one byte per pixel.
        const auto gray = decode_image_samples(stream, 1);
        EXPECT_EQ(gray.has_value(), ok);
        if (gray) {
            EXPECT_EQ(gray->size(), 101u * 20);
        }
    }
}

TEST(DecodeImageSamples, DamagedJpegGivesNone) {
    auto jpeg = encode_rgb(64, 64, Compression::Jpeg, 50);
    ASSERT_TRUE(jpeg);
    // Twenty bytes hold at most the start marker and the JFIF segment, so the decoder finds no
    // frame header. The second stream below does not even begin with a JPEG marker.
    std::vector<std::uint8_t> bytes(jpeg->bytes().begin(), jpeg->bytes().begin() + 20);
    cos::Stream cut{jpeg->dict, cos::make_shared_bytes(std::move(bytes))};
    EXPECT_FALSE(decode_image_samples(cut, 3));
    cos::Stream garbage{jpeg->dict, cos::make_shared_bytes(std::vector<std::uint8_t>(300, 0x41))};
    EXPECT_FALSE(decode_image_samples(garbage, 3));
}

// Below quality 50 the scale is 5000 / quality percent, from 50 on it is 200 - 2 * quality.
// Quality 100 scales to 0, which is raised to 1 because a divisor of zero is not allowed. Retain
// on a former JPEG ignores the quality passed in: 10 would give 80 for the first entry, not 6.
TEST(EncodeImageSamples, QualityScalesTheStandardTables) {
    const struct {
        Compression compression;
        std::uint8_t quality;
        bool was_jpeg;
        int luminance_dc;  // first entry of table K.1 (16) after scaling
    } cases[] = {
        {Compression::Jpeg, 0, false, 255},   // counts as 1: 16 * 5000 / 100 clamped
        {Compression::Jpeg, 1, false, 255},
        {Compression::Jpeg, 50, false, 16},
        {Compression::Jpeg, 100, false, 1},
        {Compression::Jpeg, 150, false, 1},   // capped at 100
        {Compression::Retain, 10, true, 6},   // quality 80: (16 * 40 + 50) / 100
    };
    for (const auto& c : cases) {
        const auto stream = encode_rgb(16, 16, c.compression, c.quality, c.was_jpeg);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->dict.get_name("Filter"), "DCTDecode");
        const auto tables = quant_tables(stream->bytes());
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(tables[0][0], c.luminance_dc) << int(c.quality);
        // At both ends of the range the clamp swallows the shape of the tables: even the smallest
        // standard entry, 10, becomes 500 at quality 1 and is cut to 255.
        if (c.luminance_dc == 255 || c.luminance_dc == 1) {
            for (const auto& table : tables)
                for (std::uint8_t q : table) EXPECT_EQ(q, c.luminance_dc);
        }
    }
}

TEST(EncodeImageSamples, BaselineJfifWithoutSubsampling) {
    const auto stream = encode_rgb(30, 20, Compression::Jpeg, 75);
    ASSERT_TRUE(stream);
    const auto segments = markers(stream->bytes());
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].code, 0xE0);
    // The explicit length of 5 keeps the closing NUL, which a plain literal would lose.
    EXPECT_EQ(std::string(segments[0].body.begin(), segments[0].body.begin() + 5), std::string("JFIF\0", 5));
    EXPECT_EQ(segments[0].body[7], 0);  // no units
    bool frame = false;
    for (const Marker& m : segments) {
        EXPECT_NE(m.code, 0xC2);  // never progressive
        if (m.code != 0xC0) continue;
        frame = true;
        // The frame body holds precision (1 byte), height (2), width (2) and then the component
        // count at 5. Three bytes per component follow: identifier, sampling factors, table
        // number. 0x11 means one sample each way, so chroma has full resolution.
        ASSERT_EQ(m.body[5], 3);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(m.body[6 + 3 * c], c + 1);
            EXPECT_EQ(m.body[7 + 3 * c], 0x11);
        }
    }
    EXPECT_TRUE(frame);
}

TEST(EncodeImageSamples, DictionaryEndsWithFilter) {
    const cos::Dictionary source = dict_of(
        "<< /Type /XObject /Filter /FlateDecode /DecodeParms << /Predictor 15 >> /Length 99 /DL 5 /Width 3 "
        "/ColorSpace /DeviceGray /SMask 9 0 R /Height 2 /Interpolate true >>");
    for (Compression c : {Compression::Jpeg, Compression::Flate, Compression::Retain}) {
        const auto stream = encode_image_samples(source, gradient(4, 5, 1), 1, 4, 5, c, 60, false);
        ASSERT_TRUE(stream);
        const auto& e = stream->dict.entries();
        std::vector<std::string> keys;
        for (const auto& entry : e) keys.push_back(entry.key);
        // Entries that describe the old encoding (/Filter, /DecodeParms, /Length, /DL) are gone.
        // /Width and /Height keep their places but take the new values, and the two new keys come
        // at the end.
        EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Width", "ColorSpace", "SMask", "Height", "Interpolate",
                                                  "BitsPerComponent", "Filter"}));
        EXPECT_EQ(stream->dict.get_integer("Width"), 4);
        EXPECT_EQ(stream->dict.get_integer("Height"), 5);
        // The source is passed as not having been a JPEG, so Retain ends in Flate here.
        EXPECT_EQ(stream->dict.get_name("Filter"), c == Compression::Jpeg ? "DCTDecode" : "FlateDecode");
        // Round trip through our own decoder.
        cos::Stream back = *stream;
        EXPECT_TRUE(decode_image_samples(back, 1));
    }
}

TEST(EncodeImageSamples, JpegRefusesWideImagesFlateDoesNot) {
    // JPEG stores each dimension in 16 bits, so 65535 is the most it can express; 70,000 columns
    // do not fit.
    const std::vector<std::uint8_t> row(70'000, 128);
    const cos::Dictionary d = dict_of("<< /ColorSpace /DeviceGray >>");
    EXPECT_FALSE(encode_image_samples(d, row, 1, 70'000, 1, Compression::Jpeg, 60, false));
    EXPECT_TRUE(encode_image_samples(d, row, 1, 70'000, 1, Compression::Flate, 60, false));
}

TEST(ResampleSamples, SizesAndFlatAreas) {
    const std::vector<std::uint8_t> flat(40 * 30 * 3, 77);
    const auto down = resample_samples(flat, 3, 40, 30, 13, 7);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->size(), 13u * 7 * 3);
    for (std::uint8_t v : *down) EXPECT_EQ(v, 77);
    const auto up = resample_samples(flat, 3, 40, 30, 80, 61);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->size(), 80u * 61 * 3);
    // 40 x 31 x 3 asks for 3720 bytes, but `flat` has 3600.
    EXPECT_FALSE(resample_samples(flat, 3, 40, 31, 10, 10));            // wrong length
    EXPECT_FALSE(resample_samples(flat, 2, 40, 15, 10, 10));            // only gray or RGB
    EXPECT_FALSE(resample_samples(flat, 3, 40, 30, 100'000, 100'000));  // past the pixel limit
}

TEST(ResampleSamples, ReducingAveragesOverTheWiderSupport) {
    // Alternating columns 0/255 halved: a filter that did not widen would alias to one phase.
    std::vector<std::uint8_t> stripes(64 * 4);
    for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? 255 : 0;
    // Going from 64 to 16 columns, each output pixel spans four source columns, two of 0 and two
    // of 255, which average 127.5.
    const auto half = resample_samples(stripes, 1, 64, 4, 16, 4);
    ASSERT_TRUE(half);
    // The second row is read, and two pixels at either end are left out because the filter's
    // support is cut off at the border there.
    for (std::size_t x = 2; x < 14; ++x) EXPECT_NEAR((*half)[16 + x], 128, 8) << x;
}

}  // namespace
}  // namespace qw::optimize
