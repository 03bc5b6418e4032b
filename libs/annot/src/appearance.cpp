/*
 * Draws the normal appearance of an annotation from its dictionary and stores it in the document.
 * build_appearance gathers rectangle, colour, border width and opacity into one Canvas, and the
 * drawing function for the subtype appends PDF operators to the canvas's content and draws on its
 * path budget. A drawing function that returns false has met entries it can't show faithfully or
 * has run out of budget; the partial content is then discarded and no appearance results.
 * regenerate_appearance turns that into an error, and otherwise points /AP at the new form. The
 * path and operator helpers are shared with other code in the library.
 */
#include "quirewell/annot/appearance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "draw.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::annot {

using draw::Canvas;
using draw::emit;

namespace draw {

std::optional<std::int64_t> integral(const cos::Object* value) {
    if (!value) return std::nullopt;
    return cos::integer_value(*value);
}

}  // namespace draw

namespace {

constexpr std::size_t kMaxPiecesPerRun = 10'000;  // scallops per edge, squiggles per quadrilateral

// A count from a float: negative or NaN gives 0, large values saturate, then 1..kMaxPiecesPerRun.
std::size_t piece_count(double value) {
    std::size_t n = 0;
    // The limit is tested before the cast, because converting a double too large for the integer
    // type is undefined. Infinity therefore gives 10'000, and NaN fails both tests.
    if (value >= static_cast<double>(kMaxPiecesPerRun))
        n = kMaxPiecesPerRun;
    else if (value > 0)
        n = static_cast<std::size_t>(value);
    // At least one piece, so callers can divide by the count; 0.4 truncates to 0 and becomes 1.
    return n == 0 ? 1 : n;
}

// NaN passes through unchanged, since both comparisons are false for it; callers that can't have
// that must test first, as read_opacity does.
double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Takes the scallops of a cloud from the budget; false, and nothing taken, when they don't fit.
bool charge_cloud(std::span<const Point> points, double radius, PathBudget& budget) {
    // Spends from a copy that is written back only at the end, so a refusal halfway leaves the
    // caller's budget intact.
    PathBudget trial = budget;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i];
        // The modulo pairs the last point with the first, which charges the closing edge as well.
        const Point b = points[(i + 1) % points.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // Threshold and count must match those in cloud_path, otherwise the charge differs from
        // what is drawn. An edge of 100 with radius 7.5 costs round(100 / 15) = 7.
        if (len >= 0.000001 && !trial.take(piece_count(std::round(len / (2 * radius))))) return false;
    }
    budget = trial;
    return true;
}

// Null covers both a missing key and a value for which dict() gives null, so callers need a single
// test.
const cos::Dictionary* dict_value(const cos::Dictionary& dict, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    return value ? value->dict() : nullptr;
}

// The points are used in the order of /QuadPoints as drawn here: p1 to p2 is the upper edge, p3 to
// p4 the lower one, both in the same direction.
struct Quad {
    Point p1, p2, p3, p4;
    // The length of the side from p3 to p1, so it also holds for rotated text.
    double height() const { return std::hypot(p1.x - p3.x, p1.y - p3.y); }
};

std::optional<std::vector<Quad>> read_quads(const cos::Dictionary& dict) {
    auto numbers = number_array(dict, "QuadPoints");
    // A result is never empty, and a list that isn't a multiple of eight is refused whole, so no
    // partial quadrilateral is drawn.
    if (!numbers || numbers->empty() || numbers->size() % 8 != 0) return std::nullopt;
    std::vector<Quad> quads;
    quads.reserve(numbers->size() / 8);
    for (std::size_t i = 0; i < numbers->size(); i += 8) {
        const double* q = numbers->data() + i;
        quads.push_back({{q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}, {q[6], q[7]}});
    }
    return quads;
}

