/*
 * Runs the link tools by name through the fixture's ok and call helpers, then checks both the JSON
 * they answer and the links the open document holds. Within a test the steps build on each other:
 * indices, counts and undo sizes depend on the links that earlier calls added or removed, so a
 * call put in between shifts later expectations. Two calls go straight to the functions in links::
 * to reach refusals that the dispatcher would otherwise give first. The last test also saves the
 * document and has pdfinfo read the addresses back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/feature_fixtures.hpp"
#include "links/links.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
using test::PageSpec;
using test::text_pdf;

// The corners are in PDF space, with y growing upwards, while the tools count y down from the top
// of the page. On these pages, 792 points high, y 700 to 720 is reported as 792 - 720 = 72 to 792
// - 700 = 92. The url goes into a PDF literal string as it is, so it must not hold a backslash or
// an unbalanced parenthesis.
std::string link_to(int x0, int y0, int x1, int y1, const std::string& url) {
    return fmt::format("<< /Type /Annot /Subtype /Link /Rect [{} {} {} {}] /Border [0 0 0] /A << /S /URI /URI ({}) >> >>",
                       x0, y0, x1, y1, url);
}

// An annotation that is not a link, put before one to show that a link's index counts the page's
// other annotations too.
const std::string kNote = "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (n1) >>";
// A link that leads to a name, so it has neither a web address nor a page number to report.
const std::string kNamed = "<< /Type /Annot /Subtype /Link /Rect [10 100 90 120] /Dest (chapter) >>";

class Links : public test::DatedFeatureTest {};

// The two notes take indices 1 and 2 on page 1, so its link has index 3 although the count is 1.
// Page 2 is turned by 90 degrees for the last check, and five pages give to_page its upper bound.
TEST_F(Links, ListAddAndRefusals) {
    const auto id = open("five.pdf", text_pdf({PageSpec{{"a"}, 0, {kNote, kNote, link_to(100, 700, 200, 720, "https://x.example")}},
                                               PageSpec{{"b"}, 90}, PageSpec{}, PageSpec{}, PageSpec{}}));
    json list = ok("link_list", {{"doc", id}});
    ASSERT_EQ(list["count"], 1);
    EXPECT_EQ(list["links"][0], (json{{"index", 3}, {"page", 1}, {"rect", {100.0, 72.0, 200.0, 92.0}},
                                      {"url", "https://x.example"}, {"visible", false}}));

    // The arguments leave out doc, because the id is known only at run time and the loop adds it.
    struct Refusal {
        json args;
        const char* message;
    };
    const Refusal refusals[] = {
        {{{"page", 1}, {"rect", {1, 2, 3}}, {"to_page", 2}}, "rect must be 4 numbers"},
        {{{"page", 1}, {"rect", "10 20 30 40"}, {"to_page", 2}}, "rect must be 4 numbers"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}}, "pass url or to_page"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"url", "u"}, {"to_page", 1}}, "pass url or to_page, not both"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"to_page", 0}}, "to_page must be 1\u20135"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"to_page", 6}}, "to_page must be 1\u20135"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"to_page", 1.5}}, "to_page must be an integer"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"url", 4}}, "url must be a string"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"url", "u"}, {"visible", "no"}}, "visible must be true or false"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"url", "u"}, {"width", "wide"}}, "width must be a number"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"url", "u"}, {"highlight", "Invert"}}, R"(unknown highlight "Invert")"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"url", "u"}, {"color", "nope"}},
         R"("nope" is not a colour (use #RRGGBB or a name))"},
        {{{"page", 1}, {"rect", {10, 20, 11, 40}}, {"url", "u"}}, "the link area is too small"},
        {{{"page", 9}, {"rect", {10, 20, 30, 40}}, {"url", "u"}}, "page 9 is out of range: the document has 5 pages"},
        {{{"page", 1}, {"rect", {10, 20, 30, 40}}, {"url", ""}}, "type the web address first"},  // the comment layer's
    };
    // Messages are compared whole, so a change of wording in a tool has to be made here too.
    for (const Refusal& r : refusals) {
        json args = r.args;
        args["doc"] = id;
        auto got = call("link_add", args);
        ASSERT_FALSE(got) << args.dump();
        EXPECT_EQ(got.error().fmt(), r.message) << args.dump();
    }
    // A refused call must leave no undo step behind, whichever argument it was refused for.
    EXPECT_EQ(document(id).edit_state()->undo.size(), 0u);
    // Behind the dispatcher's check for `rect`, the tool's own words.
    auto no_rect = links::link_add(server, {{"doc", id}, {"page", 1}, {"to_page", 2}});
    ASSERT_FALSE(no_rect);
    EXPECT_EQ(no_rect.error().fmt(), "link_add needs rect");

    // Corners in any order; numbers among other things; the last page.
    EXPECT_EQ(ok("link_add", {{"doc", id}, {"page", 1}, {"rect", {300, 200, 100, 50}}, {"to_page", 5}})["undo"], "Add link");
    // Items that are not numbers are skipped before the count is taken, so these five items give
    // the four numbers 10, 20, 30, 40. The string "10 20 30 40" above is refused because it is not
    // an array.
    ok("link_add", {{"doc", id}, {"page", 1}, {"rect", {10, "x", 20, 30, 40}}, {"url", "mailto:a@b.example"}});
    list = ok("link_list", {{"doc", id}});
    ASSERT_EQ(list["count"], 3);
    // The corners 300,200 and 100,50 come back sorted, smaller x and y first.
    EXPECT_EQ(list["links"][1]["rect"], (json{100.0, 50.0, 300.0, 200.0}));
    EXPECT_EQ(list["links"][1]["to_page"], 5);
    EXPECT_EQ(list["links"][1]["visible"], false);
    EXPECT_EQ(list["links"][2]["rect"], (json{10.0, 20.0, 30.0, 40.0}));

    // Widths clamp to 1..3 points on visible links.
    ok("link_add", {{"doc", id}, {"page", 1}, {"rect", {10, 300, 60, 320}}, {"url", "https://w.example"}, {"visible", true}, {"width", 0.2}});
    ok("link_add", {{"doc", id}, {"page", 1}, {"rect", {10, 400, 60, 420}}, {"url", "https://w.example"}, {"visible", true}, {"width", 7}});
    // Positions here count from 0 over the whole document: 0 is the link from the file, 1 and 2
    // are the two added above, and 3 and 4 are the visible ones, whose widths 0.2 and 7 became 1
    // and 3.
    const auto& links = document(id).links();
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links[3].appearance.width, 1);
    EXPECT_TRUE(links[3].appearance.visible);
    EXPECT_EQ(links[4].appearance.width, 3);

    // A quarter-turned page reports the rectangle it was given.
    ok("link_add", {{"doc", id}, {"page", 2}, {"rect", {10.5, 20.25, 110, 60}}, {"url", "https://r.example"}});
    list = ok("link_list", {{"doc", id}});
    // The rectangle is turned into the page's own space and back. 10.5 and 20.25 are exact in
    // binary, so the comparison can ask for equality.
    EXPECT_EQ(list["links"].back()["rect"], (json{10.5, 20.25, 110.0, 60.0}));
    EXPECT_EQ(list["links"].back()["page"], 2);
}

TEST_F(Links, EditDeleteAndRemoveAll) {
    const auto id = open("l.pdf", text_pdf({PageSpec{{"a"}, 0, {link_to(100, 700, 200, 720, "https://a.example"), kNamed}},
                                            PageSpec{{"b"}, 0, {link_to(100, 600, 200, 620, "https://b.example")}}}));
    EXPECT_EQ(ok("link_list", {{"doc", id}})["links"][1]["other"], "named destination");

    // Only the highlight changes; a link whose target isn't a page or an address keeps it.
    const annot::Link before = document(id).links()[1];
    EXPECT_EQ(ok("link_edit", {{"doc", id}, {"page", 1}, {"index", 2}, {"highlight", "outline"}})["undo"],
              "Change link properties");
    // The earlier state was copied by value and this one is a reference into the document. Had
    // both been references, the comparisons below could end up checking the link against itself.
    const annot::Link& after = document(id).links()[1];
    EXPECT_EQ(after.appearance.highlight, annot::LinkHighlight::Outline);
    EXPECT_EQ(after.target, before.target);
    EXPECT_EQ(after.rect, before.rect);
    EXPECT_EQ(after.appearance.colour, before.appearance.colour);
    EXPECT_EQ(after.appearance.width, before.appearance.width);

    // Target and rectangle.
    ok("link_edit", {{"doc", id}, {"page", 1}, {"index", 1}, {"to_page", 2}, {"rect", {0, 0, 50, 50}}});
    // The tool counts pages from 1 and LinkTarget from 0, so to_page 2 is stored as 1.
    EXPECT_EQ(document(id).links()[0].target, annot::LinkTarget::to_page(1));
    // Nothing given is still a step that leaves the link as it was.
    const annot::Link unchanged = document(id).links()[0];
    ok("link_edit", {{"doc", id}, {"page", 1}, {"index", 1}});
    EXPECT_EQ(document(id).links()[0].target, unchanged.target);
    EXPECT_EQ(document(id).links()[0].rect, unchanged.rect);

    // Indices start at 1 and page 2 has a single link, so 0 and 2 lie just outside the range. A
    // number given as a string is not converted.
    const std::pair<json, const char*> refusals[] = {
        {{{"page", 1}, {"index", 0}}, "page 1 has no link 0 (see link_list)"},
        {{{"page", 2}, {"index", 2}}, "page 2 has no link 2 (see link_list)"},
        {{{"page", 1}, {"index", "1"}}, "index must be an integer"},
    };
    for (const auto& [extra, message] : refusals) {
        json args = extra;
        args["doc"] = id;
        auto got = call("link_delete", args);
        ASSERT_FALSE(got) << args.dump();
        EXPECT_EQ(got.error().fmt(), message);
    }

    // Called directly, so the refusal is the tool's own and not the dispatcher's.
    auto no_index = links::link_delete(server, {{"doc", id}, {"page", 1}});
    ASSERT_FALSE(no_index);
    EXPECT_EQ(no_index.error().fmt(), "missing argument index");

    EXPECT_EQ(ok("link_delete", {{"doc", id}, {"page", 2}, {"index", 1}})["undo"], "Delete link");
    ok("link_add", {{"doc", id}, {"page", 2}, {"rect", {10, 10, 50, 50}}, {"url", "https://c.example"}});
    const json removed = ok("links_remove", {{"doc", id}});
    // Page 1 still has its edited link and the named one, and page 2 has the link added after its
    // first was deleted: 2 + 1 = 3.
    EXPECT_EQ(removed["removed"], 3);
    EXPECT_EQ(removed["undo"], "Remove all links");
    const auto steps = document(id).edit_state()->undo.size();
    const json again = ok("links_remove", {{"doc", id}});
    EXPECT_EQ(again["removed"], 0);
    EXPECT_EQ(again["undo"], "Remove all links");
    // Removing nothing succeeds and still records one step, unlike links_from_urls, which fails
    // when it finds nothing to do.
    EXPECT_EQ(document(id).edit_state()->undo.size(), steps + 1);
    EXPECT_EQ(ok("link_list", {{"doc", id}})["count"], 0);
}

TEST_F(Links, WebAddressesInTheText) {
    const auto id = open("u.pdf", text_pdf({PageSpec{{"see https://one.example/a and", "again https://one.example/a", "www.two.example"},
                                                     0, {link_to(60, 672, 300, 694, "https://linked.example")}},
                                            PageSpec{{"plain text"}}}));
    // The third line lies under an existing link and is left alone.
    const json made = ok("links_from_urls", {{"doc", id}});
    // An address that occurs twice gets a link at each place, so duplicates stay in the list.
    EXPECT_EQ(made["created"], (json{"https://one.example/a", "https://one.example/a"}));
    EXPECT_EQ(made["undo"], "Create links");
    EXPECT_EQ(document(id).links().size(), 3u);
    auto again = call("links_from_urls", {{"doc", id}});
    ASSERT_FALSE(again);
    // The two new links now cover their text, so a second run finds no address left.
    EXPECT_TRUE(again.error().is_failed());
    EXPECT_EQ(again.error().fmt(), "no unlinked web addresses were found in the text");

    // pdfinfo lists exactly the addresses written.
    ok("doc_save", {{"doc", id}, {"path", "linked.pdf"}});
    const std::string out = (dir / "urls.txt").string();
    // A nonzero status skips the rest of the test. The checks above have run by then, so they
    // count even where the program is not installed.
    if (std::system(fmt::format("pdfinfo -url '{}' > '{}' 2>/dev/null", (dir / "linked.pdf").string(), out).c_str()) != 0)
        GTEST_SKIP() << "pdfinfo is not available";
    const std::string text = testing::read_file(out);
    std::size_t count = 0;
    for (std::size_t at = text.find("https://"); at != std::string::npos; at = text.find("https://", at + 1)) ++count;
    // Two links created from the text and the one the file came with.
    EXPECT_EQ(count, 3u);
    EXPECT_NE(text.find("https://linked.example"), std::string::npos);
}

}  // namespace
}  // namespace qw::automation
