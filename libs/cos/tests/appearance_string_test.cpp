/*
 * Tests the helpers that read a default appearance string: the fill colour set by its rg operator,
 * the parsing of one number token, and a sort key for floats. The first two run over tables of
 * input and expected result, where nullopt means that nothing usable was found.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/cos/appearance_string.hpp"

namespace qw::cos {
namespace {

using Rgb = std::optional<std::array<float, 3>>;

TEST(AppearanceString, FillColourOfTheFirstRg) {
    struct Case {
        std::string da;
        Rgb colour;
    } cases[] = {
        {"0 0 1 rg /Helv 12 Tf", std::array<float, 3>{0, 0, 1}},
        {"/Helv 12 Tf 0.5 0.25 1 rg", std::array<float, 3>{0.5f, 0.25f, 1}},
        {"x 0.5 1 rg", std::array<float, 3>{0, 0.5f, 1}},  // a token that is no number counts 0
        {"+1 .5 -0 rg", std::array<float, 3>{1, 0.5f, 0}},
        {"1 0 0 rg 0 1 0 rg", std::array<float, 3>{1, 0, 0}},
        {std::string("1\t0\n0\r\f\0rg", 10), std::array<float, 3>{1, 0, 0}},  // PDF white space, NUL too
        {"1 rg", std::nullopt},
        {"1 rg 0 0 1 rg", std::nullopt},  // the first rg decides
        {"0 0 1 RG", std::nullopt},
        {"0 0 1rg", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(da_fill_rgb(c.da), c.colour) << c.da;
}

// A token counts only if all of it is a number: "1x" gives nothing rather than 1, and a lone sign
// is no number.
TEST(AppearanceString, NumbersAreWholeTokens) {
    struct Case {
        std::string token;
        std::optional<double> value;
    } cases[] = {{"12", 12}, {"+0.5", 0.5}, {"-3", -3}, {".25", 0.25}, {"1e2", 100},
                 {"", std::nullopt}, {"+", std::nullopt}, {"1x", std::nullopt}, {"/Helv", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(da_number(c.token), c.value) << c.token;
}

TEST(AppearanceString, TotalOrderOfFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Plain < cannot order this list, as it treats both zeros as equal and is false for NaN. The
    // key must separate them, with the sign of a NaN choosing its end.
    const std::vector<float> ascending = {-nan, -inf, -1e30f, -1, -0.0f, 0.0f, 1e-40f, 1, 1e30f, inf, nan};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
        EXPECT_LT(total_order_key(ascending[i]), total_order_key(ascending[i + 1])) << i;
}

}  // namespace
}  // namespace qw::cos
