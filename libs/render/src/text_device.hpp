// The text device's glyph logic, independent of the interpreter that feeds it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/render/text.hpp"

namespace qw::render {

// Affine transform mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// `first` applied first, then `then`. Inline: the text device makes one for every glyph.
inline Matrix concat(const Matrix& m, const Matrix& n) {
    return Matrix{m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,        m.c * n.a + m.d * n.c,
                  m.c * n.b + m.d * n.d,        m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

enum class GlyphKind { Outline, Type3 };

struct Glyph {
    GlyphKind kind = GlyphKind::Outline;
    std::optional<std::u32string> text;  // none when the font gives no Unicode
    float advance = 0;                   // in thousandths of the em
};

// Type 3 advance: matrix a × width × 1000 for codes up to 255, else 600; 600 when not positive.
float type3_advance(std::uint32_t code, std::optional<float> width, float default_width, float matrix_a);
// Outline advance: the font's positive advance, else the outline's horizontal extent, at least 500.
float outline_advance(std::optional<float> advance, const std::function<float()>& outline_extent);

// A dense page holds some ten thousand characters; a page drawing millions is a glyph bomb.
constexpr std::size_t kMaxPageCharacters = 2'000'000;

// QUIREWELL_TEXT_DEBUG is set.
bool text_debug_requested();

class TextDevice {
public:
    std::vector<TextChar> characters;
    // The direction each character is read in, 0 to 3: its writing direction, or for a mirrored
    // glyph the direction of the text its upright side stands in.
    std::vector<std::uint8_t> directions;
    std::array<std::uint64_t, 4> direction_counts{};
    std::size_t max_characters = kMaxPageCharacters;
    bool overflowed = false;  // a glyph came past max_characters and was left out

    // transform: text space to page view space; glyph_transform: glyph units to text space.
    // With QUIREWELL_TEXT_DEBUG set, a line on standard error for the glyph.
    void draw_glyph(const Glyph& glyph, const Matrix& transform, const Matrix& glyph_transform);
    // The same, the switch read by the caller: once for a run of glyphs instead of for each,
    // where reading it took a twentieth of page text's instructions.
    void draw_glyph(const Glyph& glyph, const Matrix& transform, const Matrix& glyph_transform, bool debug);
};

// "[a, b, c, d, e, f]" with whole numbers as "1.0" and exponent form outside [1e-4, 1e16).
std::string format_matrix(const Matrix& m);

namespace detail {
// Scale of a whole-page render: the job's scale, capped so that the longest side stays at or
// below 8192 pixels and the page at or below 64 million pixels.
float whole_page_scale(float width, float height, float job_scale);
// The failure message of a render job whose page view size cannot be rendered.
std::optional<std::string> invalid_page_box(std::uint64_t page_index, float width, float height);

// Test hook: called for every glyph; a throw there is a crash inside the job.
inline std::atomic<void (*)()> glyph_hook{nullptr};
}  // namespace detail

}  // namespace qw::render
