/*
 * Checks how audit_space divides a file's bytes among the space categories. A test builds a small
 * PDF from numbered objects, loads it, runs the audit and compares rows with sizes that measured()
 * works out from the same document, so expectations are sums over object numbers rather than
 * literal byte counts. Several tests make one object reachable by more than one route, to pin down
 * which category is charged for it. The second argument of audit_space is the file size; 0 is
 * passed where just the category sums matter.
 */
#include "quirewell/optimize/audit.hpp"

#include <numeric>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::optimize {
namespace {

using testing::PdfBuilder;
using testing::stream_obj;
using C = SpaceCategory;

// Recomputes what the audit should charge for one object: its length as write_object emits it,
// plus the fixed kObjectOverhead. The number must name an object in the document, since the result
// of get is dereferenced.
std::uint64_t measured(const cos::Document& document, std::uint32_t number) {
    cos::ByteBuffer out;
    cos::write_object(*document.get(number), out);
    return out.size() + kObjectOverhead;
}

// Uses the enum's numeric value as the row index. That relies on row i holding category i, which
// the first test checks; at() throws if the row is missing.
std::uint64_t bytes(const std::vector<SpaceUsage>& rows, C c) { return rows.at(static_cast<std::size_t>(c)).bytes; }

TEST(AuditSpace, SixteenRowsInOrderAddingUpToTheFile) {
    PdfBuilder b = testing::pages_doc(1, 20, "<< /Font << /F1 30 0 R >> /XObject << /Im 31 0 R >> >>");
    b.add(20, stream_obj("", "BT /F1 12 Tf (hello) Tj ET"));
    b.add(30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add(31, stream_obj("/Subtype /Image /Width 1 /Height 1", "x"));
    const std::string file = b.build();
    const cos::Document document = testing::load(b);
    const auto rows = audit_space(document, file.size());
    ASSERT_EQ(rows.size(), kSpaceCategories);
    // Must stay in enum order, because entry i is compared with the display name of category i.
    const char* names[] = {"Images",        "Content Streams", "Fonts",    "X Object Forms",           "Structure Info",
                           "Bookmarks",     "Thumbnails",      "Comments", "Forms",                    "Named Destinations",
                           "Color Spaces",  "Shadings",        "Patterns", "Extended Graphics States", "Embedded Files",
                           "Document Overhead"};
    double percent = 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].category, static_cast<C>(i));
        EXPECT_EQ(display_name(rows[i].category), names[i]);
        percent += rows[i].percent;
        total += rows[i].bytes;
    }
    // The percentages are a sum of doubles, so they get a small tolerance, while the byte total
    // has to match the file size exactly.
    EXPECT_NEAR(percent, 100.0, 1e-9);
    EXPECT_EQ(total, file.size());
    EXPECT_EQ(bytes(rows, C::Fonts), measured(document, 30));
    EXPECT_EQ(bytes(rows, C::Images), measured(document, 31));
}

TEST(AuditSpace, PageWithOnlyContent) {
    PdfBuilder b = testing::pages_doc(1, 20);
    b.add(20, stream_obj("", "0 0 m 10 10 l S"));
    const std::string file = b.build();
    const cos::Document document = testing::load(b);
    const auto rows = audit_space(document, file.size());
    // What no other category claims, such as the catalog and the page itself, has to land in
    // Document Overhead. With one content stream, that row is therefore the file size minus object
    // 20.
    for (const SpaceUsage& row : rows) {
        if (row.category == C::ContentStreams)
            EXPECT_EQ(row.bytes, measured(document, 20));
        else if (row.category == C::DocumentOverhead)
            EXPECT_EQ(row.bytes, file.size() - measured(document, 20));
        else
            EXPECT_EQ(row.bytes, 0u) << display_name(row.category);
    }
}

