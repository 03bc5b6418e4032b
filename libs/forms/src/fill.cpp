/*
 * Sets form field values: checks a value against the field's kind, limits and scripts, stores it,
 * redraws the widgets and recalculates dependent fields. FormField records are snapshots, so the
 * code collects them again after writes that could make them outdated. fill_field and FieldFiller
 * work on a clone and replace the document only when every step succeeded, while the lower
 * routines write straight into the document they get. Changes a script asks for on other fields
 * are applied with those fields' scripts removed, so they start no further scripts. FieldFiller
 * saves repeated reading and draws appearances in parallel when no field can affect another.
 */
#include <algorithm>

#include <fmt/format.h>

#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/appearance.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/readers.hpp"

namespace qw::forms {

namespace {

// Used when a script rejects a value without giving a message. run_field_scripts adds the field
// name, so for a field Age the text ends in "[ Age ]".
constexpr std::string_view kKeystrokeRejected = "The value entered does not match the format of the field";
constexpr std::string_view kValidateRejected = "The value entered is not valid for the field";

std::string q(std::string_view name) { return cos::quoted(name); }
Error not_dictionary(cos::ObjectId id) { return Error::from_pdf(cos::Error::not_dictionary(id)); }

std::string join(const std::vector<std::string_view>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + std::string(items[i]);
    return out;
}

// The text a text field takes for the value before its own scripts run.
Result<std::string> checked_text(const FormField& field, const FieldValue& value) {
    const auto* text_value = std::get_if<FieldValue::Text>(&value.value);
    if (!text_value)
        return std::unexpected(Error::invalid_value(fmt::format("{} is a {} field and can't take {}", q(field.name), kind_name(field.kind), value.display())));
    const std::string& text = text_value->text;
    // The limit counts code points, not bytes: "é" takes two bytes in UTF-8 but counts as one
    // character. It is applied to the text as entered, before the keystroke check may rewrite it.
    if (field.max_length && cos::utf8_codepoints(text).size() > *field.max_length)
        return std::unexpected(Error::invalid_value(fmt::format("{} takes at most {} characters", q(field.name), *field.max_length)));
    auto stored = af::check_keystroke(field.scripts.format, field.name, text);
    if (!stored) return std::unexpected(Error::invalid_value(stored.error()));
    // The range is tested on the text the keystroke check returned, because that is what gets
    // stored.
    if (auto rejection = af::check_range(field.scripts.validate, *stored)) return std::unexpected(Error::invalid_value(*rejection));
    return std::move(*stored);
}

// New normal appearances, those in `drawn` where it was drawn for these values.
Result<void> redraw(cos::Document& document, const FormField& field, std::span<const std::string> values, ScriptHook& hook,
                    DrawnAppearances* drawn) {
    std::optional<std::string> display;
    // A format script changes only what is shown, never V. The model is collected here because the
    // new value is already stored by now, so the script sees it.
    if (values.size() == 1 && (field.kind == FieldKind::Text || field.kind == FieldKind::Combo) && field.scripts.format_script) {
        const std::vector<FormField> model = collect_fields(document);
        display = hook.run(ScriptEvent::Format, *field.scripts.format_script, field, values[0], model).value;
    }
    // Ready-made streams count only if no script changed the display text, there is one stream per
    // widget, and they were drawn for exactly these values. Otherwise all of them are ignored and
    // drawn afresh.
    if (drawn && (display || drawn->streams.size() != field.widgets.size() || !std::ranges::equal(drawn->values, values)))
        drawn = nullptr;
    const std::vector<std::string> shown = display ? std::vector<std::string>{*display}
                                                   : std::vector<std::string>(values.begin(), values.end());
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
        const Widget& widget = field.widgets[i];
        // The last argument is false when the shown text came from a format script, and true when
        // it is still the field's value.
        cos::Stream stream = drawn ? std::move(drawn->streams[i])
                                   : appearance::text_appearance(document, field, widget, shown, !display);
        const cos::ObjectRef current = document.get(widget.id.number);
        // Tested before the stream is added, so a widget that is not a dictionary leaves no
        // unattached stream object behind.
        if (!current->dict()) return std::unexpected(not_dictionary(widget.id));
        const cos::ObjectId stream_id = document.add_object(cos::Object(std::move(stream)));
        auto written = patch(document, widget.id, [&](cos::Dictionary& d) {
            // The new AP has one normal stream and no others, so older appearances go with the old
            // entry. AS picks among named states, and a single stream has none, so it is removed
            // too.
            d.set("AP", cos::Object(cos::Dictionary{{"N", cos::Object(stream_id)}}));
            d.remove("AS");
        });
        if (!written) return written;
    }
    return {};
}

// The order matters: native checks come first, then the field's scripts, which may still change or
// refuse the text. V is written before redrawing because the format script reads the document's
// current state.
Result<void> set_text(cos::Document& document, const FormField& field, const FieldValue& value, ScriptHook& hook,
                      DrawnAppearances* drawn) {
    auto stored = checked_text(field, value);
    if (!stored) return std::unexpected(stored.error());
    auto final_text = run_field_scripts(document, field, std::move(*stored), hook);
    if (!final_text) return std::unexpected(final_text.error());
    if (auto r = store_text_value(document, field.id, *final_text); !r) return r;
    const std::vector<std::string> values{*final_text};
    return redraw(document, field, values, hook, drawn);
}

Result<void> set_check_box(cos::Document& document, const FormField& field, const FieldValue& value) {
    // With several widgets, the first on state found stands for the whole box, and "Yes" is used
    // if no widget has one.
    std::string on_name = "Yes";
    for (const Widget& w : field.widgets)
        if (w.on_state) {
            on_name = *w.on_state;
            break;
        }
    const Error refused = Error::invalid_value(fmt::format("{} is a check box: use true or false", q(field.name)));
    bool on = false;
    std::optional<std::string> word;
    if (const auto* c = std::get_if<FieldValue::Check>(&value.value)) on = c->on;
    else if (const auto* t = std::get_if<FieldValue::Text>(&value.value)) word = t->text;
    else if (const auto* r = std::get_if<FieldValue::Radio>(&value.value)) word = r->option;
    else return std::unexpected(refused);
    // A Check value, or a Radio value without an option, has no word and skips this block. The
    // latter therefore clears the box.
    if (word) {
        const std::string trimmed = cos::trim_white_space(*word);
        const std::string lower = cos::to_lower(trimmed);
        static constexpr std::string_view kOn[] = {"1", "x", "on", "yes", "true", "checked"};
        static constexpr std::string_view kOff[] = {"", "0", "no", "off", "false", "unchecked"};
        // The box's own on state is compared first and with exact case. If that state is called
        // "0", the text "0" turns the box on, although "0" is also in the off list.
        if (trimmed == on_name || std::ranges::find(kOn, lower) != std::end(kOn)) on = true;
        else if (std::ranges::find(kOff, lower) != std::end(kOff)) on = false;
        else return std::unexpected(refused);
    }
    return write_check_states(document, field, on ? std::optional<std::string_view>(on_name) : std::nullopt);
}

// An unchecked Check, a Radio without an option and an empty text all clear the group. Past the
// clear branch, choice is therefore sure to hold an option.
Result<void> set_radio(cos::Document& document, const FormField& field, const FieldValue& value) {
    std::optional<std::string> choice;
    bool clear = false;
    if (const auto* c = std::get_if<FieldValue::Check>(&value.value)) {
        // Being told only "on" does not say which button is meant, so it is refused.
        if (c->on) return std::unexpected(Error::invalid_value(fmt::format("{} is a radio group: choose one of its options", q(field.name))));
        clear = true;
    } else if (const auto* r = std::get_if<FieldValue::Radio>(&value.value)) {
        choice = r->option;
        clear = !choice;
    } else if (const auto* t = std::get_if<FieldValue::Text>(&value.value)) {
        if (t->text.empty()) clear = true;
        else choice = t->text;
    } else {
        return std::unexpected(Error::invalid_value(fmt::format("{} is a radio group: choose one of its options", q(field.name))));
    }
    if (clear) {
        // The flag only protects an existing selection. Clearing a group that has no value is
        // still accepted.
        if ((field.flags & flag::kNoToggleToOff) && !field.value.empty())
            return std::unexpected(Error::invalid_value(fmt::format("{} must keep one option selected", q(field.name))));
        return write_check_states(document, field, std::nullopt);
    }
    std::vector<std::string_view> states;
    for (const Widget& w : field.widgets) {
        // Options are matched by the widgets' on states with exact case; a widget without an on
        // state never matches. The states gathered along the way serve only the error message.
        if (w.on_state == *choice) return write_check_states(document, field, *choice);
        if (w.on_state) states.push_back(*w.on_state);
    }
    return std::unexpected(Error::invalid_value(fmt::format("{} has no option {} (options: {})", q(field.name), q(*choice), join(states))));
}

// The export values a drop-down or list box stores for the value.
Result<std::vector<std::string>> choice_values(const FormField& field, const FieldValue& value) {
    std::vector<std::string> items;
    if (const auto* t = std::get_if<FieldValue::Text>(&value.value)) {
        // An empty text means no selection, not an option with an empty name.
        if (!t->text.empty()) items.push_back(t->text);
    } else if (const auto* c = std::get_if<FieldValue::Choice>(&value.value)) {
        items = c->values;
    } else {
        return std::unexpected(Error::invalid_value(fmt::format("{} can't take {}", q(field.name), value.display())));
    }
    if (items.size() > 1 && !(field.kind == FieldKind::List && (field.flags & flag::kMultiSelect)))
        return std::unexpected(Error::invalid_value(fmt::format("{} takes a single value", q(field.name))));
    // Only an editable drop-down may store text that is not among its options. A field with no
    // options at all accepts any item.
    const bool strict = !(field.kind == FieldKind::Combo && (field.flags & flag::kEdit));
    std::vector<std::string> stored;
    for (const std::string& item : items) {
        if (field.options.empty()) {
            stored.push_back(item);
            continue;
        }
        // An option with export value "DE" and display text "Germany" is found by either, and "DE"
        // is stored for both. If several options match, the first one wins.
        const auto match = std::ranges::find_if(field.options, [&](const ChoiceOption& o) {
            return o.export_value == item || o.display == item;
        });
        if (match != field.options.end()) stored.push_back(match->export_value);
        else if (!strict) stored.push_back(item);
        else
            return std::unexpected(Error::invalid_value(fmt::format("{} has no option {} (options: {})", q(field.name), q(item),
                                                    join(option_display_texts(field.options)))));
    }
    return stored;
}

Result<void> set_choice(cos::Document& document, const FormField& field, const FieldValue& value, ScriptHook& hook,
                        DrawnAppearances* drawn) {
    auto chosen = choice_values(field, value);
    if (!chosen) return std::unexpected(chosen.error());
    const std::vector<std::string>& stored = *chosen;
    cos::Array indices;
    for (const std::string& v : stored) {
        const auto it = std::ranges::find_if(field.options, [&](const ChoiceOption& o) { return o.export_value == v; });
        if (it != field.options.end()) indices.emplace_back(static_cast<std::int64_t>(it - field.options.begin()));
    }
    auto written = patch(document, field.id, [&](cos::Dictionary& d) {
        // One value is stored as a plain string and several as an array, while no value removes V.
        if (stored.size() == 1) {
            d.set("V", cos::Object::string(cos::encode_text_string(stored[0])));
        } else if (stored.size() > 1) {
            cos::Array texts;
            for (const std::string& v : stored) texts.push_back(cos::Object::string(cos::encode_text_string(v)));
            d.set("V", cos::Object(std::move(texts)));
        } else {
            d.remove("V");
        }
        if (indices.empty()) d.remove("I");
        else d.set("I", cos::Object(std::move(indices)));
    });
    if (!written) return written;
    return redraw(document, field, stored, hook, drawn);
}

// A copy that runs no scripts and no native checks, and may clear a radio group.
FormField script_free(FormField field) {
    field.scripts = FieldScripts{};
    field.flags &= ~flag::kNoToggleToOff;
    return field;
}

// Turns the texts of a field record or a script's change into the value type for the kind. A check
// box is on if the list has any entry, whatever its text, so off must arrive as an empty list.
// Buttons and signatures give nullopt.
std::optional<FieldValue> value_for(FieldKind kind, const std::vector<std::string>& texts) {
    switch (kind) {
        case FieldKind::Text: return FieldValue{FieldValue::Text{texts.empty() ? std::string() : texts.front()}};
        case FieldKind::CheckBox: return FieldValue{FieldValue::Check{!texts.empty()}};
        case FieldKind::Radio:
            return FieldValue{FieldValue::Radio{texts.empty() ? std::nullopt : std::optional<std::string>(texts.front())}};
        case FieldKind::Combo:
        case FieldKind::List: return FieldValue{FieldValue::Choice{texts}};
        default: return std::nullopt;
    }
}

// A missing object, a missing F and an F that is not an integer all count as 0, meaning no flags
// set.
std::int64_t widget_flags(const cos::Document& document, cos::ObjectId id) {
    const cos::ObjectRef object = document.get(id.number);
    const cos::Dictionary* dict = object->dict();
    if (!dict) return 0;
    const cos::Object* f = dict->get("F");
    return f ? cos::integer_value(*f).value_or(0) : 0;
}

}  // namespace

