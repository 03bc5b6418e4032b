/*
 * Drives the functions that add, reply to, edit, erase and read PDF comments against small
 * documents built from text, then compares the serialised dictionary entries with exact strings. A
 * test loads a document with pages_with or thread, calls an operation by page index and position
 * in /Annots, and reads the stored annotation back through annotation_at. Calls within a test
 * often share one document, so positions and values depend on the calls before them. Refusals are
 * matched by their message, and in several tests by an overlay that stays empty, meaning nothing
 * was written.
 */
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/edit.hpp"

using namespace qw;
using namespace qw::annot;
using namespace qw::annot::testing;

namespace {

// With this empty context the new annotations carry no /NM, /M or /CreationDate, which is why the
// key lists that use it are shorter.
const EditContext kNoName{};
// An id and a date. The date ends up verbatim in /M and in an attachment's /ModDate, so the
// expected strings can be fixed.
const EditContext kDated{"0f1e2d3c-0000-4000-8000-000000000001", "D:20250102030405Z"};

// Returns the keys in stored order, so comparing the result checks the order of the entries as
// well as their presence.
std::vector<std::string> keys(const cos::Dictionary& dict) {
    std::vector<std::string> out;
    for (const auto& e : dict.entries()) out.push_back(e.key);
    return out;
}

// Takes the object number of the page, not its index: pages_with gives page index 0 the number 3.
// Returns an empty dictionary when the index is past the end or the item is a direct dictionary,
// so a wrong index shows up as a missing key.
cos::Dictionary annotation_at(const cos::Document& doc, std::size_t index, std::uint32_t page = 3) {
    auto items = page_annotations(doc, page);
    if (index >= items.size() || !items[index].as_reference()) return {};
    return dictionary_of(doc, items[index].as_reference()->number);
}

// Width and opacity keep the defaults of NewComment; the colour is pure red, which is why "1 0 0"
// turns up in the expected strings.
NewComment request(CommentKind kind, std::size_t page = 0) {
    NewComment c;
    c.kind = std::move(kind);
    c.color = {1, 0, 0};
    c.page = page;
    return c;
}

TEST(AddComment, StickyNoteKeysAndPopup) {
    auto doc = load(pages_with({"[]"}));
    // The point is the top left corner of a 20 by 20 icon, so (100, 700) gives the rectangle from
    // (100, 680) to (120, 700).
    auto at = add_comment(doc, request(StickyNote{NoteIcon::Key, {100, 700}}), kNoName);
    ASSERT_TRUE(at) << to_string(at.error());
    EXPECT_EQ(*at, 0u);
    const cos::Dictionary note = annotation_at(doc, 0);
    EXPECT_EQ(keys(note), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "P", "F", "Subj", "C", "Name",
                                                    "Open", "AP", "Popup"}));
    EXPECT_EQ(pdf_text(*note.get("Rect")), "[100 680 120 700]");
    // 28 is 4 + 8 + 16, the PDF flags for print, no zoom and no rotate.
    EXPECT_EQ(pdf_text(*note.get("F")), "28");
    EXPECT_EQ(pdf_text(*note.get("Name")), "/Key");
    // The pop-up is appended straight after its note. It starts 10 to the right of the icon (120 +
    // 10 = 130), shares its top edge at 700 and measures 200 by 120.
    const cos::Dictionary popup = annotation_at(doc, 1);
    EXPECT_EQ(pdf_text(*popup.get("Rect")), "[130 580 330 700]");
    // The two annotations must point at each other: /Parent leads from the pop-up to the note and
    // /Popup leads back. The fallback to nullopt avoids dereferencing an item that is not a
    // reference.
    EXPECT_EQ(popup.get_reference("Parent"), page_annotations(doc, 3)[0].as_reference() ? std::optional(*page_annotations(doc, 3)[0].as_reference()) : std::nullopt);
    EXPECT_EQ(note.get_reference("Popup"), std::optional(*page_annotations(doc, 3)[1].as_reference()));
}

