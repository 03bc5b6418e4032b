#include "quirewell/automation/tools.hpp"

#include <string>

#include "catalogue.hpp"

namespace qw::automation::tools {

using nlohmann::json;

namespace detail {

json schema(std::string_view text) { return json::parse(text); }

json with(json base, std::string_view key, json value) {
    base[std::string(key)] = std::move(value);
    return base;
}

json text() { return {{"type", "string"}}; }
json flag() { return {{"type", "boolean"}}; }
json integer() { return {{"type", "integer"}}; }
json positive() { return {{"type", "integer"}, {"minimum", 1u}}; }
json number() { return {{"type", "number"}}; }
json texts() { return {{"type", "array"}, {"items", text()}}; }
json rect() { return {{"type", "array"}, {"items", number()}, {"minItems", 4u}, {"maxItems", 4u}}; }

json properties(std::initializer_list<std::pair<std::string_view, json>> entries) {
    json out = json::object();
    for (const auto& [name, value] : entries) out[std::string(name)] = value;
    return out;
}

}  // namespace detail

json object_schema(json properties, std::initializer_list<std::string_view> required) {
    json names = json::array();
    for (std::string_view name : required) names.push_back(std::string(name));
    json out = json::object();
    out["type"] = "object";
    out["properties"] = std::move(properties);
    out["required"] = std::move(names);
    out["additionalProperties"] = false;
    return out;
}

json doc_property() {
    return {{"type", "integer"}, {"minimum", 1u}, {"description", "Document id from doc_open or doc_list."}};
}

json colour_property() {
    return {{"type", "string"},
            {"description", "#RRGGBB or a name: yellow, red, orange, green, blue, purple, pink, black, gray, white."}};
}

json point() {
    return {{"type", "array"},
            {"items", {{"type", "number"}}},
            {"minItems", 2u},
            {"maxItems", 2u},
            {"description", "[x, y] in points from the top-left of the displayed page."}};
}

json position_path(std::string_view prefix) {
    return {{"type", "array"},
            {"items", {{"type", "integer"}, {"minimum", 1u}}},
            {"description", std::string(prefix) +
                                ": 1-based positions from the top level, e.g. [2, 1] = the first child of the "
                                "second bookmark."}};
}

json page_list(std::string_view suffix) {
    return {{"type", "array"},
            {"items", {{"type", "integer"}, {"minimum", 1u}}},
            {"minItems", 1u},
            {"description", "1-based page numbers " + std::string(suffix) + "."}};
}

json comment_reference(json properties) {
    if (!properties.is_object()) return properties;
    properties["doc"] = doc_property();
    properties["id"] = {{"type", "string"}, {"description", "The comment's id (from comment_list)."}};
    properties["page"] = {{"type", "integer"}, {"minimum", 1u}, {"description", "With `index`, instead of `id`."}};
    properties["index"] = {
        {"type", "integer"}, {"minimum", 1u}, {"description", "1-based position on the page, as comment_list reports."}};
    return properties;
}

json out_property() {
    return {{"type", "string"}, {"description", "File to write. Omit to open the result as a new unsaved document instead."}};
}

json open_property() {
    return {{"type", "boolean"},
            {"description", "Also open the result as a new document (default: only when out is omitted)."}};
}

std::vector<Tool> tool_table() {
    const detail::Shared shared;
    std::vector<Tool> out;
    out.reserve(kToolCount);
    detail::add_document_tools(out, shared);
    detail::add_form_tools(out, shared);
    detail::add_content_tools(out, shared);
    detail::add_signing_tools(out, shared);
    detail::add_checks_tools(out, shared);
    detail::add_editing_tools(out, shared);
    return out;
}

const std::vector<Tool>& SharedTable::operator*() const {
    static const std::vector<Tool> table = tool_table();  // initialised once, even when threads race
    return table;
}

const Tool* SharedTable::find(std::string_view name) const {
    for (const Tool& tool : **this)
        if (tool.name == name) return &tool;
    return nullptr;
}

const Tool* SharedTable::find_command(std::string_view command) const {
    for (const Tool& tool : **this)
        if (tool.command == command) return &tool;
    return nullptr;
}

}  // namespace qw::automation::tools
