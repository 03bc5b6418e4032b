// Fixed artwork: sticky-note and attachment icons, stamp outlines, pictures, marks and built-in stamps.
#include <algorithm>
#include <array>
#include <cmath>

#include "draw.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::annot {

using draw::Canvas;
using draw::emit;

namespace {

constexpr Rgb kGreen{0.13, 0.55, 0.13}, kRed{0.8, 0.1, 0.1}, kBlue{0.1, 0.3, 0.7}, kOrange{0.85, 0.35, 0.05};

struct StampStyle {
    std::string_view label;
    Rgb colour;
};

// The table is indexed by the kind's value, so its row order must match the StampKind values.
// APPROVED and CONFIDENTIAL each appear twice because two different kinds share that label;
// merging the rows would shift each one after them. A surplus row fails to compile, but a missing
// one leaves an empty label at the end.
constexpr std::array<StampStyle, StampKind::kCount> kStamps{{
    {"APPROVED", kGreen},
    {"COMPLETED", kGreen},
    {"CONFIDENTIAL", kRed},
    {"DRAFT", kBlue},
    {"FINAL", kGreen},
    {"FOR COMMENT", kBlue},
    {"FOR PUBLIC RELEASE", kBlue},
    {"INFORMATION ONLY", kBlue},
    {"NOT APPROVED", kRed},
    {"NOT FOR PUBLIC RELEASE", kRed},
    {"PRELIMINARY RESULTS", kBlue},
    {"VOID", kRed},
    {"ACCEPTED", kGreen},
    {"INITIAL HERE", kOrange},
    {"REJECTED", kRed},
    {"SIGN HERE", kOrange},
    {"WITNESS", kOrange},
    {"APPROVED", kGreen},
    {"CONFIDENTIAL", kRed},
    {"RECEIVED", kGreen},
    {"REVIEWED", kGreen},
    {"REVISED", kBlue},
}};

// A range test, so it holds only while the kinds from Accepted to Witness stay consecutive. A kind
// inserted between them would also get the pointed shape and the extra width.
bool is_pointer(StampKind stamp) { return stamp >= StampKind::Accepted && stamp <= StampKind::Witness; }

// Gives an empty string when Name is absent or isn't a name object, which sends the icon functions
// to their last, default drawing.
std::string name_text(const cos::Dictionary& dict) {
    const cos::Object* name = dict.get("Name");
    return name && name->is_name() ? cos::utf8_lossy(name->as_name()->bytes) : std::string();
}

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Outline points are fractions of the box, measured from its lower left corner: with x1 = 100 and
// a width of 200, an x of 0.5 lands at 200. Entries that aren't arrays, or that hold fewer than
// two numbers, are skipped. False means the drawing budget ran out, and draw_stamp then gives no
// appearance at all.
bool draw_outline(Canvas& c, const cos::Array& outline) {
    c.content += fill_color_op(c.color.is_rgb() ? c.color.rgb : Rgb{0, 0, 0});
    for (const cos::Object& contour : outline) {
        const cos::Array* array = contour.as_array();
        if (!array) continue;
        const std::vector<double> n = numbers_in(*array);
        if (n.size() < 2) continue;
        if (!c.budget.take(n.size() / 2)) return false;
        // Stepping in pairs drops an odd number at the end: five numbers give two points.
        for (std::size_t i = 0; i + 1 < n.size(); i += 2)
            emit(c.content, i == 0 ? "{} {} m\n" : "{} {} l\n", {c.x1 + n[i] * c.w(), c.y1 + n[i + 1] * c.h()});
        // Only three points or more, at least six numbers, make a contour worth closing.
        if (n.size() > 5) c.content += "h\n";
    }
    // All contours form one path filled by the even-odd rule, so a contour inside another cuts a
    // hole whichever way it winds.
    c.content += "f*\n";
    return true;
}

// An image XObject paints a unit square, so its scale is the box size itself. Otherwise the scale
// is the box size divided by QWPictureSize: a box 200 wide and a picture 50 wide give 4. Without a
// usable size it returns false before adding any content.
bool draw_picture(Canvas& c, cos::ObjectId picture) {
    const cos::Object* image = c.dict.get("QWPictureImage");
    if (image && image->as_bool() && *image->as_bool()) {
        emit(c.content, "q {} 0 0 {} {} {} cm /Pic Do Q\n", {c.w(), c.h(), c.x1, c.y1});
    } else {
        auto size = positive_pair(number_array(c.dict, "QWPictureSize"));
        if (!size) return false;
        emit(c.content, "q {} 0 0 {} {} {} cm /Pic Do Q\n", {c.w() / (*size)[0], c.h() / (*size)[1], c.x1, c.y1});
    }
    // The resource name must stay the same as the one in "/Pic Do" above, or the picture isn't
    // found when the content is painted.
    cos::Dictionary xobjects;
    xobjects.set("Pic", cos::Object(picture));
    c.resources.set("XObject", cos::Object(std::move(xobjects)));
    return true;
}

// Line thickness and dot size follow the shorter side of the box, so a mark keeps its weight in a
// long, narrow one. Any name not tested for gets the dot; draw_stamp passes just the four names of
// marks.
void draw_mark(Canvas& c, std::string_view mark) {
    const Rgb colour = c.color.is_rgb() ? c.color.rgb : Rgb{0, 0, 0};
    const double m = std::min(c.w(), c.h());
    if (mark == "QWLine") {
        const double ym = c.y1 + c.h() / 2;
        c.content += stroke_color_op(colour);
        // The stroke is as thick as the box is high, held between 0.5 and 2: a height of 0.3 gives
        // 0.5 and a height of 10 gives 2.
        emit(c.content, "{} w 1 J\n{} {} m {} {} l S\n", {clamp(c.h(), 0.5, 2), c.x1, ym, c.x2, ym});
    } else if (mark == "QWCross") {
        const double xa = c.x1 + 0.18 * c.w(), ya = c.y1 + 0.18 * c.h(), xb = c.x2 - 0.18 * c.w(),
                     yb = c.y2 - 0.18 * c.h();
        c.content += stroke_color_op(colour);
        emit(c.content, "{} w 1 J\n{} {} m {} {} l {} {} m {} {} l S\n", {0.12 * m, xa, ya, xb, yb, xa, yb, xb, ya});
    } else if (mark == "QWCheck") {
        c.content += stroke_color_op(colour);
        emit(c.content, "{} w 1 J 1 j\n{} {} m {} {} l {} {} l S\n",
             {0.12 * m, c.x1 + 0.15 * c.w(), c.y1 + 0.5 * c.h(), c.x1 + 0.4 * c.w(), c.y1 + 0.2 * c.h(),
              c.x1 + 0.88 * c.w(), c.y1 + 0.85 * c.h()});
    } else {
        // In a 20 by 10 box the shorter side is 10, so the radius is 3 and the dot sits centred
        // with a diameter of 6.
        const double r = 0.3 * m, cx = c.x1 + c.w() / 2, cy = c.y1 + c.h() / 2;
        c.content += fill_color_op(colour);
        c.content += ellipse_path(cx - r, cy - r, cx + r, cy + r);
        c.content += "f\n";
    }
}

}  // namespace

