/*
 * Checks the tool table both as the vector tool_table() returns and through the shared TOOLS
 * object. Whole entries are compared as JSON text built by entry_json and table_text, while other
 * tests pin positions, flag counts, command ids and the shape of the input schemas. Lookups of
 * single tools go through by_name, which reports an unknown name and lets the test carry on. The
 * BuildingBlocks tests call the schema helpers directly, and each_schema lets a test visit the
 * nested schemas of a tool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <functional>
#include <thread>

#include "quirewell/engine/commands.hpp"
#include "quirewell/automation/tools.hpp"

namespace qw::automation::tools {
namespace {

using nlohmann::json;

// A tool without a command gets an explicit null, so each entry has the same seven keys. The order
// of the assignments does not show in the dump, since the JSON object sorts its keys.
json entry_json(const Tool& t) {
    json out = json::object();
    out["name"] = std::string(t.name);
    out["title"] = std::string(t.title);
    out["description"] = std::string(t.description);
    out["command"] = t.command ? json(std::string(*t.command)) : json(nullptr);
    out["read_only"] = t.read_only;
    out["destructive"] = t.destructive;
    out["input_schema"] = t.input_schema;
    return out;
}

// One entry per line: dump() escapes line breaks inside strings, so a newline in a description
// cannot split an entry. The last entry ends with a newline too, and so must the golden file.
std::string table_text(const std::vector<Tool>& table) {
    std::string out;
    for (const Tool& t : table) out += entry_json(t).dump() + "\n";
    return out;
}

const Tool& by_name(std::string_view name) {
    const Tool* tool = TOOLS.find(name);
    EXPECT_NE(tool, nullptr) << name;
    // Static, because the function returns a reference that has to outlive the call. EXPECT_NE
    // only records the failure, so something must still be returned for an unknown name.
    static const Tool kNone{};
    return tool ? *tool : kNone;
}

// Finding by name builds only the areas it needs, yet gives every tool just as the whole table has it.
TEST(ToolTable, FindGivesEachEntryAsTheTableHasIt) {
    for (const Tool& t : TOOLS) {
        const Tool* found = TOOLS.find(t.name);
        // ASSERT rather than EXPECT, since the next line dereferences the pointer.
        ASSERT_NE(found, nullptr) << t.name;
        EXPECT_EQ(entry_json(*found), entry_json(t)) << t.name;
    }
}

// The reference text was checked against the catalogue's entries one by one; every field of every entry.
TEST(ToolTable, MatchesGoldenFile) {
    // Binary mode keeps line endings as they are in the file, which the byte for byte comparison
    // below relies on. QW_SOURCE_DIR has to be defined by the build.
    std::ifstream in(std::string(QW_SOURCE_DIR) + "/libs/automation/tests/data/tools.golden.jsonl", std::ios::binary);
    ASSERT_TRUE(in) << "golden file missing";
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string actual = table_text(tool_table());
    // Goes line by line first so that the failure names the first differing entry instead of
    // printing two whole tables; ASSERT_EQ leaves the test at that line.
    if (actual != golden) {
        std::istringstream a(actual), g(golden);
        std::string la, lg;
        for (int line = 1; std::getline(a, la) && std::getline(g, lg); ++line)
            ASSERT_EQ(la, lg) << "line " << line;
    }
    // Still needed after the loop, which stops at the end of the shorter text: if one text is the
    // other plus an extra entry, all compared lines agree and only this check fails.
    EXPECT_EQ(actual, golden);
}

TEST(ToolTable, OrderNamesAndSharedCopy) {
    const std::vector<Tool> table = tool_table();
    // Must stop the test on a mismatch, because front(), back() and the fixed positions below
    // index into the table.
    ASSERT_EQ(table.size(), kToolCount);
    EXPECT_EQ(table.front().name, "doc_open");
    EXPECT_EQ(table.back().name, "command_list");
    std::set<std::string_view> names;
    // insert() returns false in `second` for a name that is already in the set, so a duplicate is
    // reported by name.
    for (const Tool& t : table) EXPECT_TRUE(names.insert(t.name).second) << t.name;
    // Separate calls must agree with each other, and the shared table must agree with them.
    EXPECT_EQ(table_text(table), table_text(tool_table()));
    EXPECT_EQ(table_text(table), table_text(*TOOLS));
    // Positions count from 1, so {25, "form_fields"} checks table[24]. The pairs sit on both sides
    // of the borders between the ranges used in FlagsAndCommandsPerRange; a tool added or removed
    // in one range shifts the later ones and shows up here.
    const std::pair<std::size_t, std::string_view> positions[] = {
        {24, "page_number"},    {25, "form_fields"},   {42, "doc_print"},      {43, "content_list"},
        {58, "sign_list"},      {59, "sign_id_create"}, {78, "doc_export_images"}, {79, "accessibility_check"},
        {106, "fill_sign_add"}, {107, "doc_create"}};
    for (const auto& [position, name] : positions) EXPECT_EQ(table[position - 1].name, name) << position;
}

TEST(ToolTable, SharedTableIsBuiltOnceAcrossThreads) {
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element; no lock is needed.
    std::vector<const std::vector<Tool>*> seen(4);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop changes it while threads are already running.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &*TOOLS; });
    // Joining makes the threads' writes visible here, so `seen` may only be read afterwards.
    for (auto& t : threads) t.join();
    // Compares addresses, not contents: equal copies of the table would fail.
    for (const auto* table : seen) EXPECT_EQ(table, &*TOOLS);
}

TEST(ToolTable, FlagsAndCommandsPerRange) {
    // `first` and `last` are inclusive positions counted from 1; the other three are the expected
    // numbers of tools in that range.
    struct Range {
        std::size_t first, last, read_only, destructive, commands;
    };
    // The ranges join without gaps from 1 to 123. Their command counts add up to 68, more than the
    // 52 distinct ids in kCommandIds, because several tools may name the same command. A new tool
    // changes its own range's numbers and moves the borders of all later ranges.
    const Range ranges[] = {{1, 24, 6, 3, 12}, {25, 42, 4, 5, 1},  {43, 58, 4, 3, 5},
                            {59, 78, 1, 3, 13}, {79, 106, 9, 0, 26}, {107, 123, 6, 1, 11}};
    const std::vector<Tool> table = tool_table();
    std::size_t read_only = 0, destructive = 0;
    for (const Range& r : ranges) {
        std::size_t ro = 0, de = 0, co = 0;
        for (std::size_t i = r.first - 1; i < r.last; ++i) {
            // The two flags exclude each other, but a tool may have neither, as doc_open does
            // below.
            EXPECT_FALSE(table[i].read_only && table[i].destructive) << table[i].name;
            // A bool adds 0 or 1, so the sums count tools.
            ro += table[i].read_only;
            de += table[i].destructive;
            co += table[i].command.has_value();
        }
        EXPECT_EQ(ro, r.read_only) << r.first;
        EXPECT_EQ(de, r.destructive) << r.first;
        EXPECT_EQ(co, r.commands) << r.first;
        read_only += ro;
        destructive += de;
    }
    // Totals over all ranges: 6+4+4+1+9+6 read-only tools and 3+5+3+3+0+1 destructive ones.
    EXPECT_EQ(read_only, 30u);
    EXPECT_EQ(destructive, 15u);
    EXPECT_TRUE(by_name("doc_list").read_only && !by_name("doc_list").destructive);
    EXPECT_TRUE(by_name("doc_save").destructive && !by_name("doc_save").read_only);
    EXPECT_FALSE(by_name("doc_open").read_only || by_name("doc_open").destructive);
}

// The 52 command ids the catalogue names; every one must be a row of the desktop command table.
const std::set<std::string_view> kCommandIds = {
    "a11y.alt_text", "a11y.check", "a11y.report", "actions.wizard", "comment.hide_all", "comment.stamp",
    "comment.summarize", "doc.compare", "edit.background", "edit.edit_text", "edit.find", "edit.header_footer",
    "edit.image", "edit.link", "edit.links_from_urls", "edit.redo", "edit.remove_links", "edit.text", "edit.undo",
    "edit.watermark", "export.all_images", "export.docx", "export.image", "export.text", "file.close", "file.open",
    "file.properties", "file.save", "form.detect", "form.merge_data", "form.prepare", "ocr.recognize",
    "ocr.recognize_batch", "optimize.advanced", "optimize.reduce", "page.boxes", "page.combine", "page.delete",
    "page.duplicate", "page.extract", "page.insert", "page.insert_blank", "page.replace", "page.rotate", "page.split",
    "protect.password", "protect.remove", "sign.digital", "sign.fill.text", "standards.pdfa", "tools.document_js",
    "tools.js_console"};

TEST(ToolTable, CommandIds) {
    // The set folds tools that share a command into one id. Comparing whole sets then fails both
    // for an id missing from kCommandIds and for a listed id that no tool names.
    std::set<std::string_view> named;
    for (const Tool& t : *TOOLS)
        if (t.command) named.insert(*t.command);
    EXPECT_EQ(named, kCommandIds);
    EXPECT_EQ(TOOLS.find_command("edit.edit_text")->name, "text_lines");
    EXPECT_EQ(TOOLS.find_command("doc.compare")->name, "doc_compare");
    // Unknown ids and names give a null pointer, which callers have to check.
    EXPECT_EQ(TOOLS.find_command("no.such"), nullptr);
    EXPECT_EQ(TOOLS.find("no_such_tool"), nullptr);
}

// Every command a tool automates is one of the desktop's commands.
TEST(ToolTable, CommandIdsAreEngineCommands) {
    for (const Tool& t : *TOOLS)
        if (t.command) {
            EXPECT_NE(engine::find_command(*t.command), nullptr) << t.name << " " << *t.command;
        }
}

TEST(ToolTable, EveryInputSchemaIsAnObjectSchema) {
    for (const Tool& t : *TOOLS) {
        const json& s = t.input_schema;
        ASSERT_TRUE(s.is_object()) << t.name;
        // rfind with position 0 tests only the start of the text. The prefix is predictable
        // because keys are dumped in sorted order.
        EXPECT_EQ(s.dump().rfind("{\"additionalProperties\":false,\"properties\":", 0), 0u) << t.name;
        // With the two keys of the prefix and the `type` and `required` read below, four leaves no
        // room for another top-level key.
        EXPECT_EQ(s.size(), 4u) << t.name;
        EXPECT_EQ(s.at("type"), "object") << t.name;
        // A required name that is not among the properties could never be supplied, as additional
        // properties are refused.
        for (const json& name : s.at("required"))
            EXPECT_TRUE(s.at("properties").contains(name.get<std::string>())) << t.name << " " << name;
    }
    // Tools without parameters still carry the complete schema, with empty `properties` and
    // `required`.
    for (std::string_view name : {"doc_list", "printers", "sign_keychain_ids", "action_list", "ocr_status"})
        EXPECT_EQ(by_name(name).input_schema.dump(),
                  R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})")
            << name;
    // An optional parameter alone leaves `required` as an empty array, not null or absent.
    EXPECT_EQ(by_name("command_list").input_schema.at("required"), json::array());
    EXPECT_TRUE(by_name("command_list").input_schema.at("properties").contains("doc"));
}

// Walks a schema and everything nested in it.
void each_schema(const json& s, const std::function<void(const json&)>& f) {
    // The callback runs before the type check, so it also receives values that are not objects and
    // has to test for that itself.
    f(s);
    if (!s.is_object()) return;
    // `additionalProperties` may be the plain value false, which holds no schema to descend into.
    for (const char* key : {"items", "additionalProperties"})
        if (s.contains(key) && s.at(key).is_object()) each_schema(s.at(key), f);
    // Only the property values are visited, never the map of names, so a parameter that happens to
    // be called "maximum" is not taken for a bound.
    if (s.contains("properties"))
        for (const auto& [name, value] : s.at("properties").items()) each_schema(value, f);
}

TEST(ToolTable, BoundsAreIntegersExceptCrop) {
    int floats = 0;
    for (const Tool& t : *TOOLS)
        each_schema(t.input_schema, [&](const json& s) {
            if (!s.is_object()) return;
            for (const char* key : {"minimum", "maximum", "exclusiveMinimum", "minItems", "maxItems", "minLength"}) {
                if (!s.contains(key)) continue;
                // The JSON library keeps 1 and 1.0 apart as integer and float, and they dump
                // differently; a bound written as a float would change the schema text.
                if (s.at(key).is_number_float()) {
                    ++floats;
                    EXPECT_EQ(t.name, "content_update");
                    EXPECT_EQ(s.at(key).dump(), "0.49");
                } else {
                    EXPECT_TRUE(s.at(key).is_number_integer()) << t.name << " " << key;
                }
            }
        });
    // Together with the checks in the loop this allows exactly one float bound in the whole table.
    EXPECT_EQ(floats, 1);
    EXPECT_EQ(by_name("page_render").input_schema["properties"]["dpi"].dump(),
              R"({"maximum":600,"minimum":1,"type":"number"})");
}

TEST(BuildingBlocks, Values) {
    EXPECT_EQ(doc_property().dump(),
              R"({"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"})");
    // The argument completes the sentence "1-based page numbers ..." and the helper adds the full
    // stop.
    const json pages = page_list("to extract");
    EXPECT_EQ(pages.at("minItems"), 1);
    EXPECT_EQ(pages.at("description"), "1-based page numbers to extract.");
    EXPECT_EQ(page_list("that start a new part").at("description"), "1-based page numbers that start a new part.");
    const json path = position_path("The bookmark");
    EXPECT_FALSE(path.contains("minItems") || path.contains("maxItems"));
    EXPECT_TRUE(path.at("description").get<std::string>().starts_with("The bookmark: 1-based positions"));
    EXPECT_EQ(point().dump(),
              R"({"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},)"
              R"("maxItems":2,"minItems":2,"type":"array"})");
    EXPECT_EQ(object_schema(json::object(), {}).dump(),
              R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
    // `required` keeps the order it was given, b before a, although the properties themselves are
    // sorted.
    EXPECT_EQ(object_schema(json{{"b", 1}, {"a", 2}}, {"b", "a"}).at("required"), json({"b", "a"}));
}

TEST(BuildingBlocks, CommentReference) {
    // `page` is passed in as a string on purpose: the helper's own integer `page` must win over
    // the caller's. Two properties go in and five come out.
    const json replaced = comment_reference(json{{"page", {{"type", "string"}}}, {"text", {{"type", "string"}}}});
    EXPECT_EQ(replaced.size(), 5u);
    EXPECT_EQ(replaced.at("page").dump(),
              R"({"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"})");
    EXPECT_EQ(replaced.at("doc"), doc_property());
    // Values that are not objects come back unchanged.
    for (const json& other : {json(nullptr), json(3), json("x"), json::array({1})})
        EXPECT_EQ(comment_reference(other), other);
}

TEST(ToolTable, EdgeCases) {
    // Returns a copy of the property. The lookup is on a const object and inserts nothing, so the
    // name must exist in the schema.
    auto prop = [](std::string_view tool, const char* name) { return by_name(tool).input_schema["properties"][name]; };
    EXPECT_EQ(prop("doc_combine", "pages").at("items").dump(), R"({"type":["string","null"]})");
    // With a description and no `type`, these properties put no limit on the kind of value.
    for (const char* name : {"format", "validate", "calculate"}) {
        const json p = prop("form_set_props", name);
        EXPECT_EQ(p.size(), 1u) << name;
        EXPECT_TRUE(p.contains("description")) << name;
    }
    EXPECT_EQ(prop("form_set_props", "flags").dump(), R"({"additionalProperties":{"type":"boolean"},"type":"object"})");
    const json steps = prop("action_run", "steps").at("items");
    // Leaving out `additionalProperties` lets a step carry further fields besides `step`, since
    // JSON Schema allows them by default. The actions below work the same way with `trigger`.
    EXPECT_FALSE(steps.contains("additionalProperties"));
    EXPECT_EQ(steps.at("required"), json({"step"}));
    const json actions = prop("form_set_actions", "actions").at("items");
    EXPECT_FALSE(actions.contains("additionalProperties"));
    EXPECT_EQ(actions.at("required"), json({"trigger"}));
    // An empty schema accepts any value.
    EXPECT_EQ(prop("doc_initial_view", "magnification"), json::object());
    EXPECT_EQ(prop("sign_document", "out").at("description"), "Where to save the signed document.");
    EXPECT_FALSE(by_name("sign_document").input_schema["properties"].contains("open"));
    // Sorted byte by byte: maxItems before max_mb before maximum, minItems before minLength before minimum.
    EXPECT_EQ(json({{"maximum", 1}, {"max_mb", 1}, {"maxItems", 1}}).dump(), R"({"maxItems":1,"max_mb":1,"maximum":1})");
    EXPECT_EQ(json({{"minimum", 1}, {"minLength", 1}, {"minItems", 1}}).dump(),
              R"({"minItems":1,"minLength":1,"minimum":1})");
    EXPECT_NE(by_name("ocr_status").description.find("`scripts/install-deps`"), std::string_view::npos);
    // These tools must describe their shared parameters identically.
    for (const char* name : {"out", "open"}) {
        EXPECT_EQ(prop("page_extract", name), prop("doc_combine", name)) << name;
        EXPECT_EQ(prop("page_extract", name), prop("comments_summarize", name)) << name;
    }
    EXPECT_EQ(prop("page_extract", "out"), out_property());
}

TEST(ToolTable, DescriptionsKeepTheirCharacters) {
    std::size_t arrows = 0, triangles = 0, dashes = 0;
    for (const Tool& t : *TOOLS) {
        // dump() leaves characters outside ASCII as UTF-8 by default, so the searches below also
        // work inside the schema text.
        const std::string text = std::string(t.description) + t.input_schema.dump();
        // Adds at most one per tool, so this counts tools rather than occurrences.
        arrows += text.find("\u2192") != std::string::npos;
        triangles += text.find("\u25B8") != std::string::npos;
        dashes += text.find("\u2013") != std::string::npos;
    }
    EXPECT_GT(arrows, 0u);
    EXPECT_GT(triangles, 0u);
    EXPECT_GT(dashes, 0u);
    EXPECT_NE(by_name("doc_combine").description.find(R"(a range such as "1-3, 6" or null)"), std::string_view::npos);
}

}  // namespace
}  // namespace qw::automation::tools
