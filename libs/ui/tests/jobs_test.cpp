// The background jobs with the real engine: actions and recognition over files, recognition of an
// open document, exports, and the per-frame collection of their outcomes.
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "../../engine/tests/recognition_fixture.hpp"
#include "../../sign/tests/signing_fixtures.hpp"
#include "fake_context.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/test_support/signed_sweep.hpp"
#include "core/app.hpp"
#include "core/files.hpp"
#include "core/export_start.hpp"
#include "tools/dialog_optimize.hpp"
#include "core/jobs.hpp"
#include "core/export_start.hpp"

namespace qw::ui {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeContext;

// Wraps `data` as a PDF stream object body. /Length is the byte size of `data` alone, without the
// newlines around it, so the string has to be complete before it is passed in.
std::string stream(const std::string& data) {
    return fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data);
}

// Pages with one line of text each, or none when `text` is false.
std::string pages_pdf(std::size_t pages, bool text = false) {
    // Objects 1 to 3 are the catalog, the page tree and the font; page i takes object 10 + 2i and
    // its content the number after it. Page 0 is therefore 10 with content 11, page 1 is 12 with
    // content 13, and the page numbers never meet the fixed ones.
    testing::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        const auto n = static_cast<std::uint32_t>(10 + 2 * i);
        kids += fmt::format("{} 0 R ", n);
        b.add(n, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents {} 0 R "
                             "/Resources << /Font << /F1 3 0 R >> >> >>",
                             n + 1));
        // A page without text still gets a content stream, one of length 0, so the /Contents
        // reference above always resolves. The text shows the 1-based number: index 1 draws "Page
        // 2", which the export and search tests look for.
        b.add(n + 1, stream(text ? fmt::format("BT /F1 12 Tf 20 100 Td (Page {}) Tj ET", i + 1) : ""));
    }
    // The page tree can be written once the loop has gathered the references in `kids`; object
    // numbers, not the order of the add calls, tie the objects together.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return b.build();
}

// Four pages drawing 3 small grey images each, every image its own object.
std::string images_pdf() {
    testing::PdfBuilder b;
    std::string kids;
    for (std::uint32_t p = 0; p < 4; ++p) {
        // Each page owns a block of ten numbers: the page itself, its content at +1 and its images
        // at +2 to +4. Page 1 is object 20, with content 21 and images 22, 23 and 24.
        const std::uint32_t page = 10 + p * 10;
        kids += fmt::format("{} 0 R ", page);
        std::string xobjects, content;
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::uint32_t image = page + 2 + i;
            xobjects += fmt::format("/Im{} {} 0 R ", i, image);
            // Draws the image 20 points square, at x = 10, 40 and 70 for i = 0, 1 and 2, so the
            // three do not overlap.
            content += fmt::format("q 20 0 0 20 {} 10 cm /Im{} Do Q ", 10 + 30 * i, i);
            // Four equal samples fill the 2 by 2 image. The grey is 40 times the running image
            // number, cut to one byte: image 7 gives 280, stored as 24, and image 11 gives 440,
            // stored as 184. The twelve values all differ, so no two images have the same data.
            const std::string samples(4, static_cast<char>(40 * (p * 3 + i)));
            b.add(image, fmt::format("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8 /Length 4 >>\nstream\n{}\nendstream",
                                     samples));
        }
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents {} 0 R "
                                "/Resources << /XObject << {}>> >> >>",
                                page + 1, xobjects));
        b.add(page + 1, stream(content));
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count 4 >>", kids));
    return b.build();
}

// Gives the engine's own wording for why `bytes` cannot be opened, by opening them in a separate
// session. Failure summaries are compared with this text, so a change of wording in the engine
// does not break them. Bytes that do open fail the test and yield an empty string.
std::string not_readable_text(const std::string& bytes) {
    engine::Session s;
    auto opened = s.open("x.pdf", std::nullopt, testing::shared(bytes), std::nullopt);
    EXPECT_FALSE(opened);
    return opened ? "" : render::to_string(opened.error());
}

// Runs the job workers directly on the test's thread, with a scratch folder as their output. The
// helpers hand a worker a shared progress record and read it as soon as the call returns, so no
// waiting is needed here; the thread-started jobs are covered by the fixture derived from this
// one.
class Jobs : public ::testing::Test {
protected:
    // Receives the jobs' output. TearDown deletes it with its contents, so a file needed for a
    // check has to be read within the test.
    fs::path dir = testing::scratch_folder("qw-jobs");
    void TearDown() override { fs::remove_all(dir); }
    std::string folder() const { return dir.string(); }

    static FileEntry entry(const std::string& name, const std::string& bytes) { return {name, testing::shared(bytes)}; }

    // Runs `steps` over `files` and returns the summary the worker leaves in the record, or
    // "(none)" if it left none. It also checks that the count reached the number of files, which
    // holds for files that failed as well.
    std::string run_action(std::vector<FileEntry> files, std::vector<engine::ActionStep> steps, std::string name = "A") {
        auto run = std::make_shared<actions_ui::ActionRun>(actions_ui::ActionRunState{0, files.size(), std::nullopt});
        // Taken before `files` is moved into the worker's input below; afterwards its size could
        // not be relied on.
        const std::uint64_t total = files.size();
        actions_ui::run_action_worker({std::move(files), std::move(name), std::move(steps), folder(), run});
        // Copies the whole state out through `with`, whose result has to be dereferenced because a
        // record can be poisoned and then has no state to give.
        auto state = run->with([](actions_ui::ActionRunState& s) { return s; });
        EXPECT_EQ(state->current, total);
        return state->result.value_or("(none)");
    }

    // Exports into the scratch folder and returns the final progress. The input is taken by value
    // and its folder and progress are overwritten, so a test can change one field of its own copy
    // and run it again with a new record.
    jobs::JobProgressState run_export(jobs::ExportJobInput input) {
        input.folder = folder();
        input.folder_text = "the folder";
        input.progress = std::make_shared<jobs::JobProgress>();
        // Keeps a second owner of the record, since `input` and the pointer inside it are moved
        // into the worker on the next line.
        auto progress = input.progress;
        jobs::job_worker(std::move(input));
        return *progress->with([](jobs::JobProgressState& s) { return s; });
    }
};

// The plain edit used where a test needs some step to run. The title "Done" is what the pdfinfo
// check searches for in the output.
engine::ActionStep title_step() { return *engine::ActionStep::from_key("set_title", "Done"); }

