// Images to PDF for a 20-page TIFF (saved), with the tiff2pdf tool timed on the same file for a
// ratio, and text to PDF of 1 MB of text, reported in pages per second.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include "quirewell/create/create.hpp"

// Writes one TIFF to the temporary directory on first use and times two ways of turning it into a
// PDF: the library, from bytes already in memory, and a child process that reads and writes files.
// The text benchmark stands apart and builds its own input. The child gets its environment through
// environ.
extern char** environ;

namespace {

constexpr std::uint32_t kSide = 1200;
constexpr int kPages = 20;

const std::filesystem::path& tiff_path() {
    // The static runs the lambda once per process, before any timed loop, and the process id in
    // the name keeps simultaneous runs from sharing a file.
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / ("qw_bench_" + std::to_string(::getpid()) + ".tif");
        TIFF* tif = TIFFOpen(p.c_str(), "w");
        std::vector<std::uint8_t> row(kSide * 3);
        for (int page = 0; page < kPages; ++page) {
            // TIFFWriteDirectory closes a page and starts a fresh directory, so the tags are set
            // again for every page.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
            for (std::uint32_t y = 0; y < kSide; ++y) {
                for (std::uint32_t x = 0; x < kSide; ++x) {
                    row[x * 3] = static_cast<std::uint8_t>(x + page);
                    row[x * 3 + 1] = static_cast<std::uint8_t>(y);
                    row[x * 3 + 2] = static_cast<std::uint8_t>((x ^ y) * 7);
                }
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        return p;
    }();
    return path;
}

void BM_TiffToPdf(benchmark::State& state) {
    std::ifstream in(tiff_path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        const qw::create::NamedFile files[] = {{"pages.tif", bytes}};
        auto doc = qw::create::from_images(files);
        auto saved = doc->save(qw::cos::WriteOptions{});
        benchmark::DoNotOptimize(saved->size());
    }
}
BENCHMARK(BM_TiffToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer tool on the same file, through an argument vector.
void BM_Tiff2PdfTool(benchmark::State& state) {
    const std::string out = tiff_path().string() + ".pdf";
    std::vector<std::string> args{"tiff2pdf", "-z", "-o", out, tiff_path().string()};
    // These pointers lead into the strings of args, which must not change while argv is in use.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "tiff2pdf", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("tiff2pdf is not installed");
            break;
        }
        int status = 0;
        // Waiting inside the loop makes an iteration last as long as the child does.
        waitpid(pid, &status, 0);
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_Tiff2PdfTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextToPdf(benchmark::State& state) {
    std::string text;
    // The sentence is 80 characters, and the newline test sees the size before the append. Size 0
    // adds a newline and gives 81; 81 % 7 is 4, so none, giving 161; 161 % 7 is 0, so a newline
    // again. Paragraphs after the first therefore hold two sentences.
    const std::string line = "The quick brown fox jumps over the lazy dog while the workbench lays out pages. ";
    while (text.size() < (1 << 20)) text += line + (text.size() % 7 == 0 ? "\n" : "");
    std::size_t pages = 0;
    for (auto _ : state) {
        auto doc = qw::create::from_text("bench", text, 612, 792, 11);
        pages = doc->get(1)->dict()->get_integer("Count").value_or(0);
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = static_cast<double>(pages);
    // kIsRate divides by elapsed time: 200 pages over 10 iterations in 4 seconds reports 500.
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