// Groups numbers into points; an odd one at the end is dropped, so five numbers give two points.
// Testing i + 1 avoids the wrap-around that size() - 1 would have on empty input.
std::vector<Point> pairs(std::span<const double> numbers) {
    std::vector<Point> points;
    points.reserve(numbers.size() / 2);
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) points.push_back({numbers[i], numbers[i + 1]});
    return points;
}

bool draw_highlight(Canvas& c) {
    auto quads = read_quads(c.dict);
    if (!quads || !c.budget.take(quads->size())) return false;
    for (const Quad& q : *quads) {
        c.content += fill_color_op(c.color.rgb);
        // The outline goes p1, p2, p4, p3: both edges run the same way, and following the stored
        // order would cross the shape over itself.
        emit(c.content, "{} {} m {} {} l {} {} l {} {} l h f\n",
             {q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p4.x, q.p4.y, q.p3.x, q.p3.y});
    }
    return true;
}

bool draw_line_markup(Canvas& c, double fraction) {
    auto quads = read_quads(c.dict);
    if (!quads || !c.budget.take(quads->size())) return false;
    for (const Quad& q : *quads) {
        c.content += stroke_color_op(c.color.rgb);
        const Point s{q.p3.x + fraction * (q.p1.x - q.p3.x), q.p3.y + fraction * (q.p1.y - q.p3.y)};
        const Point e{q.p4.x + fraction * (q.p2.x - q.p4.x), q.p4.y + fraction * (q.p2.y - q.p4.y)};
        // Thickness follows the text height within 0.5 to 3: height 12 gives 0.84, height 5 gives
        // 0.5 and height 50 gives 3.
        emit(c.content, "{} w\n{} {} m {} {} l S\n", {clamp(0.07 * q.height(), 0.5, 3), s.x, s.y, e.x, e.y});
    }
    return true;
}

// The number of segments along the lower edge. A height of 12 has a period of 3, so a width of 100
// takes ceil(33.3) = 34. The minimum of 1.5 keeps tiny text from producing countless segments.
std::size_t squiggle_count(const Quad& q) {
    const double period = std::max(1.5, 0.25 * q.height());
    return piece_count(std::ceil(std::hypot(q.p4.x - q.p3.x, q.p4.y - q.p3.y) / period));
}

bool draw_squiggly(Canvas& c) {
    auto quads = read_quads(c.dict);
    if (!quads) return false;
    // The budget is settled for all quadrilaterals before any output. n segments have n + 1
    // points, hence the extra one.
    for (const Quad& q : *quads)
        if (!c.budget.take(squiggle_count(q) + 1)) return false;
    for (const Quad& q : *quads) {
        const double h = q.height();
        const double amplitude = std::max(0.75, 0.06 * h);
        const std::size_t n = squiggle_count(q);
        // The unit vector from the lower to the upper edge, which makes the wave rise towards the
        // text even when it is rotated. Without a height there is nothing to divide by, so
        // straight up is used.
        const Point u = h > 0 ? Point{(q.p1.x - q.p3.x) / h, (q.p1.y - q.p3.y) / h} : Point{0, 1};
        c.content += stroke_color_op(c.color.rgb);
        emit(c.content, "{} w 1 j\n", {clamp(0.05 * h, 0.5, 2)});
        for (std::size_t i = 0; i <= n; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(n);
            // Even points are raised and odd ones lie on the lower edge, which makes the zigzag.
            // At height 12 the amplitude is 0.75, since 0.06 * 12 = 0.72 is below the minimum, and
            // the peaks stand 1.5 high.
            const double d = i % 2 == 0 ? 2 * amplitude : 0;
            const double x = q.p3.x + (q.p4.x - q.p3.x) * t + u.x * d;
            const double y = q.p3.y + (q.p4.y - q.p3.y) * t + u.y * d;
            emit(c.content, i == 0 ? "{} {} m\n" : "{} {} l\n", {x, y});
        }
        c.content += "S\n";
    }
    return true;
}

