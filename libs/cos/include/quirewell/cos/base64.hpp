// Base64 with the standard alphabet and "=" padding, on one line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw::cos {

std::string base64(std::span<const std::uint8_t> data);

// The bytes of strict Base64: standard alphabet, no white space, length a multiple of four, "="
// only as the padding of the last group and unused bits zero. Nothing for any other text.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace qw::cos
