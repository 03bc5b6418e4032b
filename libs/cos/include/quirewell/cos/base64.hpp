// Base64 with the standard alphabet and "=" padding, on one line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qw::cos {

std::string base64(std::span<const std::uint8_t> data);

}  // namespace qw::cos