// A missing /LE means no endings. One that isn't an array of exactly two supported names gives
// nothing, and draw_line then refuses the line instead of leaving an ending out.
std::optional<std::vector<cos::Bytes>> line_endings(const cos::Dictionary& dict) {
    const cos::Object* le = dict.get("LE");
    if (!le) return std::vector<cos::Bytes>{"None", "None"};
    const cos::Array* array = le->as_array();
    if (!array) return std::nullopt;
    auto names = names_in(*array);
    if (!names || names->size() != 2 || has_unsupported_endings(*names)) return std::nullopt;
    return names;
}

bool draw_line(Canvas& c) {
    auto line = number_array(c.dict, "L");
    if (!line || line->size() != 4) return false;
    auto endings = line_endings(c.dict);
    if (!endings) return false;
    const ColorEntry interior = read_color(c.dict, "IC");
    if (interior.kind == ColorEntry::Kind::Invalid) return false;
    // Without an interior colour a closed arrowhead is filled in the line's own colour.
    const Rgb fill = interior.is_rgb() ? interior.rgb : c.color.rgb;
    const auto& l = *line;
    c.content += stroke_color_op(c.color.rgb) + fill_color_op(fill);
    emit(c.content, "{} w 1 J 1 j\n", {c.width});
    c.content += dash_op(c.dict);
    // The dash pattern is reset right after the line so that the arrowheads are stroked solid.
    emit(c.content, "{} {} m {} {} l S\n[] 0 d\n", {l[0], l[1], l[2], l[3]});
    line_ending(c.content, (*endings)[0], {l[0], l[1]}, {l[2], l[3]}, c.width);
    // The points are swapped because line_ending takes the tip first and derives its direction
    // from the other end.
    line_ending(c.content, (*endings)[1], {l[2], l[3]}, {l[0], l[1]}, c.width);
    return true;
}

bool draw_ink(Canvas& c) {
    const cos::Object* ink = c.dict.get("InkList");
    if (!ink || !ink->is_array()) return false;
    // Strokes are collected apart and added after colour and width, so a malformed item leaves the
    // content without half a drawing.
    std::string strokes;
    for (const cos::Object& item : *ink->as_array()) {
        const cos::Array* array = item.as_array();
        if (!array) return false;
        auto numbers = numbers_of_array(*array);
        if (!numbers) return false;
        const std::vector<Point> points = pairs(*numbers);
        if (points.empty()) continue;
        if (!c.budget.take(points.size() + 1)) return false;
        emit(strokes, "{} {} m\n", {points[0].x, points[0].y});
        // A lone point becomes a segment of 0.01, and the round caps set below turn it into a dot
        // as wide as the stroke.
        if (points.size() == 1) emit(strokes, "{} {} l\n", {points[0].x + 0.01, points[0].y});
        for (std::size_t i = 1; i < points.size(); ++i) emit(strokes, "{} {} l\n", {points[i].x, points[i].y});
        strokes += "S\n";
    }
    c.content += stroke_color_op(c.color.rgb);
    emit(c.content, "{} w 1 J 1 j\n", {c.width});
    c.content += strokes;
    return true;
}

bool draw_caret(Canvas& c) {
    // A caret without a colour gets a fixed blue, whereas a line or ink drawing without one is
    // refused.
    const Rgb colour = c.color.is_rgb() ? c.color.rgb : Rgb{0, 0.47, 0.84};
    // Two mirrored curves rise from the lower corners to the middle of the top. In a box from 0 to
    // 20 both ways, mx is 10, d is 2, ya is 4 and yb is 15.
    const double mx = (c.x1 + c.x2) / 2, d = 0.1 * c.w(), ya = c.y1 + 0.2 * c.h(), yb = c.y2 - 0.25 * c.h();
    c.content += fill_color_op(colour);
    emit(c.content, "{} {} m {} {} {} {} {} {} c {} {} {} {} {} {} c h f\n",
         {c.x1, c.y1, mx - d, ya, mx, yb, mx, c.y2, mx, yb, mx + d, ya, c.x2, c.y1});
    return true;
}

