/*
 * Checks how redaction marks are read from a page's annotations and taken off again, and the small
 * readers that redaction rests on. The mark tests write a one-page file with a given set of
 * annotation entries, load it and compare what collect_marks returns, mostly with malformed or
 * missing values to pin down the fallbacks. The removal tests follow the change through the
 * document: remove_marks edits /Annots, and a second collect_marks shows what is left. The
 * remaining tests cover page content, filters, rectangles, optional content groups and error
 * texts, where unreadable content must be refused instead of being taken for empty.
 */
#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact {
namespace {

using testing::PdfBuilder;

using qw::testing::load;

// One page whose /Annots holds a Redact annotation (object 4) with the given entries.
cos::Document one_mark(const std::string& entries) {
    // The mark is object 4 on the only page, which the tests rely on when they expect annotation
    // id 4 0 and page 0.
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    b.add(4, "<< /Type /Annot /Subtype /Redact " + entries + " >>");
    return load(b);
}

TEST(Marks, AreasFromQuadPointsOrRect) {
    struct Case {
        std::string entries;
        std::vector<Area> areas;
    };
    // Eight numbers make one quad, and each quad gives its bounding box whatever the order of its
    // corners. Seven numbers are no whole quad, so the second case falls back to /Rect, whose x
    // values 100 and 50 are put in order.
    const Case cases[] = {
        {"/QuadPoints [10 20 30 20 10 40 30 40 50 60 70 60 50 80 70 80]", {{10, 20, 30, 40}, {50, 60, 70, 80}}},
        {"/QuadPoints [1 2 3 4 5 6 7] /Rect [100 200 50 300]", {{50, 200, 100, 300}}},
        {"/QuadPoints [30 40 10 20 30 20 10 40]", {{10, 20, 30, 40}}},
        {"/QuadPoints [1 2 3] /Rect [1 2 3]", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto marks = collect_marks(one_mark(c.entries));
        // Without a usable area the annotation gives no mark at all, not a mark with an empty
        // list.
        if (c.areas.empty()) {
            EXPECT_TRUE(marks.empty()) << c.entries;
            continue;
        }
        ASSERT_EQ(marks.size(), 1u) << c.entries;
        EXPECT_EQ(marks[0].areas, c.areas) << c.entries;
        EXPECT_EQ(marks[0].annotation, (cos::ObjectId{4, 0}));
        EXPECT_EQ(marks[0].page, 0u);
    }
}

TEST(Marks, InteriorColour) {
    using Colour = std::optional<std::array<double, 3>>;
    // One number is a grey, repeated for red, green and blue; four are CMYK, where no ink is
    // white; three are RGB. Other counts, zero and two here, leave the mark without a colour.
    const std::pair<std::string, Colour> cases[] = {
        {"/IC [0.5]", std::array<double, 3>{0.5, 0.5, 0.5}},
        {"/IC [0 0 0 0]", std::array<double, 3>{1, 1, 1}},
        {"/IC [0 0 1]", std::array<double, 3>{0, 0, 1}},
        {"/IC []", std::nullopt},
        {"/IC [1 2]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [entry, colour] : cases) {
        auto marks = collect_marks(one_mark("/Rect [0 0 10 10] " + entry));
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].interior_colour, colour) << entry;
    }
}

TEST(Marks, DefaultAppearance) {
    struct Case {
        std::string da;
        std::uint8_t font;
        double size;
        std::array<double, 3> colour;
    };
    // By this table the font is 0 for Helv, 1 for the Times names and 2 for Cour. The last Tf
    // wins, a negative size becomes 0, and a string that sets no colour gives red.
    const Case cases[] = {
        {"/Cour 9 Tf 0 0 1 rg", 2, 9, {0, 0, 1}},
        {"/TiRo 0 Tf", 1, 0, {1, 0, 0}},
        {"/Helv 12 Tf 1 g", 0, 12, {1, 1, 1}},
        {"//Times-Roman 8 Tf", 1, 8, {1, 0, 0}},
        {"/Helv 12 Tf /Cour -3 Tf", 2, 0, {1, 0, 0}},
        // Non-finite values do not read: the size stays automatic and the colour red.
        {"/Helv inf Tf", 0, 0, {1, 0, 0}},
        {"/Helv INFINITY Tf nan g", 0, 0, {1, 0, 0}},
        {"/Helv 1e999 Tf 0 nan 0 rg", 0, 0, {1, 0, 0}},
        {"/Helv +7.5 Tf .5 g", 0, 7.5, {0.5, 0.5, 0.5}},
    };
    for (const auto& c : cases) {
        auto marks = collect_marks(one_mark("/Rect [0 0 10 10] /DA (" + c.da + ")"));
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].font, c.font) << c.da;
        EXPECT_EQ(marks[0].font_size, c.size) << c.da;
        EXPECT_EQ(marks[0].text_colour, c.colour) << c.da;
    }
}

