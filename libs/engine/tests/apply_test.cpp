/*
 * Drives edits through a Session and checks what the OpenDocument shows afterwards: its undo and
 * redo lists, change counter, bytes, report, counts and links. A test builds a small PDF in
 * memory, opens it, changes it with apply, undo or redo, and reads the result from the document
 * that find returns. Hooks on the session stand in for the rewrite, loader, inspector or clock, so
 * a test can make a stage fail, skip it or count its calls. Tests keep the reference from find
 * across later edits, so they rely on the document staying at one address while it is open.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "quirewell/annot/annot.hpp"
#include "quirewell/engine/counts.hpp"
#include "quirewell/engine/session.hpp"
#include "session_fixture.hpp"
#include "structure.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// Pages of the given count, each 200 points square.
std::string pages(std::size_t count) {
    // Object 1 is the catalog and object 2 the page tree, so page i becomes object 3 + i.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < count; ++i) {
        b.add(static_cast<std::uint32_t>(3 + i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        kids += fmt::format("{} 0 R ", 3 + i);
    }
    // Added after the pages because the loop builds its /Kids text: for a count of 2 that is "3 0
    // R 4 0 R ".
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    return b.build();
}

// A text field "qty" and a field "total" whose calculation raises an alert.
std::string calculated_form() {
    PdfBuilder b;
    // /CO names the fields to recalculate when a value changes, which is how filling object 10
    // comes to run the script of object 11.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] /CO [11 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R] >>");
    b.add(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (qty) /V (1) /Rect [0 0 100 20] /F 4 >>");
    // The backslashes keep the script's parentheses from ending the PDF string early. The alert
    // proves that the script ran, and the product proves that its result was stored: the file
    // starts with 1 and 3, and filling "qty" with 5 must give 15.
    b.add(11,
          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (total) /V (3) /Rect [0 40 100 60] /F 4 "
          "/AA << /C << /S /JavaScript /JS (app.alert\\('recalculated'\\); event.value = "
          "Number\\(getField\\('qty'\\).value\\) * 3;) >> >> >>");
    return b.build();
}

// Sets no place for the note, so that stays at the defaults of NewComment. The fixed author is
// read back from the report in the light path test.
annot::NewComment sticky(std::string text) {
    annot::NewComment note;
    note.contents = std::move(text);
    note.author = "Ann";
    return note;
}

// Returns a value, so it can't use ASSERT, which needs a void function. A failed open is recorded
// as a test failure and gives 0, and the test goes on with that id.
DocId open(Session& s, const std::string& pdf, Password password = {}, std::string name = "a.pdf") {
    s.render_workers = 1;
    auto id = s.open(std::move(name), std::nullopt, shared(pdf), std::move(password));
    EXPECT_TRUE(id) << (id ? "" : render::to_string(id.error()));
    return id.value_or(0);
}

// What an unchanged document looks like from outside.
struct Snapshot {
    // Needs an editable document, because the constructor reads the history through edit_state().
    // The snapshot must be taken before the step under test, and it can be compared many times.
    std::uint64_t counter;
    bool dirty;
    // Compared by content, so a new buffer with equal bytes still counts as unchanged.
    cos::SharedBytes bytes;
    std::vector<std::string> undo, redo;

    explicit Snapshot(const OpenDocument& d)
        : counter(d.change_counter()), dirty(d.dirty()), bytes(d.bytes()), undo(labels(d.edit_state()->undo)),
          redo(labels(d.edit_state()->redo)) {}
    // Keeps the order of the list, so a comparison notices a lost, added or moved step. Two steps
    // with the same label look alike to it.
    static std::vector<std::string> labels(const std::vector<UndoEntry>& list) {
        std::vector<std::string> out;
        for (const UndoEntry& e : list) out.push_back(e.label);
        return out;
    }
    // Uses EXPECT throughout, so one run reports each difference; `what` tells which failure path
    // caused it.
    void expect_same(const OpenDocument& d, const char* what) const {
        EXPECT_EQ(d.change_counter(), counter) << what;
        EXPECT_EQ(d.dirty(), dirty) << what;
        EXPECT_EQ(*d.bytes(), *bytes) << what;
        EXPECT_EQ(labels(d.edit_state()->undo), undo) << what;
        EXPECT_EQ(labels(d.edit_state()->redo), redo) << what;
    }
};

// 101 edits go one past a limit of a hundred: the oldest step is dropped, while the change counter
// still counts all 101. Undo then runs out before it reaches the document as loaded.
TEST(Apply, HistoryKeepsTheLastHundredSteps) {
    Session s;
    const DocId id = open(s, pages(1));
    // Reports success without rewriting anything, as this test looks only at the history and the
    // counter.
    s.hooks.rewrite = [](OpenDocument&, ChangeKind) -> Result<void> { return {}; };
    for (int i = 0; i < 101; ++i) ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    OpenDocument& d = *s.find(id);
    EXPECT_EQ(d.edit_state()->undo.size(), kMaxUndo);
    EXPECT_EQ(d.change_counter(), 101u);
    for (std::size_t i = 0; i < kMaxUndo; ++i) ASSERT_EQ(s.undo(id).value_or(""), "Rotate page");
    auto none = s.undo(id);
    ASSERT_FALSE(none);
    EXPECT_EQ(to_string(none.error()), "nothing to undo");
}

// The history also keeps no more than its byte limit: the oldest steps go first.
TEST(Apply, HistoryKeepsNoMoreThanItsByteLimit) {
    Session s;
    const DocId id = open(s, pages(1));
    s.hooks.rewrite = [](OpenDocument&, ChangeKind) -> Result<void> { return {}; };
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    OpenDocument& d = *s.find(id);
    // The state as loaded shares everything with the file; each later one keeps its page dictionary.
    EXPECT_EQ(d.edit_state()->undo[0].held_bytes, 0u);
    // Entry 1 is the state before the second rotation, which already carries one changed page
    // dictionary, so its size is the cost of one step.
    const std::size_t step = d.edit_state()->undo[1].held_bytes;
    EXPECT_GT(step, 0u);
    EXPECT_LT(step, 4096u) << "a rotation keeps one page dictionary, not the file";
    // Room for three and a half steps. With a step of 200 bytes the limit is 700: three steps hold
    // 600 and fit, a fourth would make 800. The spare half absorbs small differences in size
    // between steps.
    s.undo_byte_limit = 3 * step + step / 2;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    EXPECT_EQ(d.edit_state()->undo.size(), 3u);
    // A step larger than the whole limit is not kept at all.
    s.undo_byte_limit = step / 2;
    // The edit itself still succeeds; what is given up is the way back from it.
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    EXPECT_TRUE(d.edit_state()->undo.empty());
    EXPECT_EQ(to_string(s.undo(id).error()), "nothing to undo");
}

TEST(Apply, UndoAndRedoMoveOneStep) {
    Session s;
    const DocId id = open(s, pages(2));
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    OpenDocument& d = *s.find(id);
    EXPECT_TRUE(d.dirty());
    EXPECT_EQ(d.pages()[0].rotation, 90);
    // Undo and redo return the label of the step they moved, not a new label of their own.
    EXPECT_EQ(s.undo(id).value_or(""), "Rotate page");
    EXPECT_EQ(d.pages()[0].rotation, 0);
    EXPECT_EQ(s.redo(id).value_or(""), "Rotate page");
    EXPECT_EQ(d.pages()[0].rotation, 90);
    EXPECT_EQ(d.edit_state()->undo.size(), 1u);
    EXPECT_TRUE(d.edit_state()->redo.empty());
    // Undo and redo count as changes too: one apply, one undo and one redo make 3, so the counter
    // never returns to an earlier value here.
    EXPECT_EQ(d.change_counter(), 3u);
    EXPECT_EQ(to_string(s.redo(id).error()), "nothing to redo");

    // A new edit empties the redo list; a failed one leaves it.
    ASSERT_TRUE(s.undo(id));
    // Page index 7 does not exist in a document of two pages, so the edit fails after the undo
    // above has put one step on the redo list.
    ASSERT_FALSE(s.apply(id, DeletePages{{7}}));
    EXPECT_EQ(d.edit_state()->redo.size(), 1u);
    ASSERT_TRUE(s.apply(id, DeletePages{{1}}));
    EXPECT_TRUE(d.edit_state()->redo.empty());
    EXPECT_EQ(d.pages().size(), 1u);

    // An id that was never opened gives its own error, not "nothing to undo".
    EXPECT_EQ(s.apply(99, RotatePages{{0}, 90}).error(), Error::no_such_document());
    EXPECT_EQ(s.undo(99).error(), Error::no_such_document());
}

TEST(Apply, ReadOnlyDocumentsRefuseEditsAndHaveNothingToUndo) {
    Session s;
    // Must be set before the document is opened. The loader fails, yet the open still succeeds:
    // the document can be viewed but has no model to edit.
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    const DocId id = open(s, pages(1));
    auto refused = s.apply(id, RotatePages{{0}, 90});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Error::Kind::NotEditable);
    // Undo and redo answer as for an empty history, while apply answers NotEditable.
    EXPECT_EQ(to_string(s.undo(id).error()), "nothing to undo");
    EXPECT_EQ(to_string(s.redo(id).error()), "nothing to redo");
}

TEST(Apply, FailuresLeaveTheDocumentAsItWas) {
    Session s;
    const DocId id = open(s, pages(2));
    // Two edits and one undo leave one step on each list, so the snapshot can show damage to
    // either of them.
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(s.apply(id, RotatePages{{1}, 90}));
    ASSERT_TRUE(s.undo(id));
    OpenDocument& d = *s.find(id);
    const Snapshot before(d);

    // The dispatcher refuses.
    ASSERT_FALSE(s.apply(id, RemoveSecurity{}));
    before.expect_same(d, "dispatcher error");

    // The rewrite fails.
    s.hooks.rewrite = [](OpenDocument&, ChangeKind) -> Result<void> { return std::unexpected(Error::reopen_failed("x")); };
    auto failed = s.apply(id, DeletePages{{0}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(to_string(failed.error()), "the edited document could not be reopened: x");
    before.expect_same(d, "rewrite error in apply");
    EXPECT_EQ(d.pages().size(), 2u) << "rebuilt from the restored model";

    // Undo and redo whose rewrite fails put the history back.
    ASSERT_FALSE(s.undo(id));
    before.expect_same(d, "rewrite error in undo");
    ASSERT_FALSE(s.redo(id));
    before.expect_same(d, "rewrite error in redo");

    // A rewrite that throws counts as a failed reopen.
    s.hooks.rewrite = [](OpenDocument&, ChangeKind) -> Result<void> { throw std::runtime_error("disk gone"); };
    auto thrown = s.apply(id, DeletePages{{0}});
    ASSERT_FALSE(thrown);
    EXPECT_EQ(to_string(thrown.error()), "the edited document could not be reopened: disk gone");
    before.expect_same(d, "rewrite panic");
}

// Counts each inspection of the session's documents in `inspections`.
void count_inspections(Session& s, int& inspections) {
    // Captures the counter by reference, so the counter must be alive whenever the session calls
    // the hook. The real inspection still runs, which keeps the report usable; the model in the
    // third argument is ignored.
    s.hooks.inspector = [&inspections](const cos::SharedBytes& b, const std::optional<std::string>& p,
                                       const cos::Document*) {
        ++inspections;
        return render::inspect_document(b, p);
    };
}

// The light path brings the report up to date from the model, without inspecting the whole
// document again. The counter tells which path an edit took.
TEST(Apply, CommentAndFieldEditsTakeTheLightPath) {
    Session s;
    int inspections = 0;
    count_inspections(s, inspections);
    const DocId id = open(s, calculated_form());
    OpenDocument& d = *s.find(id);
    // Opening inspects the document too, so the count starts again here.
    inspections = 0;

    ASSERT_TRUE(s.apply(id, Batch{"Notes", {AddComment{sticky("first")}, AddComment{sticky("second")}}}));
    EXPECT_EQ(inspections, 0);
    // The page also holds two widgets, which this list leaves out.
    ASSERT_EQ(d.report().annotations.size(), 2u);
    EXPECT_EQ(d.report().annotations[0].subtype, "Text");
    EXPECT_EQ(d.report().annotations[0].author, "Ann");
    ASSERT_TRUE(d.report().annotations[0].modified);
    EXPECT_EQ(d.report().file_size, d.bytes()->size());
    EXPECT_EQ(d.edit_state()->undo.back().change_kind, ChangeKind::Comments);
    // The comments list as they would after a reopen.
    const auto reopened = render::inspect_document(d.bytes(), std::nullopt);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->annotations.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reopened->annotations[i].contents, d.report().annotations[i].contents);
        // Both sides must hold the same time, so the report has to take the one stored in the
        // model and not read the clock again.
        EXPECT_EQ(reopened->annotations[i].modified, d.report().annotations[i].modified);
        EXPECT_EQ(reopened->annotations[i].name, d.report().annotations[i].name);
    }
    // Both notes were made in one batch, and still each needs a name of its own.
    EXPECT_NE(d.report().annotations[0].name, d.report().annotations[1].name);

    ASSERT_TRUE(s.apply(id, FillField{"qty", forms::FieldValue{forms::FieldValue::Text{"5"}}}));
    EXPECT_EQ(inspections, 0);
    // Searches the report anew on each call, so no iterator is kept across an edit. The callers
    // dereference the result unchecked, so the name must exist.
    auto row = [&](std::string_view name) {
        return std::ranges::find_if(d.report().fields, [&](const render::FormFieldRow& r) { return r.name == name; });
    };
    EXPECT_EQ(row("qty")->value, "5");
    // 5 * 3, computed by the script of "total" when "qty" was filled.
    EXPECT_EQ(row("total")->value, "15");
    // Exactly one alert: a single fill runs the calculation once.
    EXPECT_EQ(d.script_output().alerts, std::vector<std::string>{"recalculated"});

    // One step outside the light path sends the whole batch through inspection, once for the batch
    // and not once per step.
    ASSERT_TRUE(s.apply(id, Batch{"Mixed", {AddComment{sticky("third")}, RotatePages{{0}, 90}}}));
    EXPECT_EQ(inspections, 1);
    EXPECT_EQ(d.report().annotations.size(), 3u);
}

TEST(Apply, AnImportOfCommentsAndValuesTakesTheLightPath) {
    Session s;
    int inspections = 0;
    count_inspections(s, inspections);
    const DocId id = open(s, calculated_form());
    OpenDocument& d = *s.find(id);
    inspections = 0;
    // Every import made here also sets "qty" to 7, so the annotations passed in decide which path
    // is taken.
    auto import = [&](std::string annots) {
        const std::string file = "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + annots +
                                 "</annots><fields><field name=\"qty\"><value>7</value></field></fields></xfdf>";
        return s.apply(id, ImportFormData{"a.xfdf", shared(file), nullptr});
    };

    ASSERT_TRUE(import("<square page=\"0\" rect=\"10,10,50,50\" name=\"s\"/><text page=\"0\" rect=\"60,60,80,80\"/>"));
    EXPECT_EQ(inspections, 0);
    // The step is filed as Comments although it also filled a field.
    EXPECT_EQ(d.edit_state()->undo.back().change_kind, ChangeKind::Comments);
    // Read before the report and again after it, so the count can't depend on the report having
    // been read first.
    EXPECT_EQ(d.comment_count(), 2u);
    ASSERT_EQ(d.report().annotations.size(), 2u);
    EXPECT_EQ(d.comment_count(), 2u);
    EXPECT_EQ(d.report().file_size, d.bytes()->size());
    auto qty = std::ranges::find_if(d.report().fields, [](const render::FormFieldRow& r) { return r.name == "qty"; });
    EXPECT_EQ(qty->value, "7");
    // The report reads as it would after a reopen.
    const auto reopened = render::inspect_document(d.bytes(), std::nullopt);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->annotations.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(reopened->annotations[i].subtype, d.report().annotations[i].subtype);

    // Undoing a light step is light as well: the comments leave the report without an inspection.
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(inspections, 0);
    EXPECT_EQ(d.comment_count(), 0u);
    ASSERT_TRUE(s.redo(id));
    EXPECT_EQ(d.comment_count(), 2u);

    // A file attachment comment changes the attached files: the document is inspected again.
    ASSERT_TRUE(import("<fileattachment page=\"0\" rect=\"10,10,30,30\"/>"));
    EXPECT_EQ(inspections, 1);
    EXPECT_EQ(d.edit_state()->undo.back().change_kind, ChangeKind::Document);
    // The two comments brought back by the redo, plus the attachment.
    EXPECT_EQ(d.comment_count(), 3u);
}

// The bytes of comment edits are written when first read: whenever that is, they are the
// current model's, through several edits, undo and redo.
TEST(Apply, BytesFollowTheModelWhenReadLate) {
    Session s;
    const DocId id = open(s, pages(1));
    const OpenDocument& d = *s.find(id);
    const std::string original = bytes_text(d.bytes());
    // Parses the bytes afresh, so it counts what is in the written file and not what the model
    // holds. A failed parse is recorded and counts as 0.
    auto comments = [&] {
        const auto reopened = render::inspect_document(d.bytes(), std::nullopt);
        EXPECT_TRUE(reopened);
        return reopened ? reopened->annotations.size() : 0;
    };

    // The bytes are not read between these two edits, so the first read has to include both.
    ASSERT_TRUE(s.apply(id, AddComment{sticky("one")}));
    ASSERT_TRUE(s.apply(id, AddComment{sticky("two")}));
    EXPECT_EQ(comments(), 2u);
    EXPECT_EQ(d.report().file_size, d.bytes()->size());
    ASSERT_TRUE(s.undo(id));
    ASSERT_TRUE(s.undo(id));
    // Byte for byte the opened file, not merely a file with the same content.
    EXPECT_EQ(bytes_text(d.bytes()), original);
    EXPECT_EQ(d.report().file_size, original.size());
    ASSERT_TRUE(s.redo(id));
    // The size in the report must match the bytes even though neither was read since the redo.
    EXPECT_EQ(d.report().file_size, d.bytes()->size());
    EXPECT_EQ(comments(), 1u);
}

// The opening's report reads the model's comments and counts in its own walk of the annotations:
// the same list and counts the comment library reads from the model, until an edit, after which
// both are read again.
TEST(Apply, CommentsAndCountsReadWithTheReportUntilAnEdit) {
    constexpr std::size_t kPageCount = 40;  // enough for the walk to run on several threads
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < kPageCount; ++i) {
        // Six entries per page, of which the bare 5 is no dictionary and is not counted: 5
        // annotations, 1 link and 2 comments (Text and Square). Over 40 pages that makes 200, 40
        // and 80. The heights vary so that rows put in the wrong order show up: page 7 gets 50 + 1
        // = 51 for the Text and 50 + 2 = 52 for the Square.
        b.add(static_cast<std::uint32_t>(3 + i),
              fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots ["
                          "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (https://a.example/) >> >> "
                          "<< /Subtype /Popup >> << /Subtype /Widget /Rect [0 0 1 1] >> 5 "
                          "<< /Subtype /Text /Rect [0 0 10 {}] /Contents (t{}) >> "
                          "<< /Subtype /Square /Rect [0 0 10 {}] /T (s{}) >>] >>",
                          50 + i % 3, i, 50 + i % 5, i));
        kids += fmt::format("{} 0 R ", 3 + i);
    }
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kPageCount));
    Session s;
    const DocId id = open(s, b.build());
    const OpenDocument& d = *s.find(id);
    const cos::Document& model = d.edit_state()->document;
    ASSERT_TRUE(d.annotation_counts());
    EXPECT_EQ(*d.annotation_counts(), annot::count_annotations(model));
    EXPECT_EQ(d.annotation_counts()->annotations, kPageCount * 5);
    EXPECT_EQ(d.annotation_counts()->links, kPageCount);
    EXPECT_EQ(d.comment_count(), kPageCount * 2);

    // Reduces a comment to values that tuples can compare. rect[3] is the edge that varies from
    // page to page, and the Square has no contents, so a missing text is compared too.
    auto rows = [](const std::vector<render::AnnotationInfo>& list) {
        std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string, std::optional<std::string>, float>> out;
        for (const render::AnnotationInfo& a : list) out.emplace_back(a.page, a.index, a.subtype, a.contents, a.rect[3]);
        return out;
    };
    EXPECT_EQ(rows(d.report().annotations), rows(listed_comments(model)));
    EXPECT_EQ(document_counts(d).annotations, kPageCount * 5);

    ASSERT_TRUE(s.apply(id, AddComment{sticky("added")}));
    // The edit drops the stored counts, and document_counts then has to give what a count of the
    // present model gives.
    EXPECT_FALSE(d.annotation_counts());
    EXPECT_EQ(document_counts(d).annotations, annot::count_annotations(d.edit_state()->document).annotations);
    EXPECT_GT(document_counts(d).annotations, kPageCount * 5);  // the note, with its pop-up
    // 80 + 1: the pop-up adds to the annotation count but is not listed as a comment.
    EXPECT_EQ(d.report().annotations.size(), kPageCount * 2 + 1);
}

TEST(Apply, LinksFollowACommentRemovedBeforeThem) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R] >>");
    b.add(4, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>");
    b.add(5, "<< /Type /Annot /Subtype /Link /Rect [50 50 90 70] /A << /S /URI /URI (https://example.org/) >> >>");
    Session s;
    const DocId id = open(s, b.build());
    const OpenDocument& d = *s.find(id);
    ASSERT_EQ(d.links().size(), 1u);
    // The index is the place in the page's /Annots array, where the note comes first.
    EXPECT_EQ(d.links()[0].index, 1u);
    // Page 0, entry 0: the note. The link itself is not edited, but an index still at 1 would now
    // point past the end of the list.
    ASSERT_TRUE(s.apply(id, DeleteComment{0, 0}));
    EXPECT_TRUE(d.report().annotations.empty());
    ASSERT_EQ(d.links().size(), 1u);
    EXPECT_EQ(d.links()[0].index, 0u) << "the link moved up in the page's list";
    ASSERT_TRUE(s.undo(id));
    ASSERT_EQ(d.links().size(), 1u);
    EXPECT_EQ(d.links()[0].index, 1u);
}

TEST(Apply, ScriptsOffBuildNoHost) {
    Session s;
    // Set before opening. The same form and the same fill raise an alert when scripts are on, so
    // empty output here means that nothing ran.
    s.javascript_off = true;
    const DocId id = open(s, calculated_form());
    ASSERT_TRUE(s.apply(id, FillField{"qty", forms::FieldValue{forms::FieldValue::Text{"5"}}}));
    const OpenDocument& d = *s.find(id);
    EXPECT_TRUE(d.script_output().alerts.empty());
    EXPECT_TRUE(d.script_output().console.empty());
    EXPECT_TRUE(d.script_output().errors.empty());
    // The typed value is stored without any help from scripts.
    EXPECT_EQ(std::ranges::find_if(d.report().fields, [](const auto& r) { return r.name == "qty"; })->value, "5");
}

TEST(Apply, FixedClockStillGivesEveryEditItsOwnSeed) {
    Session s;
    // Both edits see the same second, so the time alone can't make their names differ.
    s.hooks.clock = [] { return std::int64_t{1'700'000'000}; };
    const DocId id = open(s, pages(1));
    ASSERT_TRUE(s.apply(id, AddComment{sticky("a")}));
    ASSERT_TRUE(s.apply(id, AddComment{sticky("b")}));
    const auto comments = annot::list_comments(s.find(id)->edit_state()->document);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_NE(comments[0].name, comments[1].name);
    // The fixed clock value, seconds since 1970, written as a PDF date in UTC.
    EXPECT_EQ(comments[0].modified, "D:20231114221320Z");
}

TEST(Apply, ProtectionSetsThePasswordsOfTheNextReload) {
    Session s;
    const DocId id = open(s, pages(1));
    ProtectRequest request;
    request.open_password = "new-open";
    ASSERT_TRUE(s.apply(id, ProtectWithPassword{request}));
    OpenDocument& d = *s.find(id);
    EXPECT_EQ(d.password(), "new-open");
    // The request sets just the open password, and the session uses it for permissions as well.
    EXPECT_EQ(d.edit_state()->open_password, "new-open");
    EXPECT_EQ(d.edit_state()->permissions_password, "new-open");
    EXPECT_TRUE(d.encrypted());
    // The history entry keeps the state before the edit, when there was no password. The undo
    // below restores from it.
    EXPECT_FALSE(d.edit_state()->undo.back().open_password);

    // Undo brings the earlier passwords back.
    ASSERT_TRUE(s.undo(id));
    EXPECT_FALSE(d.password());
    EXPECT_FALSE(d.encrypted());
}

// Conversion to PDF/A takes the encryption off, so the right to change the document is not enough
// for it. The same file is tried with both passwords, and only the owner's may convert.
TEST(Apply, RestrictedUsersMayNotChangeSecurityThroughPdfa) {
    const std::string plain = pages(1);
    // P lets the user fill forms and change the document (0x8) but not copy (0x10) or annotate.
    const std::string locked = encrypt_with_qpdf(plain, "user", "owner", "256 --modify=all --extract=n --annotate=n");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not available";
    {
        Session s;
        const DocId id = open(s, locked, std::string("user"));
        auto refused = s.apply(id, ConvertToPdfA{});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), Error::not_permitted("changing security"));
        // The refusal leaves no step behind in the history.
        EXPECT_TRUE(s.find(id)->edit_state()->undo.empty());
    }
    Session s;
    const DocId id = open(s, locked, std::string("owner"));
    auto converted = s.apply(id, ConvertToPdfA{});
    ASSERT_TRUE(converted) << to_string(converted.error());
    // Checks the saved file with an outside tool, since the model could look unencrypted while the
    // written bytes are not.
    auto saved = s.save_incremental(id);
    ASSERT_TRUE(saved);
    const std::string shown = tool_on(bytes_text(*saved), "qpdf --show-encryption {} 2>&1");
    EXPECT_NE(shown.find("File is not encrypted"), std::string::npos) << shown;
}

}  // namespace
}  // namespace qw::engine
