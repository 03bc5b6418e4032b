// Splitting a 500-page document of an engine session by size (every page written once to weigh
// it, then every part), next to splitting it into single pages and to qpdf splitting the same file
// into single pages in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "quirewell/create/create.hpp"
#include "quirewell/engine/files.hpp"

namespace {

namespace fs = std::filesystem;

// Also the number of parts expected when every page becomes its own file.
constexpr std::size_t kPages = 500;
constexpr std::uint64_t kPartLimit = 64 * 1024;  // bytes per part

const fs::path kDir = fs::temp_directory_path() / "qw-bench";

// Wrapped text over exactly kPages letter pages.
qw::cos::SharedBytes text_document() {
    // Made on the first call and shared by all the benchmarks here, so they split identical bytes.
    // A null result means the text could not be laid out or saved.
    static const qw::cos::SharedBytes bytes = [] {
        std::string body;
        for (std::size_t page = 0; page < kPages; ++page) {
            for (int line = 0; line < 40; ++line)
                body += fmt::format("Page {} line {}: the quick brown fox jumps over the lazy dog.\n", page + 1, line);
            // Separates pages without ending the last one, so 500 pages take 499 form feeds and no
            // empty page follows.
            if (page + 1 < kPages) body += '\f';
        }
        auto doc = qw::create::from_text("Benchmark", body, 612, 792, 11);
        if (!doc) return qw::cos::SharedBytes{};
        auto saved = doc->save({});
        if (!saved) return qw::cos::SharedBytes{};
        return qw::cos::make_shared_bytes(std::move(saved->bytes));
    }();
    return bytes;
}

struct Opened {
    qw::engine::Session session;
    qw::engine::DocId id = 0;
};

// On false the state is already marked as skipped, and the caller must return without entering its
// loop: opened.id is still 0 then and names no opened document.
bool open(Opened& opened, benchmark::State& state) {
    const qw::cos::SharedBytes bytes = text_document();
    opened.session.render_workers = 1;
    auto id = opened.session.open("bench.pdf", std::nullopt, bytes, std::nullopt);
    if (!bytes || !id) {
        state.SkipWithError("the benchmark document could not be made");
        return false;
    }
    opened.id = *id;
    // Counted from the opened document and not taken from kPages, so lines overflowing a page
    // would show up in the report.
    state.counters["pages"] = static_cast<double>(opened.session.find(*id)->pages().size());
    return true;
}

void BM_SplitBySize(benchmark::State& state) {
    Opened opened;
    if (!open(opened, state)) return;
    std::size_t parts = 0;
    // Each iteration splits the same open session again; opening it is not timed.
    for (auto _ : state) {
        auto split = qw::engine::split_by_size(opened.session, opened.id, kPartLimit);
        if (!split) state.SkipWithError("split_by_size failed");
        // A failed split counts as 0 parts, which avoids reading a size from a result that holds
        // no value.
        parts = split ? split->size() : 0;
        benchmark::DoNotOptimize(split);
    }
    state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_SplitBySize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SplitEveryPage(benchmark::State& state) {
    Opened opened;
    if (!open(opened, state)) return;
    // One page per part, so the 500 pages give 500 parts. The plan is built once, outside the
    // timing.
    const qw::engine::SplitPlan plan{qw::engine::SplitPlan::Every{1}};
    for (auto _ : state) {
        auto split = qw::engine::split(opened.session, opened.id, plan);
        if (!split) state.SkipWithError("split failed");
        benchmark::DoNotOptimize(split);
    }
}
BENCHMARK(BM_SplitEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfSplitPages(benchmark::State& state) {
    const qw::cos::SharedBytes bytes = text_document();
    // Creates kDir on the way to its subdirectory, so this must run before the input file is
    // written there.
    fs::create_directories(kDir / "split");
    const fs::path input = kDir / "split-500-pages.pdf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // qpdf reads it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                 static_cast<std::streamsize>(bytes->size()));
    // The time of this command includes starting a shell and qpdf, reading the input and writing
    // the single-page files. Later iterations write to the same names.
    const std::string cmd =
        fmt::format("qpdf --split-pages=1 '{}' '{}' >/dev/null 2>&1", input.string(), (kDir / "split" / "p.pdf").string());
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("qpdf failed");
}
// Wall time is needed because qpdf works in a child process.
BENCHMARK(BM_QpdfSplitPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
