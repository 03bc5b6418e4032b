// Scripts and actions hanging on fields and on the document: the six interaction triggers of a
// field's widgets, the field's keystroke, format, validate and calculate scripts, and the
// document-level scripts of the JavaScript name tree. Nothing here runs a script.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

// In trigger-list order. MouseUp lives in the widget's /A (else /AA /U), the others in /AA.
enum class Trigger : std::uint8_t { MouseUp = 0, MouseDown = 1, MouseEnter = 2, MouseExit = 3, OnFocus = 4, OnBlur = 5 };

// "Mouse Up", "Mouse Down", ... as the desktop shows them.
std::string_view trigger_label(Trigger trigger);

using TriggerAction = std::pair<Trigger, FieldAction>;

struct DocumentScript {
    std::string name;
    std::string source;
    friend bool operator==(const DocumentScript&, const DocumentScript&) = default;
};

constexpr std::size_t kMaxNameTreeNodes = 10'000;  // a cyclic or huge name tree can't make listing run away

// The first widget's trigger actions in trigger order.
Result<std::vector<TriggerAction>> field_actions(const cos::Document& document, std::string_view name);

// Event "keystroke", "format", "validate", "calculate" or "mouse_up"; no script removes it.
Result<void> set_field_script(cos::Document& document, std::string_view name, std::string_view event,
                              const std::optional<std::string>& script);

// Sorted by name, then source.
std::vector<DocumentScript> document_scripts(const cos::Document& document);

// No script deletes the named one.
Result<void> set_document_script(cos::Document& document, std::string_view name, const std::optional<std::string>& script);

// The complete new set of trigger actions for every widget: a trigger without a pair loses its
// action, one whose action is Other keeps it; only the first pair per trigger counts.
Result<void> set_field_actions(cos::Document& document, std::string_view name, std::span<const TriggerAction> actions);

}  // namespace qw::forms
