/*
 * Tests the shared layer that puts marked content streams on a page and prepares the resources
 * they name. add_marked_stream adds a stream with a QWMark name before or after the page's
 * content, and the first one in front also puts the existing content between a q and a Q stream.
 * Later calls, and stream_mark, recognise streams by that name. add_page_resources gives a page
 * its own resources, and add_content_layer does both steps for a page index. Small helpers for
 * numbers, colours and text are checked as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture.hpp"
#include "quirewell/edit/marks.hpp"

namespace qw::edit {
namespace {

using namespace testing;



TEST(Marks, SingleReferenceIsWrappedOnce) {
    cos::Document doc = load(pages_pdf(1));
    // The last argument chooses the side: false draws in front of the page's content, true behind
    // it.
    ASSERT_TRUE(add_marked_stream(doc, page_id(0), "Watermark", bytes("0 0 m"), false));
    const cos::Resolved page = doc.lookup(page_id(0).number);
    const cos::Array* items = page->dict()->get("Contents")->as_array();
    ASSERT_TRUE(items);
    // Opening wrapper, own content, closing wrapper, new stream. The pair restores the graphics
    // state, so a matrix or colour left over from the page can't affect what is added.
    ASSERT_EQ(items->size(), 4u);
    EXPECT_EQ((*items)[1], cos::Object(cos::ObjectId{4, 0}));
    EXPECT_EQ(stream_text(doc, (*items)[0]), "q %Quirewell\n");
    EXPECT_EQ(stream_text(doc, (*items)[2]), "Q %Quirewell\n");
    EXPECT_EQ(stream_text(doc, (*items)[3]), "0 0 m");
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Wrap", "-", "Wrap", "Watermark"}));
    // The wrappers are plain; the added stream is Flate with the mark first.
    EXPECT_EQ(text(*doc.lookup((*items)[0])->dict()), "<</QWMark /Wrap>>");
    const cos::Dictionary& added = *doc.lookup((*items)[3])->dict();
    EXPECT_EQ(added.entries()[0].key, "QWMark");
    EXPECT_EQ(added.entries()[1].key, "Filter");

    // A second front stream adds no wrapper; a behind stream goes to index 0.
    ASSERT_TRUE(add_marked_stream(doc, page_id(0), "HeaderFooter", bytes("1"), false));
    ASSERT_TRUE(add_marked_stream(doc, page_id(0), "Background", bytes("2"), true));
    ASSERT_TRUE(add_marked_stream(doc, page_id(0), "Background", bytes("3"), true));
    // Front streams go to the end in the order they were added. Behind streams go to index 0, so
    // the newest one is drawn first.
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Background", "Background", "Wrap", "-", "Wrap", "Watermark",
                                                          "HeaderFooter"}));
    cos::Document again = doc.clone();
    // The clone keeps the object numbers, so a reference taken from it also works in the original.
    // "3" was added last and so comes first.
    EXPECT_EQ(stream_text(doc, page_contents(again, 3)[0]), "3");
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

TEST(Marks, PagesWithoutOwnContentAreNotWrapped) {
    PdfBuilder b = PdfBuilder::minimal();
    cos::Document doc = load(b);
    ASSERT_TRUE(add_marked_stream(doc, {3, 0}, "OCR", bytes("x"), false));
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"OCR"}));
    ASSERT_TRUE(add_marked_stream(doc, {3, 0}, "Added", bytes("y"), false));
    // The OCR stream has a mark and doesn't count as the page's own content, so there is still
    // nothing to wrap.
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"OCR", "Added"}));
}

TEST(Marks, DirectStreamAndArrayContents) {
    PdfBuilder b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // /Contents leads to an array that is an object of its own, not to a stream.
    b.add(4, "[5 0 R 6 0 R]");
    b.add(5, "<< /Length 1 >>\nstream\nq\nendstream");
    b.add(6, "<< /Length 1 >>\nstream\nQ\nendstream");
    cos::Document doc = load(b);
    ASSERT_TRUE(add_marked_stream(doc, {3, 0}, "Added", bytes("z"), false));
    // The q and the Q sit in different streams and balance only together. One pair therefore goes
    // around the whole list and not around single streams.
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Wrap", "-", "-", "Wrap", "Added"}));

    // A direct stream as /Contents becomes an object of its own.
    cos::Document direct = load(PdfBuilder::minimal());
    // This works on a copy of the page dictionary; set_object below puts the changed copy back.
    cos::Dictionary page = *direct.lookup(3u)->dict();
    page.set("Contents", cos::Object(cos::Stream{{}, cos::make_shared_bytes(bytes("0 g"))}));
    direct.set_object(3, 0, cos::Object(page));
    const std::vector<cos::Object> items = page_contents(direct, 3);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].is_reference());
    EXPECT_EQ(stream_text(direct, items[0]), "0 g");
}

TEST(Marks, StreamMarkReadsNamesOnly) {
    cos::Document doc = load(PdfBuilder::minimal());
    auto stream = [](cos::Dictionary d) { return cos::Object(cos::Stream{std::move(d), {}}); };
    EXPECT_EQ(stream_mark(doc, stream(mark_dictionary("Wrap"))), "Wrap");
    // The mark has to be a name: a string with the same letters doesn't count. A missing object or
    // a value that isn't a stream gives no mark, and no error.
    EXPECT_EQ(stream_mark(doc, stream(cos::Dictionary{{"QWMark", cos::Object::string("Wrap")}})), std::nullopt);
    EXPECT_EQ(stream_mark(doc, stream({})), std::nullopt);
    EXPECT_EQ(stream_mark(doc, cos::Object(cos::ObjectId{99, 0})), std::nullopt);
    EXPECT_EQ(stream_mark(doc, cos::Object(7)), std::nullopt);
}

TEST(Marks, PageResourcesAreTheEditedPagesOwn) {
    cos::Document doc = load(pages_pdf(2));
    const std::vector<pagetree::Page> pages = pagetree::list_pages(doc);
    // The content is passed so that its font names can be found: /QWCour brings in that font,
    // QWHelv comes in any case, and QWTimes isn't named and stays out.
    ASSERT_TRUE(add_page_resources(doc, pages[0], 0.5, "/QWCour 12 Tf"));
    const cos::Resolved page = doc.lookup(page_id(0).number);
    const cos::Dictionary* resources = page->dict()->get("Resources")->as_dictionary();
    ASSERT_TRUE(resources);
    const cos::Dictionary* fonts = resources->get("Font")->as_dictionary();
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->contains_key("F1"));
    EXPECT_TRUE(fonts->contains_key("QWHelv"));
    EXPECT_TRUE(fonts->contains_key("QWCour"));
    EXPECT_FALSE(fonts->contains_key("QWTimes"));
    EXPECT_EQ(text(*fonts->get("QWCour")), "<</Type /Font/Subtype /Type1/BaseFont /Courier/Encoding /WinAnsiEncoding>>");
    // The state is named after the percentage, 0.5 giving QWGS50, and sets the opacity for strokes
    // (CA) and fills (ca) alike.
    EXPECT_EQ(text(*resources->get("ExtGState")), "<</QWGS50 <</Type /ExtGState/CA 0.5/ca 0.5>>>>");
    // The page tree's shared resources and the other page are untouched.
    EXPECT_FALSE(doc.lookup(page_id(1).number)->dict()->contains_key("Resources"));
    EXPECT_EQ(text(*doc.lookup(2u)->dict()->get("Resources")), "<</Font <</F1 7 0 R>>>>");

    // Without opacity and content the page gets just F1, copied from the page tree, and QWHelv.
    ASSERT_TRUE(add_page_resources(doc, pages[1], std::nullopt, std::nullopt));
    const cos::Dictionary* second = doc.lookup(page_id(1).number)->dict()->get("Resources")->as_dictionary();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->get("Font")->as_dictionary()->size(), 2u);
    EXPECT_FALSE(second->contains_key("ExtGState"));
}

TEST(Marks, OpacityStateNames) {
    // Percentages are rounded: 0.333 gives 33, and 0.005 is half a percent and goes up to 1. NaN
    // has to be caught first, since converting it to an integer is undefined.
    const std::pair<double, std::int64_t> cases[] = {{0.5, 50}, {0.333, 33}, {1, 100}, {0, 0}, {0.005, 1},
                                                     {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& [opacity, percent] : cases) EXPECT_EQ(opacity_percent(opacity), percent) << opacity;
}

TEST(Marks, NumbersColoursAndText) {
    // Three decimals at most, without trailing zeros. A value that rounds to zero loses its minus
    // sign, and large values are written out in full, as PDF numbers have no exponent form.
    const std::pair<double, const char*> numbers[] = {
        {1.5, "1.5"}, {2.0, "2"}, {0.12345, "0.123"}, {-0.0004, "0"}, {0.0004, "0"}, {-0.0, "0"},
        {-0.0006, "-0.001"}, {100.0, "100"}, {123456789.0, "123456789"}, {612, "612"}, {1e20, "100000000000000000000"},
    };
    for (const auto& [value, expected] : numbers) EXPECT_EQ(fmt_number(value), expected) << value;
    // Colour parts are clamped to 0 to 1.
    EXPECT_EQ(fill_rgb({1.5, -2, 0.25}), "1 0 0.25 rg");
    // Parentheses and backslashes would end or change the PDF string, so they are escaped. The
    // snowman has no code in the font's encoding and becomes "?".
    EXPECT_EQ(show_text_at("a(b)\\c\xE2\x98\x83", 1.5, -0.0), "1 0 0 1 1.5 0 Tm (a\\(b\\)\\\\c?) Tj\n");
    // The q and the BDC stay open, so whoever uses this has to close both after drawing. The
    // matrix turns a quarter and moves the origin to (612, 0).
    EXPECT_EQ(begin_pagination_artifact(StampKind::Watermark, "Watermark", {0, 1, -1, 0, 612, 0}),
              "q\n/Artifact <</Type /Pagination /Subtype /Watermark /QWMark /Watermark>> BDC\n0 1 -1 0 612 0 cm\n");
}

TEST(Marks, ContentLayer) {
    cos::Document doc = load(pages_pdf(3));
    Result<void> missing = add_content_layer(doc, 5, "OCR", bytes("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(to_string(missing.error()), "page 5 does not exist");
    // Text mode 3 draws nothing visible. The layer only names /QWTimes, and that name alone has to
    // bring the font into the page's resources.
    const std::string layer = "BT /QWTimes 10 Tf 3 Tr (hidden) Tj ET\n";
    ASSERT_TRUE(add_content_layer(doc, 1, "OCR", bytes(layer)));
    EXPECT_EQ(marks_of(doc, page_id(1).number), (std::vector<std::string>{"Wrap", "-", "Wrap", "OCR"}));
    const cos::Dictionary* fonts =
        doc.lookup(page_id(1).number)->dict()->get("Resources")->as_dictionary()->get("Font")->as_dictionary();
    EXPECT_TRUE(fonts->contains_key("QWTimes"));
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

TEST(Marks, NotADictionaryPage) {
    cos::Document doc = load(PdfBuilder::minimal());
    // The page object becomes a plain number. The call has to report this as an error that names
    // the object.
    doc.set_object(3, 0, cos::Object(5));
    Result<void> result = add_marked_stream(doc, {3, 0}, "Added", bytes("x"), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(to_string(result.error()), "object 3 0 R is not a dictionary");
}

}  // namespace
}  // namespace qw::edit
