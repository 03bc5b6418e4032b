/*
 * Drives the redaction and hidden-information tools by name and checks their JSON answers, their
 * error texts and what they do to the open document. The fixture opens a three-page PDF for each
 * test; marking calls add pending marks to a document, and the apply and clear calls use them up.
 * Pending marks and undo steps carry over from call to call inside a test, so the expected numbers
 * depend on the order of the calls. One test goes beneath the tools and rewrites PDF objects
 * directly, because it needs a document structure that the fixture PDF does not have.
 */
#include <gtest/gtest.h>

#include "quirewell/engine/document_access.hpp"
#include "quirewell/test_support/automation/feature_fixture.hpp"

namespace qw::automation {
namespace {

// gtest builds a new fixture for each test, so marks do not leak between tests. The page texts are
// chosen for the counts: "secret" stands twice on page 1 in different case, a phone number once on
// page 2, and neither on page 3.
class RedactToolsTest : public test::FeatureTest {
protected:
    std::int64_t doc = 0;
    void SetUp() override {
        FeatureTest::SetUp();
        doc = open(test::text_pdf({"Secret plans and secret dates", "Call 555-123-4567 today", "Nothing here"}));
    }
};

TEST_F(RedactToolsTest, ExactlyOneTargetIsAccepted) {
    const std::string one_of = "pass exactly one of rect (with page), find, pattern or whole_pages: true";
    struct Case {
        json args;
        std::string message;  // empty: accepted
    };
    // A null argument counts as absent, and whole_pages counts as a target when it is true: false
    // beside find leaves one target, false alone leaves none. The type of whole_pages is checked
    // before the targets are counted, as "yes" beside find shows. Pattern names are case
    // sensitive. In rect, 1, "a", 2 yields two numbers where four are needed.
    const std::vector<Case> cases = {
        {{{"rect", {1, 2, 3, 4}}, {"page", 1}, {"find", "x"}}, one_of},
        {json::object(), one_of},
        {{{"whole_pages", false}}, one_of},
        {{{"find", "Secret"}, {"pattern", "email"}}, one_of},
        {{{"whole_pages", "yes"}, {"find", "Secret"}}, "whole_pages must be true or false"},
        {{{"find", "Secret"}, {"whole_pages", false}}, ""},
        {{{"rect", nullptr}, {"pattern", "phone"}}, ""},
        {{{"pattern", "Phone"}}, "unknown pattern \"Phone\""},
        {{{"find", 5}}, "find must be a string"},
        {{{"find", "Secret"}, {"overlay", 1}}, "overlay must be a string"},
        {{{"find", "Secret"}, {"author", false}}, "author must be a string"},
        {{{"find", "Secret"}, {"fill", "#FFF"}}, "\"#FFF\" is not a colour (use #RRGGBB or a name)"},
        {{{"rect", {1, "a", 2}}, {"page", 1}}, "rect must be 4 numbers"},
        {{{"find", "absent words"}}, "nothing matched, so nothing was marked"},
    };
    for (const Case& c : cases) {
        json args = c.args;
        args["doc"] = doc;
        // Accepted cases leave their marks in the same document, so the depth is read afresh for
        // each case and the difference is compared: one step more after a success, no change after
        // a refusal.
        const std::size_t undo = undo_depth(doc);
        if (c.message.empty()) {
            ok("redact_mark", args);
            EXPECT_EQ(undo_depth(doc), undo + 1) << args.dump();
        } else {
            EXPECT_EQ(fails("redact_mark", args), c.message);
            EXPECT_EQ(undo_depth(doc), undo) << args.dump();
        }
    }
}

TEST_F(RedactToolsTest, MarksAreOneStepAndCounted) {
    // The search ignores case, so "SECRET" finds both words on page 1, and the two marks form a
    // single undo step. The empty author is accepted and is not replaced by the default one.
    const json found = ok("redact_mark", {{"doc", doc}, {"find", "SECRET"}, {"author", ""}});
    EXPECT_EQ(found["marked"], 2);
    EXPECT_EQ(found["pages_marked"], json::array({1}));
    EXPECT_EQ(found["marks_pending"], 2);
    EXPECT_EQ(found["undo"], "Mark for redaction");
    // An author that is absent and one that is empty both pass here.
    for (const auto& a : document(doc).report().annotations) EXPECT_EQ(a.author.value_or(""), "");

    // The string inside rect is skipped, and the numbers left, 10, 10, 100, 100, make up the
    // rectangle. A single rectangle has its own undo label. No author is given, so the default is
    // expected.
    const json one = ok("redact_mark", {{"doc", doc}, {"page", 3}, {"rect", {10, "skipped", 10, 100, 100}}});
    EXPECT_EQ(one["undo"], "Add redaction mark");
    EXPECT_EQ(one["marks_pending"], 3);
    EXPECT_EQ(document(doc).report().annotations.back().author, "Quirewell");

    // The pages may be given in any order and come back sorted. The pending count goes from 3 to
    // 5.
    const json pages = ok("redact_mark", {{"doc", doc}, {"pages", {3, 1}}, {"whole_pages", true}});
    EXPECT_EQ(pages["marked"], 2);
    EXPECT_EQ(pages["pages_marked"], json::array({1, 3}));
    // A page listed twice gets two marks but is named once in pages_marked. The pending count goes
    // from 5 to 7.
    const json twice = ok("redact_mark", {{"doc", doc}, {"pages", {2, 2}}, {"whole_pages", true}});
    EXPECT_EQ(twice["marked"], 2);
    EXPECT_EQ(twice["pages_marked"], json::array({2}));

    const json phone = ok("redact_mark", {{"doc", doc}, {"pattern", "phone"}});
    EXPECT_EQ(phone["pages_marked"], json::array({2}));
    // The sum is 2 found words, 1 rectangle, 2 whole pages, 2 marks on page 2 and 1 phone number.
    // Overlapping marks are counted separately: the phone number lies on a page that is already
    // marked twice.
    EXPECT_EQ(phone["marks_pending"], 8);
}

TEST_F(RedactToolsTest, RectanglesFollowTheDisplayedPage) {
    const std::int64_t turned = open(test::text_pdf({"x"}, "/Rotate 90"), "turned.pdf");
    ok("redact_mark", {{"doc", turned}, {"page", 1}, {"rect", {100, 100, 200, 150}}});
    // Displayed (x, y) on a page turned by 90 degrees is (y, x) in the unturned page.
    const auto& box = document(turned).report().annotations.at(0).rect;
    // The displayed corners (100, 100) and (200, 150) become (100, 100) and (150, 200) once x and
    // y are swapped. The sides differ in length, so a missing swap would show.
    const std::array<float, 4> expected{100, 100, 150, 200};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(box[i], expected[i], 0.01) << i;
}

TEST_F(RedactToolsTest, ApplyAndClear) {
    EXPECT_EQ(fails("redact_apply", {{"doc", doc}}), "there are no redaction marks to apply (see redact_mark)");
    EXPECT_EQ(fails("redact_clear", {{"doc", doc}}), "there are no redaction marks");
    // The document has no marks at this point, yet the answer is about pages: the argument's type
    // is checked before the marks are looked for.
    EXPECT_EQ(fails("redact_apply", {{"doc", doc}, {"pages", "1"}}), "pages must be an array of integers");

    ok("redact_mark", {{"doc", doc}, {"pages", {1, 3}}, {"whole_pages", true}});
    // Applying to page 1 uses up that page's mark and leaves the one on page 3 pending, which
    // gives the clear call below something to remove.
    const json applied = ok("redact_apply", {{"doc", doc}, {"pages", {1}}});
    EXPECT_EQ(applied["applied"], 1);
    EXPECT_EQ(applied["marks_pending"], 1);
    EXPECT_EQ(applied["structure_tree_removed"], false);
    // "Secret plans and secret dates" has 29 characters with its 4 spaces, so spaces count as
    // glyphs too.
    EXPECT_EQ(applied["glyphs_removed"], 29);
    EXPECT_EQ(applied["glyphs_partly_outside"], 0);
    // The sentence about partly covered glyphs is left out when their count is 0.
    EXPECT_FALSE(applied.contains("partly_outside"));
    EXPECT_EQ(applied["undo"], "Apply redactions");

    const json cleared = ok("redact_clear", {{"doc", doc}});
    EXPECT_EQ(cleared["undo"], "Remove redaction marks");
    EXPECT_EQ(fails("redact_apply", {{"doc", doc}}), "there are no redaction marks to apply (see redact_mark)");
}

TEST_F(RedactToolsTest, ApplyCountsGlyphsPartlyOutsideTheMarks) {
    // "Secret" is set at x 72 in 14-point Helvetica, 92 below the top: S 72-81.3, e 81.3-89.1,
    // c 89.1-96.1, r 96.1-100.8.
    ok("redact_mark", {{"doc", doc}, {"page", 1}, {"rect", {78, 78, 99, 97}}});
    const json applied = ok("redact_apply", {{"doc", doc}});
    // The mark runs from x 78 to 99. It cuts S (72-81.3) on the left and r (96.1-100.8) on the
    // right and covers e and c in full. A glyph that is only touched is removed as well, so 4 go
    // and 2 of them are counted as partly outside.
    EXPECT_EQ(applied["glyphs_removed"], 4);
    EXPECT_EQ(applied["glyphs_partly_outside"], 2);
    EXPECT_EQ(applied["partly_outside"], "2 glyphs partly outside the marks were removed");
}

TEST_F(RedactToolsTest, ApplySaysWhenTheStructureTreeWasRemoved) {
    // Marked content under the mark, and a tree nested deeper than the update walks.
    engine::OpenDocument* opened = server.session.find(static_cast<engine::DocId>(doc));
    ASSERT_NE(opened, nullptr);
    // A reference into the open document's edit state: objects set through it are seen by the tool
    // calls below, although no edit command was run.
    auto& document = engine::DocumentAccess::edit_state(*opened)->document;
    const std::string content = "/P <</MCID 0>> BDC BT /F1 14 Tf 72 700 Td (Secret) Tj ET EMC";
    cos::Stream stream;
    stream.data = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(content.begin(), content.end()));
    const auto content_id = document.add_object(cos::Object(std::move(stream)));
    const auto page = document.get(4);
    // The page dictionary is copied, changed and stored back under the same object number, 4. The
    // new Contents replaces the page's text with the tagged stream built above.
    cos::Dictionary page_dict = *page->as_dictionary();
    page_dict.set("Contents", cos::Object(content_id));
    document.set_object(4, 0, cos::Object(std::move(page_dict)));
    // The innermost element names its page by Pg and its content by the integer K, which matches
    // MCID 0 in the stream.
    cos::Object nested(cos::Dictionary{{"S", cos::Object::name("P")}, {"Pg", cos::Object(cos::ObjectId{4, 0})},
                                       {"K", cos::Object(0)}});
    // The tree is built from the inside out: the element so far moves into K of a new Div, which
    // then takes its place. The right-hand side is complete before the assignment, so moving from
    // nested is well defined. The P element ends up below 400 Div elements.
    for (int i = 0; i < 400; ++i)
        nested = cos::Object(cos::Dictionary{{"S", cos::Object::name("Div")}, {"K", std::move(nested)}});
    const auto tree = document.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("StructTreeRoot")},
                                                                      {"K", std::move(nested)}}));
    cos::Dictionary catalog = *document.get(1)->as_dictionary();
    catalog.set("StructTreeRoot", cos::Object(tree));
    document.set_object(1, 0, cos::Object(std::move(catalog)));

    ok("redact_mark", {{"doc", doc}, {"find", "Secret"}, {"pages", {1}}});
    const json applied = ok("redact_apply", {{"doc", doc}});
    EXPECT_EQ(applied["structure_tree_removed"], true);
}

