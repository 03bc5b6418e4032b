// The checks every tool call passes before its tool runs, made against the tool catalogue.
#pragma once

#include <string_view>

#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/tools.hpp"

namespace qw::automation {

// In this order: null arguments become {} (in place); any other non-object gives "arguments must be
// a JSON object"; a name not in the catalogue (exact, case-sensitive) gives UnknownTool; the first
// member, in name order, that the tool's schema does not list gives "{tool}: unknown argument {name}
// (expected: {names})"; the first required member that is absent or null gives
// "{tool}: missing argument {name}". Types and values are left to the tool's own readers.
Result<const Tool*> check_call(std::string_view name, json& arguments);

}  // namespace qw::automation
