// Page filters and typed signatures.
#include "quirewell/engine/select.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qw::engine {

namespace {

constexpr double kMinOutlineHeight = 0.1;  // a flat outline still scales to a finite shape

// Indexes count from zero while page numbers count from one: index 0 is page 1, so an even index
// is an odd-numbered page.
bool parity_matches(std::uint64_t index, PageParity parity) {
    switch (parity) {
    case PageParity::All: return true;
    case PageParity::EvenNumbered: return index % 2 == 1;
    case PageParity::OddNumbered: return index % 2 == 0;
    }
    return false;  // not a parity
}

bool orientation_matches(const PageSize& size, PageOrientation orientation) {
    const float width = size[0], height = size[1];
    switch (orientation) {
    case PageOrientation::Any: return true;
    case PageOrientation::Landscape: return height < width;
    // A square page counts as portrait, so each page with ordinary sizes matches exactly one of
    // the two orientations.
    case PageOrientation::Portrait: return width <= height;
    }
    return false;  // not an orientation
}

}  // namespace

// Kept indexes stay in the order of `candidates`, and one listed twice is kept twice.
std::vector<std::uint64_t> select_pages(std::span<const PageSize> sizes, std::span<const std::uint64_t> candidates,
                                        PageParity parity, PageOrientation orientation) {
    std::vector<std::uint64_t> kept;
    for (const std::uint64_t index : candidates) {
        // Must come before `sizes[index]` is read below; an index past the last page is dropped
        // without an error.
        if (index >= sizes.size()) continue;
        if (parity_matches(index, parity) && orientation_matches(sizes[index], orientation)) kept.push_back(index);
    }
    return kept;
}

std::optional<SignatureShape> signature_shape(const fonts::TextOutline& outline, double x, double y, double size) {
    // A position or size that is not a finite number, or no height, would give a shape no page can hold.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size) || size <= 0) return std::nullopt;
    const double width = outline.width;
    // Written as a negated comparison so that NaN is refused too; the width divides every x below.
    if (!(width > 0) || !std::isfinite(width)) return std::nullopt;

    double y0 = std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const fonts::Path& path : outline.paths)
        for (const fonts::Point& p : path) {
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
            any = true;
        }
    // With no points at all the bounds would still be infinite.
    if (!any || !std::isfinite(y0) || !std::isfinite(y1)) return std::nullopt;
    const double height = std::max(y1 - y0, kMinOutlineHeight);

    SignatureShape shape;
    shape.strokes.reserve(outline.paths.size());
    for (const fonts::Path& path : outline.paths) {
        if (path.empty()) continue;
        std::vector<annot::Point>& stroke = shape.strokes.emplace_back();
        stroke.reserve(path.size());
        // Strokes become fractions of the outline: y runs from 0 at its lowest point to 1 at its
        // highest, or stays 0 when flat.
        for (const fonts::Point& p : path) stroke.push_back({p.x / width, (p.y - y0) / height});
    }
    const double half = size / 2;
    // `x` is the left edge and `y` the vertical middle; the width keeps the outline's proportions.
    // An outline 4 wide and 2 high, at x 100, y 50 and size 10, gives {100, 45, 120, 55}.
    shape.rect = {x, y - half, x + width * size / height, y + half};
    // Finite inputs can still overflow to infinity in the products and sums above.
    if (!std::ranges::all_of(shape.rect, [](double v) { return std::isfinite(v); })) return std::nullopt;
    return shape;
}

std::optional<SignatureShape> typed_signature_strokes(double x, double y, std::string_view text, double size) {
    return signature_shape(fonts::script_glyph(text), x, y, size);
}

}  // namespace qw::engine