// The unreadable file stands between two good ones, which shows that a failure does not end the
// run: a.pdf and c.pdf are written, b.pdf is named with its reason, and the count still reaches 3.
TEST_F(Jobs, ActionRunCountsItsFilesAndListsFailures) {
    const std::string junk = "no PDF here";
    const std::string result =
        run_action({entry("a.pdf", pages_pdf(1)), entry("b.pdf", junk), entry("c.pdf", pages_pdf(2))}, {title_step()});
    EXPECT_EQ(result, "A: 2 files done; failed: b.pdf: " + not_readable_text(junk));
    EXPECT_TRUE(fs::exists(dir / "a.pdf"));
    EXPECT_FALSE(fs::exists(dir / "b.pdf"));
    EXPECT_TRUE(fs::exists(dir / "c.pdf"));
    // Outside programs are optional: without pdfinfo the title check is left out and the rest of
    // the test still counts.
    if (testing::have_tool("pdfinfo")) {
        EXPECT_NE(testing::command_output("pdfinfo '" + (dir / "c.pdf").string() + "'").find("Done"), std::string::npos);
    }

    // The wording at the edges: one file is singular, and an empty list still ends with a summary,
    // counted as "0 files".
    EXPECT_EQ(run_action({entry("one.pdf", pages_pdf(1))}, {title_step()}, "B"), "B: 1 file done");
    EXPECT_EQ(run_action({}, {title_step()}, "C"), "C: 0 files done");
}

TEST_F(Jobs, ActionOutputKeepsTheInputNameWhenAStepReplacesTheDocument) {
    // The output name has to come from the file entry: whatever document the step puts in place of
    // the opened one, the result is looked for as scan.pdf.
    const std::string result =
        run_action({entry("scan.pdf", images_pdf())}, {*engine::ActionStep::from_key("reduce_file_size", "")});
    EXPECT_EQ(result, "A: 1 file done");
    EXPECT_TRUE(fs::exists(dir / "scan.pdf"));
    if (testing::have_tool("qpdf")) {
        EXPECT_EQ(testing::run_status("qpdf --check '" + (dir / "scan.pdf").string() + "'"), 0);
    }
}

TEST_F(Jobs, ActionOnASignedFileSavesIncrementallySoItStaysValid) {
    const sign::test::TestId& signer = sign::test::test_id("p256");
    engine::Session s;
    const engine::DocId id = *s.open("signed.pdf", std::nullopt, testing::shared(pages_pdf(1, true)), std::nullopt);
    // The input is signed by the engine itself during the test, so the signature covers exactly
    // the bytes that are then given to the action.
    auto signed_bytes = s.sign(id, signer.id, sign::SignRequest{});
    ASSERT_TRUE(signed_bytes) << engine::to_string(signed_bytes.error());
    const std::string input((*signed_bytes)->begin(), (*signed_bytes)->end());
    EXPECT_EQ(run_action({entry("signed.pdf", input)}, {title_step()}), "A: 1 file done");
    const std::string output = testing::read_file((dir / "signed.pdf").string());
    // A signature covers fixed byte ranges of the file, so the edit may only be appended. The
    // output must be longer than the input and begin with it byte for byte; a full rewrite would
    // fail the second check.
    ASSERT_GT(output.size(), input.size());
    EXPECT_EQ(output.substr(0, input.size()), input);
    // The skip comes after the byte comparison, so that the append-only rule is still tested on
    // machines without pdfsig.
    if (!testing::have_tool("pdfsig")) GTEST_SKIP() << "pdfsig is not available";
    const std::string shown = testing::command_output("pdfsig '" + (dir / "signed.pdf").string() + "' 2>&1");
    EXPECT_NE(shown.find("Signature is Valid."), std::string::npos) << shown;
}

// Flattening the signature field away keeps the signed file as the output's first bytes, and the
// run's summary names the signature, in the words the tools' action run gives.
TEST_F(Jobs, ActionThatFlattensASignatureNamesItInTheSummary) {
    const sign::test::TestId& signer = sign::test::test_id("p256");
    engine::Session s;
    const engine::DocId id = *s.open("signed.pdf", std::nullopt, testing::shared(pages_pdf(1, true)), std::nullopt);
    auto signed_bytes = s.sign(id, signer.id, sign::SignRequest{});
    ASSERT_TRUE(signed_bytes) << engine::to_string(signed_bytes.error());
    const std::string input((*signed_bytes)->begin(), (*signed_bytes)->end());
    const std::string summary =
        run_action({entry("signed.pdf", input)}, {*engine::ActionStep::from_key("flatten_fields", "")});
    // The expected start stops at the opening quote of the field name, and the next check resumes
    // at the closing one. The name the signing step gave the field is thus left out of the
    // comparison.
    const std::string named = "A: 1 file done; signed.pdf: the edit removes the signature in field \"";
    EXPECT_EQ(summary.substr(0, named.size()), named) << summary;
    EXPECT_NE(summary.find("\"; the file it signed stays the first part of this one"), std::string::npos) << summary;
    const std::string output = testing::read_file((dir / "signed.pdf").string());
    ASSERT_GT(output.size(), input.size());
    EXPECT_EQ(output.substr(0, input.size()), input);
}

TEST_F(Jobs, ProducedNamesKeepOneLastComponent) {
    struct Case {
        std::string name, written;
    };
    // Folder parts are dropped, and a name with no usable last component becomes document.pdf. The
    // last case passes the length 7 explicitly, because a string built from the literal alone
    // would end at the null byte and hold just "a"; the expected name is the same text with the
    // null removed.
    for (const Case& c : {Case{"../../escape.pdf", "escape.pdf"}, Case{"", "document.pdf"}, Case{".", "document.pdf"},
                          Case{"sub/..", "document.pdf"}, Case{std::string("a\0b.pdf", 7), "ab.pdf"}}) {
        // An empty step list is a valid action: the file is opened and written under its produced
        // name.
        EXPECT_EQ(run_action({entry(c.name, pages_pdf(1))}, {}), "A: 1 file done") << c.name;
        EXPECT_TRUE(fs::exists(dir / c.written)) << c.name;
        // Three of the cases expect document.pdf. Without this removal, a file left by one of them
        // would let the next pass although it wrote nothing.
        fs::remove(dir / c.written);
    }
    // The third argument is the fallback name, used when the second has no usable last component,
    // as with "..". A slash at the end of the folder is not doubled.
    EXPECT_EQ(files::output_path("/f", "a/b.pdf", "x"), "/f/b.pdf");
    EXPECT_EQ(files::output_path("/f/", "..", "x"), "/f/x");
    // The result is an error if there is one, so a false value means the file was written. The
    // name loses its "../" and lands inside the folder, not in its parent.
    ASSERT_FALSE(jobs::write_export_file(folder(), "../up.txt", {}));
    EXPECT_TRUE(fs::exists(dir / "up.txt"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "up.txt"));
}

TEST_F(Jobs, ExportsPageImagesUnderTheirPageNumbers) {
    jobs::ExportJobInput input;
    input.kind = ExportKind::Image;
    // Page indices start at 0, the names in the output at 1: indices 0 and 2 become report_page_1
    // and report_page_3, and nothing is written for the page between them.
    input.pages = {0, 2};
    input.base_name = "report";
    input.bytes = testing::shared(pages_pdf(3, true));
    input.format = engine::ImageFormat::Jpeg;
    // At 36 dots per inch a point is half a pixel, so the 200-point pages come out about 100
    // pixels wide, which keeps the rendering short.
    input.dpi = 36;
    const jobs::JobProgressState done = run_export(input);
    EXPECT_EQ(done.text, "Exported 2 images to the folder");
    EXPECT_EQ(done.current, 2u);
    EXPECT_EQ(done.total, 2u);
    for (const char* name : {"report_page_1.jpg", "report_page_3.jpg"}) {
        const std::string jpeg = testing::read_file((dir / name).string());
        ASSERT_GE(jpeg.size(), 2u) << name;
        // FF D8 is the marker that opens a JPEG file, so this checks the encoding itself and not
        // just the extension.
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8") << name;
    }
    EXPECT_FALSE(fs::exists(dir / "report_page_2.jpg"));

    // Nothing to export: both counts 0.
    input.pages = {};
    const jobs::JobProgressState empty = run_export(input);
    EXPECT_EQ(empty.text, "Exported 0 images to the folder");
    EXPECT_EQ(empty.total, 0u);
}

