#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qw::cos
