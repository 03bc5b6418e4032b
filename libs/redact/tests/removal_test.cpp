// Apply on files that used to leave content behind, remove too much, or crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fixture_helpers.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/render/document.hpp"
#include "tool_helpers.hpp"

namespace qw::redact {
namespace {

using ::qw::testing::PdfBuilder;
using testing::advance;
using testing::helvetica;
using testing::load;
using testing::stream;

std::string mark(double x0, double y0, double x1, double y1) {
    return fmt::format("<< /Type /Annot /Subtype /Redact /Rect [{} {} {} {}] >>", x0, y0, x1, y1);
}

// "Secret" in MCID 0 under a mark; the structure tree is damaged in every way a reader meets.
std::string damaged_structure_file() {
    auto b = PdfBuilder::minimal();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 30 0 R >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> /Annots [40 0 R] >>");
    b.add(4, stream("/P <</MCID 0>> BDC BT /F1 10 Tf 100 700 Td (Secret) Tj ET EMC\n"
                    "/P <</MCID 1>> BDC BT /F1 10 Tf 100 600 Td (Kept) Tj ET EMC"));
    b.add(5, helvetica());
    b.add(30, "<< /Type /StructTreeRoot /K [31 0 R 30 0 R (text) /Name 4.5 null 99 0 R 5 0 R] >>");
    // Texts before /K, a loop back to the root and to itself, kids of every wrong type.
    b.add(31, "<< /S /Document /Alt (doc alt) /ActualText (Secret) /E (e) /Pg 3 0 R "
              "/K [0 31 0 R 30 0 R (kid) /Kid 2.5 null true [0 [1]] << /Type /MCR /MCID (0) >> "
              "<< /Type /MCR /MCID 0 /Pg 7 >> << /Type /MCR >> << /S /P /Pg (x) /K 0 /Alt (inner) >> 32 0 R 33 0 R] >>");
    b.add(32, "<< /S /P /Alt (parent's page) /K [0 1] >>");
    b.add(33, "<< /S /P /Pg 4 0 R /Alt (wrong page) /K 0 >>");
    const double secret = advance("Secret", 10);
    b.add(40, mark(98, 697, 100 + secret + 1, 707));
    return b.build();
}

TEST(Removal, DamagedStructureTreeIsReadDefensively) {
    auto doc = load(damaged_structure_file());
    auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->glyphs_removed, 6u);
    EXPECT_FALSE(report->structure_tree_removed);
    const auto element = *doc.get(31)->as_dictionary();
    for (const char* key : {"Alt", "ActualText", "E"}) EXPECT_FALSE(element.contains_key(key)) << key;
    // Only the emptied MCID left /K; the damaged kids stay as they were.
    const auto& kids = *element.get("K")->as_array();
    EXPECT_EQ(kids.size(), 13u);  // MCID 0, plain and through an MCR whose /Pg is no reference
    EXPECT_EQ(kids.front(), cos::Object(cos::ObjectId{31, 0}));
    // An element without /Pg takes its parent's page; one on another page keeps its texts.
    EXPECT_FALSE(doc.get(32)->as_dictionary()->contains_key("Alt"));
    EXPECT_TRUE(doc.get(33)->as_dictionary()->contains_key("Alt"));
}

TEST(Removal, StructureTreeTooDeepToWalkIsRemoved) {
    auto doc = load(damaged_structure_file());
    // Elements written directly inside each other deeper than the walk goes.
    cos::Object nested(cos::Dictionary{{"S", cos::Object::name("P")},
                                       {"Pg", cos::Object(cos::ObjectId{3, 0})},
                                       {"K", cos::Object(0)},
                                       {"Alt", cos::Object(cos::String{"Secret"})}});
    for (int i = 0; i < 400; ++i)
        nested = cos::Object(cos::Dictionary{{"S", cos::Object::name("Div")}, {"K", std::move(nested)}});
    doc.set_object(30, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("StructTreeRoot")},
                                                      {"K", std::move(nested)}}));
    auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_TRUE(report->structure_tree_removed);
    EXPECT_FALSE(doc.get(1)->as_dictionary()->contains_key("StructTreeRoot"));
}

// Where the render library finds `word` on the page, in page space, as text search marks it.
std::vector<Area> found_areas(const std::string& pdf, std::string_view word, std::uint64_t page = 0) {
    auto text_doc = render::TextDocument::open(std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end())), {});
    render::PageJob job;
    job.page_index = page;
    job.kind = render::JobKind::Text;
    const auto result = text_doc.page_text(job);
    std::vector<Area> areas;
    if (!result.text) return areas;
    auto doc = load(pdf);
    const auto dict = pagetree::list_pages(doc).at(page).dictionary;
    for (const auto& range : result.text->find(word, false, false))
        for (const auto& r : result.text->range_rects(range.start, range.end))
            areas.push_back(displayed_to_page(doc, dict, r.x0, r.y0, r.x1, r.y1));
    return areas;
}

std::string annots(std::uint32_t first, std::size_t count) {
    std::string out = "/Annots [";
    for (std::size_t i = 0; i < count; ++i) out += fmt::format("{} 0 R ", first + i);
    return out + "]";
}

// Marks over the areas, as objects 40 on (what annots(40, ...) names).
void add_marks(PdfBuilder& b, const std::vector<Area>& areas) {
    for (std::size_t i = 0; i < areas.size(); ++i)
        b.add(40 + static_cast<std::uint32_t>(i), mark(areas[i].x0, areas[i].y0, areas[i].x1, areas[i].y1));
}

// A one-page file with the content and resources given, and marks over the areas.
std::string page_file(const std::string& content, const std::string& resources, const std::vector<Area>& areas,
                      const std::string& media_box = "[0 0 612 792]") {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + " /Contents 4 0 R /Resources " + resources + " " +
                 annots(40, areas.size()) + " >>");
    b.add(4, stream(content));
    b.add(5, helvetica());
    add_marks(b, areas);
    return b.build();
}

struct Saved {
    std::string qdf;   // the saved file expanded, every stream uncompressed
    std::string text;  // pdftotext's output
};