// Out of range values are pulled to the nearest end, so 7 gives 2 and -1 gives 0, while a missing
// entry gives 1.
TEST(Marks, QuaddingRepeatAndOverlayText) {
    const std::pair<std::string, std::uint8_t> cases[] = {
        {"/Q 2.0", 2}, {"/Q 7", 2}, {"/Q -1", 0}, {"/Q 1.5", 1}, {"/Q 5 0 R", 1}, {"", 1}, {"/Q 0", 0},
    };
    for (const auto& [entry, q] : cases) {
        auto b = PdfBuilder::minimal();
        b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>");
        b.add(4, "<< /Subtype /Redact /Rect [0 0 1 1] /Repeat true /OverlayText (Gone) " + entry + " >>");
        // Object 5 holds 0, so following the reference in "/Q 5 0 R" would give 0. The expected 1
        // shows that it is treated like a missing entry.
        b.add(5, "0");
        auto marks = collect_marks(load(b));
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].quadding, q) << entry;
        EXPECT_TRUE(marks[0].repeat);
        EXPECT_EQ(marks[0].overlay_text, "Gone");
    }
}

// A mark is known by its annotation's object id, which an annotation written directly into the
// array doesn't have. The others are a link and a reference to an object the test doesn't define.
TEST(Marks, DirectAndOtherAnnotationsAreNotMarks) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Redact /Rect [0 0 1 1] >> 4 0 R 9 0 R] >>");
    b.add(4, "<< /Subtype /Link /Rect [0 0 1 1] >>");
    EXPECT_TRUE(collect_marks(load(b)).empty());
}

TEST(RemoveMarks, DropsMarkAndPopupLeavingEmptyAnnots) {
    auto b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 5 0 R] >>");
    b.add(4, "<< /Subtype /Redact /Rect [0 0 1 1] /Popup 5 0 R >>");
    b.add(5, "<< /Subtype /Popup /Parent 4 0 R >>");
    auto doc = load(b);
    auto removed = remove_marks(doc);
    ASSERT_TRUE(removed.has_value());
    // The popup goes together with its mark but isn't counted, so two annotations leave and the
    // count is 1.
    EXPECT_EQ(*removed, 1u);
    const auto* annots = doc.get(3)->as_dictionary()->get("Annots");
    ASSERT_NE(annots, nullptr);
    // The array stays in the page as an empty one; the key itself isn't removed.
    EXPECT_EQ(*annots, cos::Object(cos::Array{}));
    EXPECT_TRUE(collect_marks(doc).empty());
    // With nothing left to remove, the call is an error and not a count of 0.
    auto again = remove_marks(doc);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(to_string(again.error()), "there are no redaction marks to apply");
}

