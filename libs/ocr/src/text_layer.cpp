#include <cmath>

#include "quirewell/content/content.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/ocr/ocr.hpp"

namespace qw::ocr {

namespace {

// Helvetica's ascent plus descent, in ems: the share of the box height the glyphs fill.
constexpr double kBoxHeightEm = 0.93;
// Depth of Helvetica's descenders below the baseline, in ems.
constexpr double kDescent = 0.21;

}  // namespace

std::string text_layer(std::span<const PlacedWord> words) {
    std::string out = "/OCR BMC\nBT\n3 Tr\n/QWHelv 1 Tf\n";
    for (const PlacedWord& word : words) {
        const double w = fonts::helvetica_width(word.text, 1.0);
        const double h = std::hypot(word.y_axis[0], word.y_axis[1]);
        if (!(w > 0) || !(h > 0)) continue;
        const double a = word.x_axis[0] / w, b = word.x_axis[1] / w;
        const double c = word.y_axis[0] / kBoxHeightEm, d = word.y_axis[1] / kBoxHeightEm;
        const double e = word.origin[0] + kDescent * c, f = word.origin[1] + kDescent * d;
        for (double v : {a, b, c, d, e, f}) {
            out += content::format_number(v);
            out += ' ';
        }
        out += "Tm ";
        out += fonts::pdf_literal(fonts::to_win_ansi(word.text));
        out += " Tj\n";
    }
    out += "ET\nEMC\n";
    return out;
}

}  // namespace qw::ocr
