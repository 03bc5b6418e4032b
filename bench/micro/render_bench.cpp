// Page text and page images against the command-line tools that do the same job.
// Compare the real times: text of every page of a 400-page file (ours single-threaded and
// with the worker pool, pdftotext, mutool draw -F txt) and one page at 150 dpi (ours, mutool).
// Reading order alone on a page whose characters all start runs of their own. The page list and
// unpacking of object streams that page text of a whole file does before its first page.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/page.hpp"
#include "quirewell/render/pool.hpp"
#include "text_pages.hpp"

namespace {

using namespace qw::render;
using qw::bench::generated_pdf;
using qw::bench::run;

constexpr int kCopies = 100;  // copies of a 4-page file: 400 pages

struct Fixture {
    std::string path;
    Bytes bytes;
    std::size_t pages = 0;
    std::string source;

    Fixture() {
        path = (std::filesystem::temp_directory_path() / fmt::format("quirewell-render-bench-{}.pdf", getpid())).string();
        const std::string sample = std::string(QW_SOURCE_DIR) + "/../shared/corpus/real/samplefiles__pdflatex-4-pages.pdf";
        bool made = false;
        if (std::filesystem::exists(sample)) {
            std::vector<std::string> args{"qpdf", "--empty", "--pages"};
            for (int i = 0; i < kCopies; ++i) args.push_back(sample);
            args.push_back("--");
            args.push_back(path);
            made = run(args);
            source = "pdflatex-4-pages x100";
        }
        if (!made) {
            std::ofstream(path, std::ios::binary) << generated_pdf(4 * kCopies);
            source = "generated";
        }
        std::ifstream f(path, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data.begin(), data.end()));
        auto parsed = parse_document(bytes, std::nullopt);
        pages = parsed ? parsed->page_count() : 0;
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

PageJob text_job(std::uint64_t i) { return PageJob{i, 0, 0, 0, 0, 0, 0, 1.0f, JobKind::Text}; }

void BM_TextAllPages_Pool(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t chars = 0;
    for (auto _ : state) {
        WorkerPool pool(f.bytes, default_worker_count(), {});
        std::vector<PageJob> jobs;
        for (std::size_t i = 0; i < f.pages; ++i) jobs.push_back(text_job(i));
        pool.submit(jobs);
        std::size_t got = 0;
        chars = 0;
        while (got < f.pages) {
            if (auto r = pool.poll()) {
                ++got;
                if (r->text) chars += r->text->size();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    state.counters["pages"] = static_cast<double>(f.pages);
    state.counters["chars"] = static_cast<double>(chars);
    state.counters["workers"] = static_cast<double>(default_worker_count());
    state.SetLabel(f.source);
}
BENCHMARK(BM_TextAllPages_Pool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TextAllPages_OneThread(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto doc = TextDocument::open(f.bytes, {});
        for (std::size_t i = 0; i < f.pages; ++i) benchmark::DoNotOptimize(doc.page_text(text_job(i)));
    }
    state.SetLabel(f.source);
}
BENCHMARK(BM_TextAllPages_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TextAllPages_Pdftotext(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!run({"pdftotext", "-enc", "UTF-8", f.path, "/dev/null"})) state.SkipWithError("pdftotext failed");
}
BENCHMARK(BM_TextAllPages_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TextAllPages_MutoolTxt(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!run({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", f.path})) state.SkipWithError("mutool failed");
}
BENCHMARK(BM_TextAllPages_MutoolTxt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening the file is part of the work, as it is for the command-line tool.
void BM_RenderPage150dpi(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto doc = TextDocument::open(f.bytes, {});
        PageTextResult r = doc.page_text(PageJob{0, 0, 0, 0, 0, 0, 0, 150.0f / 72.0f, JobKind::Render});
        if (r.error) state.SkipWithError(r.error->message.c_str());
        benchmark::DoNotOptimize(r.pixels.data());
    }
}
BENCHMARK(BM_RenderPage150dpi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_RenderPage150dpi_Mutool(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!run({"mutool", "draw", "-q", "-r", "150", "-F", "pam", "-o", "/dev/null", f.path, "1"}))
            state.SkipWithError("mutool failed");
}
BENCHMARK(BM_RenderPage150dpi_Mutool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The file of QW_UNPACK_PDF (a long manual, say), or the fixture written with object streams.
void BM_ListAndUnpack(benchmark::State& state) {
    Fixture& f = fixture();
    Bytes bytes = f.bytes;
    std::string source = f.source + " in object streams";
    const std::string packed = f.path + ".objstm.pdf";
    if (const char* given = std::getenv("QW_UNPACK_PDF")) {
        std::ifstream in(given, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data.begin(), data.end()));
        source = given;
    } else if (run({"qpdf", "--object-streams=generate", f.path, packed})) {
        std::ifstream in(packed, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data.begin(), data.end()));
        std::filesystem::remove(packed);
    }
    std::size_t unpacked = 0;
    for (auto _ : state) {
        TextFile reading;
        benchmark::DoNotOptimize(object_layer_pages(bytes, std::nullopt, &reading));
        unpacked = reading.unpacked ? reading.unpacked->size() : 0;
    }
    state.counters["unpacked_bytes"] = static_cast<double>(unpacked);
    state.SetLabel(source);
}
BENCHMARK(BM_ListAndUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines drawn with a stride, so that every character starts a run of its own and line
// building has to merge them all back (a rescan from the start after each merge would take
// hours here).
void BM_ReadingOrderScatteredRuns(benchmark::State& state) {
    const int lines = 100, per_line = static_cast<int>(state.range(0)), stride = 10;
    std::vector<TextChar> chars;
    for (int l = 0; l < lines; ++l)
        for (int start = 0; start < stride; ++start)
            for (int k = start; k < per_line; k += stride) {
                const float x = 5.0f * static_cast<float>(k), y = 14.0f * static_cast<float>(l);
                chars.push_back(TextChar{"a", x, y, x + 5, y + 10});
            }
    std::size_t out_lines = 0;
    for (auto _ : state) {
        PageText t = order_page_text(chars);
        out_lines = t.line_ids.empty() ? 0 : t.line_ids.back() + 1;
    }
    state.counters["chars"] = static_cast<double>(chars.size());
    state.counters["lines"] = static_cast<double>(out_lines);
}
BENCHMARK(BM_ReadingOrderScatteredRuns)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
