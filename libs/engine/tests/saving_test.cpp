/*
 * Covers what happens between an edit and a file: incremental and full saves, signing, reverting,
 * opening revisions, and the list of documents due for an autosave. The first group of tests works
 * on bytes: it saves with `save_incremental` and tells the session about it with `mark_saved`. The
 * `FileSaves` group goes through real files and reads them back to see what was written. Two rules
 * run through the whole: an incremental save keeps the earlier bytes as its beginning, and a
 * refused save leaves the file and the document as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "../../sign/tests/signing_fixtures.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/session.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace qw::engine::testing;

// Tests compare saved output with these bytes, either as a whole or as the beginning of the
// output, so they have to be exactly what was opened.
const std::string kPlain = one_page("0 0 1 rg 10 10 50 50 re f");

// The number of render workers is set before the open. A failure is reported with EXPECT, since an
// ASSERT can't be used in a function that returns a value, and gives the id 0.
DocId open(Session& s, const std::string& pdf, Password password = {}, std::string name = "report.pdf") {
    s.render_workers = 1;
    auto id = s.open(std::move(name), std::nullopt, shared(pdf), std::move(password));
    EXPECT_TRUE(id) << (id ? "" : render::to_string(id.error()));
    return id.value_or(0);
}

annot::NewComment sticky() {
    annot::NewComment note;
    note.contents = "Looks good";
    note.author = "Ann";
    return note;
}

// Saves incrementally and adopts the result, as the desktop does.
void save(Session& s, DocId id, std::optional<std::string> path = std::nullopt) {
    // An ASSERT in a helper leaves the helper and not the test that called it. Callers therefore
    // wrap this in ASSERT_NO_FATAL_FAILURE to stop there as well.
    auto bytes = s.save_incremental(id);
    ASSERT_TRUE(bytes) << to_string(bytes.error());
    // Without this step the session would go on treating the document as changed: saving returns
    // bytes, and adopting them is a separate call.
    ASSERT_TRUE(s.mark_saved(id, *bytes, std::move(path)));
}

TEST(Saving, UnchangedDocumentsSaveTheirLoadedBytes) {
    Session s;
    s.hooks.clock = [] { return std::int64_t{1'700'000'000}; };  // every save gets the same date
    const DocId id = open(s, kPlain);
    EXPECT_EQ(bytes_text(*s.save_incremental(id)), kPlain);
    // An edit that is undone must leave no trace. The next save has to return the loaded bytes
    // themselves, not an update that restores the old rotation.
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(bytes_text(*s.save_incremental(id)), kPlain);

    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    const std::string edited = bytes_text(*s.save_incremental(id));
    // An incremental save appends. The loaded file must be the untouched beginning of the output,
    // with something added behind it.
    EXPECT_TRUE(edited.starts_with(kPlain));
    EXPECT_GT(edited.size(), kPlain.size());
    if (have_tool("qpdf")) {
        int status = 0;
        tool_on(edited, "qpdf --check {} >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
    }
    // Counted before the save, since adopting the saved bytes adds a revision and the check below
    // needs the number from before.
    const std::size_t revisions = s.find(id)->edit_state()->document.revision_ends().size();
    ASSERT_NO_FATAL_FAILURE(save(s, id));
    const OpenDocument& d = *s.find(id);
    EXPECT_FALSE(d.dirty());
    EXPECT_EQ(d.edit_state()->document.revision_ends().size(), revisions + 1);
    // One entry: the first rotation was undone, and the second is still there to undo after the
    // save.
    EXPECT_EQ(d.edit_state()->undo.size(), 1u) << "history survives a save";
    // Saved: nothing more to write.
    EXPECT_EQ(bytes_text(*s.save_incremental(id)), edited);

    EXPECT_EQ(s.save_incremental(42).error(), Error::no_such_document());
}

TEST(Saving, MarkSavedNamesTheDocumentAfterItsFile) {
    // A path whose last part is no file name, such as ".." or nothing after the slash, becomes the
    // name as a whole. In the last case the byte 0xff is not UTF-8 and is replaced in the name by
    // U+FFFD, which is EF BF BD in UTF-8.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"out/final.pdf", "final.pdf"},
        {"/tmp/out/..", "/tmp/out/.."},
        {"/tmp/out/", "/tmp/out/"},
        {"/tmp/out/bad\xff.pdf", "bad\xef\xbf\xbd.pdf"},
    };
    for (const auto& c : cases) {
        Session s;
        const DocId id = open(s, kPlain);
        ASSERT_TRUE(s.mark_saved(id, shared(kPlain), std::string(c.path))) << c.path;
        EXPECT_EQ(s.find(id)->name(), c.name) << c.path;
        // The path keeps its bytes as given, the invalid one included, because it has to lead to
        // the file. The name is the part that is made readable.
        EXPECT_EQ(s.find(id)->path(), c.path);
    }
    Session s;
    const DocId id = open(s, kPlain);
    // The bytes are loaded again before they are adopted. When that fails, the name must not
    // change either, though a new path was given.
    auto bad = s.mark_saved(id, shared(std::string("not a pdf")), std::string("x.pdf"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, Error::Kind::ReopenFailed);
    EXPECT_EQ(s.find(id)->name(), "report.pdf");
}

TEST(Saving, RevisionsReopenAsDocumentsOfTheirOwn) {
    Session s;
    const DocId id = open(s, kPlain);
    // Two saves on top of the loaded file make three revisions: the file as it was opened, the one
    // titled "one" and the one titled "two".
    for (const char* title : {"one", "two"}) {
        ASSERT_TRUE(s.apply(id, SetInfo{"Title", title}));
        ASSERT_NO_FATAL_FAILURE(save(s, id));
    }
    // Revisions count from 1, so 0 is refused just like 4, one past the last.
    EXPECT_EQ(s.open_revision(id, 0).error(), "the document has 3 revision(s)");
    EXPECT_EQ(s.open_revision(id, 4).error(), "the document has 3 revision(s)");
    EXPECT_EQ(s.open_revision(9, 1).error(), "no such document");

    auto third = s.open_revision(id, 3);
    ASSERT_TRUE(third);
    EXPECT_EQ(s.find(*third)->name(), "report (revision 3).pdf");
    // The last revision ends where the file ends, so its content is the complete current file. The
    // comparison goes through the pointers to the bytes themselves.
    EXPECT_EQ(*s.find(*third)->bytes(), *s.find(id)->bytes());
    auto second = s.open_revision(id, 2);
    ASSERT_TRUE(second);
    // The second revision is cut off after the first save and so doesn't know the title "two".
    EXPECT_EQ(s.find(*second)->report().title, "one");
    // A revision is opened from memory and has no path, so a save can't put it over the file it
    // was taken from.
    EXPECT_FALSE(s.find(*second)->path());

    Session t;
    // Both ".pdf" endings go before the revision is added, and one is put back: "a.pdf.pdf" turns
    // into "a (revision 1).pdf".
    const DocId doubled = open(t, kPlain, {}, "a.pdf.pdf");
    auto first = t.open_revision(doubled, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(t.find(*first)->name(), "a (revision 1).pdf");
}

TEST(Saving, RevertTriesThePasswordsOfTheHistory) {
    ProtectRequest request;
    request.open_password = "secret";
    {
        // Saved protection: the current pair opens the saved file.
        Session s;
        const DocId id = open(s, kPlain);
        ASSERT_TRUE(s.apply(id, ProtectWithPassword{request}));
        ASSERT_NO_FATAL_FAILURE(save(s, id));
        // Gives the revert something to undo after the save, which the rotation of 0 below then
        // confirms.
        ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
        ASSERT_TRUE(s.revert(id));
        const OpenDocument& d = *s.find(id);
        // The saved file is encrypted, so the password has to survive the revert: it is what
        // opened the file and what the next save needs.
        EXPECT_EQ(d.edit_state()->open_password, "secret");
        EXPECT_TRUE(d.edit_state()->undo.empty());
        EXPECT_FALSE(d.dirty());
        EXPECT_EQ(d.pages()[0].rotation, 0);
    }
    {
        // Unsaved protection: the older pair from the history opens the saved file.
        Session s;
        const DocId id = open(s, kPlain);
        // Protected in memory but not saved: the file to go back to is still the plain one, and
        // the current password doesn't belong to it.
        ASSERT_TRUE(s.apply(id, ProtectWithPassword{request}));
        ASSERT_TRUE(s.revert(id));
        const OpenDocument& d = *s.find(id);
        EXPECT_FALSE(d.edit_state()->open_password);
        EXPECT_FALSE(d.password());
        EXPECT_FALSE(d.encrypted());
    }
    // No pair opens the saved bytes.
    const std::string locked = encrypt_with_qpdf(kPlain, "user", "owner", "256");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not available";
    Session s;
    const DocId id = open(s, locked, std::string("user"));
    // Overwritten by hand. No edit was made, so the history holds no older pair to fall back on
    // and the revert must fail.
    DocumentAccess::edit_state(*s.find(id))->open_password = "wrong";
    auto failed = s.revert(id);
    ASSERT_FALSE(failed);
    EXPECT_EQ(to_string(failed.error()), "the edited document could not be reopened: the saved file can't be opened");
}

TEST(Saving, SignedDocumentsSaveOnlyIncrementally) {
    const sign::test::TestId& signer = sign::test::test_id("p256");
    Session s;
    const DocId id = open(s, kPlain);
    // Signing returns the signed bytes and leaves it to `adopt_signed` to make them the document's
    // own. That gap is what lets the next line add an edit.
    auto signed_bytes = s.sign(id, signer.id, sign::SignRequest{});
    ASSERT_TRUE(signed_bytes) << to_string(signed_bytes.error());
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(s.adopt_signed(id, *signed_bytes, std::string("/tmp/signed.pdf")));
    OpenDocument& d = *s.find(id);
    // The rotation was made after the signed bytes were produced and is not in them. Adopting them
    // drops it along with its history, so an undo can't reach back behind the signature.
    EXPECT_TRUE(d.edit_state()->undo.empty());
    EXPECT_TRUE(d.edit_state()->redo.empty());
    EXPECT_EQ(d.name(), "signed.pdf");
    ASSERT_EQ(d.signatures()->size(), 1u);

    EXPECT_EQ(to_string(s.save_rewritten(id).error()),
              "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)");
    ProtectRequest request;
    request.open_password = "x";
    EXPECT_EQ(to_string(s.apply(id, ProtectWithPassword{request}).error()),
              "Protect with password isn't possible in a signed document: it would rewrite the file and invalidate "
              "the signatures");
    // The expected error is built from the label of the same operation, so the check doesn't
    // depend on the wording of that label.
    EXPECT_EQ(s.apply(id, Sanitize{}).error(), Error::in_signed_document(EditOp{Sanitize{}}.label()));
    // The two refused edits must not have been recorded, or an undo would have steps that changed
    // nothing.
    EXPECT_TRUE(d.edit_state()->undo.empty());

    ASSERT_TRUE(s.apply(id, AddComment{sticky()}));
    auto saved = s.save_incremental(id);
    ASSERT_TRUE(saved);
    if (!have_tool("pdfsig")) GTEST_SKIP() << "pdfsig is not available";
    // The second file is the first with a comment appended. An update behind the signed range
    // leaves the signed bytes alone, so the signature has to be valid in both.
    for (const auto& bytes : {*signed_bytes, *saved}) {
        const std::string shown = tool_on(bytes_text(bytes), "pdfsig {} 2>&1");
        EXPECT_NE(shown.find("Signature is Valid."), std::string::npos) << shown;
    }
}

TEST(Saving, SignedReadOnlyDocumentsReportTheSignatureFirst) {
    const sign::test::TestId& signer = sign::test::test_id("p256");
    Session s;
    const DocId id = open(s, kPlain);
    auto signed_bytes = s.sign(id, signer.id, sign::SignRequest{});
    ASSERT_TRUE(signed_bytes);
    // Replaced after the signing, which needs a document that loads. From here on an open gives a
    // read-only document.
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("no model");
    };
    // Signatures are read from the model, so a read-only record gets them put in by hand.
    const DocId read_only = open(s, bytes_text(*signed_bytes));
    OpenDocument& d = *s.find(read_only);
    sign::SignatureStatus status;
    status.is_signed = true;
    DocumentAccess::signatures(d) = std::make_shared<const std::vector<sign::SignatureStatus>>(1, status);
    // The document is both signed and read-only. A rewrite must report the signature, while
    // signing and reverting report that it can't be edited.
    EXPECT_EQ(s.save_rewritten(read_only).error(), Error::signed_rewrite());
    EXPECT_EQ(s.sign(read_only, signer.id, {}).error().kind, Error::Kind::NotEditable);
    EXPECT_EQ(s.revert(read_only).error().kind, Error::Kind::NotEditable);
    // With no editable model there are no changes to write, so the save gives back the loaded
    // bytes instead of an error.
    EXPECT_EQ(bytes_text(*s.save_incremental(read_only)), bytes_text(*signed_bytes));
}

// ---- saving to files ----

struct FileSaves : ::testing::Test {
    // Declared before the session and so destroyed after it: members go in reverse order.
    // googletest builds the fixture anew for each test, so files and documents are not shared
    // between them.
    TempDir dir;
    Session s;

    DocId open_file(const std::string& pdf, const std::string& name) {
        // The file is written before the document opens with its path, so saving in place has a
        // real file to replace and the tests can compare it before and after.
        write_file(dir.file(name), pdf);
        s.render_workers = 1;
        auto id = s.open(name, dir.file(name), shared(pdf), std::nullopt);
        EXPECT_TRUE(id) << (id ? "" : render::to_string(id.error()));
        return id.value_or(0);
    }
};

// A deleted page that something the clean-up does not know still names (a page's own opening
// action): both saves write the reference as null and say so in their warnings.
TEST_F(FileSaves, ASaveNamesTheReferencesToADeletedPageItNulled) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    // The opening action of page object 3 jumps to object 5, the page that is deleted below, so a
    // reference to a removed object is left over.
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /AA << /O << /S /GoTo /D [5 0 R /Fit] >> >> >>");
    b.add(4, "<< /Length 0 >>\nstream\n\nendstream");
    b.add(5, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    b.trailer = "/Root 1 0 R";
    const DocId id = open_file(b.build(), "a.pdf");
    ASSERT_TRUE(s.apply(id, DeletePages{{1}}));
    const std::vector<std::string> named{
        "deleted object 5 0 R was still referred to by 3 0 R; the references were written as null"};
    // `save_copy` doesn't adopt what it writes, so the second round starts from the same edited
    // document and has to give the same warning.
    for (const SaveMode mode : {SaveMode::Incremental, SaveMode::Full}) {
        auto saved = s.save_copy(id, dir.file("out.pdf"), mode);
        ASSERT_TRUE(saved) << to_string(saved.error());
        EXPECT_EQ(saved->incremental(), mode == SaveMode::Incremental);
        EXPECT_EQ(save_warnings(*saved), named);
        if (have_tool("qpdf")) {
            int status = 0;
            tool_on(read_file(dir.file("out.pdf")), "qpdf --check {} >/dev/null 2>&1", &status);
            EXPECT_EQ(status, 0);
        }
    }
}

TEST_F(FileSaves, EachSaveReportsWhatItWrote) {
    const DocId id = open_file(kPlain, "a.pdf");
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));

    // A copy leaves the document as it was.
    auto copy = s.save_copy(id, dir.file("copy.pdf"), SaveMode::Full);
    ASSERT_TRUE(copy) << to_string(copy.error());
    EXPECT_FALSE(copy->incremental());
    EXPECT_EQ(copy->full_rewrite, cos::FullRewriteReason::FullSaveAsked);
    // The reported size is checked against the file on disk and not against bytes held in memory.
    EXPECT_EQ(copy->bytes, read_file(dir.file("copy.pdf")).size());
    EXPECT_TRUE(s.find(id)->dirty());
    EXPECT_EQ(s.find(id)->path(), dir.file("a.pdf"));

    auto in_place = s.save_in_place(id, SaveMode::Incremental);
    ASSERT_TRUE(in_place) << to_string(in_place.error());
    EXPECT_TRUE(in_place->incremental());
    EXPECT_TRUE(save_warnings(*in_place).empty());
    const std::string written = read_file(dir.file("a.pdf"));
    EXPECT_TRUE(written.starts_with(kPlain));
    // After a save in place, the document's bytes and the file must agree, since the next
    // incremental save builds on those bytes.
    EXPECT_EQ(bytes_text(s.find(id)->bytes()), written);
    EXPECT_FALSE(s.find(id)->dirty());

    // The default depends on the target: a path other than the document's own gets a full save.
    // Once the document has moved there, the same path gives an incremental one.
    auto moved = s.save_as(id, dir.file("b.pdf"), s.default_save_mode(id, dir.file("b.pdf")));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->incremental());
    EXPECT_EQ(s.find(id)->name(), "b.pdf");
    EXPECT_EQ(s.default_save_mode(id, dir.file("b.pdf")), SaveMode::Incremental);

    auto fresh = s.open_new("new.pdf", shared(kPlain));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(s.find(*fresh)->dirty());
    // A new document is changed, so recovery keeps a copy of it.
    const auto candidates = s.autosave_candidates();
    EXPECT_TRUE(std::ranges::any_of(candidates, [&](const AutosaveCandidate& c) { return c.id == *fresh; }));
    // A new document has no path, so there is nothing to save in place to. This is an argument
    // error and not a failed write.
    const auto never = s.save_in_place(*fresh, SaveMode::Incremental);
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error().cause(), Cause::InvalidArgument);
    // Closing without force is refused while there are unsaved changes. With force it succeeds,
    // and a second close finds no document.
    EXPECT_EQ(s.close(*fresh, false).error().cause(), Cause::InvalidArgument);
    EXPECT_TRUE(s.close(*fresh, true));
    EXPECT_FALSE(s.find(*fresh));
    EXPECT_EQ(s.close(*fresh, true).error().cause(), Cause::NotFound);
}

TEST_F(FileSaves, OutputThatDoesNotLoadAgainIsNotWritten) {
    const DocId id = open_file(kPlain, "a.pdf");
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    // Set after the open and the edit, so what fails is the reading of the finished output that
    // comes before the file is replaced.
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error::syntax("broken on purpose", 0));
    };
    for (SaveMode mode : {SaveMode::Incremental, SaveMode::Full}) {
        const auto refused = s.save_in_place(id, mode);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, Error::Kind::ReopenFailed);
        EXPECT_EQ(read_file(dir.file("a.pdf")), kPlain);
        EXPECT_TRUE(s.find(id)->dirty());
    }
}

TEST_F(FileSaves, UnreadableObjectsAreNamed) {
    PdfBuilder b = PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    // The array is not closed before the dictionary ends, so object 4 can't be parsed, while the
    // page still lists it as an annotation.
    b.add(4, "<< /Subtype /Text /Rect [1 >>");
    const DocId id = open_file(b.build(), "a.pdf");
    auto saved = s.save_copy(id, dir.file("full.pdf"), SaveMode::Full);
    ASSERT_TRUE(saved) << to_string(saved.error());
    EXPECT_EQ(save_warnings(*saved),
              std::vector<std::string>{"object 4 0 R could not be read and was left out: object 4 is missing"});

    // A dictionary cut off before its end reads as null: it is named too, and a written null is not.
    PdfBuilder cut = PdfBuilder::minimal();
    cut.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 6 0 R "
               "/Im2 7 0 R >> >> >>");
    cut.add(6, "<</Type/XObject");
    // A properly written null, to be told apart from object 6, which merely ends up as null. Both
    // are referred to by the page, so a full save comes across both.
    cut.add(7, "null");
    const DocId damaged = open_file(cut.build(), "cut.pdf");
    auto full = s.save_copy(damaged, dir.file("cut-full.pdf"), SaveMode::Full);
    ASSERT_TRUE(full) << to_string(full.error());
    const auto warnings = save_warnings(*full);
    ASSERT_EQ(warnings.size(), 1u);
    // Checks just the beginning: the object named is what matters here, not the parser's reason.
    EXPECT_TRUE(warnings[0].starts_with("object 6 0 R could not be read and was left out: ")) << warnings[0];
}

TEST_F(FileSaves, WriteFailuresAreInputOutput) {
    const DocId id = open_file(kPlain, "a.pdf");
    // The directory "missing" was not created, so the file can't be opened for writing. The
    // message must begin with the path the user gave.
    const auto failed = s.save_copy(id, dir.file("missing/b.pdf"), SaveMode::Incremental);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().cause(), Cause::Io);
    EXPECT_TRUE(to_string(failed.error()).starts_with(dir.file("missing/b.pdf") + ": ")) << to_string(failed.error());
}

// A signed file whose last update is damaged loads repaired, with no revision to append to: an
// edit may not be saved by rewriting it, and the signed file stays as it was.
TEST_F(FileSaves, SignedFileWithADamagedLastUpdateIsNotRewritten) {
    const sign::test::TestId& signer = sign::test::test_id("p256");
    const DocId original = open_file(kPlain, "plain.pdf");
    auto signed_report = s.sign_to_file(original, signer.id, sign::SignRequest{}, dir.file("signed.pdf"));
    ASSERT_TRUE(signed_report) << to_string(signed_report.error());
    std::string signed_pdf = read_file(dir.file("signed.pdf"));
    ASSERT_TRUE(signed_pdf.starts_with(kPlain));
    // `sign_to_file` has also adopted the signed document, and with it an empty history.
    ASSERT_TRUE(s.find(original)->edit_state()->undo.empty());
    // An update after the signature whose cross-reference offset leads nowhere.
    std::string damaged = signed_pdf + "\n3 0 obj\n<< /Type /Page >>\nendobj\nstartxref\n999999\n%%EOF\n";
    const DocId id = open_file(damaged, "damaged.pdf");
    ASSERT_TRUE(s.find(id)->edit_state());
    // An empty list is how the test knows that the load was repaired: there is no revision end
    // that an update could be appended to.
    ASSERT_TRUE(s.find(id)->edit_state()->document.revision_ends().empty()) << "the load should have been repaired";
    ASSERT_TRUE(s.apply(id, AddComment{sticky()}));
    // `FullUnlessSigned` normally falls back to an incremental save for a signed document. Here
    // there is nothing to append to, so it has to be refused like the other two.
    for (SaveMode mode : {SaveMode::Incremental, SaveMode::Full, SaveMode::FullUnlessSigned}) {
        const auto refused = s.save_in_place(id, mode);
        ASSERT_FALSE(refused) << static_cast<int>(mode);
        EXPECT_EQ(refused.error().kind, Error::Kind::SignedRewrite);
        EXPECT_EQ(refused.error().cause(), Cause::Permission);
        EXPECT_EQ(read_file(dir.file("damaged.pdf")), damaged);
    }
    // The text differs from the usual one for signed documents, which advises an incremental save:
    // that way is closed here too.
    EXPECT_EQ(to_string(s.save_in_place(id, SaveMode::Incremental).error()),
              "this document is signed and the file was repaired when it was opened: saving it would rewrite the "
              "whole file and invalidate its signatures");
}

// The damage of a last update appended after a signature, as a careless tool leaves it.
constexpr std::string_view kDamagedUpdate = "\n9999 0 obj\n<</Broken\nxref\n0 1\nbad\ntrailer<<>>\nstartxref\n1\n%%EOF\n";

// Signing is a save: a signed file that can take no update is not signed again by rewriting it,
// and the file it would replace stays as it was.
TEST_F(FileSaves, SigningASignedFileThatTakesNoUpdateIsRefused) {
    const sign::test::TestId& signer = sign::test::test_id("p256");
    const DocId original = open_file(kPlain, "plain.pdf");
    ASSERT_TRUE(s.sign_to_file(original, signer.id, sign::SignRequest{}, dir.file("signed.pdf")));
    const std::string damaged = read_file(dir.file("signed.pdf")) + std::string(kDamagedUpdate);
    const DocId id = open_file(damaged, "damaged.pdf");
    ASSERT_TRUE(s.find(id)->edit_state());
    const auto bytes = s.sign(id, signer.id, sign::SignRequest{});
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, Error::Kind::SignedRewrite);
    // The target is the document's own file, the worst case for a refusal that comes too late. Its
    // bytes are compared below.
    const auto to_file = s.sign_to_file(id, signer.id, sign::SignRequest{}, dir.file("damaged.pdf"));
    ASSERT_FALSE(to_file);
    EXPECT_EQ(to_string(to_file.error()),
              "this document is signed and the file was repaired when it was opened: saving it would rewrite the "
              "whole file and invalidate its signatures");
    EXPECT_EQ(read_file(dir.file("damaged.pdf")), damaged);
    // The edit matters: the refusal concerns writing a change, and this makes sure there is one.
    ASSERT_TRUE(s.apply(id, SetInfo{"Title", "Changed"}));
    EXPECT_EQ(s.save_incremental(id).error().kind, Error::Kind::SignedRewrite);

    // An unsigned file that was repaired is signed by a rewrite, and says why.
    const DocId plain = open_file(kPlain + std::string(kDamagedUpdate), "repaired.pdf");
    auto report = s.sign_to_file(plain, signer.id, sign::SignRequest{}, dir.file("repaired-signed.pdf"));
    ASSERT_TRUE(report) << to_string(report.error());
    ASSERT_EQ(s.find(plain)->signatures()->size(), 1u);
    // Without an earlier signature a rewrite breaks nothing, so signing goes ahead. The new
    // signature must not be invalid; whether its signer is trusted is left open.
    EXPECT_NE(s.find(plain)->signatures()->front().status, sign::Validity::Invalid);
}

// A full rewrite asked for by name is written, and names every signature it breaks; an incremental
// save of an unsigned file that takes no update is written whole and says why.
TEST_F(FileSaves, AFullRewriteByNameNamesTheSignaturesItBreaks) {
    const sign::test::TestId& signer = sign::test::test_id("p256");
    const DocId original = open_file(kPlain, "plain.pdf");
    ASSERT_TRUE(s.sign_to_file(original, signer.id, sign::SignRequest{}, dir.file("signed.pdf")));
    // Copied into a string of its own, so the expected warning doesn't depend on the signature
    // list staying as it is during the saves.
    const std::string field = s.find(original)->signatures()->front().field_name;
    ASSERT_TRUE(s.apply(original, AddComment{sticky()}));
    // `Rewrite` is the mode that overrides the protection of a signature. `Full` on the same
    // document is refused further down.
    const auto full = s.save_copy(original, dir.file("full.pdf"), SaveMode::Rewrite);
    ASSERT_TRUE(full) << to_string(full.error());
    EXPECT_EQ(full->full_rewrite, cos::FullRewriteReason::FullSaveAsked);
    EXPECT_EQ(save_warnings(*full),
              std::vector<std::string>{fmt::format("the full rewrite invalidates the signature in field \"{}\"", field)});
    // Without the word a signed document is not rewritten.
    EXPECT_EQ(s.save_copy(original, dir.file("elsewhere.pdf"), SaveMode::Full).error(), Error::signed_rewrite());
    // For a signed document this mode appends instead of rewriting, so the result has to begin
    // with the complete signed file.
    const auto batch = s.save_copy(original, dir.file("batch.pdf"), SaveMode::FullUnlessSigned);
    ASSERT_TRUE(batch) << to_string(batch.error());
    EXPECT_TRUE(batch->incremental());
    EXPECT_TRUE(read_file(dir.file("batch.pdf")).starts_with(read_file(dir.file("signed.pdf"))));

    const DocId repaired = open_file(kPlain + std::string(kDamagedUpdate), "repaired.pdf");
    ASSERT_TRUE(s.apply(repaired, RotatePages{{0}, 90}));
    const auto whole = s.save_copy(repaired, dir.file("whole.pdf"), SaveMode::Incremental);
    ASSERT_TRUE(whole) << to_string(whole.error());
    // An incremental save was asked for, but a repaired file has no revision to append to. The
    // report gives that as the reason, where a full save on request gives `FullSaveAsked`.
    EXPECT_EQ(whole->full_rewrite, cos::FullRewriteReason::Repaired);
}

// Sets TZ for the scope of a test.
struct ZoneScope {
    // Empty when TZ was not set at all, which differs from being set to an empty string and is
    // restored differently.
    std::optional<std::string> old;
    explicit ZoneScope(const char* zone) {
        // The value is copied at once, because the text behind getenv's pointer may change with
        // the setenv below.
        if (const char* v = std::getenv("TZ")) old = v;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the zone even when an ASSERT leaves the test early. TZ belongs to the whole
    // process, so a value left behind would reach the tests that follow.
    ~ZoneScope() {
        if (old) ::setenv("TZ", old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
};

TEST(Saving, SigningTimeCarriesTheZone) {
    Session s;
    s.hooks.clock = [] { return std::int64_t{1'700'000'000}; };
    // With a clock from the hook the time is written in UTC, marked by "Z". The session further
    // down has no such hook and writes local time.
    EXPECT_EQ(s.signing_time(), "D:20231114221320Z");
    // POSIX zone names count westwards, so "Etc/GMT-1" is one hour east of Greenwich and gives
    // +01'00'. The object must have a name, or it would be destroyed at the end of the line.
    ZoneScope east("Etc/GMT-1");
    Session local;
    const std::string t = local.signing_time();
    EXPECT_TRUE(t.ends_with("+01'00'")) << t;
    // This time comes from the real clock, so its digits can't be predicted. The zone and the
    // length are what can be checked.
    EXPECT_EQ(t.size(), std::string("D:20231114221320+01'00'").size()) << t;
}

TEST(Saving, NewDocumentsCarryTheClocksDate) {
    auto clock = [] { return std::int64_t{1'700'000'000}; };
    auto doc = cos::Document::load(shared(kPlain));
    ASSERT_TRUE(doc);
    auto bytes = write_new_document(clock, *doc);
    ASSERT_TRUE(bytes);
    if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not available";
    // TZ=UTC is set for the command alone, so pdfinfo shows the time in UTC on whatever machine
    // the test runs.
    const std::string info = tool_on(bytes_text(*bytes), "TZ=UTC pdfinfo -isodates {} 2>&1");
    EXPECT_NE(info.find("2023-11-14T22:13:20"), std::string::npos) << info;
}

TEST(Saving, AutosaveListsEachChangeOnce) {
    Session s;
    const DocId id = open(s, kPlain);
    // An unchanged second document, which must not turn up among the candidates.
    open(s, kPlain, {}, "clean.pdf");
    EXPECT_TRUE(s.autosave_candidates().empty());
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    auto first = s.autosave_candidates();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, id);
    EXPECT_EQ(first[0].name, "report.pdf");
    EXPECT_EQ(first[0].bytes, s.find(id)->bytes());
    EXPECT_FALSE(first[0].encrypted);
    // Asking for the candidates also marks them as taken, so a change is handed out once and the
    // next call is empty until something changes again.
    EXPECT_TRUE(s.autosave_candidates().empty());
}

TEST(Saving, FailedAutosaveIsListedAgainWithoutAChange) {
    Session s;
    const DocId id = open(s, kPlain);
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    auto first = s.autosave_candidates();
    ASSERT_EQ(first.size(), 1u);
    // Takes back the mark that listing has set, so the same change is offered again although the
    // document has not been edited since.
    s.autosave_failed(first[0]);
    auto again = s.autosave_candidates();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, id);
    EXPECT_TRUE(s.autosave_candidates().empty());

    // A change made after the candidates were taken keeps the document listed.
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    auto later = s.autosave_candidates();
    ASSERT_EQ(later.size(), 1u);
    ASSERT_TRUE(s.apply(id, RotatePages{{0}, 90}));
    // The failure concerns an older state than the current one. The document must be listed once,
    // neither lost through the late report nor listed twice.
    s.autosave_failed(later[0]);
    EXPECT_EQ(s.autosave_candidates().size(), 1u);
}

}  // namespace
}  // namespace qw::engine