TEST(RemoveMarks, OnlyListedPagesAndOthersKept) {
    auto b = PdfBuilder::minimal();
    // The order of /Kids sets the page index: object 3 is page 0 and object 6 is page 1, whatever
    // their numbers.
    b.add(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 7 0 R] >>");
    b.add(4, "<< /Subtype /Redact /Rect [0 0 1 1] >>");
    b.add(6, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>");
    b.add(5, "<< /Subtype /Redact /Rect [0 0 1 1] >>");
    b.add(7, "<< /Subtype /Text /Rect [0 0 1 1] >>");
    auto doc = load(b);
    // Page indices count from 0, so 1 names the page of object 6, and the mark on object 3 must
    // survive this call.
    const std::uint64_t second[] = {1};
    ASSERT_EQ(remove_marks(doc, second).value(), 1u);
    EXPECT_EQ(*doc.get(6)->as_dictionary()->get("Annots"), cos::Object(cos::Array{}));
    auto marks = collect_marks(doc);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].page, 0u);
    // The file has two pages, so index 2 matches no mark, and the call fails in the same way as on
    // a page without marks.
    const std::uint64_t third[] = {2};
    EXPECT_FALSE(remove_marks(doc, third).has_value());
    // Without a list of pages all are meant, which takes the mark that was left on the first page.
    // The text annotation, object 7, has to stay.
    ASSERT_EQ(remove_marks(doc).value(), 1u);
    EXPECT_EQ(*doc.get(3)->as_dictionary()->get("Annots"), cos::Object(cos::Array{cos::Object(cos::ObjectId{7, 0})}));
}

TEST(PageContents, ReadsStreamsAndRefusesOtherValues) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /Length 3 >>\nstream\nq Q\nendstream");
    auto doc = load(b);
    cos::Dictionary page;
    // Object 40 doesn't exist, which counts as empty content. It still gets its own entry, so the
    // decoded streams keep the positions of the array.
    page.set("Contents", cos::Object(cos::Array{cos::Object(cos::ObjectId{4, 0}), cos::Object(cos::ObjectId{40, 0})}));
    auto read = page_contents(doc, page, 0);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->decoded.size(), 2u);
    EXPECT_EQ(std::string(read->decoded[0].begin(), read->decoded[0].end()), "q Q");
    EXPECT_TRUE(read->decoded[1].empty());

    page.set("Contents", cos::Object(cos::ObjectId{40, 0}));
    read = page_contents(doc, page, 0);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->decoded.size(), 1u);

    // A number is neither a stream, a reference nor an array, so the page is refused. Index 0
    // appears as "page 1" in the message, which counts from 1.
    page.set("Contents", cos::Object(7));
    read = page_contents(doc, page, 0);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(to_string(read.error()), "page 1 has content that can't be read, so it can't be redacted safely");

    // A stream the file holds that does not parse (here its endstream is lost) may still be shown by
    // a reader: it is not taken for nothing, whose rewrite would drop it, in a list or alone.
    auto damaged = PdfBuilder::minimal();
    damaged.add(4, "<< /Length 3 >>\nstream\nq Q\nendstream");
    damaged.add(50, "<< /Length 15 >>\nstream\nBT (kept) Tj ET\n");
    auto broken = load(damaged);
    for (const cos::Object& contents :
         {cos::Object(cos::ObjectId{50, 0}),
          cos::Object(cos::Array{cos::Object(cos::ObjectId{4, 0}), cos::Object(cos::ObjectId{50, 0})})}) {
        page.set("Contents", contents);
        // The index only serves the message: 2 is passed here and "page 3" expected, though the
        // file has a single page.
        read = page_contents(broken, page, 2);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(to_string(read.error()), "page 3 has content that can't be read, so it can't be redacted safely");
    }

    // An encryption dictionary the file lists but that does not parse: the streams may be encrypted,
    // so what they decode to here is not taken for the page's content.
    auto locked = PdfBuilder::minimal();
    locked.add(4, "<< /Length 3 >>\nstream\nq Q\nendstream");
    locked.add(9, "<< /Filter /Standard /V 5 /R 6 /O <1b?c> >>");
    locked.trailer += " /Encrypt 9 0 R";
    auto unreadable_key = load(locked);
    // Checked first, because the refusal below only proves its point if the loader really dropped
    // the encryption dictionary.
    ASSERT_TRUE(unreadable_key.encrypt_key_dropped());
    page.set("Contents", cos::Object(cos::ObjectId{4, 0}));
    read = page_contents(unreadable_key, page, 0);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(to_string(read.error()), "page 1 has content that can't be read, so it can't be redacted safely");
}

