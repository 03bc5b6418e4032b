// Document JavaScript tools: the switch, running a script, and the document-level scripts.
#pragma once

#include "quirewell/automation/server.hpp"

namespace qw::automation::a11y {

Result<json> js_enabled(Server& server, const json& args);
Result<json> js_run(Server& server, const json& args);
Result<json> js_document_scripts(Server& server, const json& args);
Result<json> js_set_document_script(Server& server, const json& args);

}  // namespace qw::automation::a11y
