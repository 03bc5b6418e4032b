/*
 * Drives the automation subcommands inside the test process and compares their answers and error
 * texts word for word. The protocol tests feed a whole input through the serving loop by way of
 * temporary files and look at what was written and how the loop ended. The others pass argument
 * lists or small script files to the same functions the command line uses. JSON answers are
 * compared as text, so the order of their keys is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "quirewell/automation/mcp.hpp"
#include "tool_commands.hpp"

namespace qw::cli {
namespace {

namespace fs = std::filesystem;
using automation::json;

// The lines `input` is answered with.
std::pair<Outcome, std::string> serve(automation::Server& server, const std::string& input) {
    // Real files and not memory streams, because serve_lines reads through the descriptor of `in`.
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    // Writes out the buffered input and moves the descriptor back to the start; the reader, which
    // works below stdio, would otherwise find nothing.
    std::rewind(in);
    Outcome outcome = serve_lines(server, in, out);
    std::string written;
    // A stream must be repositioned between writing and reading.
    std::rewind(out);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) written.append(buffer, n);
    std::fclose(in);
    std::fclose(out);
    return {outcome, written};
}

// A message over the limit is answered as an invalid request, and the next one is served.
TEST(McpLoop, OversizedMessageIsRefusedAndSkipped) {
    automation::Server server;
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    std::string huge = R"({"jsonrpc":"2.0","id":2,"method":"ping","params":")";
    // The filler alone is as long as the limit, so the text around it puts the message over.
    huge.append(automation::mcp::kMaxMessageBytes, 'a');
    huge += "\"}";
    auto [outcome, written] = serve(server, huge + "\n" + ping + "\n");
    EXPECT_TRUE(outcome);
    EXPECT_EQ(written, automation::mcp::too_long_response() + "\n" + R"({"id":1,"jsonrpc":"2.0","result":{}})" + "\n");
}

TEST(McpLoop, LineEndsBlankLinesAndNotifications) {
    automation::Server server;
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
    struct Case {
        std::string input, output;
    };
    // A message without an id is a notification and gets no answer. Line ends may be LF or CRLF,
    // and the last line may lack one.
    const Case cases[] = {
        {"", ""},
        {"\n \t\n\r\n", ""},
        {"\xE2\x80\x83\n", ""},  // an em space is white space too
        {ping + "\n", pong + "\n"},
        {ping + "\r\n\n" + ping + "\r\n", pong + "\n" + pong + "\n"},
        {ping, pong + "\n"},  // no line feed after the last line
        {R"({"method":"ping"})" "\n" + ping, pong + "\n"},
        {"{\n", R"({"error":{"code":-32700,"message":"parse error: )"},
    };
    for (const Case& c : cases) {
        auto [outcome, written] = serve(server, c.input);
        EXPECT_TRUE(outcome) << c.input;
        EXPECT_TRUE(written.starts_with(c.output)) << c.input << " gave " << written;
        // An expected text that ends in ": " is a beginning only, since the parser's own words
        // follow it; the other cases must match in full.
        if (!c.output.ends_with(": ")) {
            EXPECT_EQ(written, c.output);
        }
    }
    // The byte 0xFF cannot occur in UTF-8. It ends the loop with an error: the ping before it has
    // been answered, the one after it is not served.
    auto [outcome, written] = serve(server, ping + "\n\xff\n" + ping + "\n");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(written, pong + "\n");
}

TEST(McpLoop, RootIsResolvedInFull) {
    // mkdtemp replaces the six X in place, so it needs a writable string that outlives the call.
    std::string pattern = (fs::temp_directory_path() / "qw-root-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary folder may itself lie behind a symbolic link; the root is compared with a path
    // that has none left.
    const fs::path dir = fs::canonical(pattern);
    fs::create_directories(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "link");

    // Both the link and the trailing "." must be gone from the resolved root.
    const std::vector<std::string> linked = {"--root", (dir / "link" / "." ).string()};
    EXPECT_EQ(build_server(linked).value().root, dir / "target");
    const std::vector<std::string> missing = {"--root", "/nonexistent"};
    EXPECT_EQ(build_server(missing).error(), "--root /nonexistent: No such file or directory (os error 2)");
    // With no value after it, --root counts as not given.
    const std::vector<std::string> last = {"--root"};
    EXPECT_FALSE(build_server(last).value().root);
    fs::remove_all(dir);
}

TEST(RunArguments, KeyValuePairs) {
    // The first '=' divides key from value, so "a=1=2" gives a the text "1=2", which is not JSON.
    // An empty key is allowed, white space around a JSON value is dropped, and of the two "page"
    // pairs the later one wins.
    const std::vector<std::string_view> pairs = {"page=3", "flag=true", "pages=[1,2]", "name=report", "q=\"x y\"",
                                                 "a=1=2", "e=", "=7", "n=null", "page=4", "d= {\"k\": 1} "};
    const json args = tool_arguments(pairs).value();
    EXPECT_EQ(args, json::parse(R"({"page":4,"flag":true,"pages":[1,2],"name":"report","q":"x y","a":"1=2","e":"",)"
                                R"("":7,"n":null,"d":{"k":1}})"));
    const std::vector<std::string_view> bad = {"page=1", "doc"};
    EXPECT_EQ(tool_arguments(bad).error(), "run: expected key=value, got doc");
}

TEST(RunArguments, FailuresInTheSystemsWords) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // The order of the checks shows here: --root is resolved before the tool is looked up, and the
    // value of --out is not taken for a tool name.
    const Case cases[] = {
        {{}, "run: missing tool name (see `quirewell-cli tools`)"},
        {{"--out", "x.png"}, "run: missing tool name (see `quirewell-cli tools`)"},
        {{"doc_list", "a=1=2"}, "doc_list: unknown argument a (expected: )"},
        {{"nope"}, "unknown tool nope"},
        {{"doc_info", "doc"}, "run: expected key=value, got doc"},
        {{"doc_info", "doc=0"}, "doc must be positive"},
        {{"--root", "/nonexistent", "doc_list"}, "--root /nonexistent: No such file or directory (os error 2)"},
        {{"--script", "/nonexistent/s.json"}, "/nonexistent/s.json: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.args);
        ASSERT_FALSE(outcome) << c.expected;
        EXPECT_EQ(outcome.error(), c.expected);
    }
}

TEST(RunArguments, ScriptStepsStopAtTheFirstFailure) {
    std::string pattern = (fs::temp_directory_path() / "qw-script-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = fs::canonical(pattern);
    struct Case {
        std::string script, expected;
    };
    // Steps are counted from 1. In the second case the first step runs and prints before the
    // second is refused.
    const Case cases[] = {
        {"[]", ""},
        {R"([{"tool": "doc_list"}, {"args": {}}])", "step 2: missing \"tool\""},
        {R"([7])", "step 1: missing \"tool\""},
        {R"([{"tool": "doc_list", "args": 3}])", "step 1 (doc_list): arguments must be a JSON object"},
        {R"([{"tool": "doc_close", "args": {"doc": 1}}])", "step 1 (doc_close): no open document with id 1 (see doc_list)"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "s.json";
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs(c.script.c_str(), f);
        std::fclose(f);
        // With --script, a positional argument is left unread.
        const std::vector<std::string> args = {"--script", file.string(), "ignored"};
        const Outcome outcome = run(args);
        if (c.expected.empty()) {
            EXPECT_TRUE(outcome) << c.script;
        } else {
            ASSERT_FALSE(outcome) << c.script;
            EXPECT_EQ(outcome.error(), c.expected);
        }
    }
    // Valid JSON that is not an array, text after the array's end, and a byte that is not UTF-8:
    // all three errors begin with the path as typed.
    for (const char* bad : {"{}", "[1] x", "[\xff]"}) {
        const fs::path file = dir / "bad.json";
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs(bad, f);
        std::fclose(f);
        const std::vector<std::string> args = {"--script", file.string()};
        const Outcome outcome = run(args);
        ASSERT_FALSE(outcome) << bad;
        EXPECT_TRUE(outcome.error().starts_with(file.string() + ": ")) << outcome.error();
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qw::cli