TEST_F(Jobs, AWriteErrorStopsTheExportNamingTheFile) {
    // Writing a file over a directory fails whatever the user's permissions are, which makes the
    // second of three images fail predictably.
    fs::create_directory(dir / "report_page_2.png");  // a folder where the second image goes
    jobs::ExportJobInput input;
    input.kind = ExportKind::Image;
    input.pages = {0, 1, 2};
    input.base_name = "report";
    input.bytes = testing::shared(pages_pdf(3));
    input.dpi = 36;
    const jobs::JobProgressState done = run_export(input);
    // Needed before the dereferences below; without it a worker that left no message would crash
    // the test instead of failing it.
    ASSERT_TRUE(done.text);
    EXPECT_TRUE(done.text->starts_with("Export stopped: report_page_2.png: ")) << *done.text;
    EXPECT_TRUE(done.text->ends_with(" to the folder")) << *done.text;
    // What was written before the error stays, and pages after it are not attempted.
    EXPECT_TRUE(fs::exists(dir / "report_page_1.png"));
    EXPECT_FALSE(fs::exists(dir / "report_page_3.png"));
    // A stopped export still reports its full count, 3 of 3, although a single image was written.
    // The count says that the job is over; the text says how it went.
    EXPECT_EQ(done.current, 3u);
}

TEST_F(Jobs, ExportsEmbeddedImagesNumberedAcrossTheExport) {
    jobs::ExportJobInput input;
    input.kind = ExportKind::AllImages;
    input.pages = {0, 1, 2, 3};
    input.base_name = "report";
    input.bytes = testing::shared(images_pdf());
    const jobs::JobProgressState done = run_export(input);
    // Four pages with three images each make 12. The image number runs on across pages, so the
    // last image of page 4 is 0012 and not 0003, while the page number in the name follows the
    // page.
    EXPECT_EQ(done.text, "Exported 12 images to the folder");
    EXPECT_TRUE(fs::exists(dir / "report_Page_1_Image_0001.png"));
    EXPECT_TRUE(fs::exists(dir / "report_Page_4_Image_0012.png"));
    EXPECT_FALSE(fs::exists(dir / "report_Page_4_Image_0013.png"));
}

TEST_F(Jobs, ExportsPageText) {
    jobs::ExportJobInput input;
    input.kind = ExportKind::Text;
    // Index 1 is the second page, so its text is "Page 2". The text goes to a single file named
    // after the base name, with no page number.
    input.pages = {1};
    input.base_name = "notes";
    input.bytes = testing::shared(pages_pdf(2, true));
    EXPECT_EQ(run_export(input).text, "Exported the text of 1 page to the folder");
    EXPECT_NE(testing::read_file((dir / "notes.txt").string()).find("Page 2"), std::string::npos);
}

// A recogniser that finds one word on every page and counts its calls.
struct FakeRecognizer {
    // Called inside the recogniser, after the count goes up and before the word is returned. Tests
    // use it to act at an exact moment of a run: to cancel during the second page, or to hold the
    // worker until the document has changed.
    std::function<void(std::size_t)> on_call;
    std::size_t calls = 0;
    // The returned function keeps a pointer to this object, as does the one from `source`. The
    // fake must therefore stay alive and in place until the worker using it has finished.
    engine::Recognize recognize() {
        return [this](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t)
                   -> std::expected<std::vector<ocr::Line>, ocr::Error> {
            ++calls;
            if (on_call) on_call(calls);
            return std::vector<ocr::Line>{{ocr::Word{"Hi", 10, 10, 50, 30}}};
        };
    }
    // The form in which jobs ask for a recogniser: a call that yields either the recogniser or an
    // error text. Tests of missing models pass a function returning the error instead.
    RecognizerSource source() {
        return [this] { return std::expected<engine::Recognize, std::string>(recognize()); };
    }
};

TEST_F(Jobs, CancellingTheDocumentRecognitionKeepsThePagesDone) {
    engine::Session s;
    const engine::DocId id = *s.open("five.pdf", std::nullopt, testing::shared(pages_pdf(5)), std::nullopt);
    auto job = engine::prepare_recognition(s, id, {}, {"en", 72, true});
    ASSERT_TRUE(job);
    auto run = std::make_shared<ocr_ui::RecognitionRun>(ocr_ui::RecognitionRunState{{}, 0, 5, false});
    FakeRecognizer fake;
    // The cancel flag is set while page 2 is being recognised. That page is still finished and
    // kept, which gives two results of five.
    fake.on_call = [&](std::size_t calls) {
        if (calls == 2) run->with([](ocr_ui::RecognitionRunState& st) { st.cancel = true; });
    };
    ocr_ui::recognition_worker({*job, run, fake.source()});
    const ocr_ui::RecognitionRunState state = *run->with([](ocr_ui::RecognitionRunState& st) { return st; });
    // The outcome holds either the list of results or an error text, so the type is tested before
    // it is read. A cancelled run counts as a success with fewer results.
    const auto* results = std::get_if<std::vector<engine::RecognitionResult>>(&state.outcome);
    ASSERT_TRUE(results);
    EXPECT_EQ(results->size(), 2u);
    // As with exports, the final count is the total, 5 of 5, even though two pages were
    // recognised.
    EXPECT_EQ(state.done, 5u);
    EXPECT_EQ(state.total, 5u);

    // The same prepared job with a source that cannot supply a recogniser: its error text becomes
    // the outcome unchanged.
    auto failed = std::make_shared<ocr_ui::RecognitionRun>();
    ocr_ui::recognition_worker({*job, failed, [] { return std::expected<engine::Recognize, std::string>(std::unexpected("no models")); }});
    const ocr_ui::RecognitionOutcome outcome = *failed->with([](ocr_ui::RecognitionRunState& st) { return st.outcome; });
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "no models");
}

