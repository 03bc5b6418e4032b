// The comparison tools and the helpers they share.
#pragma once

#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/compare/compare.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::automation::a11y {

// The newer document ("doc") and the older one ("other", which may be the same).
struct ComparePair {
    engine::DocId newer = 0;
    engine::DocId older = 0;
};

// "doc" as every tool reads it, then "other": a negative or unknown one is the invalid argument
// "no open document {}".
Result<ComparePair> compare_pair(Server& server, const json& args);

// A change of the text comparison as {"kind", "new", "old"}, rectangles rounded to two decimals.
json change_json(const compare::DiffRun& change);

}  // namespace qw::automation::a11y

namespace qw::automation {

Result<json> doc_compare(Server& server, const json& args);
Result<json> doc_compare_mark(Server& server, const json& args);
Result<json> doc_compare_report(Server& server, const json& args);

}  // namespace qw::automation
