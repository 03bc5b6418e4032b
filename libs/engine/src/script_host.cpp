/*
 * Runs the scripts of form fields and turns what they did into changes that the forms code can
 * apply. ScriptHost::new_ takes over a document and reads its Info entries, page count and
 * document scripts once. Each run then builds a table from the fields it is given, passes it to
 * js::run with a snapshot of those facts, and compares the table that comes back with the one
 * sent; the document itself is not altered. Alerts, console lines, effects and errors pile up on
 * the host from run to run, while the value, the verdict and the field changes are returned.
 */
#include "quirewell/engine/script_host.hpp"

#include <algorithm>
#include <utility>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/scripts.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::engine {

namespace {

// Annotation flags (/F) that decide what a script sees as a field's display.
constexpr std::int64_t kFlagHidden = 2;
constexpr std::int64_t kFlagPrint = 4;
constexpr std::int64_t kFlagNoView = 32;

js::TextPairs read_info(const cos::Document& document) {
    js::TextPairs info;
    const cos::Resolved dict = document.lookup(document.trailer().get("Info"));
    const cos::Dictionary* entries = dict->as_dictionary();
    // A missing Info entry, or one that isn't a dictionary, gives an empty list and no error.
    if (!entries) return info;
    for (const cos::DictEntry& entry : entries->entries()) {
        const cos::Resolved value = document.lookup(entry.value, dict);
        // Entries whose value isn't a string are left out.
        if (const cos::String* s = value->as_string())
            info.emplace_back(cos::utf8_lossy(entry.key), cos::decode_text_string(s->bytes));
    }
    return info;
}

js::FieldType field_type(forms::FieldKind kind) {
    switch (kind) {
        case forms::FieldKind::Text: return js::FieldType::Text;
        case forms::FieldKind::CheckBox: return js::FieldType::CheckBox;
        case forms::FieldKind::Radio: return js::FieldType::RadioButton;
        case forms::FieldKind::Combo: return js::FieldType::ComboBox;
        case forms::FieldKind::List: return js::FieldType::ListBox;
        case forms::FieldKind::PushButton: return js::FieldType::Button;
        case forms::FieldKind::Signature: return js::FieldType::Signature;
    }
    return js::FieldType::Text;
}

// Three outcomes in one byte: kFlagUnchanged, 1 for switched on, 0 for switched off. From false to
// true gives 1. Callers must test for kFlagUnchanged before reading it as a boolean.
std::uint8_t flag_change(bool before, bool after) {
    if (before == after) return kFlagUnchanged;
    return after ? 1 : 0;
}

}  // namespace

std::string_view event_name(forms::ScriptEvent event) {
    switch (event) {
        case forms::ScriptEvent::Keystroke: return "Keystroke";
        case forms::ScriptEvent::Validate: return "Validate";
        case forms::ScriptEvent::Calculate: return "Calculate";
        case forms::ScriptEvent::Format: return "Format";
    }
    return "Keystroke";
}

// The codes are those of the display property in Acrobat's JavaScript: 0 visible, 1 hidden, 2
// visible but not printed, 3 printed but not viewed. Only the first widget is looked at, and a
// field without widgets counts as visible.
std::int32_t field_display(const cos::Document& document, const forms::FormField& field) {
    if (field.widgets.empty()) return 0;
    std::int64_t flags = kFlagPrint;  // /F absent, or not a whole number
    const cos::Resolved widget = document.lookup(field.widgets.front().id.number);
    if (const cos::Dictionary* dict = widget->dict()) {
        if (const cos::Object* value = dict->get("F")) {
            const cos::Resolved f = document.lookup(*value, widget);
            if (auto whole = cos::integer_value(*f)) flags = *whole;
        }
    }
    // The order of the tests decides when several flags are set: 6 (hidden and print) gives 1, 36
    // (no view and print) gives 3, 4 gives 0, and 0 gives 2.
    if (flags & kFlagHidden) return 1;
    if (flags & kFlagNoView) return 3;
    if (flags & kFlagPrint) return 0;
    return 2;
}

js::HostField host_field(const cos::Document& document, const forms::FormField& field) {
    js::HostField entry;
    entry.name = field.name;
    entry.value = field.value;
    entry.default_value = field.default_value;
    // Buttons have no option list of their own, so each widget's on state stands as both export
    // value and label. Widgets without an on state are skipped.
    if (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio) {
        for (const forms::Widget& widget : field.widgets)
            if (widget.on_state) entry.options.emplace_back(*widget.on_state, *widget.on_state);
    } else {
        for (const forms::ChoiceOption& option : field.options)
            entry.options.emplace_back(option.export_value, option.display);
    }
    entry.display = field_display(document, field);
    entry.read_only = (field.flags & forms::flag::kReadOnly) != 0;
    entry.required = (field.flags & forms::flag::kRequired) != 0;
    entry.field_type = field_type(field.kind);
    return entry;
}

