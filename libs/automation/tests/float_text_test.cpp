#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "float_text.hpp"

using qw::automation::widened_float_text;

namespace {

std::string ours(float v) {
    char text[64];
    return std::string(text, widened_float_text(text, v));
}

std::string serializer(float v) {
    char text[64];
    return std::string(text, nlohmann::detail::to_chars(text, text + sizeof text, static_cast<double>(v)));
}

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

// Each way the digits end: among the integer digits (trailing zeros dropped), in the fraction,
// after the last digit was rounded down; fixed and exponent forms; the closer lower boundary of
// a power of two; the smallest and largest floats.
TEST(WidenedFloatText, WritesWhatTheSerializerWrites) {
    const struct {
        float v;
        const char* text;
    } cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {612.0f, "612.0"},
        {-72.0f, "-72.0"},
        {1e10f, "10000000000.0"},
        {0.5f, "0.5"},
        {0.1f, "0.10000000149011612"},
        {126.654f, "126.65399932861328"},
        {595.276f, "595.2760009765625"},
        {1e-5f, "9.999999747378752e-06"},
        {1e15f, "999999986991104.0"},
        {3.0e15f, "3.000000028082176e+15"},
        {4e-4f, "0.00039999998989515007"},
        {1e16f, "1.0000000272564224e+16"},
        {std::numeric_limits<float>::max(), "3.4028234663852886e+38"},
        {std::numeric_limits<float>::min(), "1.1754943508222875e-38"},
        {std::numeric_limits<float>::denorm_min(), "1.401298464324817e-45"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serializer(c.v), c.text) << c.text;
        EXPECT_EQ(ours(c.v), c.text) << c.text;
    }
}

// Every exponent at the mantissas next to its boundaries, and a spread of bit patterns over all
// finite floats of both signs.
TEST(WidenedFloatText, MatchesTheSerializerAcrossTheFloats) {
    std::vector<std::uint32_t> patterns;
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent)
        for (const std::uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x7ffffeu, 0x7fffffu})
            patterns.push_back(exponent << 23 | mantissa);
    for (std::uint64_t bits = 1; bits < 0x7f800000u; bits += 10007) patterns.push_back(static_cast<std::uint32_t>(bits));
    std::size_t differ = 0;
    for (const std::uint32_t bits : patterns) {
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            const float v = from_bits(bits | sign);
            if (ours(v) == serializer(v)) continue;
            if (++differ <= 10) ADD_FAILURE() << std::hex << (bits | sign) << ": " << ours(v) << " vs " << serializer(v);
        }
    }
    EXPECT_EQ(differ, 0u);
}