Saved apply_and_save(const std::string& pdf, const std::string& tag) {
    auto doc = load(pdf);
    auto report = apply(doc, std::nullopt, {}, check_page_text);
    EXPECT_TRUE(report.has_value()) << to_string(report.error());
    auto saved = doc.save_incremental({.object_streams = false});
    EXPECT_TRUE(saved.has_value());
    const auto path = testing::write_temp(tag, saved->joined());
    Saved out;
    EXPECT_EQ(testing::run_tool("qpdf --check " + path + " >/dev/null 2>&1; echo $?"), "0\n");
    out.qdf = testing::run_tool("qpdf --qdf --object-streams=disable " + path + " -");
    out.text = testing::run_tool("pdftotext -layout " + path + " -");
    std::filesystem::remove(path);
    return out;
}

bool have_tools() { return ::qw::testing::have_tool("qpdf") && ::qw::testing::have_tool("pdftotext"); }

TEST(Removal, ReplacementTextOfMarkedContentGoesWithItsGlyphs) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    const std::string content =
        "BT /F1 12 Tf 100 700 Td (Hello SECRET world) Tj ET\n"
        "/Span <</ActualText (HIDDEN) /Alt (ALTTEXT)>> BDC BT /F1 12 Tf 100 650 Td (Masked) Tj ET EMC\n"
        "/Span /P1 BDC BT /F1 12 Tf 100 600 Td (Covered) Tj ET EMC\n"
        "/Span <</ActualText (Visible)>> BDC BT /F1 12 Tf 300 600 Td (Kept) Tj ET EMC";
    const std::string resources = "<< /Font << /F1 5 0 R >> /Properties << /P1 << /ActualText (NAMED) /E (EXPANSION) >> >> >>";
    const auto plain = page_file(content, resources, {});
    std::vector<Area> areas;
    for (const char* word : {"SECRET", "Masked", "Covered"}) {
        const auto found = found_areas(plain, word);
        ASSERT_EQ(found.size(), 1u) << word;
        areas.push_back(found[0]);
    }
    const auto out = apply_and_save(page_file(content, resources, areas), "actualtext");
    for (const char* gone : {"SECRET", "Masked", "HIDDEN", "ALTTEXT", "Covered", "NAMED", "EXPANSION"})
        EXPECT_EQ(out.qdf.find(gone), std::string::npos) << gone;
    // A span away from the marks keeps its replacement text, which extraction prints for its glyphs.
    for (const char* kept : {"Hello", "world", "Visible"}) EXPECT_NE(out.text.find(kept), std::string::npos) << kept;
}

TEST(Removal, AnOperationSplitBetweenStreamsIsRewrittenWhole) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    auto build = [](const std::vector<Area>& areas) {
        auto b = PdfBuilder::minimal();
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 6 0 R] "
                 "/Resources << /Font << /F1 5 0 R >> >> " + annots(40, areas.size()) + " >>");
        b.add(4, stream("BT /F1 12 Tf 100 700 Td [(Secret) -250 (stays)]"));
        b.add(6, stream("TJ 0 -14 Td (Next line) Tj ET\nBT /F1 12 Tf 100 600 Td (Unmarked text) Tj ET"));
        b.add(5, helvetica());
        for (std::size_t i = 0; i < areas.size(); ++i)
            b.add(40 + static_cast<std::uint32_t>(i), mark(areas[i].x0, areas[i].y0, areas[i].x1, areas[i].y1));
        return b.build();
    };
    const auto areas = found_areas(build({}), "Secret");
    ASSERT_EQ(areas.size(), 1u);
    auto doc = load(build(areas));
    ASSERT_TRUE(apply(doc).has_value());
    // Every show operation keeps its operand, in whichever stream it now stands.
    const auto page = pagetree::list_pages(doc).at(0);
    const auto contents = page_contents(doc, page.dictionary, 0).value();
    for (const auto& op : content::decode(join_streams(contents.decoded)))
        if (op.op == "TJ" || op.op == "Tj") {
            EXPECT_EQ(op.operands.size(), 1u);
        }
    const auto out = apply_and_save(build(areas), "split");
    EXPECT_EQ(out.qdf.find("Secret"), std::string::npos);
    for (const char* kept : {"stays", "Next line", "Unmarked text"}) EXPECT_NE(out.text.find(kept), std::string::npos) << kept;
}

TEST(Removal, TheLineBelowAMarkedWordKeepsItsGlyphs) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    // 10-point Helvetica glyphs reach 7.18 above and 2.07 below the baseline: the lines' boxes are 2 points apart.
    const std::string content = "BT /F1 10 Tf 100 700 Td (upper tables.1 line) Tj 0 -11.25 Td (The docu- lower line) Tj ET";
    const std::string resources = "<< /Font << /F1 5 0 R >> >>";
    const auto areas = found_areas(page_file(content, resources, {}), "tables.1");
    ASSERT_EQ(areas.size(), 1u);
    const auto out = apply_and_save(page_file(content, resources, areas), "lines");
    EXPECT_EQ(out.text.find("tables"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("The docu- lower line"), std::string::npos) << out.text;
}

TEST(Removal, TheLineBelowAMarkInATallFontKeepsItsGlyphs) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    // The Latin Modern faces reach 11.27 above and 2.9 below the baseline at 10 points, with lines
    // 11.96 apart: each glyph's box reaches into the line above.
    const std::string resources =
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /LMRoman10-Regular /FirstChar 32 /LastChar 126 "
        "/Widths [" + testing::helvetica_widths() + "] /FontDescriptor << /Type /FontDescriptor /FontName /LMRoman10-Regular /Flags 32 "
        "/FontBBox [-430 -290 1417 1127] /Ascent 1127 /Descent -290 /CapHeight 683 /ItalicAngle 0 /StemV 69 >> >> >> >>";
    const std::string content = "BT /F1 9.96 Tf 100 700 Td (the diagrams of) Tj 0 -11.96 Td (facilitates the) Tj "
                                "0 -11.96 Td (helpful but diagrams) Tj 0 -11.96 Td (last line here) Tj ET";
    const auto areas = found_areas(page_file(content, resources, {}), "diagrams");
    ASSERT_EQ(areas.size(), 2u);
    auto doc = load(page_file(content, resources, areas));
    const auto report = apply(doc, std::nullopt, {}, check_page_text);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->glyphs_removed, 16u);
    EXPECT_EQ(report->glyphs_partly_outside, 0u);
    const auto out = apply_and_save(page_file(content, resources, areas), "tall-font");
    EXPECT_EQ(out.text.find("diagrams"), std::string::npos) << out.text;
    for (const char* kept : {"the", "of", "facilitates the", "helpful but", "last line here"})
        EXPECT_NE(out.text.find(kept), std::string::npos) << kept << "\n" << out.text;
}

