// Opening a document of several thousand pages in an engine session, next to pdfinfo reading the
// same file in the same run; edits with their rewrite next to qpdf rotating a page; the memory
// of a full history; an incremental save of one change to a large file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <fmt/format.h>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/organize/organize.hpp"

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::temp_directory_path() / "qw-bench";

// Pages each with a line of text, a link and an outline entry every 100 pages.
// `pad` bytes of an unreferenced stream make the file large without more pages.
std::string many_pages(int pages, std::size_t pad = 0) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::uint64_t> offsets;
    auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    const int first_page = 4;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", first_page + 3 * i);
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        const int page = first_page + 3 * i;
        add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                        "/Resources << /Font << /F1 3 0 R >> >> /Annots [{} 0 R] >>",
                        page + 1, page + 2));
        const std::string text = fmt::format("BT /F1 12 Tf 72 720 Td (Page {} of the benchmark file) Tj ET", i + 1);
        add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text));
        add("<< /Type /Annot /Subtype /Link /Rect [72 700 300 730] /A << /S /URI /URI (https://example.org) >> >>");
    }
    if (pad) add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", pad, std::string(pad, 'x')));
    const std::uint64_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (std::uint64_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return out;
}

fs::path file_of_pages(int pages) {
    fs::create_directories(kDir);
    fs::path p = kDir / fmt::format("engine-{}-pages.pdf", pages);
    if (!fs::exists(p)) std::ofstream(p, std::ios::binary) << many_pages(pages);
    return p;
}

const fs::path& big_file() {
    static const fs::path path = file_of_pages(5000);
    return path;
}

qw::cos::SharedBytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return qw::cos::make_shared_bytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

void BM_EngineOpen(benchmark::State& state) {
    const qw::cos::SharedBytes bytes = read(big_file());
    for (auto _ : state) {
        qw::engine::Session session;
        auto id = session.open("big.pdf", big_file().string(), bytes, std::nullopt);
        if (!id) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(session.documents());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_EngineOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of an open, for telling where its time goes.
void BM_LoadOnly(benchmark::State& state) {
    const qw::cos::SharedBytes bytes = read(big_file());
    for (auto _ : state) benchmark::DoNotOptimize(qw::cos::Document::load(bytes));
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InspectOnly(benchmark::State& state) {
    const qw::cos::SharedBytes bytes = read(big_file());
    for (auto _ : state) benchmark::DoNotOptimize(qw::render::inspect_document(bytes, std::nullopt));
}
BENCHMARK(BM_InspectOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdfinfo(benchmark::State& state) {
    const std::string cmd = fmt::format("pdfinfo '{}' >/dev/null 2>&1", big_file().string());
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        if (rc != 0) state.SkipWithError("pdfinfo failed");
    }
}
BENCHMARK(BM_Pdfinfo)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- edits ----

qw::engine::DocId open_file(qw::engine::Session& session, const fs::path& path) {
    session.render_workers = 1;
    auto id = session.open(path.filename().string(), path.string(), read(path), std::nullopt);
    return id ? *id : 0;
}

// One page of a 500-page file rotated: apply with its full rewrite, and an undo to keep the state.
void BM_RotateOnePage(benchmark::State& state) {
    qw::engine::Session session;
    const auto id = open_file(session, file_of_pages(500));
    if (!id) state.SkipWithError("open failed");
    for (auto _ : state) {
        if (!session.apply(id, qw::engine::RotatePages{{0}, 90})) state.SkipWithError("apply failed");
        state.PauseTiming();
        (void)session.undo(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RotateOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfRotateOnePage(benchmark::State& state) {
    const fs::path in = file_of_pages(500);
    const std::string cmd = fmt::format("qpdf '{}' --rotate=+90:1 '{}' >/dev/null 2>&1", in.string(),
                                        (kDir / "qpdf-rotated.pdf").string());
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfRotateOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sticky note on a 500-page file: the light path.
void BM_CommentEdit(benchmark::State& state) {
    qw::engine::Session session;
    const auto id = open_file(session, file_of_pages(500));
    qw::annot::NewComment note;
    note.contents = "Benchmark";
    for (auto _ : state) {
        if (!session.apply(id, qw::engine::AddComment{note})) state.SkipWithError("apply failed");
        state.PauseTiming();
        (void)session.undo(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommentEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory after 100 title edits on a 500-page file (each undo step holds a model).
void BM_HundredUndoSteps(benchmark::State& state) {
    for (auto _ : state) {
        qw::engine::Session session;
        const auto id = open_file(session, file_of_pages(500));
        for (int i = 0; i < 100; ++i)
            if (!session.apply(id, qw::engine::SetInfo{"Title", fmt::format("Title {}", i)}))
                state.SkipWithError("apply failed");
        benchmark::DoNotOptimize(session.documents());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_HundredUndoSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One change saved incrementally to a file of about 100 MB (pages padded with large streams).
void BM_SaveIncrementalLargeFile(benchmark::State& state) {
    const fs::path path = kDir / "engine-100mb.pdf";
    if (!fs::exists(path)) {
        fs::create_directories(kDir);
        std::ofstream(path, std::ios::binary) << many_pages(200, 100u << 20);
    }
    qw::engine::Session session;
    const auto id = open_file(session, path);
    if (!id || !session.apply(id, qw::engine::SetInfo{"Title", "Saved"})) {
        state.SkipWithError("edit failed");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        auto saved = session.save_incremental(id);
        if (!saved) state.SkipWithError("save failed");
        else size = (*saved)->size();
    }
    state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_SaveIncrementalLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