// Shared by check boxes and radio groups: V names the chosen state, and each widget's AS must
// agree with it. Choosing A in a group with buttons A and B sets V to A, the AS of A to A and that
// of B to Off.
Result<void> write_check_states(cos::Document& document, const FormField& field, std::optional<std::string_view> on_name) {
    auto stored = patch(document, field.id, [&](cos::Dictionary& d) {
        d.set("V", cos::Object::name(on_name ? *on_name : "Off"));
    });
    if (!stored) return stored;
    for (const Widget& widget : field.widgets) {
        std::string state = on_name && widget.on_state == *on_name ? std::string(*on_name) : "Off";
        const cos::ObjectRef object = document.get(widget.id.number);
        const cos::Dictionary* dict = object->dict();
        std::optional<cos::Dictionary> new_ap;
        // AS selects a state inside AP, so a widget without an AP is given one here. An existing
        // AP is kept as it is.
        if (!dict || !dict->contains_key("AP")) {
            // The name for the drawn on state is the widget's own if it has one, then the
            // requested one, then "Yes" when the box is being turned off.
            const std::string ap_on = widget.on_state ? *widget.on_state : on_name ? std::string(*on_name) : "Yes";
            new_ap = appearance::check_appearance(document, widget, field.kind, ap_on);
            // a check box being turned on shows the state it was just drawn with
            if (field.kind == FieldKind::CheckBox && on_name && !widget.on_state) state = ap_on;
        }
        auto written = patch(document, widget.id, [&](cos::Dictionary& d) {
            if (new_ap) d.set("AP", cos::Object(std::move(*new_ap)));
            d.set("AS", cos::Object::name(state));
        });
        if (!written) return written;
    }
    return {};
}

