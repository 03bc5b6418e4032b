/*
 * Provides the text side of the form model: messages for errors, names for field kinds and a
 * readable rendering of field values. It also holds the script runner that executes nothing, for
 * callers that must supply one.
 */
#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

// For NoSuchField and ReadOnly, error.text is just a name to be set into a sentence; for the other
// kinds that return it, it must already be the complete message. The final return covers a value
// outside the enum.
std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::NoFields: return "the document has no form fields";
        case Error::Kind::NoSuchField: return fmt::format("there is no field named {}", error.text);
        case Error::Kind::ReadOnly: return fmt::format("{} is read-only", error.text);
        case Error::Kind::NotFound:
        case Error::Kind::InvalidValue:
        case Error::Kind::Locked:
        case Error::Kind::Unsupported: return error.text;
        case Error::Kind::Pdf: return cos::to_string(error.pdf);
    }
    return error.text;
}

std::string_view kind_name(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text: return "Text";
        case FieldKind::CheckBox: return "CheckBox";
        case FieldKind::Radio: return "Radio";
        case FieldKind::PushButton: return "PushButton";
        case FieldKind::Combo: return "Combo";
        case FieldKind::List: return "List";
        case FieldKind::Signature: return "Signature";
    }
    return "Text";
}

// std::visit needs a matching overload for each alternative of value, so a new alternative also
// needs one in Visitor. A radio value without an option shows as Radio(None).
std::string FieldValue::display() const {
    struct Visitor {
        std::string operator()(const Text& t) const { return fmt::format("Text({})", cos::quoted(t.text)); }
        std::string operator()(const Check& c) const { return c.on ? "Check(true)" : "Check(false)"; }
        std::string operator()(const Radio& r) const {
            return r.option ? fmt::format("Radio(Some({}))", cos::quoted(*r.option)) : "Radio(None)";
        }
        std::string operator()(const Choice& c) const {
            std::string out = "Choice([";
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                if (i) out += ", ";
                out += cos::quoted(c.values[i]);
            }
            return out + "])";
        }
    };
    return std::visit(Visitor{}, value);
}

// Ignores event and script and hands the incoming value back unchanged.
ScriptResult NoScripts::run(ScriptEvent, std::string_view, const FormField&, std::string_view value,
                            std::span<const FormField>) {
    return ScriptResult{std::string(value), {}, std::nullopt, true};
}

}  // namespace qw::forms
