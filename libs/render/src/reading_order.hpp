// Pieces of reading order that tests check on their own.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quirewell/render/text.hpp"

namespace qw::render::detail {

// IEEE 754 total order key (negative NaN first, -0 before +0, positive NaN last).
inline std::int32_t total_key(float f) {
    auto i = std::bit_cast<std::int32_t>(f);
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}
inline bool total_less(float a, float b) { return total_key(a) < total_key(b); }

struct Line {
    std::vector<std::uint32_t> chars;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float height = 0;
    // The words' own spacing: the middle of the gaps between its words; NaN while none is known.
    float word_space = NAN;
};

// Whether a and b are one line (same baseline band, similar height, close horizontally, no further
// apart than their words are spaced, and not set over one another). The same for (b, a).
bool lines_fit(const Line& a, const Line& b, std::span<const TextChar> chars);
// Appends b's characters to a and widens a; the gap between them is one of its word gaps.
void absorb_line(Line& a, const Line& b);
// Merges runs into lines with the outcome of repeatedly taking the first fitting pair (a, b)
// in list order from the start, without rescanning from the start after each merge. False
// when *abort_flag became non-zero on the way.
bool merge_lines(std::vector<Line>& lines, std::span<const TextChar> chars, const int* abort_flag = nullptr);

// order_page_text that gives up (nothing) once *abort_flag becomes non-zero.
std::optional<PageText> order_page_text_until(std::vector<TextChar> characters, const int* abort_flag,
                                              std::span<const std::uint8_t> turns = {});

}  // namespace qw::render::detail