TEST_F(RedactToolsTest, HiddenInformation) {
    const std::int64_t info = open(test::pages_pdf(1, "<< /Title (Hidden) /Author (Someone) >>"), "b.pdf");
    ok("redact_mark", {{"doc", info}, {"page", 1}, {"rect", {0, 0, 50, 50}}});
    const json report = ok("doc_hidden_info", {{"doc", info}});
    // The checks below pick categories by index, so they rely on this number and on the order of
    // the list. ASSERT ends the test before an index could miss.
    ASSERT_EQ(report["categories"].size(), 9u);
    // The count is 2 for the Title and Author entries of the PDF built above.
    EXPECT_EQ(report["categories"][0], (json{{"category", "metadata"}, {"count", 2}, {"label", "Metadata"}}));
    EXPECT_EQ(report["categories"][7]["label"], "Links, actions and JavaScripts");
    std::uint64_t sum = 0;
    for (const json& c : report["categories"]) sum += c["count"].get<std::uint64_t>();
    EXPECT_EQ(report["total"], sum);
    EXPECT_GT(sum, 0u);

    // Categories are chosen by their names, such as "metadata", and not by their labels, so
    // "Metadata" is unknown. An empty list is an error, whereas null is accepted further down.
    const std::vector<std::pair<json, std::string>> refused = {
        {json::array({"Metadata"}), "unknown category \"Metadata\" (see doc_hidden_info)"},
        {json::array(), "categories is empty"},
        {json::array({1}), "categories must be an array of strings"},
    };
    for (const auto& [categories, message] : refused)
        EXPECT_EQ(fails("doc_remove_hidden", {{"doc", info}, {"categories", categories}}), message);

    const json removed = ok("doc_remove_hidden", {{"doc", info}, {"categories", nullptr}});
    EXPECT_EQ(removed["undo"], "Sanitize document");
    // sum was taken before the refused calls. Had one of them removed something, the drop in the
    // total would be larger than the number reported here.
    EXPECT_EQ(removed["removed"], sum - ok("doc_hidden_info", {{"doc", info}})["total"].get<std::uint64_t>());
}

}  // namespace
}  // namespace qw::automation
