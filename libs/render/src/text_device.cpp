#include "text_device.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "unicode.hpp"

namespace qw::render {

namespace {

constexpr double kMaxCharBox = 10000;  // a glyph box larger than this in points is junk

std::string format_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    const double mag = std::fabs(v);
    if (v != 0 && (mag >= 1e16 || mag < 1e-4)) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string s(buf, res.ptr);
        auto epos = s.find('e');
        std::string mant = s.substr(0, epos);
        std::string exp = s.substr(epos + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        return mant + "e" + (neg ? "-" : "") + exp;
    }
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string quote_text(const std::u32string& text) {
    std::string out = "\"";
    for (char32_t c : text) {
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                else
                    uni::append_utf8(out, c);
        }
    }
    out += "\"";
    return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The direction of a baseline (x, y) in view space: 0 left to right, 1 top to bottom, 2 upside
// down, 3 bottom to top.
int writing_direction(double x, double y) {
    if (std::fabs(x) >= std::fabs(y)) return x >= 0 ? 0 : 2;
    return y > 0 ? 1 : 3;
}

const char* kind_name(GlyphKind k) { return k == GlyphKind::Type3 ? "t3" : "ol"; }

}  // namespace

std::string format_matrix(const Matrix& m) {
    return fmt::format("[{}, {}, {}, {}, {}, {}]", format_number(m.a), format_number(m.b), format_number(m.c),
                       format_number(m.d), format_number(m.e), format_number(m.f));
}

float type3_advance(std::uint32_t code, std::optional<float> width, float default_width, float matrix_a) {
    float w = 600;
    if (code <= 255) w = matrix_a * width.value_or(default_width) * 1000.0f;
    if (!(w > 0) || !std::isfinite(w)) w = 600;
    return w;
}

float outline_advance(std::optional<float> advance, const std::function<float()>& outline_extent) {
    if (advance && *advance > 0) return *advance;
    float extent = outline_extent ? outline_extent() : 0.0f;
    return std::isfinite(extent) ? std::max(extent, 500.0f) : 500.0f;
}

bool text_debug_requested() { return std::getenv("QUIREWELL_TEXT_DEBUG") != nullptr; }

void TextDevice::draw_glyph(const Glyph& glyph, const Matrix& transform, const Matrix& glyph_transform) {
    draw_glyph(glyph, transform, glyph_transform, text_debug_requested());
}

void TextDevice::draw_glyph(const Glyph& glyph, const Matrix& transform, const Matrix& glyph_transform,
                            bool debug) {
    if (auto hook = detail::glyph_hook.load(std::memory_order_relaxed)) hook();
    const Matrix m = concat(glyph_transform, transform);
    if (!glyph.text) {
        if (debug)
            std::fputs(fmt::format("NOUNICODE {} {}\n", kind_name(glyph.kind), format_matrix(m)).c_str(), stderr);
        return;
    }
    const std::u32string& text = *glyph.text;
    bool all_control = true;
    for (char32_t c : text) all_control = all_control && is_control(c);
    if (text.empty() || all_control) return;

    if (debug)
        std::fputs(fmt::format("{} {} transform={} glyph_transform={}\n", kind_name(glyph.kind), quote_text(text),
                               format_matrix(transform), format_matrix(glyph_transform))
                       .c_str(),
                   stderr);

    const double w = glyph.advance;
    const int direction = writing_direction(m.a, m.b);
    direction_counts[static_cast<std::size_t>(direction)] += text.size();
    // A mirrored glyph (a logo's reversed letter) is read with the text its upright side stands
    // in: its baseline is taken as the one a turned glyph with that upright side would have.
    const int reading = m.a * m.d - m.b * m.c > 0 ? writing_direction(-m.d, m.c) : direction;

    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool nan = false;
    for (auto [gx, gy] : {std::pair{0.0, -200.0}, {w, -200.0}, {0.0, 800.0}, {w, 800.0}}) {
        double px = m.a * gx + m.c * gy + m.e;
        double py = m.b * gx + m.d * gy + m.f;
        // As fmin and fmax give them where neither is NaN (a NaN drops the glyph below), without
        // a call for each corner
        x0 = x0 < px ? x0 : px, x1 = x1 > px ? x1 : px;
        y0 = y0 < py ? y0 : py, y1 = y1 > py ? y1 : py;
        nan = nan || std::isnan(px) || std::isnan(py);
    }
    if (nan || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    if (x1 - x0 > kMaxCharBox || y1 - y0 > kMaxCharBox) return;

    // Split along the writing direction, so that the characters of a ligature on a turned
    // page stay on one line, first character first.
    const std::size_t n = text.size();
    if (n > max_characters - std::min(characters.size(), max_characters)) {
        overflowed = true;
        return;
    }
    const bool vertical = direction == 1 || direction == 3;
    const double extent = vertical ? y1 - y0 : x1 - x0;
    const double s = n == 1 ? extent : extent / static_cast<double>(n);  // one character: no division
    for (std::size_t k = 0; k < n; ++k) {
        TextChar& ch = characters.emplace_back();  // built in place: no move of its text
        if (text[k] < 0x80)
            ch.text.push_back(static_cast<char>(text[k]));
        else
            uni::append_utf8(ch.text, text[k]);
        const double kd = static_cast<double>(k);
        double cx0 = x0, cx1 = x1, cy0 = y0, cy1 = y1;
        switch (direction) {
            case 0: cx0 = x0 + kd * s, cx1 = cx0 + s; break;
            case 2: cx1 = x1 - kd * s, cx0 = cx1 - s; break;
            case 1: cy0 = y0 + kd * s, cy1 = cy0 + s; break;
            default: cy1 = y1 - kd * s, cy0 = cy1 - s; break;
        }
        ch.x0 = static_cast<float>(cx0);
        ch.x1 = static_cast<float>(cx1);
        ch.y0 = static_cast<float>(cy0);
        ch.y1 = static_cast<float>(cy1);
        directions.push_back(static_cast<std::uint8_t>(reading));
    }
}

}  // namespace qw::render