// The action and recognition jobs over the corpus's signed files, intact and with a damaged last
// update, into a folder of their own and onto their inputs: each file is refused with its target as
// it was, or written with the signed file as its first bytes and its valid signatures valid.
TEST_F(Jobs, JobsOverSignedFilesKeepTheSignaturesOrRefuse) {
    const auto cases = testing::signed_corpus_cases();
    if (cases.empty()) GTEST_SKIP() << "no signed corpus or no pdfsig";
    FakeRecognizer fake;
    std::size_t refused = 0, kept = 0;
    for (const auto& c : cases) {
        // Four runs for each corpus file: action and recognition, each into an empty place and
        // onto an existing copy of the input. The order of the loops does not matter, since the
        // target is reset at the start of each run.
        for (const bool onto_input : {false, true}) {
            for (const bool recognition : {false, true}) {
                const fs::path target = dir / "out.pdf";
                // Removes what the previous run wrote; removing a file that does not exist is not
                // an error. Without this, a refused run could be judged by an older output.
                fs::remove(target);
                if (onto_input) testing::write_file(target.string(), c.bytes);
                auto run = std::make_shared<actions_ui::ActionRun>(actions_ui::ActionRunState{0, 1, std::nullopt});
                if (recognition)
                    ocr_ui::batch_recognition_worker({{entry("out.pdf", c.bytes)}, "en", 72, false, folder(), run, fake.source()});
                else
                    actions_ui::run_action_worker({{entry("out.pdf", c.bytes)}, "A", {title_step()}, folder(), run});
                const std::string result = run->with([](actions_ui::ActionRunState& s) { return s.result; })->value_or("");
                // The summary is the one sign of a refusal. Each run has one file, so a failed
                // part in it means that this file was refused.
                const bool failed = result.find("; failed: ") != std::string::npos;
                // Returns an empty string when the outcome is acceptable, otherwise a description.
                // The third argument is what the target held beforehand: the input's bytes, or
                // nothing when the target did not exist, so a refusal can be checked to have left
                // it as it was.
                EXPECT_EQ(testing::sweep_failure(c, target.string(), onto_input ? std::optional(c.bytes) : std::nullopt, failed), "")
                    << c.name << (recognition ? ", recognition" : ", action") << (onto_input ? " onto its input" : "") << ": " << result;
                ++(failed ? refused : kept);
            }
        }
    }
    // The first number counts files and the other two count runs, so the last two add up to four
    // times the first: 10 files give 40 runs.
    std::printf("signed jobs: %zu files, %zu kept the signatures, %zu refused\n", cases.size(), kept, refused);
    // Both outcomes have to occur. If the jobs refused everything, or refused nothing, the checks
    // in the loop would have covered one half of the rule.
    EXPECT_GT(kept, 0u);
    EXPECT_GT(refused, 0u);
}

TEST_F(Jobs, BatchRecognition) {
    // Runs the batch worker on this thread and returns its summary. It uses the same record type
    // as the action run, with the number of files read before the list is moved.
    const auto batch = [&](std::vector<FileEntry> files, RecognizerSource source) {
        auto run = std::make_shared<actions_ui::ActionRun>(actions_ui::ActionRunState{0, files.size(), std::nullopt});
        ocr_ui::batch_recognition_worker({std::move(files), "en", 72, true, folder(), run, std::move(source)});
        return run->with([](actions_ui::ActionRunState& s) { return s.result; })->value_or("(none)");
    };
    const std::string missing = "the text recognition models are not installed";
    // Without a recogniser no file is begun, so the reason stands alone after "failed:" with no
    // file name, and nothing is written.
    EXPECT_EQ(batch({entry("a.pdf", pages_pdf(1))},
                    [&] { return std::expected<engine::Recognize, std::string>(std::unexpected(missing)); }),
              "Recognized 0 words in 0 files; failed: " + missing);
    EXPECT_FALSE(fs::exists(dir / "a.pdf"));

    // Every page has text: written unchanged, no words.
    FakeRecognizer fake;
    const std::string texted = pages_pdf(2, true);
    EXPECT_EQ(batch({entry("t.pdf", texted)}, fake.source()), "Recognized 0 words in 1 file");
    // The comparison covers the whole file: with no words to add, the output is the input itself
    // and not a resaved version. The recogniser is not called at all.
    EXPECT_EQ(testing::read_file((dir / "t.pdf").string()), texted);
    EXPECT_EQ(fake.calls, 0u);

    const std::string blank = pages_pdf(2);
    // Two blank pages give one word each. The unreadable second file is listed by name and takes
    // nothing from the count of the first.
    EXPECT_EQ(batch({entry("b.pdf", blank), entry("x.pdf", "junk")}, fake.source()),
              "Recognized 2 words in 1 file; failed: x.pdf: " + not_readable_text("junk"));
    const std::string written = testing::read_file((dir / "b.pdf").string());
    // The recognised text is appended to the original bytes, so the input remains the start of the
    // output.
    EXPECT_EQ(written.substr(0, blank.size()), blank);
    if (testing::have_tool("pdftotext")) {
        EXPECT_NE(testing::command_output("pdftotext '" + (dir / "b.pdf").string() + "' -").find("Hi"), std::string::npos);
    }
}

TEST(JobRecords, ThreadNamesFitTheSystemLimit) {
    // Linux allows 16 bytes for a thread name including the closing null, which leaves 15
    // characters; setting a longer name fails there.
    for (std::string_view name : {kActionThreadName, kBatchRecognitionThreadName, kRecognitionThreadName, kExportThreadName})
        EXPECT_LE(name.size(), 15u) << name;
    EXPECT_EQ(plural(1), "");
    EXPECT_EQ(plural(0), "s");
    EXPECT_EQ(plural(2), "s");
}

TEST(JobRecords, PoisonedRecordsWriteNothing) {
    ocr_ui::RecognitionRun run;
    // An exception thrown inside `with` reaches the caller and leaves the record poisoned, since
    // its state may be half changed. From then on writers have to give up quietly: this is how a
    // worker learns that its record is no longer usable.
    EXPECT_THROW(run.with([](ocr_ui::RecognitionRunState&) { throw std::runtime_error("held"); }), std::runtime_error);
    EXPECT_FALSE(ocr_ui::report_page_progress(run, 1, 2));
    jobs::JobProgress progress;
    EXPECT_THROW(progress.with([](jobs::JobProgressState&) { throw std::runtime_error("held"); }), std::runtime_error);
    // Returns nothing, so the test is that it does not throw on the poisoned record and does not
    // make it usable again.
    jobs::report_job_progress(progress, 3, 1, std::nullopt);
    EXPECT_TRUE(progress.poisoned());
}

// ---- collected every frame ----

class JobFrames : public Jobs {
protected:
    // Declared before `app`, which holds a pointer to it: members are destroyed in reverse order,
    // so the context outlives the app.
    FakeContext context;
    App app;
    void SetUp() override { app.context = &context; }

    // Generous: recognition under a sanitizer on a loaded machine takes well over ten seconds.
    template <typename Done>
    void wait_for(Done done) {
        // Checks every 5 milliseconds up to the deadline. `done` runs once more in the assertion
        // after the loop, so it must still answer true when called again; the polls used here
        // accept that their job is already gone. A failed assertion leaves this helper, not the
        // test that called it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(done());
    }
};

