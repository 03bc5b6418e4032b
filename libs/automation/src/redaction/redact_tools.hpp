// Redaction marks, applying and clearing them, and hidden information.
#pragma once

#include "quirewell/automation/server.hpp"

namespace qw::automation::redact {

// Marks a rectangle, every match of a text or pattern, or whole pages, as one undoable step.
Result<json> redact_mark(Server& server, const json& args);
Result<json> redact_apply(Server& server, const json& args);
Result<json> redact_clear(Server& server, const json& args);
// What hidden-information removal would remove, by category; changes nothing.
Result<json> doc_hidden_info(Server& server, const json& args);
// Removes the listed categories, or every category when none are listed.
Result<json> doc_remove_hidden(Server& server, const json& args);

}  // namespace qw::automation::redact