TEST(Removal, AStandardFontWithoutWidthsKeepsTheTextAfterTheMarkInPlace) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    // Times-Roman with no /Widths, set upside down in a flipped page space, as some manuals are.
    const std::string content =
        "q 1 0 0 -1 0 792 cm 1 0 0 1 72 72 cm BT /F2 10 Tf 1 0 0 -1 0 156 Tm "
        "[(This ) -155.3 (is ) -155.3 (the ) -155.3 (top ) -155.3 (of ) -155.3 (Valgrind's ) -155.3 (tree.)] TJ ET Q";
    const std::string resources =
        "<< /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >> >> >>";
    const auto areas = found_areas(page_file(content, resources, {}), "Valgrind");
    ASSERT_EQ(areas.size(), 1u);
    const auto out = apply_and_save(page_file(content, resources, areas), "standard-font");
    EXPECT_EQ(out.text.find("Valgrind"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("'s"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("top of"), std::string::npos) << out.text;
}

TEST(Removal, LigaturesAndLineEndHyphensAreFoundAndRemoved) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    // Code 128 is the fl ligature.
    const std::string content = "BT /F2 12 Tf 100 700 Td (Many \200avors here) Tj 0 -14 Td (ending hen-) Tj "
                                "0 -14 Td (drerit next) Tj ET";
    const std::string resources =
        "<< /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [128 /fl] >> >> >> >>";
    const auto plain = page_file(content, resources, {});
    auto areas = found_areas(plain, "flavors");
    ASSERT_EQ(areas.size(), 1u);
    const auto hyphenated = found_areas(plain, "hendrerit");
    ASSERT_EQ(hyphenated.size(), 2u);
    areas.insert(areas.end(), hyphenated.begin(), hyphenated.end());
    const auto out = apply_and_save(page_file(content, resources, areas), "ligature");
    for (const char* gone : {"avors", "hen", "drerit"}) EXPECT_EQ(out.text.find(gone), std::string::npos) << gone << out.text;
    for (const char* kept : {"Many", "here", "ending", "next"}) EXPECT_NE(out.text.find(kept), std::string::npos) << kept;
}

// Two columns of 10-point Helvetica one em apart, each left line set out to the column's edge
// with word spacing, as justified text is; "hendrerit" is hyphenated at a line end of each.
std::string two_column_page(const std::vector<Area>& areas) {
    const std::vector<std::string> left{"Lorem ipsum dolor sit amet, et convallis", "ius, eros tellus pellentesque hen-",
                                        "drerit ipsum dolor sit amet quam."};
    const std::vector<std::string> right{"Vestibulum ante ipsum primis in", "faucibus orci luctus hen-",
                                         "drerit posuere cubilia curae."};
    std::string content;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double y = 700 - 12.0 * static_cast<double>(i);
        const auto spaces = static_cast<double>(std::ranges::count(left[i], ' '));
        const double tw = (200 - testing::advance(left[i], 10)) / spaces;  // the column is 200 wide
        content += fmt::format("BT /F1 10 Tf {:.4f} Tw 72 {} Td ({}) Tj ET\n", tw, y, left[i]);
    }
    for (std::size_t i = 0; i < right.size(); ++i)
        content += fmt::format("BT /F1 10 Tf 0 Tw 282 {} Td ({}) Tj ET\n", 700 - 12.0 * static_cast<double>(i), right[i]);
    return page_file(content, "<< /Font << /F1 5 0 R >> >>", areas);
}

TEST(Removal, ColumnsOneEmApartAreReadApartAndTheirHyphenatedWordsGo) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    const std::string plain = two_column_page({});
    auto text_doc = render::TextDocument::open(
        std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(plain.begin(), plain.end())), {});
    render::PageJob job;
    job.kind = render::JobKind::Text;
    const auto result = text_doc.page_text(job);
    ASSERT_TRUE(result.text);
    const std::string text = result.text->range_text(0, result.text->size());
    EXPECT_NE(text.find("convallis\nius, eros"), std::string::npos) << text;
    EXPECT_LT(text.find("quam."), text.find("Vestibulum")) << text;

    const auto areas = found_areas(plain, "hendrerit");
    ASSERT_EQ(areas.size(), 4u);  // both halves of each
    const auto out = apply_and_save(two_column_page(areas), "columns");
    for (const char* gone : {"hen-", "drerit"}) EXPECT_EQ(out.text.find(gone), std::string::npos) << gone << out.text;
    for (const char* kept : {"pellentesque", "ipsum dolor sit amet quam.", "luctus", "posuere cubilia curae."})
        EXPECT_NE(out.text.find(kept), std::string::npos) << kept << "\n" << out.text;
}