TEST_F(JobFrames, ExportProgressAndItsFinalMessage) {
    app.jobs.export_job = std::make_shared<jobs::JobProgress>();
    app.notice = {"before", 0.0};
    jobs::poll_export(app);
    EXPECT_EQ(app.notice.text, "before");  // no news

    // The total comes before the current count: 3, 1 reads "1 of 3".
    jobs::report_job_progress(*app.jobs.export_job, 3, 1, std::nullopt);
    jobs::poll_export(app);
    EXPECT_EQ(app.notice.text, "Exporting… 1 of 3");

    app.notice = {"before", 0.0};
    jobs::report_job_progress(*app.jobs.export_job, 1, 0, std::nullopt);
    jobs::poll_export(app);
    EXPECT_EQ(app.notice.text, "before");  // one page: no progress shown

    // The final text is shown even for a single page, and taking it is also what clears the job
    // from the app.
    jobs::report_job_progress(*app.jobs.export_job, 1, 1, "Exported 1 image to /out");
    jobs::poll_export(app);
    EXPECT_EQ(app.notice.text, "Exported 1 image to /out");
    EXPECT_FALSE(app.jobs.export_job);

    // Started for real on its thread.
    jobs::ExportJobInput input;
    input.kind = ExportKind::Image;
    input.pages = {0};
    input.base_name = "one";
    input.bytes = testing::shared(pages_pdf(1));
    input.dpi = 36;
    input.folder = folder();
    input.folder_text = "out";
    jobs::start_export(app, input);
    ASSERT_TRUE(app.jobs.export_job);
    // The job leaves the app through the poll, not when the thread ends, so the condition has to
    // poll itself, as the frame does in the running program.
    wait_for([&] {
        jobs::poll_export(app);
        return !app.jobs.export_job;
    });
    EXPECT_EQ(app.notice.text, "Exported 1 image to out");
    EXPECT_TRUE(fs::exists(dir / "one_page_1.png"));
}

TEST_F(JobFrames, ActionRunFromItsStartToItsSummary) {
    const SavedAction action{"Title", "", {title_step()}, false};
    context.pick = std::nullopt;  // folder dialog cancelled: nothing starts
    // The dialog is recorded even though it is cancelled, so the request for a folder can be
    // checked while no run exists.
    actions_ui::spawn_action_run(app, action, {entry("a.pdf", pages_pdf(1))});
    EXPECT_FALSE(app.jobs.action_run);
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].title, "Choose a folder for the results");
    EXPECT_EQ(context.asked[0].mode, FileDialogOptions::Mode::Folder);

    context.pick = folder();
    actions_ui::spawn_action_run(app, action, {entry("a.pdf", pages_pdf(1)), entry("b.pdf", pages_pdf(1))});
    ASSERT_TRUE(app.jobs.action_run);
    // The first run is still held by the app, so this one is turned down. The check below that
    // c.pdf does not exist shows that it was dropped and not queued.
    actions_ui::spawn_action_run(app, action, {entry("c.pdf", pages_pdf(1))});
    EXPECT_EQ(app.notice.text, "An action is already running");
    wait_for([&] {
        actions_ui::poll_action_run(app);
        return !app.jobs.action_run;
    });
    EXPECT_EQ(app.notice.text, "Title: 2 files done");
    EXPECT_TRUE(fs::exists(dir / "b.pdf"));
    EXPECT_FALSE(fs::exists(dir / "c.pdf"));

    // Progress while it runs.
    app.jobs.action_run = std::make_shared<actions_ui::ActionRun>(actions_ui::ActionRunState{1, 3, std::nullopt});
    actions_ui::poll_action_run(app);
    EXPECT_EQ(app.notice.text, "Running action… file 2 of 3");
}

TEST_F(JobFrames, RecognitionOfTheOpenDocumentIsAppliedWhenCollected) {
    ASSERT_TRUE(app.open_bytes("scan.pdf", std::nullopt, testing::shared(pages_pdf(3))));
    FakeRecognizer fake;
    // Set on the session before the start, so the run uses the fake and needs no installed models.
    app.session.hooks.recognizer = fake.source();
    ocr_ui::spawn_recognition(app);
    ASSERT_TRUE(app.jobs.recognition);
    ocr_ui::spawn_recognition(app);
    EXPECT_EQ(app.notice.text, "Text recognition is already running");
    wait_for([&] {
        ocr_ui::poll_recognition(app);
        return !app.jobs.recognition;
    });
    EXPECT_EQ(app.notice.text, "Recognized 3 words on 3 pages");
    // The worker produces results, and the edit is made when they are collected. Three pages
    // become one undo step, and the document counts as changed.
    const engine::OpenDocument& doc = *app.session.find(app.tabs[0].doc);
    EXPECT_TRUE(doc.dirty());
    EXPECT_EQ(doc.edit_state()->undo.back().label, "Recognize text");

    // The batch over files, with its folder asked for.
    context.pick = folder();
    ocr_ui::spawn_batch_recognition(app, {entry("b.pdf", pages_pdf(1))});
    ASSERT_TRUE(app.jobs.batch_recognition);
    EXPECT_EQ(context.asked.back().title, "Choose a folder for the searchable files");
    wait_for([&] {
        ocr_ui::poll_recognition(app);
        return !app.jobs.batch_recognition;
    });
    EXPECT_EQ(app.notice.text, "Recognized 1 words in 1 file");

    // The command asks for several files, then for the folder, and starts the same batch.
    const std::string chosen = (std::filesystem::path(folder()) / "chosen.pdf").string();
    testing::write_file(chosen, pages_pdf(2));
    context.picks = std::vector<std::string>{chosen};
    ASSERT_TRUE(app.run_command("ocr.recognize_batch"));
    // The two newest requests are the file dialog, which allows several files, and then the folder
    // dialog; their order is part of the check.
    EXPECT_TRUE(context.asked[context.asked.size() - 2].several);
    EXPECT_EQ(context.asked.back().title, "Choose a folder for the searchable files");
    ASSERT_TRUE(app.jobs.batch_recognition);
    wait_for([&] {
        ocr_ui::poll_recognition(app);
        return !app.jobs.batch_recognition;
    });
    EXPECT_EQ(app.notice.text, "Recognized 2 words in 1 file");
}

TEST_F(JobFrames, TheFrameCollectsEveryJob) {
    ImGuiContext* toolkit = ImGui::CreateContext();
    Frame frame{context};
    app.jobs.export_job = std::make_shared<jobs::JobProgress>();
    jobs::report_job_progress(*app.jobs.export_job, 2, 2, "Exported 2 images to x");
    // A run of 0 files at position 0 is the lowest case of the progress text, which reads "file 1
    // of 1" and not "1 of 0".
    app.jobs.action_run = std::make_shared<actions_ui::ActionRun>(actions_ui::ActionRunState{0, 0, std::nullopt});
    app.frame_logic(frame);
    EXPECT_FALSE(app.jobs.export_job);
    EXPECT_EQ(app.notice.text, "Running action… file 1 of 1");  // the action run is polled after the export
    // Ends the run by hand, with no thread involved: a result in the record is what tells the poll
    // that the run is over.
    app.jobs.action_run->with([](actions_ui::ActionRunState& s) { s.result = "A: 0 files done"; });
    app.frame_logic(frame);
    EXPECT_FALSE(app.jobs.action_run);
    EXPECT_EQ(app.notice.text, "A: 0 files done");
    ImGui::DestroyContext(toolkit);
}

