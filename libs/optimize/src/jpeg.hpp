// Baseline JPEG decoding and encoding through libjpeg.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qw::optimize::jpeg {

// Decodes to `components` (1 gray, 3 RGB) 8-bit channels; none unless the frame is exactly
// width x height and fits the memory limit.
std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> data, int components,
                                                std::uint64_t width, std::uint64_t height,
                                                std::uint64_t memory_limit);

// Baseline JFIF, 1x1 sampling, standard tables scaled by quality (1..100).
std::optional<std::vector<std::uint8_t>> encode(std::span<const std::uint8_t> samples, int components,
                                                std::uint32_t width, std::uint32_t height, int quality);

}  // namespace qw::optimize::jpeg
