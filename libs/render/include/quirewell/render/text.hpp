// Page text: characters with boxes in reading order, and the operations on it.
// Boxes are in page view space: points, origin at the top-left of the displayed page, y downwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw::render {

// One extracted character: exactly one Unicode scalar value in UTF-8, and its box.
struct TextChar {
    std::string text;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    friend bool operator==(const TextChar&, const TextChar&) = default;
};

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Half-open range of character indices.
struct CharRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    friend bool operator==(const CharRange&, const CharRange&) = default;
};

// The characters of one page in reading order. The three lists have the same length;
// consecutive characters with the same line id form one line.
struct PageText {
    std::vector<TextChar> characters;
    std::vector<std::uint32_t> line_ids;
    std::vector<bool> gap_flags;  // a word gap precedes the character within its line

    std::size_t size() const { return characters.size(); }

    // Text of [start, end): a space for a word gap, a line feed between lines.
    std::string range_text(std::size_t start, std::size_t end) const;
    // One rectangle per line the range touches.
    std::vector<Rect> range_rects(std::size_t start, std::size_t end) const;
    // Non-overlapping matches in page order; word gaps and line breaks count as one space, a
    // hyphen ending a line after a letter joins the word's halves, and ligatures match their letters.
    std::vector<CharRange> find(std::string_view query, bool match_case, bool whole_words) const;
    // The character nearest to the point (horizontal distance plus three times the vertical).
    std::optional<std::size_t> char_at(float x, float y) const;
};

// Removes drawn-twice duplicates and puts the characters into reading order. Never fails.
// turns[i], when given for every character, is how many quarter turns its writing direction lies
// from left to right (1: top to bottom); the text of each direction is read along itself.
PageText order_page_text(std::vector<TextChar> characters, std::span<const std::uint8_t> turns = {});

// A point in page view space (top-left origin, y down) in PDF user space, in single precision.
// box: visible box left, bottom, right, top; rotation 90, 180 or 270, anything else 0.
std::array<float, 2> view_point_to_pdf(std::array<float, 4> box, float view_width, float view_height,
                                       std::uint16_t rotation, float x, float y);

// A rectangle in page view space as PDF QuadPoints (upper left, upper right, lower left, lower right).
// box: visible box left, bottom, right, top in PDF user space; rotation 90, 180 or 270, anything else 0.
std::array<double, 8> view_rect_to_quad(std::array<float, 4> box, float view_width, float view_height,
                                        std::uint16_t rotation, Rect rect);

}  // namespace qw::render