std::vector<FieldChange> compare_field_tables(std::span<const js::HostField> before,
                                              std::span<const js::HostField> after) {
    std::vector<FieldChange> changes;
    for (const js::HostField& now : after) {
        const js::HostField* was = nullptr;
        // Matched by name, and the first match wins. A field that is only in `after` is skipped,
        // and one that is only in `before` is not reported.
        for (const js::HostField& candidate : before)
            if (candidate.name == now.name) {
                was = &candidate;
                break;
            }
        if (!was) continue;
        FieldChange change;
        change.name = now.name;
        if (now.value != was->value) change.values = now.value;
        change.display_changed = now.display != was->display;
        // Kept within the four display codes, so a script that sets 7 yields 3. It is filled in
        // even when unchanged; display_changed tells whether it counts.
        change.display = static_cast<std::uint8_t>(std::clamp(now.display, 0, 3));
        change.read_only = flag_change(was->read_only, now.read_only);
        change.required = flag_change(was->required, now.required);
        if (change.values || change.display_changed || change.read_only != kFlagUnchanged ||
            change.required != kFlagUnchanged)
            changes.push_back(std::move(change));
    }
    return changes;
}

forms::FieldChange to_forms_change(FieldChange change) {
    forms::FieldChange out;
    out.name = std::move(change.name);
    out.values = std::move(change.values);
    // An unset optional means that the property is left alone, so only real differences are
    // carried over. Writing the display unconditionally would present every change as a display
    // change.
    if (change.display_changed) out.display = change.display;
    if (change.read_only != kFlagUnchanged) out.read_only = change.read_only == 1;
    if (change.required != kFlagUnchanged) out.required = change.required == 1;
    return out;
}

forms::ScriptResult to_script_result(ScriptVerdict verdict) {
    forms::ScriptResult out;
    out.value = std::move(verdict.value);
    out.changes.reserve(verdict.changes.size());
    for (FieldChange& change : verdict.changes) out.changes.push_back(to_forms_change(std::move(change)));
    out.message = std::move(verdict.message);
    out.accepted = verdict.rc;
    return out;
}

ScriptHost ScriptHost::new_(cos::Document document, std::string name) {
    ScriptHost host;
    host.file_name = std::move(name);
    host.info = read_info(document);
    // If the pages can't be listed, page_count keeps its default and the host is still usable.
    if (auto pages = pagetree::page_ids(document)) host.page_count = pages->size();
    for (forms::DocumentScript& script : forms::document_scripts(document))
        host.document_scripts.push_back(std::move(script.source));
    // Must stay after all the reads above, since the document is moved away here.
    host.document = std::move(document);
    return host;
}

js::HostDocument ScriptHost::snapshot() const {
    js::HostDocument snapshot;
    snapshot.file_name = file_name;
    snapshot.info = info;
    snapshot.page_count = page_count;
    return snapshot;
}

std::vector<js::HostField> ScriptHost::field_table(std::span<const forms::FormField> fields) const {
    std::vector<js::HostField> table;
    table.reserve(fields.size());
    for (const forms::FormField& field : fields) table.push_back(host_field(document, field));
    return table;
}

ScriptVerdict ScriptHost::run_field_script(forms::ScriptEvent event, std::string_view script,
                                           const forms::FormField& field, std::string_view value,
                                           std::span<const forms::FormField> fields) {
    // Kept after the run as the baseline that changed_fields is compared with.
    const std::vector<js::HostField> before = field_table(fields);
    const js::Event js_event = js::Event::new_(std::string(event_name(event)), field.name, std::string(value));
    js::RunOutput out = js::run(script, js_event, snapshot(), before, document_scripts, kScriptLoopLimit,
                                kScriptRecursionLimit);

    std::optional<std::string> last_alert;
    // Copied before the loop below moves the alert strings out of `out`.
    if (!out.alerts.empty()) last_alert = out.alerts.back();
    for (std::string& alert : out.alerts) alerts.push_back(std::move(alert));
    for (std::string& line : out.console_lines) console.push_back(std::move(line));
    for (js::Effect& effect : out.effects) effects.push_back(std::move(effect));

    // A failing script doesn't block the user's input: the value passed in is accepted unchanged
    // and no field changes are reported. Alerts, console lines and effects from before the error
    // have already been recorded above.
    if (out.error) {
        errors.push_back(std::move(*out.error));
        return {std::string(value), {}, std::nullopt, true};
    }
    ScriptVerdict verdict;
    verdict.value = std::move(out.value);
    verdict.changes = compare_field_tables(before, out.changed_fields);
    // Only a rejection carries a message, taken from the script's last alert. With alerts "a" and
    // "b" it is "b"; without alerts there is none.
    if (!out.rc) verdict.message = std::move(last_alert);
    verdict.rc = out.rc;
    return verdict;
}

forms::ScriptResult ScriptHost::run(forms::ScriptEvent event, std::string_view script, const forms::FormField& field,
                                    std::string_view value, std::span<const forms::FormField> model) {
    return to_script_result(run_field_script(event, script, field, value, model));
}

}  // namespace qw::engine
