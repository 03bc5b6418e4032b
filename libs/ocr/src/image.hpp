// The checks an image passes before it reaches the recogniser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "quirewell/ocr/ocr.hpp"

namespace qw::ocr {

// The recogniser keeps coordinates in 16 bits and refuses larger sides.
inline constexpr std::uint32_t kMaxSide = 32'767;
// The image library refuses 32-bit images of 2 GiB or more (2^29 pixels); stay well below it.
inline constexpr std::uint64_t kMaxPixels = 1ull << 28;

// Bytes per pixel (1, 3 or 4) for `byte_count` bytes of a width x height image.
std::expected<int, Error> channel_count(std::size_t byte_count, std::uint32_t width, std::uint32_t height);

// One recognised character with its box in whole pixels.
struct Char {
    char32_t value;
    int left, top, right, bottom;
};

// Splits a line's characters at U+0020 into words, each boxed by its own characters; words of
// whitespace only are dropped, and so is a line left without words.
void add_line(std::span<const Char> chars, std::vector<Line>& lines);

}  // namespace qw::ocr