TEST(AddComment, EntriesByKind) {
    struct Case {
        CommentKind kind;
        const char* key;
        const char* value;
    };
    // The inputs sit on the edges of what is accepted. Font size 0 or NaN falls back to 12, 1000
    // is cut to 400 and 0.5 is raised to 1; alignment 7 is cut to 2. An empty pencil stroke and a
    // signature outline of two points are dropped, while their valid neighbours stay. The custom
    // stamp name loses its spaces and "#" to make a plain PDF name. The callout line runs from the
    // tip (0, 0) over the knee (50, 50) to the middle of the box's left side, (100, 50).
    const Case cases[] = {
        {TextBox{0, {{10, 10}, {110, 60}}}, "DA", "(1 0 0 rg /Helv 12 Tf)"},
        {TextBox{std::nan(""), {{10, 10}, {110, 60}}}, "DA", "(1 0 0 rg /Helv 12 Tf)"},
        {TextBox{1000, {{10, 10}, {110, 60}}}, "DA", "(1 0 0 rg /Helv 400 Tf)"},
        {Typewriter{0.5, {{10, 10}, {110, 60}}}, "DA", "(1 0 0 rg /Helv 1 Tf)"},
        {PictureStamp{true, {{0, 0}, {50, 50}}, {10, 0}, {50, 50}, "My stamp #2"}, "Name", "/QWCustomMystamp2"},
        {Line{false, {0, 0}, {100, 0}}, "Rect", "[-1.5 -1.5 101.5 1.5]"},
        {Line{true, {0, 0}, {100, 0}}, "LE", "[/None /OpenArrow]"},
        {Pencil{{{}, {{10, 10}, {20, 20}}}}, "InkList", "[[10 10 20 20]]"},
        {TypedSignature{{{0, 0}, {100, 40}}, {{{0, 0}, {1, 0}, {0.5, 1}}, {{0, 0}, {1, 1}}}}, "QWOutline",
         "[[0 0 1 0 0.5 1]]"},
        {RedactionMark{12, {1, 1, 1}, 7, OverlayFont::Cour, true, {{0, 10, 10, 10, 0, 0, 10, 0}}, "X"}, "Q", "2"},
        {RedactionMark{12, {1, 1, 1}, 7, OverlayFont::Cour, true, {{0, 10, 10, 10, 0, 0, 10, 0}}, "X"}, "DA",
         "(1 1 1 rg /Cour 12 Tf)"},
        {RedactionMark{12, {1, 1, 1}, 0, OverlayFont::Helv, false, {{0, 10, 10, 10, 0, 0, 10, 0}}, ""}, "IC", "[0 0 0]"},
        {Polygon{true, {{0, 0}, {50, 0}, {25, 40}}}, "BE", "<</S /C/I 1>>"},
        {Callout{12, {50, 50}, {0, 0}, {{100, 0}, {200, 100}}}, "CL", "[0 0 50 50 100 50]"},
        {Stamp{StampKind::Draft, {{0, 0}, {100, 40}}, "Ann"}, "QWByLine", "(Ann)"},
    };
    for (const Case& c : cases) {
        // The empty string gives a page without /Annots, so adding also has to create the array. A
        // fresh document per case keeps the cases independent.
        auto doc = load(pages_with({""}));
        auto at = add_comment(doc, request(c.kind), kNoName);
        ASSERT_TRUE(at) << c.key << ": " << to_string(at.error());
        const cos::Dictionary d = annotation_at(doc, *at);
        // ASSERT is needed here because the next line dereferences the result of get.
        ASSERT_TRUE(d.get(c.key)) << c.key;
        EXPECT_EQ(pdf_text(*d.get(c.key)), c.value) << c.key;
        EXPECT_TRUE(d.get_reference("AP") || d.get("AP")) << c.key;
    }
    auto doc = load(pages_with({""}));
    // With empty overlay text, neither the text nor its alignment is written, so the reader of
    // such a mark must cope with both keys being absent.
    NewComment redaction = request(RedactionMark{12, {1, 1, 1}, 0, OverlayFont::Helv, false, {{0, 10, 10, 10, 0, 0, 10, 0}}, ""});
    ASSERT_TRUE(add_comment(doc, redaction, kNoName));
    EXPECT_FALSE(annotation_at(doc, 0).contains_key("OverlayText"));
    EXPECT_FALSE(annotation_at(doc, 0).contains_key("Q"));
}

TEST(AddComment, FileAttachment) {
    auto doc = load(pages_with({""}));
    // The name is passed with blanks around it. They have to be trimmed before the name is used,
    // since /Contents, /F and /UF are all expected without them.
    auto at = add_comment(doc, request(FileAttachment{AttachmentIcon::Paperclip, {10, 100}, "  report.pdf ", {1, 2, 3}}), kDated);
    ASSERT_TRUE(at);
    const cos::Dictionary d = annotation_at(doc, 0);
    EXPECT_EQ(pdf_text(*d.get("Contents")), "(report.pdf)");
    const cos::Dictionary spec = dictionary_of(doc, d.get_reference("FS")->number);
    EXPECT_EQ(pdf_text(*spec.get("F")), "(report.pdf)");
    EXPECT_EQ(pdf_text(*spec.get("UF")), "(report.pdf)");
    // /EF is a dictionary held directly in the file specification, and its /F refers to the stream
    // with the bytes; the three bytes given above become /Size 3.
    const cos::Object file = *doc.get(spec.get("EF")->as_dictionary()->get_reference("F")->number);
    EXPECT_EQ(pdf_text(*file.as_stream()->dict.get("Params")), "<</Size 3/ModDate (D:20250102030405Z)>>");

    // Taken after the first, successful add. A name of blanks is empty once trimmed, and the
    // refusal must come before an object number is used up for the stream.
    auto before = doc.next_number();
    auto spaces = add_comment(doc, request(FileAttachment{AttachmentIcon::Tag, {10, 100}, "   ", {}}), kDated);
    ASSERT_FALSE(spaces);
    EXPECT_EQ(to_string(spaces.error()), "the attached file needs a name");
    EXPECT_EQ(doc.next_number(), before);
}

