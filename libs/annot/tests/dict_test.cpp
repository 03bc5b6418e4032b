/*
 * Checks the helpers beneath the annotation code: readers that turn loosely typed PDF values into
 * numbers, text, names and pages, and writers that put values back into dictionaries and objects.
 * Reader cases mostly parse a short literal and compare the result. Writer cases compare
 * serialized text, so the order of keys matters as well as their values. Some tests apply several
 * writes to one document, and their later expectations include the earlier changes.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/dict.hpp"

using namespace qw;
using namespace qw::annot;
using namespace qw::annot::testing;

namespace {

// Rounds to three decimals and drops trailing zeros, so 1.23456 gives 1.235 and 9.9996 gives 10. A
// small negative must not become "-0", and NaN and infinities are written as 0, since PDF has no
// notation for them.
TEST(Dict, FmtNumber) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {2.0004, "2"},   {9.9996, "10"}, {-0.0004, "0"}, {1.23456, "1.235"}, {100, "100"}, {-1.5, "-1.5"},
        {0.5, "0.5"},    {12, "12"},     {std::nan(""), "0"}, {inf, "0"},     {-inf, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(annot::fmt_number(c.value), c.text) << c.value;
}

// Leading NULs and spaces are trimmed, and text with nothing left counts as absent. Names are
// accepted as text with their escapes decoded, so /Name#20X gives "Name X", while numbers are not.
TEST(Dict, TextEntries) {
    cos::Document doc = cos::Document::new_document();
    struct Case {
        const char* dict;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"<< /T (\\000  Ann) >>", "Ann"},
        {"<< /T (   ) >>", std::nullopt},
        {"<< /T () >>", std::nullopt},
        {"<< /T /Name#20X >>", "Name X"},
        {"<< /T <FEFF0041> >>", "A"},
        {"<< /T 5 >>", std::nullopt},
        {"<< /X (a) >>", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dict_text(doc, parse_dict(c.dict), "T"), c.text) << c.dict;
    // Pushed straight into the entries so that both keys exist; the first one wins.
    cos::Dictionary twice;
    twice.entries().push_back({"T", cos::Object::string("first")});
    twice.entries().push_back({"T", cos::Object::string("second")});
    EXPECT_EQ(dict_text(doc, twice, "T"), "first");
}

// The readers differ in how they treat an entry of the wrong type: floats_of_key puts 0 in its
// place, numbers_of_key and names_in reject the whole array, and numbers_in leaves it out. An
// empty array still gives an empty list from numbers_of_key, not a missing value.
TEST(Dict, NumberReaders) {
    cos::Document doc = cos::Document::new_document();
    EXPECT_EQ(floats_of_key(parse_dict("<< /C [1 (x) 0.5] >>"), doc, "C"), (std::vector<float>{1, 0, 0.5f}));
    EXPECT_TRUE(floats_of_key(parse_dict("<< /C 5 >>"), doc, "C").empty());
    EXPECT_FALSE(numbers_of_key(parse_dict("<< /CL [1 2 /A] >>"), "CL"));
    EXPECT_EQ(numbers_of_key(parse_dict("<< /CL [] >>"), "CL"), std::vector<double>{});
    EXPECT_EQ(numbers_in(*parse("[1 /A 2.5 (x)]").as_array()), (std::vector<double>{1, 2.5}));
    EXPECT_EQ(names_in(*parse("[/A /B]").as_array()), (std::vector<cos::Bytes>{"A", "B"}));
    EXPECT_FALSE(names_in(*parse("[/A 1]").as_array()));
    EXPECT_FALSE(array_items(parse("5")));
    EXPECT_EQ(positive_pair(std::vector<double>{1, 2}), (std::vector<double>{1, 2}));
    // The pair must have exactly two numbers, both above 0. The quad below accepts 0 but refuses
    // negatives and NaN.
    EXPECT_FALSE(positive_pair(std::vector<double>{0, 2}));
    EXPECT_FALSE(positive_pair(std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(non_negative_quad(std::vector<double>{0, 0, -1, 0}));
    EXPECT_TRUE(non_negative_quad(std::vector<double>{0, 0, 1, 0}));
    EXPECT_FALSE(non_negative_quad(std::vector<double>{0, 0, std::nan(""), 0}));
}

TEST(Dict, IconsEndingsAndDestinations) {
    // A missing, unknown or non-name /Name falls back to the Note icon.
    EXPECT_EQ(note_icon_of(parse_dict("<< >>")), NoteIcon::Note);
    EXPECT_EQ(note_icon_of(parse_dict("<< /Name (Help) >>")), NoteIcon::Note);
    EXPECT_EQ(note_icon_of(parse_dict("<< /Name /Star >>")), NoteIcon::Note);
    EXPECT_EQ(note_icon_of(parse_dict("<< /Name /Help >>")), NoteIcon::Help);

    // A single name counts as having endings even when it is /None, but an array needs at least
    // one entry other than /None.
    EXPECT_TRUE(has_line_endings(parse("/None")));
    EXPECT_FALSE(has_line_endings(parse("[]")));
    EXPECT_FALSE(has_line_endings(parse("[/None /None]")));
    EXPECT_TRUE(has_line_endings(parse("[/None /OpenArrow]")));
    const std::vector<cos::Bytes> ok{"ClosedArrow", "OpenArrow", "None"}, odd{"None", "Square"};
    EXPECT_FALSE(has_unsupported_endings(ok));
    EXPECT_TRUE(has_unsupported_endings(odd));

    auto doc = load(pages_with({"", ""}, {"[4 0 R /Fit]"}));
    auto pages = page_object_ids(doc);
    ASSERT_TRUE(pages);
    // A page number is returned as it stands, even though this document has only two pages, so the
    // caller must check its range. A page reference is looked up in the page list, and its
    // generation must match too: 4 0 R is page 1, while 4 1 R is no page.
    EXPECT_EQ(destination_page(doc, *pages, parse("[3 /Fit]")), 3u);
    EXPECT_EQ(destination_page(doc, *pages, parse("[-1 /Fit]")), std::nullopt);
    EXPECT_EQ(destination_page(doc, *pages, parse("10 0 R")), 1u);
    EXPECT_EQ(destination_page(doc, *pages, parse("[4 1 R /Fit]")), std::nullopt);
    EXPECT_EQ(destination_page(doc, *pages, parse("[9 0 R]")), std::nullopt);
    EXPECT_EQ(destination_page(doc, *pages, parse("(name)")), std::nullopt);
    EXPECT_EQ(destination_page(doc, *pages, parse("[]")), std::nullopt);
}

TEST(Dict, GeometryAndText) {
    // Even positions move by the first offset and odd ones by the second; without the flag only
    // the first four entries move. /X keeps its place in the count, so 60 at position 5 moves by 2
    // to 62.
    EXPECT_EQ(pdf_text(*offset_numbers(parse("[10 20 30 40 /X 60]"), 1, 2, false)), "[11 22 31 42 /X 60]");
    EXPECT_EQ(pdf_text(*offset_numbers(parse("[10 20 30 40 /X 60]"), 1, 2, true)), "[11 22 31 42 /X 62]");
    EXPECT_FALSE(offset_numbers(parse("5"), 1, 2, true));
    // Moved numbers are stored as reals, even where they print without decimals.
    EXPECT_TRUE((*offset_numbers(parse("[10 20]"), 1, 2, true)->as_array())[1].is_real());

    const double nan = std::nan("");
    const std::vector<Point> points{{nan, 5}, {2, nan}, {1, 1}};
    // NaN is skipped per coordinate, not per point: x comes from 2 and 1, y from 5 and 1.
    EXPECT_EQ(points_bounds(points, std::nullopt), (Box{1, 1, 2, 5}));
    EXPECT_EQ(points_bounds({}, std::nullopt), std::nullopt);
    const std::vector<Stroke> strokes{{{0, 0}}, {}, {{-1, 4}}};
    // The given box is widened, not replaced, and empty strokes add nothing.
    EXPECT_EQ(strokes_bounds(strokes, Box{5, 5, 6, 6}), (Box{-1, 0, 6, 6}));

    EXPECT_EQ(alnum_only("My stamp #2"), "Mystamp2");
    // Trailing line breaks are dropped. Escaping does not recognise existing entities, so "&amp;"
    // becomes "&amp;amp;".
    EXPECT_EQ(rich_text_paragraph("a<b\r\r"), "<p dir=\"ltr\">a&lt;b</p>");
    EXPECT_EQ(rich_text_paragraph("&amp; \"x\" >"), "<p dir=\"ltr\">&amp;amp; &quot;x&quot; &gt;</p>");
}

TEST(Dict, Writers) {
    cos::Dictionary d;
    set_border_width(d, std::nan(""));
    EXPECT_EQ(pdf_text(cos::Object(d)), "<</BS <</W 0/S /S>>>>");
    // The second call replaces the /BS entry, so the dictionary never holds two.
    set_border_width(d, 2);
    EXPECT_EQ(pdf_text(cos::Object(d)), "<</BS <</W 2/S /S>>>>");
    EXPECT_EQ(pdf_text(type1_font("Helvetica")),
              "<</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>");
    // Components are clamped to 0 to 1, and NaN becomes 0.
    EXPECT_EQ(pdf_text(colour_array(1.5, -1, std::nan(""))), "[1 0 0]");
    EXPECT_TRUE(dictionary_of(cos::Document::new_document(), 999).empty());
}

TEST(Dict, SetPageAnnots) {
    // An indirect array is rewritten even when emptied; a direct one is removed.
    auto indirect = load(pages_with({"10 0 R"}, {"[11 0 R]", "<< /Subtype /Text >>"}));
    ASSERT_TRUE(set_page_annots(indirect, {3, 0}, {}));
    EXPECT_EQ(*indirect.get(10), cos::Object(cos::Array{}));
    // The page itself must not be rewritten when its array is a separate object.
    EXPECT_FALSE(indirect.overlay().find(3) != nullptr);

    auto direct = load(pages_with({"[11 0 R]"}, {"5", "<< /Subtype /Text >>"}));
    ASSERT_TRUE(set_page_annots(direct, {3, 0}, {}));
    EXPECT_FALSE(direct.get(3)->dict()->contains_key("Annots"));
    // Writing again after the entry was removed creates it anew on the page.
    ASSERT_TRUE(set_page_annots(direct, {3, 0}, {cos::Object(cos::ObjectId{11, 0})}));
    EXPECT_EQ(page_annotations(direct, 3).size(), 1u);

    auto not_dict = set_page_annots(direct, {10, 0}, {});
    ASSERT_FALSE(not_dict);
    EXPECT_EQ(to_string(not_dict.error()), "object 10 0 R is not a dictionary");
}

TEST(Dict, PageAnnotsFollowsReferences) {
    // Pages 3 to 8: a direct array, an array by reference, a reference to that reference, none,
    // a number, and a reference to a missing object.
    auto doc = load(pages_with({"[11 0 R]", "10 0 R", "12 0 R", "", "7", "99 0 R"},
                               {"[11 0 R 11 0 R]", "<< /Subtype /Text >>", "10 0 R"}));
    // The third page goes through two references, 12 to 10 to the array, and the repeated 11 0 R
    // counts twice. A number or a missing object reads as no annotations.
    const std::size_t expected[] = {1, 2, 2, 0, 0, 0};
    for (std::uint32_t page = 3; page <= 8; ++page) {
        const cos::ObjectRef dict = doc.get(page);
        const cos::Resolved annots = page_annots(doc, *dict->dict());
        const cos::Array* array = annots->as_array();
        EXPECT_EQ(array ? array->size() : 0, expected[page - 3]) << page;
        EXPECT_EQ(page_annotations(doc, page).size(), expected[page - 3]) << page;
    }
}

// The steps build on each other in one document: the /Popup that link_popup writes first must
// survive store_ink at the end.
TEST(Dict, ObjectWriters) {
    auto doc = load(pages_with({"[10 0 R]"}, {"<< /Subtype /Ink /Rect [0 0 1 1] >>", "<< /Subtype /Caret >>",
                                              "<< /Subtype /Popup /Rect [1 2 3 4 5] >>", "7"}));
    ASSERT_TRUE(link_popup(doc, 10, 12));
    EXPECT_EQ(doc.get(10)->dict()->get_reference("Popup"), (cos::ObjectId{12, 0}));
    ASSERT_TRUE(move_popup_rect(doc, {12, 0}, 10, -1));
    // Only the four rectangle numbers move; the surplus fifth stays 5.
    EXPECT_EQ(pdf_text(*doc.get(12)->dict()->get("Rect")), "[11 1 13 3 5]");
    ASSERT_TRUE(join_replacement(doc, {11, 0}, {10, 0}));
    EXPECT_EQ(pdf_text(*doc.get(11)), "<</Subtype /Caret/IRT 10 0 R/RT /Group/Subj (Replace Text)>>");
    const std::vector<Stroke> strokes{{{1, 2}, {3, 4}}, {}};
    ASSERT_TRUE(store_ink(doc, {10, 0}, strokes, Box{1, 2, 3, 4}, EditContext{"n", "D:2025"}));
    // The existing /Rect is updated in its place, while new keys go to the end. The empty stroke
    // is kept as an empty array.
    EXPECT_EQ(pdf_text(*doc.get(10)),
              "<</Subtype /Ink/Rect [1 2 3 4]/Popup 12 0 R/InkList [[1 2 3 4] []]/M (D:2025)>>");
    // Object 13 is a number, so both writers must report it and not write.
    for (auto result : {link_popup(doc, 13, 12), move_popup_rect(doc, {13, 0}, 1, 1)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(to_string(result.error()), "object 13 0 R is not a dictionary");
    }
}

}  // namespace
