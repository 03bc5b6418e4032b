// form_fields: every field of an open document as one JSON object.
#include <cmath>
#include <string>

#include "quirewell/automation/forms.hpp"
#include "page_text.hpp"
#include "quirewell/engine/checks.hpp"

namespace qw::automation::forms {

namespace fm = qw::forms;
namespace af = qw::forms::af;

namespace {

std::string_view type_name(fm::FieldKind kind) {
    switch (kind) {
        case fm::FieldKind::Text: return "text";
        case fm::FieldKind::CheckBox: return "checkbox";
        case fm::FieldKind::Radio: return "radio";
        case fm::FieldKind::PushButton: return "button";
        case fm::FieldKind::Combo: return "combo";
        case fm::FieldKind::List: return "list";
        case fm::FieldKind::Signature: return "signature";
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // with switch warnings on can point out a newly added kind.
    return "text";
}

// Gives the same six names that parse_check_style accepts, so a reported style can be passed back
// as check_style.
std::string_view style_name(fm::appearance::CheckStyle style) {
    switch (style) {
        case fm::appearance::CheckStyle::Check: return "check";
        case fm::appearance::CheckStyle::Circle: return "circle";
        case fm::appearance::CheckStyle::Cross: return "cross";
        case fm::appearance::CheckStyle::Diamond: return "diamond";
        case fm::appearance::CheckStyle::Square: return "square";
        case fm::appearance::CheckStyle::Star: return "star";
    }
    return "check";
}

// The JSON type depends on the field: a boolean for a check box, an array for a multi-select list
// even when nothing is chosen, and otherwise the first value or null.
json value_json(const fm::FormField& field) {
    // The value's text is not reported; a check box with a non-empty value list is true.
    if (field.kind == fm::FieldKind::CheckBox) return !field.value.empty();
    if (field.kind == fm::FieldKind::List && (field.flags & fm::flag::kMultiSelect) != 0) return field.value;
    return field.value.empty() ? json(nullptr) : json(field.value.front());
}

// The visitor picks its branch by the alternative's type at compile time. For a number only
// decimals and currency are reported; separator, negative style and currency side are left out.
json format_json(const af::NativeFormat& format) {
    json out = json::object();
    std::visit(
        [&](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, af::NativeFormat::Number>) {
                out["type"] = "number";
                out["decimals"] = f.decimals;
                out["currency"] = f.currency;
            } else if constexpr (std::is_same_v<T, af::NativeFormat::Percent>) {
                out["type"] = "percent";
                out["decimals"] = f.decimals;
            } else if constexpr (std::is_same_v<T, af::NativeFormat::Date>) {
                out["type"] = "date";
                out["pattern"] = f.pattern;
            } else if constexpr (std::is_same_v<T, af::NativeFormat::Time>) {
                out["type"] = "time";
                out["pattern"] = f.pattern;
            } else if constexpr (std::is_same_v<T, af::NativeFormat::Special>) {
                constexpr std::string_view kNames[] = {"zip", "zip4", "phone", "ssn"};
                // Codes 0 to 3 index the list directly; the minimum keeps a larger code from
                // reading past the end by reporting it as the last name.
                out["type"] = kNames[std::min<std::size_t>(f.kind, 3)];
            } else {
                // The final branch takes whatever alternative was not named above, so a new format
                // type needs its own branch before this one.
                out["type"] = "mask";
                out["mask"] = f.pattern;
            }
        },
        format.value);
    return out;
}

// JSON has no infinity or NaN, so such a bound is written as null, the same as a side that is
// open.
json bound_json(const std::optional<double>& bound) {
    return bound && std::isfinite(*bound) ? json(*bound) : json(nullptr);
}

json calculation_json(const af::Calculation& calculation) {
    json out = json::object();
    if (const auto* simple = std::get_if<af::Calculation::Simple>(&calculation.value)) {
        constexpr std::string_view kOps[] = {"sum", "prd", "avg", "min", "max"};
        out["op"] = kOps[static_cast<std::size_t>(simple->operation)];
        out["fields"] = simple->fields;
    } else {
        // The calculation holds either a simple operation or a notation. std::get would throw if a
        // third alternative were ever added without a branch here.
        out["notation"] = std::get<af::Calculation::Notation>(calculation.value).expression;
    }
    return out;
}

// Describes the first widget only and gives null when it is missing, has no page or names a page
// past the end. The page test must come before view_box, which is handed that page index.
json rect_of(const engine::OpenDocument& document, const fm::FormField& field) {
    if (field.widgets.empty()) return nullptr;
    const fm::Widget& widget = field.widgets.front();
    if (!widget.page || *widget.page >= document.pages().size()) return nullptr;
    // Converts from the page's stored coordinates to the displayed ones with the same view box
    // that form_set_props uses in the other direction.
    return rect_json(displayed_rect(view_box(document, *widget.page), widget.rect));
}

}  // namespace

// The common members come first, then those that depend on scripts, then those of the field's
// kind. Page and rect are null when unknown, while optional details such as tooltip or max_length
// are left out altogether.
json field_json(const engine::OpenDocument& document, const fm::FormField& field) {
    json out = json::object();
    out["name"] = field.name;
    out["type"] = type_name(field.kind);
    out["value"] = value_json(field);
    const fm::Widget* first = field.widgets.empty() ? nullptr : &field.widgets.front();
    // Pages are indexed from 0 in the model and reported from 1, so index 0 becomes page 1.
    out["page"] = first && first->page ? json(*first->page + 1) : json(nullptr);
    out["rect"] = rect_of(document, field);
    out["read_only"] = (field.flags & fm::flag::kReadOnly) != 0;
    out["required"] = (field.flags & fm::flag::kRequired) != 0;
    if (field.tooltip) out["tooltip"] = *field.tooltip;

    if (field.kind == fm::FieldKind::CheckBox || field.kind == fm::FieldKind::Radio)
        if (auto style = engine::field_check_style(document, field.name)) out["check_style"] = style_name(*style);
    const fm::FieldScripts& scripts = field.scripts;
    if (scripts.format) {
        out["format"] = format_json(*scripts.format);
        // Present whenever there is a format, but null if the field has no value or format_value
        // returns an empty text. Only the first value is formatted.
        json display = nullptr;
        if (!field.value.empty()) {
            std::string text = af::format_value(*scripts.format, field.value.front());
            if (!text.empty()) display = std::move(text);
        }
        out["display"] = std::move(display);
    }
    if (scripts.validate) out["validate"] = json{{"min", bound_json(scripts.validate->min)}, {"max", bound_json(scripts.validate->max)}};
    if (scripts.calculate) out["calculate"] = calculation_json(*scripts.calculate);
    // Scripts that are not described by the format, validate and calculate members are listed so
    // that a reader knows they exist.
    if (!scripts.custom_events.empty()) out["unsupported_scripts"] = strings_json(scripts.custom_events);

    switch (field.kind) {
        case fm::FieldKind::Combo:
        case fm::FieldKind::List: {
            json options = json::array();
            for (const fm::ChoiceOption& option : field.options)
                options.push_back(json{{"value", option.export_value}, {"label", option.display}});
            // Both choice kinds report multi_select and editable straight from the flags,
            // whichever of the two the field is.
            out["options"] = std::move(options);
            out["multi_select"] = (field.flags & fm::flag::kMultiSelect) != 0;
            out["editable"] = (field.flags & fm::flag::kEdit) != 0;
            break;
        }
        case fm::FieldKind::Text:
            out["multiline"] = (field.flags & fm::flag::kMultiline) != 0;
            if (field.max_length) out["max_length"] = *field.max_length;
            break;
        case fm::FieldKind::Radio: {
            json options = json::array();
            // A radio field's choices are the on states of its widgets, in widget order. A widget
            // without one is skipped, so there can be fewer options than widgets.
            for (const fm::Widget& widget : field.widgets)
                if (widget.on_state) options.push_back(*widget.on_state);
            out["options"] = std::move(options);
            break;
        }
        // Check boxes, push buttons and signatures add nothing beyond the members set above.
        default: break;
    }
    return out;
}

Result<json> form_fields(Server& server, const json& args) {
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    const engine::OpenDocument& doc = **document;
    json fields = json::array();
    for (const fm::FormField& field : *doc.fields()) fields.push_back(field_json(doc, field));
    json out = json::object();
    // Read before the array is moved into the result on the next line; afterwards its size could
    // no longer be relied on. A document with no fields gives a count of 0 and an empty array.
    out["count"] = fields.size();
    out["fields"] = std::move(fields);
    return out;
}

}  // namespace qw::automation::forms
