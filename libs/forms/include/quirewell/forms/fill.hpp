// Setting field values, applying the field changes scripts ask for, recalculation and reset.
// Every change is written to the document as it is made; callers drop the document on failure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

// Checks the value against the field's kind, options, limit, native format and range and its custom
// scripts, then writes it and redraws. Read-only is not checked and nothing is recalculated.
Result<void> set_field_value(cos::Document& document, const FormField& field, const FieldValue& value,
                             ScriptHook& hook);

// /V, then each widget's /AS (and an appearance where a widget has none).
Result<void> write_check_states(cos::Document& document, const FormField& field, std::optional<std::string_view> on_name);

// New normal appearances for every widget of a text or choice field.
Result<void> regenerate_field_appearance(cos::Document& document, const FormField& field,
                                         std::span<const std::string> values, ScriptHook& hook);

// Changes to other fields; value changes of the field named `skip` are left out.
Result<void> apply_field_changes(cos::Document& document, std::span<const FieldChange> changes, std::string_view skip);

// The field's custom keystroke then validate script; the value to store.
Result<std::string> run_field_scripts(cos::Document& document, const FormField& field, std::string value,
                                      ScriptHook& hook);

// Runs every calculation once in calculation order; the number of fields changed.
Result<std::size_t> recalculate(cos::Document& document, ScriptHook& hook);

// Sets the named field (refusing read-only ones) and recalculates.
Result<void> fill_field(cos::Document& document, std::string_view name, const FieldValue& value, ScriptHook& hook);

// A field object's stored values and its widgets' appearances drawn for them, ahead of a fill.
struct DrawnAppearances {
    std::vector<std::string> values;
    std::vector<cos::Stream> streams;  // one per widget, in order
};

// fill_field for many fields of one document in turn, with the same results, reading the form once
// where no field has scripts, calculations or custom formats (each fill then changes only its own
// field), and again for every fill otherwise. The document must change only through fill() unless
// changed() is called after.
class FieldFiller {
public:
    explicit FieldFiller(cos::Document& document);
    // With `model` as collect_fields gives it for the document now, so the form is not read again.
    FieldFiller(cos::Document& document, std::vector<FormField> model);
    Result<void> fill(std::string_view name, const FieldValue& value, ScriptHook& hook);
    struct Entry {
        std::string_view name;
        const FieldValue* value;
    };
    // Draws on a few threads the appearances that filling these entries in turn would draw, for the
    // fills that follow; they then leave what they would have left. Only where fills are independent,
    // for the first entry of each name; forgotten when the form is read again.
    void prepare(std::span<const Entry> entries);
    // The document changed by other means: the form is read again at the next fill.
    void changed();

private:
    void take(std::vector<FormField> model);

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    cos::Document& document_;
    bool read_ = false;
    bool independent_ = false;  // no field's value reaches another field
    std::vector<FormField> model_;
    std::unordered_map<std::string_view, std::vector<const FormField*>> by_name_;
    std::unordered_set<std::string, NameHash, std::equal_to<>> filled_;  // since the form was read
    std::unordered_map<std::uint32_t, DrawnAppearances> drawn_;           // by field object number
};

// Back to the defaults: every field, or the named ones; the number of fields changed.
Result<std::size_t> reset_fields(cos::Document& document, const std::optional<std::vector<std::string>>& names);

// The changes of a script run on its own, then a recalculation.
Result<void> apply_script_changes(cos::Document& document, std::span<const FieldChange> changes, ScriptHook& hook);

}  // namespace qw::forms