// The painting operator of a shape by what it strokes and fills.
const char* paint_op(bool stroked, double width, bool filled) {
    if (stroked) {
        // A width of 0 must not reach a stroking operator, because PDF paints it as the thinnest
        // possible line instead of nothing. Where nothing is painted, n ends the path.
        if (width > 0) return filled ? "B\n" : "S\n";
        return filled ? "f\n" : "n\n";
    }
    return filled ? "f\n" : "n\n";
}

// The pattern must have exactly one placeholder, for the width; callers use it to add cap and join
// settings.
void stroke_preamble(Canvas& c, const char* pattern) {
    c.content += stroke_color_op(c.color.rgb);
    emit(c.content, pattern, {c.width});
    c.content += dash_op(c.dict);
}

bool draw_square_or_circle(Canvas& c, bool circle) {
    const ColorEntry interior = read_color(c.dict, "IC");
    if (interior.kind == ColorEntry::Kind::Invalid) return false;
    // With neither colour nor fill the shape is invisible but valid, so this succeeds with no path
    // instead of refusing.
    if (!c.color.is_rgb() && !interior.is_rgb()) return true;
    if (interior.is_rgb()) c.content += fill_color_op(interior.rgb);
    if (c.color.is_rgb()) stroke_preamble(c, "{} w\n");
    // A stroke lies half on each side of its path, so the path is moved in by half the width to
    // stay within the box: 0 to 100 with width 4 is drawn from 2 to 98.
    const double half = c.width / 2;
    const double x1 = c.x1 + half, y1 = c.y1 + half, x2 = c.x2 - half, y2 = c.y2 - half;
    if (circle)
        c.content += ellipse_path(x1, y1, x2, y2);
    else
        emit(c.content, "{} {} {} {} re\n", {x1, y1, x2 - x1, y2 - y1});
    c.content += paint_op(c.color.is_rgb(), c.width, interior.is_rgb());
    return true;
}

// Outlines the marked areas with a fixed width of 1, in the annotation's colour or a default red.
// Nothing is filled, so the content underneath stays readable in this appearance.
bool draw_redact(Canvas& c) {
    auto quads = read_quads(c.dict);
    if (!quads || !c.budget.take(quads->size())) return false;
    c.content += stroke_color_op(c.color.is_rgb() ? c.color.rgb : Rgb{0.89, 0.13, 0.13});
    c.content += "1 w\n";
    for (const Quad& q : *quads)
        emit(c.content, "{} {} m {} {} l {} {} l {} {} l h S\n",
             {q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p4.x, q.p4.y, q.p3.x, q.p3.y});
    return true;
}

// Whether the vertices lie within the rectangle grown on every side by ten times its larger side
// and a scallop. The appearance shows only the rectangle: scallops on edges reaching far past it
// are invisible and their numbers huge, so such a cloud is drawn as its plain outline.
bool within_reach(const Canvas& c, std::span<const Point> vertices, double scallop) {
    // For a rectangle of 100 by 50 and a scallop of 18 the reach is 1018 on every side.
    const double reach = 10 * std::max(c.w(), c.h()) + scallop;
    return std::ranges::all_of(vertices, [&](const Point& p) {
        return p.x >= c.x1 - reach && p.x <= c.x2 + reach && p.y >= c.y1 - reach && p.y <= c.y2 + reach;
    });
}

