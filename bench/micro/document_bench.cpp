// Loading, resolving and saving a large document, next to qpdf doing the same jobs in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <random>
#include <sys/wait.h>

#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"

namespace {

namespace fs = std::filesystem;
using qw::cos::Document;

// Prepares large PDFs once, keeps them in this directory, and runs the library and outside tools
// over the same files. The two big inputs are reused by later runs when they already exist, so a
// change to how they are built takes effect only after the old file is deleted. Time benchmarks
// read their input before the loop; the memory benchmarks instead compare heap or resident size
// before and after, and report through counters.
const fs::path kDir = fs::temp_directory_path() / "qw-bench";

// A file that cannot be opened gives an empty vector, since the stream does not throw.
std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the parts one after another in their given order, without first joining them into one
// buffer.
void write(const fs::path& p, const qw::cos::SavedFile& saved) {
    std::ofstream out(p, std::ios::binary);
    for (auto part : saved.parts())
        out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
}

void write(const fs::path& p, std::span<const std::uint8_t> data) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// 3000 pages: the sample's three pages from 1000 distinct copies (so qpdf shares no objects).
const fs::path& many_pages() {
    // Initialised once per process. The benchmark library may call a benchmark function several
    // times while it settles on an iteration count, and the static keeps those calls from
    // repeating the setup.
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path out = kDir / "pages-3000.pdf";
        if (!fs::exists(out)) {
            std::string sample = std::string(QW_SOURCE_DIR) + "/samples/sample.pdf";
            std::string cmd = "qpdf --empty --pages";
            for (int i = 0; i < 1000; ++i) {
                fs::path copy = kDir / fmt::format("sample-{}.pdf", i);
                // Copies left by an earlier run would make copy_file throw without the overwrite
                // option.
                fs::copy_file(sample, copy, fs::copy_options::overwrite_existing);
                cmd += " '" + copy.string() + "'";
            }
            cmd += fmt::format(" -- '{}'", out.string());
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not make %s\n", out.c_str());
        }
        return out;
    }();
    return path;
}

// About 100 MB: the sample with one large incompressible stream added.
const fs::path& hundred_mb() {
    static const fs::path path = [] {
        fs::path out = kDir / "big-100mb.pdf";
        if (!fs::exists(out)) {
            auto doc = Document::load(qw::cos::make_shared_bytes(read(many_pages())));
            std::vector<std::uint8_t> blob(100u << 20);
            // A fixed seed gives the same bytes each time the file is built, and random bytes
            // leave a compressor nothing to shorten.
            std::mt19937_64 rng(1);
            for (auto& b : blob) b = static_cast<std::uint8_t>(rng());
            qw::cos::Stream s;
            s.data = qw::cos::make_shared_bytes(std::move(blob));
            auto id = doc->add_object(qw::cos::Object(std::move(s)));
            // The catalog is copied, given a reference to the blob and stored back under its
            // number, which makes the stream reachable from the document root.
            qw::cos::Object root = *doc->get(doc->root_ref()->number);
            root.dict()->set("QWBlob", qw::cos::Object(id));
            doc->set_object(doc->root_ref()->number, 0, root);
            qw::cos::WriteOptions o;
            o.object_streams = false;
            write(out, *doc->save(o));
        }
        return out;
    }();
    return path;
}

// Each iteration includes starting a shell and the qpdf process, as well as qpdf's own work.
void run_qpdf(benchmark::State& state, const std::string& args) {
    for (auto _ : state) {
        int rc = std::system(fmt::format("qpdf {} >/dev/null 2>&1", args).c_str());
        // qpdf exits with 3 when it succeeded with warnings, so that code is accepted. system
        // returns a wait status, not the exit code: 768 decodes to 3 and passes, 512 decodes to 2
        // and is an error.
        if (rc != 0 && WEXITSTATUS(rc) != 3) state.SkipWithError("qpdf failed");
    }
}

