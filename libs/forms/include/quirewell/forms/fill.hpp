// Setting field values, applying the field changes scripts ask for, recalculation and reset.
// Every change is written to the document as it is made; callers drop the document on failure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// Back to the defaults: every field, or the named ones; the number of fields changed.
Result<std::size_t> reset_fields(cos::Document& document, const std::optional<std::vector<std::string>>& names);

// The changes of a script run on its own, then a recalculation.
Result<void> apply_script_changes(cos::Document& document, std::span<const FieldChange> changes, ScriptHook& hook);

}  // namespace qw::forms