TEST(AddComment, RefusalsWriteNothing) {
    struct Case {
        NewComment comment;
        const char* message;
    };
    NewComment bad_colour = request(Rectangle{{{0, 0}, {50, 50}}});
    bad_colour.color = {1e7, 0, 0};
    // Copies the bad colour on purpose. The expected message names the missing page, which pins
    // the order: the page is checked before the style.
    NewComment past_end = bad_colour;
    past_end.page = 1;
    NewComment nan_width = request(Rectangle{{{0, 0}, {50, 50}}});
    nan_width.width = std::nan("");
    // Several entries have the right number of points but no usable shape: the polygon's three
    // points lie on one line, and the rectangle is just 0.5 wide. NaN and infinity need cases of
    // their own because every ordered comparison with NaN is false, so a plain "smaller than" test
    // would let it through.
    const Case cases[] = {
        {request(Rectangle{{{10, 10}, {10.5, 200}}}), "invalid rectangle (too small)"},
        {request(Rectangle{{{std::nan(""), 10}, {100, 200}}}), "invalid rectangle (too small)"},
        {request(Polygon{false, {{0, 0}, {50, 0}, {100, 0}}}), "invalid polygon (it needs three points)"},
        {request(Line{false, {0, 0}, {0.6, 0.6}}), "invalid line (too short)"},
        {request(Line{false, {0, 0}, {INFINITY, 0}}), "invalid line (too short)"},
        {request(Pencil{{{}, {}}}), "invalid drawing (no points)"},
        {request(TextMarkup{MarkupStyle::Highlight, {}}), "invalid text area (no quadrilaterals)"},
        {request(InsertedText{{{0, 0}, {0, 0}}}), "invalid caret"},
        {request(StickyNote{NoteIcon::Note, {1e8, 0}}), "invalid position"},
        {request(PolyLine{{{0, 0}}}), "invalid connected lines (they need two points)"},
        {request(Callout{12, {0, 0}, {0, 0}, {{0, 0}, {0.5, 10}}}), "invalid callout"},
        {bad_colour, "invalid style"},
        {nan_width, "invalid style"},
        {past_end, "page 1 does not exist"},
    };
    for (const Case& c : cases) {
        auto doc = load(pages_with({"[]"}));
        auto at = add_comment(doc, c.comment, kDated);
        ASSERT_FALSE(at) << c.message;
        EXPECT_EQ(to_string(at.error()), c.message);
        // Changed and new objects land in the overlay, so an empty one proves that validation
        // finished before the first write.
        EXPECT_TRUE(doc.overlay().empty()) << c.message;
    }
    auto doc = load(pages_with({"[]"}));
    NewComment arrow = request(Line{true, {0, 0}, {100, 0}});
    // At width 2 the arrow's rectangle grows by 14 on each side to make room for the head, whereas
    // the plain line below grows by 2. The plain padding fits half the width plus 1: 2 / 2 + 1 =
    // 2.
    arrow.width = 2;
    ASSERT_TRUE(add_comment(doc, arrow, kNoName));
    EXPECT_EQ(pdf_text(*annotation_at(doc, 0).get("Rect")), "[-14 -14 114 14]");
    // The second line is found at index 1, so adding the first one appended a single entry, unlike
    // a sticky note, which also appends a pop-up.
    arrow.kind = Line{false, {0, 0}, {100, 0}};
    ASSERT_TRUE(add_comment(doc, arrow, kNoName));
    EXPECT_EQ(pdf_text(*annotation_at(doc, 1).get("Rect")), "[-2 -2 102 2]");
}

