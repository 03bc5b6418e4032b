// Free-text comments: default appearance, callout, box and wrapped Helvetica text; rich text.
#include <algorithm>
#include <cmath>

#include "draw.hpp"
#include "quirewell/cos/appearance_string.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::annot {

using draw::Canvas;
using draw::emit;

namespace {

constexpr double kMaxFontSize = 400;

// NaN fails the comparison and becomes 0.
double unit(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }

// 0 left, 1 centre, 2 right.
int alignment(const cos::Dictionary& dict) {
    // A missing or unexpected /Q counts as left, so the result is always a valid index into
    // kAlign.
    const auto q = draw::integral(dict.get("Q"));
    return q && (*q == 1 || *q == 2) ? static_cast<int>(*q) : 0;
}

std::string contents_text(const cos::Dictionary& dict) {
    const cos::Object* value = dict.get("Contents");
    if (!value || !value->is_string()) return {};
    return cos::decode_text_string(value->as_string()->bytes);
}

// Channels are clamped and rounded to bytes: 1, 0.5, 0 gives #FF8000, as 127.5 rounds to 128.
std::string colour_text(const Rgb& c) {
    auto byte = [](double v) {
        const double scaled = std::round(unit(v) * 255);
        return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
    };
    return fmt::format("#{:02X}{:02X}{:02X}", byte(c[0]), byte(c[1]), byte(c[2]));
}

}  // namespace

// Operands come before their operator, so the scan looks back from each operator it knows. Later
// operators override earlier ones, and malformed operands leave the value as it was. "0 0 1 rg
// /Helv 14 Tf" gives blue at size 14; with nothing usable the result is black at size 12.
DefaultAppearance parse_default_appearance(const cos::Dictionary& dict) {
    DefaultAppearance da{{0, 0, 0}, 12};
    const cos::Object* value = dict.get("DA");
    if (value && value->is_string()) {
        const std::string text = cos::utf8_lossy(value->as_string()->bytes);
        const std::vector<std::string_view> tokens = cos::da_tokens(text);
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i] == "g") {
                if (auto v = cos::da_number(tokens[i - 1])) da.color = {*v, *v, *v};
            } else if (tokens[i] == "rg" && i >= 3) {
                auto r = cos::da_number(tokens[i - 3]), g = cos::da_number(tokens[i - 2]),
                     b = cos::da_number(tokens[i - 1]);
                if (r && g && b) da.color = {*r, *g, *b};
            } else if (tokens[i] == "Tf") {
                // A size of 0 or less is ignored, which keeps the default or an earlier size and
                // gives the layout a positive number to work with.
                if (auto v = cos::da_number(tokens[i - 1]); v && *v > 0) da.size = *v;
            }
        }
    }
    da.size = std::min(da.size, kMaxFontSize);
    for (double& c : da.color) c = unit(c);
    return da;
}