TEST_F(JobFrames, TabsTakeTheirFinishedPageWork) {
    ASSERT_TRUE(app.open_bytes("two.pdf", std::nullopt, testing::shared(pages_pdf(2, true))));
    DocView& tab = app.tabs[0];
    const engine::OpenDocument& doc = *app.session.find(tab.doc);
    render::PageJob text;
    text.page_index = 1;
    text.kind = render::JobKind::Text;
    render::PageJob picture;
    picture.page_index = 0;
    picture.kind = render::JobKind::Render;
    // The request number comes back as the key of the finished texture, which ties the picture to
    // the request it answers.
    picture.request = 7;
    render::PageJob missing = text;
    // Page index 5 does not exist in a document of two pages. Such a job must also leave the list
    // of submitted requests, or the tab would wait for it for ever; it ends up among the pages
    // without text.
    missing.page_index = 5;
    // The tab's list must match what is submitted: polling removes entries as their results
    // arrive, and the wait below ends when the list is empty.
    tab.submitted_requests = {text, picture, missing};
    doc.render_handle().submit(tab.submitted_requests);
    const int repaints = context.repaints;
    wait_for([&] {
        tab.poll_page_work(context, doc);
        return tab.submitted_requests.empty();
    });
    ASSERT_TRUE(tab.page_text.contains(1));
    EXPECT_NE(tab.page_text[1]->range_text(0, 6).find("Page"), std::string::npos);
    ASSERT_TRUE(tab.textures.contains(0));
    EXPECT_EQ(tab.textures[0].key, 7u);
    EXPECT_GT(tab.textures[0].texture.width(), 0);
    EXPECT_TRUE(tab.text_unavailable.contains(5));
    EXPECT_GT(context.repaints, repaints);
}

TEST_F(JobFrames, TextsTakenByTheTabAreSearched) {
    // Texts the tab takes itself, not through the canvas, count in an open search too.
    ASSERT_TRUE(app.open_bytes("four.pdf", std::nullopt, testing::shared(pages_pdf(4, true))));
    DocView& tab = app.tabs[0];
    const engine::OpenDocument& doc = *app.session.find(tab.doc);
    // The search starts with page index 2 in view and before any text has arrived. Each page holds
    // "Page" once, so four hits are expected, and the current one must be on page 2 and not on the
    // first page found.
    tab.current_page = 2;
    tab.open_find();
    tab.find->query = "Page";
    tab.start_search();
    for (std::uint64_t page = 0; page < 4; ++page) {
        render::PageJob text;
        text.page_index = page;
        text.kind = render::JobKind::Text;
        tab.submitted_requests.push_back(text);
    }
    doc.render_handle().submit(tab.submitted_requests);
    wait_for([&] {
        tab.poll_page_work(context, doc);
        return tab.submitted_requests.empty();
    });
    ASSERT_EQ(tab.find->hits.size(), 4u);
    ASSERT_TRUE(tab.find->current);
    EXPECT_EQ(tab.find->hits[*tab.find->current].page, 2u);
}

TEST(ExportStart, BaseNames) {
    // One ending is removed, in all lower or all upper case: "a.pdf.pdf" keeps its first one and
    // "Report.Pdf" is left whole. A name that is nothing but the ending becomes empty.
    for (auto [name, base] : {std::pair{"R.PDF", "R"}, {"a.pdf.pdf", "a.pdf"}, {"Report.Pdf", "Report.Pdf"},
                              {"Report.pdf", "Report"}, {".pdf", ""}, {"plain", "plain"}})
        EXPECT_EQ(files::base_name(name), base) << name;
}

TEST_F(JobFrames, ExportStartsFromTheDialogSettings) {
    export_ui::ExportSettings settings;
    context.pick = folder();
    jobs::begin_export(app, ExportKind::Image, settings);  // no document: nothing
    EXPECT_FALSE(app.jobs.export_job);
    EXPECT_TRUE(context.asked.empty());

    ASSERT_TRUE(app.open_bytes("Report.pdf", std::nullopt, testing::shared(pages_pdf(4, true))));
    const engine::OpenDocument& doc = *app.session.find(app.tabs[0].doc);
    // The dialog's range is 1-based and includes both ends, so 2 to 3 becomes the page indices 1
    // and 2.
    settings.range = {2, 3, engine::PageParity::All, false};
    settings.resolution = 36;
    const auto input = jobs::export_job_input(app, ExportKind::Image, settings);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->bytes.get(), doc.bytes().get());  // shared, not copied
    EXPECT_EQ(input->base_name, "Report");
    EXPECT_EQ(input->pages, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(input->dpi, 36);

    context.pick = std::nullopt;  // picker cancelled: no job, no notice
    app.notice = {"before", 0.0};
    jobs::begin_export(app, ExportKind::Image, settings);
    EXPECT_FALSE(app.jobs.export_job);
    EXPECT_EQ(app.notice.text, "before");
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].title, "Choose a folder for the exported files");
    EXPECT_EQ(context.asked[0].mode, FileDialogOptions::Mode::Folder);

    context.pick = folder();
    jobs::begin_export(app, ExportKind::Image, settings);
    ASSERT_TRUE(app.jobs.export_job);
    // Holds the first record while the app moves on to the second. The first worker keeps writing
    // to it, so its result can still be followed after the app has let go.
    const std::shared_ptr<jobs::JobProgress> first = app.jobs.export_job;
    export_ui::ExportSettings none = settings;
    // A range that ends before it starts selects no pages, so this export is valid and has a total
    // of 0.
    none.range = {3, 2, engine::PageParity::All, false};
    jobs::begin_export(app, ExportKind::Image, none);  // replaces the shown progress
    ASSERT_TRUE(app.jobs.export_job);
    EXPECT_NE(app.jobs.export_job, first);
    EXPECT_EQ(app.jobs.export_job->with([](jobs::JobProgressState& s) { return s.total; }), 0u);
    // A poisoned record has no state to give; `value_or(true)` then ends the wait at once instead
    // of running to the deadline.
    wait_for([&] { return first->with([](jobs::JobProgressState& s) { return s.text.has_value(); }).value_or(true); });
    EXPECT_EQ(first->with([](jobs::JobProgressState& s) { return s.text; })->value_or(""),
              "Exported 2 images to " + folder());
    EXPECT_TRUE(fs::exists(dir / "Report_page_2.png"));
    EXPECT_TRUE(fs::exists(dir / "Report_page_3.png"));
    EXPECT_FALSE(fs::exists(dir / "Report_page_1.png"));
    // The app collects just the second export. The first one's files are on disk, but its message
    // does not reach the notice.
    wait_for([&] {
        jobs::poll_export(app);
        return !app.jobs.export_job;
    });
    EXPECT_EQ(app.notice.text, "Exported 0 images to " + folder());
}