// A page with a line of text and a magnifier: a form whose box shows a corner of the page, drawing
// the page's text again under a scaled matrix, so that its copy of the line lies outside the box
// (hidden, yet read from the file). Page 2 draws the same form, unmarked; a span on page 1 holds
// a form far from the marks.
std::string magnifier_file(const std::vector<Area>& areas) {
    const std::string line = "BT /F1 10 Tf 100 700 Td (Note on special words) Tj ET";
    auto b = PdfBuilder::minimal();
    b.add(2, "<< /Type /Pages /Kids [3 0 R 20 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 10 0 R " +
                 annots(40, areas.size()) + " >>");
    b.add(4, stream(line + "\nq 400 100 100 100 re W n q 1 0 0 1 400 100 cm /Fm1 Do Q Q\n"
                           "/Span << /ActualText (Boxed note) >> BDC q 1 0 0 1 400 400 cm /Fm2 Do Q EMC"));
    b.add(5, helvetica());
    b.add(6, stream("q 0 0 100 100 re W n 0.9 g 0 0 100 100 re f 0 g q 1.00028 0 0 1.00028 -300 -590 cm " + line + " Q Q",
                    "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources 10 0 R"));
    b.add(7, stream("0 0 1 rg 0 0 50 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"));
    b.add(10, "<< /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Fm2 7 0 R >> >>");
    b.add(20, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 21 0 R /Resources 10 0 R >>");
    b.add(21, stream("q 1 0 0 1 400 100 cm /Fm1 Do Q"));
    add_marks(b, areas);
    return b.build();
}

TEST(Removal, TextAFormDrawsOutsideItsBoxGoesUnderAMark) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    const auto areas = found_areas(magnifier_file({}), "special");
    ASSERT_EQ(areas.size(), 2u);  // the line and the form's copy of it, well outside the form's box
    auto doc = load(magnifier_file(areas));
    const auto report = apply(doc, std::nullopt, {}, check_page_text);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->glyphs_removed, 14u);
    EXPECT_EQ(report->glyphs_partly_outside, 0u);
    const auto out = apply_and_save(magnifier_file(areas), "magnifier");
    auto count = [&](std::string_view word) {
        std::size_t n = 0;
        for (auto at = out.text.find(word); at != std::string::npos; at = out.text.find(word, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("special"), 1u) << out.text;  // page 2's, drawn by the same form unmarked
    EXPECT_EQ(count("Note on"), 3u) << out.text;
    EXPECT_EQ(count("words"), 3u) << out.text;
    EXPECT_NE(out.qdf.find("Boxed note"), std::string::npos);  // a form far from the marks keeps its span's text
}

const std::string kPixels = "ORIGINAL-IMAGE-PIXELS-24";  // 4 x 2 RGB samples, findable in a file

// Two pages sharing the resources (object 10, or on /Pages) that name the image 6; page 1 draws it
// under a mark over all of it or its left half; page 2 draws it too, or only text.
std::string shared_image_file(bool inherited, bool half, bool second_draws) {
    const std::string draw = "q 100 0 0 50 300 300 cm /Im1 Do Q";
    const std::string own = inherited ? "" : "/Resources 10 0 R ";
    auto b = PdfBuilder::minimal();
    b.add(2, std::string("<< /Type /Pages /Kids [3 0 R 20 0 R] /Count 2 ") + (inherited ? "/Resources 10 0 R " : "") + ">>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + own + "/Annots [40 0 R] >>");
    b.add(4, stream(draw));
    b.add(5, helvetica());
    b.add(6, stream(kPixels, "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"));
    b.add(10, "<< /XObject << /Im1 6 0 R >> /Font << /F1 5 0 R >> >>");
    b.add(20, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 21 0 R " + own + ">>");
    b.add(21, stream(second_draws ? draw : "BT /F1 12 Tf 100 700 Td (Page two) Tj ET"));
    b.add(40, half ? mark(290, 290, 350, 360) : mark(290, 290, 410, 360));
    return b.build();
}

TEST(Removal, SharedAndInheritedResourcesDoNotKeepTheOriginalImage) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    for (bool inherited : {false, true})
        for (bool half : {false, true}) {
            const auto out = apply_and_save(shared_image_file(inherited, half, false), "shared");
            EXPECT_EQ(out.qdf.find(kPixels), std::string::npos) << inherited << half;
            EXPECT_NE(out.text.find("Page two"), std::string::npos);
        }
}

TEST(Removal, APageStillDrawingTheOriginalKeepsIt) {
    for (bool inherited : {false, true}) {
        auto doc = load(shared_image_file(inherited, true, true));
        ASSERT_TRUE(apply(doc).has_value());
        const auto pages = pagetree::list_pages(doc);
        auto named = [&](std::size_t page) {
            const auto resources = interp::resource_dictionary(doc, pages[page].dictionary, "Resources");
            const auto xobjects = interp::resource_dictionary(doc, resources, "XObject");
            std::vector<cos::ObjectId> ids;
            for (const auto& e : xobjects.entries())
                if (const auto* ref = e.value.as_reference()) ids.push_back(*ref);
            return ids;
        };
        EXPECT_EQ(named(1), (std::vector<cos::ObjectId>{cos::ObjectId{6, 0}})) << inherited;
        const auto first = named(0);
        EXPECT_EQ(std::ranges::find(first, cos::ObjectId{6, 0}), first.end()) << inherited;
    }
}

TEST(Removal, CheckWithPageTextNamesPageAndArea) {
    const std::string content = "BT /F1 12 Tf 100 700 Td (Still here) Tj ET";
    auto doc = load(page_file(content, "<< /Font << /F1 5 0 R >> >>", {}));
    const RedactionMark over{.page = 0, .annotation = {40, 0}, .areas = {{98, 695, 160, 712}}};
    const auto checked = check_page_text(doc, std::span(&over, 1));
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), Error::text_remains(1, {98, 695, 160, 712}));
    EXPECT_EQ(to_string(checked.error()), "redaction could not be verified: text is still readable under the mark at "
                                          "[98 695 160 712] on page 1, so nothing was changed");
    const RedactionMark beside{.page = 0, .annotation = {40, 0}, .areas = {{300, 695, 400, 712}}};
    EXPECT_TRUE(check_page_text(doc, std::span(&beside, 1)).has_value());
}

// The render library shows a page whose box has a side of zero as an A4 page: the characters it reads
// there are looked for under the marks in that box, not in the Letter page other readers assume.
TEST(Removal, CheckWithPageTextReadsTheBoxTheInterpreterShows) {
    const std::string content = "BT /F1 12 Tf 100 700 Td (Still here) Tj ET";
    for (const char* box : {"[0 0 612 792]", "[0 0 792]", "[0 0 792 0]", "[\x01 \x01 792]", "[0 /x 0 612 792]",
                            "[0 0 612 792 9]", "[612 792 0 0]"}) {
        auto doc = load(page_file(content, "<< /Font << /F1 5 0 R >> >>", {}, box));
        const RedactionMark over{.page = 0, .annotation = {40, 0}, .areas = {{98, 695, 160, 712}}};
        EXPECT_FALSE(check_page_text(doc, std::span(&over, 1)).has_value()) << box;
        const RedactionMark beside{.page = 0, .annotation = {40, 0}, .areas = {{98, 645, 160, 662}}};
        EXPECT_TRUE(check_page_text(doc, std::span(&beside, 1)).has_value()) << box;
    }
}

// The page's box holds a stray word among its numbers: the interpreter shows the page as A4, so text
// found on it, marked where search puts it and checked after applying, is placed on that page.
TEST(Removal, APageBoxWithAStrayWordPlacesTextAsShown) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    const auto file = [](const std::vector<Area>& areas) {
        auto b = PdfBuilder::minimal();
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 Tr 612 792] /Contents 4 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> " + annots(40, areas.size()) + " >>");
        b.add(4, stream("BT /F1 24 Tf 200 510 Td (Above) Tj ET BT /F1 24 Tf 200 300 Td (Under) Tj ET "
                        "BT /F1 24 Tf 200 700 Td (Found) Tj ET"));
        b.add(5, helvetica());
        add_marks(b, areas);
        return b.build();
    };
    const auto found = found_areas(file({}), "Found");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LT(found[0].y0, 700);
    EXPECT_GT(found[0].y1, 700);
    std::vector<Area> areas{{100, 100, 400, 500}};
    areas.push_back(found[0]);
    auto doc = load(file(areas));
    EXPECT_EQ(marked_words(doc, collect_marks(doc)), (std::vector<std::string>{"Found", "Under"}));
    const auto out = apply_and_save(file(areas), "stray-word-box");
    EXPECT_NE(out.text.find("Above"), std::string::npos);
    EXPECT_EQ(out.text.find("Under"), std::string::npos);
    EXPECT_EQ(out.text.find("Found"), std::string::npos);
}

