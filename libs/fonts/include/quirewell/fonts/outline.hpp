// Glyphs of the built-in fonts as flattened, implicitly closed polygons in em units.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

namespace qw::fonts {

inline constexpr unsigned kMaxOutlinePoints = 4096;   // bounds what one glyph or one line adds to a page
inline constexpr int kCurveSteps = 8;                  // curves become this many straight segments
inline constexpr std::size_t kMaxGlyphSubpaths = 256;  // bounds the paths one glyph adds to a page
inline constexpr std::size_t kMinSubpathPoints = 3;    // fewer points enclose no area
inline constexpr double kMaxGlyphAdvance = 2.0;        // wider glyphs are damaged or not text

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

using Path = std::vector<Point>;

// Receives a glyph outline in font units and keeps it as polygons: x * scale + x_offset,
// y * scale, y upwards. Every point counts against kMaxOutlinePoints; refused points are
// dropped and set too_complex.
struct OutlinePen {
    std::vector<Path> paths;  // finished subpaths
    Path current;             // the subpath being drawn
    double scale = 1;
    double x_offset = 0;
    unsigned points = 0;
    bool too_complex = false;

    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float x1, float y1, float x, float y);
    void curve_to(float x1, float y1, float x2, float y2, float x, float y);
    // Keeps the current subpath when it has at least kMinSubpathPoints, else drops it.
    void close();

private:
    void add(Point p);
    Point transform(float x, float y) const;
    Point last() const;
};

struct Glyph {
    std::vector<Path> paths;
    double advance = 0;  // em
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;
};

enum class GlyphError { NoGlyph = 1, TooComplex = 2 };

struct TextOutline {
    std::vector<Path> paths;
    double width = 0;    // em, the sum of the advances
    double ascent = 0;   // em
    double descent = 0;  // em, negative below the baseline
};

// One character of the Japanese fallback face (row 0 of the face table).
std::expected<Glyph, GlyphError> japanese_glyph(char32_t character);

// A line of UTF-8 text in the script face. Characters the face lacks are skipped.
TextOutline script_glyph(std::string_view text);

}  // namespace qw::fonts
