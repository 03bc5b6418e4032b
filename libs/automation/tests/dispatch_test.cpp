/*
 * Tests the gate a call passes before its tool runs: check_call finds the tool by name, compares
 * the argument names with what the tool accepts and requires, and returns the tool or an error. It
 * takes the arguments by reference because it may rewrite them.
 */
#include <gtest/gtest.h>

#include "quirewell/automation/dispatch.hpp"

namespace qw::automation {
namespace {

TEST(CallChecks, RefusalsInOrder) {
    struct Case {
        const char* tool;
        const char* args;
        ToolError expected;
    };
    // The order is fixed: arguments that are neither object nor null, then the tool name, then
    // unknown arguments, then missing ones. So nope with [] is told about its arguments, and
    // page_render with zoom but no page is told about zoom. Of two unknown names the
    // alphabetically first is reported, aaa before zzz.
    const Case cases[] = {
        {"doc_info", "[]", ToolError::invalid("arguments must be a JSON object")},
        {"nope", "[]", ToolError::invalid("arguments must be a JSON object")},
        {"nope", R"("x")", ToolError::invalid("arguments must be a JSON object")},
        {"nope", "3", ToolError::invalid("arguments must be a JSON object")},
        {"doc_info", "false", ToolError::invalid("arguments must be a JSON object")},
        {"Doc_Open", "{}", ToolError::unknown_tool("Doc_Open")},
        {"nope", R"({"zzz": 1})", ToolError::unknown_tool("nope")},
        {"", "null", ToolError::unknown_tool("")},
        {"doc_info", R"({"doc": 1, "zzz": 1, "aaa": 1})",
         ToolError::invalid("doc_info: unknown argument aaa (expected: doc)")},
        {"doc_info", R"({"aaa": null})", ToolError::invalid("doc_info: unknown argument aaa (expected: doc)")},
        {"doc_info", "null", ToolError::invalid("doc_info: missing argument doc")},
        {"doc_info", "{}", ToolError::invalid("doc_info: missing argument doc")},
        {"doc_info", R"({"doc": null})", ToolError::invalid("doc_info: missing argument doc")},
        {"doc_list", R"({"x": 1})", ToolError::invalid("doc_list: unknown argument x (expected: )")},
        {"page_render", R"({"doc": 1, "zoom": 2})",
         ToolError::invalid("page_render: unknown argument zoom (expected: doc, dpi, page)")},
        {"page_render", R"({"dpi": 72})", ToolError::invalid("page_render: missing argument doc")},
        {"page_render", R"({"doc": 1})", ToolError::invalid("page_render: missing argument page")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        json args = json::parse(c.args);
        auto got = check_call(c.tool, args);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.expected);
    }
}

TEST(CallChecks, PassingCallsKeepTheirArguments) {
    json args = json::parse(R"({"doc": "1"})");  // the type is the tool's reader's business
    auto tool = check_call("doc_info", args);
    ASSERT_TRUE(tool) << tool.error().fmt();
    EXPECT_EQ((*tool)->name, "doc_info");
    EXPECT_EQ(args, json::parse(R"({"doc": "1"})"));

    json none = nullptr;
    ASSERT_TRUE(check_call("doc_list", none));
    // null was replaced in place, so code that runs after the check can count on an object.
    EXPECT_EQ(none, json::object());

    // null is accepted for the optional dpi, though it counts as missing for a required argument.
    json render = json::parse(R"({"doc": 1, "page": 2, "dpi": null})");
    EXPECT_TRUE(check_call("page_render", render));
}

TEST(CallChecks, EveryCatalogueToolAcceptsItsOwnRequiredArguments) {
    for (const Tool& tool : tools::TOOLS) {
        json args = json::object();
        // 1 serves for every argument because types are not checked here. A required name that the
        // tool does not also accept would be refused as unknown, which is the catalogue mistake
        // this catches.
        for (const json& name : tool.input_schema.value("required", json::array())) args[name.get<std::string>()] = 1;
        auto got = check_call(tool.name, args);
        EXPECT_TRUE(got) << tool.name << ": " << got.error().fmt();
    }
}

}  // namespace
}  // namespace qw::automation