bool draw_poly(Canvas& c, bool polygon, bool cloudy) {
    auto numbers = number_array(c.dict, "Vertices");
    // At least two points are needed; the code below uses vertices[0] without a further test.
    if (!numbers || numbers->size() % 2 != 0 || numbers->size() < 4) return false;
    bool filled = false;
    if (polygon) {
        const ColorEntry interior = read_color(c.dict, "IC");
        if (interior.kind == ColorEntry::Kind::Invalid) return false;
        if (interior.is_rgb()) {
            c.content += fill_color_op(interior.rgb);
            filled = true;
        }
    } else if (const cos::Object* le = c.dict.get("LE"); le && has_line_endings(*le)) {
        // Endings on a polyline aren't drawn here, so such an annotation is refused and not shown
        // without them.
        return false;
    }
    const std::vector<Point> vertices = pairs(*numbers);
    if (!c.budget.take(vertices.size())) return false;
    if (c.color.is_rgb()) stroke_preamble(c, "{} w 1 J 1 j\n");
    double radius = 0;
    if (polygon && cloudy) {
        double intensity = 1;
        if (const cos::Dictionary* be = dict_value(c.dict, "BE"))
            if (const cos::Object* i = be->get("I"); i && i->is_number()) intensity = *i->number();
        // The scallop radius grows with the width and the intensity, which is held to 0.5 to 2:
        // width 1 gives 7.5 at intensity 1, and 15 at intensity 2 or more. comment_rect reserves
        // its margin from the same 1.5w + 6.
        radius = clamp(intensity, 0.5, 2) * (1.5 * std::max(c.width, 0.0) + 6);
    }
    // A cloud too large for the budget is refused however it is drawn.
    const bool cloud = polygon && cloudy && within_reach(c, vertices, 2 * radius);
    if (polygon && cloudy && !cloud && !charge_cloud(vertices, radius, c.budget)) return false;
    if (cloud) {
        // cloud_path charges the scallops itself, which is why the charge above is made only when
        // the cloud isn't drawn as one.
        auto path = cloud_path(vertices, radius, c.budget);
        if (!path) return false;
        c.content += *path;
    } else {
        emit(c.content, "{} {} m\n", {vertices[0].x, vertices[0].y});
        for (std::size_t i = 1; i < vertices.size(); ++i) emit(c.content, "{} {} l\n", {vertices[i].x, vertices[i].y});
        if (polygon) c.content += "h\n";
    }
    // Without stroke or fill the path is still ended, so no path is left open.
    c.content += paint_op(c.color.is_rgb(), c.width, filled);
    return true;
}

bool is_cloudy(const cos::Dictionary& dict) {
    const cos::Dictionary* be = dict_value(dict, "BE");
    return be && be->get("S") && be->get("S")->is_name("C");
}

double read_opacity(const cos::Dictionary& dict) {
    const cos::Object* ca = dict.get("CA");
    if (!ca || !ca->is_number()) return 1;
    const double v = *ca->number();
    // Needed because clamp lets NaN through; such an opacity counts as fully opaque.
    if (std::isnan(v)) return 1;
    return clamp(v, 0, 1);
}

}  // namespace

// Three outcomes matter to callers. A missing key or an empty array gives the default entry,
// meaning no colour; a value of the wrong type or length is Invalid and makes them refuse; one,
// three or four numbers become RGB.
ColorEntry read_color(const cos::Dictionary& dict, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value) return {};
    const cos::Array* array = value->as_array();
    if (!array) return {ColorEntry::Kind::Invalid};
    if (array->empty()) return {};
    auto n = numbers_of_array(*array);
    if (!n) return {ColorEntry::Kind::Invalid};
    const auto& v = *n;
    switch (v.size()) {
    case 1: return {ColorEntry::Kind::Rgb, {v[0], v[0], v[0]}};
    case 3: return {ColorEntry::Kind::Rgb, {v[0], v[1], v[2]}};
    // Four numbers are CMYK, and black darkens each channel: (0.5, 0, 0, 0.2) becomes (0.4, 0.8,
    // 0.8).
    case 4: return {ColorEntry::Kind::Rgb, {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])}};
    default: return {ColorEntry::Kind::Invalid};
    }
}

std::optional<std::vector<double>> number_array(const cos::Dictionary& dict, cos::BytesView key) {
    return numbers_of_key(dict, key);
}

