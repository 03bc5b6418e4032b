// The bodies of the background jobs and the helpers they share.
#include "core/jobs.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "core/app.hpp"
#include "core/files.hpp"

namespace qw::ui {

namespace {

// Saves the document to the output folder through the engine: the failure text, none when written.
// What the write could not keep goes to `warnings` under the file's name.
std::optional<std::string> save_output(engine::Session& session, engine::DocId id, const std::string& folder,
                                       const std::string& name, engine::SaveMode mode,
                                       std::vector<std::string>* warnings = nullptr) {
    // A failed save returns before any warning is added, so warnings come from written files
    // alone.
    auto saved = session.save_copy(id, files::output_path(folder, name, "document.pdf"), mode);
    if (!saved) return engine::system_text(saved.error());
    if (warnings)
        for (const std::string& warning : engine::save_warnings(*saved))
            warnings->push_back(fmt::format("{}: {}", name, warning));
    return std::nullopt;
}

// Opens a file of a job in `session`: its id, or the failure text.
std::expected<engine::DocId, std::string> open_entry(engine::Session& session, const FileEntry& file) {
    auto id = engine::open_document_guarded(session, file.name, std::nullopt, file.bytes, std::nullopt);
    if (!id) return std::unexpected(render::to_string(id.error()));
    // A document that opens read-only counts as a failure here, with its reason as the text,
    // because the job has to change and save it.
    if (const auto& reason = session.find(*id)->read_only_reason()) return std::unexpected(*reason);
    return *id;
}

void start_file(actions_ui::ActionRun& run, std::uint64_t index) {
    run.with([&](actions_ui::ActionRunState& s) { s.current = index; });
}

// Moves the count to the end however many files failed, and stores the text under the same lock,
// so a reader never sees the text beside an unfinished count.
void finish_run(actions_ui::ActionRun& run, std::string text) {
    run.with([&](actions_ui::ActionRunState& s) {
        s.current = s.total;
        s.result = std::move(text);
    });
}

// A given source takes precedence over the engine's own recognizer. The result may be an error, so
// callers check it before starting on pages.
std::expected<engine::Recognize, std::string> recognizer_of(const RecognizerSource& source) {
    if (source) return source();
    return engine::page_recognizer(engine::Session{});
}

}  // namespace

// True means the thread started, not that the work is done. The thread is detached and cannot be
// joined, so `work` must own or share what it uses, and an exception leaving it would end the
// program.
bool start_job_thread(std::string_view name, std::function<void()> work) {
    try {
        // Linux takes thread names of at most 15 bytes plus the terminator and refuses longer
        // ones, so "action-run-worker" becomes "action-run-work".
        std::thread([name = std::string(name.substr(0, 15)), work = std::move(work)] {
            pthread_setname_np(pthread_self(), name.c_str());
            work();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::string_view plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

// With "Crop: 1 file done" and the failures "a.pdf: x" and "b.pdf: y" this gives "Crop: 1 file
// done; failed: a.pdf: x; b.pdf: y".
std::string failure_summary(std::string first, const std::vector<std::string>& failures) {
    if (failures.empty()) return first;
    return fmt::format("{}; failed: {}", first, fmt::join(failures, "; "));
}

}  // namespace qw::ui

namespace qw::ui::actions_ui {

namespace {

// The failure text of one file, none when its output was written.
std::optional<std::string> work_file(const ActionRunInput& input, const FileEntry& file,
                                     std::vector<std::string>& warnings) {
    // Each file gets its own session, which ends with this function, so no document stays open
    // while the next file is worked on.
    engine::Session session;
    auto opened = open_entry(session, file);
    if (!opened) return opened.error();
    std::vector<std::string> log;
    auto ran = engine::run_action_steps(session, *opened, input.steps, log);
    if (!ran) return std::move(ran.error());
    // Saves the id the steps returned, which need not be the one that was opened.
    return save_output(session, *ran, input.folder, file.name, engine::SaveMode::FullUnlessSigned, &warnings);
}

}  // namespace

// Works through the files in order. A failing file is noted and the next one still runs; the
// result is set once, after the last.
void run_action_worker(ActionRunInput input) {
    std::vector<std::string> failures, warnings;
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < input.files.size(); ++i) {
        start_file(*input.run, i);
        const FileEntry& file = input.files[i];
        // Whatever a step throws, the file fails and the run still ends in a summary.
        const auto worked = engine::guarded_result(
            "action", [&]() -> engine::Result<std::optional<std::string>> { return work_file(input, file, warnings); });
        // Two layers of failure meet here: an error in `worked` is what the guard caught, and a
        // text inside it is what work_file reported. A file counts as done when `worked` holds an
        // empty optional.
        if (auto failed = worked ? *worked : std::optional(engine::to_string(worked.error())))
            failures.push_back(fmt::format("{}: {}", file.name, *failed));
        else
            ++done;
    }
    std::string summary = failure_summary(fmt::format("{}: {} file{} done", input.action, done, plural(done)), failures);
    // Warnings follow the failures and do not lower the count, since their files were written.
    if (!warnings.empty()) summary += fmt::format("; {}", fmt::join(warnings, "; "));
    finish_run(*input.run, std::move(summary));
}

}  // namespace qw::ui::actions_ui

namespace qw::ui::ocr_ui {

namespace {

// The failure text of one file, none when its output was written; adds its words to `words`.
std::optional<std::string> recognize_file(const BatchRecognitionInput& input, const engine::Recognize& recognize,
                                          const FileEntry& file, std::uint64_t& words) {
    engine::Session session;
    auto opened = open_entry(session, file);
    if (!opened) return opened.error();
    const engine::DocId id = *opened;
    const engine::RecognitionOptions options{input.language, input.dpi, input.skip_pages_with_text};
    // The order matters: the job is prepared from the open document, recognition works on that job
    // alone, and its results are then applied to the same document before it is saved.
    const std::optional<engine::RecognitionJob> job = engine::prepare_recognition(session, id, {}, options);
    if (!job) return std::string("the document could not be read");
    const std::vector<engine::RecognitionResult> results = engine::work_recognition_job(*job, recognize);
    auto applied = engine::apply_recognition(session, id, results);
    if (!applied) return engine::to_string(applied.error());
    if (auto failed = save_output(session, id, input.folder, file.name, engine::SaveMode::Incremental)) return failed;
    // Added after the save succeeded, so the summary's words belong to the files it counts as
    // done.
    words += *applied;
    return std::nullopt;
}

}  // namespace

PageSnapshot page_snapshot(const engine::OpenDocument& doc) {
    PageSnapshot snapshot;
    // The ids tell apart pages that look alike by size, such as one page replaced by another of
    // the same box and rotation. Without an edit state `objects` keeps its default.
    if (const auto& state = doc.edit_state()) snapshot.objects = forms::page_ids(state->document);
    snapshot.pages = doc.pages();
    return snapshot;
}

bool same_pages(const PageSnapshot& a, const PageSnapshot& b) {
    // An added or removed page makes the lists unequal as well. Of the page details only box and
    // rotation count; a difference elsewhere in PageInfo is ignored.
    return a.objects == b.objects &&
           std::ranges::equal(a.pages, b.pages, [](const render::PageInfo& x, const render::PageInfo& y) {
               return x.box == y.box && x.rotation == y.rotation;
           });
}

std::optional<WordBox> WordBoxes::next() {
    while (line_ < lines_.size() && word_ >= lines_[line_].size()) {
        ++line_;
        word_ = 0;
    }
    if (line_ >= lines_.size()) return std::nullopt;
    // Words are placed one per call, and the position moves on here, ready for the next call.
    const engine::RecognizedWord placed = engine::place_word(lines_[line_][word_++], page_, raster_width_);
    return WordBox{placed.text,         placed.origin[0],    placed.origin[1], placed.x_axis[0],
                   placed.x_axis[1],    placed.y_axis[0],    placed.y_axis[1]};
}

bool report_page_progress(RecognitionRun& run, std::uint64_t done, std::uint64_t total) {
    // Returns whether to go on. A cancelled run gives false, and so does a poisoned one, where the
    // function is not run and nothing can be recorded.
    return run
        .with([&](RecognitionRunState& s) {
            s.done = done;
            s.total = total;
            return !s.cancel;
        })
        .value_or(false);
}

void batch_recognition_worker(BatchRecognitionInput input) {
    std::vector<std::string> failures;
    std::uint64_t words = 0, done = 0;
    // Made once and used for all files. If that fails no file is opened, and the summary reads
    // "Recognized 0 words in 0 files; failed: " and the reason.
    auto recognize = recognizer_of(input.recognizer);
    if (!recognize) {
        failures.push_back(recognize.error());
    } else {
        for (std::size_t i = 0; i < input.files.size(); ++i) {
            start_file(*input.run, i);
            const FileEntry& file = input.files[i];
            if (auto failed = recognize_file(input, *recognize, file, words))
                failures.push_back(fmt::format("{}: {}", file.name, *failed));
            else
                ++done;
        }
    }
    finish_run(*input.run,
               failure_summary(fmt::format("Recognized {} words in {} file{}", words, done, plural(done)), failures));
}

void recognition_worker(RecognitionInput input) {
    RecognitionOutcome outcome;
    auto recognize = recognizer_of(input.recognizer);
    if (!recognize) {
        outcome = std::move(recognize.error());
    } else {
        RecognitionRun& run = *input.run;
        // The callback records progress and hands the cancel request back to the engine through
        // its return value.
        outcome = engine::work_recognition_job(input.job, *recognize, [&run](std::size_t k, std::size_t m) {
            return report_page_progress(run, k, m);
        });
        const std::uint64_t m = input.job.pages.size();
        report_page_progress(run, m, m);
    }
    // Stored last, after the final progress, so whoever finds an outcome also finds the count
    // complete.
    input.run->with([&](RecognitionRunState& s) { s.outcome = std::move(outcome); });
}

}  // namespace qw::ui::ocr_ui

namespace qw::ui::jobs {

namespace {

std::string_view extension(engine::ImageFormat format) {
    switch (format) {
        case engine::ImageFormat::Png: return "png";
        case engine::ImageFormat::Jpeg: return "jpg";
        case engine::ImageFormat::Tiff: return "tif";
    }
    // Reached only by a value outside the enumeration.
    return "tif";
}

std::string stopped(std::string_view why) { return fmt::format("Export stopped: {}", why); }

// The outcome of the export, before " to {folder}".
std::string export_outcome(const ExportJobInput& in) {
    JobProgress& progress = *in.progress;
    const std::uint64_t pages = in.pages.size();
    switch (in.kind) {
        case ExportKind::Image: {
            render::OpenOptions options;
            if (in.password) options.password = std::make_shared<const std::string>(*in.password);
            render::TextDocument document = render::TextDocument::open(in.bytes, std::move(options));
            for (std::size_t i = 0; i < in.pages.size(); ++i) {
                // Reports the pages finished before this one: four pages give 0 to 3 of 4, and
                // job_worker raises the count to 4.
                report_job_progress(progress, pages, i, std::nullopt);
                const std::uint64_t page = in.pages[i];
                auto image = engine::export_page_image(document, page, in.format, in.jpeg_quality, in.dpi);
                if (!image) return stopped(engine::to_string(image.error()));
                // Page indexes start at 0 and names at 1: base name "report" with page 4 as PNG
                // gives "report_page_5.png".
                const std::string name = fmt::format("{}_page_{}.{}", in.base_name, page + 1, extension(in.format));
                // The first failure ends the export; images written before it stay in the folder.
                if (auto failed = write_export_file(in.folder, name, *image)) return stopped(*failed);
            }
            return fmt::format("Exported {} image{}", pages, plural(pages));
        }
        case ExportKind::Text: {
            // The text comes from one call for all pages, so there is no progress to report in
            // between.
            report_job_progress(progress, pages, 0, std::nullopt);
            render::OpenOptions options;
            if (in.password) options.password = std::make_shared<const std::string>(*in.password);
            render::TextDocument document = render::TextDocument::open(in.bytes, std::move(options));
            auto text = engine::export_text(document, in.pages, in.copying_allowed);
            if (!text) return stopped(engine::to_string(text.error()));
            const auto* data = reinterpret_cast<const std::uint8_t*>(text->data());
            if (auto failed = write_export_file(in.folder, in.base_name + ".txt", {data, text->size()}))
                return stopped(*failed);
            return fmt::format("Exported the text of {} page{}", pages, plural(pages));
        }
        case ExportKind::AllImages: {
            report_job_progress(progress, pages, 0, std::nullopt);
            auto found = engine::export_embedded_images(in.bytes, in.password, in.pages, in.min_side);
            if (!found) return stopped(engine::to_string(found.error()));
            // Runs on across pages. Two images on the first page and one on the third are numbered
            // 0001, 0002 and 0003, the last as "report_Page_3_Image_0003".
            std::uint64_t number = 0;
            for (const create::extract::PageImage& image : found->images) {
                ++number;
                const std::string name = fmt::format("{}_Page_{}_Image_{:04}.{}", in.base_name, image.page + 1, number,
                                                     image.extension);
                if (auto failed = write_export_file(in.folder, name, image.bytes)) return stopped(*failed);
            }
            std::string out = fmt::format("Exported {} image{}", number, plural(number));
            // Images that could not be extracted do not stop the export. They are counted, and the
            // first one's message stands for the rest.
            if (!found->failures.empty())
                out += fmt::format(" ({} not exported: {})", found->failures.size(), found->failures.front().message);
            return out;
        }
    }
    return stopped("unknown export");
}

}  // namespace

void report_job_progress(JobProgress& progress, std::uint64_t total, std::uint64_t current,
                         std::optional<std::string> label) {
    // Replaces the whole progress, so passing no label clears the earlier text. `reported` tells
    // job_worker that the total is a real one.
    progress.with([&](JobProgressState& s) {
        s.total = total;
        s.current = current;
        s.text = std::move(label);
        s.reported = true;
    });
}

std::optional<std::string> write_export_file(const std::string& folder, std::string_view name,
                                             std::span<const std::uint8_t> bytes) {
    // Cleaned here as well as in output_path so that the failure text shows the name actually
    // used.
    const std::string file = proposed_file_name(name, "export");
    auto written = cos::write_file(files::output_path(folder, file, "export"), {bytes});
    if (!written) return fmt::format("{}: {}", file, cos::to_string(written.error()));
    return std::nullopt;
}

void job_worker(ExportJobInput input) {
    const std::string outcome = export_outcome(input);
    input.progress->with([&](JobProgressState& s) {
        if (s.reported) {
            // Fills the count even when the export stopped early, and never lowers it.
            s.current = std::max(s.current, s.total);
        } else {
            // Nothing was reported, as with an unknown kind, so no leftover figures are shown
            // beside the text.
            s.current = 0;
            s.total = 0;
        }
        s.reported = true;
        s.text = fmt::format("{} to {}", outcome, input.folder_text);
    });
}

}  // namespace qw::ui::jobs
