// Narrowing a page choice by parity and orientation, and a typed name turned into the strokes of
// a handwritten-looking signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "quirewell/fonts/outline.hpp"

namespace qw::engine {

// Counted from zero: EvenNumbered keeps indices 1, 3, 5, … (the second, fourth, … page).
enum class PageParity : std::uint8_t { All = 0, EvenNumbered = 1, OddNumbered = 2 };

// Square pages count as portrait.
enum class PageOrientation : std::uint8_t { Any = 0, Landscape = 1, Portrait = 2 };

// Width and height of a page as shown, after rotation.
using PageSize = std::array<float, 2>;

// The candidates that exist and match both filters, in their order, duplicates kept.
std::vector<std::uint64_t> select_pages(std::span<const PageSize> sizes, std::span<const std::uint64_t> candidates,
                                        PageParity parity, PageOrientation orientation);

inline constexpr std::uint8_t kSignatureKind = 11;  // the typed-signature comment kind

struct SignatureShape {
    std::uint8_t kind = kSignatureKind;
    std::array<double, 4> rect{};  // x0 y0 x1 y1 in page space
    // Points scaled to the rectangle: x and y from 0 to 1, y upward from the outline's bottom.
    std::vector<std::vector<annot::Point>> strokes;
};

// The text in the built-in script font, `size` points high, starting at x and centred on y.
// None when nothing of the text can be drawn.
std::optional<SignatureShape> typed_signature_strokes(double x, double y, std::string_view text, double size);

// The same from an outline already made (a test seam for outlines the font never gives).
std::optional<SignatureShape> signature_shape(const fonts::TextOutline& outline, double x, double y, double size);

}  // namespace qw::engine