// Redraws only and leaves V alone, so the values passed must be the ones already stored. A format
// script may still run.
Result<void> regenerate_field_appearance(cos::Document& document, const FormField& field, std::span<const std::string> values,
                                         ScriptHook& hook) {
    return redraw(document, field, values, hook, nullptr);
}

namespace {

Result<void> set_value(cos::Document& document, const FormField& field, const FieldValue& value, ScriptHook& hook,
                       DrawnAppearances* drawn) {
    switch (field.kind) {
        case FieldKind::Text: return set_text(document, field, value, hook, drawn);
        case FieldKind::CheckBox: return set_check_box(document, field, value);
        case FieldKind::Radio: return set_radio(document, field, value);
        case FieldKind::Combo:
        case FieldKind::List: return set_choice(document, field, value, hook, drawn);
        case FieldKind::PushButton: return std::unexpected(Error::invalid_value(fmt::format("{} is a button; it has no value", q(field.name))));
        case FieldKind::Signature:
            return std::unexpected(
                Error::invalid_value(fmt::format("{} is a signature field; sign it with Fill & Sign or a digital ID", q(field.name))));
    }
    return {};
}

}  // namespace

// Writes directly into the document, one step after another, and neither checks the read-only flag
// nor recalculates. fill_field adds both, along with the all-or-nothing behaviour.
Result<void> set_field_value(cos::Document& document, const FormField& field, const FieldValue& value, ScriptHook& hook) {
    return set_value(document, field, value, hook, nullptr);
}

