// Default-appearance strings (/DA) as the readers of comments and fields take them apart, and the
// float order comment lists sort by.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qw::cos {

// The tokens of a default-appearance string, split at PDF white space.
std::vector<std::string_view> da_tokens(std::string_view da);

// A whole token as a decimal number, a leading "+" allowed; none for anything else.
std::optional<double> da_number(std::string_view token);

// The colour of the first "rg" when at least three tokens stand before it, from the three just
// before it (a token that is no number counts 0); none without an "rg" or with fewer operands.
std::optional<std::array<float, 3>> da_fill_rgb(std::string_view da);

// A key that orders floats as IEEE 754's total order does:
// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int32_t total_order_key(float value);

}  // namespace qw::cos
