/*
 * Tests finding figures, setting their alternate text and marking them decorative, using one-page
 * tagged PDFs built in memory. tagged() supplies the base document, and a test swaps an object by
 * adding its number again before loading. Results are read back through figures(), through check()
 * with rule 19, or from the raw objects; the rendering test also runs external tools on saved
 * files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <fmt/format.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/a11y/alt.hpp"
#include "quirewell/a11y/check.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::a11y {
namespace {

namespace fs = std::filesystem;
using testing::PdfBuilder;

// Length counts the content alone, not the line breaks that separate it from the keywords.
std::string stream(std::string_view content) {
    return fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content);
}

// Page 3 draws `content` (object 4, plus `extra` streams); figure 6 under Document 5; parent tree 9.
PdfBuilder tagged(std::string_view content, std::string_view figure = "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K 0 >>",
                  std::string_view contents = "4 0 R") {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents {} /StructParents 0 "
                         "/Resources << /XObject << /Im 8 0 R >> >> >>", contents));
    b.add(4, stream(content));
    b.add(5, "<< /Type /StructElem /S /Document /P 7 0 R /K 6 0 R >>");
    b.add(6, std::string(figure));
    b.add(7, "<< /Type /StructTreeRoot /K [5 0 R] /ParentTree 9 0 R /RoleMap << /Image /Figure >> >>");
    b.add(8, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
             "/Length 1 >>\nstream\n\x80\nendstream");
    // The page's StructParents 0 selects key 0 here, and the array under it is indexed by MCID, so
    // MCID 0 leads back to figure 6.
    b.add(9, "<< /Nums [0 [6 0 R] 1] >>");
    return b;
}

using qw::testing::load;

// The matrix scales the image's unit square to 200 by 100 and moves it to (50, 60), so the box
// runs from (50, 60) to (250, 160).
const std::string kImage = "/Figure << /MCID 0 >> BDC q 200 0 0 100 50 60 cm /Im Do Q EMC";

TEST(Figures, BoxesAndMcids) {
    struct Case {
        std::string content;
        std::string k;
        std::optional<content::Rect> box;
    };
    // An MCID written as 3.0 matches 3, while 3.5 matches nothing and leaves no box. Without a cm
    // the image covers the unit square. A rectangle given as 10 20 30 40 has width 30 and height
    // 40, hence the far corner (40, 60); ended with n it paints nothing and has no box. In the
    // last case the path begins before the BDC but is painted inside it, so its starting point
    // counts.
    const Case cases[] = {
        {kImage, "0", content::Rect{50, 60, 250, 160}},
        {"/P << /MCID 3.0 >> BDC /Im Do EMC", "3", content::Rect{0, 0, 1, 1}},
        {"/P << /MCID 3.5 >> BDC /Im Do EMC", "3", std::nullopt},
        {"/P << /MCID 3 >> BDC /Im Do EMC", "[<< /Type /MCR /MCID 3.0 >>]", content::Rect{0, 0, 1, 1}},
        {"/P << /MCID 1 >> BDC 10 20 30 40 re f EMC", "[<< /Type /MCR /MCID 1 >>]", content::Rect{10, 20, 40, 60}},
        {"/P << /MCID 1 >> BDC 10 20 30 40 re n EMC", "1", std::nullopt},
        {"0 0 m /P << /MCID 1 >> BDC 5 5 l S EMC", "1", content::Rect{0, 0, 5, 5}},
    };
    for (const auto& c : cases) {
        // S is Image here, so the figure is recognised only through the RoleMap entry that maps
        // Image to Figure.
        auto doc = load(tagged(c.content, "<< /S /Image /P 5 0 R /Pg 3 0 R /K " + c.k + " >>"));
        auto list = figures(doc);
        ASSERT_EQ(list.size(), 1u) << c.content;
        EXPECT_EQ(list[0].page, 0u);
        EXPECT_EQ(list[0].bbox, c.box) << c.content << " K " << c.k;
    }
}

TEST(Figures, NoTreeAndNotAFigure) {
    auto doc = load(PdfBuilder::minimal());
    EXPECT_TRUE(figures(doc).empty());
    auto r = set_alt_text(doc, 3, 0, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "the document has no tags");

    auto b = tagged(kImage);
    // Object 12 is a structure element that the tree does not reach; its role P is what makes the
    // call fail.
    b.add(12, "<< /S /P >>");
    auto tagged_doc = load(b);
    r = set_alt_text(tagged_doc, 12, 0, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "object 12 is not a figure");
}

TEST(Figures, AlternateTextIsTrimmedAndBlankRemoves) {
    auto doc = load(tagged(kImage));
    ASSERT_TRUE(set_alt_text(doc, 6, 0, "  A chart \n"));
    EXPECT_EQ(figures(doc)[0].alt, "A chart");
    EXPECT_EQ(check(doc, {std::nullopt, {19}})[19].status, RuleStatus::Passed);
    // Blank text removes the entry instead of storing an empty one, so rule 19 fails again.
    ASSERT_TRUE(set_alt_text(doc, 6, 0, "   "));
    EXPECT_FALSE(figures(doc)[0].alt);
    EXPECT_EQ(check(doc, {std::nullopt, {19}})[19].status, RuleStatus::Failed);
}

// Decodes up to 1 MiB. A stream that fails to decode yields a marker string, so the comparison in
// the test fails with readable output.
std::string content_of(const cos::Document& doc, const cos::Object& ref) {
    auto s = doc.get(*ref.as_reference());
    auto bytes = filters::decode_stream(*s->as_stream(), 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<undecodable>");
}

TEST(Decorative, ArtifactReplacesOnlyTheMatchingStream) {
    // A second stream that does not decode must be kept as it is.
    auto b = tagged(kImage, "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K 0 >>", "[4 0 R 10 0 R]");
    b.add(10, "<< /Length 4 /Filter /FlateDecode >>\nstream\njunk\nendstream");
    auto doc = load(b);
    ASSERT_TRUE(mark_decorative(doc, 6, 0));
    auto page = doc.get(3);
    const cos::Array* contents = page->dict()->get("Contents")->as_array();
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->size(), 2u);
    // The edited content goes into a new object and the page's array is pointed at it, while the
    // entry for stream 10 keeps its reference.
    EXPECT_NE(*(*contents)[0].as_reference(), (cos::ObjectId{4, 0}));
    EXPECT_EQ(*(*contents)[1].as_reference(), (cos::ObjectId{10, 0}));
    EXPECT_NE(content_of(doc, (*contents)[0]).find("/Artifact BMC"), std::string::npos);
    EXPECT_EQ(content_of(doc, (*contents)[0]).find("BDC"), std::string::npos);
    // K was a single reference to the figure; once the figure is detached it is an empty array.
    EXPECT_TRUE(doc.get(5)->dict()->get("K")->as_array()->empty());
    // The slot is set to null, not erased, because the position in this array is the MCID and
    // removing an entry would shift the ones after it.
    EXPECT_TRUE(doc.get(9)->dict()->get("Nums")->as_array()->at(1).as_array()->at(0).is_null());
    EXPECT_TRUE(figures(doc).empty());
    EXPECT_EQ(check(doc, {std::nullopt, {19}})[19].status, RuleStatus::Passed);
    // A second call is harmless.
    ASSERT_TRUE(mark_decorative(doc, 6, 0));
    // contents still points into the page fetched before the second call, so this compares the
    // page after that call with its earlier state.
    EXPECT_EQ(*doc.get(3)->dict()->get("Contents"), cos::Object(*contents));
}

// The root of this parent tree has Kids and no Nums. Marking still succeeds, and the entry in leaf
// 11 goes on pointing at figure 6.
TEST(Decorative, KidsOnlyParentTreeIsLeftAlone) {
    auto b = tagged(kImage);
    b.add(9, "<< /Kids [11 0 R] >>");
    b.add(11, "<< /Nums [0 [6 0 R]] /Limits [0 0] >>");
    auto doc = load(b);
    ASSERT_TRUE(mark_decorative(doc, 6, 0));
    EXPECT_EQ(*doc.get(11)->dict()->get("Nums")->as_array()->at(1).as_array()->at(0).as_reference(),
              (cos::ObjectId{6, 0}));
}

TEST(Decorative, PageRendersTheSameAndChecksClean) {
    for (const char* tool : {"qpdf", "mutool"})
        if (!testing::have_tool(tool)) GTEST_SKIP() << "no " << tool;
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / fmt::format("a11y_decor_{}", ::getpid());
    fs::create_directories(dir);
    auto b = tagged(kImage, "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K 0 >>", "[4 0 R 10 0 R]");
    b.add(10, "<< /Length 4 /Filter /FlateDecode >>\nstream\njunk\nendstream");
    const std::string before = b.build();
    testing::write_file((dir / "before.pdf").string(), before);
    auto doc = load(b);
    ASSERT_TRUE(mark_decorative(doc, 6, 0));
    auto saved = doc.save({});
    ASSERT_TRUE(saved);
    const auto after = saved->joined();
    testing::write_file((dir / "after.pdf").string(), std::string(after.begin(), after.end()));
    // The undecodable stream is a fault of the input; a clean input must check clean after the edit.
    auto clean = load(tagged(kImage));
    ASSERT_TRUE(mark_decorative(clean, 6, 0));
    auto clean_saved = clean.save({});
    ASSERT_TRUE(clean_saved);
    const auto clean_bytes = clean_saved->joined();
    testing::write_file((dir / "clean.pdf").string(), std::string(clean_bytes.begin(), clean_bytes.end()));
    // qpdf exits with a nonzero status for warnings as well as errors, so a mere warning fails
    // this.
    EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", (dir / "clean.pdf").string()).c_str()), 0);
    // At 36 dpi the 300-point page becomes 150 pixels square, and the two images must match byte
    // for byte.
    for (const char* name : {"before", "after"})
        ASSERT_EQ(std::system(fmt::format("mutool draw -q -r 36 -o '{0}/{1}.ppm' '{0}/{1}.pdf' 1 2>/dev/null",
                                          dir.string(), name).c_str()), 0);
    EXPECT_EQ(testing::read_file((dir / "before.ppm").string()), testing::read_file((dir / "after.ppm").string()));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qw::a11y
