/*
 * Applies one request to one form field and brings its appearance up to date. set_field_properties
 * works from a snapshot of the field, settles the lock first, then actions and name, then the
 * field's own entries, its widgets and its scripts, and redraws last. Members of the request that
 * aren't set leave the document's entries alone, and where a member is doubly optional, an inner
 * empty value means removal. A step that fails returns its error at once and later steps don't
 * run.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/properties.hpp"
#include "quirewell/forms/readers.hpp"

namespace qw::forms {

namespace {

constexpr std::uint32_t kFileSelect = 0x100000;
constexpr std::uint32_t kSort = 0x80000;
// Applies to a widget's F entry, unlike the two masks above, which apply to the field's Ff.
constexpr std::uint32_t kLockedAnnotation = 128;


bool checkable(FieldKind kind) { return kind == FieldKind::CheckBox || kind == FieldKind::Radio; }
bool choice(FieldKind kind) { return kind == FieldKind::Combo || kind == FieldKind::List; }

// Three cases: no toggle keeps the bit as it is, true sets it and false clears it.
std::uint32_t apply_toggle(std::uint32_t flags, const std::optional<bool>& toggle, std::uint32_t mask) {
    if (!toggle) return flags;
    return *toggle ? (flags | mask) : (flags & ~mask);
}

// A request number outside 0..max (or not a number at all) as the nearest bound; NaN as 0.
double clamped(double value, double max) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, max); }

cos::Object rgb_array(const Rgb& rgb) {
    return cos::Object(cos::Array{cos::Object(clamped(rgb[0], 1)), cos::Object(clamped(rgb[1], 1)), cos::Object(clamped(rgb[2], 1))});
}

// These are character codes of the ZapfDingbats font, stored as the CA caption of a button widget;
// "4", for instance, is its check mark.
std::string_view check_caption(appearance::CheckStyle style) {
    switch (style) {
        case appearance::CheckStyle::Check: return "4";
        case appearance::CheckStyle::Circle: return "l";
        case appearance::CheckStyle::Cross: return "8";
        case appearance::CheckStyle::Diamond: return "u";
        case appearance::CheckStyle::Square: return "n";
        case appearance::CheckStyle::Star: return "H";
    }
    return "4";
}

std::string_view border_letter(BorderStyle style) {
    switch (style) {
        case BorderStyle::Solid: return "S";
        case BorderStyle::Dashed: return "D";
        case BorderStyle::Beveled: return "B";
        case BorderStyle::Inset: return "I";
        case BorderStyle::Underline: return "U";
    }
    return "S";
}

// A widget's /MK entries, followed through a reference so that /CA, /I and /TP held elsewhere survive.
cos::Dictionary mk_entries(const cos::Document& document, const cos::Dictionary& widget) {
    const cos::Object* value = widget.get("MK");
    if (!value) return {};
    // A missing or non-dictionary MK gives an empty dictionary, so callers can set entries without
    // checking.
    return cos::dictionary_of(*document.lookup(*value)).value_or(cos::Dictionary{});
}

// A notation expression is stored inside "/** BVCALC … EVCALC **/": one that could end that comment,
// or hide its markers, would turn the rest into document script or stop reading back.
bool unsafe_notation(const std::optional<std::optional<af::Calculation>>& calculate) {
    // The outer optional is empty when no change was asked for, the inner one when the calculation
    // is to be removed; neither carries an expression to check.
    if (!calculate || !*calculate) return false;
    const auto* notation = std::get_if<af::Calculation::Notation>(&(*calculate)->value);
    if (!notation) return false;
    const std::string& e = notation->expression;
    return e.find("*/") != std::string::npos || e.find("BVCALC") != std::string::npos || e.find("EVCALC") != std::string::npos;
}

cos::Object js_action(std::string_view script) {
    return cos::Object(javascript_action(cos::encode_text_string(script)));
}

}  // namespace