// Loads the document afresh in each iteration, so no objects resolved by the previous one are
// reused, then lets the given number of threads read from the one shared document.
void BM_LoadResolveAll(benchmark::State& state) {
    const auto bytes = qw::cos::make_shared_bytes(read(many_pages()));
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto doc = Document::load(bytes);
        auto numbers = doc->object_numbers();
        std::vector<std::thread> pool;
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and stays alive until the joins below.
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                // Threads take interleaved entries: with 8 threads, thread 3 reads indexes 3, 11,
                // 19 and so on, so neighbouring objects are requested by different threads at
                // about the same time.
                for (std::size_t i = t; i < numbers.size(); i += threads) benchmark::DoNotOptimize(doc->get(numbers[i]));
            });
        for (auto& th : pool) th.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
// The argument is the thread count. Wall time is used because the main thread's CPU time would
// leave out the work done in the pool.
BENCHMARK(BM_LoadResolveAll)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheck(benchmark::State& state) { run_qpdf(state, "--check '" + many_pages().string() + "'"); }
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times load, save and the write to disk together, since the qpdf command it is compared with also
// goes from file to file. Only the initial read is left out.
void BM_FullSave(benchmark::State& state) {
    const auto bytes = qw::cos::make_shared_bytes(read(many_pages()));
    const fs::path out = kDir / "ours.pdf";
    qw::cos::WriteOptions o;
    o.object_streams = state.range(0) != 0;
    for (auto _ : state) {
        auto doc = Document::load(bytes);
        write(out, *doc->save(o));
    }
}
BENCHMARK(BM_FullSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfSave(benchmark::State& state) {
    const std::string in = many_pages().string(), out = (kDir / "theirs.pdf").string();
    // Argument 1 asks for object streams, matching the same argument in BM_FullSave; argument 0
    // passes no option and leaves qpdf at its default.
    run_qpdf(state, fmt::format("{} '{}' '{}'", state.range(0) ? "--object-streams=generate" : "", in, out));
}
BENCHMARK(BM_QpdfSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncrementalSave100MB(benchmark::State& state) {
    const auto bytes = qw::cos::make_shared_bytes(read(hundred_mb()));
    auto doc = Document::load(bytes);
    // The one small edit is made before timing starts, so the loop measures only producing and
    // writing the incremental save.
    qw::cos::Object root = *doc->get(doc->root_ref()->number);
    root.dict()->set("Lang", qw::cos::Object::string("en"));
    doc->set_object(doc->root_ref()->number, 0, root);
    const fs::path out = kDir / "incremental.pdf";
    for (auto _ : state) write(out, *doc->save_incremental({}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_IncrementalSave100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap bytes in use, and resident memory, of this process.
std::size_t heap_in_use() { return mallinfo2().uordblks; }
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    // statm counts in memory pages, total size first and resident size second. With 4096-byte
    // pages, a resident count of 1000 becomes 4,096,000 bytes.
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// 200 undo steps over a 3,000-page document, each a copy after changing one page: what the steps
// cost beside what one loaded and fully read document costs. With argument 1 every object is first
// stored as a change (as in a document built by combining files), so each copy holds a large overlay.
void BM_UndoSnapshots(benchmark::State& state) {
    const auto bytes = qw::cos::make_shared_bytes(read(many_pages()));
    for (auto _ : state) {
        // Taken after the file was read, so the input buffer is outside both measurements.
        const std::size_t before = heap_in_use();
        auto doc = Document::load(bytes);
        for (std::uint32_t n : doc->object_numbers()) {
            // Reading every object is needed even with argument 0, so that the baseline is a fully
            // read document.
            auto object = doc->get(n);
            if (state.range(0)) doc->set_object(n, doc->generation_of(n), *object);
        }
        const std::size_t one = heap_in_use() - before;
        std::vector<Document> undo;
        Document current = doc->clone();
        const auto pages = current.object_numbers();
        for (int step = 0; step < 200; ++step) {
            // The copy is taken before the edit, so each entry holds the state its step started
            // from.
            undo.push_back(current.clone());
            // Steps of 37 through the object list spread the edits: 0, 37, 74, wrapping at the
            // end. The list holds all object numbers, so a step may land on something other than a
            // page.
            const std::uint32_t n = pages[static_cast<std::size_t>(step) * 37 % pages.size()];
            qw::cos::Object changed = *current.get(n);
            if (auto* d = changed.dict()) d->set("QWStep", qw::cos::Object(step));
            current.set_object(n, current.generation_of(n), std::move(changed));
        }
        const std::size_t all = heap_in_use() - before;
        state.counters["one_document_MB"] = static_cast<double>(one) / 1e6;
        state.counters["with_200_steps_MB"] = static_cast<double>(all) / 1e6;
        state.counters["ratio"] = static_cast<double>(all) / static_cast<double>(one);
        // With 50 MB for one document and 70 MB at the end, the 200 steps cost 100 KB each and the
        // ratio is 1.4.
        state.counters["per_step_KB"] = static_cast<double>(all - one) / 200 / 1e3;
    }
}
// A single iteration is enough because the counters report memory, not time.
BENCHMARK(BM_UndoSnapshots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The 50 largest corpus files, opened together and every object read once.
std::vector<fs::path> largest_corpus_files(std::size_t count) {
    std::vector<std::pair<std::uintmax_t, fs::path>> files;
    const fs::path corpus = fs::path(QW_SOURCE_DIR) / ".." / "shared" / "corpus";
    // An empty result tells the caller to skip the benchmark.
    if (!fs::exists(corpus)) return {};
    for (const auto& e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && e.path().extension() == ".pdf") files.emplace_back(e.file_size(), e.path());
    // Pairs compare by size first, so the largest files lead; equal sizes are ordered by path.
    std::sort(files.begin(), files.end(), std::greater<>());
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < files.size() && out.size() < count; ++i) out.push_back(files[i].second);
    return out;
}

// Peak resident memory of a command, in bytes (GNU time).
std::size_t peak_rss(const std::string& command) {
    const fs::path report = kDir / "time.out";
    std::string cmd = fmt::format("/usr/bin/time -f %M -o '{}' {} >/dev/null 2>&1", report.string(), command);
    (void)std::system(cmd.c_str());
    std::ifstream in(report);
    std::size_t kb = 0;
    in >> kb;
    // GNU time reports %M in kilobytes.
    return kb * 1024;
}

void BM_OpenCorpusFiles(benchmark::State& state) {
    const auto files = largest_corpus_files(50);
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state) {
        const std::size_t before = resident_bytes();
        // Keeps every document alive until resident memory is read, so the figure covers them all
        // open together.
        std::vector<Document> open;
        std::size_t total_file_bytes = 0;
        for (const auto& f : files) {
            auto bytes = qw::cos::make_shared_bytes(read(f));
            total_file_bytes += bytes->size();
            auto doc = Document::load(bytes);
            // A file that does not load is left out of the per-document memory, but still counts
            // in the average file size.
            if (!doc) continue;
            for (std::uint32_t n : doc->object_numbers()) benchmark::DoNotOptimize(doc->get(n));
            open.push_back(std::move(*doc));
        }
        const double per_doc = static_cast<double>(resident_bytes() - before) / static_cast<double>(open.size());
        state.counters["ours_KB_per_doc"] = per_doc / 1e3;
        state.counters["file_KB_per_doc"] = static_cast<double>(total_file_bytes) / static_cast<double>(files.size()) / 1e3;
        state.counters["opened"] = static_cast<double>(open.size());
    }
    // The peers, one process per file: peak resident memory above the same tool on an empty document.
    const fs::path smallest = kDir / "empty.pdf";
    {
        auto minimal = Document::new_document();
        write(smallest, *minimal.save({}));
    }
    for (const char* tool : {"mutool", "qpdf"}) {
        auto command = [&](const fs::path& f) {
            return std::string(tool) == "qpdf" ? fmt::format("qpdf --check '{}'", f.string())
                                               : fmt::format("mutool info '{}'", f.string());
        };
        // The tool's own footprint, measured on a minimal document and subtracted from each run
        // below.
        const double base = static_cast<double>(peak_rss(command(smallest)));
        double sum = 0;
        // A run that peaks below the base counts as zero, so it cannot cancel the cost of other
        // files.
        for (const auto& f : files) sum += std::max(0.0, static_cast<double>(peak_rss(command(f))) - base);
        state.counters[fmt::format("{}_KB_per_doc", tool)] = sum / static_cast<double>(files.size()) / 1e3;
    }
}
BENCHMARK(BM_OpenCorpusFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
