// Loading, resolving and saving a large document, next to qpdf doing the same jobs in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

#include <thread>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"

namespace {

namespace fs = std::filesystem;
using qw::cos::Document;

// Generated inputs stay here between runs and are reused if present, so after a change to the
// sample or to the code that makes them, the folder must be emptied by hand.
const fs::path kDir = fs::temp_directory_path() / "qw-bench";

// A file that can't be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the parts one after another, without first joining them into one buffer.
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
    // The lambda runs once, on the first call; later calls in the same process return the stored
    // path without touching the disk.
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path out = kDir / "pages-3000.pdf";
        if (!fs::exists(out)) {
            std::string sample = std::string(QW_SOURCE_DIR) + "/samples/sample.pdf";
            // The command becomes: qpdf --empty --pages 'copy 0' 'copy 1' ... -- 'out'. The quotes
            // keep a temporary path with spaces in one piece.
            std::string cmd = "qpdf --empty --pages";
            for (int i = 0; i < 1000; ++i) {
                fs::path copy = kDir / fmt::format("sample-{}.pdf", i);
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
            // The call to many_pages also creates the folder that the file is written to below.
            auto doc = Document::load(qw::cos::make_shared_bytes(read(many_pages())));
            // 100 << 20 is 104,857,600 bytes. The generator has a fixed seed, so each rebuild
            // yields the same blob.
            std::vector<std::uint8_t> blob(100u << 20);
            std::mt19937_64 rng(1);
            for (auto& b : blob) b = static_cast<std::uint8_t>(rng());
            qw::cos::Stream s;
            s.data = qw::cos::make_shared_bytes(std::move(blob));
            auto id = doc->add_object(qw::cos::Object(std::move(s)));
            qw::cos::Object root = *doc->get(doc->root_ref()->number);
            // An entry in the catalogue makes the blob reachable from the root; root is a local
            // object, so it is stored back under the catalogue's number afterwards.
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

void run_qpdf(benchmark::State& state, const std::string& args) {
    for (auto _ : state) {
        int rc = std::system(fmt::format("qpdf {} >/dev/null 2>&1", args).c_str());
        // qpdf exits with 3 when it finished but had warnings, which counts as success here.
        if (rc != 0 && WEXITSTATUS(rc) != 3) state.SkipWithError("qpdf failed");
    }
}

// Loads the document anew in each pass, so no object resolved earlier is reused. The argument is
// the number of threads that then fetch all objects from the one shared document.
void BM_LoadResolveAll(benchmark::State& state) {
    const auto bytes = qw::cos::make_shared_bytes(read(many_pages()));
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto doc = Document::load(bytes);
        auto numbers = doc->object_numbers();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                // Threads take interleaved numbers: with 8 threads, thread 3 gets the indexes 3,
                // 11, 19 and so on. No index is taken twice, and the work spreads evenly even if
                // costly objects lie close together.
                for (std::size_t i = t; i < numbers.size(); i += threads) benchmark::DoNotOptimize(doc->get(numbers[i]));
            });
        for (auto& th : pool) th.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
// Wall-clock time is needed because the main thread mostly waits in join, and its own CPU time
// would leave out the workers.
BENCHMARK(BM_LoadResolveAll)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheck(benchmark::State& state) { run_qpdf(state, "--check '" + many_pages().string() + "'"); }
// The work happens in a child process, so CPU time of this one would show next to nothing.
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times load, save and writing to disk, as qpdf's own run includes all three; only the first read
// of the input stays outside. Argument 1 turns object streams on, 0 turns them off.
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
    // Argument 0 passes no option and leaves qpdf to its default handling of object streams.
    run_qpdf(state, fmt::format("{} '{}' '{}'", state.range(0) ? "--object-streams=generate" : "", in, out));
}
BENCHMARK(BM_QpdfSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading and the one small change to the catalogue happen before the loop, so only the
// incremental save and the write are timed. The throughput counts the whole input, not just what
// was changed.
void BM_IncrementalSave100MB(benchmark::State& state) {
    const auto bytes = qw::cos::make_shared_bytes(read(hundred_mb()));
    auto doc = Document::load(bytes);
    qw::cos::Object root = *doc->get(doc->root_ref()->number);
    root.dict()->set("Lang", qw::cos::Object::string("en"));
    doc->set_object(doc->root_ref()->number, 0, root);
    const fs::path out = kDir / "incremental.pdf";
    for (auto _ : state) write(out, *doc->save_incremental({}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_IncrementalSave100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
