#include "core/early_open.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/app.hpp"

namespace qw::ui {

struct EarlyOpens::State {
    std::mutex m;
    std::condition_variable ready;
    std::vector<std::string> given;
    // One entry per given file, filled in order; none once the file is left to the ordinary open.
    std::vector<std::optional<EarlyFile>> files;
    std::size_t done = 0;
    bool stop = false;
    std::thread thread;
};

namespace {

// What the application's open_path does before adopting, for a PDF file read whole.
std::optional<EarlyFile> read_early(const std::string& given) {
    EarlyFile file;
    file.path = absolute_path(given);
    file.name = display_name(file.path);
    std::error_code error;
    if (const auto size = std::filesystem::file_size(file.path, error); error || size > render::kMaxInterpretedFile)
        return std::nullopt;
    auto bytes = read_whole_file(file.path);
    if (!bytes || file_kind(file.name, *bytes) != FileKind::Pdf) return std::nullopt;
    file.bytes = cos::make_shared_bytes(std::move(*bytes));
    file.document = engine::prepare_document({}, file.name, file.path, file.bytes, std::nullopt);
    if (file.document) {
        // What the first frames read: the side panel's choice and the page workers.
        (void)file.document->report();
        (void)file.document->render_handle();
    }
    return file;
}

}  // namespace

EarlyOpens::EarlyOpens(std::vector<std::string> files) : state_(std::make_shared<State>()) {
    if (files.size() > kEarlyFiles) files.resize(kEarlyFiles);
    state_->given = std::move(files);
    state_->files.resize(state_->given.size());
    if (state_->given.empty()) return;
    try {
        state_->thread = std::thread([state = state_.get()] {
            for (std::size_t i = 0; i < state->given.size(); ++i) {
                {
                    std::lock_guard lock(state->m);
                    if (state->stop) break;
                }
                std::optional<EarlyFile> file;
                try {
                    file = read_early(state->given[i]);
                } catch (...) {
                    file.reset();  // the ordinary open reports it
                }
                std::lock_guard lock(state->m);
                state->files[i] = std::move(file);
                state->done = i + 1;
                state->ready.notify_all();
            }
            std::lock_guard lock(state->m);
            state->done = state->given.size();
            state->ready.notify_all();
        });
    } catch (const std::system_error&) {
        state_->done = state_->given.size();  // no thread: every file takes the ordinary open
    }
}

EarlyOpens::~EarlyOpens() {
    {
        std::lock_guard lock(state_->m);
        state_->stop = true;
    }
    if (state_->thread.joinable()) state_->thread.join();
}

std::optional<EarlyFile> EarlyOpens::take(const std::string& given) {
    std::unique_lock lock(state_->m);
    for (std::size_t i = 0; i < state_->given.size(); ++i) {
        if (state_->given[i] != given) continue;
        state_->ready.wait(lock, [&] { return state_->done > i; });
        if (!state_->files[i]) continue;  // taken, or left to the ordinary open: a later same path may remain
        return std::exchange(state_->files[i], std::nullopt);
    }
    return std::nullopt;
}

}  // namespace qw::ui
