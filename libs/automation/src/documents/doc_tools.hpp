// Tools that work on a document as a whole or on its edit history.
#pragma once

#include "quirewell/automation/server.hpp"

namespace qw::automation {

Result<json> doc_set_info(Server& server, const json& args);
Result<json> doc_unprotect(Server& server, const json& args);
Result<json> doc_flatten(Server& server, const json& args);
// A reduced copy written to "path"; the open document is left as it is.
Result<json> doc_reduce(Server& server, const json& args);
Result<json> doc_audit_space(Server& server, const json& args);
Result<json> doc_open_revision(Server& server, const json& args);
Result<json> edit_undo(Server& server, const json& args);
Result<json> edit_redo(Server& server, const json& args);

// Half away from zero to two decimals; null when not finite.
json round2_json(double value);

}  // namespace qw::automation
