/*
 * Tests document comparison from the bottom up: mapping the displayed page to page space, grouping
 * characters into words, comparing text and pixels, and turning changes into comments and a
 * report. Small PDFs are built in memory and opened in a Session, and the operations then name
 * them by DocId, the old document A first and the new document B second. Positions are expected in
 * page space, with y growing upwards, whatever the page's rotation. Marking changes only B, as a
 * single undo step, while comparing and reporting only read. The checks that need outside tools
 * are skipped where these are not installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/session.hpp"
#include "session_fixture.hpp"
#include "text_pages.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// Coordinates are those of the displayed page, with y growing downwards from the top. The text is
// a string because one character may take several bytes, such as the no-break space below, or none
// at all.
render::TextChar ch(std::string text, float x0, float y0, float x1, float y1) {
    return {std::move(text), x0, y0, x1, y1};
}

// ---- the map from the displayed page to page space ----

TEST(DisplayToPage, EachRotationMapsByItsTable) {
    // Visible box 10 20 110 220; the point at a tenth from the left and a fifth from the top,
    // and the box from there to (0.3, 0.5).
    const struct {
        std::uint16_t rotation;
        PagePoint point;
        compare::Rect box;
    } cases[] = {
        {0, {20, 180}, {20, 120, 40, 180}},
        {90, {30, 40}, {30, 40, 60, 80}},
        {180, {100, 60}, {80, 60, 100, 120}},
        {270, {90, 200}, {60, 160, 90, 200}},
        {45, {20, 180}, {20, 120, 40, 180}},  // not a quarter turn: as upright
    };
    // Worked for 90 degrees: the displayed left-to-right fraction runs up the page and the
    // top-to-bottom fraction runs to the right, so (0.1, 0.2) gives x = 10 + 0.2 * 100 = 30 and y
    // = 20 + 0.1 * 200 = 40. At 270 both run the other way: x = 110 - 20 = 90 and y = 220 - 20 =
    // 200.
    for (const auto& c : cases) {
        const PageGeometry g{10, 20, 110, 220, 100, 200, c.rotation};
        const PagePoint p = display_to_page(g, 0.1, 0.2);
        EXPECT_NEAR(p.x, c.point.x, 1e-9) << c.rotation;
        EXPECT_NEAR(p.y, c.point.y, 1e-9) << c.rotation;
        const compare::Rect r = display_box_to_page(g, 0.1, 0.2, 0.3, 0.5);
        EXPECT_NEAR(r.x0, c.box.x0, 1e-9) << c.rotation;
        EXPECT_NEAR(r.y0, c.box.y0, 1e-9) << c.rotation;
        EXPECT_NEAR(r.x1, c.box.x1, 1e-9) << c.rotation;
        EXPECT_NEAR(r.y1, c.box.y1, 1e-9) << c.rotation;
        // The mapped corners can swap sides, so the box has to be put in order again. At 180
        // degrees the first corner lands at x 100 and the second at x 80, and the box must still
        // run from 80 to 100.
        EXPECT_LE(r.x0, r.x1);
        EXPECT_LE(r.y0, r.y1);
    }
}

TEST(DisplayToPage, DegenerateDisplayedSizesStayPositive) {
    render::PageInfo info;
    info.box = {0, 0, 100, 100};
    // One side is zero and the other is not a number. NaN compares false with everything, so a
    // plain "smaller than the minimum" test would let it through; both sides must end up at the
    // minimum.
    info.size = {0, std::numeric_limits<float>::quiet_NaN()};
    const PageGeometry g = page_geometry(info);
    EXPECT_EQ(g.width, kMinDisplayedSide);
    EXPECT_EQ(g.height, kMinDisplayedSide);
}

// The range is 18 to 150, both ends included. Infinity is clamped like any large number, but NaN
// has no nearest end and becomes 72.
TEST(CompareDpi, ClampsToTheRenderedRange) {
    const struct {
        float asked, used;
    } cases[] = {{300, 150}, {10, 18}, {72, 72}, {150, 150}, {18, 18},
                 {std::numeric_limits<float>::infinity(), 150}, {-5, 18}, {std::numeric_limits<float>::quiet_NaN(), 72}};
    for (const auto& c : cases) EXPECT_EQ(compare_dpi(c.asked), c.used) << c.asked;
}

// ---- words of a page ----

struct WordsCase {
    const char* what;
    render::PageText text;
    std::vector<std::string> words;
};

TEST(PageWords, GroupsCharactersIntoWords) {
    // The three lists run in parallel: lines[i] is the line of character i, and gaps[i] tells that
    // a gap lies before it. In the gap case below the flag at index 2 parts "c" from "b", which
    // gives "ab" and "cd".
    const auto t = [](std::vector<render::TextChar> chars, std::vector<std::uint32_t> lines, std::vector<bool> gaps) {
        return render::PageText{std::move(chars), std::move(lines), std::move(gaps)};
    };
    // A word ends at a blank, at a flagged gap, at a change of line, and where underscores meet
    // other characters. Characters without an entry in the line or gap list stand alone, so lists
    // that are too short give single-character words and no read past their end.
    const WordsCase cases[] = {
        {"a space ends a word",
         t({ch("a", 0, 0, 5, 10), ch("b", 5, 0, 10, 10), ch(" ", 10, 0, 13, 10), ch("c", 13, 0, 18, 10)}, {0, 0, 0, 0},
           {false, false, false, false}),
         {"ab", "c"}},
        {"a visible gap without a space splits",
         t({ch("a", 0, 0, 5, 10), ch("b", 5, 0, 10, 10), ch("c", 30, 0, 35, 10), ch("d", 35, 0, 40, 10)}, {0, 0, 0, 0},
           {false, false, true, false}),
         {"ab", "cd"}},
        {"underscores never join letters",
         t({ch("N", 0, 0, 5, 10), ch(":", 5, 0, 7, 10), ch("_", 7, 0, 12, 10), ch("_", 12, 0, 17, 10), ch("x", 17, 0, 22, 10)},
           {0, 0, 0, 0, 0}, {false, false, false, false, false}),
         {"N:", "__", "x"}},
        {"two lines never join",
         t({ch("a", 0, 0, 5, 10), ch("b", 0, 20, 5, 30)}, {0, 1}, {false, false}),
         {"a", "b"}},
        {"other white space is blank too",
         t({ch("a", 0, 0, 5, 10), ch("\xC2\xA0", 5, 0, 8, 10), ch("b", 8, 0, 13, 10), ch("\t", 13, 0, 15, 10),
            ch("", 15, 0, 15, 10), ch("c", 15, 0, 20, 10)},
           {0, 0, 0, 0, 0, 0}, {false, false, false, false, false, false}),
         {"a", "b", "c"}},
        {"short line and gap lists do not join",
         t({ch("a", 0, 0, 5, 10), ch("b", 5, 0, 10, 10), ch("c", 10, 0, 15, 10)}, {0}, {}),
         {"a", "b", "c"}},
        {"nothing", t({}, {}, {}), {}},
    };
    // An upright 200 by 200 page; only the texts and their order are compared here, and the boxes
    // have their own test below.
    const PageGeometry g{0, 0, 200, 200, 200, 200, 0};
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const Word& w : page_words(c.text, g)) got.push_back(w.text);
        EXPECT_EQ(got, c.words) << c.what;
    }
}

TEST(PageWords, NameAndBlankFromUnderscores) {
    std::vector<render::TextChar> chars;
    std::vector<std::uint32_t> lines;
    float x = 0;
    for (const char c : std::string("Name:____")) {
        chars.push_back(ch(std::string(1, c), x, 0, x + 5, 10));
        lines.push_back(3);
        x += 5;
    }
    const render::PageText text{chars, lines, std::vector<bool>(chars.size(), false)};
    const auto words = page_words(text, {0, 0, 200, 200, 200, 200, 0});
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "Name:");
    EXPECT_EQ(words[1].text, "____");
}

TEST(PageWords, BoxIsTheUnionInPageSpaceAndIgnoresNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN edges of "b" must drop out while its good edges still count. Displayed, the union is
    // x 10 to 25 and y 18 to 30; on a page 300 high this becomes y 300 - 30 = 270 to 300 - 18 =
    // 282.
    const render::PageText text{{ch("a", 10, 20, 18, 30), ch("b", nan, 18, 25, nan)}, {0, 0}, {false, false}};
    // Upright page 200 x 300: y measured from the top.
    const auto words = page_words(text, {0, 0, 200, 300, 200, 300, 0});
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "ab");
    EXPECT_NEAR(words[0].rect.x0, 10, 1e-4);
    EXPECT_NEAR(words[0].rect.x1, 25, 1e-4);
    EXPECT_NEAR(words[0].rect.y0, 270, 1e-4);
    EXPECT_NEAR(words[0].rect.y1, 282, 1e-4);
}

// A word drawn at a known place lands there in page space whatever the page's rotation.
TEST(DocumentWords, RotatedPagesGiveWordsWhereTheyAreDrawn) {
    // The text is drawn in page space and /Rotate only turns the display, so the same numbers must
    // hold for all four rotations.
    for (const int rotation : {0, 90, 180, 270}) {
        Session s;
        const DocId id = open_pdf(s, pages_pdf({text_at(50, 100, "Hello") + " " + text_at(50, 200, "World")},
                                               fmt::format("/Rotate {}", rotation)),
                                  "r.pdf");
        const auto words = document_words(s, id).value();
        ASSERT_EQ(words.size(), 2u) << rotation;
        EXPECT_EQ(words[0].page, 0u);
        // Either order of the two words is accepted, as only the place of "Hello" is being tested.
        const Word* hello = words[0].text == "Hello" ? &words[0] : &words[1];
        ASSERT_EQ(hello->text, "Hello") << rotation;
        // Helvetica 12: "Hello" is about 28 points wide, its box about the baseline at y 100.
        EXPECT_NEAR(hello->rect.x0, 50, 2) << rotation;
        EXPECT_NEAR(hello->rect.x1, 78, 3) << rotation;
        EXPECT_LT(hello->rect.y0, 100) << rotation;
        EXPECT_GT(hello->rect.y1, 105) << rotation;
        EXPECT_LT(hello->rect.y1, 115) << rotation;
    }
}

// ---- the session operations ----

TEST(CompareSession, UnknownDocumentsAreReportedBeforeAnyWork) {
    Session s;
    const DocId a = open_pdf(s, pages_pdf({text_at(50, 100, "one")}), "a.pdf");
    // No document has the id 99. It is tried on both sides, so that each operation has to look up
    // both of its arguments.
    for (const auto& [x, y] : {std::pair<DocId, DocId>{a, 99}, {99, a}}) {
        EXPECT_EQ(compare_text(s, x, y).error(), Error::no_such_document());
        EXPECT_EQ(compare_pixels(s, x, y, 72).error(), Error::no_such_document());
        EXPECT_EQ(mark_differences(s, x, y).error(), Error::no_such_document());
        EXPECT_EQ(compare_report(s, x, y).error(), Error::no_such_document());
    }
}

TEST(CompareSession, ADocumentAgainstItselfHasNoChanges) {
    Session s;
    const DocId a = open_pdf(s, pages_pdf({text_at(50, 100, "one two three"), text_at(50, 200, "four")}), "a.pdf");
    const auto diff = compare_text(s, a, a);
    ASSERT_TRUE(diff.has_value());
    EXPECT_TRUE(diff->changes.empty());
    // The counts cover the whole document: three words on the first page and one on the second.
    EXPECT_EQ(diff->old_count, 4u);
    EXPECT_EQ(diff->new_count, 4u);
    const auto pixels = compare_pixels(s, a, a, 72);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_TRUE(pixels->empty());

    // With nothing to mark the call succeeds with 0 and must leave no trace: an empty undo step or
    // a dirty flag would make an unchanged document look edited.
    const auto marked = mark_differences(s, a, a);
    ASSERT_TRUE(marked.has_value()) << to_string(marked.error());
    EXPECT_EQ(*marked, 0u);
    EXPECT_TRUE(s.find(a)->edit_state()->undo.empty());
    EXPECT_FALSE(s.find(a)->dirty());
}

TEST(CompareSession, ChangesComeInBsPageSpace) {
    Session s;
    const DocId a = open_pdf(s, pages_pdf({text_at(50, 100, "one two three")}), "a.pdf");
    // Only B is rotated, so the words must match by text although the two pages are displayed
    // differently.
    const DocId b = open_pdf(s, pages_pdf({text_at(50, 100, "one TWO three")}, "/Rotate 90"), "b.pdf");
    const auto diff = compare_text(s, a, b);
    ASSERT_TRUE(diff.has_value());
    ASSERT_EQ(diff->changes.size(), 1u);
    const compare::DiffRun& change = diff->changes[0];
    EXPECT_EQ(change.kind, compare::DiffKind::Replaced);
    EXPECT_EQ(change.old_side.text, "two");
    EXPECT_EQ(change.new_side.text, "TWO");
    // Drawn on B's rotated page right after "one " at x 50: the highlight sits on the baseline y 100.
    ASSERT_EQ(change.new_side.rects.size(), 1u);
    const compare::Rect r = change.new_side.rects[0];
    // In Helvetica 12 "one " is about 23 points wide and "TWO" about 28, so the word runs from
    // about x 73 to 101, well inside these bounds.
    EXPECT_GT(r.x0, 65);
    EXPECT_LT(r.x1, 110);
    EXPECT_LT(r.y0, 100);
    EXPECT_GT(r.y1, 105);
}

// A black square on B where A has none: one region around it, in B's page space.
TEST(CompareSession, PixelDifferencesMapToBsPageSpace) {
    for (const int rotation : {0, 90, 180, 270}) {
        Session s;
        const std::string page_extra = fmt::format("/Rotate {}", rotation);
        // The blank page gets the same rotation as B's, so the displayed sizes agree and the
        // square is the only difference.
        const DocId a = open_pdf(s, pages_pdf({""}, page_extra), "a.pdf");
        // The rectangle spans x 60 to 80 and y 80 to 110. Its sides differ, so swapped axes after
        // a quarter turn would show in the checks below.
        const DocId b = open_pdf(s, pages_pdf({"0 g 60 80 20 30 re f"}, page_extra), "b.pdf");
        const auto diffs = compare_pixels(s, a, b, 72);
        ASSERT_TRUE(diffs.has_value());
        ASSERT_EQ(diffs->size(), 1u) << rotation;
        const PixelDifference& d = (*diffs)[0];
        EXPECT_EQ(d.page, 0u);
        // Cells are 8 pixels at one pixel per point, so the region covers the square within a cell.
        EXPECT_LE(d.rect.x0, 60) << rotation;
        // Each edge may lie outside the square by up to one cell but never inside it; the left
        // edge, for instance, has to fall between 52 and 60.
        EXPECT_GE(d.rect.x0, 60 - 8) << rotation;
        EXPECT_GE(d.rect.x1, 80) << rotation;
        EXPECT_LE(d.rect.x1, 80 + 8) << rotation;
        EXPECT_LE(d.rect.y0, 80) << rotation;
        EXPECT_GE(d.rect.y0, 80 - 8) << rotation;
        EXPECT_GE(d.rect.y1, 110) << rotation;
        EXPECT_LE(d.rect.y1, 110 + 8) << rotation;
    }
}

TEST(CompareSession, PixelsComparePagesBothHaveAtTheClampedResolution) {
    Session s;
    const std::string square = "0 g 60 80 20 30 re f";
    // A: five pages, pages 2 and 5 with a square; B: three blank pages.
    const DocId a = open_pdf(s, pages_pdf({"", square, "", "", square}), "a.pdf");
    const DocId b = open_pdf(s, pages_pdf({"", "", ""}), "b.pdf");
    const auto at150 = compare_pixels(s, a, b, 150);
    ASSERT_TRUE(at150.has_value());
    // The square on A's fifth page is not reported because B has no such page; what remains is the
    // second page, index 1.
    ASSERT_EQ(at150->size(), 1u);
    EXPECT_EQ((*at150)[0].page, 1u);
    // Asking for 300 is clamped to 150, so the result must be equal in full, rectangles included.
    // The request for 10 below is raised to 18 in the same way.
    EXPECT_EQ(compare_pixels(s, a, b, 300).value(), *at150);
    const auto at18 = compare_pixels(s, a, b, 18);
    ASSERT_TRUE(at18.has_value());
    EXPECT_EQ(compare_pixels(s, a, b, 10).value(), *at18);
    // A cell of 8 pixels covers 8 * 72 / 18 = 32 points here, against 3.84 points at 150, so the
    // rectangles around the same square differ.
    EXPECT_NE(*at18, *at150);  // coarser cells at 18 dots per inch
}

TEST(DifferenceComments, EachKindGetsItsTextColourAndPlace) {
    Session s;
    // "gone" sits on a lower line than the rest, so its deletion is the last of the three changes.
    // The expected list below relies on this order.
    const DocId a = open_pdf(s, pages_pdf({text_at(50, 100, "one two three four") + " " + text_at(50, 50, "gone")}), "a.pdf");
    const DocId b = open_pdf(s, pages_pdf({text_at(50, 100, "one TWO three new four")}), "b.pdf");
    const auto diff = compare_text(s, a, b);
    ASSERT_TRUE(diff.has_value());
    ASSERT_EQ(diff->changes.size(), 3u);
    // Only the diff goes in, without session or documents, so every position a comment needs must
    // already be stored in the diff.
    const auto comments = difference_comments(*diff);
    ASSERT_EQ(comments.size(), 3u);

    const struct {
        std::string contents;
        annot::Rgb colour;
    } expected[] = {
        {"Replaced: \"two\" with \"TWO\"", {0.2, 0.45, 0.95}},
        {"Inserted: \"new\"", {0.2, 0.75, 0.3}},
        {"Deleted: \"gone\"", {0.9, 0.25, 0.25}},
    };
    for (std::size_t i = 0; i < comments.size(); ++i) {
        const annot::NewComment& c = comments[i];
        EXPECT_EQ(c.contents, expected[i].contents);
        EXPECT_EQ(c.color, expected[i].colour);
        EXPECT_EQ(c.author, "Compare");
        EXPECT_EQ(c.opacity, 1);
        EXPECT_EQ(c.width, 1);
        EXPECT_EQ(c.page, 0u);
    }
    // The replaced and inserted words are highlighted, one quadrilateral per rectangle.
    for (std::size_t i = 0; i < 2; ++i) {
        // get returns a null pointer when the comment holds another kind, hence the check before
        // the pointer is used.
        const auto* markup = comments[i].kind.get<annot::TextMarkup>();
        ASSERT_NE(markup, nullptr);
        EXPECT_EQ(markup->style, annot::MarkupStyle::Highlight);
        const compare::Rect r = diff->changes[i].new_side.rects.at(0);
        ASSERT_EQ(markup->quads.size(), 1u);
        // The corners go top left, top right, bottom left, bottom right. In page space y1 is the
        // upper edge, so it comes first.
        EXPECT_EQ(markup->quads[0], (annot::Quad{r.x0, r.y1, r.x1, r.y1, r.x0, r.y0, r.x1, r.y0}));
    }
    // Text deleted at the very end of A: a note at the top-left corner of B's last word.
    const auto* note = comments[2].kind.get<annot::StickyNote>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->icon.value, annot::NoteIcon::Note);
    // The expected corner is taken from B's own word boxes, not from fixed numbers, so the note
    // must match the word's box exactly.
    const auto words = document_words(s, b).value();
    ASSERT_EQ(words.back().text, "four");
    EXPECT_EQ(note->at, (annot::Point{words.back().rect.x0, words.back().rect.y1}));
}

TEST(DifferenceComments, AChangeWithoutWordsOrAnchorOnBGetsNone) {
    // The run is left with neither rectangles nor an anchor on its new side, as when B has no
    // words at all. Such a change has no place to put a comment and is left out, so there can be
    // fewer comments than changes.
    compare::TextDiff diff;
    compare::DiffRun run;
    run.kind = compare::DiffKind::Deleted;
    run.old_side.text = "all";
    diff.changes.push_back(run);
    EXPECT_TRUE(difference_comments(diff).empty());
}

TEST(DefaultRenderHandle, DrawsCommentsAndLayersWhateverTheDocumentSwitchesSay) {
    Session s;
    const DocId id = open_pdf(s, two_layers(), "l.pdf");
    // Both switches are set on the document before the handle is made; the handle must ignore them
    // and still draw the layer that was switched off.
    ASSERT_TRUE(s.set_layer_visible(id, 0, false));
    ASSERT_TRUE(s.set_comments_hidden(id, true));
    render::TextDocument handle = s.find(id)->default_render_handle();
    EXPECT_EQ(handle.options().annotation_restriction, 0);
    // No layer list and an empty one are both accepted as "no override".
    EXPECT_TRUE(!handle.options().layers || handle.options().layers->empty());
    render::PageJob job;
    job.kind = render::JobKind::Render;
    const render::PageTextResult page = handle.page_text(job);
    ASSERT_FALSE(page.error.has_value());
    // Pixels are stored row by row with four bytes each, so this is the first byte of column 50 in
    // row 150. Starting from std::size_t keeps the whole product in that type.
    const std::size_t at = (std::size_t{150} * page.width + 50) * 4;  // inside the red square
    EXPECT_TRUE(is_red({page.pixels[at], page.pixels[at + 1], page.pixels[at + 2], page.pixels[at + 3]}));
}

// ---- marking and the report (through apply and the new-document writer) ----

TEST(MarkDifferences, AddsEveryCommentAsOneUndoStep) {
    Session s;
    const DocId a = open_pdf(s, pages_pdf({text_at(50, 100, "one two three four") + " " + text_at(50, 50, "gone")}), "a.pdf");
    const DocId b = open_pdf(s, pages_pdf({text_at(50, 100, "one TWO three new four")}), "b.pdf");
    const auto marked = mark_differences(s, a, b);
    ASSERT_TRUE(marked.has_value()) << to_string(marked.error());
    EXPECT_EQ(*marked, 3u);
    const OpenDocument& doc = *s.find(b);
    // All three comments share one step, which is why the single undo at the end takes every one
    // of them away.
    ASSERT_EQ(doc.edit_state()->undo.size(), 1u);
    EXPECT_EQ(doc.edit_state()->undo[0].label, "Mark differences");
    ASSERT_EQ(doc.report().annotations.size(), 3u);
    std::vector<std::string> kinds;
    for (const render::AnnotationInfo& c : doc.report().annotations) {
        kinds.push_back(c.subtype);
        EXPECT_EQ(c.author, "Compare");
    }
    // The first two are the replaced and the inserted word. The deletion became a sticky note,
    // whose subtype in PDF is "Text".
    EXPECT_EQ(kinds, (std::vector<std::string>{"Highlight", "Highlight", "Text"}));
    EXPECT_EQ(doc.report().annotations[0].contents, "Replaced: \"two\" with \"TWO\"");
    EXPECT_TRUE(s.find(a)->edit_state()->undo.empty());

    // A is checked before this and must have gained no undo step, since marking touches the second
    // document only.
    ASSERT_TRUE(s.undo(b).has_value());
    EXPECT_TRUE(s.find(b)->report().annotations.empty());
}

TEST(MarkDifferences, ABWithoutCommentRightsGetsNothingAndThePermissionError) {
    // The protected input is itself made with qpdf, so nothing in this test can run without it.
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    TempDir dir;
    write_file(dir.file("plain.pdf"), pages_pdf({text_at(50, 100, "one TWO three")}));
    const std::string command = fmt::format("qpdf --encrypt user owner 256 --annotate=n --modify=none -- '{}' '{}'",
                                            dir.file("plain.pdf"), dir.file("locked.pdf"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    Session s;
    const DocId a = open_pdf(s, pages_pdf({text_at(50, 100, "one two three")}), "a.pdf");
    // The user password opens the file but leaves its restrictions in force; the owner password
    // would grant full rights.
    const DocId b = open_pdf(s, read_file(dir.file("locked.pdf")), "b.pdf", "user");
    const auto marked = mark_differences(s, a, b);
    ASSERT_FALSE(marked.has_value());
    EXPECT_EQ(marked.error(), Error::not_permitted("comments"));
    // The refusal must come before anything is added: no undo step and no comment may be left
    // behind.
    EXPECT_TRUE(s.find(b)->edit_state()->undo.empty());
    EXPECT_TRUE(s.find(b)->report().annotations.empty());
    // Comparing only reads, so it works on the protected document.
    EXPECT_EQ(compare_text(s, a, b).value().changes.size(), 1u);
}

TEST(CompareReport, ListsTheChangesOrSaysTheTextIsIdentical) {
    Session s;
    // A fixed clock keeps the time from changing the report between calls; the two reports on the
    // same pair are compared by size below.
    s.hooks.clock = [] { return std::int64_t{1736035200}; };
    const DocId a = open_pdf(s, pages_pdf({text_at(50, 100, "one two three")}), "a.pdf");
    const DocId b = open_pdf(s, pages_pdf({text_at(50, 100, "one TWO three")}), "b.pdf");
    const auto same = compare_report(s, a, a);
    ASSERT_TRUE(same.has_value()) << to_string(same.error());
    const auto changed = compare_report(s, a, b);
    ASSERT_TRUE(changed.has_value()) << to_string(changed.error());
    EXPECT_EQ(compare_report(s, a, b).value()->size(), (*changed)->size());  // same clock, same bytes
    // What comes before this runs everywhere; from here on the reports are read back with outside
    // tools.
    if (!have_tool("qpdf") || !have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext is not installed";
    TempDir dir;
    write_file(dir.file("same.pdf"), bytes_text(*same));
    write_file(dir.file("changed.pdf"), bytes_text(*changed));
    for (const char* name : {"same.pdf", "changed.pdf"}) {
        int status = 0;
        run_capture(fmt::format("qpdf --check '{}' 2>&1", dir.file(name)), &status);
        EXPECT_EQ(status, 0) << name;
        const std::string info = run_capture(fmt::format("pdfinfo '{}'", dir.file(name)));
        EXPECT_NE(info.find("Compare Report"), std::string::npos) << info;
    }
    // pdftotext ends its output with line breaks and a form feed. They are stripped first, because
    // the sentence has to be the very end of the text.
    std::string text = run_capture(fmt::format("pdftotext -layout '{}' -", dir.file("same.pdf")));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' ')) text.pop_back();
    EXPECT_TRUE(text.ends_with("The documents' text is identical.")) << text;
    text = run_capture(fmt::format("pdftotext '{}' -", dir.file("changed.pdf")));
    EXPECT_NE(text.find("Old file: a.pdf"), std::string::npos) << text;
    EXPECT_NE(text.find("New file: b.pdf"), std::string::npos) << text;
    // The report counts pages from 1, while the page fields checked elsewhere in these tests count
    // from 0.
    EXPECT_NE(text.find("1. Replaced (old page 1, new page 1)"), std::string::npos) << text;
}

}  // namespace
}  // namespace qw::engine