// An object with several users is charged once, and annotations and forms come before page
// resources. Image 31 is used by the page and by the stamp's appearance 42, so it counts under
// Comments and Images stays 0. Font 32 is also in the AcroForm /DR and goes to Forms, while font
// 33 belongs to the page alone and stays in Fonts.
TEST(AuditSpace, AnnotationsAndFormsWinOverPageResources) {
    PdfBuilder b = testing::pages_doc(1, 20, "<< /XObject << /Im 31 0 R >> /Font << /F 32 0 R /G 33 0 R >> >>");
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F 32 0 R >> >> >> >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R /Annots [40 0 R 41 0 R] "
             "/Resources << /XObject << /Im 31 0 R >> /Font << /F 32 0 R /G 33 0 R >> >> >>");
    b.add(20, stream_obj("", "/Im Do"));
    b.add(31, stream_obj("/Subtype /Image /Width 1 /Height 1", "x"));
    b.add(32, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add(33, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.add(40, "<< /Type /Annot /Subtype /Stamp /P 3 0 R /AP << /N 42 0 R >> >>");
    // A widget is an annotation too, but its subtype sends it and its appearance 43 to Forms
    // instead of Comments.
    b.add(41, "<< /Type /Annot /Subtype /Widget /P 3 0 R /AP << /N 43 0 R >> >>");
    b.add(42, stream_obj("/Subtype /Form /Resources << /XObject << /Im 31 0 R >> >>", "/Im Do"));
    b.add(43, stream_obj("/Subtype /Form", ""));
    const cos::Document document = testing::load(b);
    const auto rows = audit_space(document, 0);
    EXPECT_EQ(bytes(rows, C::Comments), measured(document, 40) + measured(document, 42) + measured(document, 31));
    EXPECT_EQ(bytes(rows, C::Forms), measured(document, 32) + measured(document, 41) + measured(document, 43));
    EXPECT_EQ(bytes(rows, C::Fonts), measured(document, 33));
    EXPECT_EQ(bytes(rows, C::Images), 0u);
}

TEST(AuditSpace, FormXObjectsAndTheirResources) {
    PdfBuilder b = testing::pages_doc(1, 20, "<< /XObject << /Fm 30 0 R /X 35 0 R >> /ColorSpace << /C 36 0 R >> >>");
    b.add(20, stream_obj("", "/Fm Do"));
    // The form lists itself as /Self, so the walk has to recognise an object it has already
    // charged. Its nested image, font and graphics state still go to their own categories, not to
    // the form.
    b.add(30, stream_obj("/Subtype /Form /Group 34 0 R /Resources << /XObject << /Im 31 0 R /Self 30 0 R >> "
                         "/Font << /F 32 0 R >> /ExtGState << /G 33 0 R >> >>",
                         "/Im Do"));
    b.add(31, stream_obj("/Subtype /Image /Width 1 /Height 1", "x"));
    b.add(32, "<< /Type /Font >>");
    b.add(33, "<< /Type /ExtGState >>");
    b.add(34, "<< /S /Transparency >>");
    // A plain dictionary, not a stream, yet it is charged to X Object Forms because the page lists
    // it under /XObject.
    b.add(35, "<< /Not /AStream >>");
    // The colour space is an array that points to its profile stream, and both objects are charged
    // to Color Spaces.
    b.add(36, "[/ICCBased 37 0 R]");
    b.add(37, stream_obj("/N 3", "profile"));
    const cos::Document document = testing::load(b);
    const auto rows = audit_space(document, 0);
    // The transparency group 34 is not in this sum, so it is not charged to the form that refers
    // to it.
    EXPECT_EQ(bytes(rows, C::XObjectForms), measured(document, 30) + measured(document, 35));
    EXPECT_EQ(bytes(rows, C::Images), measured(document, 31));
    EXPECT_EQ(bytes(rows, C::Fonts), measured(document, 32));
    EXPECT_EQ(bytes(rows, C::ExtGStates), measured(document, 33));
    EXPECT_EQ(bytes(rows, C::ColorSpaces), measured(document, 36) + measured(document, 37));
}

TEST(AuditSpace, StructureTreeAndDestinations) {
    PdfBuilder b = testing::pages_doc(1, 20);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 50 0 R /Names << /Dests 60 0 R /EmbeddedFiles 62 0 R >> "
             "/Dests 61 0 R /Outlines 63 0 R >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R /Annots [40 0 R 41 0 R] /Thumb 64 0 R >>");
    b.add(20, stream_obj("", "q Q"));
    b.add(40, "<< /Subtype /Link /Rect [0 0 1 1] >>");
    b.add(41, "<< /Subtype /Widget /Rect [0 0 1 1] >>");
    b.add(50, "<< /Type /StructTreeRoot /K [51 0 R] >>");
    // This element points back to the page and both annotations. They must not be drawn into
    // Structure Info: 40 stays a comment, 41 stays a form, and the tree's sum is 50 plus 51.
    b.add(51, "<< /S /P /Pg 3 0 R /K [<< /Type /OBJR /Obj 40 0 R >> << /Type /OBJR /Obj 41 0 R >>] >>");
    b.add(60, "<< /Names [(a) [3 0 R /Fit]] >>");
    b.add(61, "<< /old [3 0 R /Fit] >>");
    b.add(62, "<< /Names [(f.txt) 65 0 R] >>");
    b.add(63, "<< /Type /Outlines >>");
    b.add(64, stream_obj("/Width 1 /Height 1", "t"));
    b.add(65, "<< /Type /Filespec >>");
    const cos::Document document = testing::load(b);
    const auto rows = audit_space(document, 0);
    EXPECT_EQ(bytes(rows, C::Comments), measured(document, 40));
    EXPECT_EQ(bytes(rows, C::Forms), measured(document, 41));
    EXPECT_EQ(bytes(rows, C::StructureInfo), measured(document, 50) + measured(document, 51));
    // The old-style dictionary 61 is left out of this row; the name tree root 60 is all it holds.
    EXPECT_EQ(bytes(rows, C::NamedDestinations), measured(document, 60));
    EXPECT_EQ(bytes(rows, C::EmbeddedFiles), measured(document, 62) + measured(document, 65));
    EXPECT_EQ(bytes(rows, C::Bookmarks), measured(document, 63));
    EXPECT_EQ(bytes(rows, C::Thumbnails), measured(document, 64));
}