// The coordinates are fixed and lie between 0 and 20 on both axes; the colour only fills the
// shape, while outline and text lines stay dark grey. A name other than Comment gets the page with
// a folded corner.
std::string note_icon(std::string_view name, const Rgb& colour) {
    std::string out = fill_color_op(colour) + "0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n";
    if (name == "Comment")
        out += "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c 9.5 6.5 l 5 2 l "
               "5.5 6.5 l 3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 3 18.5 c h B\n4.5 15 m 15.5 15 l "
               "4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n";
    else
        out += "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n5.5 12 m 14.5 12 l 5.5 9 m "
               "14.5 9 l 5.5 6 m 11.5 6 l S\n";
    return out;
}

// Fill and stroke share the colour because some drawings are stroked, some filled and some both.
// As in note_icon, the coordinates are fixed within 0 to 20, and an unknown or empty name gets the
// last drawing.
std::string attachment_icon(std::string_view name, const Rgb& colour) {
    std::string out = fill_color_op(colour) + stroke_color_op(colour) + "1.2 w 1 j 1 J\n";
    if (name == "Graph")
        out += "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n";
    else if (name == "Paperclip")
        out += "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n";
    else if (name == "Tag")
        out += "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 11.3 4.7 10.7 4.7 "
               "10 c 4.7 9.3 5.3 8.7 6 8.7 c 6.7 8.7 7.3 9.3 7.3 10 c f\n";
    else
        out += "10 2 m 10 9 l S\n6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 l 6.5 17 l 8 "
               "16 l 8 12 l 6 11 l h f\n";
    return out;
}