// Two pages sharing resources 10: a property list 11 with a replacement text and the image 6. Page
// 1 uses both under a mark; page 2 uses neither, and its stamp's appearance draws with the same
// resources.
// `direct`: the property list is written inside the shared Properties dictionary.
std::string shared_properties_file(bool direct) {
    auto b = PdfBuilder::minimal();
    b.add(2, "<< /Type /Pages /Kids [3 0 R 20 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 10 0 R /Annots [40 0 R] >>");
    b.add(4, stream("/Span /P1 BDC BT /F1 12 Tf 100 700 Td (Covered) Tj ET EMC q 100 0 0 50 300 300 cm /Im1 Do Q"));
    b.add(5, helvetica());
    b.add(6, stream(kPixels, "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"));
    b.add(10, std::string("<< /XObject << /Im1 6 0 R >> /Font << /F1 5 0 R >> /Properties << /P1 ") +
                  (direct ? "<< /ActualText (NAMED) >>" : "11 0 R") + " >> >>");
    b.add(11, "<< /ActualText (NAMED) >>");
    b.add(20, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 21 0 R /Resources 10 0 R /Annots [22 0 R] >>");
    b.add(21, stream("BT /F1 12 Tf 100 700 Td (Page two) Tj ET"));
    b.add(22, "<< /Type /Annot /Subtype /Stamp /Rect [400 400 450 450] /AP << /N 23 0 R >> >>");
    b.add(23, stream("0 0 1 rg 0 0 50 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources 10 0 R"));
    b.add(40, mark(90, 290, 410, 720));
    return b.build();
}

TEST(Removal, SharedPropertyListsAndAppearanceResourcesDoNotKeepTheOriginals) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    for (const bool direct : {false, true}) {
        const auto out = apply_and_save(shared_properties_file(direct), "properties");
        for (const auto& gone : {std::string("NAMED"), std::string("Covered"), kPixels})
            EXPECT_EQ(out.qdf.find(gone), std::string::npos) << gone << (direct ? " (direct)" : "");
        EXPECT_NE(out.text.find("Page two"), std::string::npos);
    }
    // The stamp still draws.
    auto doc = load(shared_properties_file(false));
    ASSERT_TRUE(apply(doc).has_value());
    const auto appearance = doc.get(23);
    ASSERT_TRUE(appearance->is_stream());
    const auto resources = interp::resource_dictionary(doc, appearance->as_stream()->dict, "Resources");
    EXPECT_FALSE(interp::resource_dictionary(doc, resources, "XObject").contains_key("Im1"));
    EXPECT_FALSE(interp::resource_dictionary(doc, resources, "Properties").contains_key("P1"));
    EXPECT_TRUE(interp::resource_dictionary(doc, resources, "Font").contains_key("F1"));
}

// A page filled with a tiling pattern whose one cell holds two words, or masked by a soft mask whose
// group shows two words; the mark lies over the first word.
std::string painted_file(bool mask, const std::vector<Area>& areas) {
    const std::string words = "BT /F1 12 Tf 100 700 Td (CELLSECRET) Tj ET BT /F1 12 Tf 100 500 Td (CELLKEPT) Tj ET";
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " +
                 std::string(mask ? "/ExtGState << /GS1 13 0 R >>" : "/Pattern << /P1 12 0 R >>") + " >> " +
                 annots(40, areas.size()) + " >>");
    b.add(4, stream(mask ? "/GS1 gs 0 0 1 rg 0 0 612 792 re f" : "/Pattern cs /P1 scn 0 0 612 792 re f"));
    b.add(5, helvetica());
    b.add(12, stream("0.9 g 0 0 612 792 re f 0 g " + words,
                     "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] /XStep 612 "
                     "/YStep 792 /Resources << /Font << /F1 5 0 R >> >>"));
    b.add(13, "<< /Type /ExtGState /SMask << /S /Luminosity /G 14 0 R >> >>");
    b.add(14, stream("1 g 0 0 612 792 re f 0 g " + words,
                     "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >> "
                     "/Resources << /Font << /F1 5 0 R >> >>"));
    add_marks(b, areas);
    return b.build();
}

TEST(Removal, PatternCellsAndSoftMasksUnderAMarkLoseWhatTheyDrawThere) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    const bool can_draw = ::qw::testing::have_tool("mutool");
    const std::vector<Area> areas{{98, 696, 102 + advance("CELLSECRET", 12), 711}};
    for (bool mask : {false, true}) {
        const auto original = painted_file(mask, areas);
        const auto out = apply_and_save(original, "painted");
        EXPECT_EQ(out.qdf.find("CELLSECRET"), std::string::npos) << mask;
        EXPECT_NE(out.qdf.find("CELLKEPT"), std::string::npos) << mask;
        if (!can_draw) continue;
        // Outside the mark the page draws as before.
        auto doc = load(original);
        ASSERT_TRUE(apply(doc).has_value());
        const auto saved = doc.save_incremental({.object_streams = false});
        ASSERT_TRUE(saved.has_value());
        // The drawing before apply leaves the mark out, as the overlay covers it after.
        const auto before_path = testing::write_temp("painted-before", [&] {
            const auto unmarked = painted_file(mask, {});
            return std::vector<std::uint8_t>(unmarked.begin(), unmarked.end());
        }());
        const auto after_path = testing::write_temp("painted-after", saved->joined());
        const auto differing = testing::compare_drawings(before_path, after_path, areas);
        std::filesystem::remove(before_path);
        std::filesystem::remove(after_path);
        ASSERT_TRUE(differing.has_value());
        EXPECT_EQ(differing->outside, 0u) << mask;
        EXPECT_GT(differing->inside, 0u) << mask;
    }
}

