// The engine's side of running form scripts: a plain snapshot of one document for the sandboxed
// script host, the field table built from the forms library's fields, and the output the scripts
// leave behind (alerts, console lines, requested effects, errors) for the caller to take.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/js/js.hpp"

namespace qw::engine {

constexpr std::uint64_t kScriptLoopLimit = 1'000'000;  // loop iterations one field script may run
constexpr unsigned kScriptRecursionLimit = 256;        // nested calls one field script may make

// The value of read_only / required when a script left that flag alone.
constexpr std::uint8_t kFlagUnchanged = 2;

// One field whose state a script changed.
struct FieldChange {
    std::string name;
    std::optional<std::vector<std::string>> values;  // none: the value did not change
    bool display_changed = false;
    std::uint8_t display = 0;  // after the run: 0 visible, 1 hidden, 2 not printed, 3 not shown
    std::uint8_t read_only = kFlagUnchanged;  // otherwise the new flag, 0 or 1
    std::uint8_t required = kFlagUnchanged;
    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// What one field script decided.
struct ScriptVerdict {
    std::string value;                   // the event value after the script
    std::vector<FieldChange> changes;    // other fields the script changed
    std::optional<std::string> message;  // rc false: the script's last alert, if it showed one
    bool rc = true;                      // false rejects the value
    friend bool operator==(const ScriptVerdict&, const ScriptVerdict&) = default;
};

// The host for one script run or one edit. Scripts never see the document itself: each run gets a
// fresh snapshot and field table, and whatever the scripts ask for (addresses, submits, prints) is
// only collected in `effects`. Nothing here carries an effect out; whoever does asks the person
// first and opens or sends only addresses that js::url_scheme_allowed accepts.
class ScriptHost final : public forms::ScriptHook {
public:
    // `document` is a copy of the document's object model; `name` is what documentFileName shows.
    static ScriptHost new_(cos::Document document, std::string name);

    std::string file_name;
    js::TextPairs info;  // string entries of /Info, in dictionary order
    std::uint64_t page_count = 0;
    std::vector<std::string> document_scripts;

    std::vector<std::string> alerts;
    std::vector<std::string> console;
    std::vector<js::Effect> effects;
    std::vector<std::string> errors;

    cos::Document document;

    // The snapshot scripts see.
    js::HostDocument snapshot() const;

    // One field table entry per form field, in the given order.
    std::vector<js::HostField> field_table(std::span<const forms::FormField> fields) const;

    // Runs a field's keystroke, validate, calculate or format script and collects its output. A
    // script that fails is recorded in `errors` and neither rejects nor changes the value.
    ScriptVerdict run_field_script(forms::ScriptEvent event, std::string_view script, const forms::FormField& field,
                                   std::string_view value, std::span<const forms::FormField> fields);

    // The forms library's hook: run_field_script in the forms library's terms.
    forms::ScriptResult run(forms::ScriptEvent event, std::string_view script, const forms::FormField& field,
                            std::string_view value, std::span<const forms::FormField> model) override;
};

// "Keystroke", "Validate", "Calculate" or "Format".
std::string_view event_name(forms::ScriptEvent event);

// The display a field shows scripts: from the /F flags of its first widget (0 without widgets).
std::int32_t field_display(const cos::Document& document, const forms::FormField& field);

// The field table entry of one form field.
js::HostField host_field(const cos::Document& document, const forms::FormField& field);

// The fields whose value, display, read-only or required flag differ after a run; `after` is
// matched to `before` by name (the first entry with that name), unmatched entries are passed over.
std::vector<FieldChange> compare_field_tables(std::span<const js::HostField> before,
                                              std::span<const js::HostField> after);

// A verdict in the forms library's terms.
forms::ScriptResult to_script_result(ScriptVerdict verdict);
forms::FieldChange to_forms_change(FieldChange change);

}  // namespace qw::engine