TEST(AuditSpace, TotalIsNeverBelowWhatWasMeasured) {
    const cos::Document empty = cos::Document::new_document();
    const auto zero = audit_space(empty, 0);
    // With nothing measured and a file size of 0, the total is still 1, which keeps the percentage
    // division defined. That byte shows up as overhead, at 100 percent.
    EXPECT_EQ(bytes(zero, C::DocumentOverhead), 1u);
    EXPECT_DOUBLE_EQ(zero.back().percent, 100.0);

    PdfBuilder b = testing::pages_doc(1, 20);
    b.add(20, stream_obj("", "q Q"));
    const cos::Document document = testing::load(b);
    // The stated size of 10 is smaller than the content stream's own charge, so the measured sum
    // serves as the total. Overhead is then 0 rather than a wrapped unsigned difference, and the
    // stream takes the full 100 percent.
    const auto rows = audit_space(document, 10);
    EXPECT_EQ(bytes(rows, C::DocumentOverhead), 0u);
    EXPECT_DOUBLE_EQ(rows[static_cast<std::size_t>(C::ContentStreams)].percent, 100.0);
}

TEST(AuditSpace, LongChainsOfFormsDoNotExhaustTheStack) {
    constexpr std::uint32_t kForms = 30'000;
    PdfBuilder b = testing::pages_doc(1, 20, "<< /XObject << /F 100 0 R >> >>");
    b.add(20, stream_obj("", "/F Do"));
    // Form 100 + i uses form 101 + i, so the nesting is as deep as the list is long. The last form
    // refers to object 30100, which is not defined, so the walk also meets a dangling reference.
    for (std::uint32_t i = 0; i < kForms; ++i)
        b.add(100 + i, stream_obj(fmt::format("/Subtype /Form /Resources << /XObject << /F {} 0 R >> >>", 101 + i), ""));
    const cos::Document document = testing::load(b);
    const auto rows = audit_space(document, 0);
    // Each form charged adds kObjectOverhead plus its written bytes, so a walk that reaches the
    // whole chain must exceed this product.
    EXPECT_GT(bytes(rows, C::XObjectForms), kForms * kObjectOverhead);
}

}  // namespace
}  // namespace qw::optimize
