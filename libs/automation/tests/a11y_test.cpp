/*
 * Drives the accessibility, PDF/A, comparison and office-export tools with JSON arguments and
 * checks their results, error texts, written files and undo entries. The tests build small PDFs in
 * memory, open them in the fixture's server session to get a document id, and pass that id to
 * named tool calls. `ok` is used where a call has to succeed, and `call` where the error itself is
 * looked at. The session and the scratch folder that serves as the server's root are the state the
 * steps of a test share. Several tables put two faults into one call, so the expected text also
 * pins which check runs first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../../engine/tests/text_pages.hpp"
#include "quirewell/test_support/automation/fixtures.hpp"
#include "quirewell/test_support/automation/tool_calls.hpp"
#include "accessibility/a11y.hpp"
#include "compare/compare_tools.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
using engine::testing::have_tool;
using engine::testing::run_capture;
using engine::testing::text_at;

// /Length counts the content bytes alone; the line break before endstream is not part of it.
// Content of 5 bytes gives /Length 5.
std::string stream(std::string_view content) {
    return fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content);
}

// One tagged page, 400 x 200 turned a quarter: figure 6 draws an image over (50 60)-(250 160).
std::string tagged_pdf() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // /StructParents 0 is the key into the parent tree in object 9. Its entry 0 is an array
    // indexed by MCID, so MCID 0 on this page leads back to the figure in object 6.
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Rotate 90 /Contents 4 0 R /StructParents 0 "
             "/Resources << /XObject << /Im 8 0 R >> >> >>");
    // An image fills the unit square, and the matrix scales it by 200 x 100 and moves it to (50
    // 60), so its far corner is (250 160). The BDC/EMC pair ties the drawing to MCID 0.
    b.add(4, stream("/Figure << /MCID 0 >> BDC q 200 0 0 100 50 60 cm /Im Do Q EMC"));
    b.add(5, "<< /Type /StructElem /S /Document /P 7 0 R /K 6 0 R >>");
    // /K 0 is the MCID used in the page content. The tools name a figure by its object number, so
    // this one is figure 6, and a changed number here has to be changed in the tests too.
    b.add(6, "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K 0 >>");
    b.add(7, "<< /Type /StructTreeRoot /K [5 0 R] /ParentTree 9 0 R >>");
    // The image data is the single byte \x80, which fits one 8-bit grey pixel and /Length 1.
    b.add(8, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
             "/Length 1 >>\nstream\n\x80\nendstream");
    b.add(9, "<< /Nums [0 [6 0 R]] >>");
    return b.build();
}

// Lines of Helvetica text, `per_page` lines to a Letter page.
std::string text_pdf(const std::vector<std::string>& lines, std::size_t per_page = 50) {
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % per_page == 0) pages.emplace_back();
        // Lines stand 14 points apart. With 50 to a page the last baseline is 760 - 14 * 49 = 74,
        // still on the 792-point page.
        pages.back() += text_at(40, 760 - 14.0 * static_cast<double>(i % per_page), lines[i]) + "\n";
    }
    return engine::testing::pages_pdf(pages, "", "0 0 612 792");
}

std::string message(const ToolError& error) { return error.fmt(); }

// Gives each test its own scratch folder and makes it the server's root, so relative paths in tool
// arguments resolve there and TearDown removes whatever the tools wrote.
class A11yTools : public test::ToolCallTest {
protected:
    void SetUp() override {
        dir = test::scratch_folder("qw-a11y");
        server.root = dir;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A failed open is recorded without stopping the test, and 0 is returned in place of an id.
    // The bytes come from memory, so `name` is just the document's file name and needs no file in
    // the folder.
    engine::DocId open(const std::string& pdf, std::string name = "doc.pdf") {
        auto id = open_document_guarded(server.session, std::move(name), std::nullopt, engine::testing::shared(pdf));
        EXPECT_TRUE(id.has_value());
        return id ? *id : 0;
    }

    // The id must belong to an open document that has an edit state, as both are dereferenced
    // directly. Tests compare the depth before and after a call to show whether it edited the
    // document.
    std::size_t undo_depth(engine::DocId id) { return server.session.find(id)->edit_state()->undo.size(); }

    fs::path dir;
};

// Statuses of the 32 results, in order, as one string of initials.
std::string statuses(const json& result) {
    std::string out;
    // The initials p, f, m and s (passed, failed, manual, skipped) differ, so one character is
    // enough to tell the statuses apart.
    for (const json& r : result["results"]) out += r["status"].get<std::string>()[0];
    return out;
}

TEST_F(A11yTools, CheckOptionsPickTheRules) {
    const engine::DocId id = open(test::pages_pdf(2));
    const std::string all_skipped(32, 's');
    // Rule 7, color contrast, is left out unless `all` is true. An empty list selects nothing,
    // unlike an absent one. Repeated rules count once, and rules and categories together must both
    // match: title is in neither tables nor lists, so just rule 24 is left. Naming pages doesn't
    // change which rules are checked.
    const struct {
        json args;
        std::string not_skipped;  // rules (by number) that are checked
    } cases[] = {
        {json::object(), "0-6,8-31"},
        {{{"all", true}}, "0-31"},
        {{{"all", false}}, "0-6,8-31"},
        {{{"rules", json::array()}}, ""},
        {{{"categories", json::array()}}, ""},
        {{{"categories", {"tables"}}}, "24-28"},
        {{{"rules", {"tagged-pdf", "tagged-pdf", "color-contrast"}}, {"all", true}}, "2,7"},
        {{{"rules", {"title", "table-rows"}}, {"categories", {"tables", "lists"}}}, "24"},
        {{{"categories", {"document"}}, {"pages", {2}}}, "0-6"},
    };
    // Turns a rule list into a 32-character pattern: "0-6,8-31" puts '?' at 0 to 6 and 8 to 31 and
    // leaves 's' at 7. An empty list never enters the loop and stays all skipped.
    const auto expand = [](std::string_view spec) {
        std::string want(32, 's');
        for (std::size_t at = 0; at < spec.size();) {
            std::size_t end = spec.find(',', at);
            // The last part has no comma after it, so it runs to the end of the text; `at` then
            // becomes size + 1 and the loop ends.
            if (end == std::string_view::npos) end = spec.size();
            const std::string part(spec.substr(at, end - at));
            const auto dash = part.find('-');
            const int from = std::stoi(part.substr(0, dash));
            // A single number is a range of one: "24" gives from = to = 24.
            const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
            for (int i = from; i <= to; ++i) want[static_cast<std::size_t>(i)] = '?';
            at = end + 1;
        }
        return want;
    };
    for (const auto& c : cases) {
        json args = c.args;
        args["doc"] = id;
        SCOPED_TRACE(args.dump());
        const json result = ok("accessibility_check", args);
        ASSERT_EQ(result["results"].size(), 32u);
        const std::string want = expand(c.not_skipped);
        const std::string got = statuses(result);
        for (std::size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(result["results"][i]["rule"], std::string(qw::a11y::RULES[i].id));
            // Just skipped or not skipped is compared. '?' stands for whichever of the other
            // statuses the rule gives on this document.
            EXPECT_EQ(got[i] == 's', want[i] == 's') << "rule " << i;
        }
        // The four counts have to add up to 32, so a rule that was counted twice or left out would
        // show here.
        EXPECT_EQ(result["passed"].get<int>() + result["failed"].get<int>() + result["manual"].get<int>() +
                      result["skipped"].get<int>(),
                  32);
        EXPECT_EQ(result["skipped"], std::count(want.begin(), want.end(), 's'));
    }
    const json everything = ok("accessibility_check", {{"doc", id}, {"all", true}});
    // Asking for the contrast rule gives "manual", neither a pass nor a failure; without `all` the
    // same entry is "skipped".
    EXPECT_EQ(everything["results"][7]["status"], "manual");
    EXPECT_EQ(everything["results"][7]["category"], "document");
    EXPECT_EQ(everything["results"][7]["name"], "Color contrast");
    const json plain = ok("accessibility_check", {{"doc", id}});
    EXPECT_EQ(plain["results"][7]["status"], "skipped");
    // An untagged document fails "Tagged PDF" with a finding on no page.
    EXPECT_EQ(plain["results"][2]["status"], "failed");
    // Stops the test here if there are no findings, since the next line reads the first one.
    ASSERT_FALSE(plain["results"][2]["findings"].empty());
    EXPECT_TRUE(plain["results"][2]["findings"][0]["page"].is_null());
}

// No document 99 is open, so a row with that id and a bad argument shows that names and types are
// checked before the document is looked up. Page ranges depend on the page count, so those rows
// use the real id.
TEST_F(A11yTools, CheckArgumentErrorsComeBeforeTheDocument) {
    const engine::DocId id = open(test::pages_pdf(2));
    const struct {
        json args;
        std::string text;
        // Tells the two kinds of error apart: an id that isn't open is not an invalid argument,
        // while a negative id or a page out of range is.
        bool invalid;
    } cases[] = {
        {{{"doc", 99}, {"rules", {"Title"}}}, "unknown rule \"Title\"", true},
        {{{"doc", 99}, {"all", "yes"}}, "all must be true or false", true},
        {{{"doc", 99}, {"rules", "title"}}, "rules must be an array of strings", true},
        {{{"doc", 99}, {"rules", {1}}}, "rules must be an array of strings", true},
        {{{"doc", 99}, {"categories", {"Tables"}}}, "unknown category \"Tables\"", true},
        {{{"doc", 99}, {"categories", {"tables", "x\"y"}}}, "unknown category \"x\\\"y\"", true},
        {{{"doc", 99}, {"pages", {"a"}}}, "pages must be an array of integers", true},
        {{{"doc", 99}, {"pages", {1}}}, "no open document with id 99 (see doc_list)", false},
        {{{"doc", 99}}, "no open document with id 99 (see doc_list)", false},
        {{{"doc", -1}}, "doc must be positive", true},
        {{{"doc", id}, {"pages", {3}}}, "page 3 is out of range: the document has 2 pages", true},
        {{{"doc", id}, {"pages", {0}}}, "page numbers start at 1 (got 0)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto result = call("accessibility_check", c.args);
        ASSERT_FALSE(result);
        EXPECT_EQ(message(result.error()), c.text);
        EXPECT_EQ(result.error().is_invalid_argument(), c.invalid);
    }
}

TEST_F(A11yTools, DocumentsWithoutAModelAreRefusedOrEmpty) {
    // The hook makes every load fail with a wrong-password error, so it must be set before the
    // document is opened. Opening still gives an id, but the document isn't editable and has no
    // model to check.
    server.session.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    const engine::DocId id = open(test::pages_pdf(1));
    ASSERT_FALSE(server.session.find(id)->editable());
    for (std::string_view tool : {"accessibility_check", "accessibility_report", "pdfa_verify"}) {
        SCOPED_TRACE(tool);
        json args{{"doc", id}};
        // The report also needs a path. With one given, the refusal can't be put down to a missing
        // argument.
        if (tool == "accessibility_report") args["path"] = "r.html";
        auto result = call(tool, args);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is_failed());
        EXPECT_EQ(message(result.error()), "the document can't be read for checking");
    }
    // A refused report must leave no file behind.
    EXPECT_FALSE(fs::exists(dir / "r.html"));
    // Listing figures is the exception: without a model it answers with an empty list, not an
    // error.
    EXPECT_EQ(ok("accessibility_figures", {{"doc", id}}), (json{{"count", 0}, {"figures", json::array()}}));
}

TEST_F(A11yTools, ReportIsWrittenAfterTheCheck) {
    // The angle brackets are there for the HTML below, where the name has to appear as
    // &lt;Report&gt;.
    const engine::DocId id = open(test::pages_pdf(2), "Quarterly <Report>.pdf");
    // The fixed time is exactly midnight UTC, so a date formatted in a zone west of Greenwich
    // would come out a day early and fail the search below.
    server.session.hooks.clock = [] { return std::int64_t{1741305600}; };  // 2025-03-07
    const json result = ok("accessibility_report", {{"doc", id}, {"path", "out/report.html"}});
    EXPECT_EQ(result["path"], (dir / "out/report.html").string());
    json check = ok("accessibility_check", {{"doc", id}});
    // The report's result is the check's result plus the path. Adding the path to a separate check
    // must make the two equal.
    check["path"] = result["path"];
    EXPECT_EQ(result, check);
    // The test never makes the folder "out", so reading the file also shows that the tool creates
    // missing folders.
    const std::string html = testing::read_file((dir / "out/report.html").string());
    EXPECT_NE(html.find("2025-03-07"), std::string::npos);
    EXPECT_NE(html.find("Quarterly &lt;Report&gt;.pdf"), std::string::npos);
    if (have_tool("xmllint")) {
        // Starting from -1 means a run that never sets the status fails the test instead of
        // passing as 0.
        int status = -1;
        run_capture(fmt::format("xmllint --html --noout '{}' 2>&1", (dir / "out/report.html").string()), &status);
        EXPECT_EQ(status, 0);
    }

    // The tool itself: the check runs before the path is read.
    auto missing = accessibility_report(server, {{"doc", id}, {"rules", {"Title"}}});
    EXPECT_EQ(message(missing.error()), "unknown rule \"Title\"");
    // With good rules the same call gets as far as the path, and the missing argument is reported.
    missing = accessibility_report(server, {{"doc", id}});
    EXPECT_EQ(message(missing.error()), "missing argument path");
    // This path leads one level above the root. It has to be refused, and the parent folder is
    // checked because that is where the file would have landed.
    auto outside = call("accessibility_report", {{"doc", id}, {"path", "../escape.html"}});
    ASSERT_FALSE(outside);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.html"));
}

TEST_F(A11yTools, FiguresAndAlternateText) {
    const engine::DocId id = open(tagged_pdf());
    // Figure rectangles are in displayed space, with y running down from the top. After a quarter
    // turn clockwise, displayed x is the page's y and displayed y is the page's x, so (50 60)-(250
    // 160) becomes {60, 50, 160, 250}.
    const json listed = ok("accessibility_figures", {{"doc", id}});
    ASSERT_EQ(listed["count"], 1);
    // (50 60)-(250 160) on a 400 x 200 box turned 90 degrees, displayed 200 x 400.
    EXPECT_EQ(listed["figures"][0], (json{{"alt", nullptr}, {"figure", 6}, {"page", 1}, {"rect", {60, 50, 160, 250}}}));

    // Spaces around the text are trimmed, and the answer is the updated figure list, so no second
    // call is needed to see the change.
    const json set = ok("accessibility_set_alt", {{"doc", id}, {"figure", 6}, {"alt", "  A chart "}});
    EXPECT_EQ(set["figures"][0]["alt"], "A chart");
    EXPECT_EQ(server.session.find(id)->edit_state()->undo.back().label, "Set alternate text");
    // Leaving out `alt` removes the text, which then reads as null and not as an empty string.
    const json cleared = ok("accessibility_set_alt", {{"doc", id}, {"figure", 6}});
    EXPECT_TRUE(cleared["figures"][0]["alt"].is_null());

    // Taken after the two edits above, so the comparison after the loop shows that refused calls
    // add no undo step.
    const std::size_t depth = undo_depth(id);
    // 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits, so it has to be
    // refused by range. 0 itself is a valid number that names no figure, and object 5 is the
    // Document element: a tag, but not a figure.
    const struct {
        json args;
        std::string text;
    } refused[] = {
        {{{"figure", -1}}, "figure must be a figure number from accessibility_figures"},
        {{{"figure", 4294967296}}, "figure must be a figure number from accessibility_figures"},
        {{{"figure", 1.5}}, "figure must be an integer"},
        {{{"figure", 6}, {"decorative", "yes"}}, "decorative must be true or false"},
        {{{"figure", 6}, {"alt", 5}}, "alt must be a string"},
        {{{"figure", 0}}, "object 0 is not a figure"},
        {{{"figure", 5}, {"alt", "x"}}, "object 5 is not a figure"},
    };
    for (const auto& c : refused) {
        json args = c.args;
        args["doc"] = id;
        SCOPED_TRACE(args.dump());
        auto result = call("accessibility_set_alt", args);
        ASSERT_FALSE(result);
        EXPECT_EQ(message(result.error()), c.text);
    }
    EXPECT_EQ(undo_depth(id), depth);

    // `decorative` wins over `alt`. The figure leaves the list altogether, so the count drops to
    // 0, and the undo label shows which of the two edits was made.
    const json decorative = ok("accessibility_set_alt", {{"doc", id}, {"figure", 6}, {"decorative", true}, {"alt", "ignored"}});
    EXPECT_EQ(decorative, (json{{"count", 0}, {"figures", json::array()}}));
    EXPECT_EQ(server.session.find(id)->edit_state()->undo.back().label, "Mark figure as decorative");

    // Without tags, setting a text is an error, but listing figures still succeeds with a count of
    // 0.
    const engine::DocId plain = open(test::pages_pdf(1));
    auto untagged = call("accessibility_set_alt", {{"doc", plain}, {"figure", 3}, {"alt", "x"}});
    EXPECT_EQ(message(untagged.error()), "the document has no tags");
    EXPECT_EQ(ok("accessibility_figures", {{"doc", plain}})["count"], 0);
}

TEST_F(A11yTools, AutomaticFixes) {
    const engine::DocId id = open(test::pages_pdf(1), "Annual.PDF");
    // The rule name is checked before the document and the value after it: "Title" with id 99
    // reports the rule, while a numeric value with id 99 reports the document. A language of
    // blanks counts as none given. A rule without a fix and a missing language are failures, not
    // invalid arguments.
    const struct {
        json args;
        std::string text;
        bool invalid;
    } refused[] = {
        {{{"rule", "bookmarks"}}, "\"Bookmarks\" has no automatic fix", false},
        {{{"rule", "table-cells"}}, "\"TH and TD\" has no automatic fix", false},
        {{{"rule", "primary-language"}, {"value", "   "}}, "give the document language (for example en-US)", false},
        {{{"rule", "primary-language"}}, "give the document language (for example en-US)", false},
        {{{"rule", "Title"}, {"doc", 99}}, "unknown rule \"Title\"", true},
        {{{"rule", 5}}, "rule must be a string", true},
        {{{"rule", "title"}, {"value", 5}}, "value must be a string", true},
        {{{"rule", "title"}, {"doc", 99}, {"value", 5}}, "no open document with id 99 (see doc_list)", false},
    };
    for (const auto& c : refused) {
        json args = c.args;
        // Rows that bring their own id keep it, and the others use the open document.
        if (!args.contains("doc")) args["doc"] = id;
        SCOPED_TRACE(args.dump());
        auto result = call("accessibility_fix", args);
        ASSERT_FALSE(result);
        EXPECT_EQ(message(result.error()), c.text);
        EXPECT_EQ(result.error().is_invalid_argument(), c.invalid);
    }
    // None of the refusals may have touched the document; the depths checked below count from this
    // zero.
    EXPECT_EQ(undo_depth(id), 0u);

    // The result lists all 32 rules even when one is asked for, so title is still found at index
    // 5.
    EXPECT_EQ(ok("accessibility_check", {{"doc", id}, {"rules", {"title"}}})["results"][5]["status"], "failed");
    // No value is given, so the title comes from the file name: "Annual.PDF" loses its extension,
    // whatever its case, and leaves "Annual".
    EXPECT_EQ(ok("accessibility_fix", {{"doc", id}, {"rule", "title"}}), (json{{"rule", "title"}, {"status", "passed"}}));
    const engine::OpenDocument& doc = *server.session.find(id);
    ASSERT_EQ(doc.edit_state()->undo.size(), 1u);
    EXPECT_EQ(doc.edit_state()->undo.back().label, "Set document title");
    EXPECT_EQ(doc.report().title, std::optional<std::string>("Annual"));

    // Spaces around the language don't keep the rule from passing.
    EXPECT_EQ(ok("accessibility_fix", {{"doc", id}, {"rule", "primary-language"}, {"value", " en-US "}}),
              (json{{"rule", "primary-language"}, {"status", "passed"}}));
    EXPECT_EQ(ok("accessibility_fix", {{"doc", id}, {"rule", "tab-order"}})["rule"], "tab-order");
    // Title, language and tab order are one undo step each: 1 + 1 + 1 = 3.
    EXPECT_EQ(undo_depth(id), 3u);
}

TEST_F(A11yTools, PdfaLevelsAndConversion) {
    const engine::DocId id = open(test::pages_pdf(2, "<< /Title (Plan) >>"));
    // An absent or null level means PDF/A-2b. Case and the separator are read loosely, so "pdf/a
    // 2b" is accepted and comes back as "PDF/A-2b". The row with level "4b" and id 99 shows that
    // the level is checked before the document.
    const struct {
        json args;
        std::string error;   // empty: accepted
        std::string level;
    } cases[] = {
        {json::object(), "", "PDF/A-2b"},
        {{{"level", nullptr}}, "", "PDF/A-2b"},
        {{{"level", "PDF/A-3B"}}, "", "PDF/A-3b"},
        {{{"level", "pdf/a 2b"}}, "", "PDF/A-2b"},
        {{{"level", "4b"}}, "unknown PDF/A level \"4b\" (2b or 3b)", ""},
        {{{"level", 2}}, "level must be a string", ""},
        {{{"level", "4b"}, {"doc", 99}}, "unknown PDF/A level \"4b\" (2b or 3b)", ""},
        {{{"doc", 99}}, "no open document with id 99 (see doc_list)", ""},
    };
    for (const auto& c : cases) {
        json args = c.args;
        if (!args.contains("doc")) args["doc"] = id;
        SCOPED_TRACE(args.dump());
        auto result = call("pdfa_verify", args);
        if (!c.error.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(message(result.error()), c.error);
            // Conversion must refuse the same arguments. Accepted rows go to pdfa_verify alone, so
            // nothing here changes the document.
            EXPECT_FALSE(call("pdfa_convert", args));
            continue;
        }
        ASSERT_TRUE(result) << message(result.error());
        EXPECT_EQ((*result)["level"], c.level);
    }
    EXPECT_EQ(undo_depth(id), 0u);

    // Kept for the end of the test, where undoing the conversion must bring back exactly this
    // answer.
    const json before = ok("pdfa_verify", {{"doc", id}});
    EXPECT_FALSE(before["compliant"]);
    EXPECT_EQ(before["declared"], (json{{"output_intents", json::array()}, {"pdfa", nullptr}, {"pdfua", nullptr}}));
    // An issue belongs to a page counted from 1 or to the whole document, in which case its page
    // is null.
    for (const json& issue : before["issues"]) EXPECT_TRUE(issue["page"].is_null() || issue["page"].get<int>() >= 1);

    const json converted = ok("pdfa_convert", {{"doc", id}});
    // The conversion's answer must equal a fresh verification, so it describes the document as it
    // now stands.
    EXPECT_EQ(converted, ok("pdfa_verify", {{"doc", id}}));
    EXPECT_EQ(converted["declared"]["pdfa"], "PDF/A-2b");
    EXPECT_EQ(converted["declared"]["output_intents"].size(), 1u);
    // Compliance has to agree with the issue list. The test doesn't demand that this document ends
    // up compliant.
    EXPECT_EQ(converted["compliant"], converted["issues"].empty());
    ASSERT_EQ(undo_depth(id), 1u);
    EXPECT_EQ(server.session.find(id)->edit_state()->undo.back().label, "Save as PDF/A-2b");
    // The conversion is a single undo step, so one undo has to take back the declaration and the
    // output intent together.
    ASSERT_TRUE(server.session.undo(id));
    EXPECT_EQ(ok("pdfa_verify", {{"doc", id}}), before);
}

TEST_F(A11yTools, PdfaDeclarationsAreRead) {
    // Part 1 with conformance A is reported as "PDF/A-1a", with the letter in lower case. The
    // pdfuaid part is reported as the number 1.
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
        "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" pdfaid:part=\"1\" pdfaid:conformance=\"A\" "
        "pdfuaid:part=\"1\"/></rdf:RDF></x:xmpmeta>";
    testing::PdfBuilder b = testing::PdfBuilder::minimal();
    // The second output intent has no identifier. It still takes its place in the list, as an
    // empty text after "sRGB".
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
             "/OutputConditionIdentifier (sRGB) >> << /Type /OutputIntent /S /GTS_PDFA1 >>] >>");
    b.add(4, fmt::format("<< /Type /Metadata /Subtype /XML /Length {} >>\nstream\n{}\nendstream", xmp.size(), xmp));
    const engine::DocId id = open(b.build());
    EXPECT_EQ(ok("pdfa_verify", {{"doc", id}})["declared"],
              (json{{"output_intents", {"sRGB", ""}}, {"pdfa", "PDF/A-1a"}, {"pdfua", 1}}));
}

// The newer version replaces a word, adds a line and drops the last page.
TEST_F(A11yTools, ComparingTwoVersions) {
    // Two lines to a page put "closing words here" alone on page 2. The words come to 4 + 4 + 3 =
    // 11 here and 4 + 4 + 4 = 12 in the newer version.
    const engine::DocId older =
        open(text_pdf({"The quick brown fox", "jumps over the dog", "closing words here"}, 2), "one.pdf");
    const engine::DocId newer =
        open(text_pdf({"The quick red fox", "a brand new line", "jumps over the dog"}), "two.pdf");

    const json same = ok("doc_compare", {{"doc", older}, {"other", older}});
    EXPECT_EQ(same, (json{{"changes", json::array()}, {"deleted", 0}, {"identical", true}, {"inserted", 0},
                          {"new_words", 11}, {"old_words", 11}, {"replaced", 0}, {"visual", json::array()}}));
    // With no differences there is nothing to mark, so no undo step is added either.
    EXPECT_EQ(ok("doc_compare_mark", {{"doc", older}, {"other", older}}), (json{{"comments", 0}}));
    EXPECT_EQ(undo_depth(older), 0u);

    // `doc` is the new side and `other` the old one; swapping them would turn the insertion into a
    // deletion.
    const json diff = ok("doc_compare", {{"doc", newer}, {"other", older}});
    EXPECT_FALSE(diff["identical"]);
    EXPECT_EQ(diff["old_words"], 11);
    EXPECT_EQ(diff["new_words"], 12);
    const json& changes = diff["changes"];
    ASSERT_EQ(changes.size(), 3u);
    // These count changes, not words: the four inserted words are one insertion and the three
    // deleted words one deletion.
    EXPECT_EQ(diff["replaced"], 1);
    EXPECT_EQ(diff["inserted"], 1);
    EXPECT_EQ(diff["deleted"], 1);
    EXPECT_EQ(changes[0]["kind"], "replaced");
    EXPECT_EQ(changes[0]["old"]["text"], "brown");
    EXPECT_EQ(changes[0]["new"]["text"], "red");
    EXPECT_EQ(changes[0]["new"]["page"], 1);
    // Page space: the first line's baseline is at y 760 from the bottom.
    const json& rect = changes[0]["new"]["rects"][0];
    // The word's box has to straddle its baseline. Measured from the top, the baseline would be at
    // 792 - 760 = 32, and the second comparison would fail.
    EXPECT_LT(rect[1].get<double>(), 760);
    EXPECT_GT(rect[3].get<double>(), 760);
    // Coordinates are rounded to two decimals, so rounding again must change nothing; a value such
    // as 40.123 would fail.
    for (const json& v : rect) EXPECT_EQ(v.get<double>(), std::round(v.get<double>() * 100) / 100);
    EXPECT_EQ(changes[1]["kind"], "inserted");
    EXPECT_EQ(changes[1]["new"]["text"], "a brand new line");
    EXPECT_EQ(changes[1]["old"]["text"], "");
    EXPECT_TRUE(changes[1]["old"]["rects"].empty());
    EXPECT_EQ(changes[2]["kind"], "deleted");
    EXPECT_EQ(changes[2]["old"]["page"], 2);  // the dropped page's words
    EXPECT_EQ(changes[2]["old"]["text"], "closing words here");
    EXPECT_EQ(changes[2]["new"]["text"], "");
    // The visual comparison runs on request, and otherwise its list stays empty.
    EXPECT_TRUE(diff["visual"].empty());

    const json visual = ok("doc_compare", {{"doc", newer}, {"other", older}, {"visual", true}});
    ASSERT_FALSE(visual["visual"].empty());
    for (const json& region : visual["visual"]) {
        EXPECT_EQ(region["page"], 1);
        EXPECT_EQ(region["rect"].size(), 4u);
    }

    // `doc` is looked up before `other`, as the row with both wrong shows. An unknown `other`
    // counts as an invalid argument, an unknown `doc` doesn't. 9223372036854775808 is 2^63, one
    // more than a signed 64-bit integer holds.
    const struct {
        json args;
        std::string text;
        bool invalid;
    } refused[] = {
        {{{"doc", newer}, {"other", -1}}, "no open document -1", true},
        {{{"doc", newer}, {"other", 99}}, "no open document 99", true},
        {{{"doc", 99}, {"other", -1}}, "no open document with id 99 (see doc_list)", false},
        {{{"doc", newer}, {"other", "1"}}, "other must be an integer", true},
        {{{"doc", newer}, {"other", older}, {"limit", 2.5}}, "limit must be an integer", true},
        {{{"doc", newer}, {"other", older}, {"limit", "3"}}, "limit must be an integer", true},
        {{{"doc", newer}, {"other", older}, {"limit", 9223372036854775808u}}, "limit must be an integer", true},
        {{{"doc", newer}, {"other", older}, {"visual", 1}}, "visual must be true or false", true},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.dump());
        auto result = call("doc_compare", c.args);
        ASSERT_FALSE(result);
        EXPECT_EQ(message(result.error()), c.text);
        EXPECT_EQ(result.error().is_invalid_argument(), c.invalid);
    }
    // Limits below 1 act as 1. The limit shortens the list, not the counts: the deletion is the
    // third change and isn't listed, yet `deleted` is still 1.
    for (int limit : {0, -5, 1}) {
        const json listed = ok("doc_compare", {{"doc", newer}, {"other", older}, {"limit", limit}});
        EXPECT_EQ(listed["changes"], json::array({changes[0]})) << limit;
        EXPECT_EQ(listed["deleted"], 1) << limit;
    }

    // One comment for each of the three changes, placed in the newer document; the older one is
    // only read.
    EXPECT_EQ(ok("doc_compare_mark", {{"doc", newer}, {"other", older}}), (json{{"comments", 3}}));
    EXPECT_EQ(server.session.find(newer)->edit_state()->undo.back().label, "Mark differences");
    EXPECT_EQ(undo_depth(older), 0u);
}

// Makes 80 * 10 = 800 changed words. The shared "s" word before each one keeps neighbouring
// changes from merging into one.
TEST_F(A11yTools, ManyChangesAreListedUpToTheLimit) {
    std::vector<std::string> one, two;
    for (int line = 0; line < 80; ++line) {
        std::string a, b;
        for (int i = line * 10; i < line * 10 + 10; ++i) {
            a += fmt::format("s{} a{} ", i, i);
            b += fmt::format("s{} b{} ", i, i);
        }
        one.push_back(a);
        two.push_back(b);
    }
    const engine::DocId older = open(text_pdf(one), "one.pdf");
    const engine::DocId newer = open(text_pdf(two), "two.pdf");
    const json diff = ok("doc_compare", {{"doc", newer}, {"other", older}});
    // Without a limit argument 500 changes are listed, while the counts still cover all 800.
    EXPECT_EQ(diff["changes"].size(), 500u);
    EXPECT_EQ(diff["inserted"].get<int>() + diff["deleted"].get<int>() + diff["replaced"].get<int>(), 800);
    // The list keeps the first changes in document order, so index 499 is word a499.
    EXPECT_EQ(diff["changes"][499]["old"]["text"], "a499");
}

TEST_F(A11yTools, CompareReport) {
    const engine::DocId older = open(text_pdf({"first draft text"}), "one.pdf");
    const engine::DocId newer = open(text_pdf({"second draft text"}), "two.pdf");
    auto missing = doc_compare_report(server, {{"doc", newer}, {"other", older}});
    EXPECT_EQ(message(missing.error()), "missing argument path");
    // Both the path and `other` are wrong here, and the error is about `other`: the documents are
    // looked up before the path is read.
    missing = doc_compare_report(server, {{"doc", newer}, {"other", -1}});
    EXPECT_EQ(message(missing.error()), "no open document -1");

    const json written = ok("doc_compare_report", {{"doc", newer}, {"other", older}, {"path", "cmp.pdf"}});
    EXPECT_EQ(written["path"], (dir / "cmp.pdf").string());
    EXPECT_EQ(written["bytes"], fs::file_size(dir / "cmp.pdf"));
    // The report goes to a new file, and the compared document gets no edit.
    EXPECT_EQ(undo_depth(newer), 0u);
    if (have_tool("pdftotext")) {
        const std::string text = run_capture(fmt::format("pdftotext '{}' -", (dir / "cmp.pdf").string()));
        EXPECT_TRUE(text.starts_with("Compare Report")) << text;
    }
    // An absolute path outside the root is refused as well.
    EXPECT_FALSE(call("doc_compare_report", {{"doc", newer}, {"other", older}, {"path", "/elsewhere/cmp.pdf"}}));
}

TEST_F(A11yTools, OfficeExportPicksTheFormatFromTheExtension) {
    const engine::DocId id = open(text_pdf({"Hello office world"}), "letter.pdf");
    // The extension is matched without regard to case, and htm counts as html. A name that is just
    // a dot and letters, like "sub/.rtf", has no extension, and neither has one that ends in a
    // dot, so both report an empty one.
    const struct {
        std::string path;
        std::string format;  // empty: refused with `text`
        std::string text;
    } cases[] = {
        {"out/A.DOCX", "docx", ""},
        {"page.htm", "html", ""},
        {"page.Html", "html", ""},
        {"notes.rtf", "rtf", ""},
        {"copy.pdf", "", "unsupported extension \"pdf\" (docx, html or rtf)"},
        {"sub/.rtf", "", "unsupported extension \"\" (docx, html or rtf)"},
        {"plain", "", "unsupported extension \"\" (docx, html or rtf)"},
        {"trailing.", "", "unsupported extension \"\" (docx, html or rtf)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = call("doc_export_office", {{"doc", id}, {"path", c.path}});
        if (c.format.empty()) {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().is_invalid_argument());
            EXPECT_EQ(message(result.error()), c.text);
            EXPECT_FALSE(fs::exists(dir / c.path));
            // The extension is checked before the document.
            EXPECT_EQ(message(call("doc_export_office", {{"doc", 99}, {"path", c.path}}).error()), c.text);
            continue;
        }
        ASSERT_TRUE(result) << message(result.error());
        EXPECT_EQ((*result)["format"], c.format);
        // The file keeps the name as the caller wrote it; only the reported format is in lower
        // case.
        EXPECT_EQ((*result)["path"], (dir / c.path).string());
        EXPECT_EQ((*result)["bytes"], fs::file_size(dir / c.path));
    }
    if (have_tool("unzip")) {
        // A docx file is a zip archive with its main text in word/document.xml.
        const std::string listing = run_capture(fmt::format("unzip -l '{}'", (dir / "out/A.DOCX").string()));
        EXPECT_NE(listing.find("word/document.xml"), std::string::npos);
    }
    if (have_tool("xmllint")) {
        int status = -1;
        run_capture(fmt::format("xmllint --html --noout '{}' 2>&1", (dir / "page.htm").string()), &status);
        EXPECT_EQ(status, 0);
    }
    // With a good extension the missing document is what gets reported, and no file is created.
    auto unknown = call("doc_export_office", {{"doc", 99}, {"path", "new.docx"}});
    EXPECT_EQ(message(unknown.error()), "no open document with id 99 (see doc_list)");
    EXPECT_FALSE(fs::exists(dir / "new.docx"));
    EXPECT_EQ(undo_depth(id), 0u);
}

// Every file of the damaged and real sets gets an answer, and the server goes on.
TEST_F(A11yTools, CorpusFilesGetAnAnswer) {
    const fs::path corpus = fs::path(QW_SOURCE_DIR) / "../shared/corpus";
    // The corpus lies outside the source folder and may be absent, in which case the test is
    // skipped, not failed.
    if (!fs::exists(corpus / "damaged")) GTEST_SKIP() << "no corpus";
    const engine::DocId reference = open(text_pdf({"reference text"}));
    for (const char* set : {"damaged", "real"}) {
        for (const auto& entry : fs::directory_iterator(corpus / set)) {
            if (entry.path().extension() != ".pdf") continue;
            SCOPED_TRACE(entry.path().string());
            auto id = open_document_guarded(server.session, entry.path().filename().string(), std::nullopt,
                                            engine::testing::shared(testing::read_file(entry.path().string())));
            // A file that can't be opened has had its answer, and there is no id to go on with.
            if (!id) continue;
            (void)call("accessibility_check", {{"doc", *id}});
            (void)call("pdfa_verify", {{"doc", *id}});
            (void)call("doc_compare", {{"doc", *id}, {"other", reference}});
            // Closing each document keeps the session from filling up over the corpus. The
            // doc_list call after it has to succeed, which shows the server still answers; the
            // results of the three tools above are ignored on purpose.
            server.close_document(*id);
            EXPECT_TRUE(call("doc_list", json::object()));
        }
    }
}

}  // namespace
}  // namespace qw::automation
