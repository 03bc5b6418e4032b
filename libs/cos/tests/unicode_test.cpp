#include <gtest/gtest.h>

#include "quirewell/cos/unicode.hpp"

using namespace qw::cos;

TEST(UnicodeProperties, WhiteSpaceAndCase) {
    EXPECT_TRUE(is_white_space(U'\u00A0'));
    EXPECT_TRUE(is_white_space(U'\u3000'));
    EXPECT_FALSE(is_white_space(U'\u200B'));  // zero width space is not White_Space
    EXPECT_TRUE(is_alphanumeric(U'\u00E9'));
    EXPECT_TRUE(is_numeric(U'\u0663'));
    EXPECT_FALSE(is_alphanumeric(U'-'));
    EXPECT_EQ(simple_lower(U'\u0130'), U'i');  // one character, positions kept
    EXPECT_EQ(to_lower(U"\u0130"), std::u32string(U"i\u0307"));  // full mapping grows
}

TEST(UnicodeProperties, TrimWhiteSpace) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Caf\xC3\xA9 \n", "Caf\xC3\xA9"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},
        {"   ", ""},
        {"", ""},
        {"a b", "a b"},
        {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are not white space
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out);
}

TEST(UnicodeProperties, TrimTrailingWhiteSpaceKeepsTheStart) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a b \n\n", "  a b"},
        {"x\xC2\xA0\xE3\x80\x80\f", "x"},
        {" \n ", ""},
        {"", ""},
        {"a\xFF", "a\xFF"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_trailing_white_space(in), out);
}

TEST(Utf8, EachMaximalInvalidSubsequenceIsOneReplacement) {
    const std::u32string r(1, U'\uFFFD');
    struct Case {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"a\xC3\xA9", U"a\u00E9"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xFF", r},                                  // never a lead byte
        {"\xC0\x80", r + r},                          // overlong: both bytes bad
        {"\xE2\x82", r},                              // a cut-short start counts once
        {"\xE2\x82" "a", r + U"a"},
        {"\xF0\x9F\x98", r},
        {"\xED\xA0\x80", r + r + r},                  // an encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},          // beyond U+10FFFF
        {"\x80\x80", r + r},                          // lone continuation bytes
        {"\xE0\x80\xAF", r + r + r},                  // overlong three-byte form
    };
    for (const auto& c : cases) {
        std::vector<char32_t> got = utf8_codepoints(c.in);
        EXPECT_EQ(std::u32string(got.begin(), got.end()), c.out) << testing::PrintToString(c.in);
        // the lossy text is the same scalars encoded again, also between good text
        for (const std::string& around : {std::string(), std::string("a\xC3\xA9")}) {
            std::string encoded = around;
            for (char32_t scalar : c.out) append_utf8(encoded, scalar);
            encoded += around;
            EXPECT_EQ(utf8_lossy(around + std::string(c.in) + around), encoded) << testing::PrintToString(c.in);
        }
    }
    EXPECT_EQ(utf8_lossy("x\xE2\x82" "y\xFF"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    // Long plain runs, read several bytes at a time, with bad and good sequences at every offset.
    for (std::size_t k = 0; k < 20; ++k) {
        const std::string a(k, 'a'), b(13, 'b'), c(k, 'c');
        EXPECT_EQ(utf8_lossy(a + "\xE2\x82" + b + "\xC3\xA9" + c + "\xFF"), a + "\xEF\xBF\xBD" + b + "\xC3\xA9" + c + "\xEF\xBF\xBD")
            << k;
    }
}

TEST(Utf8, StepReportsLengthAndLetsSurrogatesThroughWhenAsked) {
    const std::string surrogate = "\xED\xA0\x80";
    Utf8Step strict = utf8_step(surrogate, 0);
    EXPECT_FALSE(strict.valid);
    EXPECT_EQ(strict.length, 1u);
    Utf8Step cesu = utf8_step(surrogate, 0, true);
    EXPECT_TRUE(cesu.valid);
    EXPECT_EQ(cesu.value, 0xD800u);
    EXPECT_EQ(cesu.length, 3u);
    Utf8Step cut = utf8_step("ab\xF0\x9F\x98", 2);
    EXPECT_FALSE(cut.valid);
    EXPECT_EQ(cut.value, 0xFFFDu);
    EXPECT_EQ(cut.length, 3u);
}
