#include <gtest/gtest.h>

#include "quirewell/sign/bytes.hpp"
#include "quirewell/sign/der.hpp"
#include "quirewell/sign/error.hpp"
#include "quirewell/sign/time.hpp"
#include "tool.hpp"

namespace qw::sign {
namespace {

using test::hex;

TEST(SignError, DisplayTexts) {
    struct Case {
        Error error;
        std::string text;
    } cases[] = {
        {Error::wrong_password(), "the password is incorrect"},
        {Error::malformed("truncated DER length"), "malformed data: truncated DER length"},
        {Error::unsupported("1024-bit RSA keys"), "not supported: 1024-bit RSA keys"},
        {Error::crypto("RSA signing failed"), "RSA signing failed"},
        {Error::not_found("there is no signature field A"), "there is no signature field A"},
        {Error::already_signed("the field A is already signed"), "the field A is already signed"},
        {Error::limit("the document is too large to sign"), "the document is too large to sign"},
        {Error::from_forms(forms::Error::read_only("\"A\"")), "\"A\" is read-only"},
        {Error::from_forms(forms::Error::from_pdf(cos::Error::not_dictionary({3, 0}))), "object 3 0 R is not a dictionary"},
        {Error::malformed("PKCS #12: no private key"), "malformed data: PKCS #12: no private key"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_string(c.error), c.text);
    EXPECT_EQ(to_string(Error::wrong_password()).size(), 25u);
}

TEST(SignError, WrapsObjectModelErrorsUnchanged) {
    const cos::Error inner = cos::Error::not_dictionary({12, 0});
    const Error e = inner;
    EXPECT_EQ(e.kind, Error::Kind::Pdf);
    EXPECT_EQ(to_string(e), cos::to_string(inner));
}

TEST(Utf16Be, EncodesScalarValues) {
    struct Case {
        const char* utf8;
        const char* hex;
    } cases[] = {
        {"", ""}, {"A", "0041"}, {"\xC3\xA9", "00E9"}, {"\xE2\x82\xAC", "20AC"}, {"\xF0\x9F\x98\x80", "D83DDE00"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_be(c.utf8), hex(c.hex)) << c.hex;
}

TEST(RandomBytes, SixteenFreshBytes) {
    auto a = random_bytes();
    auto b = random_bytes();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 16u);
    EXPECT_NE(*a, *b);
}

TEST(CivilTime, ShowsZeroPaddedFields) {
    EXPECT_EQ(to_string(CivilDateTime{2026, 3, 9, 7, 5, 0}), "2026.03.09 07:05:00 UTC");
    EXPECT_EQ(to_string(CivilDateTime{7, 3, 9, 7, 5, 0}), "0007.03.09 07:05:00 UTC");
    EXPECT_EQ(to_string(CivilDateTime{12345, 1, 2, 3, 4, 5}), "12345.01.02 03:04:05 UTC");
}

TEST(CivilTime, FromUnixSeconds) {
    struct Case {
        std::int64_t seconds;
        CivilDateTime civil;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {951782399, {2000, 2, 28, 23, 59, 59}},
        {2524607999, {2049, 12, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(civil_from_unix(c.seconds), c.civil) << c.seconds;
        EXPECT_EQ(unix_from_civil(c.civil), c.seconds);
    }
}

TEST(CivilTime, EncodesUtcTimeUntil2049) {
    EXPECT_EQ(encode_time({2049, 12, 31, 23, 59, 59})[1], 13);
    EXPECT_EQ(encode_time({2049, 12, 31, 23, 59, 59}), der::encode(0x17, as_bytes("491231235959Z")));
    EXPECT_EQ(encode_time({2050, 1, 1, 0, 0, 0}), der::encode(0x18, as_bytes("20500101000000Z")));
    EXPECT_EQ(encode_time({1949, 6, 1, 0, 0, 0}), der::encode(0x18, as_bytes("19490601000000Z")));
    EXPECT_EQ(encode_time({1950, 1, 1, 0, 0, 0}), der::encode(0x17, as_bytes("500101000000Z")));
}

TEST(PdfDate, ConvertsToUtc) {
    struct Case {
        const char* text;
        std::optional<CivilDateTime> utc;
    } cases[] = {
        {"D:2024", CivilDateTime{2024, 1, 1, 0, 0, 0}},
        {"D:20240301013000+02'00'", CivilDateTime{2024, 2, 29, 23, 30, 0}},
        {"D:20231231230000-01'30'", CivilDateTime{2024, 1, 1, 0, 30, 0}},
        {"D:0000", std::nullopt},
        {"D:2024ab", std::nullopt},
        {"D:20240315Z", CivilDateTime{2024, 3, 15, 0, 0, 0}},
        {"D:20241301", CivilDateTime{2024, 13, 1, 0, 0, 0}},
        {"20240102030405Z", CivilDateTime{2024, 1, 2, 3, 4, 5}},
        {"D:20240102030405+0", CivilDateTime{2024, 1, 2, 3, 4, 5}},
        {"D", std::nullopt},
        {"D:20", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_date_to_utc(c.text), c.utc) << c.text;
}

}  // namespace
}  // namespace qw::sign
