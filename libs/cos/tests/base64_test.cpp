/*
 * Tests Base64 encoding against known pairs and checks that decoding accepts canonical, fully
 * padded text and refuses the rest.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "quirewell/cos/base64.hpp"

namespace qw::cos {
namespace {

TEST(Base64, StandardAlphabetWithPadding) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const Case& c : cases)
        EXPECT_EQ(base64(std::span(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size())), c.out);
}

// "Zh==" is refused although "Zg==" decodes: h is 33, or 100001 in binary, and its low four bits
// belong to no byte and must be zero. Missing padding, spaces and text after the padding fail as
// well.
TEST(Base64, DecodeIsStrict) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {{"", ""},          {"Zg==", "f"},           {"Zm8=", "fo"},       {"Zm9vYmFy", "foobar"},
                 {"//4=", "\xff\xfe"}, {"Zg", std::nullopt},    {"Zh==", std::nullopt}, {"Zm 9v", std::nullopt},
                 {"Z===", std::nullopt}, {"Zg==Zg==", std::nullopt}, {"Zm9*", std::nullopt}, {"Zm=v", std::nullopt}};
    for (const Case& c : cases) {
        const auto got = decode_base64(c.in);
        ASSERT_EQ(got.has_value(), c.out.has_value()) << c.in;
        if (got) {
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.out) << c.in;
        }
    }
}

}  // namespace
}  // namespace qw::cos