// /BS /W takes precedence over the third number of /Border, and 1 is the width when neither is
// usable. Negative widths become 0.
double border_width(const cos::Dictionary& dict) {
    if (const cos::Dictionary* bs = dict_value(dict, "BS"))
        if (const cos::Object* w = bs->get("W"); w && w->is_number()) return std::max(*w->number(), 0.0);
    if (auto border = number_array(dict, "Border"); border && border->size() >= 3) return std::max((*border)[2], 0.0);
    return 1;
}

std::string dash_op(const cos::Dictionary& dict) {
    const cos::Dictionary* bs = dict_value(dict, "BS");
    if (!bs || !bs->get("S") || !bs->get("S")->is_name("D")) return {};
    // The pattern used when /D is missing, empty or has a negative or NaN entry. A usable /D of 4
    // and 2 gives "[4 2] 0 d".
    std::vector<double> dashes{3};
    if (auto d = number_array(*bs, "D");
        d && !d->empty() && std::all_of(d->begin(), d->end(), [](double v) { return v >= 0; }))
        dashes = *d;
    std::string out = "[";
    for (std::size_t i = 0; i < dashes.size(); ++i) {
        if (i > 0) out += ' ';
        out += fmt_number(dashes[i]);
    }
    out += "] 0 d\n";
    return out;
}

std::string fill_color_op(double r, double g, double b) {
    std::string out;
    emit(out, "{} {} {} rg\n", {r, g, b});
    return out;
}

std::string stroke_color_op(double r, double g, double b) {
    std::string out;
    emit(out, "{} {} {} RG\n", {r, g, b});
    return out;
}

// Wraps content in a compressed form. The content must be in the coordinates of bbox: page
// coordinates for most shapes, 0 to 20 for icons.
cos::Object form_xobject(const Box& bbox, std::string_view content, cos::Dictionary resources) {
    cos::Dictionary dict;
    dict.entries().reserve(6);  // and /Filter
    dict.set("Type", cos::Object::name("XObject"));
    dict.set("Subtype", cos::Object::name("Form"));
    dict.set("FormType", cos::Object(1));
    dict.set("BBox", real_array(bbox));
    dict.set("Resources", cos::Object(std::move(resources)));
    return cos::Object(filters::compress_stream(
        std::move(dict), std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())));
}

std::optional<std::string> cloud_path(std::span<const Point> points, double radius, PathBudget& budget) {
    std::string out;
    if (points.empty()) {
        out += "h\n";
        return out;
    }
    // Twice the signed area of the polygon. Its sign tells the direction of the outline, positive
    // for counter-clockwise, and thereby which side is outside.
    double area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        area += a.x * b.y - a.y * b.x;
    }
    const double side = area >= 0 ? 1 : -1;
    const double diameter = 2 * radius;
    // The whole cloud is charged before any text is written, so a refusal costs no output.
    if (!charge_cloud(points, radius, budget)) return std::nullopt;
    emit(out, "{} {} m\n", {points[0].x, points[0].y});
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // Coinciding points have no direction and would divide by zero below. The limit is the one
        // charge_cloud uses, and the negated test skips NaN as well.
        if (!(len >= 0.000001)) continue;
        // The edge is split into whole scallops near the wanted diameter and v is their actual
        // width: 100 at diameter 15 gives 7 scallops of about 14.29.
        const std::size_t n = piece_count(std::round(len / diameter));
        const double v = len / static_cast<double>(n);
        const Point u{(b.x - a.x) / len, (b.y - a.y) / len};
        // Offset of both control points, at right angles to the edge and outwards. A cubic curve
        // reaches three quarters of such an offset, so two thirds of v makes the scallop v / 2
        // high, as a half circle would be.
        const Point e{side * u.y * (2.0 / 3.0) * v, side * -u.x * (2.0 / 3.0) * v};
        for (std::size_t k = 0; k < n; ++k) {
            const Point p0{a.x + static_cast<double>(k) * v * u.x, a.y + static_cast<double>(k) * v * u.y};
            const Point p1{a.x + static_cast<double>(k + 1) * v * u.x, a.y + static_cast<double>(k + 1) * v * u.y};
            emit(out, "{} {} {} {} {} {} c\n", {p0.x + e.x, p0.y + e.y, p1.x + e.x, p1.y + e.y, p1.x, p1.y});
        }
    }
    out += "h\n";
    return out;
}