TEST(Removal, VerticalMetricsComeFromTheFontOrTheDefaults) {
    auto b = PdfBuilder::minimal();
    b.add(10, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [20 0 R] >>");
    b.add(11, "<< /Subtype /Type1 /Encoding /Identity-V >>");
    b.add(12, "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [20 0 R] >>");
    b.add(13, "<< /Subtype /Type0 /Encoding << /WMode 1 >> /DescendantFonts [21 0 R] >>");
    b.add(20, "<< /Subtype /CIDFontType2 >>");
    b.add(21, "<< /Subtype /CIDFontType2 /DW2 [900 -800] /W2 [3 [-500 250 440 -600 300 450] 10 20 -700 200 400 30 (x)] >>");
    auto doc = load(b.build());
    auto font = [&](std::uint32_t number) { return *doc.get(number)->as_dictionary(); };
    EXPECT_EQ(interp::vertical_metrics(doc, font(10)), nullptr);
    EXPECT_EQ(interp::vertical_metrics(doc, font(11)), nullptr);
    const auto plain = interp::vertical_metrics(doc, font(12));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->of(7).advance, -1000);
    EXPECT_EQ(plain->of(7).origin_y, 880);
    EXPECT_FALSE(plain->of(7).origin_x.has_value());
    const auto stated = interp::vertical_metrics(doc, font(13));
    ASSERT_NE(stated, nullptr);
    struct Case {
        std::uint32_t cid;
        double advance, origin_y;
    };
    for (const Case& c : {Case{2, -800, 900}, Case{3, -500, 440}, Case{4, -600, 450}, Case{5, -800, 900},
                          Case{10, -700, 400}, Case{20, -700, 400}, Case{21, -800, 900}}) {
        EXPECT_EQ(stated->of(c.cid).advance, c.advance) << c.cid;
        EXPECT_EQ(stated->of(c.cid).origin_y, c.origin_y) << c.cid;
    }
}

// Six glyphs "ABCDEF" written down the page from (300, 700) in 20-point type with the default
// vertical metrics: glyph i hangs from y = 700 - 20i to 680 - 20i, between x = 290 and 310.
std::string vertical_file(const std::vector<Area>& areas) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F3 6 0 R >> >> " +
                 annots(40, areas.size()) + " >>");
    b.add(4, stream("BT /F3 20 Tf 300 700 Td <000100020003000400050006> Tj ET"));
    b.add(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Vertical /Encoding /Identity-V /DescendantFonts [7 0 R] "
             "/ToUnicode 9 0 R >>");
    b.add(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Vertical /CIDSystemInfo << /Registry (Test) "
             "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 1000 /CIDToGIDMap /Identity >>");
    b.add(8, "<< /Type /FontDescriptor /FontName /Vertical /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
             "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>");
    b.add(9, stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /V-UCS def "
                    "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0001> <0006> <0041> "
                    "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end"));
    add_marks(b, areas);
    return b.build();
}

TEST(Removal, VerticalWritingLosesExactlyTheGlyphsUnderTheMark) {
    // Over C and D; in horizontal writing nothing would lie there.
    const std::vector<Area> areas{{292, 622, 308, 658}};
    auto doc = load(vertical_file(areas));
    const auto report = apply(doc, std::nullopt, {}, check_page_text);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->glyphs_removed, 2u);
    const auto page = pagetree::list_pages(doc).at(0);
    const auto contents = page_contents(doc, page.dictionary, 0).value();
    std::string shown;
    for (const auto& op : content::decode(join_streams(contents.decoded)))
        if (op.op == "TJ")
            for (const auto& element : *op.operands.at(0).as_array())
                if (const auto* s = element.as_string()) shown += s->bytes;
    EXPECT_EQ(shown, std::string("\0\1\0\2\0\5\0\6", 8));
    // The render library reads what is left in the same places.
    auto saved = doc.save_incremental({.object_streams = false});
    ASSERT_TRUE(saved.has_value());
    auto text_doc = render::TextDocument::open(std::make_shared<const qw::cos::ByteBlock>(saved->joined()), {});
    render::PageJob job;
    job.kind = render::JobKind::Text;
    const auto result = text_doc.page_text(job);
    ASSERT_TRUE(result.text);
    std::string letters;
    for (const auto& c : result.text->characters) letters += c.text;
    EXPECT_EQ(letters.find_first_of("CD"), std::string::npos) << letters;
    for (const char kept : {'A', 'B', 'E', 'F'}) EXPECT_NE(letters.find(kept), std::string::npos) << letters;
}

// A Type 3 font whose glyph "a" draws a 777-unit square and "b" a 555-unit one; "ab" shown at
// (100, 700) in 12-point type, and "a" again at (100, 500) when `again`.
std::string type3_file(bool again, const std::vector<Area>& areas) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /T3 6 0 R >> >> " +
                 annots(40, areas.size()) + " >>");
    b.add(4, stream(std::string("BT /T3 12 Tf 100 700 Td (ab) Tj ") + (again ? "0 -200 Td (a) Tj " : "") + "ET"));
    b.add(6, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /FirstChar 97 "
             "/LastChar 98 /Widths [1000 1000] /Encoding << /Differences [97 /sa /kb] >> /CharProcs 7 0 R /Resources << >> >>");
    b.add(7, "<< /sa 8 0 R /kb 9 0 R >>");
    b.add(8, stream("1000 0 0 0 1000 1000 d1 0 0 777 777 re f"));
    b.add(9, stream("1000 0 0 0 1000 1000 d1 0 0 555 555 re f"));
    add_marks(b, areas);
    return b.build();
}

TEST(Removal, AType3GlyphUnderAMarkTakesItsProcedureWhenNothingElseShowsIt) {
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftotext missing";
    const std::vector<Area> areas{{99, 699, 111, 713}};
    for (bool again : {false, true}) {
        const auto out = apply_and_save(type3_file(again, areas), "type3");
        EXPECT_EQ(out.qdf.find("777 777") != std::string::npos, again) << again;
        EXPECT_NE(out.qdf.find("555 555"), std::string::npos) << again;
    }
}