// A value outside the table throws std::out_of_range here and in stamp_colour. The returned view
// refers to a string literal, so it stays valid for the whole run.
std::string_view stamp_label(StampKind stamp) { return kStamps.at(stamp.value).label; }
Rgb stamp_colour(StampKind stamp) { return kStamps.at(stamp.value).colour; }

// The label is measured in Helvetica at size 16 and widened by 1.12 because it is drawn in the
// bold face. A measured width of 100 gives 112 + 24 = 136, or 150 for a pointed stamp, and short
// labels are raised to 80.
std::array<double, 2> stamp_size(StampKind stamp) {
    double width = fonts::helvetica_width(stamp_label(stamp), 16) * 1.12 + 24;
    if (is_pointer(stamp)) width += 14;
    return {std::max(width, 80.0), stamp.is_dynamic() ? 42.0 : 30.0};
}

// Builds a whole stamp as a form: frame first, then the label, then the optional by-line, with
// sizes taken from the box height so it scales. The resources passed in must already define GS0
// when the opacity is below 1, since only Font is added here.
cos::Object stamp_appearance(StampKind stamp, const Box& box, const Rgb& colour,
                             const std::optional<std::string>& by_line, double opacity, cos::Dictionary resources) {
    const auto [x1, y1, x2, y2] = box;
    const double h = y2 - y1;
    std::string out = opacity < 1 ? "/GS0 gs\n" : "";
    // A height of 30 gives a line of 2.1; the limits of 1 and 3 keep small stamps visible and
    // large ones from getting heavy.
    const double lw = clamp(0.07 * h, 1, 3);
    // Half the line width lies outside the path, so the path moves in by that half plus 0.5 to
    // keep the stroke within the box.
    const double inset = lw / 2 + 0.5;
    const double l = x1 + inset, b = y1 + inset, r = x2 - inset, t = y2 - inset;
    const bool pointer = is_pointer(stamp);
    Rgb text_colour = colour;
    double x_label = 0;
    if (pointer) {
        out += fill_color_op(colour) + stroke_color_op(colour);
        // A five-cornered arrow with its tip at the middle of the left side. The shoulder is 0.45
        // of the height in, 13.5 for a height of 30, and the label area starts there to stay clear
        // of the tip.
        emit(out, "{} w 1 j\n{} {} m {} {} l {} {} l {} {} l {} {} l h B\n",
             {lw, l, y1 + h / 2, x1 + 0.45 * h, t, r, t, r, b, x1 + 0.45 * h, b});
        // The arrow is filled with the full colour, so text in that same colour would vanish.
        text_colour = {1, 1, 1};
        x_label = x1 + 0.45 * h;
    } else {
        // k is the usual control point distance for drawing a quarter circle as one cubic curve.
        // The radius is 6 at a height of 30, and 8 at 42, where 8.4 is capped.
        const double radius = std::min(0.2 * h, 8.0), k = 0.55228475 * radius;
        // A pale tint, 12 parts colour to 88 parts white: a component of 0.8 becomes 0.976 and one
        // of 0.1 becomes 0.892.
        out += fill_color_op(0.88 + 0.12 * colour[0], 0.88 + 0.12 * colour[1], 0.88 + 0.12 * colour[2]);
        out += stroke_color_op(colour);
        // The path runs counterclockwise from the left end of the bottom edge, a straight side and
        // then a corner each time. Placeholders are filled strictly in order, so the numbers must
        // keep the sequence of the operators.
        emit(out,
             "{} w\n{} {} m {} {} l {} {} {} {} {} {} c {} {} l {} {} {} {} {} {} c {} {} l {} {} {} {} {} {} c {} {} "
             "l {} {} {} {} {} {} c h B\n",
             {lw,         l + radius,      b,          r - radius, b,          r - radius + k, b,
              r,          b + radius - k,  r,          b + radius, r,          t - radius,     r,
              t - radius + k, r - radius + k, t,       r - radius, t,          l + radius,     t,
              l + radius - k, t,          l,          t - radius + k, l,      t - radius,     l,
              b + radius, l,              b + radius - k, l + radius - k, b,  l + radius,     b});
        x_label = x1 + 2 * lw;
    }
    const std::string_view label = stamp_label(stamp);
    const double s0 = by_line ? 0.5 * h : 0.52 * h;
    const double span = x2 - 2 * lw - x_label;
    const double fit = span - 4;
    const double w0 = fonts::helvetica_width(label, s0);
    // Text width grows in proportion to size, so one division is enough to shrink a long label:
    // with fit = 80 and w0 = 100, the size becomes 80/112 of s0. A label that fits is not
    // enlarged.
    const double s = fit < 1.12 * w0 ? s0 * fit / (1.12 * w0) : s0;
    const double wl = fonts::helvetica_width(label, s);
    // Without a by-line the label is centred by taking capitals as 0.72 of the size: height 30 and
    // size 15.6 give a baseline 9.38 above the bottom. With one, the label moves up to 0.48 of the
    // height.
    const double baseline = by_line ? y1 + 0.48 * h : y1 + (h - 0.72 * s) / 2;
    out += "BT\n" + fill_color_op(text_colour);
    emit(out, "/HelvB {} Tf\n1 0 0 1 {} {} Tm ", {s, x_label + (span - 1.12 * wl) / 2, baseline});
    out += fonts::pdf_literal(fonts::to_win_ansi(label)) + " Tj\n";
    if (by_line) {
        const double b0 = 0.22 * h;
        const double wb0 = fonts::helvetica_width(*by_line, b0);
        // The by-line shrinks in the same way but without the factor 1.12, because it is drawn in
        // the regular face that was measured.
        const double bs = fit < wb0 ? b0 * fit / wb0 : b0;
        const double wb = fonts::helvetica_width(*by_line, bs);
        emit(out, "/Helv {} Tf\n1 0 0 1 {} {} Tm ", {bs, x_label + (span - wb) / 2, y1 + 0.18 * h});
        out += fonts::pdf_literal(fonts::to_win_ansi(*by_line)) + " Tj\n";
    }
    out += "ET\n";
    cos::Dictionary fonts;
    fonts.set("HelvB", type1_font("Helvetica-Bold"));
    fonts.set("Helv", type1_font("Helvetica"));
    resources.set("Font", cos::Object(std::move(fonts)));
    return form_xobject(box, out, std::move(resources));
}

