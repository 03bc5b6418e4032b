/*
 * Drives a session through opening, closing, adopting, view switches, edits and rebuilds, mostly
 * on small PDFs built in memory. A test opens bytes through open_text, looks the record up by its
 * identifier and compares its report, edit state or rendered pixels with what the PDF source says.
 * Failures are forced by putting a loader or inspector into the session's hooks before the open;
 * the loader supplies the model for editing, the inspector the report. DocumentAccess reaches into
 * an open record where a test must change its state without going through the session.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <thread>

#include "quirewell/engine/counts.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/organize/organize.hpp"
#include "marked_form.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// One blue square with no title, form or comments. Tests use it where the content does not matter,
// and compare bytes with it to see whether a rebuild kept the file.
const std::string kPlain = one_page("0 0 1 rg 10 10 50 50 re f");

// Opens without a path. The default password means that none was given, which the session reports
// differently from a wrong one.
std::expected<DocId, render::OpenError> open_text(Session& s, const std::string& pdf, Password password = {},
                                                 std::string name = "a.pdf") {
    return s.open(std::move(name), std::nullopt, shared(pdf), std::move(password));
}

TEST(Session, IdentifiersCountUpAndAreNeverReused) {
    Session s;
    EXPECT_EQ(open_text(s, kPlain), 1u);
    EXPECT_EQ(open_text(s, kPlain), 2u);
    ASSERT_TRUE(s.close(1, true));
    // Closing document 1 does not free its number: the next open gets 3, so an identifier kept
    // from before the close finds nothing instead of reaching some other document.
    EXPECT_EQ(open_text(s, kPlain), 3u);
    ASSERT_EQ(s.documents().size(), 2u);
    EXPECT_EQ(s.documents()[0].id(), 2u);
    EXPECT_EQ(s.documents()[1].id(), 3u);
    EXPECT_EQ(s.find(1), nullptr);
    EXPECT_EQ(s.lookup(1).error(), Error::no_such_document());
}

TEST(Session, CountedReportsCountAsTheFullOnes) {
    // A link to the named (a), a link to the page itself, a font on the page.
    const std::string pdf = one_page(
        "BT /F1 12 Tf (x) Tj ET",
        "/Resources << /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >> >>"
        " /Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest (a) >> << /Subtype /Link /Rect [0 0 1 2] /Dest [3 0 R /Fit] >>]",
        "/Names << /Dests << /Names [(a) [3 0 R /Fit]] >> >>");
    // Both sessions open the same bytes, so the flag is the one difference between the two
    // records. It has to be set before the open for the report to follow it.
    Session full, counted;
    counted.counted_reports = true;
    const auto a = open_text(full, pdf), c = open_text(counted, pdf);
    ASSERT_TRUE(a && c);
    const OpenDocument& fd = *full.find(*a);
    OpenDocument& cd = *counted.find(*c);
    const DocumentCounts fc = document_counts(fd), cc = document_counts(cd);
    EXPECT_EQ(cc.links, fc.links);
    EXPECT_EQ(cc.annotations, fc.annotations);
    EXPECT_EQ(cc.pages, fc.pages);
    // Shows that the full report really lists both links, the one through the name (a) and the one
    // straight to the page; otherwise the equal counts above could be two empty results.
    EXPECT_EQ(fd.report().links.size(), 2u);
    // The counted report leaves the links to the model's count.
    EXPECT_TRUE(cd.report().links.empty() && cd.report().unlisted_links.empty());
    EXPECT_EQ(fd.report().fonts.size(), 1u);
    EXPECT_TRUE(cd.report().fonts.empty());
    // A rebuild reads the report as the open did.
    ASSERT_TRUE(cd.rebuild());
    EXPECT_TRUE(cd.report().fonts.empty());
    EXPECT_EQ(document_counts(cd).links, fc.links);
}

TEST(Session, FreshRecordHoldsTheOpenedFile) {
    Session s;
    const auto id = s.open("form.pdf", "/tmp/form.pdf", shared(kPlain), std::nullopt);
    ASSERT_TRUE(id);
    const OpenDocument& d = *s.find(*id);
    EXPECT_EQ(d.name(), "form.pdf");
    EXPECT_EQ(d.path(), "/tmp/form.pdf");
    EXPECT_EQ(bytes_text(d.bytes()), kPlain);
    EXPECT_TRUE(d.editable());
    EXPECT_FALSE(d.read_only_reason());
    EXPECT_TRUE(d.edit_state()->undo.empty());
    EXPECT_TRUE(d.edit_state()->redo.empty());
    EXPECT_EQ(d.pages().size(), 1u);
    // This has to come before render_handle() below, which starts the workers on its first call.
    // DocumentAccess::render only looks at the pointer and starts nothing.
    EXPECT_FALSE(DocumentAccess::render(d)) << "no page workers before a page is drawn";
    EXPECT_EQ(s.find(*id)->render_handle().worker_names().size(), render::default_worker_count());
    // The list is present but has no entries until a layer is switched; the first real switch
    // fills it.
    EXPECT_TRUE(d.render_options().layers && d.render_options().layers->empty());
    EXPECT_FALSE(d.render_options().comments_hidden);
    EXPECT_EQ(d.trust(), s.trust());
    EXPECT_EQ(d.change_counter(), 0u);
    EXPECT_EQ(d.autosaved_counter(), 0u);
    EXPECT_FALSE(d.dirty());
}

TEST(Session, RenderHandlesTakeTheSessionsWorkerCount) {
    Session s;
    s.render_workers = 2;
    const DocId id = *open_text(s, kPlain);
    OpenDocument& d = *s.find(id);
    EXPECT_EQ(d.render_handle().worker_names().size(), 2u);
    // Hiding comments replaces the render handle, so the second count checks that the replacement
    // is also made with the session's two workers and not the default number.
    ASSERT_TRUE(s.set_comments_hidden(id, true));
    EXPECT_EQ(d.render_handle().worker_names().size(), 2u);
}

TEST(Session, OpenDocumentsAreBounded) {
    Session s;
    s.render_workers = 1;
    for (std::size_t i = 0; i < kMaxOpenDocuments; ++i) ASSERT_TRUE(open_text(s, kPlain)) << i;
    const auto refused = open_text(s, kPlain);
    ASSERT_FALSE(refused);
    EXPECT_EQ(render::to_string(refused.error()), "100 documents are open, the most at once: close one first");
    EXPECT_EQ(s.documents().size(), kMaxOpenDocuments);
    // Preparing succeeds although the session is full, because the limit is applied when a
    // document joins the session. A caller that prepares in the background must still expect
    // adopt_prepared to refuse.
    auto prepared = prepare_document(s.open_settings(), "a.pdf", std::nullopt, shared(kPlain), std::nullopt);
    ASSERT_TRUE(prepared);
    const auto not_adopted = s.adopt_prepared(std::move(*prepared));
    ASSERT_FALSE(not_adopted);
    EXPECT_EQ(render::to_string(not_adopted.error()), "100 documents are open, the most at once: close one first");
    // The limit counts the documents open now, not the identifiers handed out, so one close makes
    // room for one open.
    ASSERT_TRUE(s.close(s.documents().front().id(), true));
    EXPECT_TRUE(open_text(s, kPlain));
}

TEST(Session, DocumentsPreparedOnAnotherThreadAreAdoptedAsOpened) {
    const std::string annotated = one_page(
        "0 0 1 rg 10 10 50 50 re f", "/Annots [<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (hi) >>]");
    for (const std::string& bytes : {kPlain, annotated, std::string("not a pdf at all")}) {
        Session opened, adopting;
        adopting.render_workers = 1;
        // The adopting session already holds a document, so the adopted one gets 2 while the
        // direct open elsewhere gets 1. The identifier thus comes from the session at adoption and
        // not from the preparation.
        ASSERT_EQ(open_text(adopting, kPlain), 1u);
        const auto direct = open_text(opened, bytes, {}, "b.pdf");
        // The outer optional is empty until the thread fills it; the inner expected tells whether
        // preparing worked. That is why the adoption below dereferences twice.
        std::optional<std::expected<OpenDocument, render::OpenError>> prepared;
        // The settings are copied into the lambda on the calling thread, so the new thread does
        // not touch the session. The references to prepared and bytes stay valid because join()
        // returns before either is used again or goes out of scope.
        std::thread([&, settings = adopting.open_settings()] {
            prepared = prepare_document(settings, "b.pdf", "/tmp/b.pdf", shared(bytes), std::nullopt);
            // What the record reads on first use may be read on the preparing thread too.
            if (*prepared) (void)(*prepared)->report();
        }).join();
        // The third input is not a PDF: both ways must refuse it, and with the same text, so a
        // user sees no difference between a direct and a background open.
        ASSERT_EQ(direct.has_value(), prepared->has_value()) << bytes;
        if (!direct) {
            EXPECT_EQ(render::to_string(direct.error()), render::to_string(prepared->error()));
            continue;
        }
        const auto id = adopting.adopt_prepared(std::move(**prepared));
        ASSERT_EQ(id, 2u);
        const OpenDocument& a = *adopting.find(*id);
        const OpenDocument& b = *opened.find(*direct);
        EXPECT_EQ(a.name(), "b.pdf");
        EXPECT_EQ(a.path(), "/tmp/b.pdf");
        EXPECT_EQ(a.editable(), b.editable());
        EXPECT_EQ(a.pages().size(), b.pages().size());
        EXPECT_EQ(a.report().annotations.size(), b.report().annotations.size());
        EXPECT_EQ(a.comment_count(), b.comment_count());
        // Trust comes from the session that took the document in, so it is compared with that
        // session and not with the record opened directly.
        EXPECT_EQ(a.trust(), adopting.trust());
        EXPECT_EQ(a.render_handle().worker_names().size(), 1u) << "the session's worker count";
    }
}

TEST(Session, FailedOpenAddsNothing) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"not a pdf at all", "the file is not a readable PDF: "},
        {"", "the file is not a readable PDF: "},
    };
    for (const Case& c : cases) {
        Session s;
        auto id = open_text(s, c.bytes);
        ASSERT_FALSE(id) << c.bytes;
        // Just the start of the message is compared, since the rest is detail from whatever reads
        // the file.
        EXPECT_TRUE(render::to_string(id.error()).starts_with(c.text)) << render::to_string(id.error());
        EXPECT_TRUE(s.documents().empty());
        EXPECT_EQ(open_text(s, kPlain), 1u);  // a failed open uses no identifier
    }
}

TEST(Session, PasswordsDecideTheOpen) {
    const std::string locked = encrypt_with_qpdf(kPlain, "user", "owner", "128 --use-aes=y");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not available";
    Session s;
    ASSERT_EQ(open_text(s, kPlain), 1u);

    auto wrong = open_text(s, locked, std::string("nope"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(render::to_string(wrong.error()), "the password is incorrect");
    auto missing = open_text(s, locked);
    ASSERT_FALSE(missing);
    EXPECT_EQ(render::to_string(missing.error()), "the document is protected by a password");
    EXPECT_EQ(s.documents().size(), 1u);

    // Neither refused attempt above used an identifier, so this open gets 2. The owner password
    // serves both for opening and for permissions, and the edit state records it under both.
    auto owner = open_text(s, locked, std::string("owner"));
    ASSERT_TRUE(owner);
    const OpenDocument& d = *s.find(*owner);
    EXPECT_EQ(*owner, 2u);
    EXPECT_TRUE(d.editable());
    EXPECT_EQ(d.password(), "owner");
    // Asserted before the dereference below, because the render options hold an optional password.
    ASSERT_TRUE(d.render_options().render_password);
    EXPECT_EQ(*d.render_options().render_password, "owner");
    EXPECT_EQ(d.edit_state()->open_password, "owner");
    EXPECT_EQ(d.edit_state()->permissions_password, "owner");
}

TEST(Session, UnreadableStructureOpensReadOnly) {
    struct Case {
        const char* what;
        Loader loader;
        std::string reason;
    };
    const Case cases[] = {
        {"a throwing loader", [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
             throw std::runtime_error("boom");
         },
         "the document structure could not be read for editing"},
        {"a failing loader", [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
             return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
         },
         "the password is incorrect"},
    };
    for (const Case& c : cases) {
        Session s;
        // Only the model for editing goes through the loader. The inspection still reads the file,
        // so the open succeeds and the record becomes read-only with a reason. An exception gives
        // a fixed sentence without its own text "boom", while an error returned by the loader is
        // put into words, here as a wrong password.
        s.hooks.loader = c.loader;
        auto id = open_text(s, kPlain);
        ASSERT_TRUE(id) << c.what;
        const OpenDocument& d = *s.find(*id);
        EXPECT_FALSE(d.editable()) << c.what;
        EXPECT_EQ(d.read_only_reason(), c.reason) << c.what;
        // What depends on the model comes back empty, not null, so callers can go through fields
        // and signatures without asking editable() first.
        EXPECT_TRUE(d.fields()->empty());
        EXPECT_TRUE(d.items().empty());
        EXPECT_TRUE(d.links().empty());
        EXPECT_TRUE(d.signatures()->empty());
        EXPECT_TRUE(d.stamp_settings().empty());
        EXPECT_EQ(d.pages().size(), 1u) << "the file still shows";
    }
}

// The report lists the values as the model reads them (a box without /V is "Off", a choice of two
// is joined), whether the form tools read the fields before the report or only after it.
TEST(Session, ReportListsTheModelsFieldValuesBeforeAndAfterTheFieldsAreRead) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>");
    b.add(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [10 10 100 30] /P 3 0 R >>");
    b.add(5, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [10 40 30 60] /P 3 0 R >>");
    b.add(6, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (pick) /Opt [(a) (b) (c)] /V [(a) (c)] "
             "/Rect [10 70 100 120] /P 3 0 R >>");
    const std::map<std::string, std::optional<std::string>> expected{
        {"name", "Ann"}, {"box", "Off"}, {"pick", "a, c"}};
    // Each order gets its own session and record, so nothing read in the first round is left over
    // for the second.
    for (const bool fields_first : {false, true}) {
        Session s;
        const DocId id = *open_text(s, b.build());
        const OpenDocument& d = *s.find(id);
        if (fields_first) {
            ASSERT_EQ(d.fields()->size(), 3u);
        }
        std::map<std::string, std::optional<std::string>> listed;
        // Rows go into a map by name, so the comparison with the expected values does not depend
        // on their order.
        for (const render::FormFieldRow& row : d.report().fields) listed[row.name] = row.value;
        EXPECT_EQ(listed, expected) << (fields_first ? "fields read first" : "report first");
        ASSERT_EQ(d.fields()->size(), 3u) << "the form tools still find every field";
        EXPECT_EQ(d.fields()->at(0).value, std::vector<std::string>{"Ann"});
    }
    // A counted report has the same rows, without the values the model's fields give (the box's
    // "Off"); the form tools still read them.
    Session counted;
    counted.counted_reports = true;
    const OpenDocument& c = *counted.find(*open_text(counted, b.build()));
    // The row count is asserted first: the loop below would pass on an empty report without
    // checking anything.
    ASSERT_EQ(c.report().fields.size(), expected.size());
    for (const render::FormFieldRow& row : c.report().fields) {
        EXPECT_TRUE(expected.contains(row.name)) << row.name;
        if (row.name == "box") EXPECT_FALSE(row.value);
    }
    EXPECT_EQ(document_counts(c).fields, expected.size());
    ASSERT_EQ(c.fields()->size(), 3u);
    EXPECT_EQ(c.fields()->at(0).value, std::vector<std::string>{"Ann"});
}

// The values the report reads with its rows are those the collected fields give, in each form a
// field takes: inherited, a radio group's state, a value stream, no kind, a name given twice.
TEST(Session, ReportValuesReadWithTheRowsAreThoseOfTheCollectedFields) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R "
             "16 0 R 17 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.add(4, "<< /FT /Tx /T (name) /V (Ann) /Rect [0 0 10 10] >>");
    b.add(5, "<< /FT /Btn /T (box) /Rect [0 0 10 10] >>");
    b.add(6, "<< /FT /Ch /Ff 2097152 /T (pick) /Opt [(a) (b) (c)] /V [(a) (c)] /Rect [0 0 10 10] >>");
    // The group's own /V names the state Two, while its buttons carry One and Off in /AS. The
    // value expected below is "Two", so it is taken from the group and not from the buttons'
    // appearance.
    b.add(7, "<< /FT /Btn /Ff 32768 /T (radio) /V /Two /Kids [12 0 R 13 0 R] >>");
    b.add(8, "<< /T (plain) /V (x) /Rect [0 0 10 10] >>");
    // The second field called "name", after the one holding (Ann). Both keep their row, and both
    // rows are expected to show "Ann".
    b.add(9, "<< /FT /Tx /T (name) /V (second) /Rect [0 0 10 10] >>");
    b.add(10, "<< /FT /Tx /T (off) /V (Off) /Rect [0 0 10 10] >>");
    b.add(11, "<< /FT /Tx /T (group) /V (inherited) /Kids [14 0 R] >>");
    b.add(12, "<< /Parent 7 0 R /AS /One /Rect [0 0 10 10] >>");
    b.add(13, "<< /Parent 7 0 R /AS /Off /Rect [0 0 10 10] >>");
    // The child has neither /V nor /FT of its own. It takes the parent's value, and its full name
    // joins both parts as "group.kid".
    b.add(14, "<< /Parent 11 0 R /T (kid) /Rect [0 0 10 10] >>");
    // A text value may be a stream instead of a string; its 9 bytes are the text "long text".
    b.add(15, "<< /Length 9 >>\nstream\nlong text\nendstream");
    b.add(16, "<< /FT /Tx /T (long) /V 15 0 R /Rect [0 0 10 10] >>");
    b.add(17, "<< /FT /Btn /T (yes) /V /Yes /Rect [0 0 10 10] >>");
    using Rows = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // Returns the rows as a list of pairs, not a map, so repeated names and the order of rows take
    // part in the comparison. Calling d.fields() first makes the report draw on fields already
    // collected; without it the report reads the values along with its rows.
    auto rows_of = [&](bool fields_first) {
        Session s;
        const OpenDocument& d = *s.find(*open_text(s, b.build()));
        if (fields_first) (void)d.fields();
        Rows rows;
        for (const render::FormFieldRow& row : d.report().fields) rows.emplace_back(row.name, row.value);
        return rows;
    };
    const Rows read = rows_of(false), collected = rows_of(true);
    EXPECT_EQ(read, collected);
    // Pins the values themselves, because two readings that are wrong in the same way would still
    // be equal. Names left out here, such as "plain", are covered by that equality alone.
    const std::map<std::string, std::optional<std::string>> some{
        {"box", "Off"}, {"radio", "Two"}, {"off", "Off"}, {"group.kid", "inherited"}, {"long", "long text"}, {"yes", "Yes"}};
    for (const auto& [name, value] : read) {
        if (name == "name") {
            EXPECT_EQ(value, "Ann") << "the first field of a name gives the value";
        }
        if (auto it = some.find(name); it != some.end()) {
            EXPECT_EQ(value, it->second) << name;
        }
    }
}

TEST(Session, GuardedOpenTurnsAnExceptionIntoAnOpenError) {
    Session s;
    // The exception leaves the inspector in the middle of the open. open_document_guarded has to
    // catch it, put its text in brackets at the end of the error and leave the session without a
    // half-made record.
    s.hooks.inspector = [](const cos::SharedBytes&, const std::optional<std::string>&, const cos::Document*)
        -> std::expected<render::DocumentReport, render::OpenError> { throw std::runtime_error("boom"); };
    auto id = open_document_guarded(s, "a.pdf", std::nullopt, shared(kPlain), std::nullopt);
    ASSERT_FALSE(id);
    EXPECT_EQ(render::to_string(id.error()), "the file is not a readable PDF: reading it failed unexpectedly (boom)");
    EXPECT_TRUE(s.documents().empty());

    // An empty hook brings the built-in inspection back. The next open gets 1, so the one that
    // threw used no identifier.
    s.hooks.inspector = {};
    EXPECT_EQ(open_document_guarded(s, "a.pdf", std::nullopt, shared(kPlain), std::nullopt), 1u);
}

TEST(Session, Latin1ToUtf8) {
    // Latin-1 bytes are code points, so those from 0x80 up take two bytes in UTF-8. 0xE9 splits
    // into its top two bits (3) and low six (0x29), giving 0xC0 + 3 = 0xC3 and 0x80 + 0x29 = 0xA9.
    EXPECT_EQ(latin1_to_utf8("caf\xE9"), "caf\xC3\xA9");
    // The edges of the range: 0x7F is the last byte kept as it is, 0x80 the first that becomes
    // two, and 0xFF the largest input.
    EXPECT_EQ(latin1_to_utf8("\x7F\x80\xFF"), "\x7F\xC2\x80\xC3\xBF");
    EXPECT_EQ(latin1_to_utf8(""), "");
}

TEST(Session, Utf8PasswordOpensAnRc4File) {
    // The file is locked with the UTF-8 bytes of the password and opened with the same bytes, so
    // the record keeps them as given and no re-encoding shows.
    const std::string locked = encrypt_with_qpdf(kPlain, "caf\xC3\xA9", "caf\xC3\xA9", "128 --use-aes=n");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not available";
    Session s;
    auto id = open_text(s, locked, std::string("caf\xC3\xA9"));
    ASSERT_TRUE(id) << render::to_string(id.error());
    const OpenDocument& d = *s.find(*id);
    EXPECT_TRUE(d.editable());
    EXPECT_EQ(d.password(), "caf\xC3\xA9");
    EXPECT_EQ(d.edit_state()->permissions_password, "caf\xC3\xA9");
}

TEST(Session, PasswordTheInspectionRefusesIsTriedAsUtf8) {
    const std::string locked = encrypt_with_qpdf(kPlain, "caf\xC3\xA9", "caf\xC3\xA9", "128 --use-aes=n");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not available";
    Session s;
    // The object layer takes the Latin-1 bytes; the inspection refuses them.
    s.hooks.loader = [](cos::SharedBytes bytes, std::optional<std::string_view> password) {
        return cos::Document::load(std::move(bytes), latin1_to_utf8(password.value_or("")));
    };
    std::vector<const cos::Document*> models;
    // Notes which model each try was given and refuses the Latin-1 spelling. The open then runs in
    // two steps: "caf\xE9" is refused here, the session re-encodes it to "caf\xC3\xA9" and asks
    // again, and that call goes on to the real inspection.
    s.hooks.inspector = [&](const cos::SharedBytes& bytes, const std::optional<std::string>& password,
                            const cos::Document* model) -> std::expected<render::DocumentReport, render::OpenError> {
        models.push_back(model);
        if (password == "caf\xE9") return std::unexpected(render::OpenError{render::OpenError::Kind::WrongPassword, {}});
        return model ? render::inspect_document(*model, password) : render::inspect_document(bytes, password);
    };
    auto id = open_text(s, locked, std::string("caf\xE9"));
    ASSERT_TRUE(id) << render::to_string(id.error());
    const OpenDocument& d = *s.find(*id);
    // Both tries read the one model the edit state keeps.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0], models[1]);
    EXPECT_NE(models[0], nullptr);
    EXPECT_EQ(d.report().pages.size(), 1u);
    EXPECT_EQ(d.password(), "caf\xC3\xA9");
    EXPECT_EQ(*d.render_options().render_password, "caf\xC3\xA9");
    // The two passwords now differ. Opening and rendering use the UTF-8 spelling that the
    // inspection accepted, while the permissions password stays as the bytes the loader took.
    EXPECT_EQ(d.edit_state()->open_password, "caf\xC3\xA9");
    EXPECT_EQ(d.edit_state()->permissions_password, "caf\xE9");

    // Without a model that accepted a password there is nothing to re-encode.
    Session plain;
    // The copied hook still refers to the same models vector, so clearing it next starts a new
    // record of calls for this session.
    plain.hooks.inspector = s.hooks.inspector;
    models.clear();
    plain.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    auto refused = open_text(plain, locked, std::string("caf\xE9"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(render::to_string(refused.error()), "the password is incorrect");
    EXPECT_TRUE(plain.documents().empty());
    // One entry, and a null one: the inspection ran once without a model, and its refusal was
    // final.
    EXPECT_EQ(models, std::vector<const cos::Document*>{nullptr});
}

TEST(Session, CommentsSwitchRaisesTheCounterOnlyOnChange) {
    Session s;
    const DocId id = *open_text(s, kPlain);
    OpenDocument& d = *s.find(id);
    // Held here, so the new handle cannot be given the old one's address.
    d.render_handle();
    const std::unique_ptr<render::WorkerPool> before = std::move(DocumentAccess::render(d));
    // The result tells whether anything changed. Hiding twice gives true and then false with the
    // counter left at 1, an unknown identifier gives false, and showing the comments again raises
    // the counter to 2.
    EXPECT_TRUE(s.set_comments_hidden(id, true));
    EXPECT_FALSE(s.set_comments_hidden(id, true));
    EXPECT_EQ(d.change_counter(), 1u);
    EXPECT_TRUE(d.render_options().comments_hidden);
    EXPECT_NE(&d.render_handle(), before.get());
    EXPECT_EQ(open_options(d.render_options()).annotation_restriction, 1);
    EXPECT_FALSE(s.set_comments_hidden(99, false));
    EXPECT_TRUE(s.set_comments_hidden(id, false));
    EXPECT_EQ(d.change_counter(), 2u);
}

TEST(Session, LayerSwitchHidesTheLayerAndSurvivesARebuild) {
    Session s;
    const DocId id = *open_text(s, two_layers());
    OpenDocument& d = *s.find(id);
    ASSERT_EQ(d.report().layers.size(), 2u);

    // Pixels count from the top left, while the squares are placed from the bottom of a page 200
    // high. A square from y = 10 to 90 thus covers pixel rows 110 to 190, so row 150 hits both, at
    // x = 50 for red and x = 150 for blue.
    auto red = render_pixel(d, 50, 150);
    auto blue = render_pixel(d, 150, 150);
    ASSERT_TRUE(red && blue);
    EXPECT_TRUE(is_red(*red));
    EXPECT_TRUE(is_blue(*blue));

    EXPECT_FALSE(s.set_layer_visible(id, 2, false));  // at the layer count
    EXPECT_FALSE(s.set_layer_visible(id, 0, true));   // already visible
    EXPECT_FALSE(s.set_layer_visible(77, 0, false));
    EXPECT_TRUE(s.set_layer_visible(id, 0, false));
    // Switching a layer does not count as a change to the document, unlike the comments switch.
    EXPECT_EQ(d.change_counter(), 0u);
    // The first real switch writes an entry for each layer, not just the one that changed. An
    // entry starts with the object and generation number of the layer's group, so {5, 0, false}
    // hides "5 0 R", the red one.
    ASSERT_EQ(d.render_options().layers->size(), 2u);
    EXPECT_EQ((*d.render_options().layers)[0], (render::LayerSwitch{5, 0, false}));
    EXPECT_EQ((*d.render_options().layers)[1], (render::LayerSwitch{6, 0, true}));

    red = render_pixel(d, 50, 150);
    blue = render_pixel(d, 150, 150);
    ASSERT_TRUE(red && blue);
    EXPECT_FALSE(is_red(*red));
    EXPECT_TRUE(is_blue(*blue));

    // A change written by a rebuild keeps the choice.
    ASSERT_TRUE(organize::set_info_string(DocumentAccess::edit_state(d)->document, "Title", "Layers").has_value());
    // The title set above gives the rebuild something to write, so the report is read again from
    // new bytes. The layer choice has to be carried over into that new report and into the
    // rendering after it.
    ASSERT_TRUE(d.rebuild());
    EXPECT_EQ(d.report().title, "Layers");
    ASSERT_EQ(d.report().layers.size(), 2u);
    EXPECT_FALSE(d.report().layers[0].visible);
    EXPECT_TRUE(d.report().layers[1].visible);
    red = render_pixel(d, 50, 150);
    ASSERT_TRUE(red);
    EXPECT_FALSE(is_red(*red));
}

TEST(Session, RebuildWritesChangesAsAnUpdate) {
    Session s;
    const DocId id = *open_text(s, kPlain);
    OpenDocument& d = *s.find(id);

    // Nothing changed: the loaded bytes again.
    ASSERT_TRUE(d.rebuild());
    EXPECT_EQ(bytes_text(d.bytes()), kPlain);

    ASSERT_TRUE(organize::set_info_string(DocumentAccess::edit_state(d)->document, "Title", "Changed").has_value());
    // Taken after the title was set directly in the model, so the comparison below shows that the
    // rebuild itself does not raise the counter or mark the document as changed.
    const auto counter = d.change_counter();
    ASSERT_TRUE(d.rebuild());
    const std::string now = bytes_text(d.bytes());
    EXPECT_TRUE(now.starts_with(kPlain)) << "an incremental update keeps the old bytes";
    EXPECT_GT(now.size(), kPlain.size());
    EXPECT_EQ(d.report().title, "Changed");
    EXPECT_EQ(d.change_counter(), counter);
    EXPECT_FALSE(d.dirty());
    EXPECT_EQ(d.name(), "a.pdf");

    if (have_tool("qpdf")) {
        TempDir dir;
        write_file(dir.file("r.pdf"), now);
        int status = 0;
        run_capture(fmt::format("qpdf --check '{}' >/dev/null 2>&1", dir.file("r.pdf")), &status);
        EXPECT_EQ(status, 0);
    }
}

TEST(Session, FailedReopenLeavesTheRecord) {
    Session s;
    const DocId id = *open_text(s, kPlain);
    OpenDocument& d = *s.find(id);
    // Replaces the inspector of this one record after the open, which therefore succeeded with the
    // built-in one. Only the reopen inside rebuild() meets the failing one.
    DocumentAccess::inspector(d) = [](const cos::SharedBytes&, const std::optional<std::string>&, const cos::Document*)
        -> std::expected<render::DocumentReport, render::OpenError> {
        return std::unexpected(render::OpenError{render::OpenError::Kind::NotReadable, "bad"});
    };
    ASSERT_TRUE(organize::set_info_string(DocumentAccess::edit_state(d)->document, "Title", "Changed").has_value());
    const cos::SharedBytes before = d.bytes();
    auto r = d.rebuild();
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "the edited document could not be reopened: the file is not a readable PDF: bad");
    EXPECT_EQ(d.bytes(), before);
    // The model already holds the new title, but the report does not show it: a failed reopen must
    // replace neither the bytes nor the report, so the record still describes the file it holds.
    EXPECT_FALSE(d.report().title);
}

TEST(Session, ReadOnlyRebuildDoesNothing) {
    Session s;
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    };
    const DocId id = *open_text(s, kPlain);
    OpenDocument& d = *s.find(id);
    const cos::SharedBytes before = d.bytes();
    // A read-only record answers with success, not an error, and keeps its bytes, so callers can
    // rebuild without asking editable() first.
    EXPECT_TRUE(d.rebuild());
    EXPECT_EQ(d.bytes(), before);
}

TEST(Session, PendingPasswordReachesTheRenderer) {
    Session s;
    const DocId id = *open_text(s, kPlain);
    OpenDocument& d = *s.find(id);
    DocumentAccess::edit_state(d)->open_password = "new";
    // The edit state holds the password the file is to have next; the sync copies it to the record
    // and to the render options, which must agree or rendering would use a different password. An
    // empty one clears both, as the second half checks.
    d.sync_pending_password();
    EXPECT_EQ(d.password(), "new");
    EXPECT_EQ(*d.render_options().render_password, "new");
    DocumentAccess::edit_state(d)->open_password.reset();
    d.sync_pending_password();
    EXPECT_FALSE(d.password());
    EXPECT_FALSE(d.render_options().render_password);

    Session ro;
    ro.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    OpenDocument& r = *ro.find(*open_text(ro, kPlain, std::string("pw")));
    // A read-only record has no pending password to copy, so the sync must leave the one given at
    // the open and not clear it.
    r.sync_pending_password();
    EXPECT_EQ(r.password(), "pw");
}

TEST(Session, NewTrustReachesEveryDocumentWithoutCounting) {
    Session s;
    const DocId a = *open_text(s, kPlain);
    // Set between the two opens, so the session holds one editable and one read-only document, and
    // the new trust has to reach both kinds.
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    };
    const DocId b = *open_text(s, kPlain);
    // Holding the old trust keeps it alive for the comparison. Even an empty certificate list must
    // produce a new one.
    const SharedTrust old = s.trust();
    s.set_trusted_certificates({});
    EXPECT_NE(s.trust(), old);
    for (DocId id : {a, b}) {
        const OpenDocument& d = *s.find(id);
        EXPECT_EQ(d.trust(), s.trust());
        EXPECT_EQ(d.change_counter(), 0u);
        EXPECT_FALSE(d.dirty());
    }
    EXPECT_TRUE(s.find(b)->signatures()->empty());
}

// The comments and field values of the report, one line each.
std::vector<std::string> structure_lines(const OpenDocument& d) {
    // Lines keep the order of the report, so a comparison also notices comments or fields listed
    // in another order. Absent contents, authors and values appear as "-".
    std::vector<std::string> lines;
    for (const render::AnnotationInfo& a : d.report().annotations)
        lines.push_back(fmt::format("comment {} p{} {} {}", a.subtype, a.page, a.contents.value_or("-"),
                                    a.author.value_or("-")));
    for (const render::FormFieldRow& f : d.report().fields)
        lines.push_back(fmt::format("field {} {}", f.name, f.value.value_or("-")));
    return lines;
}

// Light rewrites and full rebuilds read comments and fields the same way, so the report does not
// depend on which of them ran last.
TEST(Session, LightRewritesAndRebuildsListTheSameStructure) {
    Session s;
    s.render_workers = 1;
    const DocId id = *open_text(s, marked_form());
    OpenDocument& d = *s.find(id);
    const std::vector<std::string> opened = structure_lines(d);
    // Nothing has been edited yet, so this compares the structure read at the open with the one
    // read by a rebuild.
    ASSERT_TRUE(d.rebuild());
    EXPECT_EQ(structure_lines(d), opened);

    annot::NewComment note;
    note.contents = "second";
    note.author = "Bea";
    note.page = 0;
    const std::vector<EditOp> edits = {FillField{"name", forms::FieldValue{forms::FieldValue::Text{"Bob"}}},
                                       AddComment{note}};
    for (const EditOp& edit : edits) {
        ASSERT_TRUE(s.apply(id, edit)) << edit.label();
        // Taken before the rebuild, which replaces the report: these are the lines the light
        // rewrite left behind. The edits build on each other, so the comment is added to a form
        // already filled in.
        const std::vector<std::string> light = structure_lines(d);
        ASSERT_TRUE(d.rebuild());
        EXPECT_EQ(structure_lines(d), light) << edit.label();
    }
    const std::vector<std::string> last = structure_lines(d);
    // The comparisons above would also hold if both ways lost an edit, so the filled value and the
    // new comment are looked for by their exact lines.
    EXPECT_NE(std::find(last.begin(), last.end(), "field name Bob"), last.end());
    EXPECT_NE(std::find(last.begin(), last.end(), "comment Text p0 second Bea"), last.end());
}

// The page list the open walked serves the comment list only while the pages are the ones it
// walked: after pages move, each comment is listed on its new page.
TEST(Session, CommentsFollowTheirPagesThroughMovesAndUndo) {
    qw::testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The page tree lists object 5 before object 3, so page order differs from object order. A
    // comment list that went by object numbers would already be wrong before anything moves.
    b.add(2, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>");
    b.add(4, "<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /Contents (on second) >>");
    b.add(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R] >>");
    b.add(6, "<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /Contents (on first) >>");
    Session s;
    s.render_workers = 1;
    const DocId id = *open_text(s, b.build());
    OpenDocument& d = *s.find(id);
    const std::vector<std::string> opened = {"comment Text p0 on first -", "comment Text p1 on second -"};
    EXPECT_EQ(structure_lines(d), opened);
    // Moves the page at index 1 to the front. The comments change places with their pages: "on
    // second" goes from p1 to p0, and a page list kept from the open would still give the old
    // numbers.
    ASSERT_TRUE(s.apply(id, MovePages{{1}, 0}));
    EXPECT_EQ(structure_lines(d), (std::vector<std::string>{"comment Text p0 on second -", "comment Text p1 on first -"}));
    // Undo moves the pages back, so the list has to follow a second time and match the opened one
    // exactly.
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(structure_lines(d), opened);
}

}  // namespace
}  // namespace qw::engine
