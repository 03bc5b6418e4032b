// Private helpers shared by the catalogue's entry files.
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

void add_document_tools(std::vector<Tool>& out, const Shared& shared);
void add_form_tools(std::vector<Tool>& out, const Shared& shared);
void add_content_tools(std::vector<Tool>& out, const Shared& shared);
void add_signing_tools(std::vector<Tool>& out, const Shared& shared);
void add_checks_tools(std::vector<Tool>& out, const Shared& shared);
void add_editing_tools(std::vector<Tool>& out, const Shared& shared);

}  // namespace qw::automation::tools::detail