// A form whose box holds a stray byte: the interpreter reads the rest of the form and draws it, so
// the redaction reads it too, removes what it draws under the mark and keeps what lies outside.
TEST(Removal, AFormWithAStrayWordInItsBoxKeepsWhatItDrawsOutsideTheMark) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> >> /Annots [40 0 R] >>");
    b.add(4, stream("BT /F1 12 Tf 110 150 Td (Secret) Tj ET /Fm Do"));
    b.add(5, helvetica());
    b.add(6, stream("0 0 1 rg 120 120 30 30 re f BT /F1 12 Tf 10 10 Td (Kept) Tj ET",
                    "/Type /XObject /Subtype /Form /BBox [\xCA 0 300 300]"));
    b.add(40, mark(100, 100, 400, 500));
    auto doc = load(b.build());
    const auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->glyphs_removed, 6u);
    EXPECT_EQ(report->paths_removed, 1u);
    EXPECT_EQ(report->forms_removed, 0u);
    auto saved = doc.save_incremental({.object_streams = false});
    ASSERT_TRUE(saved.has_value());
    const auto bytes = saved->joined();
    const std::string written(bytes.begin(), bytes.end());
    EXPECT_EQ(found_areas(written, "Kept").size(), 1u);
    EXPECT_TRUE(found_areas(written, "Secret").empty());
}

// Text shown without its own BT starts from the text matrices the content before it left, also
// from inside a form or a pattern's cell, and a form or cell leaves its own behind, as the page
// interpreter reads them: a mark where the renderer shows "Kept" removes it, one where a fresh
// start would put it does not.
TEST(Removal, TextWithoutItsOwnTextObjectGoesWhereTheRendererShowsIt) {
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
    const std::string cell = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] "
                             "/XStep 612 /YStep 792 /Resources << /Font << /F1 5 0 R >> >>";
    const std::string kept = " /F1 12 Tf 100 700 Td (Kept) Tj";
    struct Case {
        const char* name;
        std::string page, inner, inner_entries;
    } cases[] = {
        {"out of a form", "/X Do" + kept, "BT /F1 12 Tf 300 0 Td (Form) Tj ET", form},
        {"into a form", "BT /F1 12 Tf 300 0 Td (Page) Tj ET /X Do", kept, form},
        {"out of a cell", "q /Pattern cs /X scn 0 0 612 792 re f Q" + kept, "BT /F1 12 Tf 300 0 Td (Cell) Tj ET", cell},
        {"one offset only", "q /Pattern cs /X scn 0 0 612 792 re f Q" + kept, "BT /F1 12 Tf 300 Td (Cell) Tj ET", cell},
    };
    for (const auto& c : cases)
        for (const bool over_shown : {false, true}) {
            auto b = PdfBuilder::minimal();
            b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font "
                     "<< /F1 5 0 R >> /XObject << /X 6 0 R >> /Pattern << /X 6 0 R >> >> /Annots [40 0 R] >>");
            b.add(4, stream(c.page));
            b.add(5, helvetica());
            b.add(6, stream(c.inner, c.inner_entries));
            b.add(40, over_shown ? mark(398, 695, 440, 715) : mark(98, 695, 140, 715));
            const std::string original = b.build();
            const auto shown = found_areas(original, "Kept");
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_NEAR(shown[0].x0, 400, 1) << c.name;
            auto doc = load(original);
            const auto report = apply(doc, std::nullopt, {}, check_page_text);
            ASSERT_TRUE(report.has_value()) << c.name << ": " << to_string(report.error());
            EXPECT_EQ(report->glyphs_removed, over_shown ? 4u : 0u) << c.name;
            auto saved = doc.save_incremental({.object_streams = false});
            ASSERT_TRUE(saved.has_value());
            const auto bytes = saved->joined();
            EXPECT_EQ(found_areas(std::string(bytes.begin(), bytes.end()), "Kept").size(), over_shown ? 0u : 1u)
                << c.name << " " << over_shown;
        }
}

// A font whose dictionary holds a word where a number stands: the interpreter reads the rest of the
// font and shows its text with it, so the save keeps the font and the text where it was shown.
TEST(Removal, AFontWithAWordForANumberKeepsItsTextAsShown) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> /Annots [40 0 R] >>");
    b.add(4, stream("BT /F1 12 Tf 110 150 Td (Secret) Tj ET BT /F1 12 Tf 50 700 Td (Kept) Tj ET"));
    std::string font = helvetica();
    font.replace(font.find("/LastChar 126"), 13, "/LastChar 126\x02");
    b.add(5, font);
    b.add(40, mark(100, 100, 400, 500));
    const std::string original = b.build();
    const auto shown = found_areas(original, "Kept");
    ASSERT_EQ(shown.size(), 1u);
    auto doc = load(original);
    const auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    EXPECT_EQ(report->glyphs_removed, 6u);
    auto saved = doc.save_incremental({.object_streams = false});
    ASSERT_TRUE(saved.has_value());
    const auto bytes = saved->joined();
    const auto kept = found_areas(std::string(bytes.begin(), bytes.end()), "Kept");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NEAR(kept[0].x1, shown[0].x1, 0.01);
}

// Content and fonts read as the page interpreter reads them. A cm whose operands hold a word begun
// as a number or a name: the word ends the operation before it, the name is passed over, and cm takes
// the first six numbers with the missing ones as 0. A hex string's bytes that are no digits are 0. A
// Type 0 font without a descendant font is shown in a fallback simple font, one byte a code, across
// the page. A mark where the renderer shows "Kept" removes it; one where the other reading would put
// it does not.
TEST(Removal, ContentReadAsTheInterpreterReadsItPlacesTextWhereTheRendererShowsIt) {
    const std::string text = " BT /F1 12 Tf 150 300 Td (Kept) Tj ET Q";
    const std::string no_descendant = "<< /Type /Font /Subtype /Type0 /BaseFont /Vertical /Encoding /Identity-V >>";
    struct Case {
        std::string cm;
        Area elsewhere;  // around where the other reading puts the text
        std::string font = helvetica();
    } cases[] = {
        {"q 2 0 0 2 0 0 1.0z 1 0 0 1 cm" + text, {295, 140, 315, 215}},  // read: 1 0 0 1 0 0
        {"q 1 0 0 1.0z 2 0 0 2 cm" + text, {585, 140, 612, 190}},       // read: 2 0 0 2 0 0
        {"q 1 0 0 1 100 /X 100 cm" + text, {145, 295, 200, 315}},       // read: 1 0 0 1 100 100
        // Tm as cm.
        {"BT /F1 12 Tf 1 0 0 1 150 /X 300 Tm (Kept) Tj ET", {-5, -5, 40, 15}},
        {"BT /F1 12 Tf 1 0 0 1 150 Tm (Kept) Tj ET", {-5, -5, 40, 15}},
        // Read otherwise, the string was an operator and nothing was shown.
        {"BT /F1 12 Tf 150 300 Td <4B657q74> Tj ET", {400, 600, 450, 650}},
        {"BT /F1 12 Tf 150 300 Td [<4B65> <7(74>] TJ ET", {400, 600, 450, 650}},
        // Read otherwise, two codes down the page from the origin: the second here.
        {"BT /F1 12 Tf 150 300 Td <4B657074> Tj ET", {143, 277, 157, 287}, no_descendant},
        {"BT /F1 12 Tf 150 300 Td <4B657074> Tj ET", {143, 277, 157, 287},
         "<< /Type /Font /Subtype /Type0 /BaseFont /Vertical /Encoding /Identity-V /DescendantFonts [6 0 R] >>"},
    };
    for (const auto& c : cases)
        for (const bool over_shown : {false, true}) {
            const std::string& content = c.cm;
            auto b = PdfBuilder::minimal();
            b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                     "/Resources << /Font << /F1 5 0 R >> >> /Annots [40 0 R] >>");
            b.add(4, stream(content));
            b.add(5, c.font);
            b.add(6, "null");
            b.add(40, mark(0, 0, 1, 1));
            const auto shown = found_areas(b.build(), "Kept");
            ASSERT_EQ(shown.size(), 1u) << c.cm;
            const Area at = over_shown ? Area{shown[0].x0 - 2, shown[0].y0 - 2, shown[0].x1 + 2, shown[0].y1 + 2}
                                       : c.elsewhere;
            b.add(40, mark(at.x0, at.y0, at.x1, at.y1));
            auto doc = load(b.build());
            const auto report = apply(doc);
            ASSERT_TRUE(report.has_value()) << c.cm << ": " << to_string(report.error());
            EXPECT_EQ(report->glyphs_removed, over_shown ? 4u : 0u) << c.cm;
            auto saved = doc.save_incremental({.object_streams = false});
            ASSERT_TRUE(saved.has_value());
            const auto bytes = saved->joined();
            EXPECT_EQ(found_areas(std::string(bytes.begin(), bytes.end()), "Kept").size(), over_shown ? 0u : 1u)
                << c.cm << " " << over_shown;
        }
}


