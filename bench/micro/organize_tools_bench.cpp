// The split and page-image tools as a client calls them: doc_split by max_mb of a 1,000-page file,
// and doc_export_images of 100 pages at 150 dpi against mutool draw -r 150 in the same run.
// Files are copies of a 4-page corpus file (generated text pages when the corpus is absent).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "quirewell/automation/server.hpp"
#include "text_pages.hpp"

namespace {

using namespace qw;
namespace fs = std::filesystem;

// Owns a temporary folder with one input file of the wanted length, removed again by the
// destructor. Keep it in one place and pass references, since a copy would remove the same folder.
struct Copies {
    fs::path dir;
    std::string name;
    std::string label;

    explicit Copies(int pages) {
        dir = fs::temp_directory_path() / fmt::format("quirewell-organize-bench-{}-{}", getpid(), pages);
        fs::create_directories(dir);
        name = fmt::format("in{}.pdf", pages);
        const std::string sample = std::string(QW_SOURCE_DIR) + "/../shared/corpus/real/samplefiles__pdflatex-4-pages.pdf";
        std::vector<std::string> join{"qpdf", "--empty", "--pages"};
        // Rounded up to whole copies: 1,000 pages take 250 copies, and 5 would take two, giving 8
        // pages that the second qpdf call cuts back to 5.
        for (int i = 0; i < (pages + 3) / 4; ++i) join.push_back(sample);
        join.insert(join.end(), {"--", (dir / "all.pdf").string()});
        // The steps run from left to right and stop at the first failure, so a missing sample, a
        // missing qpdf or a failed cut each lead to the generated file instead.
        if (fs::exists(sample) && bench::run(join) &&
            bench::run({"qpdf", (dir / "all.pdf").string(), "--pages", ".", fmt::format("1-{}", pages), "--",
                        (dir / name).string()})) {
            label = fmt::format("pdflatex-4-pages x {}", pages / 4);
        } else {
            // Replaces whatever a failed attempt left under the same name. The label records which
            // input was measured, since times for the two are not comparable.
            std::ofstream(dir / name, std::ios::binary) << bench::generated_pdf(pages);
            label = "generated";
        }
    }
    ~Copies() { fs::remove_all(dir); }

    // A server rooted in the folder with the file open as document 1.
    std::unique_ptr<automation::Server> server() const {
        auto s = std::make_unique<automation::Server>();
        // The folder must exist for canonical to succeed, which the constructor has seen to. The
        // document is then opened by its name relative to this root.
        s->root = fs::canonical(dir);
        // The caller must test for null, the result when the file cannot be opened.
        if (!s->call_tool("doc_open", {{"path", name}})) return nullptr;
        return s;
    }
};

void BM_SplitByMaxMb1000Pages(benchmark::State& state) {
    // Static, so the input is built once and its folder removed at program exit.
    static Copies copies(1000);
    auto server = copies.server();
    if (!server) return state.SkipWithError("open failed");
    std::size_t parts = 0;
    for (auto _ : state) {
        auto result = server->call_tool("doc_split", {{"doc", 1}, {"max_mb", 0.25}, {"out_dir", "parts"}});
        if (!result) return state.SkipWithError(result.error().fmt().c_str());
        // Reads the number of files from the structured result, and the counter shows it next to
        // the time.
        parts = (*result->structured())["files"].size();
    }
    state.counters["parts"] = static_cast<double>(parts);
    state.SetLabel(copies.label);
}
BENCHMARK(BM_SplitByMaxMb1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Both page-image benchmarks use this one file, so they draw the same pages.
Copies& hundred() {
    static Copies copies(100);
    return copies;
}

void BM_ExportImages100Pages150Dpi(benchmark::State& state) {
    // The document is opened before timing, whereas mutool opens the file as part of its run.
    auto server = hundred().server();
    if (!server) return state.SkipWithError("open failed");
    for (auto _ : state) {
        auto result = server->call_tool("doc_export_images", {{"doc", 1}, {"folder", "ours"}, {"dpi", 150}});
        if (!result) return state.SkipWithError(result.error().fmt().c_str());
    }
    state.SetLabel(hundred().label);
}
BENCHMARK(BM_ExportImages100Pages150Dpi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MutoolDraw100Pages150Dpi(benchmark::State& state) {
    Copies& copies = hundred();
    // The folder is made in advance, and its name keeps these images apart from ours. mutool
    // replaces %d with the page number.
    fs::create_directories(copies.dir / "theirs");
    for (auto _ : state) {
        if (!bench::run({"mutool", "draw", "-q", "-r", "150", "-o", (copies.dir / "theirs" / "p%d.png").string(),
                         (copies.dir / copies.name).string()}))
            return state.SkipWithError("mutool failed");
    }
    state.SetLabel(copies.label);
}
BENCHMARK(BM_MutoolDraw100Pages150Dpi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
