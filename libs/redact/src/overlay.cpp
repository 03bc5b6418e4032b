/*
 * Builds the content-stream text that paints redaction marks: filled boxes first, then overlay
 * text clipped to each area. For each area the text block picks a font size, lays out one line or
 * a grid of copies, and places the lines by their measured widths. One width function per font
 * serves sizing, repeating and alignment, so the three agree. Each q is closed by a Q, so colour
 * and clip do not leak into what follows.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact {

namespace {

struct OverlayFont {
    std::string_view resource;
    double (*width)(std::string_view text, double size);
};

double times_width(std::string_view text, double size) { return 0.9 * fonts::helvetica_width(text, size); }
// Each code point takes 0.6 of the size, so ten characters at size 12 measure 72. Counting bytes
// would overstate text outside ASCII.
double courier_width(std::string_view text, double size) {
    return 0.6 * size * static_cast<double>(cos::utf8_codepoints(text).size());
}

OverlayFont overlay_font(std::uint8_t font) {
    switch (static_cast<MarkFont>(font)) {
    case MarkFont::Times: return {"QWTimes", times_width};
    case MarkFont::Courier: return {"QWCour", courier_width};
    case MarkFont::Helvetica: break;
    }
    return {"QWHelv", fonts::helvetica_width};
}

void append_text_block(std::string& out, const RedactionMark& mark, const Area& area, const OverlayFont& font) {
    const double w = area.x1 - area.x0, h = area.y1 - area.y0;
    double size = mark.font_size;
    // Written as a negation so that NaN also selects automatic sizing. A 52 by 20 area starts at
    // 12; if the text is 100 wide there, the size becomes 12 * 50 / 100 = 6.
    if (!(size > 0)) {
        size = std::min(0.7 * h, 12.0);
        const double width = font.width(mark.overlay_text, size);
        if (width > w - 2 && width > 0) size *= std::max(w - 2, 0.0) / width;
    }
    if (!(size >= 2) || !std::isfinite(size)) return;

    std::vector<std::string> lines;
    if (!mark.repeat) {
        lines.push_back(mark.overlay_text);
    } else {
        const std::string unit = mark.overlay_text + " ";
        // The unit includes its trailing space: with w 102 and a unit 20 wide, five columns fit.
        // The 0.01 floor avoids a division by zero.
        const double columns_room = std::floor((w - 2) / std::max(font.width(unit, size), 0.01));
        const double rows_room = std::floor(h / (1.2 * size));
        const auto columns = static_cast<std::uint64_t>(std::clamp(columns_room, 1.0, double(kMaxOverlayRepeats)));
        const auto rows = static_cast<std::uint64_t>(std::clamp(rows_room, 1.0, double(kMaxOverlayRepeats)));
        // A huge area would ask for billions of copies: at most kMaxOverlayRepeats per area.
        const std::uint64_t allowed_rows = std::max<std::uint64_t>(1, std::min(rows, kMaxOverlayRepeats / columns));
        std::string line;
        for (std::uint64_t c = 0; c < columns; ++c) {
            if (c > 0) line += ' ';
            line += mark.overlay_text;
        }
        lines.assign(allowed_rows, line);
    }

    std::array<double, 3> colour = mark.text_colour;
    for (double& c : colour) c = std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0;
    out += fmt::format("q {} {} {} {} re W n BT {} {} {} rg /{} {} Tf ", fmt_number(area.x0), fmt_number(area.y0),
                       fmt_number(w), fmt_number(h), fmt_number(colour[0]), fmt_number(colour[1]),
                       fmt_number(colour[2]), font.resource, fmt_number(size));
    // The block is centred vertically and y is the first baseline, 0.95 of the size below its top.
    // One line of size 10 in a height of 20 gets y0 + 16 - 9.5 = y0 + 6.5.
    double y = area.y0 + (static_cast<double>(lines.size()) * 1.2 * size + h) * 0.5 - 0.95 * size;
    for (const auto& line : lines) {
        const double line_width = font.width(line, size);
        double x = area.x0 + (w - line_width) * 0.5;
        if (mark.quadding == 0) x = area.x0 + 1;
        if (mark.quadding == 2) x = area.x1 - 1 - line_width;
        out += fmt::format("1 0 0 1 {} {} Tm {} Tj ", fmt_number(x), fmt_number(y),
                           fonts::pdf_literal(fonts::to_win_ansi(line)));
        y -= 1.2 * size;
    }
    out += "ET Q\n";
}

}  // namespace

std::string fmt_number(double value) { return content::fmt_number(value); }

std::string overlay_content(std::span<const RedactionMark> marks) {
    std::string out;
    for (const auto& mark : marks) {
        if (!mark.interior_colour) continue;
        const auto& ic = *mark.interior_colour;
        out += fmt::format("q {} {} {} rg\n", fmt_number(ic[0]), fmt_number(ic[1]), fmt_number(ic[2]));
        // All areas of a mark are filled before any of its text is written; otherwise a later
        // overlapping box would cover that text.
        for (const auto& a : mark.areas)
            out += fmt::format("{} {} {} {} re f\n", fmt_number(a.x0), fmt_number(a.y0), fmt_number(a.x1 - a.x0),
                               fmt_number(a.y1 - a.y0));
        out += "Q\n";
        if (mark.overlay_text.empty()) continue;
        const auto font = overlay_font(mark.font);
        for (const auto& a : mark.areas) append_text_block(out, mark, a, font);
    }
    return out;
}

}  // namespace qw::redact
