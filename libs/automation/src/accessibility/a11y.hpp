// Tools that check and convert a whole document: accessibility, PDF/A and office export.
#pragma once

#include "quirewell/a11y/check.hpp"
#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/preflight/metadata.hpp"

namespace qw::automation::a11y {

// The checker's options from "all", "rules", "categories" and "pages", in that order; only the
// page list looks at "doc".
Result<qw::a11y::CheckOptions> read_check_options(Server& server, const json& args);

// {"failed", "manual", "passed", "results", "skipped"}; one result per rule in rule order.
json check_result_json(const qw::a11y::Report& report);

// "level": absent means 2b; "level must be a string", "unknown PDF/A level {} (2b or 3b)".
Result<preflight::PdfaLevel> read_pdfa_level(const json& args);

}  // namespace qw::automation::a11y

namespace qw::automation {

Result<json> accessibility_check(Server& server, const json& args);
Result<json> accessibility_report(Server& server, const json& args);
Result<json> accessibility_figures(Server& server, const json& args);
Result<json> accessibility_set_alt(Server& server, const json& args);
Result<json> accessibility_fix(Server& server, const json& args);

Result<json> pdfa_verify(Server& server, const json& args);
Result<json> pdfa_convert(Server& server, const json& args);

Result<json> doc_export_office(Server& server, const json& args);

}  // namespace qw::automation