// Rebuilds /DS and /RC from /DA, /Q and /Contents. Callers must set those first, and call this
// again after changing one of them, or the rich text will show the old state.
void write_rich_text(cos::Dictionary& dict) {
    const DefaultAppearance da = parse_default_appearance(dict);
    constexpr std::string_view kAlign[] = {"left", "center", "right"};
    const std::string_view align = kAlign[alignment(dict)];
    const std::string size = fmt_number(da.size);
    const std::string colour = colour_text(da.color);
    const std::string style = fmt::format(
        "font-size:{}pt;text-align:{};color:{};font-weight:normal;font-style:normal;font-family:Helvetica;"
        "font-stretch:normal",
        size, align, colour);
    std::string rc = "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                     "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" style=\"" +
                     style + "\">";
    const std::string text = contents_text(dict);
    std::size_t start = 0;
    // One paragraph per line of text. Empty text still makes one paragraph, because the test for
    // the end comes after the append.
    while (true) {
        const std::size_t lf = text.find('\n', start);
        rc += rich_text_paragraph(std::string_view(text).substr(start, lf == std::string::npos ? lf : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    rc += "</body>";
    const std::string ds = fmt::format("font: Helvetica {}pt; text-align:{}; color:{}", size, align, colour);
    dict_set_string(dict, "DS", cos::encode_text_string(ds));
    dict_set_string(dict, "RC", cos::encode_text_string(rc));
}

namespace draw {

// Draws the callout line first, then background, border and text, so that the box covers the line
// where they meet. The returns of false all come before anything is added to the content.
bool draw_free_text(Canvas& c) {
    const DefaultAppearance da = parse_default_appearance(c.dict);
    const double bw = c.dict.contains_key("BS") || c.dict.contains_key("Border") ? border_width(c.dict) : 0;
    double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;

    if (c.dict.contains_key("CL")) {
        auto cl = number_array(c.dict, "CL");
        if (!cl || (cl->size() != 4 && cl->size() != 6)) return false;
        // Shrinks /Rect to the text box; set_box_rect writes the matching /RD.
        auto rd = non_negative_quad(number_array(c.dict, "RD"));
        if (!rd) return false;
        x1 += (*rd)[0];
        y1 += (*rd)[1];
        x2 -= (*rd)[2];
        y2 -= (*rd)[3];
        if (!(x2 - x1 >= 1) || !(y2 - y1 >= 1)) return false;
        std::string_view ending = "None";
        if (const cos::Object* le = c.dict.get("LE")) {
            const cos::Name* name = le->as_name();
            if (!name || name->bytes.empty()) return false;
            ending = name->bytes;
            if (ending != "None" && ending != "OpenArrow" && ending != "ClosedArrow") return false;
        }
        // The callout line stays visible at 0.5 even when the box has no border.
        const double lw = std::max(bw, 0.5);
        // The fill colour is for the line ending: the background colour of the box, or white
        // without one.
        c.content += stroke_color_op(da.color) + fill_color_op(c.color.is_rgb() ? c.color.rgb : Rgb{1, 1, 1});
        emit(c.content, "{} w 1 J 1 j\n", {lw});
        const auto& p = *cl;
        emit(c.content, "{} {} m\n", {p[0], p[1]});
        for (std::size_t i = 2; i + 1 < p.size(); i += 2) emit(c.content, "{} {} l\n", {p[i], p[i + 1]});
        c.content += "S\n";
        line_ending(c.content, ending, {p[0], p[1]}, {p[2], p[3]}, lw);
    }
    const double w = x2 - x1, h = y2 - y1;
    if (c.color.is_rgb()) {
        c.content += fill_color_op(c.color.rgb);
        emit(c.content, "{} {} {} {} re f\n", {x1, y1, w, h});
    }
    if (bw > 0) {
        c.content += stroke_color_op(da.color);
        emit(c.content, "{} w\n", {bw});
        c.content += dash_op(c.dict);
        // A stroke is centred on its path, so the path is inset by half the width. A box 100 wide
        // with a border of 4 gets a path 96 wide, starting at 2. The dash is reset afterwards.
        emit(c.content, "{} {} {} {} re S\n[] 0 d\n", {x1 + bw / 2, y1 + bw / 2, w - bw, h - bw});
    }
    // Clips to the box before the text begins, so long words and a partly visible last line don't
    // spill out.
    emit(c.content, "{} {} {} {} re W n\nBT\n/Helv {} Tf\n", {x1, y1, w, h, da.size});
    c.content += fill_color_op(da.color);

    const double margin = bw + 2;
    const double available = std::max(1.0, w - 2 * margin);
    const int align = alignment(c.dict);
    // The first baseline lies 0.9 of the font size below the margin. With y2 = 100, a border of 1
    // and size 10 it is 100 - 3 - 9 = 88, and the next is 76.
    double baseline = y2 - margin - 0.9 * da.size;
    for (const std::string& line : fonts::wrap_text(contents_text(c.dict), da.size, available)) {
        // Stops when a line would lie wholly below the box; one that still reaches into it is
        // written and clipped.
        if (baseline < y1 - da.size) break;
        const double width = fonts::helvetica_width(line, da.size);
        const double x = align == 1 ? x1 + margin + (available - width) / 2
                         : align == 2 ? x2 - margin - width
                                      : x1 + margin;
        // Tm sets an absolute position, so a line doesn't depend on where the one before it ended.
        emit(c.content, "1 0 0 1 {} {} Tm ", {x, baseline});
        c.content += fonts::pdf_literal(fonts::to_win_ansi(line));
        c.content += " Tj\n";
        baseline -= 1.2 * da.size;
    }
    c.content += "ET\n";
    cos::Dictionary fonts;
    // The key must match the /Helv named in the Tf operator above.
    fonts.set("Helv", type1_font("Helvetica"));
    c.resources.set("Font", cos::Object(std::move(fonts)));
    return true;
}

}  // namespace draw
}  // namespace qw::annot
