/*
 * Tests the steps of an action: their keys, the ready-made presets, the fixed settings, and what
 * running a step does to the session and the log. The running tests open a small generated PDF in
 * a Session, call run_action_step and check three results: the returned value, the log lines and
 * the document. An error in the return value means the step failed; a success may hold a new
 * document id, as when a reduction replaces the record. StepServices lets a test put its own
 * functions in place of file reduction and field detection. Tests that need an outside tool or the
 * recognition models skip themselves without it.
 */
#include <gtest/gtest.h>

#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/session.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;
using Kind = ActionStep::Kind;

// `count` pages of 200 x 200 points, each with the word "Text" on it.
std::string text_pages(std::size_t count) {
    // Objects 1 to 4 are the catalog, page tree, font and one content stream shared by all the
    // pages. The pages are numbered from 10 to stay clear of them, so three pages give the Kids
    // "10 0 R 11 0 R 12 0 R".
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::string content = "BT /F1 12 Tf 20 100 Td (Text) Tj ET";
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    std::string kids;
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<std::uint32_t>(10 + i);
        kids += fmt::format("{} 0 R ", n);
        b.add(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                 "/Resources << /Font << /F1 3 0 R >> >> >>");
    }
    // Added last because the list of kids is complete only after the loop; the pages already refer
    // to object 2 by number.
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    return b.build();
}

DocId open_pdf(Session& s, const std::string& pdf, Password password = {}) {
    auto id = s.open("doc.pdf", std::nullopt, shared(pdf), std::move(password));
    // EXPECT and not ASSERT, which GoogleTest allows only in functions returning void. A failed
    // open is reported here and the caller goes on with id 0.
    EXPECT_TRUE(id) << (id ? "" : render::to_string(id.error()));
    return id.value_or(0);
}