TEST(Readers, FiltersRectsMatricesAndGroups) {
    // Full names and abbreviations both count, given without the slash. DCTDecode is a valid
    // filter but not one whose data can be decoded here.
    EXPECT_TRUE(is_decodable_filter("FlateDecode"));
    EXPECT_TRUE(is_decodable_filter("AHx"));
    EXPECT_FALSE(is_decodable_filter("DCTDecode"));
    EXPECT_FALSE(is_decodable_filter("/FlateDecode"));

    auto b = PdfBuilder::minimal();
    b.add(5, "<< /Type /OCG /Name (A) >>");
    b.add(6, "<< /Type /OCG /Name (B) >>");
    b.add(7, "<< /Type /OCMD /OCGs [5 0 R 6 0 R] >>");
    b.add(8, "<< /Type /OCMD /OCGs 5 0 R >>");
    auto doc = load(b);
    const cos::ObjectId one[] = {{5, 0}};
    const cos::ObjectId both[] = {{5, 0}, {6, 0}};
    // A membership dictionary with several groups counts as listed only when all of them are:
    // object 7 needs both 5 and 6. /OCGs may also be a single reference, as in object 8, and an
    // empty list matches nothing.
    EXPECT_FALSE(ocg_listed(one, doc, cos::Object(cos::ObjectId{7, 0})));
    EXPECT_TRUE(ocg_listed(both, doc, cos::Object(cos::ObjectId{7, 0})));
    EXPECT_TRUE(ocg_listed(one, doc, cos::Object(cos::ObjectId{8, 0})));
    EXPECT_TRUE(ocg_listed(one, doc, cos::Object(cos::ObjectId{5, 0})));
    EXPECT_FALSE(ocg_listed(one, doc, cos::Object(cos::ObjectId{6, 0})));
    EXPECT_FALSE(ocg_listed({}, doc, cos::Object(cos::ObjectId{5, 0})));

    cos::Array four{cos::Object(3), cos::Object(4.5), cos::Object(1), cos::Object(2)};
    // The corners are given upper right first and come back in order as 1, 2, 3, 4.5.
    EXPECT_EQ(read_number_rect(doc, cos::Object(four)), (Area{1, 2, 3, 4.5}));
    cos::Object with_inf(cos::Array{cos::Object(0), cos::Object(0), cos::Object(1.0 / 0.0), cos::Object(1)});
    // The two readers differ on purpose-built input like this: read_rect refuses an infinite
    // number, while read_number_rect only asks that the entries are numbers.
    EXPECT_FALSE(read_rect(doc, &with_inf).has_value());
    EXPECT_TRUE(read_number_rect(doc, with_inf).has_value());
    EXPECT_FALSE(read_rect(doc, nullptr).has_value());
    // A matrix takes six numbers, so four give nothing.
    EXPECT_FALSE(read_matrix(doc, cos::Object(four)).has_value());

    const Area areas[] = {{0, 0, 10, 10}};
    // Edges may pass the area by a small tolerance: 0.005 is let through and 0.02 isn't. A box
    // with a NaN edge must not count as inside, since that would claim something is covered
    // without knowing where it lies.
    EXPECT_TRUE(inside_any_area(areas, {-0.005, 0, 10.005, 10}));
    EXPECT_FALSE(inside_any_area(areas, {-0.02, 0, 10, 10}));
    EXPECT_FALSE(inside_any_area(areas, {0.0 / 0.0, 0, 1, 1}));
}

TEST(Errors, Texts) {
    EXPECT_EQ(to_string(Error::not_verified(2)),
              "redaction could not be verified: 2 item(s) were still found under the marks, so nothing was changed");
    // An error from the PDF layer keeps its own text when it is wrapped.
    const auto pdf = cos::Error::not_dictionary({3, 0});
    EXPECT_EQ(to_string(Error::from_pdf(pdf)), cos::to_string(pdf));
}

}  // namespace
}  // namespace qw::redact