// A page with a Square (10) that has a pop-up (11) and a reply (12) whose pop-up (13) is listed too,
// a locked Ink (14) and an unlocked Ink (15).
cos::Document thread() {
    // By position in /Annots: 0 is the square, 1 its pop-up, 2 the reply, 3 the reply's pop-up, 4
    // the locked ink, 5 the unlocked ink and 6 a circle held as a direct dictionary. Ink 15 names
    // pop-up 11 too, although that pop-up's /Parent is the square; the move and erase tests rely
    // on this. Changing the order breaks the indices used throughout the tests below.
    return load(pages_with(
        {"[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R << /Subtype /Circle /Rect [0 0 5 5] >>]"},
        {"<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /C [0 0 1] /NM (sq) /Popup 11 0 R /BS << /W 1 /S /D /D [2 2] >> /Border [0 0 1] >>",
         "<< /Type /Annot /Subtype /Popup /Parent 10 0 R /Rect [100 0 300 100] >>",
         "<< /Type /Annot /Subtype /Text /IRT 10 0 R /Rect [0 0 20 20] /Popup 13 0 R >>",
         "<< /Type /Annot /Subtype /Popup /Parent 12 0 R /Rect [0 0 1 1] >>",
         "<< /Type /Annot /Subtype /Ink /F 132 /C [1 0 0] /Rect [0 0 100 10] /InkList [[0 5 100 5]] >>",
         "<< /Type /Annot /Subtype /Ink /C [1 0 0] /Rect [0 0 100 10] /InkList [[0 5 100 5]] /Popup 11 0 R /M (old) >>"}));
}

TEST(Replies, NotesStatesAndMarks) {
    auto doc = thread();
    auto r = reply(doc, 0, 0, "Agreed", "", kNoName);
    ASSERT_TRUE(r);
    // The fixture holds seven entries, so the reply becomes index 7. Replies get no pop-up of
    // their own, hence 8 and 9 for the next two.
    EXPECT_EQ(*r, 7u);
    const cos::Dictionary note = annotation_at(doc, 7);
    // No /T, since the author is empty, and no dates or id, since the context is empty.
    EXPECT_EQ(keys(note), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "P", "F", "IRT", "Name", "C", "AP"}));
    EXPECT_EQ(pdf_text(*note.get("Contents")), "(Agreed)");
    // The reply takes over the rectangle of the comment it answers.
    EXPECT_EQ(pdf_text(*note.get("Rect")), "[0 0 100 100]");

    auto s = set_review_state(doc, 0, 0, ReviewState::Accepted, "", kDated);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, 8u);
    const cos::Dictionary state = annotation_at(doc, 8);
    // Compared with the plain reply above, the dated context adds /M, /CreationDate and /NM, and
    // the state itself adds /State, /StateModel and /Subj.
    EXPECT_EQ(keys(state), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "M", "CreationDate", "NM", "P",
                                                     "F", "IRT", "Name", "C", "State", "StateModel", "Subj", "AP"}));
    // An empty author is written as "unknown" in the sentence, while /T is still left out.
    EXPECT_EQ(pdf_text(*state.get("Contents")), "(Accepted set by unknown)");

    auto m = set_checkmark(doc, 0, 0, true, "Ann", kNoName);
    ASSERT_TRUE(m);
    const cos::Dictionary mark = annotation_at(doc, 9);
    // A checkmark has no /Name, /C or /AP: it carries a state and is not drawn.
    EXPECT_EQ(keys(mark), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "P", "F", "IRT", "State", "StateModel"}));
    // 30 is the 28 of a sticky note plus 2, the PDF flag for hidden.
    EXPECT_EQ(pdf_text(*mark.get("F")), "30");
    EXPECT_EQ(pdf_text(*mark.get("Contents")), "(Marked set by Ann)");

    auto to_popup = reply(doc, 0, 1, "x", "", kNoName);
    ASSERT_FALSE(to_popup);
    EXPECT_EQ(to_string(to_popup.error()), "pop-ups can't be replied to");
    auto mark_popup = set_checkmark(doc, 0, 1, false, "", kNoName);
    ASSERT_FALSE(mark_popup);
    EXPECT_EQ(to_string(mark_popup.error()), "pop-ups can't be marked");
    // A lock guards the comment itself; a reply is a new annotation and leaves the locked one
    // unchanged.
    EXPECT_TRUE(reply(doc, 0, 4, "locked is fine", "", kNoName));
}

