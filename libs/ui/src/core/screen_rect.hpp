// A rectangle in screen points and the tests the canvas and its screens share.
#pragma once

#include <array>
#include <limits>

namespace qw::ui {

// A rectangle in screen points; the default is empty (minimum +infinity, maximum −infinity).
struct ScreenRect {
    float x0 = std::numeric_limits<float>::infinity();
    float y0 = std::numeric_limits<float>::infinity();
    float x1 = -std::numeric_limits<float>::infinity();
    float y1 = -std::numeric_limits<float>::infinity();
    bool empty() const { return !(x1 > x0) || !(y1 > y0); }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The point lies in the rectangle, its edges included.
inline bool contains(const ScreenRect& r, std::array<float, 2> p) {
    return p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1;
}

// The rectangle with `by` points more on every side.
inline ScreenRect grown(const ScreenRect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

}  // namespace qw::ui
