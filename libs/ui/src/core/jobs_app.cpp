// Starting the background jobs from the interface and collecting their progress every frame.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "core/export_start.hpp"
#include "core/files.hpp"
#include "core/jobs.hpp"

namespace qw::ui {

namespace {

// Handed to the context as the delay before the next repaint. Polling happens only when a frame is
// drawn, so this value also bounds how stale a progress notice can get while the user does
// nothing.
constexpr double kProgressRepaint = 0.2;

// Posts the text unless the notice already holds exactly it, so its time is not restarted.
void post_progress(App& app, const std::string& text) {
    // A later message from elsewhere makes the texts differ, so the next poll puts the progress
    // back in its place.
    if (app.notice.text != text) app.post(text);
}

// Keeps frames coming while a job runs. Without it an idle interface would draw no frame, and
// neither progress nor result would be collected. Without a context it does nothing.
void repaint_soon(App& app) {
    if (app.context) app.context->request_repaint_after(kProgressRepaint);
}

// "file {} of {}" numbers: the one being worked, of a total of at least 1.
std::pair<std::uint64_t, std::uint64_t> shown(std::uint64_t current, std::uint64_t total) {
    // The count holds files or pages already begun before this one, hence the added 1: 0 of 3
    // reads "1 of 3". The cap covers a finished run, where 3 of 3 would otherwise read "4 of 3",
    // and an empty one gives "1 of 1".
    const std::uint64_t of = std::max<std::uint64_t>(total, 1);
    return {std::min(of, current + 1), of};
}

// None comes back both without a context and when the picker yields no folder. Callers treat the
// two alike and give up without a notice.
std::optional<std::string> choose_folder(App& app, std::string title) {
    if (!app.context) return std::nullopt;
    FileDialogOptions options;
    options.mode = FileDialogOptions::Mode::Folder;
    options.title = std::move(title);
    return app.context->pick_file(options);
}

constexpr std::string_view kNoThread = "Couldn't start the job: no thread could be started";

// Polls a run over files: its progress as "{label}… file {} of {}", and its summary once there.
void poll_files_run(App& app, std::shared_ptr<actions_ui::ActionRun>& run, std::string_view label) {
    // The handle is taken by reference because resetting it here is what frees the caller's slot
    // in the app's jobs and lets the next run start.
    if (!run) return;
    // The summary is moved out of the record and the numbers copied while the record is locked.
    // Formatting and posting come after, so the worker is not held up by them.
    std::optional<actions_ui::ActionRunState> state = run->with([](actions_ui::ActionRunState& s) {
        return actions_ui::ActionRunState{s.current, s.total, std::exchange(s.result, std::nullopt)};
    });
    // No state means the record could not be read, so nothing more can come from it. The handle is
    // dropped without a notice, which ends the polling and allows a new run.
    if (!state) {
        run.reset();
        return;
    }
    if (state->result) {
        run.reset();
        app.post(std::move(*state->result));
        return;
    }
    const auto [n, of] = shown(state->current, state->total);
    post_progress(app, fmt::format("{}… file {} of {}", label, n, of));
    repaint_soon(app);
}

}  // namespace

}  // namespace qw::ui

namespace qw::ui::actions_ui {

void spawn_action_run(App& app, const SavedAction& action, std::vector<FileEntry> files) {
    // Checked before the folder is asked for, so the user does not choose one for a run that would
    // be refused.
    if (app.jobs.action_run) {
        app.post("An action is already running");
        return;
    }
    std::optional<std::string> folder = choose_folder(app, "Choose a folder for the results");
    if (!folder) return;
    // The file count has to be read here, since the next statement moves the list away.
    auto run = std::make_shared<ActionRun>(ActionRunState{0, files.size(), std::nullopt});
    // The run is copied into the input and not moved: the worker writes to the same record that
    // the interface keeps and polls.
    ActionRunInput input{std::move(files), action.name, action.steps, std::move(*folder), run};
    // The lambda is mutable so that its body can move the input on to the worker, which leaves the
    // callable good for one call only.
    if (!start_job_thread(kActionThreadName, [input = std::move(input)]() mutable { run_action_worker(std::move(input)); })) {
        app.post(std::string(kNoThread));
        return;
    }
    // Stored only once the thread has started. After a failed start the slot stays empty, so no
    // poll waits for a worker that does not exist and the user can try again.
    app.jobs.action_run = std::move(run);
    // Polling at once shows the first progress notice and asks for the next repaint, which sets
    // the regular polling going.
    poll_action_run(app);
}

void poll_action_run(App& app) { poll_files_run(app, app.jobs.action_run, "Running action"); }

}  // namespace qw::ui::actions_ui

