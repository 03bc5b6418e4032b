// Recognition of a Letter page at 300 dpi against the tesseract command on the same image, and
// pages per second with several threads sharing one engine.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/ocr/ocr.hpp"
#include "quirewell/render/page.hpp"

using namespace qw;
namespace fs = std::filesystem;

namespace {

// PDF units are 1/72 inch, so the 612 by 792 page becomes 2550 by 3300 pixels.
constexpr double kScale = 300.0 / 72;
constexpr int kLines = 40;

// A Letter page of 40 lines of 11-point Helvetica, drawn at 300 dpi.
const render::PageSuccess& page() {
    // Builds a small PDF in memory and renders it once per process. Every benchmark here uses this
    // one result, so page construction and rendering should be triggered before the timed loop, as
    // the calls to page() do.
    static const render::PageSuccess rendered = [] {
        const char* words[] = {"quick", "brown", "foxes", "jump", "over", "lazy", "dogs", "while",
                               "seven", "pale", "zebras", "quietly", "graze", "near", "the", "river"};
        std::string content = "BT /F1 11 Tf 14 TL 72 720 Td\n";
        for (int line = 0; line < kLines; ++line) {
            std::string text;
            for (int w = 0; w < 11; ++w) text += fmt::format("{}{}", w ? " " : "", words[(line * 7 + w * 3) % 16]);
            // The quote operator moves down by the 14-unit leading before it shows the text, so
            // the first line sits at 706 and the fortieth at 160, still on the page.
            content += fmt::format("({}) '\n", text);
        }
        content += "ET";
        std::string pdf = "%PDF-1.7\n";
        std::vector<std::size_t> offsets;
        // The object's number is its place in the order of calls, because the offset is recorded
        // first and offsets.size() then gives the number. The references in the bodies, such as 4
        // 0 R for the content, rely on this order.
        auto add = [&](const std::string& body) {
            offsets.push_back(pdf.size());
            pdf += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
        };
        add("<< /Type /Catalog /Pages 2 0 R >>");
        add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>");
        add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
        add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const std::size_t xref = pdf.size();
        pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
        // Each cross-reference entry must be exactly 20 bytes, which is why a space stands before
        // the newline: 10 digits, space, 5 digits, space, n, space, newline.
        for (std::size_t o : offsets) pdf += fmt::format("{:010} 00000 n \n", o);
        pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
        auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
        auto doc = render::parse_document(bytes, std::nullopt);
        render::Cache cache;
        render::PageJob job;
        job.kind = render::JobKind::Render;
        job.scale = static_cast<float>(kScale);
        // std::get throws if rendering did not succeed, so no benchmark runs on a missing image.
        return std::get<render::PageSuccess>(render::process_page(*doc, cache, render::InterpreterSettings{}, job));
    }();
    return rendered;
}

// Null when the models are not installed.
const ocr::Engine* engine() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the threaded benchmark shares one loaded engine. A failed load is kept as well and is not
    // tried again.
    static const auto loaded = ocr::Engine::load();
    return loaded ? &*loaded : nullptr;
}

void BM_RecognizeLetterPage(benchmark::State& state) {
    const auto& p = page();
    if (!engine()) {
        state.SkipWithError("the recognition models are not installed");
        return;
    }
    std::size_t words = 0;
    for (auto _ : state) {
        auto lines = ocr::recognize(*engine(), p.pixels, p.width, p.height);
        words = 0;
        for (const auto& line : *lines) words += line.size();
    }
    // The page has 40 * 11 = 440 words, so this counter shows how close the recognition came,
    // beside its speed.
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_RecognizeLetterPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The same pixels as a PPM file read by the tesseract command (its process start and model load
// included, as a user running it pays them).
void BM_TesseractCommand(benchmark::State& state) {
    const auto& p = page();
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // image.
    const fs::path image = fs::temp_directory_path() / fmt::format("ocr_bench_{}.ppm", ::getpid());
    {
        // The inner block closes the stream, so the image is completely on disk before the command
        // reads it.
        std::ofstream out(image, std::ios::binary);
        out << fmt::format("P6\n{} {}\n255\n", p.width, p.height);
        // The pixels take four bytes each, and PPM stores three, so the fourth is left out.
        for (std::size_t i = 0; i < p.pixels.size(); i += 4) out.write(reinterpret_cast<const char*>(&p.pixels[i]), 3);
    }
    const std::string command = fmt::format("tesseract '{}' stdout --oem 1 >/dev/null 2>&1", image.string());
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tesseract failed");
    fs::remove(image);
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// Pages per second with state.threads() threads recognising through one engine.
void BM_RecognizeThreads(benchmark::State& state) {
    const auto& p = page();
    if (!engine()) {
        state.SkipWithError("the recognition models are not installed");
        return;
    }
    // Each thread runs this function with the same engine and the same read-only pixels. The
    // engine() test before the loop has already forced the load, so it is not timed.
    for (auto _ : state) benchmark::DoNotOptimize(ocr::recognize(*engine(), p.pixels, p.width, p.height));
    // A rate counter is summed over the threads and divided by the elapsed time, giving the pages
    // per second of all threads together. UseRealTime makes that wall time, so a perfect gain from
    // four threads would show four times the single-thread value.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecognizeThreads)->Threads(1)->Threads(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
