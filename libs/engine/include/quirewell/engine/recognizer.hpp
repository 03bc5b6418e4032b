// What recognises the text of one page picture, as the session's seam and text recognition take it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "quirewell/ocr/ocr.hpp"

namespace qw::engine {

// What recognises one RGBA raster (rows from the top, 4 bytes a pixel); tests put a fake here.
using Recognize = std::function<std::expected<std::vector<ocr::Line>, ocr::Error>(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height)>;

}  // namespace qw::engine
