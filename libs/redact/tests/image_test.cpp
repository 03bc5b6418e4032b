/*
 * Checks how images under redaction areas are blanked, first by calling image::redact_image
 * directly and then through the interpreter. The direct tests build a small image with known
 * samples, place it with a matrix, and look at which alternative comes back: a replaced image, an
 * unchanged one, or the order to remove it whole. A pixel counts as covered when its centre lies
 * in an area, so the expected bytes follow from the matrix and the area by simple arithmetic. The
 * interpreter tests then check what becomes of those answers in the content: new resource names,
 * new mask objects and dropped drawing operators.
 */
#include <gtest/gtest.h>

#include "interp_helpers.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/redact/image.hpp"

namespace qw::redact {
namespace {

// Names no filter and holds no data; callers hand the dictionary to compress_stream together with
// the samples.
cos::Dictionary image_dict(std::int64_t w, std::int64_t h, cos::Object space, std::int64_t bpc) {
    return cos::Dictionary{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Image")},
                           {"Width", cos::Object(w)},              {"Height", cos::Object(h)},
                           {"ColorSpace", std::move(space)},       {"BitsPerComponent", cos::Object(bpc)}};
}

// A 4 x 2 RGB image, every sample 200, Flate compressed with parameters.
cos::Stream rgb_image() {
    // 4 x 2 pixels of three 8-bit components make the 24 bytes below; the case with short data
    // relies on there being no more.
    auto dict = image_dict(4, 2, cos::Object::name("DeviceRGB"), 8);
    auto s = filters::compress_stream(dict, std::vector<std::uint8_t>(24, 200));
    // Predictor 1 means no prediction, so the samples still decode as they are, yet the entry is
    // there for a test to see that it is dropped.
    s.dict.set("DecodeParms", cos::Object(cos::Dictionary{{"Predictor", cos::Object(1)}}));
    return s;
}

// Decoding is capped at 1 MiB, far above these images. A stream that doesn't decode makes value()
// throw, which fails the test.
std::vector<std::uint8_t> samples(const cos::Stream& s) { return filters::decode_stream(s, 1 << 20).value(); }

// Maps the unit square to 100 x 50 pt. For a 4 x 2 image a pixel is then 25 pt square with column
// centres at 12.5, 37.5, 62.5 and 87.5, so kLeftHalf, which ends at 50, covers the first two
// columns.
const interp::Matrix kUpright{100, 0, 0, 50, 0, 0};
const std::vector<Area> kLeftHalf{{0, 0, 50, 50}};

TEST(ImageRedaction, LeftHalfOfFlateRgbBecomesZero) {
    auto doc = cos::Document::new_document();
    auto result = image::redact_image(doc, rgb_image(), kUpright, kLeftHalf);
    ASSERT_TRUE(std::holds_alternative<image::Replaced>(result));
    const auto& replaced = std::get<image::Replaced>(result);
    EXPECT_FALSE(replaced.mask.has_value());
    const auto& d = replaced.image.dict;
    EXPECT_EQ(d.get_name("Filter"), "FlateDecode");
    // The samples were encoded anew, so parameters that described the old data must not remain
    // beside them.
    EXPECT_FALSE(d.contains_key("DecodeParms"));
    EXPECT_EQ(d.get_integer("Width"), 4);
    EXPECT_EQ(d.get_name("ColorSpace"), "DeviceRGB");
    // Both rows read 0, 0, 200, 200 by pixel, with each value repeated for the three components.
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) expected.push_back(x < 2 ? 0 : 200);
    EXPECT_EQ(samples(replaced.image), expected);
    // Rows that run vertically on the page blank the same pixels.
    auto rotated = image::redact_image(doc, rgb_image(), {0, 100, -50, 0, 50, 0}, kLeftHalf);
    // This matrix gives x = 50 - 50v and y = 100u, so the whole image lies within the area's x
    // range and the y limit of 50 takes u below 0.5: columns 0 and 1 again.
    ASSERT_TRUE(std::holds_alternative<image::Replaced>(rotated));
    EXPECT_EQ(samples(std::get<image::Replaced>(rotated).image), expected);
}

// When the samples can't be read or their layout isn't clear, there is no way to blank just the
// covered part, so the answer has to be to remove the image even though the area covers only half
// of it.
TEST(ImageRedaction, ImagesThatCannotBeExaminedAreRemovedWhole) {
    auto doc = cos::Document::new_document();
    // Both profiles are empty streams, so the component count in /N is all that can decide these
    // cases.
    const auto icc2 = doc.add_object(cos::Object(
        filters::compress_stream(cos::Dictionary{{"N", cos::Object(2)}}, std::vector<std::uint8_t>{})));
    const auto icc0 = doc.add_object(cos::Object(
        filters::compress_stream(cos::Dictionary{{"N", cos::Object(-3)}}, std::vector<std::uint8_t>{})));
    struct Case {
        const char* name;
        cos::Stream stream;
    };
    // Takes the stream by value and changes one entry, so every case differs from the image that
    // LeftHalfOfFlateRgbBecomesZero blanks in that entry alone.
    auto with = [](cos::Stream s, const char* key, cos::Object value) {
        s.dict.set(key, std::move(value));
        return s;
    };
    // In the "short data" case a height of 3 asks for 4 x 3 x 3 = 36 bytes while the stream
    // decodes to 24. In the "DCT" case the bytes are still Flate data; the filter's name is enough
    // to refuse it.
    const Case cases[] = {
        {"DCT", with(rgb_image(), "Filter", cos::Object::name("DCTDecode"))},
        {"too many pixels", with(rgb_image(), "Width", cos::Object(std::int64_t{67108865}))},
        {"zero width", with(rgb_image(), "Width", cos::Object(0))},
        {"negative height", with(rgb_image(), "Height", cos::Object(-2))},
        {"12 bits", with(rgb_image(), "BitsPerComponent", cos::Object(12))},
        {"32 bits", with(rgb_image(), "BitsPerComponent", cos::Object(32))},
        {"DeviceN", with(rgb_image(), "ColorSpace", cos::Object(cos::Array{cos::Object::name("DeviceN")}))},
        {"ICC N 2", with(rgb_image(), "ColorSpace", cos::Object(cos::Array{cos::Object::name("ICCBased"), cos::Object(icc2)}))},
        {"ICC N -3", with(rgb_image(), "ColorSpace", cos::Object(cos::Array{cos::Object::name("ICCBased"), cos::Object(icc0)}))},
        {"short data", with(rgb_image(), "Height", cos::Object(3))},
        {"mask not a stream", with(rgb_image(), "SMask", cos::Object(7))},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(std::holds_alternative<image::RemoveWhole>(image::redact_image(doc, c.stream, kUpright, kLeftHalf)))
            << c.name;
}

// The counterpart to the refused profiles above: three components fit the 24 bytes of data, and
// the image is accepted although the profile itself is empty.
TEST(ImageRedaction, IccProfileWithThreeComponentsIsBlanked) {
    auto doc = cos::Document::new_document();
    const auto icc = doc.add_object(cos::Object(
        filters::compress_stream(cos::Dictionary{{"N", cos::Object(3)}}, std::vector<std::uint8_t>{})));
    auto s = rgb_image();
    s.dict.set("ColorSpace", cos::Object(cos::Array{cos::Object::name("ICCBased"), cos::Object(icc)}));
    EXPECT_TRUE(std::holds_alternative<image::Replaced>(image::redact_image(doc, s, kUpright, kLeftHalf)));
}

// In a stencil mask a bit says whether to paint, so blanking means writing the bit that does not
// paint, and /Decode settles which one that is.
TEST(ImageRedaction, StencilFillFollowsDecodeAndEdgesBlankNothing) {
    auto doc = cos::Document::new_document();
    cos::Dictionary d{{"Subtype", cos::Object::name("Image")}, {"Width", cos::Object(8)}, {"Height", cos::Object(1)},
                      {"ImageMask", cos::Object(true)}};
    // One row of eight 1-bit pixels is a single byte. Zero bits paint by default, so 0x00 paints
    // all eight.
    auto mask = filters::compress_stream(d, std::vector<std::uint8_t>{0x00});
    auto r = image::redact_image(doc, mask, {80, 0, 0, 10, 0, 0}, std::vector<Area>{{0, 0, 40, 10}});
    // Each pixel is 10 pt wide, and the centres 5, 15, 25 and 35 lie in the area up to 40. Those
    // four are the high bits, which become 1, hence 0xF0. std::get throws on any other
    // alternative, so it also checks that the image was replaced.
    EXPECT_EQ(samples(std::get<image::Replaced>(r).image), std::vector<std::uint8_t>{0xF0});
    // With [1 0] the one bits paint, so the same four pixels are blanked to 0 and 0xFF becomes
    // 0x0F.
    mask.dict.set("Decode", cos::Object(cos::Array{cos::Object(1), cos::Object(0)}));
    auto ones = filters::compress_stream(mask.dict, std::vector<std::uint8_t>{0xFF});
    auto inverted = image::redact_image(doc, ones, {80, 0, 0, 10, 0, 0}, std::vector<Area>{{0, 0, 40, 10}});
    EXPECT_EQ(samples(std::get<image::Replaced>(inverted).image), std::vector<std::uint8_t>{0x0F});
    // Pixel centres lie at 5, 15, ...: an area between them blanks nothing.
    auto between = image::redact_image(doc, ones, {80, 0, 0, 10, 0, 0}, std::vector<Area>{{5.5, 0, 14.5, 10}});
    // The area from 5.5 to 14.5 touches two pixels but holds neither centre, and the result says
    // so instead of returning an equal copy.
    EXPECT_TRUE(std::holds_alternative<image::Unchanged>(between));
}

// Zero in all four inks is white paper, unlike RGB, where zeros are black. The two pixel centres
// lie at x 25 and 75, so only the first four bytes change.
TEST(ImageRedaction, CmykBlanksToNoInk) {
    auto doc = cos::Document::new_document();
    auto s = filters::compress_stream(image_dict(2, 1, cos::Object::name("DeviceCMYK"), 8),
                                      std::vector<std::uint8_t>(8, 90));
    auto r = image::redact_image(doc, s, {100, 0, 0, 50, 0, 0}, kLeftHalf);
    EXPECT_EQ(samples(std::get<image::Replaced>(r).image), (std::vector<std::uint8_t>{0, 0, 0, 0, 90, 90, 90, 90}));
}

// The mask has 2 x 1 pixels against the image's 4 x 2, so its centres lie at x 25 and 75 and the
// area takes one mask pixel, not two. Left alone, the mask could still show the outline of what
// was covered.
TEST(ImageRedaction, SoftMaskIsBlankedOnItsOwnGrid) {
    auto doc = cos::Document::new_document();
    auto smask = filters::compress_stream(image_dict(2, 1, cos::Object::name("DeviceGray"), 8),
                                          std::vector<std::uint8_t>{255, 255});
    const auto smask_id = doc.add_object(cos::Object(smask));
    auto s = rgb_image();
    s.dict.set("SMask", cos::Object(smask_id));
    auto r = image::redact_image(doc, s, kUpright, kLeftHalf);
    ASSERT_TRUE(std::holds_alternative<image::Replaced>(r));
    const auto& replaced = std::get<image::Replaced>(r);
    // redact_image hands the new mask back beside the image, with the key it belongs under;
    // linking the two is left to the caller, as the interpreter does below.
    ASSERT_TRUE(replaced.mask.has_value());
    EXPECT_EQ(replaced.mask_key, "SMask");
    EXPECT_EQ(samples(*replaced.mask), (std::vector<std::uint8_t>{0, 255}));

    // Through the interpreter the new image names a new mask; the original mask stays as it was.
    cos::Dictionary resources{{"XObject", cos::Object(cos::Dictionary{{"Im1", cos::Object(doc.add_object(cos::Object(s)))}})}};
    auto run = testing::run(doc, "q 100 0 0 50 0 0 cm /Im1 Do Q", resources, {.areas = kLeftHalf});
    EXPECT_EQ(run.text, "q\n100 0 0 50 0 0 cm\n/QWRedacted1 Do\nQ\n");
    EXPECT_EQ(run.report.images_redacted, 1u);
    auto added = doc.get(run.outcome.added_xobjects.at(0).second);
    auto mask_ref = added->as_stream()->dict.get_reference("SMask");
    ASSERT_TRUE(mask_ref.has_value());
    // The mask is added as a new object because other images may refer to the original one, which
    // therefore keeps its samples.
    EXPECT_NE(*mask_ref, smask_id);
    EXPECT_EQ(samples(*doc.get(*mask_ref)->as_stream()), (std::vector<std::uint8_t>{0, 255}));
    EXPECT_EQ(samples(*doc.get(smask_id)->as_stream()), (std::vector<std::uint8_t>{255, 255}));
}

// Four uses of two images cover each outcome. The third draws Im1 at 10 to 20 pt, wholly inside
// the area, so it is removed instead of replaced, and Im2 is removed because its filter can't be
// decoded.
TEST(ImageRedaction, InterpreterRemovesOrReplacesImageUses) {
    auto doc = cos::Document::new_document();
    auto dct = rgb_image();
    dct.dict.set("Filter", cos::Object::name("DCTDecode"));
    // QWRedacted1 is there only to occupy the name: the interpreter must pass over it and start
    // with QWRedacted2.
    cos::Dictionary xobjects{{"Im1", cos::Object(doc.add_object(cos::Object(rgb_image())))},
                             {"Im2", cos::Object(doc.add_object(cos::Object(dct)))},
                             {"QWRedacted1", cos::Object(cos::ObjectId{1, 0})}};
    cos::Dictionary resources{{"XObject", cos::Object(xobjects)}};
    const std::string content =
        "q 100 0 0 50 0 0 cm /Im1 Do Q q 100 0 0 50 0 0 cm /Im2 Do Q q 10 0 0 10 10 10 cm /Im1 Do Q "
        "q 100 0 0 50 0 0 cm /Im1 Do Q";
    auto r = testing::run(doc, content, resources, {.areas = kLeftHalf});
    // Im1's first and last uses count as redacted, each with its own new name, even though image
    // and matrix are the same.
    EXPECT_EQ(r.report.images_redacted, 2u);
    EXPECT_EQ(r.report.images_removed, 2u);
    // A removed image loses only its Do operator; the q, cm and Q around it stay, so the graphics
    // state remains balanced.
    EXPECT_EQ(r.text,
              "q\n100 0 0 50 0 0 cm\n/QWRedacted2 Do\nQ\nq\n100 0 0 50 0 0 cm\nQ\nq\n10 0 0 10 10 10 cm\nQ\n"
              "q\n100 0 0 50 0 0 cm\n/QWRedacted3 Do\nQ\n");
}

}  // namespace
}  // namespace qw::redact