namespace {

Result<void> apply_change(cos::Document& document, const FormField& field, const FieldChange& change,
                          std::string_view skip) {
    // The field named by skip is the one whose script is running. Its value comes back as the
    // script's result and is stored by the caller, so only its flags and display change here.
    // Values equal to the current ones are not written.
    if (change.values && change.name != skip && *change.values != field.value) {
        auto value = value_for(field.kind, *change.values);
        if (!value) return {};  // buttons and signatures: the whole change is ignored
        // Together with script_free this keeps a script's change from starting the target field's
        // own scripts, which could otherwise set each other off without end.
        NoScripts none;
        if (auto set = set_field_value(document, script_free(field), *value, none); !set) return set;
    }
    // Each setting is optional, and one that is absent leaves its bit as it was. Ff is written
    // only if some bit really changes.
    std::uint32_t flags = field.flags;
    if (change.read_only) flags = *change.read_only ? flags | flag::kReadOnly : flags & ~flag::kReadOnly;
    if (change.required) flags = *change.required ? flags | flag::kRequired : flags & ~flag::kRequired;
    if (flags != field.flags) {
        auto written = patch(document, field.id, [&](cos::Dictionary& d) { d.set("Ff", cos::Object(std::int64_t{flags})); });
        if (!written) return written;
    }
    if (!change.display) return {};
    for (const Widget& widget : field.widgets) {
        const std::int64_t old_flags = widget_flags(document, widget.id);
        // Only bits 2, 4 and 32 are replaced; the rest survive. Starting from 132, which is 128 +
        // 4, display 1 gives 134, display 2 gives 128 and display 3 gives 164. Other values give
        // 132 again, so nothing is written.
        std::int64_t bits = old_flags & ~std::int64_t{2 | 4 | 32};
        switch (*change.display) {
            case 1: bits |= 2 | 4; break;
            case 2: break;
            case 3: bits |= 32 | 4; break;
            default: bits |= 4;
        }
        if (bits == old_flags) continue;
        auto written = patch(document, widget.id, [&](cos::Dictionary& d) { d.set("F", cos::Object(bits)); });
        if (!written) return written;
    }
    return {};
}

}  // namespace

