// Image export of 300 image-rich pages with the pdfimages tool timed on the same file for a
// ratio (both write every image to disk), and DOCX writing of 300 pages of fifty paragraphs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/create/create.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/export/writers.hpp"
#include "quirewell/filters/stream.hpp"

// POSIX leaves it to the program to declare this variable; it is handed to posix_spawnp so that
// the tool inherits the environment.
extern char** environ;

namespace {

constexpr int kPages = 300;
constexpr std::uint32_t kRgbSide = 256;
constexpr std::uint32_t kGraySide = 128;

// Created on first use. The process id in the name keeps runs at the same time apart, and the
// input and both output directories live under it.
std::filesystem::path work_dir() {
    static const auto dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qw_export_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Only 3 and 1 components match a colour space here: any count other than 3 is labelled gray, with
// one byte per pixel.
qw::cos::ObjectId add_image(qw::cos::Document& doc, std::uint32_t side, int components, int seed) {
    // Starting from std::size_t makes the whole product that wide. A 256-pixel RGB image takes
    // 196608 bytes.
    std::vector<std::uint8_t> samples(std::size_t{side} * side * components);
    // The multiplication binds tighter than the ^, and the cast keeps the low byte. For side 256,
    // seed 2 and i = 300 this is 2126 ^ 3 = 2125, stored as 77. The seed varies the pattern by
    // page, repeating after 256 pages, so page index 256 has the samples of page 0.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>((i * 7 + seed * 13) ^ (i / side) * 3);
    qw::cos::Dictionary dict;
    dict.set("Type", qw::cos::Object::name("XObject"));
    dict.set("Subtype", qw::cos::Object::name("Image"));
    dict.set("Width", qw::cos::Object(static_cast<std::int64_t>(side)));
    dict.set("Height", qw::cos::Object(static_cast<std::int64_t>(side)));
    dict.set("BitsPerComponent", qw::cos::Object(8));
    dict.set("ColorSpace", qw::cos::Object::name(components == 3 ? "DeviceRGB" : "DeviceGray"));
    return doc.add_object(qw::filters::compress_stream(std::move(dict), samples));
}

const std::vector<std::uint8_t>& image_pdf() {
    static const std::vector<std::uint8_t> bytes = [] {
        qw::cos::Document doc = qw::cos::Document::new_document();
        // Each page gets two image objects of its own, 600 in total, so no image object is shared
        // between pages.
        for (int p = 0; p < kPages; ++p) {
            qw::cos::Dictionary xobjects;
            xobjects.set("A", qw::cos::Object(add_image(doc, kRgbSide, 3, p)));
            xobjects.set("B", qw::cos::Object(add_image(doc, kGraySide, 1, p)));
            qw::cos::Dictionary resources;
            resources.set("XObject", qw::cos::Object(std::move(xobjects)));
            // Each cm scales the unit square of an image to its size in points. The q and Q pairs
            // undo the first matrix, so the second image lands at x 300 with width 128 and is not
            // scaled by 256 as well.
            const std::string content = "q 256 0 0 256 0 0 cm /A Do Q q 128 0 0 128 300 0 cm /B Do Q";
            (void)qw::create::add_page(doc, std::move(resources),
                                       std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                                       612, 792);
        }
        return doc.save(qw::cos::WriteOptions{})->joined();
    }();
    return bytes;
}

const std::filesystem::path& image_pdf_path() {
    // The temporary stream is destroyed at the end of the write statement, which flushes and
    // closes the file before its path is handed out.
    static const auto path = [] {
        const auto p = work_dir() / "images.pdf";
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(image_pdf().data()), static_cast<std::streamsize>(image_pdf().size()));
        return p;
    }();
    return path;
}

void BM_ExportAllImages(benchmark::State& state) {
    const auto out = work_dir() / "ours";
    std::filesystem::create_directories(out);
    // Page indexes are zero-based here, 0 to 299.
    std::vector<std::uint64_t> pages(kPages);
    for (int i = 0; i < kPages; ++i) pages[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(i);
    std::size_t images = 0;
    for (auto _ : state) {
        // Loading is inside the loop on purpose of a fair ratio: the peer tool also has to parse
        // the file on every run.
        auto doc = qw::cos::Document::load(qw::cos::make_shared_bytes(image_pdf()));
        const auto result = qw::create::extract::export_all_images(*doc, pages, 0);
        images = result.images.size();
        // Restarts with each iteration, so the same file names are overwritten and the directory
        // does not grow.
        std::size_t n = 0;
        for (const auto& image : result.images) {
            std::ofstream(out / fmt::format("img-{}.{}", ++n, image.extension), std::ios::binary)
                .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
        }
    }
    state.counters["images"] = static_cast<double>(images);
}
BENCHMARK(BM_ExportAllImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer tool on the same file, through an argument vector.
void BM_PdfimagesPng(benchmark::State& state) {
    const auto out = work_dir() / "peer";
    std::filesystem::create_directories(out);
    // Owns the strings that argv points into, so it must outlive the spawns and may not be changed
    // once the pointers are taken.
    std::vector<std::string> args{"pdfimages", "-png", image_pdf_path().string(), (out / "img").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The argument vector must end with a null pointer, which is how the spawned program finds its
    // end.
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        // Returns an error number directly, with 0 for success. The name is looked up on PATH, and
        // no shell is started, so the paths need no quoting.
        if (posix_spawnp(&pid, "pdfimages", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("pdfimages is not installed");
            break;
        }
        int status = 0;
        // Holds the iteration until the tool has finished, and reaps the child so that no zombie
        // processes pile up.
        waitpid(pid, &status, 0);
    }
}
// Wall time covers the child's work, which the CPU time of this process would leave out.
BENCHMARK(BM_PdfimagesPng)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<qw::export_::Page> text_pages() {
    std::vector<qw::export_::Page> pages(kPages);
    for (int p = 0; p < kPages; ++p) {
        auto& page = pages[static_cast<std::size_t>(p)];
        page.width = 612, page.height = 792;
        for (int i = 0; i < 50; ++i) {
            // Lines step down by 14 from 760, so the fiftieth has its top at 74 and still fits on
            // the page.
            const double top = 760 - 14 * i;
            // The two flags vary at different intervals, every ninth and every seventh paragraph,
            // so they coincide only at i = 0, which also has the larger size of 18.
            page.texts.push_back({fmt::format("Paragraph {} of page {}: the quick brown fox jumps over the lazy dog.", i, p),
                                  72, top - 12, 540, top, i == 0 ? 18.0 : 10.0, i % 9 == 0, i % 7 == 0});
        }
    }
    return pages;
}

void BM_WriteDocx(benchmark::State& state) {
    // Built before the loop, so only the DOCX writing is timed.
    const auto pages = text_pages();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto docx = qw::export_::write_docx(pages, "bench");
        size = docx.size();
        benchmark::DoNotOptimize(docx.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    // kIsRate divides the total by the elapsed time: 10 iterations in 2 seconds are 3000 pages,
    // reported as 1500 per second.
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteDocx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
