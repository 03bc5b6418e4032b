// Page images and page text for the export dialogs against the command-line tools that do the same
// job, measured in one run: PNG images of 50 pages at 300 dpi (ours, pdftoppm -r 300 -png) and the
// text of 400 pages (ours, pdftotext). Both of ours run on one thread, as the peers do. JPEG and TIFF
// of the same pages for reference.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "quirewell/engine/export.hpp"
#include "text_pages.hpp"

namespace {

using namespace qw;
using qw::bench::generated_pdf;
using qw::bench::run;

// A file of `pages` pages: copies of a 4-page corpus file cut to length, or generated text.
struct Fixture {
    std::filesystem::path dir;
    std::string path;
    // The same content as the file at path: our side works from memory, the command-line tools
    // from disk.
    cos::SharedBytes bytes;
    // Counted from the opened document and not taken from the wanted number, so the loops below
    // follow what the file really holds.
    std::uint64_t pages = 0;
    std::string source;

    explicit Fixture(int wanted) {
        dir = std::filesystem::temp_directory_path() / fmt::format("quirewell-page-export-bench-{}-{}", getpid(), wanted);
        std::filesystem::create_directories(dir);
        path = (dir / "in.pdf").string();
        const std::string sample = std::string(QW_SOURCE_DIR) + "/../shared/corpus/real/samplefiles__pdflatex-4-pages.pdf";
        // Becomes true when the sample exists and both qpdf steps succeed; in the other cases the
        // generated file takes over.
        bool made = false;
        if (std::filesystem::exists(sample)) {
            std::vector<std::string> args{"qpdf", "--empty", "--pages"};
            // Enough copies to reach the wanted length: 50 pages need 13 copies, which give 52
            // pages, and the next command cuts them to 50.
            for (int i = 0; i < (wanted + 3) / 4; ++i) args.push_back(sample);
            args.push_back("--");
            args.push_back((dir / "whole.pdf").string());
            made = run(args) && run({"qpdf", (dir / "whole.pdf").string(), "--pages", ".", fmt::format("1-{}", wanted),
                                     "--", path});
            source = fmt::format("pdflatex-4-pages cut to {}", wanted);
        }
        if (!made) {
            // Writes to the same path, so a partial result from qpdf is replaced and the code
            // below need not know which way the file was made.
            std::ofstream(path, std::ios::binary) << generated_pdf(wanted);
            source = "generated";
        }
        // Has to come after both ways of making the file, since it loads the final content.
        std::ifstream f(path, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        bytes = cos::make_shared_bytes(std::move(data));
        pages = render::TextDocument::open(bytes, {}).page_count();
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& images_fixture() {
    // Built on first use, so a run filtered to the text benchmarks does not prepare this file.
    static Fixture f(50);
    return f;
}

Fixture& text_fixture() {
    static Fixture f(400);
    return f;
}

// The shared body for the three image formats; images are made one page after another and dropped
// once their size is added.
void page_images(benchmark::State& state, engine::ImageFormat format) {
    Fixture& f = images_fixture();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Opening is timed in each iteration because the command-line tool also has to open its
        // file.
        auto document = render::TextDocument::open(f.bytes, {});
        // Reset for each pass, so the MB counter is the size of one set of images however many
        // iterations run.
        bytes = 0;
        for (std::uint64_t i = 0; i < f.pages; ++i) {
            auto image = engine::export_page_image(document, i, format, 90, 300);
            if (!image) state.SkipWithError(engine::to_string(image.error()).c_str());
            else bytes += image->size();
        }
    }
    state.counters["pages"] = static_cast<double>(f.pages);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(f.source);
}

// The macro registers functions that take just the state, so each format needs its own small
// wrapper.
void BM_PageImagesPng300(benchmark::State& state) { page_images(state, engine::ImageFormat::Png); }
void BM_PageImagesJpeg300(benchmark::State& state) { page_images(state, engine::ImageFormat::Jpeg); }
void BM_PageImagesTiff300(benchmark::State& state) { page_images(state, engine::ImageFormat::Tiff); }
BENCHMARK(BM_PageImagesPng300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PageImagesJpeg300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PageImagesTiff300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Pdftoppm300Png(benchmark::State& state) {
    Fixture& f = images_fixture();
    for (auto _ : state) {
        // The last argument is a prefix: pdftoppm adds the page number and the extension to it.
        if (!run({"pdftoppm", "-r", "300", "-png", f.path, (f.dir / "p").string()}))
            state.SkipWithError("pdftoppm failed");
    }
    std::uint64_t bytes = 0;
    // Sizes are added up after timing. Our images stay in memory, so the PNG files in this folder
    // are those of pdftoppm.
    for (const auto& entry : std::filesystem::directory_iterator(f.dir))
        if (entry.path().extension() == ".png") bytes += entry.file_size();
    state.counters["pages"] = static_cast<double>(f.pages);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(f.source);
}
BENCHMARK(BM_Pdftoppm300Png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ExportText(benchmark::State& state) {
    Fixture& f = text_fixture();
    // Page indices from 0, prepared before timing, ask for the whole document in order.
    std::vector<std::uint64_t> pages(f.pages);
    for (std::uint64_t i = 0; i < f.pages; ++i) pages[i] = i;
    std::size_t length = 0;
    for (auto _ : state) {
        // Opened again in each iteration, so that no text kept from the previous one is reused and
        // the work matches a fresh pdftotext run.
        auto document = render::TextDocument::open(f.bytes, {});
        auto text = engine::export_text(document, pages, true);
        if (!text) state.SkipWithError(engine::to_string(text.error()).c_str());
        else length = text->size();
    }
    state.counters["pages"] = static_cast<double>(f.pages);
    state.counters["bytes"] = static_cast<double>(length);
    state.SetLabel(f.source);
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Pdftotext(benchmark::State& state) {
    Fixture& f = text_fixture();
    for (auto _ : state) {
        // Here the time also includes the process start and writing the text to disk; our side
        // keeps its text in memory.
        if (!run({"pdftotext", f.path, (f.dir / "out.txt").string()})) state.SkipWithError("pdftotext failed");
    }
    state.counters["pages"] = static_cast<double>(f.pages);
    state.SetLabel(f.source);
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
