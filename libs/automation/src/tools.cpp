/*
 * Builds the catalogue of tools and finds entries in it by name or by command. The small JSON
 * helpers at the top are the parts from which the areas write their argument schemas. Each area in
 * kAreas is built once, when first needed, and kept by area_tools. SharedTable::find reads those
 * areas directly, while the full table, which find_command searches, copies them all and sorts
 * them by kCatalogueOrder.
 */
#include "quirewell/automation/tools.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#include "catalogue.hpp"

namespace qw::automation::tools {

using nlohmann::json;

namespace detail {

// Text that isn't valid JSON makes parse throw, and that surfaces when the area using it is first
// built, not at compile time.
json schema(std::string_view text) { return json::parse(text); }

// base is taken by value, so the caller's object stays as it was unless it is moved in. A key that
// already exists is replaced.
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
// The equal bounds ask for exactly four numbers; their meaning and order have to be told by the
// description or the tool.
json rect() { return {{"type", "array"}, {"items", number()}, {"minItems", 4u}, {"maxItems", 4u}}; }

// The elements of an initializer list are const, so each value is copied. When a name occurs
// twice, the later entry wins.
json properties(std::initializer_list<std::pair<std::string_view, json>> entries) {
    json out = json::object();
    for (const auto& [name, value] : entries) out[std::string(name)] = value;
    return out;
}

}  // namespace detail

// Nothing checks that a required name is among the properties. As additionalProperties is false, a
// misspelt one would make a schema that no arguments can satisfy.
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

// The prefix begins the sentence and the explanation follows its colon, so it should be a phrase
// without end punctuation.
json position_path(std::string_view prefix) {
    return {{"type", "array"},
            {"items", {{"type", "integer"}, {"minimum", 1u}}},
            {"description", std::string(prefix) +
                                ": 1-based positions from the top level, e.g. [2, 1] = the first child of the "
                                "second bookmark."}};
}

// The suffix goes between fixed words: "to extract (default: all)" gives "1-based page numbers to
// extract (default: all)." An empty array breaks minItems, so choosing all pages means leaving the
// argument out.
json page_list(std::string_view suffix) {
    return {{"type", "array"},
            {"items", {{"type", "integer"}, {"minimum", 1u}}},
            {"minItems", 1u},
            {"description", "1-based page numbers " + std::string(suffix) + "."}};
}

// Adds the two ways to name a comment, by id or by page and index, to a tool's own properties.
// Those with the same names are overwritten, and a value that isn't an object comes back
// unchanged. It can't mark any of them as required; that is left to object_schema.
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

// The catalogue's order: tools/list and the command list show the tools in this order.
constexpr std::array<std::string_view, kToolCount> kCatalogueOrder{
    "doc_open", "doc_list", "doc_info", "doc_close", "doc_save", "doc_set_info", "page_render", "text_extract",
    "text_find", "page_rotate", "page_delete", "page_move", "page_insert_blank", "page_insert_file",
    "page_extract", "doc_combine", "doc_split", "bookmark_list", "bookmark_add", "bookmark_rename",
    "bookmark_delete", "bookmark_move", "bookmark_set_page", "page_number", "form_fields", "form_fill",
    "form_reset", "form_add_field", "stamp_custom", "form_set_image", "form_set_props", "form_tab_order",
    "doc_export_data", "doc_import_data", "form_delete_field", "redact_mark", "redact_apply", "redact_clear",
    "doc_hidden_info", "doc_remove_hidden", "printers", "doc_print", "content_list", "page_add_text",
    "page_add_image", "content_update", "content_delete", "link_list", "link_add", "link_edit", "link_delete",
    "links_from_urls", "links_remove", "comment_list", "comment_add", "comment_reply", "comment_set_status",
    "sign_list", "sign_id_create", "sign_keychain_ids", "sign_document", "sign_trust", "comment_mark",
    "comment_lock", "comments_hide", "comments_summarize", "comment_edit", "comment_delete", "doc_protect",
    "doc_unprotect", "page_replace", "page_duplicate", "page_set_box", "doc_header_footer", "doc_watermark",
    "doc_background", "doc_remove_marks", "doc_export_images", "accessibility_check", "accessibility_report",
    "accessibility_fix", "accessibility_figures", "accessibility_set_alt", "form_merge_data", "js_run",
    "js_document_scripts", "js_set_document_script", "form_set_script", "doc_export_office", "pdfa_verify",
    "pdfa_convert", "action_list", "action_run", "doc_compare", "doc_compare_report", "doc_compare_mark",
    "form_detect_fields", "form_actions", "form_set_actions", "js_enabled", "ocr_recognize",
    "ocr_recognize_files", "ocr_status", "doc_export_all_images", "doc_export_text", "fill_sign_add",
    "doc_create", "doc_reduce", "doc_initial_view", "doc_audit_space", "text_lines", "page_images",
    "image_edit", "image_save", "text_paragraphs", "text_edit", "doc_revisions", "doc_open_revision",
    "doc_optimize", "doc_flatten", "edit_undo", "edit_redo", "command_list"};

namespace {

using AddTools = void (*)(std::vector<Tool>&, const detail::Shared&);

// The order decides how many areas a lookup by name has to build before it finds its tool. The
// size must match the number of entries: a larger one would leave null pointers at the end for
// area_tools to call.
constexpr std::array<AddTools, 16> kAreas{
    detail::add_documents_tools, detail::add_file_tools, detail::add_text_tools, detail::add_render_tools, detail::add_organize_tools,
    detail::add_forms_tools, detail::add_content_tools, detail::add_links_tools, detail::add_comments_tools,
    detail::add_signing_tools, detail::add_redaction_tools, detail::add_printing_tools,
    detail::add_accessibility_tools, detail::add_compare_tools, detail::add_batch_tools, detail::add_scripts_tools};

// One area's entries, built on first use (thread-safe): finding a tool by name builds the areas
// only as far as the one that has it, not every schema of the catalogue.
// The entries are kept to the end of the process, whose exit frees them at once instead of schema
// by schema.
const std::vector<Tool>& area_tools(std::size_t area) {
    // One flag for each area, so building one doesn't make threads wait that need another.
    static std::array<std::once_flag, kAreas.size()> once;
    static auto& tools = *new std::array<std::vector<Tool>, kAreas.size()>;
    std::call_once(once[area], [area] {
        // Filled aside and stored only when complete. If the builder throws, call_once leaves the
        // flag unset, and the next call starts again from an empty list instead of adding to a
        // half-built one.
        std::vector<Tool> built;
        kAreas[area](built, detail::Shared());
        tools[area] = std::move(built);
    });
    return tools[area];
}

}  // namespace

// Returns a fresh, sorted copy each time and builds every area that isn't built yet; SharedTable
// keeps one such copy.
std::vector<Tool> tool_table() {
    std::vector<Tool> out;
    out.reserve(kToolCount);
    // Copied, not moved, because find goes on handing out pointers to the areas' own entries.
    for (std::size_t area = 0; area < kAreas.size(); ++area) std::ranges::copy(area_tools(area), std::back_inserter(out));
    // Each tool's place looked up once, not at every comparison.
    std::vector<std::pair<std::ptrdiff_t, std::size_t>> places;
    places.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        places.emplace_back(std::ranges::find(kCatalogueOrder, out[i].name) - kCatalogueOrder.begin(), i);
    // A name missing from kCatalogueOrder gets the position past its end and so sorts last. The
    // stable sort keeps such tools in the order of their areas. text_extract has place 7 and
    // text_find 8, wherever their area stands.
    std::ranges::stable_sort(places, {}, &std::pair<std::ptrdiff_t, std::size_t>::first);
    std::vector<Tool> sorted;
    sorted.reserve(out.size());
    // Each index occurs once in places, so no entry is moved from twice.
    for (const auto& [place, i] : places) sorted.push_back(std::move(out[i]));
    return sorted;
}

// The first use builds the whole catalogue; find avoids this by going through the areas.
const std::vector<Tool>& SharedTable::operator*() const {
    static const std::vector<Tool> table = tool_table();  // initialised once, even when threads race
    return table;
}

// An unknown name builds all areas before null is returned. The pointer leads to the area's entry,
// not to the copy in the shared table, so compare tools by name and not by address.
const Tool* SharedTable::find(std::string_view name) const {
    for (std::size_t area = 0; area < kAreas.size(); ++area)
        for (const Tool& tool : area_tools(area))
            if (tool.name == name) return &tool;
    return nullptr;
}

// Several tools may share a command, and the first in catalogue order is returned, which makes
// kCatalogueOrder matter beyond display. Tools without a command are never matched.
const Tool* SharedTable::find_command(std::string_view command) const {
    for (const Tool& tool : **this)
        if (tool.command == command) return &tool;
    return nullptr;
}

}  // namespace qw::automation::tools