namespace qw::ui::ocr_ui {

void spawn_recognition(App& app) {
    // The index is checked against the tabs before the active view is dereferenced below.
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    if (app.jobs.recognition) {
        app.post("Text recognition is already running");
        return;
    }
    const DocView& tab = *app.active_view();
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    if (!doc) return;
    // A document that can't be edited is refused here with its own reason, before any pages are
    // recognised whose text could not be added.
    if (doc->read_only_reason()) {
        app.post(*doc->read_only_reason());
        return;
    }
    engine::PageList pages;
    const RecognitionSettings& o = app.tools.ocr_options;
    if (o.pages == PageChoice::Current) {
        pages.push_back(tab.current_page);
    } else if (o.pages == PageChoice::Range) {
        // Page numbers from 1 become indices from 0, and the end is exclusive: 2 to 4 gives 1, 2
        // and 3. A start of 0 is treated like 1, because subtracting from an unsigned 0 would wrap
        // around to a huge number.
        for (std::uint64_t p = o.from_page == 0 ? 0 : o.from_page - 1; p < o.to_page; ++p) pages.push_back(p);
    }
    const engine::RecognitionOptions options{o.language, static_cast<float>(o.dpi), true};
    std::optional<engine::RecognitionJob> job = engine::prepare_recognition(app.session, tab.doc, pages, options);
    if (!job) return;
    auto run = std::make_shared<RecognitionRun>(RecognitionRunState{{}, 0, job->pages.size(), false});
    // Taken before the thread starts, as the record's pages are read without the lock afterwards.
    // They are compared with the document's pages when the results arrive.
    run->pages = page_snapshot(*doc);
    RecognitionInput input{std::move(*job), run, app.session.hooks.recognizer};
    if (!start_job_thread(kRecognitionThreadName, [input = std::move(input)]() mutable { recognition_worker(std::move(input)); })) {
        app.post(std::string(kNoThread));
        return;
    }
    // The document's id is kept beside the handle because the user may switch tabs meanwhile; the
    // results go to this document and not to whichever is active then.
    app.jobs.recognition = std::move(run);
    app.jobs.recognition_doc = tab.doc;
    poll_recognition(app);
}

void spawn_batch_recognition(App& app, std::vector<FileEntry> files) {
    // Only the batch slot is looked at, so a recognition of the open document may run at the same
    // time as one over files.
    if (app.jobs.batch_recognition) {
        app.post("Text recognition is already running");
        return;
    }
    std::optional<std::string> folder = choose_folder(app, "Choose a folder for the searchable files");
    if (!folder) return;
    // The same kind of record as an action run, which lets both be polled by one function.
    auto run = std::make_shared<actions_ui::ActionRun>(actions_ui::ActionRunState{0, files.size(), std::nullopt});
    BatchRecognitionInput input{std::move(files), app.tools.ocr_options.language, static_cast<float>(app.tools.ocr_options.dpi),
                                true, std::move(*folder), run, app.session.hooks.recognizer};
    if (!start_job_thread(kBatchRecognitionThreadName,
                          [input = std::move(input)]() mutable { batch_recognition_worker(std::move(input)); })) {
        app.post(std::string(kNoThread));
        return;
    }
    app.jobs.batch_recognition = std::move(run);
    poll_recognition(app);
}

namespace {

constexpr std::string_view kPagesChanged =
    "The pages changed while their text was being recognized; run text recognition again";

// The results applied to the document they were made for, unless its pages changed meanwhile,
// and the notice saying so.
void apply_results(App& app, engine::DocId id, const PageSnapshot& pages,
                   const std::vector<engine::RecognitionResult>& results) {
    // Results refer to pages by index, so after a page was moved, removed or turned they could
    // land on the wrong one. A document that is no longer found passes this test and is left to
    // the apply call below, whose error is posted.
    if (const engine::OpenDocument* doc = app.session.find(id); doc && !same_pages(pages, page_snapshot(*doc))) {
        app.post(std::string(kPagesChanged));
        return;
    }
    std::uint64_t recognised = 0, skipped = 0;
    std::vector<std::string> failures;
    // A result without a note counts as recognised, one with the "has text" note as skipped, and
    // any other note is a failure listed under its page number from 1.
    for (const engine::RecognitionResult& r : results) {
        if (!r.note)
            ++recognised;
        else if (*r.note == engine::kPageHasText)
            ++skipped;
        else
            failures.push_back(fmt::format("page {}: {}", r.page + 1, *r.note));
    }
    auto words = engine::apply_recognition(app.session, id, results);
    if (!words) {
        app.post(engine::to_string(words.error()));
        return;
    }
    // The document is looked up again after the change, and each tab showing it reloads its
    // layout, since several tabs can hold the same document.
    if (const engine::OpenDocument* changed = app.session.find(id))
        for (DocView& tab : app.tabs)
            if (tab.doc == id) tab.reload_layout(changed->pages());
    // For 12 words on 1 page with 2 pages skipped this reads "Recognized 12 words on 1 page; 2
    // pages already had text", followed by the failures if there are some.
    std::string text = fmt::format("Recognized {} word{} on {} page{}", *words, plural(*words), recognised, plural(recognised));
    if (skipped > 0) text += fmt::format("; {} page{} already had text", skipped, plural(skipped));
    app.post(failure_summary(std::move(text), failures));
}

}  // namespace

void poll_recognition(App& app) {
    poll_files_run(app, app.jobs.batch_recognition, "Recognizing text");
    if (!app.jobs.recognition) return;
    // Taking the outcome leaves the record with none, so a result is handled once and its vector
    // is moved, not copied, under the lock.
    std::optional<RecognitionRunState> state = app.jobs.recognition->with([](RecognitionRunState& s) {
        return RecognitionRunState{std::exchange(s.outcome, {}), s.done, s.total, s.cancel};
    });
    if (!state) {
        app.jobs.recognition.reset();
        return;
    }
    if (auto* failed = std::get_if<std::string>(&state->outcome)) {
        app.jobs.recognition.reset();
        app.post(std::move(*failed));
    } else if (auto* results = std::get_if<std::vector<engine::RecognitionResult>>(&state->outcome)) {
        // The app's slot is emptied first, while this local handle keeps the record, and with it
        // the page snapshot, alive until the results are applied.
        const std::shared_ptr<RecognitionRun> run = std::exchange(app.jobs.recognition, nullptr);
        apply_results(app, app.jobs.recognition_doc, run->pages, *results);
    } else {
        const auto [n, of] = shown(state->done, state->total);
        post_progress(app, fmt::format("Recognizing text… page {} of {}", n, of));
        repaint_soon(app);
    }
}

}  // namespace qw::ui::ocr_ui

