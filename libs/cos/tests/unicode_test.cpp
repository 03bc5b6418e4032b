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