// A pattern's cell leaves its text matrices behind only when something is painted with it, as the
// page interpreter runs it: a fill whose path's box spans a tile on both axes (or has no segments),
// a stroke, or glyphs the render mode paints with it; not the colour operation itself. "Kept",
// shown without its own BT, goes where the renderer shows it, and stays where it does not.
TEST(Removal, APatternsCellMovesTheTextOnlyWhenItPaints) {
    const std::string cell = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] "
                             "/XStep 612 /YStep 792 /Resources << /Font << /F1 5 0 R >> >>";
    struct Case {
        const char* page;
        bool runs;
    } cases[] = {
        {"q /Pattern cs /X scn 0 0 612 792 re f Q", true},
        {"q /Pattern cs /X scn Q", false},
        {"q /Pattern cs /X scn 0 0 612 792 re n Q", false},
        {"q /Pattern cs /X scn 0 0 612 792 re S Q", false},  // the stroke colour is no pattern
        {"q /Pattern CS /X SCN 0 0 612 792 re S Q", true},
        {"q /Pattern CS /X SCN 0 0 612 792 re f Q", false},
        {"q /Pattern cs /X scn 0 g 0 0 612 792 re f Q", false},
        {"q /Pattern cs q /X scn Q 0 0 612 792 re f Q", false},
        {"q /Pattern cs /X scn 792 re f Q", false},          // one operand: an empty rectangle
        {"q /Pattern cs /X scn 0 0 612 0 re f Q", false},    // on a tile's edge
        {"q /Pattern cs /X scn 0 10 m 0 500 l f Q", false},
        {"q /Pattern cs /X scn 10 10 m 0 0 612 0 re f Q", false},
        {"q /Pattern cs /X scn 10 10 0 500 re f Q", true},   // inside a tile
        {"q /Pattern cs /X scn 10 10 m 10 10 l f Q", true},
        {"q /Pattern cs /X scn -5 10 m -5 500 l f Q", true},
        {"q /Pattern cs /X scn 0 0 612 0 re 10 10 l f Q", true},
        {"q /Pattern cs /X scn 0 0 m f Q", true},            // no segments
        {"q /Pattern cs /X scn f Q", true},
        {"q /Pattern cs /X scn 0 0 612 0 re B Q", true},     // widened by the stroke
        {"q 1 0 0 0 0 0 cm /Pattern cs /X scn 10 10 m 10 500 l f Q", false},
        {"q /Pattern cs /X scn BT /F1 12 Tf ( ) Tj ET Q", true},
        {"q /Pattern cs /X scn BT /F1 12 Tf () Tj ET Q", false},
        {"q /Pattern cs /X scn BT 1 Tr /F1 12 Tf (P) Tj ET Q", false},
        {"q /Pattern cs /X scn BT 3 Tr /F1 12 Tf (P) Tj ET Q", false},
        {"q /Pattern cs /X scn BT 4 Tr /F1 12 Tf (P) Tj ET Q", true},
    };
    for (const auto& c : cases)
        for (const bool over_shown : {false, true}) {
            auto b = PdfBuilder::minimal();
            b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font "
                     "<< /F1 5 0 R >> /Pattern << /X 6 0 R >> >> /Annots [40 0 R] >>");
            b.add(4, stream(std::string(c.page) + " /F1 12 Tf 100 700 Td (Kept) Tj"));
            b.add(5, helvetica());
            b.add(6, stream("BT /F1 12 Tf 300 0 Td (Cell) Tj ET", cell));
            const double shown_x = c.runs ? 400 : 100, other_x = c.runs ? 100 : 400;
            const double x = over_shown ? shown_x : other_x;
            b.add(40, mark(x - 2, 695, x + 40, 715));
            const std::string original = b.build();
            const auto shown = found_areas(original, "Kept");
            ASSERT_EQ(shown.size(), 1u) << c.page;
            EXPECT_NEAR(shown[0].x0, shown_x, 1) << c.page;
            auto doc = load(original);
            const auto report = apply(doc, std::nullopt, {}, check_page_text);
            ASSERT_TRUE(report.has_value()) << c.page << ": " << to_string(report.error());
            auto saved = doc.save_incremental({.object_streams = false});
            ASSERT_TRUE(saved.has_value());
            const auto bytes = saved->joined();
            EXPECT_EQ(found_areas(std::string(bytes.begin(), bytes.end()), "Kept").size(), over_shown ? 0u : 1u)
                << c.page << (over_shown ? ": mark where it shows" : ": mark where it does not show");
        }
}

}  // namespace
}  // namespace qw::redact