namespace qw::ui::jobs {

// Gathers everything the export needs from the document and settings into one input, so that the
// worker never has to reach into the app. None without an active document.
std::optional<ExportJobInput> export_job_input(const App& app, ExportKind kind, const export_ui::ExportSettings& settings) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return std::nullopt;
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return std::nullopt;
    ExportJobInput input;
    input.kind = kind;
    const std::vector<std::size_t> pages = settings.range.to_pages(doc->pages().size());
    input.pages.assign(pages.begin(), pages.end());
    input.base_name = files::base_name(proposed_file_name(doc->name(), "document"));
    input.bytes = doc->bytes();
    input.password = doc->password();
    input.copying_allowed = doc->allows_copying();
    input.format = settings.format;
    input.jpeg_quality = settings.quality;
    input.dpi = settings.resolution;
    // Negative sizes become 0 before the conversion to unsigned; -1 would otherwise turn into
    // 4294967295.
    input.min_side = static_cast<std::uint32_t>(std::max<std::int32_t>(settings.min_size, 0));
    return input;
}

void begin_export(App& app, ExportKind kind, const export_ui::ExportSettings& settings) {
    // Collected before the folder is asked for, so with no document open no dialog appears.
    std::optional<ExportJobInput> input = export_job_input(app, kind, settings);
    if (!input) return;
    std::optional<std::string> folder = choose_folder(app, "Choose a folder for the exported files");
    if (!folder) return;
    // Copied first, because the next line moves the string away.
    input->folder_text = *folder;
    input->folder = std::move(*folder);
    start_export(app, std::move(*input));
}

void start_export(App& app, ExportJobInput input) {
    auto progress = std::make_shared<JobProgress>(JobProgressState{0, input.pages.size(), false, std::nullopt});
    // Worker and interface share this record; the local handle is kept so it can be stored once
    // the thread runs.
    input.progress = progress;
    if (!start_job_thread(kExportThreadName, [input = std::move(input)]() mutable { job_worker(std::move(input)); })) {
        app.post(std::string(kNoThread));
        return;
    }
    app.jobs.export_job = std::move(progress);
}

void poll_export(App& app) {
    if (!app.jobs.export_job) return;
    std::optional<JobProgressState> state = app.jobs.export_job->with([](JobProgressState& s) { return s; });
    if (state && state->reported) {
        // Exports give no label while running, so a text here is the final message and the job is
        // over.
        if (state->text) {
            app.jobs.export_job.reset();
            app.post(std::move(*state->text));
        } else if (state->total >= 2) {
            // Reached only from two pages on: a count for a single page would tell the user
            // nothing.
            app.post(fmt::format("Exporting… {} of {}", state->current, state->total));
        }
    }
    repaint_soon(app);
}

}  // namespace qw::ui::jobs
