/*
 * Checks the client side of the app's control channel without a running app: key=value words
 * become JSON parameters, reply lines become a result or an error text, and bad options fail
 * before a connection is tried. Results are compared as dumped text, with sorted keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_client.hpp"

namespace qw::cli {
namespace {

TEST(UiClient, ParametersAreJsonWhenTheyReadAsJson) {
    // Only the first '=' divides, a key keeps its blanks, and the later "page" wins.
    const auto params = ui_params({"page=2", "zoom=1.5", "visible=true", "name=Report", "path=/tmp/a=b", "empty=",
                                   "n=null", "list=[1, 2]", "quoted=\"x\"", " sp = 3 ", "page=4"});
    ASSERT_TRUE(params);
    EXPECT_EQ(params->dump(),
              R"({" sp ":3,"empty":"","list":[1,2],"n":null,"name":"Report","page":4,"path":"/tmp/a=b","quoted":"x","visible":true,"zoom":1.5})");
    EXPECT_EQ(ui_params({"a=1", "nokey"}).error(), "ui: expected key=value, got nokey");
}

TEST(UiClient, TypedTextLabelsAndKeysStayText) {
    // Values of text, label and key remain strings even where they read as numbers; x becomes a
    // number.
    const auto params = ui_params({"text=42", "label=1", "key=0", "modifiers=[\"shift\"]", "x=3"});
    ASSERT_TRUE(params);
    EXPECT_EQ(params->dump(), R"({"key":"0","label":"1","modifiers":["shift"],"text":"42","x":3})");
}

TEST(UiClient, Replies) {
    EXPECT_EQ(read_reply(R"({"id":2,"result":{"a":1}})")->dump(), R"({"a":1})");
    EXPECT_EQ(read_reply(R"({"id":2})")->dump(), "null");
    EXPECT_EQ(read_reply("[1]")->dump(), "null");
    EXPECT_EQ(read_reply(R"({"error":{"code":-32000,"message":"it failed"}})").error(), "it failed");
    EXPECT_EQ(read_reply(R"({"error":{"code":-32000}})").error(), "error");
    // An error wins over a result beside it.
    EXPECT_EQ(read_reply(R"({"error":"text","result":1})").error(), "error");
    EXPECT_EQ(read_reply(std::string(100000, '[')).error(), "nesting deeper than 256 levels");
    // Text that fails to parse is kept as typed.
    EXPECT_EQ(ui_params({"deep=" + std::string(300, '[')})->at("deep"), std::string(300, '['));
    EXPECT_TRUE(read_reply("{").error().find("at line 1") != std::string::npos) << read_reply("{").error();
}

TEST(UiClient, FailuresBeforeAnyConnection) {
    // --control comes last and so has no value.
    const std::vector<std::string> no_control = {"state", "--control"};
    EXPECT_EQ(run_ui(no_control).error(), "ui: missing --control FILE (start the app with `quirewell --control FILE`)");
    const std::vector<std::string> missing = {"--control", "/no/such/c.json", "state"};
    EXPECT_EQ(run_ui(missing).error(), "/no/such/c.json: No such file or directory");
}

}  // namespace
}  // namespace qw::cli