TEST(Edits, LockedCommentsRefuseGeometryAndStyle) {
    auto doc = thread();
    const std::vector<Point> path{{50, 5}};
    // Elements of a braced list are evaluated in order, so these calls run one after another on
    // the same document. Were one of them to succeed, it would also show up in the overlay check
    // below.
    const std::vector<Result<void>> refused = {
        move_comment(doc, 0, 4, kNoName, 1, 1),
        resize_comment(doc, 0, 4, {0, 0, 10, 10}, kNoName),
        set_properties(doc, 0, 4, Rgb{0, 0, 0}, std::nullopt, std::nullopt, kNoName),
        delete_comment(doc, 0, 4),
        set_subject_and_icon(doc, 0, 4, "a", std::nullopt, std::nullopt, kNoName),
    };
    for (const auto& r : refused) {
        ASSERT_FALSE(r);
        EXPECT_EQ(to_string(r.error()), "the comment is locked");
    }
    auto erased = erase_ink(doc, 0, 4, path, 2, kNoName);
    ASSERT_FALSE(erased);
    EXPECT_EQ(to_string(erased.error()), "the comment is locked");
    EXPECT_TRUE(doc.overlay().empty());
    // The text is not covered by the lock. This must come after the overlay check, because it
    // writes.
    ASSERT_TRUE(edit_comment(doc, 0, 4, "still editable", kNoName));
    EXPECT_EQ(pdf_text(*annotation_at(doc, 4).get("Contents")), "(still editable)");

    // Just the lock bit changes: 132 - 128 leaves 4. The square has no /F, which counts as 0, so
    // locking it gives 128.
    ASSERT_TRUE(set_locked(doc, 0, 4, false));
    EXPECT_EQ(pdf_text(*annotation_at(doc, 4).get("F")), "4");
    ASSERT_TRUE(set_locked(doc, 0, 0, true));
    EXPECT_EQ(pdf_text(*annotation_at(doc, 0).get("F")), "128");
}

TEST(Edits, MoveAndResize) {
    auto doc = thread();
    // Every coordinate shifts by (10, -5): the stroke from (0, 5) to (100, 5) becomes (10, 0) to
    // (110, 0), and the rectangle and the pop-up named by the ink's /Popup move along.
    ASSERT_TRUE(move_comment(doc, 0, 5, kDated, 10, -5));
    const cos::Dictionary ink = annotation_at(doc, 5);
    EXPECT_EQ(pdf_text(*ink.get("InkList")), "[[10 0 110 0]]");
    // Coordinates are stored as reals even when they are whole; the text alone can't show this, as
    // both kinds print as 10.
    EXPECT_TRUE((*ink.get("InkList")->as_array())[0].as_array()->front().is_real());
    EXPECT_EQ(pdf_text(*ink.get("Rect")), "[10 -5 110 5]");
    EXPECT_EQ(pdf_text(*ink.get("M")), "(D:20250102030405Z)");
    EXPECT_EQ(pdf_text(*annotation_at(doc, 1).get("Rect")), "[110 -5 310 95]");

    auto far = move_comment(doc, 0, 5, kNoName, 1e7, 0);
    ASSERT_FALSE(far);
    EXPECT_EQ(to_string(far.error()), "invalid offset");

    auto highlight = load(pages_with({"[10 0 R]"}, {"<< /Subtype /Highlight /Rect [0 0 1 1] >>"}));
    auto resized = resize_comment(highlight, 0, 0, {0, 0, 10, 10}, kNoName);
    ASSERT_FALSE(resized);
    EXPECT_EQ(to_string(resized.error()), "Highlight comments can't be resized");

    // /RD holds the distances from /Rect to the text box, so the first box really covers (40, 40)
    // to (300, 300). It has a callout line; the second box has none.
    auto boxes = load(pages_with({"[10 0 R 11 0 R]"},
                                 {"<< /Subtype /FreeText /Rect [0 0 300 300] /CL [10 10 20 150 50 150] /RD [40 40 0 0] >>",
                                  "<< /Subtype /FreeText /Rect [0 0 10 10] /RD [1 1 1 1] >>"}));
    // The given rectangle is the new text box, not the new /Rect. The end of the line jumps to the
    // middle of the left side, (100, 150), while tip and knee stay. /Rect must then enclose the
    // line too, with a margin of 10.5: 10 - 10.5 = -0.5. /RD makes up the difference, 100 - (-0.5)
    // = 100.5.
    ASSERT_TRUE(resize_comment(boxes, 0, 0, {100, 100, 200, 200}, kNoName));
    const cos::Dictionary callout = annotation_at(boxes, 0);
    EXPECT_EQ(pdf_text(*callout.get("CL")), "[10 10 20 150 100 150]");
    // Margin without /BS: 0.5 + 9 + 1.
    EXPECT_EQ(pdf_text(*callout.get("Rect")), "[-0.5 -0.5 200 200]");
    EXPECT_EQ(pdf_text(*callout.get("RD")), "[100.5 100.5 0 0]");
    ASSERT_TRUE(resize_comment(boxes, 0, 1, {0, 0, 50, 50}, kNoName));
    // Without a callout line the rectangle is the box itself, so stale insets would shift the text
    // and have to go.
    EXPECT_FALSE(annotation_at(boxes, 1).contains_key("RD"));
    auto thin = resize_comment(boxes, 0, 1, {0, 0, 0.5, 50}, kNoName);
    ASSERT_FALSE(thin);
    EXPECT_EQ(to_string(thin.error()), "invalid rectangle (too small)");
}

