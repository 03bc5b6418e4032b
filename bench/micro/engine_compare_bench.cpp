// Comparing two open versions of a document: compare_text over 200 text pages against pdftotext
// of both files, and compare_pixels at 72 dpi over 50 pages against pdftoppm -r 72 of both.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/create/create.hpp"
#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/session.hpp"

using namespace qw;
namespace fs = std::filesystem;

namespace {

// Both the text layout and the choice of edited lines depend on this number. Were it more than a
// page holds, the text would spill onto extra pages and a 200-page text would no longer make 200
// pages.
constexpr std::size_t kLinesPerPage = 40;  // fits a Letter page at 11 points

// Two versions of a `pages`-page text document of mostly distinct words: the newer one has a word
// changed, dropped or added on every fifth page.
struct Versions {
    // An empty vector means that this version could not be built.
    std::vector<std::uint8_t> older, newer;
};

// Failure in the layout or the save comes back as an empty vector, so callers need no separate
// error path.
std::vector<std::uint8_t> text_pdf(const std::string& text) {
    auto document = create::from_text("Versions", text, 612, 792, 11);
    if (!document) return {};
    auto saved = document->save(cos::WriteOptions{});
    if (!saved) return {};
    return saved->bytes;
}

Versions make_versions(std::size_t pages) {
    // The fixed seed gives every run the same words and the same edited lines, which keeps timings
    // and the changes counter comparable between runs.
    std::mt19937 rng(7);
    std::vector<std::vector<std::string>> words(pages * kLinesPerPage);
    for (auto& line : words)
        for (int w = 0; w < 7; ++w) line.push_back(fmt::format("word{}", rng() % 1000000));
    // Puts a form feed after each 40th line, a newline after the others and nothing after the
    // last, so no blank page trails. 50 pages make 2000 lines with 49 form feeds.
    auto join = [&](const std::vector<std::vector<std::string>>& lines) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            for (std::size_t w = 0; w < lines[i].size(); ++w) text += (w ? " " : "") + lines[i][w];
            if (i + 1 < lines.size()) text += (i + 1) % kLinesPerPage == 0 ? "\f" : "\n";
        }
        return text;
    };
    Versions v;
    // Has to come before the loop below, which edits the words in place; both versions are made
    // from the same table.
    v.older = text_pdf(join(words));
    // 200 pages get 40 edits, taking turns by page: page index 0 has a word replaced, 5 loses one,
    // 10 gains one, 15 has one replaced again. That makes 14 replaced, 13 dropped and 13 added.
    for (std::size_t p = 0; p < pages; p += 5) {
        // The random offset of 0 to 39 keeps the line on page p. No page is visited twice, so the
        // line still has its seven words and the fixed positions below exist.
        auto& line = words[p * kLinesPerPage + rng() % kLinesPerPage];
        switch (p / 5 % 3) {
            case 0: line[3] = "changed"; break;
            case 1: line.erase(line.begin() + 4); break;
            default: line.insert(line.begin() + 2, "added"); break;
        }
    }
    v.newer = text_pdf(join(words));
    return v;
}

// Both sets are built on the first call, whichever is asked for, so call this before a timed loop.
// Any count other than 200 gets the 50-page set.
const Versions& versions(std::size_t pages) {
    static const Versions two_hundred = make_versions(200);
    static const Versions fifty = make_versions(50);
    return pages == 200 ? two_hundred : fifty;
}

struct Opened {
    engine::Session session;
    engine::DocId a = 0, b = 0;
};

// Returns null when either version fails to open. Callers check this before their timed loop, and
// both ids are valid once the pointer is not null.
std::unique_ptr<Opened> open_both(const Versions& v) {
    auto o = std::make_unique<Opened>();
    o->session.render_workers = 1;
    auto a = o->session.open("a.pdf", std::nullopt, cos::make_shared_bytes(v.older), std::nullopt);
    auto b = o->session.open("b.pdf", std::nullopt, cos::make_shared_bytes(v.newer), std::nullopt);
    if (!a || !b) return nullptr;
    o->a = *a;
    o->b = *b;
    return o;
}

// The two versions as files for the peer tools; removed when the benchmark ends.
struct Files {
    fs::path dir;
    explicit Files(const Versions& v) {
        // The process id keeps two runs at the same time out of each other's directory.
        dir = fs::temp_directory_path() / fmt::format("engine_compare_bench_{}", ::getpid());
        fs::create_directories(dir);
        std::ofstream(dir / "a.pdf", std::ios::binary).write(reinterpret_cast<const char*>(v.older.data()), std::streamsize(v.older.size()));
        std::ofstream(dir / "b.pdf", std::ios::binary).write(reinterpret_cast<const char*>(v.newer.data()), std::streamsize(v.newer.size()));
    }
    // Also takes away the page images that pdftoppm writes next to the two inputs.
    ~Files() { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
};

void BM_CompareText200Pages(benchmark::State& state) {
    auto o = open_both(versions(200));
    if (!o) return state.SkipWithError("the versions did not open");
    // Opening is done by now, so the loop times the comparison alone; the counter reports the
    // count of the last iteration.
    std::size_t changes = 0;
    for (auto _ : state) changes = qw::engine::compare_text(o->session, o->a, o->b).value().changes.size();
    state.counters["changes"] = double(changes);
    state.counters["pages"] = double(o->session.find(o->a)->pages().size());
}
BENCHMARK(BM_CompareText200Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftotextBoth200Pages(benchmark::State& state) {
    const Files files(versions(200));
    // The && makes a failure on either file give a nonzero status. The extracted text goes to
    // /dev/null, so no output file is written.
    const std::string command = fmt::format("pdftotext -q '{}' /dev/null && pdftotext -q '{}' /dev/null",
                                            files.path("a.pdf"), files.path("b.pdf"));
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pdftotext did not run");
}
// The work happens in child processes, so wall time is the measure that covers it.
BENCHMARK(BM_PdftotextBoth200Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComparePixels50PagesAt72(benchmark::State& state) {
    auto o = open_both(versions(50));
    if (!o) return state.SkipWithError("the versions did not open");
    std::size_t regions = 0;
    // At 72 dpi one point is one pixel, so a Letter page is compared as 612 by 792 pixels, the
    // same resolution the peer gets through -r 72.
    for (auto _ : state) regions = qw::engine::compare_pixels(o->session, o->a, o->b, 72).value().size();
    state.counters["regions"] = double(regions);
}
BENCHMARK(BM_ComparePixels50PagesAt72)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftoppmBoth50PagesAt72(benchmark::State& state) {
    const Files files(versions(50));
    // The images go to the prefixes a and b in the temporary directory, so this timing includes
    // writing them; later iterations reuse the same names.
    const std::string command = fmt::format("pdftoppm -r 72 '{}' '{}' && pdftoppm -r 72 '{}' '{}'", files.path("a.pdf"),
                                            files.path("a"), files.path("b.pdf"), files.path("b"));
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pdftoppm did not run");
}
BENCHMARK(BM_PdftoppmBoth50PagesAt72)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