// Works on a fresh budget of its own and returns an empty string when even that is exceeded.
std::string cloud_path(std::span<const Point> points, double radius) {
    PathBudget budget;
    return cloud_path(points, radius, budget).value_or(std::string());
}

// Four Bézier quarters, counter-clockwise from the rightmost point. k is the usual control
// distance, relative to the radius, for approximating a quarter circle.
std::string ellipse_path(double x1, double y1, double x2, double y2) {
    constexpr double k = 0.55228475;
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    std::string out;
    emit(out, "{} {} m\n", {cx + rx, cy});
    emit(out, "{} {} {} {} {} {} c\n", {cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry});
    emit(out, "{} {} {} {} {} {} c\n", {cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy});
    emit(out, "{} {} {} {} {} {} c\n", {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry});
    emit(out, "{} {} {} {} {} {} c\n", {cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy});
    out += "h\n";
    return out;
}

void line_ending(std::string& content, std::string_view ending, Point tip, Point other, double width) {
    if (ending == "None") return;
    const double len = std::hypot(other.x - tip.x, other.y - tip.y);
    // Without a finite, positive length there is no direction for the head, so nothing is drawn;
    // this covers coinciding points and NaN.
    if (!(len > 0) || std::isinf(len)) return;
    const Point u{(other.x - tip.x) / len, (other.y - tip.y) / len};
    const double wing = 3 * std::max(width, 0.0) + 6;
    constexpr double kCos = 0.8660254037844387, kSin = 0.49999999999999994;
    // The wings start at the tip and point back along the line, turned by 30 degrees to either
    // side. Their length is 3w + 6, so 9 for a width of 1; comment_rect relies on this formula
    // when it makes room for an arrow.
    const Point w1{tip.x + wing * (u.x * kCos - u.y * kSin), tip.y + wing * (u.x * kSin + u.y * kCos)};
    const Point w2{tip.x + wing * (u.x * kCos + u.y * kSin), tip.y + wing * (u.y * kCos - u.x * kSin)};
    emit(content, "{} {} m {} {} l {} {} l ", {w1.x, w1.y, tip.x, tip.y, w2.x, w2.y});
    // Only a closed arrow is closed and filled. Other names are drawn as an open head, so callers
    // must have sorted out unsupported ones before.
    content += ending == "ClosedArrow" ? "h B\n" : "S\n";
}

