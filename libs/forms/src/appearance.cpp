/*
 * Draws the content streams that show form fields: marks for check boxes and radio buttons, and
 * text for text, combo and list fields. widget_frame paints background and border first and
 * reports how far they reach inwards. check_appearance then adds a mark, while text_appearance
 * picks font, size and position and places text inside that inset. Coordinates are local to the
 * widget, with the origin at its lower left corner. check_appearance adds objects to the document;
 * text_appearance only reads it and returns a stream.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "quirewell/cos/appearance_string.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/forms/appearance.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::forms::appearance {

namespace {

// The automatic limits apply only where the default appearance gives size 0. An explicit size is
// used as it is.
constexpr double kMinAutoSize = 4;
constexpr double kMaxAutoSize = 12;
constexpr double kLineFactor = 1.15;

// [+-]digits[.digits] or [+-].digits: the number syntax of content streams.
bool is_pdf_number(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') ++digits;
        else if (t[i] == '.' && !point) point = true;
        else return false;
    }
    return digits > 0;
}

std::optional<double> integral_number(const cos::Document& document, const cos::Object* value) {
    if (!value) return std::nullopt;
    if (auto n = integer_of(document, *value)) return static_cast<double>(*n);
    return std::nullopt;
}

std::pair<double, double> widget_size(const Widget& widget) {
    // At least 1 each way, so that a flat or inverted rectangle still gives a usable box and later
    // divisions have a positive size to work with.
    return {std::max(widget.rect[2] - widget.rect[0], 1.0), std::max(widget.rect[3] - widget.rect[1], 1.0)};
}

// Yields an empty dictionary when the entry is missing or of another type, so that lookups can be
// chained without a test at each step.
cos::Dictionary resolved_dict(const cos::Document& document, const cos::Dictionary& owner, std::string_view key) {
    if (const cos::Object* v = owner.get(key))
        if (auto d = cos::dictionary_of(*document.resolve(*v))) return *d;
    return {};
}

cos::Object bbox(double w, double h) {
    return cos::Object(cos::Array{cos::Object(0.0), cos::Object(0.0), cos::Object(w), cos::Object(h)});
}

cos::Stream form_stream(double w, double h, std::optional<cos::Dictionary> resources, std::string_view content) {
    cos::Dictionary dict{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Form")}, {"BBox", bbox(w, h)}};
    if (resources) dict.set("Resources", cos::Object(std::move(*resources)));
    return filters::compress_stream(std::move(dict), cos::as_bytes(content));
}

// Fills a closed black shape. The first point starts the path and the others add lines, so there
// has to be at least one.
std::string polygon(std::span<const std::pair<double, double>> points) {
    std::string out = "0 g\n";
    for (std::size_t i = 0; i < points.size(); ++i)
        out += fmt::format("{} {} {} ", fmt_num(points[i].first), fmt_num(points[i].second), i == 0 ? "m" : "l");
    return out + "h f\n";
}

std::string mark(CheckStyle style, double w, double h) {
    // Marks scale with the shorter side and sit in the centre. In a 20 by 20 box the check mark
    // runs from (4.4, 10) through (8.4, 5.6) to (16, 15) with a line width of 2.
    const double m = std::min(w, h), cx = w / 2, cy = h / 2, lw = std::max(0.1 * m, 1.0);
    switch (style) {
        case CheckStyle::Check:
            return fmt::format("0 G\n{} w 1 J 1 j\n{} {} m {} {} l {} {} l S\n", fmt_num(lw), fmt_num(cx - 0.28 * m), fmt_num(cy),
                               fmt_num(cx - 0.08 * m), fmt_num(cy - 0.22 * m), fmt_num(cx + 0.3 * m), fmt_num(cy + 0.25 * m));
        case CheckStyle::Circle: {
            // Four Bezier curves make the circle, and k is the distance of the control points that
            // brings each one close to a quarter arc. The path starts at the rightmost point and
            // runs anticlockwise.
            const double r = 0.25 * m, k = 0.5523 * r;
            const double pts[][6] = {{cx + r, cy + k, cx + k, cy + r, cx, cy + r},
                                     {cx - k, cy + r, cx - r, cy + k, cx - r, cy},
                                     {cx - r, cy - k, cx - k, cy - r, cx, cy - r},
                                     {cx + k, cy - r, cx + r, cy - k, cx + r, cy}};
            std::string out = fmt::format("0 g\n{} {} m", fmt_num(cx + r), fmt_num(cy));
            for (const auto& p : pts)
                out += fmt::format(" {} {} {} {} {} {} c", fmt_num(p[0]), fmt_num(p[1]), fmt_num(p[2]), fmt_num(p[3]),
                                   fmt_num(p[4]), fmt_num(p[5]));
            return out + " f\n";
        }
        case CheckStyle::Cross: {
            const double d = 0.25 * m;
            return fmt::format("0 G\n{} w 1 J\n{} {} m {} {} l S\n{} {} m {} {} l S\n", fmt_num(lw), fmt_num(cx - d),
                               fmt_num(cy - d), fmt_num(cx + d), fmt_num(cy + d), fmt_num(cx - d), fmt_num(cy + d),
                               fmt_num(cx + d), fmt_num(cy - d));
        }
        case CheckStyle::Diamond: {
            const double d = 0.3 * m;
            const std::pair<double, double> pts[] = {{cx, cy + d}, {cx + d, cy}, {cx, cy - d}, {cx - d, cy}};
            return polygon(pts);
        }
        case CheckStyle::Square:
            return fmt::format("0 g\n{} {} {} {} re f\n", fmt_num(cx - 0.22 * m), fmt_num(cy - 0.22 * m), fmt_num(0.44 * m),
                               fmt_num(0.44 * m));
        case CheckStyle::Star: {
            const double outer = 0.32 * m, inner = 0.382 * outer;
            std::vector<std::pair<double, double>> pts;
            // Ten corners 36 degrees apart alternate between the outer and inner radius, starting
            // with a tip at the top.
            for (int i = 0; i < 10; ++i) {
                const double angle = (90.0 + 36.0 * i) * std::numbers::pi / 180.0;
                const double r = i % 2 == 0 ? outer : inner;
                pts.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
            }
            return polygon(pts);
        }
    }
    return {};
}

// The /DR font named like the DA font when it is a simple, non-symbolic font; else inline Helvetica.
std::pair<std::string, cos::Object> font_resource(const cos::Document& document, const std::string& name) {
    cos::ObjectRef keep_form;
    if (const cos::Dictionary* form = acroform_dictionary(document, keep_form)) {
        const cos::Dictionary dr = resolved_dict(document, *form, "DR");
        const cos::Dictionary fonts = resolved_dict(document, dr, "Font");
        if (const cos::Object* entry = fonts.get(name)) {
            const auto font = cos::dictionary_of(*document.resolve(*entry));
            const auto subtype = font ? font->get_name("Subtype") : std::nullopt;
            const auto base = font ? font->get_name("BaseFont") : std::nullopt;
            // The text is written as single WinAnsi bytes, which composite fonts would read
            // differently. A missing BaseFont is let through, a missing Subtype is not.
            const bool simple = subtype == "TrueType" || subtype == "MMType1" || subtype == "Type1";
            // The entry is passed on unresolved, so a reference to a shared font stays a
            // reference.
            if (simple && base != "Symbol" && base != "ZapfDingbats") return {name, *entry};
        }
    }
    cos::Dictionary helvetica{{"Type", cos::Object::name("Font")},
                              {"Subtype", cos::Object::name("Type1")},
                              {"BaseFont", cos::Object::name("Helvetica")},
                              {"Encoding", cos::Object::name("WinAnsiEncoding")}};
    // The name can differ from the one asked for, so callers have to use the returned name in the
    // Tf operator and in the resources alike.
    return {"Helv", cos::Object(std::move(helvetica))};
}

std::string show(double x, double y, std::string_view text) {
    // Tm sets an absolute position, so calls do not depend on each other. The output belongs
    // between BT and ET.
    return fmt::format("1 0 0 1 {} {} Tm {} Tj\n", fmt_num(x), fmt_num(y), fonts::pdf_literal(fonts::to_win_ansi(text)));
}

// 1 centres, 2 aligns right and other values align left. With w 100, p 3, a 94 and a text 40 wide,
// the start is 30, 57 or 3.
double aligned_x(std::int64_t align, double p, double a, double w, double width) {
    if (align == 1) return p + (a - width) / 2;
    if (align == 2) return w - p - width;
    return p;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (char32_t c : cos::utf8_codepoints(text)) {
        std::string one;
        cos::append_utf8(one, c);
        out.push_back(std::move(one));
    }
    return out;
}

}  // namespace

// Later operators override earlier ones. "/Helv 0 Tf 0 0 1 rg" gives font Helv, size 0 and colour
// "0 0 1 rg"; what is not found keeps the defaults of DaStyle.
DaStyle parse_da(std::string_view da) {
    DaStyle style;
    const std::vector<std::string_view> tokens = cos::da_tokens(da);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view op = tokens[i];
        if (op == "Tf" && i >= 2) {
            std::string_view font = tokens[i - 2];
            while (font.starts_with('/')) font.remove_prefix(1);
            style.font = std::string(font);
            const auto size = af::read_decimal(tokens[i - 1]);
            // A negative or unreadable size becomes 0, which callers treat as automatic.
            style.size = size && *size >= 0 ? std::min(*size, kMaxFontSize) : 0;
            continue;
        }
        // The number of operands a fill colour operator takes; 0 marks tokens that are no such
        // operator.
        std::size_t operands = op == "g" ? 1 : op == "rg" ? 3 : op == "k" ? 4 : 0;
        if (operands == 0 || i < operands) continue;
        std::string text;
        bool numbers = true;
        for (std::size_t k = i - operands; k < i; ++k) {
            numbers = numbers && is_pdf_number(tokens[k]);
            if (!text.empty()) text += ' ';
            text += tokens[k];
        }
        // The colour is copied into the content stream later, so it is kept only if all its
        // operands are plain numbers.
        if (numbers) style.colour = fmt::format("{} {}", text, op);
    }
    return style;
}

std::optional<std::string> mk_colour(const cos::Document& document, const cos::Dictionary* mk, std::string_view key) {
    if (!mk) return std::nullopt;
    const cos::Object* entry = mk->get(key);
    if (!entry) return std::nullopt;
    const cos::ObjectRef value = document.resolve(*entry);
    const cos::Array* items = value->as_array();
    if (!items) return std::nullopt;
    std::vector<std::string> n;
    for (const cos::Object& item : *items)
        if (auto v = item.number()) n.push_back(fmt_num(*v));
    // The number of components picks the colour space: one for grey, three for RGB, four for CMYK.
    // Another count, such as an empty array, means no colour, and the caller then paints nothing.
    if (n.size() == 1) return fmt::format("{} g", n[0]);
    if (n.size() == 3) return fmt::format("{} {} {} rg", n[0], n[1], n[2]);
    if (n.size() == 4) return fmt::format("{} {} {} {} k", n[0], n[1], n[2], n[3]);
    return std::nullopt;
}

// Turns a fill colour into the stroke colour with the same operands: "1 0 0 rg" becomes "1 0 0
// RG". Text without a known operator gives black.
std::string stroke_colour(std::string_view fill) {
    const std::size_t space = fill.rfind(' ');
    if (space == std::string_view::npos) return "0 G";
    const std::string_view op = fill.substr(space + 1), operands = fill.substr(0, space);
    if (op == "g") return fmt::format("{} G", operands);
    if (op == "k") return fmt::format("{} K", operands);
    if (op == "rg") return fmt::format("{} RG", operands);
    return "0 G";
}

// Paints the background over the full box and then the border, and sets the inset that content has
// to keep clear of. Without a BS entry the border is solid and 1 wide.
Frame widget_frame(const cos::Document& document, const cos::Dictionary& widget, double w, double h) {
    Frame frame;
    const auto mk = cos::dictionary_of(*document.resolve(widget.get("MK") ? *widget.get("MK") : cos::Object()));
    const cos::Dictionary* mk_dict = mk ? &*mk : nullptr;
    if (auto bg = mk_colour(document, mk_dict, "BG"))
        frame.content += fmt::format("{}\n0 0 {} {} re f\n", *bg, fmt_num(w), fmt_num(h));
    const cos::Dictionary bs = resolved_dict(document, widget, "BS");
    double bw = 1;
    if (const cos::Object* width = bs.get("W"))
        if (auto n = document.resolve(*width)->number()) bw = std::max(*n, 0.0);
    // std::max above passes NaN through, so this catches it along with infinity; the width 0 then
    // means no border.
    if (!std::isfinite(bw)) bw = 0;
    const auto bc = mk_colour(document, mk_dict, "BC");
    if (!bc || bw <= 0) return frame;
    const std::string stroke = stroke_colour(*bc);
    const auto style_name = bs.get_name("S");
    const char style = style_name && style_name->size() == 1 ? (*style_name)[0] : 'S';
    // An underline is drawn along the bottom edge only, raised by half its width so that it stays
    // inside the box.
    if (style == 'U') {
        frame.content += fmt::format("{}\n{} w\n0 {} m {} {} l S\n", stroke, fmt_num(bw), fmt_num(bw / 2), fmt_num(w), fmt_num(bw / 2));
        frame.inset = bw;
        return frame;
    }
    // A stroke is centred on its path, so the rectangle moves in by half the width: a border of 2
    // starts at 1 1 and is w - 2 wide. The dash pattern is reset at the end so that it does not
    // carry over to later strokes.
    frame.content += fmt::format("{}\n{} w\n{}{} {} {} {} re S\n[] 0 d\n", stroke, fmt_num(bw), style == 'D' ? "[3] 0 d\n" : "",
                                 fmt_num(bw / 2), fmt_num(bw / 2), fmt_num(w - bw), fmt_num(h - bw));
    frame.inset = bw;
    // Both styles add a second ring inside the border, which doubles the inset. The first band
    // covers the left and top sides and the second one the right and bottom; the two styles differ
    // only in the greys.
    if (style == 'B' || style == 'I') {
        const std::string light = style == 'B' ? "1 g" : "0.5 g", dark = style == 'B' ? "0.5 g" : "0.75 g";
        auto band = [&](const std::string& colour, std::initializer_list<std::pair<double, double>> pts) {
            std::string out = colour + "\n";
            bool first = true;
            for (auto [x, y] : pts) {
                out += fmt::format("{}{} {} {}", first ? "" : " ", fmt_num(x), fmt_num(y), first ? "m" : "l");
                first = false;
            }
            return out + " f\n";
        };
        frame.content += band(light, {{bw, bw}, {bw, h - bw}, {w - bw, h - bw}, {w - 2 * bw, h - 2 * bw}, {2 * bw, h - 2 * bw}, {2 * bw, 2 * bw}});
        frame.content += band(dark, {{w - bw, h - bw}, {w - bw, bw}, {bw, bw}, {2 * bw, 2 * bw}, {w - 2 * bw, 2 * bw}, {w - 2 * bw, h - 2 * bw}});
        frame.inset = 2 * bw;
    }
    return frame;
}

CheckStyle check_style(const cos::Document& document, const cos::Dictionary& widget, FieldKind kind) {
    const CheckStyle fallback = kind == FieldKind::Radio ? CheckStyle::Circle : CheckStyle::Check;
    const cos::Dictionary mk = resolved_dict(document, widget, "MK");
    const cos::Object* ca = mk.get("CA");
    if (!ca) return fallback;
    const cos::ObjectRef caption = document.resolve(*ca);
    const cos::String* s = caption->as_string();
    // Only a caption of exactly one byte can select a style. Anything else keeps the usual mark of
    // the field kind.
    if (!s || s->bytes.size() != 1) return fallback;
    switch (s->bytes[0]) {
        case '4': return CheckStyle::Check;
        case 'l': return CheckStyle::Circle;
        case '8': return CheckStyle::Cross;
        case 'u': return CheckStyle::Diamond;
        case 'n': return CheckStyle::Square;
        case 'H': return CheckStyle::Star;
        default: return fallback;
    }
}

// Each call adds two new streams to the document, one with the mark and one with the frame alone.
// The returned dictionary only refers to them, so the caller has to put it into the widget.
cos::Dictionary check_appearance(cos::Document& document, const Widget& widget, FieldKind kind, std::string_view on_name) {
    const auto [w, h] = widget_size(widget);
    const cos::Dictionary dict = cos::dictionary_of(*document.get(widget.id.number)).value_or(cos::Dictionary{});
    const Frame frame = widget_frame(document, dict, w, h);
    const std::string on = frame.content + mark(check_style(document, dict, kind), w, h);
    const cos::ObjectId on_id = document.add_object(cos::Object(form_stream(w, h, std::nullopt, on)));
    const cos::ObjectId off_id = document.add_object(cos::Object(form_stream(w, h, std::nullopt, frame.content)));
    cos::Dictionary states;
    states.set(on_name, cos::Object(on_id));
    states.set("Off", cos::Object(off_id));
    return cos::Dictionary{{"N", cos::Object(std::move(states))}};
}

cos::Stream text_appearance(const cos::Document& document, const FormField& field, const Widget& widget,
                            std::span<const std::string> values, bool may_format) {
    const auto [w, h] = widget_size(widget);
    const cos::Dictionary dict = cos::dictionary_of(*document.get(widget.id.number)).value_or(cos::Dictionary{});

    std::vector<std::string> shown(values.begin(), values.end());
    // Formatting is for display and covers one value in a text or combo field. The stored values
    // are left as they are.
    if (may_format && (field.kind == FieldKind::Text || field.kind == FieldKind::Combo) && values.size() == 1 &&
        field.scripts.format)
        shown = {af::format_value(*field.scripts.format, values[0])};

    std::string da = field.default_appearance;
    // The widget's own settings win over the field's, here for the default appearance and below
    // for the alignment.
    if (const cos::Object* own = dict.get("DA"); own && own->as_string()) da = own->as_string()->bytes;
    const DaStyle style = parse_da(da);
    auto [font_name, font] = font_resource(document, style.font);

    Frame frame = widget_frame(document, dict, w, h);
    // Text keeps 2 units of space from the border.
    const double p = frame.inset + 2;
    const std::int64_t align = static_cast<std::int64_t>(integral_number(document, dict.get("Q")).value_or(
        static_cast<double>(field.alignment)));
    // Kept at 1 or more, since the text width is scaled to it and lines are wrapped to it.
    const double a = std::max(w - 2 * p, 1.0);

    double t = style.size;
    std::string pieces;
    if (field.kind == FieldKind::List) {
        if (t == 0) t = kMaxAutoSize;
        const double lh = t * kLineFactor;
        double top = integral_number(document, dict.get("TI")).value_or(0);
        // TI is the index of the first visible option. Values below 1 start at the top, and the
        // cap keeps the cast to an unsigned type in range.
        const std::size_t first = top < 1 ? 0 : static_cast<std::size_t>(std::min(top, 1e18));
        double y = h - p;
        for (std::size_t i = first; i < field.options.size(); ++i) {
            // y moves to the bottom of the row before drawing. With h 50, p 3 and size 12 the rows
            // sit at 33.2, 19.4 and 5.6, and the next one at -8.2 ends the loop.
            y -= lh;
            if (y < 0) break;
            const ChoiceOption& option = field.options[i];
            // Selection compares export values, while the row shows the display text. The
            // highlight goes into the frame's content, which is written before the text and so
            // lies beneath it.
            if (std::find(shown.begin(), shown.end(), option.export_value) != shown.end())
                frame.content += fmt::format("0.6 0.75 0.86 rg\n{} {} {} {} re f\n", fmt_num(frame.inset), fmt_num(y),
                                             fmt_num(w - 2 * frame.inset), fmt_num(lh));
            pieces += show(p, y + 0.25 * t, option.display);
        }
    } else if (field.kind == FieldKind::Text && (field.flags & flag::kMultiline)) {
        const std::string text = shown.empty() ? std::string() : shown.front();
        std::vector<std::string> lines;
        if (t == 0) {
            t = kMaxAutoSize;
            lines = fonts::wrap_text(text, t, a);
            // Shrinks by half a unit until the lines fit, and wraps again each time because
            // smaller text breaks differently. Three lines in a height of 34 need 41.4 at size 12
            // and fit at 9.5 with 32.8. At the minimum size the text may still overflow and is
            // clipped.
            while (static_cast<double>(lines.size()) * t * kLineFactor > h - 2 * p && t - 0.5 >= kMinAutoSize) {
                t -= 0.5;
                lines = fonts::wrap_text(text, t, a);
            }
        }
        lines = fonts::wrap_text(text, t, a);
        double y = h - p - 0.85 * t;
        for (const std::string& line : lines) {
            // Lines whose baseline is more than one font size below the box cannot be seen, so the
            // loop ends there.
            if (y < -t) break;
            pieces += show(aligned_x(align, p, a, w, fonts::helvetica_width(line, t)), y, line);
            y -= kLineFactor * t;
        }
    } else {
        std::string text;
        if (field.kind == FieldKind::Combo) {
            for (std::size_t i = 0; i < shown.size(); ++i) {
                std::string item = shown[i];
                // Combo values are stored as export values, so each one is swapped for its display
                // text. A value without a matching option, such as typed text, shows as it is.
                for (const ChoiceOption& option : field.options)
                    if (option.export_value == item) {
                        item = option.display;
                        break;
                    }
                text += (i ? ", " : "") + item;
            }
        } else {
            text = shown.empty() ? std::string() : shown.front();
        }
        // Done before measuring and drawing, so the stream holds one asterisk per character and
        // not the password.
        if (field.flags & flag::kPassword) text = std::string(cos::utf8_codepoints(text).size(), '*');
        // Comb spacing needs a length limit other than zero, because the width is divided by it.
        const bool comb = (field.flags & flag::kComb) && !(field.flags & flag::kMultiline) && field.max_length &&
                          *field.max_length != 0 && field.kind == FieldKind::Text;
        if (t == 0) {
            // The height sets the size first, within the limits. Text that is too wide then
            // shrinks in proportion: 188 wide at size 12 in a space of 94 gives size 6. Comb
            // fields skip this, as their characters sit in separate cells.
            t = std::clamp((h - 2 * p) / kLineFactor, kMinAutoSize, kMaxAutoSize);
            const double width = fonts::helvetica_width(text, t);
            if (!comb && width > a) t = std::max(t * a / width, kMinAutoSize);
        }
        // Centres a band 0.925 of the font size high, with the baseline 0.207 of the size above
        // its lower edge. For h 20 and size 12 that is 2.484 + 4.45 = 6.934.
        const double y = 0.207 * t + (h - 0.925 * t) / 2;
        if (comb) {
            const std::uint64_t cells = *field.max_length;
            const double c = w / static_cast<double>(cells);
            const std::vector<std::string> chars = characters(text);
            // Each character is centred in its own cell: with w 100 and 5 cells, a character 6
            // wide at index 2 starts at 7 + 40 = 47. Characters beyond the limit are not drawn.
            for (std::size_t i = 0; i < chars.size() && i < cells; ++i)
                pieces += show((c - fonts::helvetica_width(chars[i], t)) / 2 + static_cast<double>(i) * c, y, chars[i]);
        } else {
            pieces += show(aligned_x(align, p, a, w, fonts::helvetica_width(text, t)), y, text);
        }
    }

    std::string content = frame.content;
    cos::ByteBuffer name;  // escaped, as the DA's name may hold delimiters
    cos::write_name(font_name, name);
    // The clip rectangle keeps text off the border and lasts until the Q at the end. Font, size
    // and colour are set once here, as the pieces carry only positions and text.
    content += fmt::format("/Tx BMC\nq\n{} {} {} {} re W n\nBT\n{} {} Tf\n{}\n", fmt_num(frame.inset), fmt_num(frame.inset),
                           fmt_num(w - 2 * frame.inset), fmt_num(h - 2 * frame.inset),
                           std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), fmt_num(t), style.colour);
    content += pieces;
    content += "ET\nQ\nEMC\n";
    cos::Dictionary fonts_dict;
    // The key has to be the same name as in the Tf operator above, or the font would not be found.
    fonts_dict.set(font_name, std::move(font));
    cos::Dictionary resources{{"Font", cos::Object(std::move(fonts_dict))}};
    return form_stream(w, h, std::move(resources), content);
}

}  // namespace qw::forms::appearance
