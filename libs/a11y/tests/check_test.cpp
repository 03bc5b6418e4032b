/*
 * Tests the accessibility checker at three levels: check() with its per-rule report, the structure
 * tree reader with its rules, and the HTML report. Documents are assembled as PDF source in
 * memory, by pages() for page content and by tagged() for structure trees. The rule() helper reads
 * a tree and runs one structure rule directly, without going through check(). Expected messages
 * are compared in full, so rewording one in the checker means changing it here too.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/a11y/check.hpp"
#include "quirewell/a11y/structure.hpp"

namespace qw::a11y {
namespace {

using testing::PdfBuilder;

using qw::testing::load;

// Selects the rules to run and leaves the other options, such as the page selection, at their
// defaults.
CheckOptions only(std::initializer_list<std::uint8_t> rules) {
    CheckOptions o;
    o.rules = rules;
    return o;
}

std::string stream(std::string_view content, std::string_view extra = "") {
    return fmt::format("<< /Length {} {} >>\nstream\n{}\nendstream", content.size(), extra, content);
}

// n pages, each drawing `content` (object 10), catalog extras appended.
PdfBuilder pages(std::size_t n, std::string_view content, std::string_view catalog_extra = "") {
    PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < n; ++i) {
        kids += fmt::format("{} 0 R ", 100 + i);
        b.add(100 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 10 0 R "
                       "/Resources << /XObject << /Im 11 0 R >> >> >>");
    }
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog_extra));
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
    b.add(10, stream(content));
    b.add(11, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
              "/Length 1 >>\nstream\n\x01\nendstream");
    return b;
}

std::vector<std::string> texts(const RuleResult& r) {
    std::vector<std::string> out;
    for (const auto& f : r.findings) out.push_back(f.text);
    return out;
}

// The report has 32 entries whatever is selected, and an entry's index equals its rule number.
// Rule 7 comes back as Manual once selected, and rules left out are Skipped.
TEST(Check, RuleSetDecidesSkippedAndManual) {
    auto doc = load(PdfBuilder::minimal());
    auto report = check(doc, only({}));
    ASSERT_EQ(report.size(), 32u);
    for (std::size_t r = 0; r < 32; ++r) {
        EXPECT_EQ(report[r].rule, r);
        EXPECT_EQ(report[r].status, RuleStatus::Skipped);
    }
    report = check(doc, only({7}));
    EXPECT_EQ(report[7].status, RuleStatus::Manual);
    EXPECT_EQ(report[8].status, RuleStatus::Skipped);
}

TEST(Check, ImageOnlyPagesFailRuleOne) {
    auto report = check(load(pages(1, "q 1 0 0 1 0 0 cm /Im Do Q")), only({1}));
    EXPECT_EQ(texts(report[1]), std::vector<std::string>{"No page has text: the document appears to be images of pages"});
    // A page without any content is no image of a page, so it passes.
    report = check(load(pages(1, "")), only({1}));
    EXPECT_EQ(report[1].status, RuleStatus::Passed);
}

TEST(Check, UntaggedContentWithAndWithoutTree) {
    // Without a structure tree there is one finding for the whole document instead of one for each
    // page.
    auto report = check(load(pages(3, "0 0 m 1 1 l S")), only({8}));
    EXPECT_EQ(texts(report[8]), std::vector<std::string>{"The document isn't tagged, so none of its content is"});

    const std::string tree = "/StructTreeRoot << /Type /StructTreeRoot >>";
    CheckOptions third = only({8});
    // Page indexes are zero-based: 2 is the third page, and 7 lies beyond the three pages and adds
    // nothing.
    third.pages = std::vector<std::size_t>{2, 7};
    report = check(load(pages(3, "0 0 m 1 1 l S", tree)), third);
    EXPECT_EQ(texts(report[8]), std::vector<std::string>{"Page 3: 1 untagged content item"});
    // Four S operators count: the two at the start, the one under P without an MCID, and the last
    // one. Content inside Artifact or inside a sequence with an MCID does not. S counts even
    // though no path was built.
    report = check(load(pages(3, "S S /P BMC S EMC /Artifact BMC S f EMC /P <</MCID 0>> BDC S EMC S", tree)), third);
    EXPECT_EQ(texts(report[8]), std::vector<std::string>{"Page 3: 4 untagged content items"});
}

TEST(Check, ManyFindingsAreCutAtTwoHundred) {
    auto report = check(load(pages(250, "S", "/StructTreeRoot << >>")), only({8}));
    // 250 pages give one finding each; 200 are kept and one closing line stands for the other 50.
    // That line belongs to no page.
    ASSERT_EQ(report[8].findings.size(), 201u);
    EXPECT_EQ(report[8].findings.back().text, "… and 50 more");
    EXPECT_FALSE(report[8].findings.back().page);
}

TEST(Check, LargeDocumentsNeedBookmarks) {
    // Twenty pages is the most that passes without bookmarks. An Outlines dictionary with Count 0
    // does not count as having any.
    EXPECT_EQ(check(load(pages(20, "")), only({6}))[6].status, RuleStatus::Passed);
    EXPECT_EQ(texts(check(load(pages(21, "")), only({6}))[6]), std::vector<std::string>{"21 pages and no bookmarks"});
    EXPECT_EQ(check(load(pages(21, "", "/Outlines << /Count 0 >>")), only({6}))[6].status, RuleStatus::Failed);
}

TEST(Check, UntaggedLinkOnThirdPage) {
    auto b = pages(3, "");
    // Replaces the third page. The popup draws no finding under rule 9, and the two pages without
    // annotations draw none under rule 10.
    b.add(102, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [20 0 R 21 0 R] >>");
    b.add(20, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
    b.add(21, "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>");
    auto report = check(load(b), only({9, 10}));
    EXPECT_EQ(texts(report[9]), std::vector<std::string>{"Link annotation on page 3 isn't tagged"});
    EXPECT_EQ(texts(report[10]), std::vector<std::string>{"Page 3 doesn't tab in structure order"});
}

TEST(Check, SelfDrawingFormsTerminate) {
    // Each form draws the next twice; the scan is bounded and the result stays readable.
    PdfBuilder b = pages(1, "/F0 Do");
    std::string res = "/Resources << /XObject << /F0 30 0 R >> >>";
    b.add(100, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R " + res + " >>");
    // Form i would be drawn 2^i times if followed in full, which makes 2^14 - 1 = 16383 form draws
    // over the 14 forms.
    for (int i = 0; i < 14; ++i) {
        std::string body = fmt::format("/F{} Do /F{} Do S", i + 1, i + 1);
        b.add(30 + i, stream(body, fmt::format("/Subtype /Form /Resources << /XObject << /F{} {} 0 R /F{} {} 0 R >> >>",
                                               i + 1, 31 + i, 0, 30)));
    }
    auto report = check(load(b), only({8}));
    ASSERT_EQ(report[8].findings.size(), 1u);
}

// Structure tree fixtures: the StructTreeRoot is object 5, its K written by the test.
PdfBuilder tagged(std::string_view k, std::string_view role_map = "") {
    auto b = PdfBuilder::minimal();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> >>");
    b.add(5, fmt::format("<< /Type /StructTreeRoot /K {} {} >>", k, role_map));
    return b;
}

// Returns the finding texts of a single structure rule; the page list is passed in so that Pg
// entries can be turned into page numbers.
std::vector<std::string> rule(const PdfBuilder& b, std::uint8_t r) {
    auto doc = load(b);
    auto info = structure::read(doc, pagetree::list_pages(doc));
    std::vector<std::string> out;
    for (const auto& f : structure::check_rule(info, r)) out.push_back(f.text);
    return out;
}

// A and B map to each other, so no standard name is ever reached and the step limit ends the
// lookup on A. The second half calls map_role directly: P is already standard and keeps its name
// despite its entry.
TEST(Structure, RoleMapCycleStopsOnTheNameReached) {
    auto doc = load(tagged("<< /S /A >>", "/RoleMap << /A /B /B /A /Heading1 /H1 /P /H3 >>"));
    auto info = structure::read(doc, pagetree::list_pages(doc));
    ASSERT_EQ(info.elements.size(), 1u);
    EXPECT_EQ(info.elements[0].role, "A");
    cos::Dictionary map{{"Heading1", cos::Object::name("H1")}, {"P", cos::Object::name("H3")}};
    EXPECT_EQ(structure::map_role(doc, map, "Heading1"), "H1");
    EXPECT_EQ(structure::map_role(doc, map, "P"), "P");
}

TEST(Structure, TableRegularity) {
    // The header cell spans three columns and the body row has three cells, so both widths are 3.
    // The header row sits inside THead and must still be found.
    const std::string head_span =
        "<< /S /Table /Pg 3 0 R /K [<< /S /THead /K << /S /TR /K << /S /TH /A << /O /Table /ColSpan 3 >> >> >> >>"
        " << /S /TR /K [<< /S /TD >> << /S /TD >> << /S /TD >>] >>] >>";
    EXPECT_TRUE(rule(tagged(head_span), 27).empty());
    // The RowSpan 2 cell holds column 0 of the second row, whose one cell then lands in column 1:
    // both widths are 2.
    const std::string row_span =
        "<< /S /Table /K [<< /S /TR /K [<< /S /TD /A << /RowSpan 2 >> >> << /S /TD >>] >>"
        " << /S /TR /K [<< /S /TD >>] >>] >>";
    EXPECT_TRUE(rule(tagged(row_span), 27).empty());
    const std::string uneven =
        "<< /S /Table /Pg 3 0 R /K [<< /S /TR /K [<< /S /TD >> << /S /TD >>] >>"
        " << /S /TR /K [<< /S /TD >> << /S /TD >> << /S /TD >>] >>] >>";
    EXPECT_EQ(rule(tagged(uneven), 27),
              std::vector<std::string>{"Table element on page 1: rows have between 2 and 3 columns"});
}

TEST(Structure, WideCellsStopAtTheRowCap) {
    std::string cells;
    // Forty cells of 10000 columns would make 400000; the row stops at the cap of 100000. The
    // second row has a single column, which gives the range in the message.
    for (int i = 0; i < 40; ++i) cells += "<< /S /TD /A << /ColSpan 10000 >> >> ";
    const std::string table =
        "<< /S /Table /K [<< /S /TR /K [" + cells + "] >> << /S /TR /K [<< /S /TD >>] >>] >>";
    EXPECT_EQ(rule(tagged(table), 27),
              std::vector<std::string>{"Table element: rows have between 1 and 100000 columns"});
}

TEST(Structure, HeadingsAndNesting) {
    EXPECT_EQ(rule(tagged("[<< /S /H1 >> << /S /H2 >> << /S /H4 /Pg 3 0 R >>]"), 31),
              std::vector<std::string>{"H4 element on page 1: H4 follows an H2; headings should not skip levels"});
    // The H5 is compared with the H2 although that one was itself reported. The H3 after it is
    // fine, because moving to a higher heading may pass over levels.
    EXPECT_EQ(rule(tagged("[<< /S /H2 >> << /S /H5 >> << /S /H3 >>]"), 31),
              (std::vector<std::string>{"H2 element: the first heading is an H2; headings should not skip levels",
                                        "H5 element: H5 follows an H2; headings should not skip levels"}));
    // The TR under a Div is misplaced as well, but that is rule 24's concern, so rule 25 reports
    // just the TD.
    EXPECT_EQ(rule(tagged("[<< /S /Table /K << /S /TD >> >> << /S /Div /K << /S /TR >> >>]"), 25),
              std::vector<std::string>{"TD element: not in a TR"});
    // A label inside a table of contents item is accepted as if it were in a list item.
    EXPECT_EQ(rule(tagged("<< /S /TOCI /K << /S /Lbl >> >>"), 30), std::vector<std::string>{});
}

TEST(Structure, AlternateTextRules) {
    // ActualText on the link counts as alternate text. It satisfies rule 19 for the figure inside,
    // and makes the figure's own Alt the nested one that rule 20 reports.
    const std::string fig = "<< /S /Link /ActualText (Go) /K << /S /Figure /Alt (pic) /K 0 >> >>";
    EXPECT_TRUE(rule(tagged(fig), 19).empty());
    EXPECT_EQ(rule(tagged(fig), 20),
              std::vector<std::string>{"Figure element: its alternate text is inside another element's and will never be read"});
    // An Alt made of spaces is treated as missing.
    EXPECT_EQ(rule(tagged("<< /S /Figure /Alt (   ) >>"), 19), std::vector<std::string>{"Figure element: no alternate text"});
    auto b = tagged("<< /S /Span /Alt (x) /K << /Type /OBJR /Obj 9 0 R >> >>");
    b.add(9, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>");
    // The annotation sits directly in the element with the alternate text, and that already counts
    // as hidden. The same reference counts as page content, so rule 21 has nothing to report; the
    // bare Span further down has neither.
    EXPECT_EQ(rule(b, 22).size(), 1u);
    EXPECT_TRUE(rule(b, 21).empty());
    EXPECT_EQ(rule(tagged("<< /S /Span /Alt (x) >>"), 21).size(), 1u);
}

TEST(Structure, CyclesAreReadOnce) {
    auto b = tagged("6 0 R");
    b.add(6, "<< /S /Div /K [7 0 R] >>");
    // Object 7 refers back to its parent and to itself; both references were already followed, so
    // two elements remain.
    b.add(7, "<< /S /P /K [6 0 R 7 0 R] >>");
    auto doc = load(b);
    EXPECT_EQ(structure::read(doc, pagetree::list_pages(doc)).elements.size(), 2u);
}

TEST(Report, PageShape) {
    auto doc = load(PdfBuilder::minimal());
    auto options = default_checks();
    // The defaults cover all 32 rules except 7, which is also where the "Skipped: 1" below comes
    // from.
    EXPECT_EQ(options.rules.size(), 31u);
    EXPECT_FALSE(options.rules.contains(7));
    auto html = report_html(check(doc, options), "a&b <c> \"d\" 'e'.pdf", "2026-12-17");
    EXPECT_TRUE(html.starts_with("<!doctype html>\n"));
    EXPECT_TRUE(html.ends_with("</body></html>\n"));
    EXPECT_EQ(html.find('\r'), std::string::npos);
    // Ampersands, angle brackets and double quotes are escaped, while single quotes stay as they
    // are.
    EXPECT_NE(html.find("<b>a&amp;b &lt;c&gt; &quot;d&quot; 'e'.pdf</b>"), std::string::npos);
    EXPECT_NE(html.find("The checker found problems which may prevent the document from being fully accessible."),
              std::string::npos);
    EXPECT_NE(html.find("<li>Skipped: 1</li>"), std::string::npos);

    // Even rules pass and odd ones are manual: entries left for a person to judge do not count as
    // problems.
    Report clean(32);
    for (std::size_t r = 0; r < 32; ++r) {
        clean[r].rule = static_cast<std::uint8_t>(r);
        clean[r].status = r % 2 ? RuleStatus::Manual : RuleStatus::Passed;
    }
    EXPECT_NE(report_html(clean, "x", "y").find("The checker found no problems in this document."), std::string::npos);
    // Text that already looks escaped is escaped again, so callers must pass plain text.
    EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
}

}  // namespace
}  // namespace qw::a11y

namespace qw::a11y {
namespace {

TEST(Report, XmllintParsesThePage) {
    if (!testing::have_tool("xmllint")) GTEST_SKIP() << "no xmllint";
    auto doc = cos::Document::load(testing::shared(testing::PdfBuilder::minimal().build()));
    ASSERT_TRUE(doc);
    auto html = report_html(check(*doc, default_checks()), "<x>.pdf", "2026-12-17");
    const std::string path = ::testing::TempDir() + "a11y_report.html";
    testing::write_file(path, html);
    // The name "<x>.pdf" would read as a tag if it were not escaped. The exit status decides the
    // test; the tool's messages are discarded.
    EXPECT_EQ(std::system(fmt::format("xmllint --html --noout '{}' 2>/dev/null", path).c_str()), 0);
}

}  // namespace
}  // namespace qw::a11y
