/*
 * Builds small PDFs in memory, turns them into print files with build_document, and loads the
 * result again to see what the sheets draw. Most tests go through print_sheets, then follow a
 * sheet's resources to its page form and from there to the annotation appearances inside it. The
 * marker comments written into the source streams show which parts reached the output. One test
 * hands the files to qpdf and pdfinfo, and the last one checks number formatting alone.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/print/print.hpp"

using namespace qw;
using qw::print::Error;
using qw::print::Layout;
using qw::print::PrintOptions;
using namespace qw::print;

using qw::testing::PdfBuilder;

namespace {

// Length counts the data alone, without the line break before endstream: "% page text" gives 11.
std::string stream_obj(const std::string& dict, const std::string& data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

// One Letter page with text and one annotation of each kind; each appearance draws a comment naming it.
PdfBuilder annotated_page(const std::string& page_extra = "") {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // page_extra lands among the page's own entries, so a caller can add keys without rebuilding
    // the page.
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R 6 0 R] " + page_extra +
                 " /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R] >>");
    b.add(4, stream_obj("", "% page text"));
    // A stream with an unknown filter between two readable ones. The page has to print without it,
    // and its neighbours must both survive.
    b.add(5, stream_obj("/Filter /Bogus", "xx"));
    b.add(6, stream_obj("", "% more text"));
    // Each annotation gets the same 100 x 50 rectangle at (100, 100), so the differences lie in
    // subtype, flags and appearance. In the F entry, 4 is the Print bit and 2 is Hidden.
    auto annot = [&](std::uint32_t n, const std::string& body) { b.add(n, "<< /Type /Annot /Rect [100 100 200 150] " + body + " >>"); };
    annot(10, "/Subtype /Widget /F 4 /AP << /N 30 0 R >>");
    annot(11, "/Subtype /Stamp /F 4 /AP << /N 31 0 R >>");
    // The flags are written as a real number here, and the square is still expected to print.
    annot(12, "/Subtype /Square /F 4.0 /AP << /N 32 0 R >>");
    // Has the Print flag and an appearance, yet no choice in the tests expects a link.
    annot(13, "/Subtype /Link /F 4 /AP << /N 33 0 R >>");
    // 6 is Print plus Hidden, and Hidden wins.
    annot(14, "/Subtype /Widget /F 6 /AP << /N 34 0 R >>");
    // Without F the flags count as 0, so the Print bit is missing and the widget stays off paper.
    annot(15, "/Subtype /Widget /AP << /N 35 0 R >>");
    // The chosen state On has no entry under N, so there is nothing to draw.
    annot(16, "/Subtype /Widget /F 4 /AS /On /AP << /N << /Off 36 0 R >> >>");
    annot(17, "/Subtype /Widget /F 4 /AP << /N << /On 37 0 R >> >>");  // no /AS
    // The counterpart of the off state: AS names an entry that exists, so this one is drawn under
    // the name "checked".
    annot(18, "/Subtype /Widget /F 4 /AS /On /AP << /N << /On 38 0 R >> >>");
    const char* names[] = {"widget", "stamp", "square", "link", "hidden", "noflags", "offstate", "unused", "checked"};
    // Annotation 10 + i uses appearance 30 + i, and names[i] is its marker. The order of names
    // must follow the annotations above.
    for (std::uint32_t i = 0; i < 9; ++i)
        b.add(30 + i, stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", fmt::format("% {}", names[i])));
    return b;
}

using qw::testing::load;

std::string decoded(const cos::Object& object) {
    auto bytes = filters::decode_stream(*object.as_stream(), 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

PrintOptions options(Layout layout, std::vector<std::size_t> pages, CommentsForms cf = CommentsForms::DocumentAndMarkups) {
    PrintOptions o;
    o.layout = std::move(layout);
    o.pages = std::move(pages);
    o.comments_forms = cf;
    return o;
}

struct Printed {
    cos::Document doc;
    std::vector<pagetree::Page> sheets;
    std::string bytes;
};

Printed print_sheets(const cos::Document& source, const PrintOptions& o) {
    auto out = build_document(source, o);
    EXPECT_TRUE(out) << (out ? "" : to_string(out.error()));
    std::string bytes(out->begin(), out->end());
    auto doc = load(bytes);
    auto sheets = pagetree::list_pages(doc);
    return {std::move(doc), std::move(sheets), std::move(bytes)};
}

// The form drawn as /Pn on a sheet.
cos::ObjectId sheet_form(const Printed& p, std::size_t sheet, const std::string& name) {
    // The sheet and the name must exist, since the lookups are dereferenced directly. The result
    // is the object id, not the content, so tests can tell whether two sheets share one form.
    auto resources = p.doc.resolve(*p.sheets[sheet].dictionary.get("Resources"));
    auto xobjects = p.doc.resolve(*resources->dict()->get("XObject"));
    return *xobjects->dict()->get(name)->as_reference();
}

// The comments of the appearances a page form draws, in order.
std::vector<std::string> drawn_appearances(const Printed& p, cos::ObjectId form_id) {
    auto form = p.doc.get(form_id);
    std::string content = decoded(*form);
    auto resources = form->dict()->get("Resources")->as_dictionary();
    std::vector<std::string> names;
    // Tries QWPrA0, QWPrA1 and so on, and stops at the first number not drawn. This relies on the
    // names being numbered without gaps.
    for (std::size_t i = 0;; ++i) {
        std::string name = fmt::format("QWPrA{}", i);
        // The trailing " Do" keeps QWPrA1 from matching inside QWPrA10.
        if (content.find("/" + name + " Do") == std::string::npos) break;
        auto xobjects = p.doc.resolve(*resources->get("XObject"));
        auto ap = p.doc.get(*xobjects->dict()->get(name)->as_reference());
        // Cuts the "% " in front, so "% widget" becomes "widget".
        names.push_back(decoded(*ap).substr(2));
    }
    return names;
}

std::string write_temp(const std::string& name, const std::string& bytes) {
    // The process id in the name keeps test processes running at the same time from writing the
    // same file.
    auto path = std::filesystem::temp_directory_path() / fmt::format("qw-print-{}-{}", getpid(), name);
    qw::testing::write_file(path.string(), bytes);
    return path.string();
}

}  // namespace

TEST(BuildDocument, AnnotationsByChoice) {
    auto source = load(annotated_page().build());
    // A direct appearance stream is not a reference and is left out.
    cos::Dictionary direct = *source.get(17)->dict();
    cos::Dictionary ap;
    // Puts the stream itself under N in place of a reference. Annotation 17 has no AS, so a single
    // appearance would otherwise be enough to draw it.
    ap.set("N", *source.get(37));
    direct.set("AP", cos::Object(ap));
    source.set_object(17, 0, cos::Object(direct));
    struct Case {
        CommentsForms cf;
        // Markers in drawing order, which follows the page's Annots array.
        std::vector<std::string> expected;
        bool page_content;
    } cases[] = {
        {CommentsForms::Document, {"widget", "checked"}, true},
        {CommentsForms::DocumentAndMarkups, {"widget", "stamp", "square", "checked"}, true},
        {CommentsForms::DocumentAndStamps, {"widget", "stamp", "checked"}, true},
        {CommentsForms::FormFieldsOnly, {"widget", "checked"}, false},
    };
    // The two form widgets appear under each choice. The stamp needs markups or stamps, the square
    // needs markups, and only FormFieldsOnly drops the page's own content.
    for (const auto& c : cases) {
        auto p = print_sheets(source, options(Layout{SizeLayout{}}, {0}, c.cf));
        ASSERT_EQ(p.sheets.size(), 1u);
        auto form = sheet_form(p, 0, "P0");
        EXPECT_EQ(drawn_appearances(p, form), c.expected) << int(c.cf);
        std::string content = decoded(*p.doc.get(form));
        // Streams 4 and 6 have to follow each other directly, each ended by a line break, with no
        // trace of the undecodable one between them.
        EXPECT_EQ(content.find("% page text\n% more text\n") != std::string::npos, c.page_content);
        EXPECT_EQ(content.find("xx"), std::string::npos);
        if (c.page_content) {
            // The page content starts inside a saved graphics state, so its changes can be undone
            // before the appearances are drawn.
            EXPECT_TRUE(content.starts_with("q\n% page text"));
        }
    }
}

TEST(BuildDocument, RotatedAppearanceGetsOnlyTheBoxMap) {
    PdfBuilder b = annotated_page();
    // Replaces the widget's appearance. Its matrix sends (x, y) to (-y, x), which turns the tall
    // 50 x 100 box into a wide one.
    b.add(30, stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 50 100] /Matrix [0 1 -1 0 0 0]", "% widget"));
    auto p = print_sheets(load(b.build()), options(Layout{SizeLayout{}}, {0}, CommentsForms::Document));
    std::string content = decoded(*p.doc.get(sheet_form(p, 0, "P0")));
    // box maps to [-100 0 0 50]; 100 x 50 onto the 100 x 50 rectangle at (100, 100)
    EXPECT_NE(content.find("q 1 0 0 1 200 100 cm /QWPrA0 Do Q\n"), std::string::npos) << content;
}

TEST(BuildDocument, PosterPageIsOneForm) {
    auto source = load(annotated_page().build());
    auto p = print_sheets(source, options(Layout{PosterLayout{200, 18, true}}, {0}));
    ASSERT_EQ(p.sheets.size(), 9u);
    auto form = sheet_form(p, 0, "P0");
    for (std::size_t i = 0; i < 9; ++i) {
        // The same object id on each of the nine sheets means the page is stored once and only
        // placed differently.
        EXPECT_EQ(sheet_form(p, i, "P0"), form);
        auto content = decoded(*p.doc.resolve(*p.sheets[i].dictionary.get("Contents")));
        // One cut mark: a 14 point line in the left margin, level with the lower edge of the tile
        // at y = 18.
        EXPECT_NE(content.find("q 0 G 0.5 w\n16 18 m 2 18 l S\n"), std::string::npos);
    }
}

TEST(BuildDocument, PageListedTwiceOnOneSheet) {
    auto p = print_sheets(load(PdfBuilder::minimal().build()), options(Layout::multiple(2), {0, 0}));
    ASSERT_EQ(p.sheets.size(), 1u);
    // Two names on the sheet, P0 and P1, but one shared form behind them.
    EXPECT_EQ(sheet_form(p, 0, "P0"), sheet_form(p, 0, "P1"));
}

TEST(BuildDocument, BlankBookletSideIsAnEmptyPage) {
    auto p = print_sheets(load(PdfBuilder::minimal().build()), options(Layout{BookletLayout{}}, {0}));
    // The single page fills one side, and the empty back still counts as a sheet.
    ASSERT_EQ(p.sheets.size(), 2u);
    auto resources = p.doc.resolve(*p.sheets[1].dictionary.get("Resources"));
    EXPECT_TRUE(p.doc.resolve(*resources->dict()->get("XObject"))->dict()->empty());
    EXPECT_EQ(decoded(*p.doc.resolve(*p.sheets[1].dictionary.get("Contents"))), "");
}

TEST(BuildDocument, RotatedPageDrawsThroughTheInverseViewMatrix) {
    PdfBuilder b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>");
    auto p = print_sheets(load(b.build()), options(Layout{SizeLayout{ScaleMode::ActualSize, 100}}, {0}));
    ASSERT_EQ(p.sheets.size(), 1u);
    // landscape sheet, the view is 792 x 612
    auto box = pagetree::visible_box(p.sheets[0].dictionary, p.doc);
    EXPECT_EQ(box.width(), 792);
    auto content = decoded(*p.doc.resolve(*p.sheets[0].dictionary.get("Contents")));
    // The clip is set in view units before the turn. The last matrix sends (x, y) to (y, 612 - x),
    // so page corner (612, 792) lands at (792, 0) and the 612 x 792 page fills the 792 x 612 view.
    EXPECT_EQ(content, "q 1 0 0 1 0 0 cm 0 0 792 612 re W n 0 -1 1 0 0 612 cm /P0 Do Q\n");
}

TEST(BuildDocument, EncryptedSourcePrintsPlain) {
    auto source = load(annotated_page().build());
    // Gives the source an Info entry, so that its absence from the print file further down proves
    // something.
    source.set_trailer_entry("Info", cos::Object(source.add_object(cos::Object(cos::Dictionary{}))));
    crypt::ProtectionSettings settings;
    settings.seed.fill(7);
    settings.user_password = "user";
    settings.owner_password = "owner";
    ASSERT_TRUE(source.set_encryption(settings));
    auto encrypted = source.save({});
    ASSERT_TRUE(encrypted);
    const auto encrypted_bytes = encrypted->joined();
    auto locked = load(std::string(encrypted_bytes.begin(), encrypted_bytes.end()), "user");
    // Makes sure the source really is encrypted, without which the checks below would pass for
    // nothing.
    ASSERT_TRUE(locked.trailer().contains_key("Encrypt"));
    auto p = print_sheets(locked, options(Layout{SizeLayout{}}, {0}));
    EXPECT_FALSE(p.doc.trailer().contains_key("Encrypt"));
    EXPECT_FALSE(p.doc.trailer().contains_key("Info"));
    // The output has no Encrypt entry, so readable text here shows that the streams were written
    // decrypted.
    EXPECT_NE(decoded(*p.doc.get(sheet_form(p, 0, "P0"))).find("% page text"), std::string::npos);
}

TEST(BuildDocument, PlanErrorsComeBackUnchanged) {
    // Index 3 does not exist in a document of one page. The planner's error kind must reach the
    // caller of build_document.
    auto result = build_document(load(PdfBuilder::minimal().build()), options(Layout{SizeLayout{}}, {3}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Error::Kind::NoPages);
}

TEST(BuildDocument, IndependentToolsAcceptThePrintFile) {
    if (!qw::testing::have_tool("qpdf") || !qw::testing::have_tool("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo missing";
    PdfBuilder b = annotated_page();
    // Replaces the page tree node to add a second, rotated page, which reuses content stream 6.
    b.add(2, "<< /Type /Pages /Kids [3 0 R 40 0 R] /Count 2 >>");
    b.add(40, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 6 0 R >>");
    struct Case {
        Layout layout;
        int sheets;
    } cases[] = {{Layout{SizeLayout{}}, 2}, {Layout::multiple(4), 1}, {Layout{BookletLayout{}}, 2}, {Layout{PosterLayout{}}, 18}};
    // Loaded once and used for each layout, with both pages selected.
    auto source = load(b.build());
    for (const auto& c : cases) {
        auto out = build_document(source, options(c.layout, {0, 1}));
        ASSERT_TRUE(out);
        auto path = write_temp("tools.pdf", std::string(out->begin(), out->end()));
        EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", path).c_str()), 0);
        // The pattern is anchored at both ends, so an expected count of 1 does not match 18.
        EXPECT_EQ(std::system(fmt::format("pdfinfo '{}' 2>/dev/null | grep -q '^Pages: *{}$'", path, c.sheets).c_str()), 0)
            << c.sheets;
        std::filesystem::remove(path);
    }
}

TEST(FormatNumber, Table) {
    // At most four decimals with trailing zeros removed. A tiny negative value must not come out
    // as "-0", and NaN, which PDF cannot express, becomes "0".
    std::pair<double, std::string> cases[] = {{0.5, "0.5"}, {612, "612"}, {-0.00001, "0"}, {1.0 / 3, "0.3333"},
                                              {-2.25, "-2.25"}, {NAN, "0"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(format_number(v), text) << v;
}
