// Background jobs: actions and text recognition over files, recognition of an open document and
// exports, each on a thread of its own that shares only a locked record with the interface.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/engine/ocr.hpp"
#include "core/guarded.hpp"

namespace qw::ui {

struct App;
struct SavedAction;
enum class ExportKind : std::uint8_t;

// System thread names (at most 15 bytes).
inline constexpr std::string_view kActionThreadName = "qw-action";
inline constexpr std::string_view kBatchRecognitionThreadName = "qw-ocr-files";
inline constexpr std::string_view kRecognitionThreadName = "qw-ocr";
inline constexpr std::string_view kExportThreadName = "qw-export";

// A file handed to a job over files: its name, which is also its output's, and its contents.
struct FileEntry {
    std::string name;
    cos::SharedBytes bytes;
};

// Runs `work` on a detached thread of that name; false when no thread could be started.
bool start_job_thread(std::string_view name, std::function<void()> work);

// "" for exactly one, else "s".
std::string_view plural(std::uint64_t count);

// "{first}", or "{first}; failed: {a}; {b}" with the failures.
std::string failure_summary(std::string first, const std::vector<std::string>& failures);

// What recognises pages; unset, the shared models.
using RecognizerSource = std::function<std::expected<engine::Recognize, std::string>()>;

}  // namespace qw::ui

namespace qw::ui::actions_ui {

struct ActionRunState {
    std::uint64_t current = 0;  // files started before the one being worked; total once ended
    std::uint64_t total = 0;
    std::optional<std::string> result;  // the summary, once the run has ended
};
struct ActionRun : Guarded<ActionRunState> {
    using Guarded::Guarded;
};

struct ActionRunInput {
    std::vector<FileEntry> files;
    std::string action;
    std::vector<engine::ActionStep> steps;
    std::string folder;
    std::shared_ptr<ActionRun> run;
};

void run_action_worker(ActionRunInput input);
// Starts a run of `action` over the files unless one runs, asking for the output folder.
void spawn_action_run(App& app, const SavedAction& action, std::vector<FileEntry> files);
// Every frame: the run's progress as the notice, and its summary once there.
void poll_action_run(App& app);

}  // namespace qw::ui::actions_ui

namespace qw::ui::ocr_ui {

using RecognitionOutcome = std::variant<std::monostate, std::vector<engine::RecognitionResult>, std::string>;
struct RecognitionRunState {
    RecognitionOutcome outcome;  // none until the worker ends
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool cancel = false;
};
// A document's pages as a job found them: their objects in order, boxes and turns.
struct PageSnapshot {
    std::vector<cos::ObjectId> objects;
    std::vector<render::PageInfo> pages;
};
PageSnapshot page_snapshot(const engine::OpenDocument& doc);
// Same count, order, boxes and turns.
bool same_pages(const PageSnapshot& a, const PageSnapshot& b);

struct RecognitionRun : Guarded<RecognitionRunState> {
    using Guarded::Guarded;
    PageSnapshot pages;  // as the job began; set before the worker starts, read-only after
};

// One recognised word in page points: the start of its baseline, the vector along the text to its
// end and the vector across it to its top.
struct WordBox {
    std::string text;
    double x = 0, y = 0;
    double ux = 0, uy = 0;
    double vx = 0, vy = 0;
};

// The words of a page's recognised lines, line by line, placed on the page as the engine places
// them; `raster_width` is the width in pixels of the image they were found on.
class WordBoxes {
public:
    WordBoxes(const render::PageInfo& page, std::uint32_t raster_width, std::span<const ocr::Line> lines)
        : page_(page), raster_width_(raster_width), lines_(lines) {}
    std::optional<WordBox> next();

private:
    render::PageInfo page_;
    std::uint32_t raster_width_ = 0;
    std::span<const ocr::Line> lines_;
    std::size_t line_ = 0, word_ = 0;
};

struct BatchRecognitionInput {
    std::vector<FileEntry> files;
    std::string language = "en";
    float dpi = 300;
    bool skip_pages_with_text = true;
    std::string folder;
    std::shared_ptr<actions_ui::ActionRun> run;
    RecognizerSource recognizer;
};

struct RecognitionInput {
    engine::RecognitionJob job;
    std::shared_ptr<RecognitionRun> run;
    RecognizerSource recognizer;
};

// Sets the counts; false (nothing written when poisoned) when the worker is to stop.
bool report_page_progress(RecognitionRun& run, std::uint64_t done, std::uint64_t total);

void batch_recognition_worker(BatchRecognitionInput input);
void recognition_worker(RecognitionInput input);
// Starts the recognition of the active document with the dialog's options, unless one runs.
void spawn_recognition(App& app);
// Starts a recognition over files unless one runs, asking for the output folder.
void spawn_batch_recognition(App& app, std::vector<FileEntry> files);
// Every frame: both recognitions' progress, the batch's summary, the document's results applied.
void poll_recognition(App& app);

}  // namespace qw::ui::ocr_ui

namespace qw::ui::jobs {

struct JobProgressState {
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    bool reported = false;            // false: no news yet
    std::optional<std::string> text;  // a label while running (exports give none), the final message
};
struct JobProgress : Guarded<JobProgressState> {
    using Guarded::Guarded;
};

struct ExportJobInput {
    ExportKind kind{};
    std::string folder;
    std::string folder_text;
    std::vector<std::uint64_t> pages;  // 0-based
    std::string base_name;
    cos::SharedBytes bytes;
    std::optional<std::string> password;
    bool copying_allowed = true;  // page text only
    engine::ImageFormat format = engine::ImageFormat::Png;
    std::uint8_t jpeg_quality = 90;
    double dpi = 150;
    std::uint32_t min_side = 0;
    std::shared_ptr<JobProgress> progress;
};

void report_job_progress(JobProgress& progress, std::uint64_t total, std::uint64_t current,
                         std::optional<std::string> label);
// Writes the bytes to the folder under the name's last component; "{}: {}" (name, system text).
std::optional<std::string> write_export_file(const std::string& folder, std::string_view name,
                                             std::span<const std::uint8_t> bytes);
void job_worker(ExportJobInput input);
// Starts the export on its thread and keeps its record as the export job.
void start_export(App& app, ExportJobInput input);
// Every frame: the export's progress or final message as the notice.
void poll_export(App& app);

}  // namespace qw::ui::jobs