TEST(Edits, FreeTextFitsItsText) {
    auto doc = load(pages_with({"[10 0 R 11 0 R]"}, {"<< /Subtype /FreeText /Rect [0 0 200 700] /DA (/Helv 12 Tf) >>",
                                                     "<< /Subtype /FreeText /Rect [50 0 50 100] /DA (/Helv 12 Tf) >>"}));
    // The top edge and the width stay, and the height follows the text. Three lines at size 12 fit
    // 3 * 14.4 + 8 = 51.2, so the bottom lands at 700 - 51.2 = 648.8. The single line below gives
    // 14.4 + 8 = 22.4, hence 77.6.
    ASSERT_TRUE(edit_comment(doc, 0, 0, "one\ntwo\nthree", kNoName));
    const cos::Dictionary box = annotation_at(doc, 0);
    EXPECT_EQ(pdf_text(*box.get("Rect")), "[0 648.8 200 700]");
    EXPECT_TRUE(box.contains_key("RC") && box.contains_key("DS"));
    ASSERT_TRUE(edit_comment(doc, 0, 1, "ab", kNoName));
    EXPECT_EQ(pdf_text(*annotation_at(doc, 1).get("Rect")), "[50 77.6 90 100]");  // at least 40 wide

    // The rich text in /RC would contradict the new plain text, so it is removed. The appearance
    // stays as it is, because a highlight doesn't draw its text.
    auto highlight = load(pages_with({"[10 0 R]"}, {"<< /Subtype /Highlight /Rect [0 0 1 1] /RC (<p/>) /AP << /N 5 0 R >> >>"}));
    ASSERT_TRUE(edit_comment(highlight, 0, 0, "x", kNoName));
    EXPECT_FALSE(annotation_at(highlight, 0).contains_key("RC"));
    EXPECT_EQ(pdf_text(*annotation_at(highlight, 0).get("AP")), "<</N 5 0 R>>");
}

TEST(Edits, RestyleIconAndDelete) {
    auto doc = thread();
    // The optional arguments are colour, opacity and border width; nullopt leaves a value alone. A
    // negative width becomes 0, the dash style and pattern in /BS survive, and the older /Border
    // is dropped so that it can't disagree with /BS.
    ASSERT_TRUE(set_properties(doc, 0, 0, std::nullopt, 0.5, -3.0, kNoName));
    const cos::Dictionary square = annotation_at(doc, 0);
    EXPECT_EQ(pdf_text(*square.get("BS")), "<</W 0/S /D/D [2 2]>>");
    EXPECT_FALSE(square.contains_key("Border"));
    EXPECT_EQ(pdf_text(*square.get("CA")), "0.5");
    // Full opacity is expressed by removing /CA instead of writing 1.
    ASSERT_TRUE(set_properties(doc, 0, 0, std::nullopt, 1.0, std::nullopt, kNoName));
    EXPECT_FALSE(annotation_at(doc, 0).contains_key("CA"));
    auto bad = set_properties(doc, 0, 0, std::nullopt, std::nan(""), std::nullopt, kNoName);
    ASSERT_FALSE(bad);
    EXPECT_EQ(to_string(bad.error()), "invalid style");
    auto icon = set_subject_and_icon(doc, 0, 0, std::nullopt, std::nullopt, NoteIcon::Help, kNoName);
    ASSERT_FALSE(icon);
    EXPECT_EQ(to_string(icon.error()), "only sticky notes have an icon");
    ASSERT_TRUE(set_subject_and_icon(doc, 0, 2, "Ann", "", NoteIcon::Help, kNoName));
    EXPECT_EQ(pdf_text(*annotation_at(doc, 2).get("Name")), "/Help");

    auto free_text = load(pages_with({"[10 0 R]"}, {"<< /Subtype /FreeText /Rect [0 0 100 100] /C [1 1 0] /DA (/Helv 9 Tf) >>"}));
    // In a text box the colour belongs to the text and goes into /DA, in front of the font; /C
    // keeps its old value.
    ASSERT_TRUE(set_properties(free_text, 0, 0, Rgb{0, 0, 1}, std::nullopt, std::nullopt, kNoName));
    EXPECT_EQ(pdf_text(*annotation_at(free_text, 0).get("DA")), "(0 0 1 rg /Helv 9 Tf)");
    EXPECT_EQ(pdf_text(*annotation_at(free_text, 0).get("C")), "[1 1 0]");

    auto sound = load(pages_with({"[10 0 R]"}, {"<< /Subtype /Sound /Rect [0 0 1 1] >>"}));
    auto restyle = set_properties(sound, 0, 0, Rgb{0, 0, 1}, std::nullopt, std::nullopt, kNoName);
    ASSERT_FALSE(restyle);
    EXPECT_TRUE(to_string(restyle.error()).starts_with("Sound comments can't be restyled yet"));

    // Seven entries minus four leave ink 14, ink 15 and the direct circle, which therefore has
    // index 2 in the next deletion.
    ASSERT_TRUE(delete_comment(doc, 0, 0));
    auto left = page_annotations(doc, 3);
    ASSERT_EQ(left.size(), 3u);  // the square, its pop-up, its reply and the reply's pop-up went
    EXPECT_EQ(left[0], cos::Object(cos::ObjectId{14, 0}));
    ASSERT_TRUE(delete_comment(doc, 0, 2));  // a direct dictionary goes alone
    EXPECT_EQ(page_annotations(doc, 3).size(), 2u);

    auto replace = replace_text_markup(doc, 0, {}, "new", "", {}, {}, kNoName);
    ASSERT_FALSE(replace);
    EXPECT_EQ(to_string(replace.error()), "select the text to replace first");
}

