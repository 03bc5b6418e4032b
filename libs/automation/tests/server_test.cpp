/*
 * Tests the server from the outside, by calling tools by name, and in places through its argument
 * helpers and its session. Each test gets a scratch folder with a subfolder that the server is
 * confined to, so files beside that subfolder serve as paths outside the allowed area. Documents
 * are opened, edited, saved and closed by id, and the tests compare the JSON summaries, the exact
 * error texts and the bytes on disk. Ids start at 1 for each test, which many calls rely on.
 * Checks that need qpdf or pdfsig run only where these tools are installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/fixtures.hpp"
#include "../../sign/tests/signing_fixtures.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/automation/tools.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
using test::pages_pdf;

std::string slurp(const fs::path& path) { return testing::read_file(path.string()); }

using test::run_status;

std::string message(const ToolError& error) { return error.fmt(); }

// A server confined to DIR/r with a few files written there.
class ServerTest : public ::testing::Test {
protected:
    // The server's root is one level below the scratch folder, so a file written directly into dir
    // exists but is out of bounds. a.pdf has three pages and no title, five.pdf has five pages and
    // a title; the tests count on these numbers.
    void SetUp() override {
        dir = test::scratch_folder("qw-server");
        root = dir / "r";
        fs::create_directories(root);
        server.root = root;
        put("a.pdf", pages_pdf(3));
        put("five.pdf", pages_pdf(5, "<< /Title (Five) >>"));
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string& name, const std::string& data) { testing::write_file((root / name).string(), data); }

    // Passes an error on unchanged, so that tests can look at its text. A success must consist of
    // exactly one item; if that item is not structured JSON, the caller gets null.
    Result<json> call(std::string_view tool, json args) {
        auto result = server.call_tool(tool, std::move(args));
        if (!result) return std::unexpected(result.error());
        EXPECT_EQ(result->items.size(), 1u);
        const json* value = result->structured();
        return value ? *value : json();
    }

    // A failure is recorded but does not stop the test: the caller gets null and goes on. The
    // password key is added only when a password is given, so the call without one is tested as
    // such.
    json open(const std::string& path, std::optional<std::string> password = std::nullopt) {
        json args{{"path", path}};
        if (password) args["password"] = *password;
        auto opened = call("doc_open", args);
        EXPECT_TRUE(opened) << (opened ? "" : message(opened.error()));
        return opened ? *opened : json();
    }

    fs::path dir, root;
    Server server;
};

TEST_F(ServerTest, OpenGivesSummaryAndIdsAreNeverReused) {
    const json a = open("a.pdf");
    // The whole object is compared, so a new, missing or renamed key fails here. The path is the
    // full one although a relative one was passed.
    EXPECT_EQ(a, (json{{"doc", 1}, {"name", "a.pdf"}, {"path", (root / "a.pdf").string()}, {"pages", 3},
                       {"dirty", false}, {"editable", true}, {"read_only_reason", nullptr}, {"encrypted", false},
                       {"undo", nullptr}, {"redo", nullptr}}));
    EXPECT_EQ(open("a.pdf")["doc"], 2);  // the same file twice: two documents
    EXPECT_EQ(call("doc_close", {{"doc", 2}}).value(), (json{{"closed", 2}}));
    // Id 2 is free again after the close, yet the next document gets 3. A client that still holds
    // the old id therefore gets an error and not somebody else's document.
    EXPECT_EQ(open("five.pdf")["doc"], 3);
    // Null arguments are accepted by a tool that requires none.
    const json list = call("doc_list", nullptr).value();
    ASSERT_EQ(list["documents"].size(), 2u);
    EXPECT_EQ(list["documents"][1]["name"], "five.pdf");
}

TEST_F(ServerTest, LookupAndPageArguments) {
    open("five.pdf");
    open("a.pdf");
    // value() throws if the close failed, which ends the test. Id 2 is then one that existed but
    // is no longer open.
    call("doc_close", {{"doc", 2}}).value();
    struct Case {
        const char* what;
        json args;
        std::string expected;
    };
    // The document with id 1 has 5 pages. A position may be one past the last page, to append, so
    // 6 is allowed and 7 is not. 3.0 is refused although it is whole, because it is not an integer
    // in JSON. 9223372036854775808 is 2^63, one more than a signed 64-bit number can hold.
    const Case cases[] = {
        {"pages", {{"doc", 0}, {"pages", {1}}}, "doc must be positive"},
        {"pages", {{"doc", -1}, {"pages", {1}}}, "doc must be positive"},
        {"pages", {{"doc", 2}, {"pages", {1}}}, "no open document with id 2 (see doc_list)"},
        {"pages", {{"doc", 1}, {"pages", {2, 9}}}, "page 9 is out of range: the document has 5 pages"},
        {"pages", {{"doc", 1}, {"pages", json::array()}}, "pages must list at least one page"},
        {"pages", {{"doc", 1}}, "missing argument pages"},
        {"page", {{"doc", 1}, {"page", 6}}, "page 6 is out of range: the document has 5 pages"},
        {"page", {{"doc", 1}, {"page", 3.0}}, "page must be an integer"},
        {"at", {{"doc", 1}, {"at", 7}}, "at must be between 1 and 6 (the document has 5 pages)"},
        {"doc", {{"doc", json::parse("9223372036854775808")}}, "doc must be an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const std::string what = c.what;
        std::string got;
        // The helpers are called directly, since the texts are theirs; what selects the one that
        // the row is about.
        if (what == "pages") got = message(server.pages_arg(c.args).error());
        if (what == "page") got = message(server.page_arg(c.args).error());
        if (what == "at") got = message(server.position_arg(c.args, "at").error());
        if (what == "doc") got = message(server.document(c.args).error());
        EXPECT_EQ(got, c.expected);
    }
    // Page numbers become indexes from 0, and neither order nor duplicates are touched: 3, 3, 1
    // gives 2, 2, 0. Callers that need distinct pages must see to that themselves.
    EXPECT_EQ(server.pages_arg({{"doc", 1}, {"pages", {3, 3, 1}}}).value(), (std::vector<std::size_t>{2, 2, 0}));
    EXPECT_EQ(server.position_arg({{"doc", 1}, {"to", 6}}, "to").value(), 5u);
    EXPECT_EQ(server.page_arg({{"doc", 1}, {"page", 5}}).value(), 4u);
}

TEST_F(ServerTest, DispatcherRoutesAfterItsChecks) {
    struct Case {
        const char* tool;
        const char* args;
        ToolError expected;
    };
    // The rows show the order of the checks. Arguments that are no object are refused even for a
    // tool that does not exist. Tool names are case sensitive. Of two unknown arguments, aaa is
    // named although zzz was written first. Null counts as missing for a required argument. An id
    // that is not open is a failure of the call and not an invalid argument.
    const Case cases[] = {
        {"doc_open", "[]", ToolError::invalid("arguments must be a JSON object")},
        {"nope", "[]", ToolError::invalid("arguments must be a JSON object")},
        {"Doc_Open", "{}", ToolError::unknown_tool("Doc_Open")},
        {"doc_info", R"({"doc": 1, "zzz": 1, "aaa": 1})",
         ToolError::invalid("doc_info: unknown argument aaa (expected: doc)")},
        {"doc_info", R"({"doc": null})", ToolError::invalid("doc_info: missing argument doc")},
        {"doc_info", R"({"doc": "1"})", ToolError::invalid("doc must be an integer")},
        {"doc_info", R"({"doc": 4})", ToolError::failed("no open document with id 4 (see doc_list)")},
        {"doc_open", R"({"path": "a.pdf", "password": 5})", ToolError::invalid("password must be a string")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        auto result = server.call_tool(c.tool, json::parse(c.args));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.expected);
    }
    // A catalogue tool without an implementation in this build is an unknown tool.
    for (const Tool& tool : tools::TOOLS) {
        // Tools that have a function in this build are left out, as they would really run.
        if (find_tool_function(tool.name)) continue;
        auto result = server.call_tool(tool.name, nullptr);
        // Two answers are fine here: an unknown tool, or an invalid argument when a required one
        // is missing from the null arguments. Success is not.
        if (!result && result.error().is_unknown_tool()) continue;
        ASSERT_FALSE(result) << tool.name;
        EXPECT_TRUE(result.error().is_invalid_argument()) << tool.name;  // a required argument checked first
    }
    // None of the refused calls may have left a document open.
    EXPECT_EQ(server.session.documents().size(), 0u);
}

TEST_F(ServerTest, OpeningFailuresQuoteTheirPaths) {
    put("junk.pdf", "not a pdf at all");
    fs::create_directories(root / "folder.pdf");
    // This file exists but lies beside the root, whereas ../y.pdf does not exist at all. The two
    // get different messages.
    testing::write_file((dir / "x.pdf").string(), pages_pdf(1));
    struct Case {
        const char* path;
        std::string expected;
    };
    // The outside and missing cases quote the path as it was passed, the folder case quotes the
    // full one.
    const Case cases[] = {
        {"../x.pdf", fmt::format("../x.pdf is outside the allowed directory {}", root.string())},
        {"../y.pdf", "../y.pdf: No such file or directory (os error 2)"},
        {"missing.pdf", "missing.pdf: No such file or directory (os error 2)"},
        {"folder.pdf", fmt::format("{}: Is a directory (os error 21)", (root / "folder.pdf").string())},
    };
    for (const Case& c : cases) {
        auto opened = call("doc_open", {{"path", c.path}});
        ASSERT_FALSE(opened) << c.path;
        EXPECT_EQ(message(opened.error()), c.expected);
    }
    auto junk = call("doc_open", {{"path", "junk.pdf"}});
    ASSERT_FALSE(junk);
    // Only the start is compared, as the rest is the reader's own description of the damage.
    EXPECT_TRUE(message(junk.error()).starts_with("the file is not a readable PDF: ")) << message(junk.error());
    EXPECT_EQ(server.session.documents().size(), 0u);
}

// A file beyond what the page interpreter reads (a real file made sparse to 2.5 GiB) is refused as
// a limit before anything reads it whole, and the server keeps the documents it holds.
TEST_F(ServerTest, FilesOverTwoGigabytesAreRefusedAndTheServerGoesOn) {
    put("small.pdf", pages_pdf(2));
    put("big.pdf", pages_pdf(2));
    const json kept = open("small.pdf");
    // 2500 << 20 is 2621440000, more than a 32-bit signed int can hold, so the constant is
    // unsigned 64-bit.
    fs::resize_file(root / "big.pdf", 2500ull << 20);
    auto refused = call("doc_open", {{"path", "big.pdf"}});
    // The file is removed before the first ASSERT, which would leave the test at once.
    fs::remove(root / "big.pdf");
    ASSERT_FALSE(refused);
    EXPECT_EQ(message(refused.error()), "the file is too large to open: 2621440000 bytes, the most is 2147483647 (2 GiB)");
    // The cause is checked as well as the text, so that callers can tell a limit from a damaged
    // file.
    const auto* failed = std::get_if<ToolError::Failed>(&refused.error().value);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->cause, engine::Cause::Limit);
    const json listed = call("doc_list", json::object()).value();
    ASSERT_EQ(listed["documents"].size(), 1u);
    EXPECT_EQ(listed["documents"][0]["doc"], kept["doc"]);
}

TEST_F(ServerTest, UnsavedDocumentsMustBeSavedOrDiscarded) {
    // A document made from bytes and not from a file: it has a name but no path, and it counts as
    // changed from the start.
    const auto id = open_new_unsaved(server, "made.pdf", testing::shared(pages_pdf(2)));
    ASSERT_TRUE(id);
    const json summary = call("doc_list", json::object()).value()["documents"][0];
    EXPECT_EQ(summary["path"], nullptr);
    EXPECT_EQ(summary["dirty"], true);
    EXPECT_EQ(summary["name"], "made.pdf");

    EXPECT_EQ(message(call("doc_save", {{"doc", *id}}).error()), "the document has never been saved: pass a path");
    const std::string unsaved = "the document has unsaved changes: save it with doc_save, or pass discard_changes: true";
    // Leaving out discard_changes is the same as false. Any other type is an error and never taken
    // for consent to lose the changes.
    EXPECT_EQ(message(call("doc_close", {{"doc", *id}}).error()), unsaved);
    EXPECT_EQ(message(call("doc_close", {{"doc", *id}, {"discard_changes", false}}).error()), unsaved);
    EXPECT_EQ(message(call("doc_close", {{"doc", *id}, {"discard_changes", "yes"}}).error()),
              "discard_changes must be true or false");
    EXPECT_EQ(call("doc_close", {{"doc", *id}, {"discard_changes", true}}).value(), (json{{"closed", *id}}));

    // A clean document closes whatever the flag says.
    const json a = open("a.pdf");
    // The value "yes" was refused above for its type. Here it passes, because the flag is not
    // looked at when there is nothing to lose.
    EXPECT_EQ(call("doc_close", {{"doc", a["doc"]}, {"discard_changes", "yes"}}).value(), (json{{"closed", a["doc"]}}));
}

TEST_F(ServerTest, ProducedPdfsAreWrittenOpenedOrCounted) {
    const std::string pdf = pages_pdf(2);
    struct Case {
        json args;
        bool written, opened;
    };
    // Without out and open the result is opened as a new document; with out it is written and not
    // opened unless open is true; with open false and no out, only the number of bytes comes back.
    // The folder sub does not exist beforehand, so writing has to create it.
    const Case cases[] = {
        {{{"out", "sub/out.pdf"}}, true, false},
        {json::object(), false, true},
        {{{"open", false}}, false, false},
        {{{"out", "both.pdf"}, {"open", true}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        // Opened results stay in the session from row to row, so the count is compared with the
        // one just before the call.
        const std::size_t before = server.session.documents().size();
        const json out = server.emit_result(c.args, "made.pdf", testing::shared(pdf)).value();
        EXPECT_EQ(out["bytes"], pdf.size());
        EXPECT_EQ(out.contains("path"), c.written);
        if (c.written) {
            EXPECT_EQ(slurp(out["path"].get<std::string>()), pdf);
        }
        EXPECT_EQ(out.contains("document"), c.opened);
        EXPECT_EQ(server.session.documents().size(), before + (c.opened ? 1 : 0));
        if (c.opened) {
            // Even a result that was also written to a file is opened as an unsaved document.
            EXPECT_EQ(out["document"]["dirty"], true);
        }
    }
    EXPECT_EQ(message(server.emit_result({{"out", "new/../../x.pdf"}}, "x", testing::shared(pdf)).error()),
              "new/../../x.pdf: '..' is not allowed here");
    // A type error of "open" leaves the file already written.
    EXPECT_EQ(message(server.emit_result({{"out", "kept.pdf"}, {"open", 1}}, "x", testing::shared(pdf)).error()),
              "open must be true or false");
    // The file is written before open is read, so a caller that sees this error must expect the
    // file to be there.
    EXPECT_TRUE(fs::exists(root / "kept.pdf"));
}

TEST_F(ServerTest, InfoShowsReportSummaryAndSecurity) {
    const json a = open("five.pdf");
    const json info = call("doc_info", {{"doc", a["doc"]}}).value();
    EXPECT_EQ(info["security"], (json{{"protected", false}}));
    // doc_info repeats the summary that doc_open gave, so for an unchanged document the two are
    // equal.
    EXPECT_EQ(info["document"], a);
    EXPECT_EQ(info["title"], "Five");
    EXPECT_EQ(info["pages"].size(), 5u);
    EXPECT_EQ(info["repairs"], json::array());
    EXPECT_TRUE(info.contains("pdf_version"));
}

// Files encrypted by an independent tool: the permissions as the user and as the owner see them.
TEST_F(ServerTest, InfoOfEncryptedFiles) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const fs::path plain = root / "plain.pdf";
    put("plain.pdf", pages_pdf(2));
    // The arguments are the user password, the owner password and the key length. Low-quality
    // printing is the one restriction asked for.
    ASSERT_EQ(run_status(fmt::format("qpdf --encrypt user owner 256 --print=low -- {} {}", plain.string(),
                                     (root / "low.pdf").string())),
              0);
    const json user = open("low.pdf", "user");
    const json as_user = call("doc_info", {{"doc", user["doc"]}}).value()["security"];
    EXPECT_EQ(as_user["protected"], true);
    EXPECT_EQ(as_user["printing"], "low");
    EXPECT_EQ(as_user["opened_as_owner"], false);
    EXPECT_EQ(user["encrypted"], true);

    // The same file is opened a second time, now with the owner password, which lifts the
    // restriction: printing goes from "low" to "high" and the other permissions are true.
    const json owner = open("low.pdf", "owner");
    const json as_owner = call("doc_info", {{"doc", owner["doc"]}}).value()["security"];
    EXPECT_EQ(as_owner["printing"], "high");
    EXPECT_EQ(as_owner["opened_as_owner"], true);
    for (const char* key : {"modify", "assemble", "copy", "annotate", "fill_forms", "accessibility"})
        EXPECT_EQ(as_owner[key], true) << key;

    auto no_password = call("doc_open", {{"path", "low.pdf"}});
    ASSERT_FALSE(no_password);
    // A missing password and a wrong one give different messages, so a client knows whether to ask
    // for the first time or again.
    EXPECT_EQ(message(no_password.error()), "the document is protected by a password");
    auto wrong = call("doc_open", {{"path", "low.pdf"}, {"password", "nope"}});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(message(wrong.error()), "the password is incorrect");
}

TEST_F(ServerTest, SaveIncrementallyOrRewritten) {
    const json a = open("a.pdf");
    // The bytes are read before the edit is saved, as the save replaces the file.
    const std::string before = slurp(root / "a.pdf");
    const json edited = server.apply_edit({{"doc", 1}}, engine::EditOp{engine::SetInfo{"Title", "Edited"}}).value();
    EXPECT_EQ(edited["dirty"], true);
    EXPECT_FALSE(edited["undo"].is_null());

    // Without a path or full, a changed document is saved to its own file by appending, which the
    // comparison of the first before.size() bytes proves.
    const json saved = call("doc_save", {{"doc", 1}}).value();
    EXPECT_EQ(saved["incremental"], true);
    EXPECT_EQ(saved["path"], (root / "a.pdf").string());
    EXPECT_EQ(saved["document"]["dirty"], false);
    const std::string after = slurp(root / "a.pdf");
    EXPECT_EQ(saved["bytes"], after.size());
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);  // the old bytes first

    // A save to another path writes the file anew by default, and the document then belongs to the
    // new path: its name and path change with it.
    const json copy = call("doc_save", {{"doc", 1}, {"path", "copies/full.pdf"}}).value();
    EXPECT_EQ(copy["incremental"], false);
    EXPECT_EQ(copy["document"]["name"], "full.pdf");
    EXPECT_EQ(copy["document"]["path"], (root / "copies" / "full.pdf").string());
    // The same target written differently is still the document's own file.
    EXPECT_EQ(call("doc_save", {{"doc", 1}, {"path", "copies//full.pdf"}}).value()["incremental"], true);
    EXPECT_EQ(message(call("doc_save", {{"doc", 1}, {"path", "../out.pdf"}}).error()),
              fmt::format("../out.pdf is outside the allowed directory {}", root.string()));
    // The value is refused for its type, although a boolean would have been fine.
    EXPECT_EQ(message(call("doc_save", {{"doc", 1}, {"full", "no"}}).error()), "full must be true or false");

    if (testing::have_tool("qpdf")) {
        EXPECT_EQ(run_status("qpdf --check " + (root / "a.pdf").string()), 0);
        EXPECT_EQ(run_status("qpdf --check " + (root / "copies" / "full.pdf").string()), 0);
    }
    // Saves use temporary files with this mark in their name. After a run with both good and
    // refused saves, none may be left anywhere below the root.
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().find("quirewell-tmp") != std::string::npos)
            leftovers.push_back(entry.path());
    EXPECT_TRUE(leftovers.empty());
}

// A file the editor cannot parse still opens for viewing; its own bytes can be saved, nothing else.
TEST_F(ServerTest, ReadOnlyDocumentsSaveTheirBytesUnchanged) {
    // The loader is replaced before the file is opened and fails for any input. The PDF itself is
    // in order, so viewing works and only editing is lost.
    server.session.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error::syntax("damaged beyond editing", 0));
    };
    const json doc = open("a.pdf");
    EXPECT_EQ(doc["editable"], false);
    ASSERT_TRUE(doc["read_only_reason"].is_string());
    EXPECT_EQ(doc["undo"], nullptr);
    EXPECT_EQ(doc["redo"], nullptr);
    EXPECT_EQ(call("doc_info", {{"doc", doc["doc"]}}).value()["security"], (json{{"protected", false}}));

    const std::string before = slurp(root / "a.pdf");
    const json own = call("doc_save", {{"doc", doc["doc"]}}).value();
    // Saving to its own file counts as incremental, with nothing to append, so the file stays the
    // same to the byte.
    EXPECT_EQ(own["incremental"], true);
    EXPECT_EQ(slurp(root / "a.pdf"), before);
    // Another path means a rewrite by default, which needs the parsed document. With full set to
    // false the bytes are copied as they are, which works without it.
    EXPECT_EQ(message(call("doc_save", {{"doc", doc["doc"]}, {"path", "copy.pdf"}}).error()),
              fmt::format("this document can't be edited: {}", doc["read_only_reason"].get<std::string>()));
    EXPECT_EQ(call("doc_save", {{"doc", doc["doc"]}, {"path", "copy.pdf"}, {"full", false}}).value()["incremental"], true);
    EXPECT_EQ(slurp(root / "copy.pdf"), before);
}

TEST_F(ServerTest, SignedFilesAreOnlySavedIncrementally) {
    const auto signed_bytes = sign::test::sign_bytes(sign::test::to_vector(sign::test::two_pages()),
                                                     sign::test::request());
    put("signed.pdf", std::string(signed_bytes.begin(), signed_bytes.end()));
    const json doc = open("signed.pdf");
    // The default for a new path is a rewrite, which would move the bytes that the signature
    // covers. It is refused before anything is written, as the missing file shows.
    EXPECT_EQ(message(call("doc_save", {{"doc", doc["doc"]}, {"path", "rewritten.pdf"}}).error()),
              "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)");
    EXPECT_FALSE(fs::exists(root / "rewritten.pdf"));

    const json kept = call("doc_save", {{"doc", doc["doc"]}, {"path", "kept.pdf"}, {"full", false}}).value();
    EXPECT_EQ(kept["incremental"], true);
    const std::string written = slurp(root / "kept.pdf");
    // The signed bytes must come first and unchanged, since a signature is computed over exact
    // byte ranges of the file.
    EXPECT_EQ(written.substr(0, signed_bytes.size()), std::string(signed_bytes.begin(), signed_bytes.end()));
    if (testing::have_tool("pdfsig")) {
        // Error output is joined to the report, so that a failure message shows it.
        const std::string report = testing::command_output("pdfsig " + (root / "kept.pdf").string() + " 2>&1");
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace qw::automation