std::optional<cos::Object> build_appearance(const cos::Dictionary& annotation) {
    const cos::Object* subtype_value = annotation.get("Subtype");
    if (!subtype_value || !subtype_value->is_name()) return std::nullopt;
    const std::string_view subtype = subtype_value->as_name()->bytes;
    auto rect = number_array(annotation, "Rect");
    if (!rect || rect->size() != 4) return std::nullopt;
    const bool cloudy = is_cloudy(annotation);
    // Only draw_poly can draw scallops, and for polygons alone; another subtype with a cloudy
    // border would lose it, so it is refused.
    if (cloudy && subtype != "Polygon") return std::nullopt;

    Canvas c{annotation};
    const auto& r = *rect;
    // /Rect may name its corners in either order; the drawing functions rely on x1 <= x2 and y1 <=
    // y2.
    c.x1 = std::min(r[0], r[2]);
    c.y1 = std::min(r[1], r[3]);
    c.x2 = std::max(r[0], r[2]);
    c.y2 = std::max(r[1], r[3]);
    c.opacity = read_opacity(annotation);
    c.color = read_color(annotation, "C");
    if (c.color.kind == ColorEntry::Kind::Invalid) return std::nullopt;
    c.width = border_width(annotation);
    const bool markup = subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut" ||
                        subtype == "Squiggly";

    if (c.opacity < 1 || subtype == "Highlight") {
        cos::Dictionary gs;
        gs.set("Type", cos::Object::name("ExtGState"));
        // Multiplying lets the text under a highlight show through, which is why a highlight needs
        // a graphics state even at full opacity.
        if (subtype == "Highlight") gs.set("BM", cos::Object::name("Multiply"));
        gs.set("CA", cos::Object(c.opacity));
        gs.set("ca", cos::Object(c.opacity));
        cos::Dictionary states;
        states.set("GS0", cos::Object(std::move(gs)));
        c.resources.set("ExtGState", cos::Object(std::move(states)));
        // Must come before any drawing so that it applies to the whole content; the drawing
        // functions only append.
        c.content = "/GS0 gs\n";
    }

    // These kinds consist of their colour alone, so without one there is nothing to draw. Shapes,
    // carets and redactions handle a missing colour themselves.
    if ((markup || subtype == "Line" || subtype == "Ink") && !c.color.is_rgb()) return std::nullopt;
    bool drawn = false;
    Box bbox = c.box();
    if (subtype == "Highlight")
        drawn = draw_highlight(c);
    else if (subtype == "Underline")
        drawn = draw_line_markup(c, 0.08);
    else if (subtype == "StrikeOut")
        drawn = draw_line_markup(c, 0.42);
    else if (subtype == "Squiggly")
        drawn = draw_squiggly(c);
    else if (subtype == "Line")
        drawn = draw_line(c);
    else if (subtype == "Ink")
        drawn = draw_ink(c);
    else if (subtype == "Caret")
        drawn = draw_caret(c);
    else if (subtype == "Square" || subtype == "Circle")
        drawn = draw_square_or_circle(c, subtype == "Circle");
    else if (subtype == "Redact")
        drawn = draw_redact(c);
    else if (subtype == "Polygon" || subtype == "PolyLine")
        drawn = draw_poly(c, subtype == "Polygon", cloudy);
    else if (subtype == "FreeText")
        drawn = draw_free_text(c);
    else if (subtype == "Text" || subtype == "FileAttachment") {
        drawn = subtype == "Text" ? draw_text_icon(c) : draw_attachment_icon(c);
        // Icons are drawn in their own 20 by 20 space instead of page coordinates, so the form's
        // box has to change with them.
        bbox = {0, 0, 20, 20};
    } else if (subtype == "Stamp")
        return draw_stamp(c);
    // Stamps have already returned, as draw_stamp yields its result directly. Only false is a
    // refusal here; a shape that painted nothing still gets its form.
    if (!drawn) return std::nullopt;
    return form_xobject(bbox, c.content, std::move(c.resources));
}

Result<void> regenerate_appearance(cos::Document& document, cos::ObjectId annotation) {
    const cos::Dictionary dict = dictionary_of(document, annotation.number);
    // The appearance is built before the document is touched, so a refusal leaves the annotation
    // and any appearance it had unchanged.
    auto stream = build_appearance(dict);
    if (!stream) {
        const cos::Object* subtype = dict.get("Subtype");
        return std::unexpected(
            Error::cant_restyle(subtype && subtype->is_name() ? cos::utf8_lossy(subtype->as_name()->bytes) : ""));
    }
    const cos::ObjectId id = document.add_object(std::move(*stream));
    return rewrite_object(document, annotation, [&](cos::Dictionary& d) {
        cos::Dictionary ap;
        ap.set("N", cos::Object(id));
        // Replaces the whole /AP, including any appearances for other modes. /AS selects among
        // several named states, and /N is now a single stream, so it is removed.
        d.set("AP", cos::Object(std::move(ap)));
        d.remove("AS");
    });
}

}  // namespace qw::annot