TEST(Edits, ReplaceText) {
    auto doc = load(pages_with({"[]"}));
    // Two lines of selected text; the lower one ends at x = 80 with its bottom at y = 0.
    const std::vector<Quad> quads{{0, 20, 50, 20, 0, 10, 50, 10}, {0, 10, 80, 10, 0, 0, 80, 0}};
    auto at = replace_text_markup(doc, 0, quads, "better", "Ann", {std::nullopt, {1, 0, 0}, 1, 1},
                                  {std::nullopt, {0, 0, 1}, 1, 1}, kNoName);
    ASSERT_TRUE(at) << to_string(at.error());
    // The returned index is that of the strike-out. The caret follows it and refers back through
    // /IRT.
    EXPECT_EQ(*at, 0u);
    const cos::Dictionary strike = annotation_at(doc, 0), caret = annotation_at(doc, 1);
    EXPECT_EQ(pdf_text(*strike.get("IT")), "/StrikeOutTextEdit");
    const auto rect = *numbers_of_key(caret, "Rect");
    // The caret is placed at the end of the last quad: 6 wide and centred on x = 80, reaching from
    // 3.6 below the text's bottom edge to 2.4 above it. The values come from floating-point sums,
    // hence EXPECT_NEAR.
    const double expected[] = {77, -3.6, 83, 2.4};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], expected[i], 1e-9);
    EXPECT_EQ(caret.get_reference("IRT"), page_annotations(doc, 3)[0].as_reference() ? std::optional(*page_annotations(doc, 3)[0].as_reference()) : std::nullopt);
    EXPECT_EQ(pdf_text(*caret.get("Subj")), "(Replace Text)");
}

TEST(Erase, CutsSplitsAndDeletes) {
    auto doc = thread();
    const std::vector<Point> far{{500, 500}};
    // Success with the value false means that nothing was hit. It must not touch the document, or
    // a stroke in empty space would still change /M.
    auto none = erase_ink(doc, 0, 5, far, 2, kDated);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_TRUE(doc.overlay().empty());
    const std::vector<Point> empty;
    EXPECT_FALSE(*erase_ink(doc, 0, 5, empty, 2, kDated));

    // A vertical pass through (50, 5) cuts the stroke, which runs from (0, 5) to (100, 5), into
    // two pieces.
    const std::vector<Point> middle{{50, 0}, {50, 10}};
    auto cut = erase_ink(doc, 0, 5, middle, 2, kDated);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(*cut);
    // A copy, so the references into it below stay valid whatever happens to the document later.
    const cos::Dictionary ink = annotation_at(doc, 5);
    const cos::Array& strokes = *ink.get("InkList")->as_array();
    ASSERT_EQ(strokes.size(), 2u);
    const cos::Array& first = *strokes[0].as_array();
    // Coordinates alternate x and y, so elements 0 and 2 are neighbouring x values. The stroke had
    // two points and now has one per unit of length.
    EXPECT_EQ(first[2].number().value() - first[0].number().value(), 1.0);
    // The outer ends were not erased, so the rectangle still spans 0 to 100, padded by 1.5 on each
    // side.
    EXPECT_EQ(pdf_text(*ink.get("Rect")), "[-1.5 3.5 101.5 6.5]");
    EXPECT_TRUE(ink.get("AP"));

    // Covers the whole stroke. A drawing with no strokes left is deleted, and the call reports
    // true.
    const std::vector<Point> all{{-10, 5}, {110, 5}};
    auto gone = erase_ink(doc, 0, 5, all, 2, kDated);
    ASSERT_TRUE(gone && *gone);
    // The drawing and its pop-up (shared with the square here) left /Annots.
    for (const cos::Object& item : page_annotations(doc, 3)) {
        EXPECT_NE(item, cos::Object(cos::ObjectId{15, 0}));
        EXPECT_NE(item, cos::Object(cos::ObjectId{11, 0}));
    }

    struct Refusal {
        std::size_t index;
        std::vector<Point> path;
        double width;
        const char* message;
    };
    auto fresh = thread();
    // The last case has a valid path and width, so that the refusal can come from the kind of
    // comment alone.
    const Refusal refusals[] = {
        {5, {{1, 1}}, 0, "invalid eraser path"},
        {5, {{1, 1}}, -1, "invalid eraser path"},
        {5, {{INFINITY, 1}}, 2, "invalid eraser path"},
        {0, {{1, 1}}, 2, "only drawings can be erased"},
    };
    for (const Refusal& r : refusals) {
        auto result = erase_ink(fresh, 0, r.index, r.path, r.width, kNoName);
        ASSERT_FALSE(result) << r.message;
        EXPECT_EQ(to_string(result.error()), r.message);
    }
    EXPECT_TRUE(fresh.overlay().empty());
}

