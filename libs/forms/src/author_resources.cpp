/*
 * Translates between the library's form settings and the PDF entries that hold them.
 * ensure_form_resources makes sure the catalog points to an indirect AcroForm object holding
 * Fields, DA and the three fonts, which make_da then refers to by resource name. In the other
 * direction, field_appearance reads a field's font, colours and border back out of its first
 * widget. Colours from either source pass through from_components, which tells grey, RGB and CMYK
 * apart by the number of values alone.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/appearance_string.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/dictionary.hpp"

namespace qw::forms {

namespace {

struct StandardFont {
    std::string_view resource;
    std::string_view base_font;
};
// font_resource_name indexes this table with the numeric value of FieldFont, so the order of the
// rows must follow that enum.
constexpr StandardFont kStandardFonts[] = {{"Helv", "Helvetica"}, {"TiRo", "Times-Roman"}, {"Cour", "Courier"}};

cos::Dictionary standard_font(std::string_view base_font) {
    return {{"Type", cos::Object::name("Font")},
            {"Subtype", cos::Object::name("Type1")},
            {"BaseFont", cos::Object::name(base_font)},
            {"Encoding", cos::Object::name("WinAnsiEncoding")}};
}

std::optional<cos::Dictionary> resolved_dictionary(const cos::Document& document, const cos::Object* value) {
    if (!value) return std::nullopt;
    return cos::dictionary_of(*document.lookup(*value));
}

Rgb from_components(const std::vector<double>& n, bool& ok) {
    ok = true;
    // Four values are CMYK, turned into RGB as (1 - c)(1 - k): 0, 0.5, 1, 0.2 becomes 0.8, 0.4, 0.
    // Nothing is clamped, so values outside 0 to 1 pass through.
    if (n.size() == 4) return {(1 - n[0]) * (1 - n[3]), (1 - n[1]) * (1 - n[3]), (1 - n[2]) * (1 - n[3])};
    if (n.size() == 3) return {n[0], n[1], n[2]};
    if (n.size() == 1) return {n[0], n[0], n[0]};
    ok = false;
    return {0, 0, 0};
}

// The numbers of a DA colour operator: from the first token that reads as a number to the next that doesn't.
Rgb da_colour(std::string_view text) {
    std::vector<double> numbers;
    for (const std::string_view token : cos::da_tokens(text)) {
        const auto number = af::read_decimal(token);
        if (number) numbers.push_back(*number);
        else if (!numbers.empty()) break;
    }
    // The operator's name isn't looked at, just how many numbers came before it; an unusable
    // count, including none, gives black.
    bool ok = false;
    const Rgb rgb = from_components(numbers, ok);
    return ok ? rgb : Rgb{0, 0, 0};
}

}  // namespace

std::string_view font_resource_name(FieldFont font) {
    return kStandardFonts[std::min<std::size_t>(static_cast<std::size_t>(font), 2)].resource;
}

Result<cos::ObjectId> ensure_form_resources(cos::Document& document) {
    const auto root = document.trailer().get_reference("Root");
    if (!root) return std::unexpected(Error::no_fields());
    const cos::ObjectRef catalog = document.get(root->number);
    // An existing AcroForm is reused only when it is a reference to an object with a dictionary.
    // Otherwise a new object is created, starting from the entries of a direct AcroForm if the
    // catalog has one, and the catalog is patched to point to it.
    std::optional<cos::ObjectId> form_id;
    if (const cos::Dictionary* dict = catalog->dict())
        if (const auto ref = dict->get_reference("AcroForm"); ref && document.get(ref->number)->dict()) form_id = ref;
    if (!form_id) {
        cos::Dictionary entries;
        if (const cos::Dictionary* dict = catalog->dict())
            if (const cos::Object* direct = dict->get("AcroForm"); direct && direct->as_dictionary())
                entries = *direct->as_dictionary();
        form_id = document.add_object(cos::Object(std::move(entries)));
        if (auto linked = patch(document, *root, [&](cos::Dictionary& d) { d.set("AcroForm", cos::Object(*form_id)); });
            !linked)
            return std::unexpected(linked.error());
    }

    cos::Dictionary form = cos::dictionary_of(*document.get(form_id->number)).value_or(cos::Dictionary{});
    if (!form.contains_key("Fields")) form.set("Fields", cos::Object(cos::Array{}));
    if (!form.contains_key("DA")) form.set("DA", cos::Object::string(default_da));
    // DR and Font are worked on as resolved copies. They are written back into the form as direct
    // dictionaries only when a font was added, so a shared object they came from is not changed.
    cos::Dictionary dr = resolved_dictionary(document, form.get("DR")).value_or(cos::Dictionary{});
    cos::Dictionary fonts = resolved_dictionary(document, dr.get("Font")).value_or(cos::Dictionary{});
    bool added = false;
    for (const StandardFont& font : kStandardFonts) {
        // A font already filed under one of these names is kept, whatever it is, since existing
        // appearance strings may rely on it.
        if (fonts.contains_key(font.resource)) continue;
        fonts.set(font.resource, cos::Object(standard_font(font.base_font)));
        added = true;
    }
    if (added) {
        dr.set("Font", cos::Object(std::move(fonts)));
        form.set("DR", cos::Object(std::move(dr)));
    }
    // Stored even when unchanged, keeping a stream's data where the form object is one.
    cos::Object stored = *document.get(form_id->number);
    if (cos::Dictionary* target = stored.dict()) *target = std::move(form);
    else stored = cos::Object(std::move(form));
    document.replace_object(*form_id, std::move(stored));
    return *form_id;
}

std::string make_da(FieldFont font, const Rgb& colour, double size) {
    // NaN is caught first because clamp would hand it straight back. Size 0 is kept, as in a DA it
    // asks for automatic sizing.
    const double clamped = std::isnan(size) ? 0 : std::clamp(size, 0.0, 100.0);
    return fmt::format("/{} {} Tf {} {} {} rg", font_resource_name(font), appearance::fmt_num(clamped),
                       appearance::fmt_num(colour[0]), appearance::fmt_num(colour[1]), appearance::fmt_num(colour[2]));
}

std::optional<Rgb> rgb_from_colour_array(const cos::Document& document, const cos::Object* value) {
    if (!value) return std::nullopt;
    const cos::Resolved resolved = document.lookup(*value);
    const cos::Array* items = resolved->as_array();
    if (!items) return std::nullopt;
    std::vector<double> numbers;
    // Items that aren't numbers are skipped, so the count left over decides the colour space; an
    // empty array gives no colour, which differs from black.
    for (const cos::Object& item : *items)
        if (auto n = item.number()) numbers.push_back(*n);
    bool ok = false;
    const Rgb rgb = from_components(numbers, ok);
    if (!ok) return std::nullopt;
    return rgb;
}

FieldAppearance field_appearance(const cos::Document& document, const FormField& field) {
    FieldAppearance out;
    std::optional<cos::Dictionary> mk, bs;
    // The field's DA is the starting point and the first widget's own DA, when it is a string,
    // replaces it.
    std::string da = field.default_appearance;
    if (!field.widgets.empty()) {
        const cos::Dictionary widget =
            cos::dictionary_of(*document.get(field.widgets.front().id.number)).value_or(cos::Dictionary{});
        mk = resolved_dictionary(document, widget.get("MK"));
        bs = resolved_dictionary(document, widget.get("BS"));
        if (const cos::Object* own = widget.get("DA"))
            if (const cos::String* s = document.lookup(*own)->as_string()) da = cos::decode_text_string(s->bytes);
    }
    const appearance::DaStyle style = appearance::parse_da(da);
    out.text_colour = da_colour(style.colour);
    if (mk) {
        out.border_colour = rgb_from_colour_array(document, mk->get("BC"));
        out.fill_colour = rgb_from_colour_array(document, mk->get("BG"));
    }
    if (bs) {
        if (const cos::Object* width = bs->get("W"))
            if (auto n = document.lookup(*width)->number()) out.border_width = *n;
        // An unknown or longer style name leaves the default from FieldAppearance in place, as
        // does a font name that isn't matched below.
        if (const auto s = bs->get_name("S"); s && s->size() == 1) {
            switch ((*s)[0]) {
                case 'B': out.border_style = BorderStyle::Beveled; break;
                case 'D': out.border_style = BorderStyle::Dashed; break;
                case 'I': out.border_style = BorderStyle::Inset; break;
                case 'U': out.border_style = BorderStyle::Underline; break;
                default: break;
            }
        }
    }
    if (style.font == "TiRo" || style.font == "Times-Roman") out.font = FieldFont::Times;
    else if (style.font == "Cour" || style.font == "Courier") out.font = FieldFont::Courier;
    return out;
}

appearance::CheckStyle field_check_style(const cos::Document& document, const FormField& field) {
    cos::Dictionary widget;
    // With no widgets, check_style is handed an empty dictionary and the field's kind.
    if (!field.widgets.empty())
        widget = cos::dictionary_of(*document.get(field.widgets.front().id.number)).value_or(cos::Dictionary{});
    return appearance::check_style(document, widget, field.kind);
}

}  // namespace qw::forms
