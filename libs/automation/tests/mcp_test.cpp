/*
 * Feeds JSON-RPC messages to the server and compares the answers, mostly as exact text or whole
 * JSON values. Tests of single lines go through handle_line, which parses a line and wraps the
 * outcome with its id. Others call handle_request, which gives the bare result or an RpcError. The
 * functions that shape tool results, shorten answers, split the stream and join page texts are
 * also called directly with values built by hand. Documents must be opened before their resources
 * can be listed or read, and a fresh server numbers them from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/fixtures.hpp"
#include "quirewell/automation/mcp.hpp"
#include "quirewell/automation/tools.hpp"

namespace qw::automation::mcp {
namespace {

namespace fs = std::filesystem;
using test::pages_pdf;

// Turns the absence of an answer into a visible text, so that silence can be expected in the same
// table as answers.
std::string answer(Server& server, std::string_view line) { return handle_line(server, line).value_or("<none>"); }

// A request is answered when it has an id, and the id comes back unchanged whatever its type. An
// id that is null still counts as present. Without the member the message is a notification and
// gets no answer, even when its method is not a string or its tool call could not succeed.
// Expected texts are compared character by character and rely on object keys being written in
// sorted order.
TEST(McpLines, RequestsNotificationsAndErrors) {
    Server server;
    struct Case {
        std::string line, expected;
    };
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":[1,{"b":2}],"method":"ping","params":7})", R"({"id":[1,{"b":2}],"jsonrpc":"2.0","result":{}})"},
        {R"({"method":"ping"})", "<none>"},
        {R"({"method":"notifications/initialized"})", "<none>"},
        {R"({"method":"tools/call","params":{"name":"doc_close","arguments":{"doc":1}}})", "<none>"},
        {"[1,2]", R"({"error":{"code":-32600,"message":"expected a JSON-RPC request object"},"id":null,"jsonrpc":"2.0"})"},
        {"7", R"({"error":{"code":-32600,"message":"expected a JSON-RPC request object"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":5})", R"({"error":{"code":-32600,"message":"missing method"},"id":5,"jsonrpc":"2.0"})"},
        {R"({"id":5,"method":["ping"]})", R"({"error":{"code":-32600,"message":"missing method"},"id":5,"jsonrpc":"2.0"})"},
        {R"({"method":7})", "<none>"},
        {R"({"id":2,"method":"Ping"})",
         R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":2,"jsonrpc":"2.0"})"},
        {R"({"id":2,"method":"pingx"})",
         R"({"error":{"code":-32601,"message":"method not found: pingx"},"id":2,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"tools/call","params":{"name":"nope"}})",
         R"({"error":{"code":-32602,"message":"unknown tool nope"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"tools/call","params":{"name":5}})",
         R"({"error":{"code":-32602,"message":"tools/call needs a tool name"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"tools/call"})",
         R"({"error":{"code":-32602,"message":"tools/call needs a tool name"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"id":4,"method":"resources/read","params":{}})",
         R"({"error":{"code":-32602,"message":"resources/read needs a uri"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"id":5,"method":"resources/list"})", R"({"id":5,"jsonrpc":"2.0","result":{"resources":[]}})"},
    };
    // One server takes all the lines in turn, so a case that opened a document would change the
    // last one, which expects an empty resource list.
    for (const Case& c : cases) EXPECT_EQ(answer(server, c.line), c.expected) << c.line;

    // In turn: a value cut short, two values on one line twice over, a byte that is not UTF-8, and
    // stray text after a complete request. The whole line is rejected, so the first of two pings
    // is not answered either.
    for (std::string_view bad : {"{", R"({"id":1,"method":"ping"} {"id":2,"method":"ping"})", "1 2", "\"\xff\"",
                                 "{\"id\":1,\"method\":\"ping\"} x"}) {
        const json got = json::parse(answer(server, bad));
        EXPECT_EQ(got["error"]["code"], -32700) << bad;
        // Just the prefix is compared, since the rest comes from the parser.
        EXPECT_TRUE(got["error"]["message"].get<std::string>().starts_with("parse error: ")) << bad;
        // The id is null even where the line holds a readable id of 1, because nothing is taken
        // from a line that does not parse.
        EXPECT_EQ(got["id"], nullptr);
    }
    // Nesting too deep to copy safely is refused as a parse error, not followed.
    const std::string deep = R"({"id":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"method":"ping"})";
    // The nesting is put in the id because that is the part echoed into the answer.
    EXPECT_EQ(json::parse(answer(server, deep))["error"]["code"], -32700);
    // White space after the value is allowed.
    EXPECT_EQ(answer(server, "{\"id\":1,\"method\":\"ping\"} \t\r\n"), R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

// A version the server knows is given back as asked. Anything else gets 2025-06-18: a later date,
// a version that is not a string, or params that are null or an array.
TEST(McpLines, InitializeNegotiatesTheVersion) {
    Server server;
    struct Case {
        const char* params;
        const char* version;
    };
    const Case cases[] = {
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"}, {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2030-01-01"})", "2025-06-18"}, {R"({"protocolVersion":5})", "2025-06-18"},
        {"null", "2025-06-18"},                                 {"[1]", "2025-06-18"},
    };
    for (const Case& c : cases) {
        auto result = handle_request(server, "initialize", json::parse(c.params));
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["protocolVersion"], c.version) << c.params;
    }
    const json result = handle_request(server, "initialize", nullptr).value();
    EXPECT_EQ(result["capabilities"], json::parse(R"({"resources":{"listChanged":false,"subscribe":false},)"
                                                  R"("tools":{"listChanged":false}})"));
    EXPECT_EQ(result["serverInfo"]["name"], "quirewell");
    EXPECT_EQ(result["serverInfo"]["title"], "Quirewell");
    EXPECT_EQ(result["serverInfo"]["version"], "0.2.1");
    EXPECT_TRUE(result["serverInfo"]["websiteUrl"].get<std::string>().starts_with("https://"));
    EXPECT_TRUE(result["instructions"].get<std::string>().starts_with("Quirewell edits PDFs. Open a file with doc_open"));
}

TEST(McpLines, ToolsListFollowsTheCatalogue) {
    Server server;
    // The cursor is ignored and the whole catalogue comes in one answer. A size of 1 shows that
    // tools is its sole member, so a client sees no further page to ask for.
    const json list = handle_request(server, "tools/list", json{{"cursor", "x"}}).value();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list["tools"].size(), tools::kToolCount);
    // The order is part of the check: entry i must describe TOOLS[i].
    for (std::size_t i = 0; i < tools::kToolCount; ++i) {
        const json& entry = list["tools"][i];
        const Tool& tool = tools::TOOLS[i];
        EXPECT_EQ(entry["name"], tool.name);
        EXPECT_EQ(entry["inputSchema"], tool.input_schema);
        EXPECT_EQ(entry["annotations"], (json{{"title", tool.title}, {"readOnlyHint", tool.read_only},
                                              {"destructiveHint", tool.destructive}, {"openWorldHint", false}}));
        EXPECT_FALSE(entry.contains("command"));
        // An exact count, so a member added to the entries fails here until it is expected.
        EXPECT_EQ(entry.size(), 5u);
    }
}

TEST(McpLines, ToolResultsAndErrors) {
    Server server;
    // A successful object: one pretty text item and the same object as structured content.
    const json listed = handle_request(server, "tools/call", json{{"name", "doc_list"}}).value();
    EXPECT_EQ(listed, json::parse(R"({"content":[{"type":"text","text":"{\n  \"documents\": []\n}"}],)"
                                  R"("isError":false,"structuredContent":{"documents":[]}})"));
    // Arguments of the wrong type are a tool's failure, not a protocol error: the request succeeds
    // and its result carries isError. An RPC error is what an unknown tool or a missing tool name
    // gets.
    const json refused = handle_request(server, "tools/call", json{{"name", "doc_list"}, {"arguments", {1}}}).value();
    EXPECT_EQ(refused, json::parse(R"({"content":[{"type":"text","text":"arguments must be a JSON object"}],)"
                                   R"("isError":true,"structuredContent":{"error":{"cause":"invalid_argument",)"
                                   R"("message":"arguments must be a JSON object"}}})"));
    // Null arguments count as none given, so the call gets as far as the check for doc.
    const json missing = handle_request(server, "tools/call", json{{"name", "doc_info"}, {"arguments", nullptr}}).value();
    EXPECT_EQ(missing["content"][0]["text"], "doc_info: missing argument doc");
    EXPECT_EQ(missing["isError"], true);

    ToolResult mixed;
    // Two things are mixed in on purpose: an array before the first object, and a second object
    // after it.
    mixed.items = {ToolOutput{ToolOutput::Json{json::array({1})}}, ToolOutput{ToolOutput::Png{2, 3, {'f', 'o', 'o'}}},
                   ToolOutput{ToolOutput::Json{json{{"a", 1}}}}, ToolOutput{ToolOutput::Json{json{{"b", 2}}}}};
    const json shown = tool_result(mixed);
    EXPECT_EQ(shown["content"][0], (json{{"type", "text"}, {"text", "[\n  1\n]"}}));
    // The image bytes are sent as base64: the three bytes of "foo" become the four characters
    // "Zm9v".
    EXPECT_EQ(shown["content"][1], (json{{"type", "image"}, {"mimeType", "image/png"}, {"data", "Zm9v"}}));
    // The first object is taken. The array before it is passed over, and {"b":2} after it appears
    // as text alone.
    EXPECT_EQ(shown["structuredContent"], (json{{"a", 1}}));
    // With no object among the items the member is left out, not set to null.
    EXPECT_FALSE(tool_result(ToolResult::of_png(1, 1, {})).contains("structuredContent"));

    // JSON already written is shown as it stands and read back for the structured content.
    ToolResult written;
    // The object is cut between its key and its colon, so neither piece parses alone. They have to
    // be joined before the text is shown or read back.
    written.items = {ToolOutput{ToolOutput::JsonText{{"[\n  1\n]"}}},
                     ToolOutput{ToolOutput::JsonText{{"{\n  \"a\"", ": 1\n}"}}},
                     ToolOutput{ToolOutput::Json{json{{"b", 2}}}}};
    ToolResult values;
    values.items = {ToolOutput{ToolOutput::Json{json::array({1})}}, ToolOutput{ToolOutput::Json{json{{"a", 1}}}},
                    ToolOutput{ToolOutput::Json{json{{"b", 2}}}}};
    EXPECT_EQ(tool_result(written), tool_result(values));
}

// A tool that runs out of memory answers in the system's words, with the cause a client can act on.
TEST(McpLines, OutOfMemoryIsALimit) {
    Server server;
    server.session.render_workers = 1;
    const std::string pdf = pages_pdf(2);
    const auto opened = server.session.open_new("a.pdf", cos::make_shared_bytes(std::vector<std::uint8_t>(pdf.begin(), pdf.end())));
    ASSERT_TRUE(opened);
    // The hook stands where a change to the document is written, so the exception rises in the
    // middle of page_rotate. It must end as a tool result and not leave handle_request.
    server.session.hooks.rewrite = [](engine::OpenDocument&, engine::ChangeKind) -> engine::Result<void> {
        throw std::bad_alloc();
    };
    const json answer = handle_request(server, "tools/call",
                                       json{{"name", "page_rotate"}, {"arguments", {{"doc", *opened}, {"pages", {1}}, {"degrees", 90}}}})
                            .value();
    EXPECT_EQ(answer["isError"], true);
    EXPECT_EQ(answer["structuredContent"]["error"]["cause"], "limit") << answer.dump();
    EXPECT_EQ(answer["content"][0]["text"], "there was not enough memory to finish this; nothing was changed");
}

TEST(McpLines, AnswersFitALine) {
    // A result of one object is sent twice, as text and as structured content. Two copies of half
    // the limit plus one byte exceed it, while one copy fits, so the text gives way to a short
    // note and the structured value stays whole.
    const std::string big(kMaxAnswerBytes / 2 + 1, 'x');
    ToolResult both = ToolResult::of_json(json{{"text", big}});
    const json fitted = fit_answer(tool_result(both));
    EXPECT_EQ(fitted["isError"], false);
    EXPECT_EQ(fitted["structuredContent"]["text"], big);
    EXPECT_TRUE(fitted["content"][0]["text"].get<std::string>().starts_with("The result ("));
    // Now a single copy is already over the limit, so dropping the text would not help and the
    // result becomes an error.
    ToolResult huge = ToolResult::of_json(json{{"text", big + big}});
    const json refused = fit_answer(tool_result(huge));
    EXPECT_EQ(refused["isError"], true);
    EXPECT_EQ(refused["structuredContent"]["error"]["cause"], "limit");
    // The refusal must not carry the oversized text along.
    EXPECT_LT(json_text(refused).size(), 1000u);
    ToolResult small = ToolResult::of_json(json{{"a", 1}});
    // An answer that fits passes through unchanged.
    EXPECT_EQ(fit_answer(tool_result(small)), tool_result(small));
}

// Messages cut anywhere by the stream, and lines over the limit skipped to their newline.
TEST(McpMessages, ReaderJoinsPiecesAndSkipsLongLines) {
    // Covers a carriage return before the newline, which is dropped, a line of 25 bytes against
    // the limit of 10, an empty line, which is still a message, and a last line with no newline,
    // which is delivered before the end.
    const std::string input = "one\r\n" + std::string(25, 'x') + "\nthree\n\nlast";
    // Pieces of 1 and 3 bytes cut lines, and even the \r\n pair, across reads. 64 is more than the
    // 42 bytes of input, so one read may hold several lines that the reader has to keep for later
    // calls.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
        std::size_t at = 0;
        MessageReader reader(
            [&](char* into, std::size_t size) -> long {
                // Gives no more than the piece, the room offered or what is left. Once the input
                // is used up this is 0, which the reader takes as the end.
                const std::size_t n = std::min({piece, size, input.size() - at});
                std::copy_n(input.data() + at, n, into);
                at += n;
                return static_cast<long>(n);
            },
            10);
        std::vector<std::string> seen;
        std::string line;
        for (;;) {
            const auto status = reader.next(line);
            if (status == MessageReader::Status::End) break;
            // For a line that is too long, the status alone is used and the contents of line are
            // not looked at.
            seen.push_back(status == MessageReader::Status::TooLong ? "<too long>" : line);
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"one", "<too long>", "three", "", "last"})) << piece;
    }
    // The message names 16777216 bytes, which is 16 * 1024 * 1024, and not the limit of 10 that
    // this test gave its reader.
    EXPECT_EQ(json::parse(too_long_response()),
              json::parse(R"({"error":{"code":-32600,"message":"the message is longer than 16777216 bytes"},)"
                          R"("id":null,"jsonrpc":"2.0"})"));
}

// Pages are separated by an empty line, and the flag puts a "Page n" heading above each. One page
// gets no separator, and no pages give an empty text.
TEST(McpLines, JoinedPageTexts) {
    const json two = json::parse(R"({"pages":[{"page":1,"text":"A"},{"page":2,"text":"B"}]})");
    EXPECT_EQ(join_page_texts(two, true), "Page 1\nA\n\nPage 2\nB");
    EXPECT_EQ(join_page_texts(two, false), "A\n\nB");
    EXPECT_EQ(join_page_texts(json::parse(R"({"pages":[{"page":2,"text":"B"}]})"), false), "B");
    EXPECT_EQ(join_page_texts(json::parse(R"({"pages":[]})"), true), "");
    // Malformed entries do not throw. An entry that is not an object, or lacks a page, is headed
    // "Page null", and a text that is not a string counts as empty. What is left is heading and
    // newline, two separating newlines, then heading and newline again.
    EXPECT_EQ(join_page_texts(json::parse(R"({"pages":[3, {"text":7}]})"), true), "Page null\n\n\nPage null\n");
    EXPECT_EQ(contents_result(json{{"uri", "u"}}), json::parse(R"({"contents":[{"uri":"u"}]})"));
}

// Gives each test its own server, with a scratch folder as its root so that paths such as "a.pdf"
// resolve there. Ids therefore start at 1 in each test, and the URIs can be written out as
// constants.
class McpResources : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::scratch_folder("qw-mcp");
        server.root = root;
        testing::write_file((root / "a.pdf").string(), pages_pdf(3));
        // A document with too many pages for its pages to be listed one by one.
        testing::write_file((root / "long.pdf").string(), pages_pdf(51));
    }
    void TearDown() override { fs::remove_all(root); }

    // For calls that must succeed. A failure is recorded with the server's message and null is
    // returned, so the caller carries on instead of dereferencing an empty result.
    json request(std::string_view method, json params) {
        auto result = handle_request(server, method, params);
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        return result ? *result : json();
    }
    // The counterpart for calls that must fail: an unexpected success is recorded and gives a
    // default RpcError.
    RpcError refusal(std::string_view method, json params) {
        auto result = handle_request(server, method, params);
        EXPECT_FALSE(result) << params.dump();
        return result ? RpcError{} : result.error();
    }

    fs::path root;
    Server server;
};

TEST_F(McpResources, ListedPerDocument) {
    request("tools/call", {{"name", "doc_open"}, {"arguments", {{"path", "a.pdf"}}}});
    const json resources = request("resources/list", nullptr)["resources"];
    std::vector<std::string> names, uris;
    for (const json& r : resources) {
        names.push_back(r["name"]);
        uris.push_back(r["uri"]);
    }
    // Information first, then the text, then an image for each page in order. The indices used
    // below rely on this.
    EXPECT_EQ(names, (std::vector<std::string>{"a.pdf (information)", "a.pdf (text)", "a.pdf, page 1", "a.pdf, page 2",
                                               "a.pdf, page 3"}));
    EXPECT_EQ(uris[0], "quirewell://doc/1/info");
    EXPECT_EQ(uris[4], "quirewell://doc/1/page/3/image");
    EXPECT_EQ(resources[2]["mimeType"], "image/png");
    EXPECT_EQ(resources[1]["mimeType"], "text/plain");

    request("tools/call", {{"name", "doc_open"}, {"arguments", {{"path", "long.pdf"}}}});
    // The 2 + 3 entries of a.pdf plus the information and text of long.pdf.
    EXPECT_EQ(request("resources/list", nullptr)["resources"].size(), 7u);  // none of the 51 pages

    const json templates = request("resources/templates/list", nullptr)["resourceTemplates"];
    ASSERT_EQ(templates.size(), 4u);
    EXPECT_EQ(templates[1]["description"],
              "The text of every page in reading order, each page under a \"Page n\" heading.");
    EXPECT_EQ(templates[3]["uriTemplate"], "quirewell://doc/{doc}/page/{page}/image{?dpi}");
    EXPECT_EQ(templates[3]["description"], "One page (1-based) rendered to PNG; dpi 1\u2013600, default 96.");
}

TEST_F(McpResources, ReadInformationAndRefuseOtherForms) {
    request("tools/call", {{"name", "doc_open"}, {"arguments", {{"path", "a.pdf"}}}});
    // The tool's own answer serves as the expected value, so the resource and doc_info cannot
    // drift apart unnoticed.
    const json info = request("tools/call", {{"name", "doc_info"}, {"arguments", {{"doc", 1}}}})["structuredContent"];
    for (const char* uri : {"quirewell://doc/1/info", "quirewell://doc/+1/info"}) {
        const json read = request("resources/read", {{"uri", uri}});
        ASSERT_EQ(read["contents"].size(), 1u);
        const json& item = read["contents"][0];
        // The URI comes back as it was asked for, so "+1" is read as document 1 but is not
        // rewritten to "1".
        EXPECT_EQ(item["uri"], uri);
        EXPECT_EQ(item["mimeType"], "application/json");
        EXPECT_EQ(item["text"], json_text(info, true));
    }
    // None of these match a known form, so they are refused before a document is looked up. The
    // last number is 2 to the power 64, one more than 64 bits hold. Had it wrapped round to 0, the
    // message would be the one about a positive doc.
    for (const char* uri : {"quirewell://doc/1/info/", "quirewell://doc/x/info", "quirewell://doc/1/page/0x1/text",
                            "quirewell://doc/1", "quirewell://doc//info", "quirewell://docs/1/info",
                            "file:///etc/passwd", "quirewell://doc/1/page/1/pdf", "quirewell://doc/-1/info",
                            "quirewell://doc/18446744073709551616/info"}) {
        const RpcError e = refusal("resources/read", {{"uri", uri}});
        EXPECT_EQ(e, (RpcError{-32602, fmt::format("unknown resource {}", uri)}));
    }
    // These URIs are well formed, so the refusal comes from the check of the id itself, with a
    // message of its own for an id that is not open and for 0.
    EXPECT_EQ(refusal("resources/read", {{"uri", "quirewell://doc/9/info"}}),
              (RpcError{-32602, "no open document with id 9 (see doc_list)"}));
    EXPECT_EQ(refusal("resources/read", {{"uri", "quirewell://doc/0/info"}}), (RpcError{-32602, "doc must be positive"}));
}

}  // namespace
}  // namespace qw::automation::mcp