TEST(OptimizeRun, Summary) {
    struct Case {
        std::uint64_t resampled, recompressed;
        std::vector<redact::HiddenItem> removed;
        std::string summary;
    };
    using redact::HiddenCategory;
    // Resampled and recompressed images are added up, 1 + 2 giving 3, and so are the removed items
    // of the different categories. A part whose sum is 0 is left out, and with both at 0 the
    // summary is empty.
    const Case cases[] = {
        {0, 0, {}, ""},
        {1, 0, {{HiddenCategory::Metadata, 2}}, "; 1 image optimized, 2 items discarded"},
        {1, 2, {}, "; 3 images optimized"},
        {0, 0, {{HiddenCategory::Metadata, 0}, {HiddenCategory::Attachments, 1}}, "; 1 item discarded"},
    };
    for (const Case& c : cases) {
        engine::ReductionReport report;
        report.summary.images_resampled = c.resampled;
        report.summary.images_recompressed = c.recompressed;
        report.removed = c.removed;
        EXPECT_EQ(tools::optimize_summary(report), c.summary);
    }
}

TEST_F(Jobs, OptimizedCopyOfAnOpenDocument) {
    engine::Session s;
    const engine::DocId plain = *s.open("p.pdf", std::nullopt, testing::shared(pages_pdf(1, true)), std::nullopt);
    const auto copy = tools::optimized_copy(s, plain, {});
    ASSERT_TRUE(copy) << engine::to_string(copy.error());
    EXPECT_EQ(copy->note, "");
    ASSERT_TRUE(copy->bytes);
    const std::string out = (dir / "optimized.pdf").string();
    ASSERT_TRUE(cos::write_file(out, {cos::ByteView(*copy->bytes)}));
    if (testing::have_tool("qpdf")) {
        EXPECT_EQ(testing::run_status("qpdf --check '" + out + "'"), 0);
    }
    // A number this session has not handed out: the result is an error, not a copy.
    EXPECT_FALSE(tools::optimized_copy(s, plain + 7, {}).has_value());

    App app;
    tools::run_optimize(app, {});  // no document: nothing
    EXPECT_FALSE(app.notice.text);
}

TEST(WordBoxes, PlacedAsTheEngineDoesLineByLine) {
    const std::vector<ocr::Line> lines{{ocr::Word{"a", 10, 20, 50, 40}, ocr::Word{"b", 60, 20, 90, 40}},
                                       {ocr::Word{"c", 0, 100, 30, 120}}};
    for (std::uint16_t rotation : {0, 90, 180, 270, 45}) {
        render::PageInfo page;
        // The box does not start at the origin, so a placement that forgets to add its corner
        // would show up. It measures 200 by 300 points.
        page.box = {10, 20, 210, 320};
        // The size is the one shown on screen, so width and height change places for a quarter
        // turn. The 45 in the list is no quarter turn and keeps the upright size; there too the
        // two calculations have to agree.
        page.size = rotation == 90 || rotation == 270 ? std::array<float, 2>{300, 200} : std::array<float, 2>{200, 300};
        page.rotation = rotation;
        ocr_ui::WordBoxes boxes(page, 400, lines);
        std::vector<std::string> texts;
        for (const ocr::Line& line : lines)
            for (const ocr::Word& word : line) {
                const auto box = boxes.next();
                ASSERT_TRUE(box);
                const engine::RecognizedWord placed = engine::place_word(word, page, 400);
                EXPECT_EQ(box->text, word.text);
                // Compared exactly and without tolerance: the boxes must follow the same
                // arithmetic as the engine's placement, so a change to one of them needs the same
                // change in the other.
                EXPECT_EQ(box->x, placed.origin[0]) << rotation;
                EXPECT_EQ(box->y, placed.origin[1]) << rotation;
                EXPECT_EQ(box->ux, placed.x_axis[0]) << rotation;
                EXPECT_EQ(box->uy, placed.x_axis[1]) << rotation;
                EXPECT_EQ(box->vx, placed.y_axis[0]) << rotation;
                EXPECT_EQ(box->vy, placed.y_axis[1]) << rotation;
            }
        // After the last word of the last line there is nothing more, and the line boundaries in
        // between are not reported.
        EXPECT_FALSE(boxes.next());
    }

    // At 90 degrees the text runs up the unrotated page and its top lies towards smaller x.
    render::PageInfo turned;
    turned.box = {0, 0, 200, 300};
    turned.size = {300, 200};
    turned.rotation = 90;
    const std::vector<ocr::Line> one{{ocr::Word{"w", 30, 40, 90, 70}}};
    const auto box = ocr_ui::WordBoxes(turned, 300, one).next();  // 1 pixel a point
    ASSERT_TRUE(box);
    EXPECT_DOUBLE_EQ(box->ux, 0);
    // The word spans 30 to 90 across a picture 300 pixels wide, a fifth of it, and so 60 points
    // along the page. The tolerance allows for single-precision rounding.
    EXPECT_NEAR(box->uy, 300 * (90.0 / 300 - 30.0 / 300), 1e-3);
    EXPECT_LT(box->vx, 0);
    EXPECT_DOUBLE_EQ(box->vy, 0);

    // A page shown 0 wide divides by 0.001, not 0.
    render::PageInfo flat;
    flat.box = {0, 0, 100, 100};
    flat.size = {0, 100};
    const auto thin = ocr_ui::WordBoxes(flat, 1, one).next();
    ASSERT_TRUE(thin);
    EXPECT_TRUE(std::isfinite(thin->x) && std::isfinite(thin->ux) && std::isfinite(thin->vy));

    EXPECT_FALSE(ocr_ui::WordBoxes(flat, 1, {}).next());
}

TEST_F(JobFrames, RecognitionNotices) {
    // Runs recognition in a new app, so that no open document, undo step or notice carries over
    // between cases, and returns the final notice. The options are copied from the fixture's app,
    // which the test changes between calls. It uses EXPECT, because ASSERT cannot be used in a
    // function that returns a value.
    const auto recognize_all = [&](const std::string& pdf, engine::Recognize recognize) {
        App fresh;
        fresh.context = &context;
        EXPECT_TRUE(fresh.open_bytes("d.pdf", std::nullopt, testing::shared(pdf)));
        fresh.session.hooks.recognizer = [recognize] { return std::expected<engine::Recognize, std::string>(recognize); };
        fresh.tools.ocr_options = app.tools.ocr_options;
        ocr_ui::spawn_recognition(fresh);
        // Started: still running, or a worker quicker than the start's own poll already done.
        EXPECT_TRUE(fresh.jobs.recognition || fresh.notice.text);
        wait_for([&] {
            ocr_ui::poll_recognition(fresh);
            return !fresh.jobs.recognition;
        });
        return fresh.notice.text.value_or("(none)");
    };
    FakeRecognizer fake;
    EXPECT_EQ(recognize_all(pages_pdf(3, true), fake.recognize()), "Recognized 0 words on 0 pages; 3 pages already had text");
    app.tools.ocr_options.pages = ocr_ui::PageChoice::Current;
    EXPECT_EQ(recognize_all(pages_pdf(2), fake.recognize()), "Recognized 1 word on 1 page");

    app.tools.ocr_options.pages = ocr_ui::PageChoice::Range;
    app.tools.ocr_options.from_page = 0;  // counts as page 1
    app.tools.ocr_options.to_page = 2;
    EXPECT_EQ(recognize_all(pages_pdf(4), fake.recognize()), "Recognized 2 words on 2 pages");

    // A page that fails is listed, not counted as having text.
    app.tools.ocr_options.pages = ocr_ui::PageChoice::All;
    std::size_t calls = 0;
    const engine::Recognize second_fails = [&calls](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t)
        -> std::expected<std::vector<ocr::Line>, ocr::Error> {
        // Pages are recognised in order, so the second call is page 2. The run goes on to page 3,
        // which gives two words on two pages and one failure.
        if (++calls == 2) return std::unexpected(ocr::Error{ocr::Error::Kind::Failed, "", "too dark"});
        return std::vector<ocr::Line>{{ocr::Word{"Hi", 10, 10, 50, 30}}};
    };
    const std::string failed = ocr::to_string(ocr::Error{ocr::Error::Kind::Failed, "", "too dark"});
    EXPECT_EQ(recognize_all(pages_pdf(3), second_fails), "Recognized 2 words on 2 pages; failed: page 2: " + failed);
}