Result<void> apply_field_changes(cos::Document& document, std::span<const FieldChange> changes, std::string_view skip) {
    for (const FieldChange& change : changes) {
        // Every field object of the name takes the change, each read after the one before was written.
        std::vector<cos::ObjectId> ids;
        // Ids are kept instead of pointers because each write makes the collected records
        // outdated. A name that matches no field leaves the list empty, and the change has no
        // effect.
        for (const FormField& f : collect_fields(document))
            if (f.name == change.name) ids.push_back(f.id);
        for (const cos::ObjectId& id : ids) {
            const std::vector<FormField> model = collect_fields(document);
            const auto field = std::ranges::find_if(model, [&](const FormField& f) { return f.id == id; });
            // An earlier change can leave this object out of the newly collected model; it is then
            // passed over without an error.
            if (field == model.end()) continue;
            if (auto applied = apply_change(document, *field, change, skip); !applied) return applied;
        }
    }
    return {};
}

// Returns the text to store but does not store it. Keystroke runs before validate, and each script
// gets the value the one before returned.
Result<std::string> run_field_scripts(cos::Document& document, const FormField& field, std::string value, ScriptHook& hook) {
    const std::pair<ScriptEvent, const std::optional<std::string>*> steps[] = {
        {ScriptEvent::Keystroke, &field.scripts.keystroke_script}, {ScriptEvent::Validate, &field.scripts.validate_script}};
    for (const auto& [event, script] : steps) {
        if (!*script) continue;
        // Collected for each script, since the previous one may have changed other fields.
        const std::vector<FormField> model = collect_fields(document);
        ScriptResult result = hook.run(event, **script, field, value, model);
        // The script's changes to other fields are applied even if it then rejects the value. When
        // called through fill_field they land in the clone, which is dropped on a rejection.
        if (auto applied = apply_field_changes(document, result.changes, field.name); !applied)
            return std::unexpected(applied.error());
        if (!result.accepted) {
            if (result.message) return std::unexpected(Error::invalid_value(*result.message));
            const std::string_view sentence = event == ScriptEvent::Keystroke ? kKeystrokeRejected : kValidateRejected;
            return std::unexpected(Error::invalid_value(fmt::format("{} [ {} ]", sentence, field.name)));
        }
        value = std::move(result.value);
    }
    return value;
}

