// The PDF/A check of a 3,000-page file (loaded from its bytes each time), next to qpdf --check on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "quirewell/preflight/pdfa.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 3000;

// n pages sharing a content stream and a font; each has a link annotation and its own content stream.
std::string document(int n) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // Records the offset before appending, so offsets.size() is already the number of the new
    // object: the first call stores 9, the length of the header line, and writes "1 0 obj".
    auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    const std::string content = "q 1 0 0 rg 10 10 100 100 re f Q BT /F1 12 Tf 72 700 Td (Hello world) Tj ET";
    // The four shared objects added below take numbers 1 to 4, and a page then takes three in a
    // row: for i = 2 the page is 11, its content 12 and its annotation 13. Adding a shared object
    // means raising this too.
    const int first_page = 5;
    std::string kids;
    for (int i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", first_page + 3 * i);
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
    // Holds number 3, which makes the font below object 4, the number the page resources refer to.
    add("<< /Info (x) >>");
    add("<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i) {
        const int page = first_page + 3 * i;
        add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R /Annots [{} 0 R] "
                        "/Resources << /Font << /F1 4 0 R >> >> >>",
                        page + 1, page + 2));
        add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
        add(fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /F 4 /P {} 0 R >>", page));
    }
    const std::size_t xref = out.size();
    // Entry 0 is the head of the free list, hence the + 1: 3,000 pages give 9,004 objects and a
    // count of 9,005. An entry must be exactly 20 bytes, so the space before the newline has to
    // stay.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (auto o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return out;
}

const std::string& bytes() {
    static const std::string text = document(kPages);
    return text;
}

const fs::path& file() {
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / "qw-bench-preflight.pdf";
        // The unnamed stream is closed at the end of this statement, so the file is complete on
        // disk before qpdf gets its path.
        std::ofstream(p, std::ios::binary) << bytes();
        return p;
    }();
    return path;
}

void BM_LoadAndCheckPdfa(benchmark::State& state) {
    const auto shared = qw::cos::make_shared_bytes(std::vector<std::uint8_t>(bytes().begin(), bytes().end()));
    for (auto _ : state) {
        auto doc = qw::cos::Document::load(shared);
        if (!doc) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(qw::preflight::check_pdfa(*doc, qw::preflight::PdfaLevel::A2b));
    }
}
// Wall time, because qpdf works in a child process whose CPU time is not counted in this one.
BENCHMARK(BM_LoadAndCheckPdfa)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheck(benchmark::State& state) {
    const std::string cmd = fmt::format("qpdf --check '{}' >/dev/null 2>&1", file().string());
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
