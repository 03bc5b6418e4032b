// Small helpers for running scripts in tests.
#pragma once

#include <string>
#include <vector>

#include "quirewell/js/js.hpp"

namespace qw::js::jstest {

// Tests quote this number in the expected error text and run a loop of exactly this many
// iterations.
inline constexpr std::uint64_t kLoopLimit = 1'000'000;
// The recursion tests use depths of 255 and 256 that follow from this value.
inline constexpr unsigned kRecursionLimit = 256;

// The default event targets a field with an empty name, so a test that uses event.target must set
// its own event.
struct Inputs {
    std::vector<HostField> fields;
    HostDocument document;
    std::vector<std::string> document_scripts;
    Event event = Event::new_("Keystroke", "", "");
};

inline RunOutput run_with(std::string_view script, const Inputs& s) {
    return run(script, s.event, s.document, s.fields, s.document_scripts, kLoopLimit, kRecursionLimit);
}

// The completion value as text, or "error: <text>", or "undefined".
inline std::string eval(std::string_view script, const Inputs& s = {}) {
    RunOutput out = run_with(script, s);
    // The error is checked first. A script whose value is the text "undefined" cannot be told from
    // one with no value.
    if (out.error) return "error: " + *out.error;
    return out.result.value_or("undefined");
}

// The field type is left at its default, which scripts see as "text".
inline HostField text_field(std::string name, std::vector<std::string> value = {}) {
    HostField f;
    f.name = std::move(name);
    f.value = std::move(value);
    return f;
}

inline HostField typed_field(std::string name, FieldType type, std::vector<std::string> value,
                             TextPairs options = {}) {
    HostField f = text_field(std::move(name), std::move(value));
    f.field_type = type;
    f.options = std::move(options);
    return f;
}

}  // namespace qw::js::jstest
