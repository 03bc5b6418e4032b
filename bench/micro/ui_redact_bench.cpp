// Marking every match of a text and of a pattern for redaction in the desktop program, over 500
// text pages: how long the frame stalls, beside pdftotext -bbox over the same file in the same run.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/cos/object.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_redact_search.hpp"
#include "text_pages.hpp"

namespace {

constexpr int kPages = 500;

const std::string& document() {
    static const std::string bytes = qw::bench::generated_pdf(kPages);
    return bytes;
}

// The app with the document open in its one tab.
std::unique_ptr<qw::ui::App> open_app() {
    auto app = std::make_unique<qw::ui::App>();
    const std::string& bytes = document();
    if (!app->open_bytes("manual.pdf", qw::cos::make_shared_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))))
        return nullptr;
    return app;
}

void mark(benchmark::State& state, bool pattern) {
    auto app = open_app();
    if (!app) return state.SkipWithError("the document did not open");
    // Once per page as text ("Line 7 of page …"); the dates pattern finds nothing, so only the
    // search is measured there.
    qw::ui::redact_ui::redact_search_settings(*app).query = "Line 7 of";
    qw::ui::redact_ui::redact_search_settings(*app).use_patterns = pattern;
    qw::ui::redact_ui::redact_search_settings(*app).pattern = 4;
    std::size_t marks = 0;
    for (auto _ : state) {
        marks = qw::ui::redact_ui::mark_matches(*app);
        state.PauseTiming();
        if (marks > 0) app->undo_or_redo(true);
        // Every run reads the pages again, as a new search would after an edit.
        app = open_app();
        qw::ui::redact_ui::redact_search_settings(*app).query = "Line 7 of";
        qw::ui::redact_ui::redact_search_settings(*app).use_patterns = pattern;
        qw::ui::redact_ui::redact_search_settings(*app).pattern = 4;
        state.ResumeTiming();
    }
    state.counters["marks"] = double(marks);
    state.counters["pages"] = kPages;
}

void BM_MarkMatchesText500Pages(benchmark::State& state) { mark(state, false); }
BENCHMARK(BM_MarkMatchesText500Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MarkMatchesPattern500Pages(benchmark::State& state) { mark(state, true); }
BENCHMARK(BM_MarkMatchesPattern500Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PdftotextBbox500Pages(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / fmt::format("qw-redact-bench-{}.pdf", ::getpid());
    std::ofstream(path, std::ios::binary) << document();
    for (auto _ : state)
        if (!qw::bench::run({"pdftotext", "-q", "-bbox", path.string(), "/dev/null"}))
            state.SkipWithError("pdftotext did not run");
    std::filesystem::remove(path);
}
BENCHMARK(BM_PdftotextBbox500Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
