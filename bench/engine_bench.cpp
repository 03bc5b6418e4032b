// Opening a document of several thousand pages in an engine session, next to pdfinfo reading the
// same file in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::temp_directory_path() / "qw-bench";

// Pages each with a line of text, a link and an outline entry every 100 pages.
std::string many_pages(int pages) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::uint64_t> offsets;
    // Appends the next object. The offset is stored first, so the size of the list is already the
    // new object's number: the first call writes object 1.
    auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    // Objects 1 to 3 are the catalogue, the page tree and the font. Each page then takes three
    // numbers, for itself, its content and its link: page index 2 has 10, 11 and 12. That lets the
    // list of kids be written before any page exists.
    const int first_page = 4;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", first_page + 3 * i);
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        const int page = first_page + 3 * i;
        // Refers to the two objects added right after it, so the order of the three add calls must
        // stay as it is.
        add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                        "/Resources << /Font << /F1 3 0 R >> >> /Annots [{} 0 R] >>",
                        page + 1, page + 2));
        const std::string text = fmt::format("BT /F1 12 Tf 72 720 Td (Page {} of the benchmark file) Tj ET", i + 1);
        // The length counts the text alone, not the line feed before endstream.
        add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text));
        add("<< /Type /Annot /Subtype /Link /Rect [72 700 300 730] /A << /S /URI /URI (https://example.org) >> >>");
    }
    const std::uint64_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (std::uint64_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return out;
}

const fs::path& big_file() {
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path p = kDir / "engine-5000-pages.pdf";
        // Written anew in each process, so a change to many_pages takes effect without clearing
        // the folder. The temporary stream closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(p, std::ios::binary) << many_pages(5000);
        return p;
    }();
    return path;
}

qw::cos::SharedBytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return qw::cos::make_shared_bytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

void BM_EngineOpen(benchmark::State& state) {
    // Read before the loop, so disk time is not part of an open.
    const qw::cos::SharedBytes bytes = read(big_file());
    for (auto _ : state) {
        // A new session for each pass, so documents don't pile up from one pass to the next;
        // setting it up and tearing it down are timed too.
        qw::engine::Session session;
        auto id = session.open("big.pdf", big_file().string(), bytes, std::nullopt);
        if (!id) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(session.documents);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_EngineOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of an open, for telling where its time goes.
void BM_LoadOnly(benchmark::State& state) {
    // Uses the same file as BM_EngineOpen, so the two times can be compared directly.
    const qw::cos::SharedBytes bytes = read(big_file());
    for (auto _ : state) benchmark::DoNotOptimize(qw::cos::Document::load(bytes));
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the inspection by the render layer alone, on the same bytes and without a session.
void BM_InspectOnly(benchmark::State& state) {
    const qw::cos::SharedBytes bytes = read(big_file());
    for (auto _ : state) benchmark::DoNotOptimize(qw::render::inspect_document(bytes, std::nullopt));
}
BENCHMARK(BM_InspectOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdfinfo(benchmark::State& state) {
    // The call to big_file makes the input here, ahead of the timing. Output is discarded so that
    // printing doesn't count.
    const std::string cmd = fmt::format("pdfinfo '{}' >/dev/null 2>&1", big_file().string());
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        // Any status other than 0 fails the run, warnings included.
        if (rc != 0) state.SkipWithError("pdfinfo failed");
    }
}
// Wall-clock time, since pdfinfo runs as a child process.
BENCHMARK(BM_Pdfinfo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