// Returns the field's full name as it stands afterwards, which differs from the one passed in
// after a rename.
Result<std::string> set_field_properties(cos::Document& document, std::string_view name, const FieldProperties& request) {
    const std::vector<FormField> fields = collect_fields(document);
    const FormField* found = find_field(fields, name);
    if (!found) return std::unexpected(Error::no_such_field(cos::quoted(name)));
    // This is the field as it was before any change. Later steps take their fallbacks from it, so
    // it doesn't reflect what they have written themselves.
    const FormField field = *found;

    // Comparing with a request that carries only the lock value shows whether anything else was
    // asked for. An empty request passes this test too and ends at the early return below.
    FieldProperties lock_only;
    lock_only.locked = request.locked;
    const bool nothing_else = request == lock_only;
    const bool locked = std::ranges::any_of(field.widgets, [](const Widget& w) { return w.locked; });
    // One locked widget locks the whole field. Changes are still accepted when the same request
    // unlocks it, and a request about the lock alone always goes through.
    if (locked && request.locked != false && !nothing_else)
        return std::unexpected(Error::locked(fmt::format("{} is locked: unlock it first", field.name)));
    if (request.locked) {
        for (const Widget& w : field.widgets) {
            auto written = patch(document, w.id, [&](cos::Dictionary& d) {
                // The other annotation flags are kept: an F of 4 becomes 132 when locked and 4
                // again when unlocked. A missing or unreadable F starts from 0.
                std::int64_t f = 0;
                if (const cos::Object* value = d.get("F")) f = integer_of(document, *value).value_or(0);
                f = *request.locked ? (f | kLockedAnnotation) : (f & ~static_cast<std::int64_t>(kLockedAnnotation));
                d.set("F", cos::Object(f));
            });
            if (!written) return std::unexpected(written.error());
        }
    }
    if (nothing_else) return field.name;

    // The field is addressed by its old full name here, so this has to come before the rename.
    if (request.actions)
        if (auto written = set_field_actions(document, field.name, *request.actions); !written)
            return std::unexpected(written.error());

    std::string full_name = field.name;
    if (request.name) {
        const std::string trimmed = cos::trim_white_space(*request.name);
        // Only the last part of the name can change. For "address.city" and a request of " town ",
        // the parent is "address." and the result "address.town"; a top-level field has an empty
        // parent.
        const std::size_t dot = field.name.rfind('.');
        const std::string parent = dot == std::string::npos ? std::string() : field.name.substr(0, dot + 1);
        // The new full name is what must be free: the partial name alone says nothing about siblings.
        const std::string renamed = parent + trimmed;
        // Asking for the current name is not a rename, so it skips the checks; otherwise the field
        // would be reported as a duplicate of itself.
        if (renamed != field.name) {
            if (trimmed.empty() || trimmed.find('.') != std::string::npos)
                return std::unexpected(Error::invalid_value("field names can't be empty or contain a period"));
            if (find_field(fields, renamed))
                return std::unexpected(Error::invalid_value(fmt::format("a field named {} already exists", cos::quoted(renamed))));
            if (auto written = rename_field(document, field.id, trimmed); !written) return std::unexpected(written.error());
            // The redraw at the end finds the field by name and needs the new one.
            full_name = renamed;
        }
    }

    const FieldAppearance current = field_appearance(document, field);
    // A part that isn't requested comes from the field as it is: a size alone keeps font and
    // colour, and a new appearance without a size keeps the old size.
    const double size = request.font_size.value_or(appearance::parse_da(field.default_appearance).size);
    std::string da;
    if (request.appearance) {
        da = make_da(request.appearance->font, request.appearance->text_colour, size);
        if (auto form = ensure_form_resources(document); !form) return std::unexpected(form.error());
    } else {
        da = make_da(current.font, current.text_colour, size);
    }
    const bool write_da = request.font_size || request.appearance;

    std::uint32_t flags = field.flags;
    flags = apply_toggle(flags, request.read_only, flag::kReadOnly);
    flags = apply_toggle(flags, request.required, flag::kRequired);
    if (field.kind == FieldKind::Text) flags = apply_toggle(flags, request.multiline, flag::kMultiline);
    // Raw masks are applied after the named toggles, so they win where both touch the same bit.
    for (const auto& [mask, set] : request.flags) flags = set ? (flags | mask) : (flags & ~mask);
    if (field.kind == FieldKind::Text && (flags & flag::kComb)) {
        // A limit in the request counts before the field's own. Removing the limit in the same
        // request therefore leaves none, and a comb is refused.
        const std::optional<std::uint64_t> limit = request.max_length ? *request.max_length : field.max_length;
        if (!limit || *limit == 0) return std::unexpected(Error::invalid_value("a comb of characters needs a character limit"));
        // A comb can't be combined with these three, so they are dropped even if the request set
        // them.
        flags &= ~(flag::kMultiline | flag::kPassword | kFileSelect);
    }
    if (request.alignment && *request.alignment > 2)
        return std::unexpected(Error::invalid_value("alignment is 0 (left), 1 (centre) or 2 (right)"));
    if (request.options && request.options->empty() && choice(field.kind))
        return std::unexpected(Error::invalid_value("a list needs at least one option"));
    if (request.check_style && !checkable(field.kind))
        return std::unexpected(Error::invalid_value("only check boxes and radio buttons have a check style"));
    if (unsafe_notation(request.calculate))
        return std::unexpected(Error::invalid_value("a calculation can't contain */, BVCALC or EVCALC"));

    // The field's own dictionary is written in one patch, after the checks above on comb,
    // alignment, options, check style and calculation have passed.
    auto written = patch(document, field.id, [&](cos::Dictionary& d) {
        d.set("Ff", cos::Object(static_cast<std::int64_t>(flags)));
        if (request.tooltip) {
            // An empty tooltip removes the entry instead of storing an empty string.
            if (request.tooltip->empty()) d.remove("TU");
            else d.set("TU", cos::Object::string(cos::encode_text_string(*request.tooltip)));
        }
        if (request.max_length) {
            // PDF integers are held as signed 64-bit numbers here, so a larger limit is capped
            // before the cast, which would otherwise turn it negative.
            if (*request.max_length)
                d.set("MaxLen", cos::Object(static_cast<std::int64_t>(std::min<std::uint64_t>(**request.max_length, INT64_MAX))));
            else d.remove("MaxLen");
        }
        if (request.options) d.set("Opt", cos::Object(cos::Array(text_string_array(*request.options))));
        // Uses the flags as they will be after this request, so switching sorting on also reorders
        // existing options. It comes after the plain Opt write because it replaces that entry.
        if ((flags & kSort) && choice(field.kind)) {
            std::vector<ChoiceOption> options;
            if (request.options)
                for (const std::string& o : *request.options) options.push_back({o, o});
            else options = field.options;
            std::vector<std::pair<std::string, ChoiceOption>> keyed;
            // std::move is only a cast here: the option is moved inside emplace_back, after the
            // lower-case key has been made from its display text.
            for (ChoiceOption& o : options) keyed.emplace_back(cos::to_lower(o.display), std::move(o));
            // Case is ignored and ties keep their order, so "beta", "Alpha", "alpha" becomes
            // "Alpha", "alpha", "beta".
            std::ranges::stable_sort(keyed, {}, &std::pair<std::string, ChoiceOption>::first);
            cos::Array opt;
            for (const auto& [key, o] : keyed) {
                // An option whose two texts agree is stored as one string, otherwise as a pair
                // with the export value first.
                if (o.export_value == o.display) opt.push_back(cos::Object::string(cos::encode_text_string(o.display)));
                else opt.push_back(cos::Object(cos::Array{cos::Object::string(cos::encode_text_string(o.export_value)),
                                                          cos::Object::string(cos::encode_text_string(o.display))}));
            }
            d.set("Opt", cos::Object(std::move(opt)));
        }
        if (request.alignment) d.set("Q", cos::Object(static_cast<std::int64_t>(*request.alignment)));
        if (request.default_value) {
            // Button states are names in PDF, so a checkable field's default is written as a name
            // and other defaults as text strings.
            if (!*request.default_value) d.remove("DV");
            else if (checkable(field.kind)) d.set("DV", cos::Object::name(**request.default_value));
            else d.set("DV", cos::Object::string(cos::encode_text_string(**request.default_value)));
        }
        if (write_da) d.set("DA", cos::Object::string(da));
    });
    if (!written) return std::unexpected(written.error());

    // An appearance describes the whole look: a colour it leaves out is removed from the widget,
    // not kept. The rest of MK, such as a check caption, survives because the existing entries are
    // read first.
    if (request.appearance) {
        const FieldAppearance& a = *request.appearance;
        for (const Widget& w : field.widgets) {
            auto styled = patch(document, w.id, [&](cos::Dictionary& d) {
                cos::Dictionary mk = mk_entries(document, d);
                if (a.border_colour) mk.set("BC", rgb_array(*a.border_colour));
                else mk.remove("BC");
                if (a.fill_colour) mk.set("BG", rgb_array(*a.fill_colour));
                else mk.remove("BG");
                d.set("MK", cos::Object(std::move(mk)));
                cos::Dictionary bs{{"W", cos::Object(clamped(a.border_width, kMaxBorderWidth))},
                                   {"S", cos::Object::name(border_letter(a.border_style))}};
                if (a.border_style == BorderStyle::Dashed) bs.set("D", cos::Object(cos::Array{cos::Object(3)}));
                d.set("BS", cos::Object(std::move(bs)));
            });
            if (!styled) return std::unexpected(styled.error());
        }
    }
    if (request.check_style) {
        for (const Widget& w : field.widgets) {
            auto styled = patch(document, w.id, [&](cos::Dictionary& d) {
                // MK is read again from the widget, so colours written just above are kept when
                // both are requested.
                cos::Dictionary mk = mk_entries(document, d);
                mk.set("CA", cos::Object::string(check_caption(*request.check_style)));
                d.set("MK", cos::Object(std::move(mk)));
            });
            if (!styled) return std::unexpected(styled.error());
        }
    }
    if (request.rect) {
        // The widget index counts from 0, while the message counts from 1.
        if (request.rect->widget >= field.widgets.size())
            return std::unexpected(Error::not_found(fmt::format("{} has no widget {}", field.name,
                                                    static_cast<unsigned long long>(request.rect->widget) + 1)));
        const auto r = usable_rect(request.rect->rect);
        if (!r) return std::unexpected(Error::invalid_value("the field is too small"));
        if (auto moved = set_rect(document, field.widgets[request.rect->widget].id, *r); !moved)
            return std::unexpected(moved.error());
    }
    if (request.format || request.validate || request.calculate) {
        if (field.kind != FieldKind::Text && field.kind != FieldKind::Combo)
            return std::unexpected(Error::invalid_value("only text fields and drop-down lists have format, validate and calculate scripts"));
        // Read from the document at this point, not taken from the snapshot, so that the AA being
        // edited includes what the steps above have written.
        const cos::Dictionary own = cos::dictionary_of(*document.get(field.id.number)).value_or(cos::Dictionary{});
        cos::Dictionary aa;
        if (const cos::Object* value = own.get("AA")) aa = cos::dictionary_of(*document.lookup(*value)).value_or(aa);
        if (request.format) {
            // A format owns both the keystroke and the format script, so both are cleared before
            // the new pair is stored. If format_scripts returns none, the field ends up without
            // either.
            aa.remove("K");
            aa.remove("F");
            if (auto scripts = af::format_scripts(*request.format)) {
                if (!scripts->first.empty()) aa.set("F", js_action(scripts->first));
                aa.set("K", js_action(scripts->second));
            }
        }
        if (request.validate) {
            aa.remove("V");
            if (auto script = af::range_script(*request.validate)) aa.set("V", js_action(*script));
        }
        if (request.calculate) {
            aa.remove("C");
            // Without a calculation script the entry stays removed, which is how a calculation is
            // taken away.
            if (auto script = af::calculation_script(*request.calculate)) aa.set("C", js_action(*script));
            auto form = ensure_form_resources(document);
            if (!form) return std::unexpected(form.error());
            std::vector<cos::Object> order;
            const cos::Dictionary form_entries = cos::dictionary_of(*document.get(form->number)).value_or(cos::Dictionary{});
            if (const cos::Object* co = form_entries.get("CO"))
                if (const cos::Array* items = document.lookup(*co)->as_array()) order = *items;
            // Taking the field out before appending it keeps it from being listed twice: with A,
            // B, C in the order and a new calculation on B, the result is A, C, B. When the
            // calculation is removed, the field just drops out.
            std::erase_if(order, [&](const cos::Object& item) {
                const cos::ObjectId* ref = item.as_reference();
                return ref && *ref == field.id;
            });
            if (*request.calculate) order.emplace_back(field.id);
            if (auto stored = set_calculation_order(document, *form, std::move(order)); !stored)
                return std::unexpected(stored.error());
        }
        if (auto stored = set_additional_actions(document, field.id, std::move(aa)); !stored)
            return std::unexpected(stored.error());
    }
    // A widget that is separate from its field can have a DA of its own, which would differ from
    // the new one. A merged widget has the field's id and was handled by the patch above.
    if (write_da)
        for (const Widget& w : field.widgets)
            if (w.id != field.id)
                if (auto replaced = replace_da(document, w.id, da); !replaced) return std::unexpected(replaced.error());
    // Drawing comes after all writes so that it sees the new flags, colours, rectangle and default
    // appearance.
    if (auto drawn = update_field_appearance(document, full_name); !drawn) return std::unexpected(drawn.error());
    if (request.calculate) {
        // The runner returns values unchanged, so document scripts aren't executed during this
        // recalculation.
        NoScripts none;
        if (auto done = recalculate(document, none); !done) return std::unexpected(done.error());
    }
    return full_name;
}

}  // namespace qw::forms