namespace draw {

bool draw_text_icon(Canvas& c) {
    c.content += note_icon(name_text(c.dict), c.color.is_rgb() ? c.color.rgb : Rgb{1, 0.82, 0});
    return true;
}

bool draw_attachment_icon(Canvas& c) {
    c.content += attachment_icon(name_text(c.dict), c.color.is_rgb() ? c.color.rgb : Rgb{0, 0.47, 0.84});
    return true;
}

// The sources are tried in a fixed order: outline, picture, named mark, built-in stamp. An entry
// of the wrong type is passed over, but once an outline or picture is chosen, its failure ends the
// attempt instead of trying the next. An empty result means that no appearance was made.
std::optional<cos::Object> draw_stamp(Canvas& c) {
    if (const cos::Object* outline = c.dict.get("QWOutline"); outline && outline->is_array()) {
        if (!draw_outline(c, *outline->as_array())) return std::nullopt;
    } else if (const cos::Object* picture = c.dict.get("QWPicture"); picture && picture->is_reference()) {
        if (!draw_picture(c, *picture->as_reference())) return std::nullopt;
    } else {
        const std::string name = name_text(c.dict);
        if (name == "QWLine" || name == "QWCross" || name == "QWCheck" || name == "QWDot") {
            draw_mark(c, name);
        } else {
            const cos::Object* flag = c.dict.get("QWStamp");
            auto stamp = StampKind::from_name(name);
            // A known name isn't enough: QWStamp must be true as well, so a stamp that merely
            // shares a built-in name is not redrawn.
            if (!flag || !flag->as_bool() || !*flag->as_bool() || !stamp) return std::nullopt;
            std::optional<std::string> by_line;
            if (const cos::Object* v = c.dict.get("QWByLine"); v && v->is_string())
                by_line = cos::decode_text_string(v->as_string()->bytes);
            // This path returns a form of its own and leaves c.content unused, which is why the
            // opacity has to be handed over.
            return stamp_appearance(*stamp, c.box(), c.color.is_rgb() ? c.color.rgb : stamp_colour(*stamp), by_line,
                                    c.opacity, std::move(c.resources));
        }
    }
    return form_xobject(c.box(), c.content, std::move(c.resources));
}

}  // namespace draw
}  // namespace qw::annot