// Makes one pass over the calculated fields and returns how many stored values changed. Fields
// that feed each other are not repeated until they settle, so a cycle can't keep it running.
Result<std::size_t> recalculate(cos::Document& document, ScriptHook& hook) {
    std::vector<FormField> model = collect_fields(document);
    const auto calculated = [](const FormField& f) { return f.scripts.calculate || f.scripts.calculate_script; };
    if (std::ranges::none_of(model, calculated)) return 0;

    // Holds names instead of pointers, because the model is replaced during the pass. Fields
    // listed in CO come first in that order, followed by the remaining calculated fields in model
    // order.
    std::vector<std::string> order;
    if (auto form = acroform_entries(document))
        if (const cos::Object* co = form->get("CO")) {
            const cos::ObjectRef list = document.resolve(*co);
            if (const cos::Array* items = list->as_array())
                for (const cos::Object& item : *items)
                    if (const cos::ObjectId* ref = item.as_reference()) {
                        // CO lists field objects by reference. An entry that matches no collected
                        // field is ignored.
                        const auto it = std::ranges::find_if(model, [&](const FormField& f) { return f.id == *ref; });
                        if (it != model.end()) order.push_back(it->name);
                    }
        }
    for (const FormField& f : model)
        if (calculated(f) && std::ranges::find(order, f.name) == order.end()) order.push_back(f.name);

    // The model is collected again only after this routine wrote something (or a script's changes
    // were applied), so every step sees the current state.
    std::size_t changed = 0;
    bool stale = false;
    for (const std::string& name : order) {
        if (stale) model = collect_fields(document);
        stale = false;
        const FormField* field = find_field(model, name);
        if (!field) continue;
        const std::string old_text = field->value.empty() ? std::string() : field->value.front();
        std::optional<std::string> new_text;
        // A calculation script takes precedence; the native calculation is used only when there is
        // none.
        if (!field->scripts.calculate_script) {
            if (field->scripts.calculate) {
                // The lookup reads the model as it is now. If subtotal is calculated before total,
                // total already sums the new subtotal.
                af::Lookup lookup = [&](std::string_view n) -> std::optional<std::vector<std::string>> {
                    return field_values_by_name(model, n);
                };
                new_text = af::calculate(*field->scripts.calculate, lookup);
            }
        } else {
            const FormField copy = *field;
            ScriptResult result = hook.run(ScriptEvent::Calculate, *copy.scripts.calculate_script, copy, old_text, model);
            if (!result.changes.empty()) {
                stale = true;
                if (auto applied = apply_field_changes(document, result.changes, ""); !applied)
                    return std::unexpected(applied.error());
            }
            // A rejected calculation keeps the old value, though the script's changes to other
            // fields have been applied by then.
            if (result.accepted) new_text = std::move(result.value);
        }
        if (!new_text) continue;
        // The script's changes were written to the document, so field still points at an outdated
        // record. It has to be looked up again before it is used for writing.
        if (stale) {
            model = collect_fields(document);
            stale = false;
            field = find_field(model, name);
        }
        // An unchanged result is neither written nor counted, which also spares the next step a
        // new collection. Only text fields and drop-downs take a calculated value.
        if (!field || *new_text == old_text || (field->kind != FieldKind::Text && field->kind != FieldKind::Combo)) continue;
        stale = true;
        auto written = patch(document, field->id, [&](cos::Dictionary& d) {
            d.set("V", cos::Object::string(cos::encode_text_string(*new_text)));
        });
        if (!written) return std::unexpected(written.error());
        const std::vector<std::string> values{*new_text};
        // The computed text bypasses the keystroke and validate scripts, but a format script still
        // runs for its display.
        if (auto redrawn = regenerate_field_appearance(document, *field, values, hook); !redrawn)
            return std::unexpected(redrawn.error());
        ++changed;
    }
    return changed;
}

