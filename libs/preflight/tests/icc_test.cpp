/*
 * Checks the generated sRGB ICC profile field by field, then through Little CMS as an independent
 * reader, and last as the output intent added to a document. The byte tests read at fixed offsets,
 * so a tag that changes length shifts the expected numbers of the tags behind it. The output
 * intent tests load a small built document and inspect both the returned array and the profile
 * stream stored in the document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <lcms2.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/preflight/icc.hpp"

namespace qw::preflight {
namespace {

// ICC numbers are big-endian. Widening to 32 bits before the shift keeps a top byte of 0x80 or
// more out of the sign bit of int, and at() throws if the profile is too short.
std::uint32_t u32(const IccBytes& b, std::size_t at) {
    return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) | (std::uint32_t{b.at(at + 2)} << 8) |
           b.at(at + 3);
}
std::uint16_t u16(const IccBytes& b, std::size_t at) {
    return static_cast<std::uint16_t>((b.at(at) << 8) | b.at(at + 1));
}
std::string text(const IccBytes& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(SrgbProfile, HeaderAndTagTable) {
    const IccBytes p = srgb_icc_profile();
    ASSERT_EQ(p.size(), 2524u);
    EXPECT_EQ(p, srgb_icc_profile());
    EXPECT_EQ(u32(p, 0), 2524u);
    EXPECT_EQ(u32(p, 8), 0x02100000u);
    EXPECT_EQ(text(p, 12, 4), "mntr");
    EXPECT_EQ(text(p, 16, 4), "RGB ");
    EXPECT_EQ(text(p, 20, 4), "XYZ ");
    EXPECT_EQ(text(p, 36, 4), "acsp");
    EXPECT_EQ(u32(p, 68), 63190u);
    EXPECT_EQ(u32(p, 72), 65536u);
    EXPECT_EQ(u32(p, 76), 54061u);
    ASSERT_EQ(u32(p, 128), 9u);
    // Tag data starts at 132 + 9 * 12 = 240, right behind the table. Starts are 4-byte aligned:
    // desc ends at 240 + 107 = 347, so cprt begins at 348. The three curves share one block, whose
    // end, 464 + 2060, is the profile size 2524.
    const std::tuple<const char*, std::uint32_t, std::uint32_t> table[] = {
        {"desc", 240, 107}, {"cprt", 348, 33},  {"wtpt", 384, 20},   {"rXYZ", 404, 20},   {"gXYZ", 424, 20},
        {"bXYZ", 444, 20},  {"rTRC", 464, 2060}, {"gTRC", 464, 2060}, {"bTRC", 464, 2060},
    };
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& [sig, offset, size] = table[i];
        EXPECT_EQ(text(p, 132 + 12 * i, 4), sig);
        EXPECT_EQ(u32(p, 136 + 12 * i), offset) << sig;
        EXPECT_EQ(u32(p, 140 + 12 * i), size) << sig;
    }
    // The explicit length 17 keeps the terminating NUL in the comparison; the literal alone would
    // give 16 characters.
    EXPECT_EQ(text(p, 240 + 12, 17), std::string("sRGB (Quirewell)\0", 17));
    EXPECT_EQ(text(p, 348 + 8, 24), "No copyright, use freely");
}

TEST(SrgbProfile, ColorantsAndCurve) {
    const IccBytes p = srgb_icc_profile();
    // Signed 16.16 fixed point, so 65536 is 1.0. The white point comes first, then red, green and
    // blue, whose Y values 14582 + 46983 + 3971 add up to exactly 65536.
    const std::tuple<std::size_t, std::int32_t, std::int32_t, std::int32_t> xyz[] = {
        {384, 63190, 65536, 54061}, {404, 28580, 14582, 911}, {424, 25238, 46983, 6364}, {444, 9378, 3971, 46799}};
    for (const auto& [at, x, y, z] : xyz) {
        EXPECT_EQ(text(p, at, 4), "XYZ ");
        EXPECT_EQ(static_cast<std::int32_t>(u32(p, at + 8)), x);
        EXPECT_EQ(static_cast<std::int32_t>(u32(p, at + 12)), y);
        EXPECT_EQ(static_cast<std::int32_t>(u32(p, at + 16)), z);
    }
    EXPECT_EQ(text(p, 464, 4), "curv");
    EXPECT_EQ(u32(p, 472), 1024u);
    // Entries 41 and 42 lie on either side of the switch from the linear segment to the power
    // curve: 203 / 65535 is about 0.00310 and 208 / 65535 about 0.00317, around the limit
    // 0.0031308.
    const std::pair<std::size_t, std::uint16_t> entries[] = {{0, 0},        {1, 5},         {41, 203},   {42, 208},
                                                             {512, 14057}, {1022, 65389}, {1023, 65535}};
    for (const auto& [i, want] : entries) EXPECT_EQ(u16(p, 476 + 2 * i), want) << i;
    // Encoding an entry with the sRGB formula must give back its position: entry 512 holds 14057 /
    // 65535 = 0.2145, which encodes to 0.5005, the same as 512 / 1023.
    for (std::size_t i = 0; i < 1024; ++i) {
        const double linear = u16(p, 476 + 2 * i) / 65535.0;
        const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        EXPECT_NEAR(encoded, i / 1023.0, 0.002) << i;
    }
}

// Values that do not fit 16.16 saturate at the int32 limits and NaN becomes 0. A plain cast of
// such doubles to an integer would be undefined behaviour.
TEST(SrgbProfile, Xyz) {
    const IccBytes nan = icc_xyz(std::nan(""), 1e12, -1e12);
    EXPECT_EQ(u32(nan, 8), 0u);
    EXPECT_EQ(u32(nan, 12), 0x7FFFFFFFu);
    EXPECT_EQ(u32(nan, 16), 0x80000000u);
}

TEST(SrgbProfile, LcmsOpensItAsRgbDisplayProfile) {
    const IccBytes p = srgb_icc_profile();
    cmsHPROFILE profile = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetPCS(profile), cmsSigXYZData);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_8, xyz, TYPE_XYZ_DBL, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(t, nullptr);
    const std::uint8_t white[3] = {255, 255, 255};
    cmsCIEXYZ out{};
    cmsDoTransform(t, white, &out, 1);
    // White drives all three curves to their last entry, 1.0, so Y is the sum of the colorants' Y
    // values.
    EXPECT_NEAR(out.Y, 1.0, 0.01);
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
}

using qw::testing::load;

TEST(OutputIntent, AppendsAfterExistingAndMakesDirect) {
    // The existing intents are given once inline and once through a reference to object 5; both
    // must yield the same two-element array with the old entry first.
    for (const char* intents : {"[<< /S /GTS_PDFX /OutputConditionIdentifier (X) >>]", "5 0 R"}) {
        testing::PdfBuilder b = testing::PdfBuilder::minimal();
        b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /OutputIntents {} >>", intents));
        b.add(5, "[<< /S /GTS_PDFX /OutputConditionIdentifier (X) >>]");
        cos::Document doc = load(b);
        const cos::Dictionary catalog = *doc.get(1)->dict();
        // Read before the call, because adding the profile takes this number and the intent must
        // refer to it.
        const std::uint32_t next = doc.next_number();
        const cos::Array array = add_srgb_output_intent(doc, catalog);
        ASSERT_EQ(array.size(), 2u) << intents;
        EXPECT_TRUE(array[0].dict()->get_name("S") == "GTS_PDFX");
        const cos::Dictionary& intent = *array[1].as_dictionary();
        std::vector<std::string> keys;
        for (const auto& e : intent.entries()) keys.push_back(e.key);
        EXPECT_EQ(keys, (std::vector<std::string>{"Type", "S", "OutputConditionIdentifier", "Info",
                                                  "DestOutputProfile"}));
        EXPECT_EQ(*intent.get("OutputConditionIdentifier"), cos::Object::string("sRGB IEC61966-2.1"));
        EXPECT_EQ(*intent.get("DestOutputProfile"), cos::Object(cos::ObjectId{next, 0}));
        const cos::ObjectRef profile = doc.get(next);
        ASSERT_TRUE(profile->is_stream());
        std::vector<std::string> profile_keys;
        for (const auto& e : profile->dict()->entries()) profile_keys.push_back(e.key);
        EXPECT_EQ(profile_keys, (std::vector<std::string>{"N", "Filter"}));
        EXPECT_EQ(filters::decode_stream(*profile->as_stream(), 1 << 20).value(), srgb_icc_profile());
    }
}

// An /OutputIntents value that is no array is dropped, so only the new intent remains.
TEST(OutputIntent, NonArrayIsReplaced) {
    testing::PdfBuilder b = testing::PdfBuilder::minimal();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents 7 >>");
    cos::Document doc = load(b);
    EXPECT_EQ(add_srgb_output_intent(doc, *doc.get(1)->dict()).size(), 1u);
}

}  // namespace
}  // namespace qw::preflight