TEST(ActionSteps, KeysTurnBackIntoSteps) {
    struct Case {
        const char* key;
        std::optional<ActionStep> step;
    };
    // Each key is tried with the same argument text: steps that take none must drop it, so
    // "sanitize" expects nullopt. A capital letter or a trailing space makes a key unknown.
    const Case cases[] = {
        {"add_header", ActionStep{Kind::AddHeader, "some text"}},
        {"sanitize", ActionStep{Kind::Sanitize, std::nullopt}},
        {"run_javascript", ActionStep{Kind::RunJavaScript, "some text"}},
        {"reduce_file_size", ActionStep{Kind::ReduceFileSize, std::nullopt}},
        {"Add_header", std::nullopt},
        {"add_header ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ActionStep::from_key(c.key, "some text"), c.step) << c.key;

    // Round trip over the full list, so a step whose key from_key does not know fails here.
    for (const ActionStep& step : ActionStep::all()) {
        EXPECT_EQ(ActionStep::from_key(step.key(), ""), step) << step.key();
        EXPECT_EQ(step.argument.has_value(), takes_argument(step.kind)) << step.key();
    }
}

TEST(ActionSteps, AllListsTheHeaderBeforeTheFooter) {
    std::vector<std::string_view> keys;
    for (const ActionStep& step : ActionStep::all()) keys.push_back(step.key());
    // Compares the whole list, so adding, removing or moving a step means changing this one too.
    EXPECT_EQ(keys, (std::vector<std::string_view>{"recognize_text", "reduce_file_size", "remove_hidden_information",
                                                   "sanitize", "flatten_comments", "flatten_fields", "add_watermark",
                                                   "add_header", "add_footer", "set_title", "detect_form_fields",
                                                   "run_javascript"}));
}

// Pins the wording, the order and the steps. The order matters to AddPageNumbersNumbersEveryPage,
// which takes its preset by position.
TEST(ActionSteps, PresetsInOrder) {
    const std::vector<ActionPreset> presets = action_presets();
    const std::vector<ActionPreset> expected{
        {"Prepare for Distribution",
         "Remove hidden information and flatten comments and form fields, so recipients see only the pages.",
         {{Kind::RemoveHiddenInformation, {}}, {Kind::FlattenComments, {}}, {Kind::FlattenFields, {}}}},
        {"Optimize Scanned Documents",
         "Make scans searchable, then make them smaller.",
         {{Kind::RecognizeText, {}}, {Kind::ReduceFileSize, {}}}},
        {"Add Page Numbers", "Number every page in the footer.", {{Kind::AddFooter, "Page <<1>> of <<n>>"}}},
        {"Mark as Confidential", "A diagonal CONFIDENTIAL watermark on every page.", {{Kind::AddWatermark, "CONFIDENTIAL"}}},
        {"Sanitize Documents",
         "Remove hidden information, metadata, scripts and embedded content, and rewrite the files.",
         {{Kind::Sanitize, {}}}},
    };
    EXPECT_EQ(presets, expected);
}

TEST(ActionSteps, FixedSettings) {
    const edit::WatermarkSettings w = step_watermark("CONFIDENTIAL");
    EXPECT_EQ(w.text, "CONFIDENTIAL");
    EXPECT_EQ(w.scale, 0.5);
    EXPECT_EQ(w.font_size, 0);
    // Exact comparison of doubles works because the expected values are the same literals, with no
    // arithmetic in between.
    EXPECT_EQ(w.colour, (std::array<double, 3>{0.6, 0.6, 0.6}));
    EXPECT_EQ(w.opacity, 0.5);
    EXPECT_EQ(w.rotation, 45);
    EXPECT_FALSE(w.behind);

    for (bool header : {true, false}) {
        const edit::HeaderFooterSettings s = step_header_footer("x", header);
        // Of the six text slots only one is filled: index 1 for a header, index 4 for a footer.
        // The other five must be empty.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s.texts[i], i == (header ? 1u : 4u) ? "x" : "") << i;
        EXPECT_EQ(s.font_size, 8);
        EXPECT_EQ(s.colour, (std::array<double, 3>{0, 0, 0}));
        EXPECT_EQ((std::array<double, 4>{s.top_margin, s.bottom_margin, s.left_margin, s.right_margin}),
                  (std::array<double, 4>{36, 36, 72, 72}));
        EXPECT_EQ(s.first_page_number, 1u);
    }
}

TEST(ActionSteps, MissingDocument) {
    // Nothing is opened, so id 9 matches no document. The steps fall into two groups: those that
    // log the problem and succeed, and those that return it as an error.
    Session s;
    std::vector<std::string> log;
    for (Kind kind : {Kind::RemoveHiddenInformation, Kind::Sanitize, Kind::SetTitle}) {
        auto done = run_action_step(s, 9, ActionStep{kind, takes_argument(kind) ? std::optional<std::string>("t") : std::nullopt},
                                      log);
        // Two layers: done says that the step did not fail, and *done is the optional new document
        // id, which is empty here.
        ASSERT_TRUE(done);
        EXPECT_FALSE(*done);
    }
    // Detection does not report the missing document by name; it logs a count of 0.
    ASSERT_TRUE(run_action_step(s, 9, ActionStep{Kind::DetectFormFields, {}}, log));
    EXPECT_EQ(log, (std::vector<std::string>{"Remove hidden information: no such document",
                                             "Sanitize document: no such document",
                                             "Set document title: no such document", "Detect form fields: 0"}));
    for (Kind kind : {Kind::RecognizeText, Kind::ReduceFileSize, Kind::RunJavaScript}) {
        auto failed = run_action_step(s, 9, ActionStep{kind, {}}, log);
        ASSERT_FALSE(failed);
        EXPECT_EQ(to_string(failed.error()), "no such document");
    }
    // Three lines from the first loop and one from detection; the three failing steps added none.
    EXPECT_EQ(log.size(), 4u) << "failed steps write no line";
}

TEST(ActionSteps, ScriptStepLogsItsError) {
    Session s;
    const DocId id = open_pdf(s, text_pages(1));
    std::vector<std::string> log;
    ASSERT_TRUE(run_action_step(s, id, ActionStep{Kind::RunJavaScript, "console.println('x');"}, log));
    // A script that throws does not fail the step. The error goes into its log line, so an action
    // can go on to the next step.
    ASSERT_TRUE(run_action_step(s, id, ActionStep{Kind::RunJavaScript, "throw 'broken';"}, log));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Run a JavaScript");
    // Only the prefix and the thrown word are checked, which leaves the script engine free to word
    // the rest.
    EXPECT_TRUE(log[1].starts_with("Run a JavaScript: ")) << log[1];
    EXPECT_NE(log[1].find("broken"), std::string::npos) << log[1];
}

TEST(ActionSteps, AddPageNumbersNumbersEveryPage) {
    Session s;
    const DocId id = open_pdf(s, text_pages(3));
    std::vector<std::string> log;
    // Copied out of the temporary vector, so the steps remain valid in the loop below. The name
    // check after it catches a change in the order of the presets.
    const ActionPreset preset = action_presets()[2];
    ASSERT_EQ(preset.name, "Add Page Numbers");
    for (const ActionStep& step : preset.steps) {
        auto done = run_action_step(s, id, step, log);
        ASSERT_TRUE(done) << to_string(done.error());
    }
    EXPECT_EQ(log, std::vector<std::string>{"Add footer"});
    // One undo entry for three pages: the footer is a single edit, undone as a whole.
    ASSERT_EQ(s.find(id)->edit_state()->undo.size(), 1u);
    // The log and undo checks above have run by now; only the reading of the page text is skipped.
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not available";
    TempDir dir;
    write_file(dir.file("out.pdf"), bytes_text(s.find(id)->bytes()));
    for (int page = 1; page <= 3; ++page) {
        // The page number serves as both first and last page, so each run extracts a single page
        // and "Page 2 of 3" has to be on page 2 itself.
        const std::string text =
            run_capture(fmt::format("pdftotext -f {0} -l {0} '{1}' - 2>/dev/null", page, dir.file("out.pdf")));
        EXPECT_NE(text.find(fmt::format("Page {} of 3", page)), std::string::npos) << text;
    }
}

TEST(ActionSteps, RefusedEditIsLoggedAndTheStepSucceeds) {
    // Opened below with the user password, so the ban on modification applies; the owner password
    // would lift it.
    const std::string locked = encrypt_with_qpdf(text_pages(1), "user", "owner", "256 --modify=none");
    // An empty result stands for a missing tool.
    if (locked.empty()) GTEST_SKIP() << "qpdf is not available";
    Session s;
    const DocId id = open_pdf(s, locked, std::string("user"));
    std::vector<std::string> log;
    auto done = run_action_step(s, id, ActionStep{Kind::SetTitle, "New title"}, log);
    // A refused edit is no failure of the step: the reason is logged and the undo list stays
    // empty.
    ASSERT_TRUE(done);
    EXPECT_EQ(log, std::vector<std::string>{
                       "Set document title: the document's security settings don't allow changes to the document; "
                       "open it with the owner password to make this change"});
    EXPECT_TRUE(s.find(id)->edit_state()->undo.empty());
}

TEST(ActionSteps, RecognitionOfPagesWithTextFindsNothing) {
    if (!ocr::models_available()) GTEST_SKIP() << "the recognition models are not installed";
    Session s;
    // Both pages already carry the word "Text", so recognition has nothing to add and must make no
    // edit.
    const DocId id = open_pdf(s, text_pages(2));
    std::vector<std::string> log;
    auto done = run_action_step(s, id, ActionStep{Kind::RecognizeText, {}}, log);
    ASSERT_TRUE(done) << to_string(done.error());
    EXPECT_EQ(log, std::vector<std::string>{"Recognize text: 0 words"});
    EXPECT_TRUE(s.find(id)->edit_state()->undo.empty());
}

TEST(ActionSteps, BridgesNotYetJoinedFailWithoutALine) {
    Session s;
    const DocId id = open_pdf(s, text_pages(1));
    std::vector<std::string> log;
    for (Kind kind : {Kind::ReduceFileSize, Kind::DetectFormFields}) {
        // An empty StepServices has no function for either step. Unlike a refused edit, this is an
        // error and leaves no line in the log.
        auto failed = run_action_step(s, id, ActionStep{kind, {}}, log, StepServices{});
        ASSERT_FALSE(failed);
        EXPECT_EQ(to_string(failed.error()), "not available in this build");
    }
    EXPECT_TRUE(log.empty());
}

TEST(ActionSteps, DetectionStepCountsTheAddedFields) {
    Session s;
    const DocId id = open_pdf(s, text_pages(2));
    StepServices services;
    PageList asked;
    // Stands in for the detector: it records the pages it was asked about and returns two field
    // names, which the step reports as a count of 2.
    services.detect_form_fields = [&](Session&, std::uint64_t, const std::vector<std::uint64_t>& pages)
        -> Result<std::vector<std::string>> {
        asked = pages;
        return std::vector<std::string>{"Name", "Date"};
    };
    std::vector<std::string> log;
    ASSERT_TRUE(run_action_step(s, id, ActionStep{Kind::DetectFormFields, {}}, log, services));
    // Both pages are asked for, counted from 0.
    EXPECT_EQ(asked, (PageList{0, 1}));
    EXPECT_EQ(log, std::vector<std::string>{"Detect form fields: 2"});
}

// A reduction that hands back the given bytes, or the document's own when none are given.
StepServices reduce_to(std::optional<std::string> bytes, optimize::OptimizeOptions* seen = nullptr) {
    StepServices services;
    // Captures bytes by value, because the function outlives this call. seen is a bare pointer, so
    // the caller's options must live until the step has run.
    services.reduce_file_size = [bytes, seen](Session& s, std::uint64_t id,
                                              const optimize::OptimizeOptions& options) -> Result<cos::SharedBytes> {
        if (seen) *seen = options;
        if (bytes) return shared(*bytes);
        return s.find(id)->bytes();
    };
    return services;
}

TEST(ActionSteps, ReductionReplacesTheRecord) {
    Session s;
    const std::string original = text_pages(2);
    const DocId id = open_pdf(s, original);
    // One page instead of two, so the page count shows which bytes the record holds afterwards.
    const std::string smaller = text_pages(1);
    optimize::OptimizeOptions seen;
    // Set to a value other than the expected 150, so the check below proves that the step passed
    // its own options.
    seen.color.ppi = 0;
    std::vector<std::string> log;
    auto done = run_action_step(s, id, ActionStep{Kind::ReduceFileSize, {}}, log, reduce_to(smaller, &seen));
    ASSERT_TRUE(done) << to_string(done.error());
    ASSERT_TRUE(*done);
    // The reduced file is opened as a new record under a new id, and the old id stops working.
    // Callers must use the returned id from here on.
    EXPECT_NE(**done, id);
    EXPECT_EQ(seen.color.ppi, 150);
    EXPECT_EQ(s.lookup(id).error(), Error::no_such_document());
    const OpenDocument& now = *s.find(**done);
    EXPECT_EQ(now.name(), "doc.pdf");
    EXPECT_EQ(now.pages().size(), 1u);
    EXPECT_FALSE(now.dirty());
    // The sizes are those of the file before and after the reduction.
    EXPECT_EQ(log, std::vector<std::string>{fmt::format("Reduce file size: {} \u2192 {} bytes", original.size(),
                                                        smaller.size())});
    EXPECT_EQ(s.documents().size(), 1u);
}

TEST(ActionSteps, FailedReopenKeepsTheRecord) {
    Session s;
    const DocId id = open_pdf(s, text_pages(1));
    std::vector<std::string> log;
    // The reduction itself succeeds here; it is the opening of its result that fails.
    auto failed = run_action_step(s, id, ActionStep{Kind::ReduceFileSize, {}}, log, reduce_to("not a pdf at all"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Error::Kind::ReopenFailed);
    EXPECT_TRUE(to_string(failed.error()).find("the file is not a readable PDF") != std::string::npos)
        << to_string(failed.error());
    // The old record may go only once the new bytes have opened, otherwise a bad reduction would
    // lose the document.
    EXPECT_TRUE(s.find(id)) << "the old record stays";
    EXPECT_EQ(s.documents().size(), 1u);
    EXPECT_TRUE(log.empty());
}

TEST(ActionSteps, ReducedEncryptedDocumentReopensWithItsPassword) {
    const std::string locked = encrypt_with_qpdf(text_pages(1), "open sesame", "owner", "256");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not available";
    Session s;
    const DocId id = open_pdf(s, locked, std::string("open sesame"));
    // Left unsaved on purpose, to show that the reduction works from the edited document and not
    // from the bytes first opened.
    ASSERT_TRUE(s.apply(id, SetInfo{"Title", "Edited"}));
    StepServices services;
    // The rewritten file is still encrypted, so the step can reopen it only with the password the
    // document was opened with; the test does not supply it again.
    services.reduce_file_size = [](Session& session, std::uint64_t doc, const optimize::OptimizeOptions&) {
        return session.save_rewritten(doc);
    };
    std::vector<std::string> log;
    auto done = run_action_step(s, id, ActionStep{Kind::ReduceFileSize, {}}, log, services);
    ASSERT_TRUE(done) << to_string(done.error());
    ASSERT_TRUE(*done);
    const OpenDocument& now = *s.find(**done);
    EXPECT_TRUE(now.encrypted());
    EXPECT_EQ(now.report().title, "Edited") << "the unsaved edit came along";
    // The old record is gone, as after any successful reduction.
    EXPECT_FALSE(s.find(id));
}

}  // namespace
}  // namespace qw::engine