namespace {

using Drawn = std::unordered_map<std::uint32_t, DrawnAppearances>;

// fill_field on the field objects of one name, as the form was read; `recalculated` false only
// where no field calculates. Appearances in `drawn` are taken from it.
Result<void> fill_objects(cos::Document& document, std::string_view name, std::span<const FormField* const> same,
                          const FieldValue& value, ScriptHook& hook, bool recalculated, Drawn* drawn = nullptr) {
    if (same.empty()) return std::unexpected(Error::no_such_field(q(name)));
    // One read-only object is enough to refuse the whole name, before anything is copied or
    // written.
    for (const FormField* f : same)
        if (f->flags & flag::kReadOnly) return std::unexpected(Error::read_only(q(name)));
    // All writes go to a clone. An error at any point returns early and leaves the caller's
    // document untouched, including when only some objects of the name were set.
    cos::Document work = document.clone();
    for (const FormField* f : same) {
        // The prepared drawing is taken out of the map, so it serves one attempt at most. Without
        // one, redraw draws the widgets itself.
        std::optional<DrawnAppearances> ready;
        if (drawn)
            if (auto node = drawn->extract(f->id.number)) ready = std::move(node.mapped());
        if (auto set = set_value(work, *f, value, hook, ready ? &*ready : nullptr); !set) return set;
    }
    if (recalculated) {
        auto count = recalculate(work, hook);
        if (!count) return std::unexpected(count.error());
    }
    document = std::move(work);
    return {};
}

// Whether setting this field's value can change another field or depend on one: a custom script,
// a calculation or a custom format.
bool reaches_other_fields(const FormField& field) {
    // Native formats and range checks are not counted, because checked_text applies them to the
    // field's own text alone.
    const FieldScripts& s = field.scripts;
    return s.calculate || s.format_script || s.keystroke_script || s.validate_script || s.calculate_script;
}

}  // namespace

Result<void> fill_field(cos::Document& document, std::string_view name, const FieldValue& value, ScriptHook& hook) {
    const std::vector<FormField> model = collect_fields(document);
    if (model.empty()) return std::unexpected(Error::no_fields());
    // Field objects that share a full name are one field: every one takes the value, or none does.
    std::vector<const FormField*> same;
    for (const FormField& f : model)
        if (f.name == name) same.push_back(&f);
    // The pointers refer to the local model, which stays unchanged while the clone is being
    // written.
    return fill_objects(document, name, same, value, hook, true);
}

FieldFiller::FieldFiller(cos::Document& document) : document_(document) {}

// The given model counts as already read, so it must describe the document as it is now.
FieldFiller::FieldFiller(cos::Document& document, std::vector<FormField> model) : document_(document) {
    take(std::move(model));
}

// To be called after the document was edited by other means. The next prepare or fill then
// collects the fields again and discards earlier drawings.
void FieldFiller::changed() { read_ = false; }

// The maps are rebuilt after the move because by_name_ points into model_; replacing model_
// without this would leave dangling pointers. Earlier fills and drawings belong to the old reading
// and are dropped.
void FieldFiller::take(std::vector<FormField> model) {
    model_ = std::move(model);
    by_name_.clear();
    for (const FormField& f : model_) by_name_[f.name].push_back(&f);
    independent_ = std::ranges::none_of(model_, reaches_other_fields);
    filled_.clear();
    drawn_.clear();
    read_ = true;
}

namespace {

constexpr std::size_t kFieldsPerThread = 64;  // fewer field objects than this are drawn on one thread
constexpr std::size_t kDrawBatch = 8;

// What set_value would store and draw for a field object with no scripts, or none where it
// would refuse the value or draws nothing.
std::optional<DrawnAppearances> draw_ahead(const cos::Document& document, const FormField& field, const FieldValue& value) {
    DrawnAppearances out;
    // Runs the same checks as the real fill, so the values compare equal later in redraw. A
    // refused value simply has no drawing, and its error appears when the field is filled.
    if (field.kind == FieldKind::Text) {
        auto text = checked_text(field, value);
        if (!text) return std::nullopt;
        out.values.push_back(std::move(*text));
    } else if (field.kind == FieldKind::Combo || field.kind == FieldKind::List) {
        auto chosen = choice_values(field, value);
        if (!chosen) return std::nullopt;
        out.values = std::move(*chosen);
    } else {
        return std::nullopt;
    }
    // The final argument true is what redraw passes when no format script changed the text, so
    // both ways draw alike.
    out.streams.reserve(field.widgets.size());
    for (const Widget& widget : field.widgets)
        out.streams.push_back(appearance::text_appearance(document, field, widget, out.values, true));
    return out;
}

}  // namespace

