// Private helpers shared by the feature areas' catalogue entries.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/automation/tools.hpp"

namespace qw::automation::tools::detail {

using nlohmann::json;

// Made once per table build and copied into each entry that offers them.
struct Shared {
    json out = out_property();
    json open = open_property();
};

// A schema spelled out as JSON text (integers stay integers).
json schema(std::string_view text);
// `base` with one more member.
json with(json base, std::string_view key, json value);
// Plain schemas that many entries share.
json text();       // {"type":"string"}
json flag();       // {"type":"boolean"}
json integer();    // {"type":"integer"}
json positive();   // {"type":"integer","minimum":1}
json number();     // {"type":"number"}
json texts();      // an array of strings
json rect();       // four numbers

// A properties object from (name, schema) pairs.
json properties(std::initializer_list<std::pair<std::string_view, json>> entries);

// Each feature area's entries, in any order; tool_table puts them in catalogue order.
// Opening, listing, inspecting and closing: the few that nearly every session calls, an area of
// their own so that finding them builds no other schema.
void add_documents_tools(std::vector<Tool>& out, const Shared& shared);
// Saving, metadata, protection, size, revisions, flattening and undo.
void add_file_tools(std::vector<Tool>& out, const Shared& shared);
void add_text_tools(std::vector<Tool>& out, const Shared& shared);
void add_render_tools(std::vector<Tool>& out, const Shared& shared);
void add_organize_tools(std::vector<Tool>& out, const Shared& shared);
void add_forms_tools(std::vector<Tool>& out, const Shared& shared);
void add_content_tools(std::vector<Tool>& out, const Shared& shared);
void add_links_tools(std::vector<Tool>& out, const Shared& shared);
void add_comments_tools(std::vector<Tool>& out, const Shared& shared);
void add_signing_tools(std::vector<Tool>& out, const Shared& shared);
void add_redaction_tools(std::vector<Tool>& out, const Shared& shared);
void add_printing_tools(std::vector<Tool>& out, const Shared& shared);
void add_accessibility_tools(std::vector<Tool>& out, const Shared& shared);
void add_compare_tools(std::vector<Tool>& out, const Shared& shared);
void add_batch_tools(std::vector<Tool>& out, const Shared& shared);
void add_scripts_tools(std::vector<Tool>& out, const Shared& shared);

}  // namespace qw::automation::tools::detail
