/*
 * Redraws the normal appearance of one named form field, widget by widget, and stores it back in
 * the document. update_field_appearance finds the field, picks a drawing routine by its kind, and
 * writes the result into the widget's AP entry. Buttons and signatures start from widget_box,
 * whose content already holds the background and border, so whatever is appended later paints on
 * top. form_xobject then wraps the content in a compressed stream whose coordinates start at the
 * widget's lower left corner.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::forms {

namespace {

constexpr double kMinCaptionSize = 4;
constexpr double kMaxCaptionSize = 14;

// A direct array of exactly three numbers as "r g b".
std::optional<std::string> direct_rgb(const cos::Dictionary& mk, std::string_view key) {
    const cos::Object* value = mk.get(key);
    const cos::Array* items = value ? value->as_array() : nullptr;
    if (!items || items->size() != 3) return std::nullopt;
    std::string out;
    for (const cos::Object& item : *items) {
        const auto n = item.number();
        if (!n) return std::nullopt;
        if (!out.empty()) out += ' ';
        out += appearance::fmt_num(*n);
    }
    return out;
}

// The key Helv has to match the /Helv in the caption's Tf operator, and WinAnsiEncoding has to
// match the bytes that to_win_ansi produces; changing one side alone would break the caption's
// text.
cos::Dictionary helvetica_resources() {
    cos::Dictionary helv{{"Type", cos::Object::name("Font")},
                         {"Subtype", cos::Object::name("Type1")},
                         {"BaseFont", cos::Object::name("Helvetica")},
                         {"Encoding", cos::Object::name("WinAnsiEncoding")}};
    return {{"Font", cos::Object(cos::Dictionary{{"Helv", cos::Object(std::move(helv))}})}};
}

// "q s 0 0 s tx ty cm /Icon Do Q" for an icon referenced by /MK /I; none when it can't be placed.
std::optional<std::string> icon_placement(const cos::Document& document, const cos::Dictionary& mk, double w, double h,
                                          cos::ObjectId& icon) {
    const auto ref = mk.get_reference("I");
    if (!ref) return std::nullopt;
    const cos::ObjectRef stream = document.get(ref->number);
    if (!stream->as_stream()) return std::nullopt;
    const cos::Object* box = stream->as_stream()->dict.get("BBox");
    const cos::Array* items = box ? box->as_array() : nullptr;
    if (!items || items->size() != 4) return std::nullopt;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto n = (*items)[i].number();
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    // Written as negated comparisons so that a NaN edge is refused along with an empty or reversed
    // box; past this point bw and bh are above zero and can be divided by.
    if (!(v[2] > v[0]) || !(v[3] > v[1])) return std::nullopt;
    const double bw = v[2] - v[0], bh = v[3] - v[1];
    // One scale serves both axes, the smaller one, leaving a point of margin on each side of the
    // tighter axis. A 102 by 22 widget with a 50 by 50 icon box at the origin gives sx 2 and sy
    // 0.4, so s is 0.4, tx is (102 - 20) / 2 = 41 and ty is 1.
    const double sx = (w - 2) / bw, sy = (h - 2) / bh;
    double s = std::isnan(sy) ? sx : std::min(sx, sy);
    // A widget under 2 points wide or high makes the scale negative, which would mirror the icon;
    // zero shrinks it to nothing instead.
    if (!(s >= 0)) s = 0;
    const double tx = (w - bw * s) / 2 - v[0] * s;
    const double ty = (h - bh * s) / 2 - v[1] * s;
    // A tiny or huge box would put inf or nan into the content.
    if (!std::isfinite(s) || !std::isfinite(tx) || !std::isfinite(ty)) return std::nullopt;
    icon = *ref;
    return fmt::format("q {:.6f} 0 0 {:.6f} {:.3f} {:.3f} cm /Icon Do Q\n", s, s, tx, ty);
}

cos::Stream push_button_appearance(const cos::Document& document, const Widget& widget) {
    WidgetBox box = widget_box(document, widget);
    const cos::Dictionary dict = cos::dictionary_of(*document.get(widget.id.number)).value_or(cos::Dictionary{});
    cos::Dictionary mk;
    if (const cos::Object* value = dict.get("MK"))
        if (auto d = cos::dictionary_of(*document.lookup(*value))) mk = std::move(*d);
    std::string caption;
    if (const cos::Object* ca = mk.get("CA"); ca && ca->as_string()) caption = cos::decode_text_string(ca->as_string()->bytes);
    std::optional<std::int64_t> layout;
    if (const cos::Object* tp = mk.get("TP")) layout = cos::integer_value(*tp);

    cos::Dictionary resources = helvetica_resources();
    cos::ObjectId icon;
    if (auto placed = icon_placement(document, mk, box.w, box.h, icon)) {
        box.content += *placed;
        resources.set("XObject", cos::Object(cos::Dictionary{{"Icon", cos::Object(icon)}}));
    }
    // A missing TP leaves layout empty, which differs from 1, so the caption is drawn; only TP 1,
    // icon without caption, holds it back.
    if (!caption.empty() && layout != 1) {
        // A widget 20 high gives (20 - 4) * 0.6 = 9.6, and y becomes (20 - 6.72) / 2 = 6.64, which
        // centres letters taken to be 0.7 of the size tall.
        const double size = std::clamp((box.h - 4) * 0.6, kMinCaptionSize, kMaxCaptionSize);
        const double x = (box.w - fonts::helvetica_width(caption, size)) * 0.5;
        const double y = (box.h - 0.7 * size) * 0.5;
        box.content += fmt::format("BT /Helv {:.2f} Tf 0 g 1 0 0 1 {:.3f} {:.3f} Tm {} Tj ET\n", size, x, y,
                                   fonts::pdf_literal(fonts::to_win_ansi(caption)));
    }
    return form_xobject(box.content, std::move(resources), box.w, box.h);
}

}  // namespace

WidgetBox widget_box(const cos::Document& document, const Widget& widget) {
    WidgetBox box;
    box.w = std::max(widget.rect[2] - widget.rect[0], 1.0);
    box.h = std::max(widget.rect[3] - widget.rect[1], 1.0);
    const cos::ObjectRef object = document.get(widget.id.number);
    const cos::Dictionary* dict = object->dict();
    const cos::Object* mk_value = dict ? dict->get("MK") : nullptr;
    const cos::Dictionary* mk = mk_value ? mk_value->as_dictionary() : nullptr;
    if (!mk) return box;
    if (auto bg = direct_rgb(*mk, "BG")) box.content += fmt::format("{} rg 0 0 {:.3f} {:.3f} re f\n", *bg, box.w, box.h);
    // A 1-wide stroke reaches half a point to each side of its path, so the half-point inset keeps
    // the whole border inside the box.
    if (auto bc = direct_rgb(*mk, "BC"))
        box.content += fmt::format("{} RG 1 w 0.5 0.5 {:.3f} {:.3f} re S\n", *bc, box.w - 1, box.h - 1);
    return box;
}

cos::Stream form_xobject(std::string_view content, cos::Dictionary resources, double w, double h) {
    cos::Dictionary dict{{"Type", cos::Object::name("XObject")},
                         {"Subtype", cos::Object::name("Form")},
                         {"BBox", cos::Object(cos::Array{cos::Object(0.0), cos::Object(0.0), cos::Object(w), cos::Object(h)})},
                         {"Resources", cos::Object(std::move(resources))}};
    return filters::compress_stream(std::move(dict), cos::as_bytes(content));
}

Result<void> update_field_appearance(cos::Document& document, std::string_view name) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* field = find_field(fields, name);
    if (!field) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    // Every widget of the field gets its own appearance. A failed patch returns at once, with the
    // widgets before it already rewritten.
    for (const Widget& widget : field->widgets) {
        cos::Dictionary ap;
        switch (field->kind) {
            case FieldKind::Text:
            case FieldKind::Combo:
            case FieldKind::List: {
                cos::Stream stream = appearance::text_appearance(document, *field, widget, field->value, true);
                ap.set("N", cos::Object(document.add_object(cos::Object(std::move(stream)))));
                break;
            }
            case FieldKind::CheckBox:
            case FieldKind::Radio:
                // check_appearance supplies the whole AP dictionary here, since a check box needs
                // a stream per state; the other kinds set just N. A widget with no on state is
                // drawn with Yes.
                ap = appearance::check_appearance(document, widget, field->kind, widget.on_state.value_or("Yes"));
                break;
            case FieldKind::PushButton:
                ap.set("N", cos::Object(document.add_object(cos::Object(push_button_appearance(document, widget)))));
                break;
            case FieldKind::Signature: {
                const WidgetBox box = widget_box(document, widget);
                ap.set("N", cos::Object(document.add_object(cos::Object(form_xobject(box.content, {}, box.w, box.h)))));
                break;
            }
        }
        if (auto written = patch(document, widget.id, [&](cos::Dictionary& d) { d.set("AP", cos::Object(std::move(ap))); });
            !written)
            return written;
    }
    return {};
}

}  // namespace qw::forms
