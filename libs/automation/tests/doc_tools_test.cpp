/*
 * Drives the document tools by name and checks the JSON or the error text that comes back. A test
 * gets a document id from open and passes it on as the doc argument; ok returns the result of a
 * call that must succeed, fails the message of one that must be refused. Most tests alternate a
 * tool call with a look at doc_info or at the file on disk, so a change is judged by its effect
 * and not just by its reply. Documents carry state from call to call, which makes the order of the
 * calls inside a test part of what it checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "quirewell/engine/session.hpp"
#include "quirewell/test_support/automation/tool_fixtures.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
using test::ToolTest;

// One page drawing an uncompressed 600 × 600 RGB image in a one-inch square (600 ppi).
std::string image_heavy_pdf() {
    // Three bytes a pixel, so 600 * 600 * 3 = 1,080,000 bytes of samples; the size checks on the
    // reduced copy lean on this bulk.
    std::string samples(600 * 600 * 3, '\0');
    // 1800 is the byte length of one row (600 pixels of 3 bytes), so i / 1800 is the row number
    // and shifts the pattern by one more in every row. At i = 1800 the value is 12601 & 0xFF = 57.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>((i * 7 + i / 1800) & 0xFF);
    return test::image_pdf(600, 600, samples, "72 0 0 72 100 600", "0 0 612 792");
}

TEST_F(ToolTest, UndoAndRedoWalkTheHistory) {
    const auto doc = open("a.pdf", test::pages_pdf(2));
    // With no edit made yet, both directions are refused with a message of their own.
    EXPECT_EQ(fails("edit_undo", {{"doc", doc}}), "nothing to undo");
    EXPECT_EQ(fails("edit_redo", {{"doc", doc}}), "nothing to redo");

    const json set = ok("doc_set_info", {{"doc", doc}, {"key", "Title"}, {"value", "Report"}});
    EXPECT_EQ(set["undo"], "Change Title");
    EXPECT_EQ(set["dirty"], true);

    // The single edit moves from the undo side to the redo side, so undo turns null and a second
    // undo is refused as on a fresh document.
    const json undone = ok("edit_undo", {{"doc", doc}});
    EXPECT_EQ(undone["undone"], "Change Title");
    EXPECT_EQ(undone["document"]["redo"], "Change Title");
    EXPECT_EQ(undone["document"]["undo"], nullptr);
    EXPECT_EQ(fails("edit_undo", {{"doc", doc}}), "nothing to undo");

    const json redone = ok("edit_redo", {{"doc", doc}});
    EXPECT_EQ(redone["redone"], "Change Title");
    EXPECT_EQ(redone["document"]["undo"], "Change Title");
    EXPECT_EQ(redone["document"]["redo"], nullptr);
    // Reads the title itself, since the labels alone would not show that redo brought the content
    // back.
    EXPECT_EQ(ok("doc_info", {{"doc", doc}})["title"], "Report");
}

TEST_F(ToolTest, FlattenNamesWhatItFlattens) {
    // Both off is refused before the document is looked up.
    EXPECT_EQ(fails("doc_flatten", {{"doc", 99}, {"comments", false}, {"fields", false}}), "nothing to flatten");
    // A flag that is absent or null counts as on: {} and {"comments": true, "fields": null} both
    // give "Flatten", and the label narrows only when one flag is false.
    const struct {
        json flags;
        const char* label;
    } cases[] = {
        {json::object(), "Flatten"},
        {{{"comments", false}}, "Flatten form fields"},
        {{{"fields", false}}, "Flatten comments"},
        {{{"comments", true}, {"fields", nullptr}}, "Flatten"},
    };
    for (const auto& c : cases) {
        // Opens a document for every case, so no case works on one that was flattened before.
        const auto doc = open("f.pdf", test::pages_pdf(1));
        // Works on a copy, which keeps the doc id out of the flags printed on failure.
        json args = c.flags;
        args["doc"] = doc;
        EXPECT_EQ(ok("doc_flatten", args)["undo"], c.label) << c.flags.dump();
    }
    EXPECT_EQ(fails("doc_flatten", {{"doc", 1}, {"comments", "no"}}), "comments must be true or false");
}

TEST_F(ToolTest, UnprotectNeedsTheOwnerPassword) {
    if (!test::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    put("plain.pdf", test::pages_pdf(1));
    // Sets user password u and owner password o with a 256-bit key and forbids modification, so
    // the two passwords give different rights.
    ASSERT_EQ(test::run_status(fmt::format("qpdf --encrypt u o 256 --modify=none -- {} {}", (root / "plain.pdf").string(),
                                           (root / "locked.pdf").string())),
              0);
    const std::string locked = testing::read_file((root / "locked.pdf").string());

    const auto as_user = open("locked.pdf", locked, "u");
    EXPECT_EQ(fails("doc_unprotect", {{"doc", as_user}}),
              "the document's security settings don't allow changing security; open it with the owner password to "
              "make this change");
    // The refused call must not leave a step on the undo history.
    EXPECT_EQ(ok("doc_info", {{"doc", as_user}})["document"]["undo"], nullptr);

    const auto as_owner = open("locked.pdf", locked, "o");
    const json summary = ok("doc_unprotect", {{"doc", as_owner}});
    EXPECT_EQ(summary["undo"], "Remove security");
    EXPECT_TRUE(summary.contains("security"));
    const json saved = ok("doc_save", {{"doc", as_owner}, {"path", "open.pdf"}});
    // Asks qpdf about the saved file, so the result does not rest on the engine's own view of it.
    EXPECT_NE(testing::command_output(fmt::format("qpdf --show-encryption {}", (root / "open.pdf").string()))
                  .find("File is not encrypted"),
              std::string::npos);
    EXPECT_EQ(test::run_status("qpdf --check " + (root / "open.pdf").string()), 0);
}

TEST_F(ToolTest, ReduceWritesASmallerCopyAndLeavesTheDocumentAlone) {
    const std::string heavy = image_heavy_pdf();
    const auto doc = open("heavy.pdf", heavy);
    // An edit followed by its undo leaves a redo entry behind. The summary taken next therefore
    // has history in it, and the final comparison would notice if reducing dropped that entry or
    // added a step.
    ok("doc_set_info", {{"doc", doc}, {"key", "Author"}, {"value", "Me"}});
    ok("edit_undo", {{"doc", doc}});
    const json before = ok("doc_info", {{"doc", doc}})["document"];

    const json reduced = ok("doc_reduce", {{"doc", doc}, {"path", "small.pdf"}});
    const fs::path small = root / "small.pdf";
    EXPECT_EQ(reduced["path"], small.string());
    EXPECT_EQ(reduced["bytes_before"], heavy.size());
    EXPECT_EQ(reduced["bytes_after"], fs::file_size(small));
    // The input holds at least the 1,080,000 raw sample bytes; the copy has to come out below a
    // quarter of the input.
    EXPECT_LT(reduced["bytes_after"].get<std::uint64_t>(), heavy.size() / 4);
    EXPECT_TRUE(reduced["merged_objects"].is_number_unsigned());
    if (test::have_tool("qpdf")) {
        EXPECT_EQ(test::run_status("qpdf --check " + small.string()), 0);
    }
    EXPECT_EQ(ok("doc_info", {{"doc", doc}})["document"], before);

    // A path outside the root is refused and nothing is written.
    EXPECT_FALSE(call("doc_reduce", {{"doc", doc}, {"path", "../out.pdf"}}));
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    EXPECT_EQ(fails("doc_reduce", {{"doc", doc}}), "doc_reduce: missing argument path");
}

TEST_F(ToolTest, AuditSpaceListsSixteenCategories) {
    const auto doc = open("heavy.pdf", image_heavy_pdf());
    const json categories = ok("doc_audit_space", {{"doc", doc}})["categories"];
    ASSERT_EQ(categories.size(), 16u);
    EXPECT_EQ(categories[0]["category"], "Images");
    EXPECT_EQ(categories[15]["category"], "Document Overhead");
    double total = 0;
    for (const json& c : categories) {
        const double percent = c["percent"].get<double>();
        // Rounding to two decimals must change nothing, which shows the tool already reports
        // hundredths of a percent.
        EXPECT_EQ(percent, std::round(percent * 100) / 100);
        total += percent;
    }
    // Sixteen rounded shares can each be off by 0.005, together at most 0.08, so a tolerance of
    // 0.1 is enough.
    EXPECT_NEAR(total, 100.0, 0.1);
    EXPECT_GT(categories[0]["percent"].get<double>(), 90.0);

    // A document the engine could not parse for editing lists nothing.
    server.session.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("no model");
    };
    // The loader now throws, yet opening still succeeds and yields a document marked as not
    // editable.
    const auto read_only = open("ro.pdf", test::pages_pdf(1));
    ASSERT_EQ(ok("doc_info", {{"doc", read_only}})["document"]["editable"], false);
    EXPECT_EQ(ok("doc_audit_space", {{"doc", read_only}}), (json{{"categories", json::array()}}));
}

TEST_F(ToolTest, OpenRevisionOpensTheFileAsItWas) {
    const auto fresh = open("a.pdf", test::pages_pdf(3));
    // Revisions count from 1, so a fresh file has only number 1. Zero, a negative, one past the
    // end and 2^40, which needs more than 32 bits, get the same message.
    for (const json& revision : {json(0), json(-3), json(2), json(std::int64_t{1} << 40)})
        EXPECT_EQ(fails("doc_open_revision", {{"doc", fresh}, {"revision", revision}}), "the document has 1 revision(s)")
            << revision;
    EXPECT_EQ(fails("doc_open_revision", {{"doc", fresh}, {"revision", 1.5}}), "revision must be an integer");

    ok("doc_set_info", {{"doc", fresh}, {"key", "Title"}, {"value", "Second"}});
    const json saved = ok("doc_save", {{"doc", fresh}});
    // Must hold before going on: an incremental save appends to the file, which is what keeps the
    // first revision's bytes available to open.
    ASSERT_EQ(saved["incremental"], true);
    const json old = ok("doc_open_revision", {{"doc", fresh}, {"revision", 1}});
    // The old revision opens as a separate document with a derived name and no path.
    EXPECT_EQ(old["name"], "a (revision 1).pdf");
    EXPECT_EQ(old["path"], nullptr);
    const auto old_id = old["doc"].get<std::int64_t>();
    EXPECT_EQ(ok("doc_info", {{"doc", old_id}})["title"], nullptr);
    const json latest = ok("doc_open_revision", {{"doc", fresh}, {"revision", 2}});
    EXPECT_EQ(ok("doc_info", {{"doc", latest["doc"]}})["title"], "Second");
}

TEST_F(ToolTest, ListsAndKeychain) {
    EXPECT_EQ(ok("doc_list", json::object()), (json{{"documents", json::array()}}));
    // The tool takes no arguments, hence the empty list after "expected:".
    EXPECT_EQ(fails("doc_list", {{"doc", 1}}), "doc_list: unknown argument doc (expected: )");
    EXPECT_EQ(ok("sign_keychain_ids", json::object()), (json{{"count", 0}, {"ids", json::array()}}));
    open("a.pdf", test::pages_pdf(1));
    open("b.pdf", test::pages_pdf(2));
    const json list = ok("doc_list", json::object());
    // Stops here on a wrong count, because the next line indexes the second entry. Documents are
    // listed in the order they were opened.
    ASSERT_EQ(list["documents"].size(), 2u);
    EXPECT_EQ(list["documents"][1]["name"], "b.pdf");
}

}  // namespace
}  // namespace qw::automation