// An optional head start for fill. It only fills drawn_ and leaves the document unchanged; fields
// it passes over are drawn during fill.
void FieldFiller::prepare(std::span<const Entry> entries) {
    if (!read_) take(collect_fields(document_));
    // With scripts or calculations present, a fill may change what other fields hold, so drawings
    // made ahead could be outdated.
    if (!independent_) return;
    struct Job {
        const FormField* field;
        const FieldValue* value;
    };
    std::vector<Job> jobs;
    std::unordered_set<std::string_view> seen;
    for (const Entry& entry : entries) {
        // Only the first entry for a name is drawn. A name filled since the last reading is left
        // out because its record still shows the earlier state.
        if (!seen.insert(entry.name).second || filled_.contains(entry.name)) continue;
        const auto it = by_name_.find(entry.name);
        if (it == by_name_.end()) continue;
        // Read-only objects are left out because fill will refuse them, and those already drawn
        // are not drawn again.
        for (const FormField* f : it->second)
            if (!(f->flags & flag::kReadOnly) && !drawn_.contains(f->id.number)) jobs.push_back({f, entry.value});
    }
    // Each job has its own slot, sized before the threads start, so they write without a lock. The
    // shared map is filled afterwards on the calling thread.
    std::vector<std::optional<DrawnAppearances>> results(jobs.size());
    cos::run_parallel(jobs.size(), cos::threads_for(jobs.size(), kFieldsPerThread), kDrawBatch, [&](std::size_t i) {
        results[i] = draw_ahead(document_, *jobs[i].field, *jobs[i].value);
    });
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (results[i]) drawn_.try_emplace(jobs[i].field->id.number, std::move(*results[i]));
}

Result<void> FieldFiller::fill(std::string_view name, const FieldValue& value, ScriptHook& hook) {
    if (read_ && filled_.contains(name)) read_ = false;  // its records are those before the last fill
    if (!read_) take(collect_fields(document_));
    // Scripts or calculations can change any field, so the model is given up and fill_field reads
    // everything anew.
    if (!independent_) {
        read_ = false;
        return fill_field(document_, name, value, hook);
    }
    if (model_.empty()) return std::unexpected(Error::no_fields());
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::unexpected(Error::no_such_field(q(name)));
    // Nothing calculates, so recalculating would change nothing.
    auto filled = fill_objects(document_, name, it->second, value, hook, false, &drawn_);
    // Recorded only on success, since a failed fill leaves the document and this record unchanged.
    // Records of other names stay valid because no field affects another, so filling many
    // different names needs just one reading.
    if (filled) filled_.emplace(name);
    return filled;
}

// Passing no names resets every field, while an empty list resets none. The result counts the
// fields set back to their default, not those changed by the recalculation.
Result<std::size_t> reset_fields(cos::Document& document, const std::optional<std::vector<std::string>>& names) {
    const std::vector<FormField> model = collect_fields(document);
    if (model.empty()) return std::unexpected(Error::no_fields());
    // All names are checked before the first write, so an unknown one leaves the document as it
    // was.
    if (names)
        for (const std::string& name : *names)
            if (!find_field(model, name)) return std::unexpected(Error::no_such_field(q(name)));
    std::size_t changed = 0;
    NoScripts none;
    for (const FormField& field : model) {
        if (names && std::ranges::find(*names, field.name) == names->end()) continue;
        if (field.value == field.default_value) continue;
        std::optional<FieldValue> target;
        switch (field.kind) {
            case FieldKind::Text:
                target = FieldValue{FieldValue::Text{field.default_value.empty() ? std::string() : field.default_value.front()}};
                break;
            case FieldKind::CheckBox: target = FieldValue{FieldValue::Check{!field.default_value.empty()}}; break;
            default: target = value_for(field.kind, field.default_value);
        }
        if (!target) continue;
        FormField copy = field;
        // The default may be no selection at all, which a radio group with this flag would refuse.
        // Unlike script_free, the copy keeps its scripts, so the native checks on text still
        // apply.
        copy.flags &= ~flag::kNoToggleToOff;
        if (auto set = set_field_value(document, copy, *target, none); !set) return std::unexpected(set.error());
        ++changed;
    }
    // Runs once after all the resets, so calculations see the default values together.
    if (auto count = recalculate(document, none); !count) return std::unexpected(count.error());
    return changed;
}

// Stores changes a script has asked for without running the changed fields' keystroke or validate
// scripts, then recalculates with the caller's hook so that dependent fields follow.
Result<void> apply_script_changes(cos::Document& document, std::span<const FieldChange> changes, ScriptHook& hook) {
    if (auto applied = apply_field_changes(document, changes, ""); !applied) return applied;
    auto count = recalculate(document, hook);
    if (!count) return std::unexpected(count.error());
    return {};
}

}  // namespace qw::forms