// Sampling writes every stroke back densely; a drawing whose sampled form would be huge is refused.
TEST(Erase, HugeSampledDrawingIsRefused) {
    std::string strokes;
    // Each stroke is 100000 + 141421 units long. Sampled one unit apart, 3000 of them would give
    // over 700 million points, so the size has to be estimated before the points are made.
    for (int i = 0; i < 3000; ++i) strokes += "[0 0 100000 0 0 100000]";
    auto doc = load(pages_with({"[10 0 R]"}, {"<< /Subtype /Ink /Rect [0 0 1 1] /C [0 0 0] /InkList [" + strokes + "] >>"}));
    const std::vector<Point> path{{0, 0}};
    auto result = erase_ink(doc, 0, 0, path, 0.01, kNoName);
    ASSERT_FALSE(result);
    EXPECT_EQ(to_string(result.error()), "the drawing is too large to erase");
    EXPECT_TRUE(doc.overlay().empty());
}

TEST(Details, ReadsWithoutWriting) {
    // Index 0 has a date of two zero bytes, which reads as no date, and a fractional /F, which is
    // not taken as flags even though 128 would mean locked. Index 4 has no /Subtype and is no
    // comment.
    auto doc = load(pages_with({"[<< /Subtype /Square /C [1 0 0] /BS << /W 3 >> /Rect [0 0 10 10] /M (\\000\\000) /F 128.5 >> "
                                "<< /Subtype /FreeText /C [1 1 0] /DA (0 0 1 rg /Helv 12 Tf) /Rect [0 0 50 50] /CA 0.25 >> "
                                "<< /Subtype /Highlight /BS << /W 2 >> /Rect [0 0 1 1] /F 132 >> "
                                "<< /Subtype /Text /Name /Star /Rect [0 0 20 20] /T (Ann) >> << /Rect [0 0 1 1] >> "
                                "<< /Subtype /Square /C [0.5] /Rect [0 0 5 5] >>]"}));
    auto square = comment_details(doc, 0, 0);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->colour, (Rgb{1, 0, 0}));
    EXPECT_EQ(square->border_width, 3);
    EXPECT_EQ(square->modified, std::nullopt);
    EXPECT_FALSE(square->locked);
    EXPECT_TRUE(square->restylable);
    EXPECT_EQ(square->icon, std::nullopt);
    auto free_text = comment_details(doc, 0, 1);
    // For a text box the reported colour is that of the text in /DA, not the yellow in /C.
    EXPECT_EQ(free_text->colour, (Rgb{0, 0, 1}));
    EXPECT_EQ(free_text->border_width, std::nullopt);
    EXPECT_EQ(free_text->opacity, 0.25);
    auto highlight = comment_details(doc, 0, 2);
    // The highlight does have a /BS width, but none is reported for this kind.
    EXPECT_EQ(highlight->border_width, std::nullopt);
    EXPECT_TRUE(highlight->locked);
    EXPECT_FALSE(highlight->restylable);  // no colour
    auto text = comment_details(doc, 0, 3);
    // An icon name that isn't known reads as the plain note.
    EXPECT_EQ(text->icon, NoteIcon::Note);
    EXPECT_EQ(text->author, "Ann");
    EXPECT_FALSE(comment_details(doc, 0, 4));
    // A grey /C with one component is not turned into RGB.
    EXPECT_EQ(comment_details(doc, 0, 5)->colour, std::nullopt);
    EXPECT_FALSE(comment_details(doc, 0, 6));
    EXPECT_FALSE(comment_details(doc, 1, 0));
    EXPECT_TRUE(doc.overlay().empty());
}

}  // namespace
