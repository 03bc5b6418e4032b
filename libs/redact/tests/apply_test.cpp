// Applying marks: content, annotations, fields and structure elements under them, overlays,
// verification, and the saved file checked with independent tools.
#include <filesystem>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"
#include "fixture_helpers.hpp"
#include "tool_helpers.hpp"

namespace qw::redact {
namespace {

using ::qw::testing::PdfBuilder;

using testing::advance;
using testing::helvetica;
using testing::load;
using testing::stream;

// The length matters: 4 x 2 pixels with 3 bytes each make exactly these 24 characters, matching
// the /Width, /Height and 8-bit RGB given for the image below.
const std::string kPixels = "ORIGINAL-IMAGE-PIXELS-24";  // 4 x 2 RGB samples, findable in a file

// Page 1: text, an image, a link and one widget of a field whose other widget is on page 2; two
// marks, one over "Beta" (with the link and the widget), one over the image's left half.
std::string field_page_file() {
    // The text starts at x = 100 in 20-point type, so the advance of "Alpha " gives the left edge
    // of "Beta" without a hard-coded width.
    const double beta_x0 = 100 + advance("Alpha ", 20), beta_x1 = beta_x0 + advance("Beta", 20);
    // The half unit added on either side reaches into the neighbouring spaces, but a glyph this
    // wide goes only once a full unit of it is covered, so both spaces stay. Upright, 690 to 722
    // contains the whole band from 696 to 716 in which the ink of a 20-point glyph on baseline 700
    // is taken to lie.
    const std::string over_beta = fmt::format("{} 690 {} 722", beta_x0 - 0.5, beta_x1 + 0.5);
    // Two units inside the text on each side, so that the link and the widget using this rectangle
    // lie wholly within the mark.
    const std::string inside_beta = fmt::format("{} 695 {} 715", beta_x0 + 2, beta_x1 - 2);
    auto b = PdfBuilder::minimal();
    // The structure tree still points at the link, which must not survive in the file.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> "
             "/StructTreeRoot << /K [<< /S /Link /Pg 3 0 R /K << /Type /OBJR /Obj 7 0 R >> >>] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 20 0 R] /Count 2 >>");
    // The thumbnail is the same object as the image on the page. Blanking the image as drawn is
    // therefore not enough: a /Thumb left behind could still lead to the original pixels.
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Thumb 6 0 R "
             "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> /Annots [7 0 R 8 0 R 11 0 R 12 0 R] >>");
    // The matrix places the image at x 300 to 400 and y 300 to 350. The second mark spans x 300 to
    // 350, which is two of the four pixel columns.
    b.add(4, stream("BT /F1 20 Tf 100 700 Td (Alpha Beta Gamma) Tj ET\nq 100 0 0 50 300 300 cm /Im1 Do Q"));
    b.add(5, helvetica());
    b.add(6, stream(kPixels, "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8"));
    b.add(7, "<< /Type /Annot /Subtype /Link /Rect [" + inside_beta + "] /A << /S /URI /URI (http://a.example) >> >>");
    b.add(8, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [" + inside_beta + "] /P 3 0 R >>");
    // This widget is on page 2, far from any mark. It belongs to the same field as object 8, so it
    // shows whether removing the field also cleans up pages that have no marks.
    b.add(9, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [100 100 200 120] /P 20 0 R >>");
    b.add(10, "<< /FT /Tx /T (Name) /V (x) /Kids [8 0 R 9 0 R] >>");
    b.add(11, "<< /Type /Annot /Subtype /Redact /Rect [" + over_beta + "] /IC [0 0 0] >>");
    // This mark has no /Rect, so its area can come only from the quad points.
    b.add(12, "<< /Type /Annot /Subtype /Redact /QuadPoints [300 350 350 350 300 300 350 300] >>");
    b.add(20, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 21 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> /Annots [9 0 R] >>");
    b.add(21, stream("BT /F1 12 Tf 100 700 Td (Second page) Tj ET"));
    return b.build();
}

TEST(Apply, RemovesEverythingUnderTheMarksAndSavesAWholeNewFile) {
    for (const char* tool : {"pdftotext", "qpdf", "pdfimages"})
        if (!::qw::testing::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    auto doc = load(field_page_file());
    auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    // The four glyphs are "Beta". The one annotation is the link; the covered widget is accounted
    // for by its field, and the marks themselves are not counted. Only page 1 counts as a page,
    // although page 2 loses a widget too.
    EXPECT_EQ(*report, (ApplyReport{.marks = 2, .pages = 1, .glyphs_removed = 4, .images_redacted = 1,
                                    .annotations_removed = 1, .fields_removed = 1,
                                    .marked_words = {"Beta", "x"}}));  // "x", the widget's value, is drawn
    EXPECT_TRUE(doc.needs_full_rewrite());

    // Without object streams, so that what must be gone would show as plain text.
    auto saved = doc.save_incremental({.object_streams = false});
    ASSERT_TRUE(saved.has_value());
    const auto bytes = saved->joined();
    const std::string file(bytes.begin(), bytes.end());
    EXPECT_EQ(file.find(kPixels), std::string::npos);
    EXPECT_EQ(file.find("a.example"), std::string::npos);
    std::size_t eofs = 0;
    for (auto at = file.find("%%EOF"); at != std::string::npos; at = file.find("%%EOF", at + 1)) ++eofs;
    // A single end marker shows that the file was written anew. An appended revision would keep
    // the old bytes, with the removed content in them, and add a second marker.
    EXPECT_EQ(eofs, 1u);

    const auto path = testing::write_temp("apply", bytes);
    const auto text = testing::run_tool("pdftotext " + path + " - 2>/dev/null");
    // Text beside the mark and on the other page has to survive; without this check, a file
    // stripped of all its text would pass the search for "Beta".
    for (const char* kept : {"Alpha", "Gamma", "Second page"}) EXPECT_NE(text.find(kept), std::string::npos) << text;
    EXPECT_EQ(text.find("Beta"), std::string::npos) << text;
    const auto images = testing::run_tool("pdfimages -list " + path + " 2>/dev/null");
    std::size_t image_lines = 0;
    for (char c : images) image_lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(image_lines, 3u) << images;  // two heading lines and the blanked image
    EXPECT_EQ(std::system(("qpdf --check " + path + " >/dev/null 2>&1").c_str()), 0);
    std::filesystem::remove(path);

    auto reloaded = load(file);
    const auto pages = pagetree::list_pages(reloaded);
    ASSERT_EQ(pages.size(), 2u);
    // All four entries of the page's /Annots are gone: the link, the widget and the two marks. The
    // key itself must go with them, not stay as an empty array.
    EXPECT_FALSE(pages[0].dictionary.contains_key("Annots"));
    EXPECT_FALSE(pages[0].dictionary.contains_key("Thumb"));
    EXPECT_TRUE(page_annotations(reloaded, pages[1].dictionary).empty());
    EXPECT_TRUE(forms::collect_fields(reloaded).empty());

    // The first run used up the marks, so applying again to the same document is an error and not
    // an empty report.
    auto again = apply(doc);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(to_string(again.error()), "there are no redaction marks to apply");
}

// The callback passed as third argument ignores its inputs and returns 2, which forces the failure
// path on a file that otherwise redacts well. The message must carry that count, and the document
// must not be flagged for a full rewrite, as it would be after a successful run.
TEST(Apply, AFailedVerificationReportsWhatWasFound) {
    auto doc = load(field_page_file());
    auto report = apply(doc, std::nullopt, [](std::uint64_t, std::uint64_t) { return std::uint64_t{2}; });
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(to_string(report.error()),
              "redaction could not be verified: 2 item(s) were still found under the marks, so nothing was changed");
    EXPECT_FALSE(doc.needs_full_rewrite());
}

TEST(Apply, OnlyListedPagesAndMarksWithAreas) {
    auto doc = load(field_page_file());
    // Page numbers count from 0, so 1 is the second page. Both marks are on the first, and a
    // selection that misses them gives the same error kind as a file without marks.
    const std::uint64_t second[] = {1};
    auto none = apply(doc, std::optional<std::span<const std::uint64_t>>(second));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, Error::Kind::NoMarks);
    auto clean = load(PdfBuilder::minimal().build());
    EXPECT_EQ(apply(clean).error().kind, Error::Kind::NoMarks);
}

// A tagged page: MCID 0 is "Secret", fully covered; MCID 1 is "Keep this", of which "Keep" is covered.
std::string tagged_file() {
    auto b = PdfBuilder::minimal();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 30 0 R >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> /Annots [40 0 R 41 0 R] >>");
    b.add(4, stream("/P <</MCID 0>> BDC BT /F1 10 Tf 100 700 Td (Secret) Tj ET EMC\n"
                    "/P <</MCID 1>> BDC BT /F1 10 Tf 100 600 Td (Keep this) Tj ET EMC"));
    b.add(5, helvetica());
    b.add(30, "<< /Type /StructTreeRoot /K [31 0 R 32 0 R 33 0 R] >>");
    // Elements 31 to 33 cover the ways a kid can be written: a bare MCID, an array holding one,
    // and an array mixing a bare MCID with an /MCR dictionary. The last sits in an element written
    // directly inside object 33, so the change has to be stored through its holder.
    b.add(31, "<< /S /P /Pg 3 0 R /K 0 /Alt (a) /ActualText (b) /E (c) >>");
    b.add(32, "<< /S /P /Pg 3 0 R /K [1] /Alt (x) /ActualText (y) >>");
    b.add(33, "<< /S /Div /K [<< /S /P /Pg 3 0 R /K [0 << /Type /MCR /MCID 1 /Pg 3 0 R >>] /Alt (direct) >>] >>");
    // The mark over "Keep" ends half a unit before the word does. That still covers about 5 units
    // of the "p", well over the one unit needed to take it, and never touches the space after it.
    const double secret = advance("Secret", 10), keep = advance("Keep", 10) - 0.5;
    b.add(40, fmt::format("<< /Type /Annot /Subtype /Redact /Rect [98 697 {} 707] /IC [0 0 0] /OverlayText (X) >>",
                          100 + secret + 1));
    b.add(41, fmt::format("<< /Type /Annot /Subtype /Redact /Rect [98 595 {} 612] >>", 100 + keep));
    return b.build();
}

TEST(Apply, StructureElementsLoseTextsAndEmptiedContent) {
    auto doc = load(tagged_file());
    auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    // Six glyphs of "Secret" and four of "Keep".
    EXPECT_EQ(report->glyphs_removed, 10u);
    // Objects 31 and 32 and the element inside 33. Object 33 itself is stored again as the holder
    // but not counted, since none of its own kids is marked content.
    EXPECT_EQ(report->structure_elements_updated, 3u);

    const auto full = *doc.get(31)->as_dictionary();
    // The only kid, MCID 0, no longer shows anything, so the /K entry is removed altogether.
    for (const char* key : {"Alt", "ActualText", "E", "K"}) EXPECT_FALSE(full.contains_key(key)) << key;
    const auto partial = *doc.get(32)->as_dictionary();
    EXPECT_FALSE(partial.contains_key("Alt"));
    EXPECT_FALSE(partial.contains_key("ActualText"));
    // MCID 1 changed but still shows "this": the texts go, while the kid stays in the array.
    EXPECT_EQ(*partial.get("K"), cos::Object(cos::Array{cos::Object(1)}));
    // An element written directly in a /K array is updated too.
    const auto holder = *doc.get(33)->as_dictionary();
    const auto& direct = *holder.get("K")->as_array()->at(0).as_dictionary();
    EXPECT_FALSE(direct.contains_key("Alt"));
    // Of the two kids, the bare 0 is dropped and the /MCR dictionary for MCID 1 is kept.
    ASSERT_EQ(direct.get("K")->as_array()->size(), 1u);

    // The 10-point mark got 7-point overlay text in a stream of its own.
    const auto page = pagetree::list_pages(doc).at(0);
    auto contents = page_contents(doc, page.dictionary, 0).value();
    std::string all;
    for (const auto& d : contents.decoded) all.append(d.begin(), d.end());
    EXPECT_NE(all.find("/QWHelv 7 Tf"), std::string::npos) << all;
    // Exactly one of the page's streams is left out of verification. The overlay is drawn inside
    // the marked area, so checking it as well would find text under the mark.
    EXPECT_EQ(verification_streams(doc, contents).size() + 1, contents.decoded.size());
}

// Pins down which ids are counted and how their content is recorded. 3.0 is taken as the integer
// 3, while 3.5 and a property list given only by name yield no entry. Content is written out one
// operation per line without the BDC and EMC operators, and nested content belongs to both levels:
// "(x) Tj" appears under 1 and under 2.
TEST(Apply, MarkedContentInventory) {
    const std::string content =
        "/P <</MCID 3.0>> BDC BT /F1 1 Tf ET EMC /P <</MCID 3.5>> BDC (a) Tj EMC /P /Name BDC (b) Tj EMC "
        "/Span <</MCID 1>> BDC /Span <</MCID 2>> BDC (x) Tj EMC () Tj EMC EMC";
    const auto inventory = interp::mcid_contents(std::span(reinterpret_cast<const std::uint8_t*>(content.data()),
                                                           content.size()));
    ASSERT_EQ(inventory.size(), 3u);
    // Setting a font inside a text object draws nothing, so the entry exists with content but
    // counts as empty.
    EXPECT_FALSE(inventory.at(3).shows_something);
    EXPECT_EQ(std::string(inventory.at(3).content.begin(), inventory.at(3).content.end()), "BT\n/F1 1 Tf\nET\n");
    EXPECT_TRUE(inventory.at(1).shows_something);
    EXPECT_EQ(std::string(inventory.at(1).content.begin(), inventory.at(1).content.end()), "(x) Tj\n() Tj\n");
    EXPECT_EQ(std::string(inventory.at(2).content.begin(), inventory.at(2).content.end()), "(x) Tj\n");

    const cos::ObjectId page{3, 0}, other{4, 0};
    auto mcr = [](std::optional<cos::Object> pg) {
        cos::Dictionary d{{"Type", cos::Object::name("MCR")}, {"MCID", cos::Object(5)}};
        if (pg) d.set("Pg", *pg);
        return cos::Object(std::move(d));
    };
    struct Case {
        cos::Object kid;
        std::optional<cos::ObjectId> inherited;
        std::optional<std::int64_t> mcid;
    };
    // A bare integer counts only if the inherited page is the one asked about; with no page known
    // it matches nothing. An /MCR uses its own /Pg when that is a reference, and falls back to the
    // inherited page when it is missing or, like the integer 7 here, no reference. The last kid
    // has an MCID but no /Type /MCR and is not accepted.
    const Case cases[] = {
        {cos::Object(7), page, 7},
        {cos::Object(7), other, std::nullopt},
        {cos::Object(7), std::nullopt, std::nullopt},
        {mcr(std::nullopt), page, 5},
        {mcr(cos::Object(7)), page, 5},
        {mcr(cos::Object(other)), page, std::nullopt},
        {cos::Object(cos::Dictionary{{"MCID", cos::Object(5)}}), page, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mcid_of_kid(c.kid, c.inherited, page), c.mcid);
}

}  // namespace
}  // namespace qw::redact

namespace qw::redact {
namespace {

// A damaged file with two revisions of its page under the same numbers and no usable cross-reference
// data, a broken copy of the later page between them: the page read is the later one, which a save
// without redaction writes too (a reader that gives up at the broken copy shows the earlier one).
// Its "bar" lies under the mark, its "keep" well clear of it.
std::string repaired_revisions_file() {
    std::string f = "%PDF-1.7\n";
    const auto obj = [&](const char* id, const std::string& body) { f += fmt::format("{} obj\n{}\nendobj\n", id, body); };
    obj("1 0", "<< /Type /Catalog /Pages 2 0 R >>");
    obj("2 0", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("3 0", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
    obj("4 0", stream("BT /F1 24 Tf 72 720 Td (Potato) Tj ET"));
    obj("5 0", helvetica());
    f += "trailer\n<< /Size 6 /Root 1 0 R >>\n";
    // The page dictionary and its /MediaBox array are never closed, so this copy cannot be read as
    // a page. It has the same number and generation as the good copy further down.
    obj("3 1", "<< /Type /Page /MediaBox [0 0 612");
    obj("1 1", "<< /Type /Catalog /Pages 2 1 R >>");
    obj("2 1", "<< /Type /Pages /Kids [3 1 R] /Count 1 >>");
    // The later page takes its font from object 5 0 of the first revision, so a repair has to
    // combine objects from both.
    obj("3 1", "<< /Type /Page /Parent 2 1 R /MediaBox [0 0 612 792] /Contents 4 1 R "
               "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>");
    obj("4 1", stream("BT /F1 48 Tf 80 100 Td (bar) Tj ET BT /F1 24 Tf 300 700 Td (keep) Tj ET"));
    obj("6 0", "<< /Type /Annot /Subtype /Redact /Rect [70 80 200 160] >>");
    // No cross-reference table is written anywhere, and the offset 9999 leads to none, so objects
    // can be found only by scanning the file.
    f += "trailer\n<< /Size 7 /Root 1 1 R >>\nstartxref\n9999\n%%EOF\n";
    return f;
}

TEST(Apply, ARepairedFileLosesOnlyWhatLiesUnderTheMarkOfThePageItRead) {
    if (!::qw::testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    // Saves and extracts in one step. A failed save yields a text containing neither word, so the
    // search for "keep" after redaction also catches a save that went wrong, which the search for
    // "bar" alone would let pass.
    const auto text_of = [](const cos::Document& doc) {
        auto saved = doc.save_incremental({.object_streams = false});
        if (!saved) return std::string("(not saved)");
        const auto path = testing::write_temp("repaired", saved->joined());
        auto text = testing::run_tool("pdftotext " + path + " - 2>/dev/null");
        std::filesystem::remove(path);
        return text;
    };
    auto doc = load(repaired_revisions_file());
    // A precondition of the test: if the file loaded without repair, the rest would prove nothing
    // about repaired files.
    ASSERT_EQ(doc.full_rewrite_reason(), cos::FullRewriteReason::Repaired);
    const auto unredacted = text_of(doc);
    // Both words must be readable before redaction; otherwise the later absence of "bar" could
    // come from the repair and not from the mark.
    for (const char* shown : {"bar", "keep"}) ASSERT_NE(unredacted.find(shown), std::string::npos) << unredacted;
    auto report = apply(doc);
    ASSERT_TRUE(report.has_value()) << to_string(report.error());
    // The three glyphs of "bar". At 48 points from x = 80 on baseline 100 they fall inside the
    // mark, which spans 70 to 200 across and 80 to 160 up; "keep" starts at 300, 700.
    EXPECT_EQ(report->glyphs_removed, 3u);
    const auto redacted = text_of(doc);
    EXPECT_EQ(redacted.find("bar"), std::string::npos) << redacted;
    EXPECT_NE(redacted.find("keep"), std::string::npos) << redacted;
}

// Errors from the edit and forms libraries pass through with their message unchanged, and the kind
// tells callers which of the two it came from.
TEST(Apply, WrappedErrorsShowTheirOwnText) {
    const auto edit_error = edit::Error::page_missing(7);
    const auto forms_error = forms::Error::no_such_field("a.b");
    EXPECT_EQ(to_string(Error::from_edit(edit_error)), edit::to_string(edit_error));
    EXPECT_EQ(to_string(Error::from_forms(forms_error)), forms::to_string(forms_error));
    EXPECT_EQ(Error::from_edit(edit_error).kind, Error::Kind::Edit);
    EXPECT_EQ(Error::from_forms(forms_error).kind, Error::Kind::Forms);
}

}  // namespace
}  // namespace qw::redact