TEST_F(JobFrames, RecognitionProgressKeepsItsDisplayTime) {
    app.jobs.recognition = std::make_shared<ocr_ui::RecognitionRun>(ocr_ui::RecognitionRunState{{}, 1, 3, false});
    ocr_ui::poll_recognition(app);
    EXPECT_EQ(app.notice.text, "Recognizing text… page 2 of 3");
    // A marker value: if the poll posted the same text again, the time would go back to 0. Keeping
    // 5 shows that unchanged progress leaves the notice alone, while the new page further down
    // starts its time afresh.
    app.notice.shown_at = 5;
    ocr_ui::poll_recognition(app);
    EXPECT_EQ(app.notice.shown_at, 5);
    app.jobs.recognition->with([](ocr_ui::RecognitionRunState& s) { s.done = 2; });
    ocr_ui::poll_recognition(app);
    EXPECT_EQ(app.notice.text, "Recognizing text… page 3 of 3");
    EXPECT_EQ(app.notice.shown_at, 0);
}

TEST_F(JobFrames, RecognitionOfAReadOnlyDocumentPostsItsReason) {
    // The hook has to be in place before the document is opened. It makes loading fail, yet
    // opening still succeeds: the document is there to look at, with a reason why it cannot be
    // edited.
    app.session.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    ASSERT_TRUE(app.open_bytes("r.pdf", std::nullopt, testing::shared(pages_pdf(1))));
    const auto& reason = app.session.find(app.tabs[0].doc)->read_only_reason();
    ASSERT_TRUE(reason);
    ocr_ui::spawn_recognition(app);
    EXPECT_FALSE(app.jobs.recognition);
    EXPECT_EQ(app.notice.text, *reason);
}

TEST_F(JobFrames, PagesChangedDuringRecognitionGetNothing) {
    ASSERT_TRUE(app.open_bytes("scan.pdf", std::nullopt, testing::shared(pages_pdf(3))));
    std::atomic<bool> go{false};
    FakeRecognizer fake;
    // Holds the worker inside its first page until the page deletion below is done, so the change
    // is certain to fall within the run. `go` is atomic because one thread writes it while another
    // reads it.
    fake.on_call = [&](std::size_t) {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    app.session.hooks.recognizer = fake.source();
    ocr_ui::spawn_recognition(app);
    ASSERT_TRUE(app.jobs.recognition);
    ASSERT_TRUE(app.apply_edit(engine::DeletePages{{0}}));
    go = true;
    wait_for([&] {
        ocr_ui::poll_recognition(app);
        return !app.jobs.recognition;
    });
    EXPECT_EQ(app.notice.text, "The pages changed while their text was being recognized; run text recognition again");
    const engine::OpenDocument& doc = *app.session.find(app.tabs[0].doc);
    // The deletion is the one undo step. The results were computed for pages that have since
    // moved, so they are dropped as a whole and not applied to the pages that remain.
    EXPECT_EQ(doc.edit_state()->undo.size(), 1u);
    EXPECT_NE(doc.edit_state()->undo.back().label, "Recognize text");

    // Turning a page counts as a change too; an unrelated edit does not.
    ocr_ui::PageSnapshot before = ocr_ui::page_snapshot(doc);
    EXPECT_TRUE(ocr_ui::same_pages(before, ocr_ui::page_snapshot(doc)));
    ASSERT_TRUE(app.apply_edit(engine::RotatePages{{1}, 90}));
    EXPECT_FALSE(ocr_ui::same_pages(before, ocr_ui::page_snapshot(*app.session.find(app.tabs[0].doc))));
    // The snapshot is taken again after the rotation; against the old one, the move below would
    // differ in any case and prove nothing.
    before = ocr_ui::page_snapshot(*app.session.find(app.tabs[0].doc));
    ASSERT_TRUE(app.apply_edit(engine::MovePages{{1}, 0}));
    EXPECT_FALSE(ocr_ui::same_pages(before, ocr_ui::page_snapshot(*app.session.find(app.tabs[0].doc))));
}

TEST_F(JobFrames, RecognitionWithTheModelsAddsOneUndoStep) {
    if (!ocr::models_available()) GTEST_SKIP() << "the recognition models are not installed";
    // The page is rendered to a grey picture and wrapped in a new PDF, so the words exist only as
    // pixels and have to come from the recognition.
    const auto image = engine::testing::render_gray(engine::testing::text_page_pdf({"Hello World"}), 3.0f);
    ASSERT_TRUE(app.open_bytes("scan.pdf", std::nullopt, testing::shared(engine::testing::scanned_pdf(image))));
    ocr_ui::spawn_recognition(app);
    ASSERT_TRUE(app.jobs.recognition);
    wait_for([&] {
        ocr_ui::poll_recognition(app);
        return !app.jobs.recognition;
    });
    EXPECT_EQ(app.notice.text, "Recognized 2 words on 1 page");
    const engine::OpenDocument& doc = *app.session.find(app.tabs[0].doc);
    ASSERT_EQ(doc.edit_state()->undo.size(), 1u);
    EXPECT_EQ(doc.edit_state()->undo.back().label, "Recognize text");
    auto saved = app.session.save_incremental(app.tabs[0].doc);
    ASSERT_TRUE(saved);
    const std::string out = (dir / "scan.pdf").string();
    ASSERT_TRUE(cos::write_file(out, {cos::ByteView(**saved)}));
    // The notice, the undo step and the save have been checked by now; the skip leaves out just
    // the reading of the saved file by outside programs.
    if (!testing::have_tool("pdftotext") || !testing::have_tool("qpdf")) GTEST_SKIP() << "pdftotext or qpdf is missing";
    EXPECT_NE(testing::command_output("pdftotext '" + out + "' -").find("Hello World"), std::string::npos);
    EXPECT_EQ(testing::run_status("qpdf --check '" + out + "' >/dev/null"), 0);
}

}  // namespace
}  // namespace qw::ui
