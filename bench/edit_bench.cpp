// A Bates footer on every page of 3,000 pages plus a full save, next to a qpdf rewrite of the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sys/wait.h>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw;

// The joined file is kept here and reused by later runs; delete it to have it made again from a
// changed sample.
const fs::path kDir = fs::temp_directory_path() / "qw-bench-edit";

std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 3000 pages: the sample's three pages from 1000 copies, joined by qpdf.
const fs::path& many_pages() {
    // Runs once per process, so the cost of making the file falls on the first caller, which asks
    // for it before its timed loop.
    static const fs::path path = [] {
        fs::create_directories(kDir);
        fs::path out = kDir / "pages-3000.pdf";
        if (!fs::exists(out)) {
            const std::string sample = std::string(QW_SOURCE_DIR) + "/samples/sample.pdf";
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

void BM_BatesFooterAndSave(benchmark::State& state) {
    const auto bytes = cos::make_shared_bytes(read(many_pages()));
    const fs::path out = kDir / "ours.pdf";
    edit::HeaderFooterSettings settings;
    settings.texts[5] = "<<Bates Number#8#1#DOC-#>>";
    for (auto _ : state) {
        // A fresh document for each pass; stamping the same one again would time pages that
        // already carry a footer.
        auto doc = cos::Document::load(bytes);
        std::vector<std::uint64_t> pages(pagetree::list_pages(*doc).size());
        // Page indexes count from zero: 3000 pages give 0 to 2999.
        std::iota(pages.begin(), pages.end(), 0);
        // SkipWithError marks the run as failed but does not leave the loop body, so the save
        // below still runs in this pass.
        if (!edit::add_header_footer(*doc, pages, settings, false, {2024, 3, 5})) state.SkipWithError("stamp failed");
        auto saved = doc->save({});
        // The test of saved comes first, so parts() is not called on a save that failed.
        if (!saved || !cos::write_file(out.string(), saved->parts())) state.SkipWithError("save failed");
    }
    // A fixed figure: 1000 copies of a three-page sample.
    state.counters["pages"] = 3000;
}
BENCHMARK(BM_BatesFooterAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfRewrite(benchmark::State& state) {
    // Built before the loop, so making the input is not timed.
    const std::string cmd =
        fmt::format("qpdf '{}' '{}' >/dev/null 2>&1", many_pages().string(), (kDir / "theirs.pdf").string());
    for (auto _ : state) {
        const int rc = std::system(cmd.c_str());
        // Exit code 3 means qpdf wrote the file with warnings and is accepted.
        if (rc != 0 && WEXITSTATUS(rc) != 3) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
