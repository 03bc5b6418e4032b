/*
 * Checks the boxes diff_pixels returns for small images built in memory. Rgba makes a uniform
 * image whose channels can be changed one at a time, and its image() is handed to the comparison.
 * The tests cover the threshold, grouping and clipping, then sizes that disagree with the buffers,
 * then images of different scale.
 */
#include <gtest/gtest.h>

#include "quirewell/compare/compare.hpp"

using namespace qw::compare;

namespace qw::compare {
// Sits in the namespace of PixelRect so that GoogleTest finds it by argument-dependent lookup and
// prints readable boxes on failure.
void PrintTo(const PixelRect& r, std::ostream* os) { *os << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")"; }
}  // namespace qw::compare

namespace {

struct Rgba {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width, height;

    // Widening w first makes the size a std::size_t product. All four channels start at 200,
    // leaving room for changes of 25 both ways.
    Rgba(std::uint32_t w, std::uint32_t h) : pixels(std::size_t{w} * h * 4, 200), width(w), height(h) {}
    // Returns a reference for chaining; on a temporary, the result has to be copied within the
    // same expression, as the cases do.
    Rgba& set(std::uint32_t x, std::uint32_t y, int channel, std::uint8_t value) {
        pixels[(std::size_t{y} * width + x) * 4 + channel] = value;
        return *this;
    }
    // The Image views this object's pixels, so the Rgba has to outlive it.
    Image image() const { return {pixels, width, height}; }
};

}  // namespace

TEST(DiffPixels, Cases) {
    const Rgba plain100(100, 100);
    // Pixels 1, 17 and 25 fall in cells 0, 2 and 3: cells two apart join into one box, cells three
    // apart do not.
    struct Case {
        const char* name;
        Rgba first, second;
        std::vector<PixelRect> rects;
    } cases[] = {
        {"identical", plain100, plain100, {}},
        {"alpha only", plain100, Rgba(100, 100).set(5, 5, 3, 0), {}},
        {"exactly the threshold", plain100, Rgba(100, 100).set(5, 5, 1, 200 - 24), {}},
        {"one more than the threshold", plain100, Rgba(100, 100).set(5, 5, 1, 200 - 25), {{0, 0, 8, 8}}},
        {"upwards too", plain100, Rgba(100, 100).set(5, 5, 2, 200 + 25), {{0, 0, 8, 8}}},
        {"one pixel at (9, 9)", plain100, Rgba(100, 100).set(9, 9, 0, 0), {{8, 8, 16, 16}}},
        {"clipped to the image", Rgba(10, 10), Rgba(10, 10).set(9, 9, 0, 0), {{8, 8, 10, 10}}},
        {"one empty cell apart", plain100, Rgba(100, 100).set(1, 1, 0, 0).set(17, 1, 0, 0), {{0, 0, 24, 8}}},
        {"diagonal, one apart", plain100, Rgba(100, 100).set(1, 1, 0, 0).set(17, 17, 0, 0), {{0, 0, 24, 24}}},
        {"two empty cells apart", plain100, Rgba(100, 100).set(1, 1, 0, 0).set(25, 1, 0, 0),
         {{0, 0, 8, 8}, {24, 0, 32, 8}}},
        // Groups come by their first cell in row-major order; their boxes may overlap.
        {"order of first cells", plain100,
         Rgba(100, 100).set(90, 1, 0, 0).set(1, 40, 0, 0).set(1, 70, 0, 0).set(60, 41, 0, 0),
         {{88, 0, 96, 8}, {0, 40, 8, 48}, {56, 40, 64, 48}, {0, 64, 8, 72}}},
    };
    for (const Case& c : cases) EXPECT_EQ(diff_pixels(c.first.image(), c.second.image(), 24), c.rects) << c.name;
}

TEST(DiffPixels, EmptyAndShortImages) {
    const Rgba a(10, 10);
    EXPECT_TRUE(diff_pixels({a.pixels, 0, 10}, a.image(), 24).empty());
    EXPECT_TRUE(diff_pixels(a.image(), {a.pixels, 10, 0}, 24).empty());
    // Dimensions far beyond the buffers: only the pixels held are compared, quickly.
    const Rgba b = Rgba(10, 10).set(1, 0, 0, 0);
    // Here 100 pixels are held in one partial row, and x * 10 / 0xFFFFFFFF is 0, so all are
    // compared with the unchanged pixel (0, 0).
    EXPECT_EQ(diff_pixels({a.pixels, 0xFFFFFFFF, 0xFFFFFFFF}, b.image(), 24).size(), 0u);
    // Column 1 now maps to 429496729, past the 100 pixels held, so only pixel (0, 0) is compared.
    EXPECT_EQ(diff_pixels(a.image(), {b.pixels, 0xFFFFFFFF, 0xFFFFFFFF}, 24).size(), 0u);
    EXPECT_EQ(diff_pixels({a.pixels, 0xFFFFFFFF, 0xFFFFFFFF}, {b.pixels, 0xFFFFFFFF, 0xFFFFFFFF}, 24),
              (std::vector<PixelRect>{{0, 0, 8, 8}}));
    // A first buffer shorter than promised: rows past its end are skipped.
    const Rgba changed = Rgba(10, 10).set(9, 9, 0, 0);
    // 300 bytes hold pixels 0 to 74, while the change is at index 99.
    EXPECT_TRUE(diff_pixels({std::span(a.pixels).first(300), 10, 10}, changed.image(), 24).empty());
}

TEST(DiffPixels, HalfSizeSecondImage) {
    // Pixel (x, y) of the first is compared with (x / 2, y / 2) of the second.
    Rgba first(40, 40);
    first.set(33, 17, 0, 0);
    Rgba second(20, 20);
    // This pixel stands for (32..33, 16..17) of the first image, where only (33, 17) matches it.
    // The other three differ, all in the cell at (32, 16).
    second.set(16, 8, 0, 0);
    EXPECT_TRUE(diff_pixels(first.image(), second.image(), 24).size() == 1);
    EXPECT_EQ(diff_pixels(first.image(), second.image(), 24), (std::vector<PixelRect>{{32, 16, 40, 24}}));
    Rgba same(40, 40);
    for (std::uint32_t y : {16u, 17u})
        for (std::uint32_t x : {32u, 33u}) same.set(x, y, 0, 0);
    EXPECT_TRUE(diff_pixels(same.image(), second.image(), 24).empty());
}
