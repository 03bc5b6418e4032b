// SVG drawings rasterised to square images, for the desktop's icons.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace qw::render {

constexpr int kMaxSvgPixels = 1024;  // an icon never needs more; keeps a hostile size bounded

struct SvgImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // premultiplied alpha, top row first
};

// The drawing fitted to `pixels` × `pixels` (1 to kMaxSvgPixels) on a transparent background.
// The interpreter's words when the bytes are not a drawing it can read.
std::expected<SvgImage, std::string> rasterize_svg(std::span<const std::uint8_t> svg, int pixels);

}  // namespace qw::render
