/*
 * Splits a whitespace-separated operator string and reads numbers and an RGB fill colour from it;
 * the tokens are views into the caller's text, which must outlive them.
 */
#include "quirewell/cos/appearance_string.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <system_error>

#include "quirewell/cos/parser.hpp"

namespace qw::cos {

std::vector<std::string_view> da_tokens(std::string_view da) {
    std::vector<std::string_view> out;
    auto space = [](char c) { return is_whitespace(static_cast<std::uint8_t>(c)); };
    std::size_t i = 0;
    while (i < da.size()) {
        while (i < da.size() && space(da[i])) ++i;
        const std::size_t start = i;
        while (i < da.size() && !space(da[i])) ++i;
        if (i > start) out.push_back(da.substr(start, i - start));
    }
    return out;
}

std::optional<double> da_number(std::string_view token) {
    // std::from_chars rejects a leading plus, so it is dropped first.
    if (token.starts_with('+')) token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token has to parse, so "0.5x" is no number.
    if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

std::optional<std::array<float, 3>> da_fill_rgb(std::string_view da) {
    const std::vector<std::string_view> tokens = da_tokens(da);
    const auto rg = std::find(tokens.begin(), tokens.end(), "rg");
    if (rg == tokens.end() || rg - tokens.begin() < 3) return std::nullopt;
    // An operand that is no number counts as 0: "x 1 0 rg" gives {0, 1, 0}.
    auto component = [](std::string_view t) { return static_cast<float>(da_number(t).value_or(0)); };
    return std::array<float, 3>{component(rg[-3]), component(rg[-2]), component(rg[-1])};
}

std::int32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    // Negative floats get their lower 31 bits flipped, so larger magnitudes sort lower as
    // integers: -0.0 becomes -1, just below +0.0 at 0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace qw::cos
