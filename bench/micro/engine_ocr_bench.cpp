// Text recognition of a ten-page scan at 300 dpi through the session (render, recognise, place the
// words, one text-layer edit), against rendering the same file with pdftoppm -r 300 and running
// the tesseract command on each page.
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "../../libs/engine/tests/recognition_fixture.hpp"
#include "quirewell/engine/ocr.hpp"
#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "core/jobs.hpp"

using namespace qw;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPages = 10;
constexpr float kScanScale = 300.0f / 72;

// Ten Letter pages, each a 300 dpi gray scan of 24 lines of text.
const std::string& scan() {
    static const std::string pdf = [] {
        const char* words[] = {"quick", "brown", "foxes", "jump", "over", "lazy", "dogs", "while",
                               "seven", "pale", "zebras", "quietly", "graze", "near", "the", "river"};
        std::vector<std::string> lines;
        for (int line = 0; line < 24; ++line) {
            std::string text;
            for (int w = 0; w < 6; ++w) text += fmt::format("{}{}", w ? " " : "", words[(line * 7 + w * 3) % 16]);
            lines.push_back(text);
        }
        const auto image = engine::testing::render_gray(engine::testing::text_page_pdf(lines), kScanScale);
        return engine::testing::scanned_pdf(image, kPages);
    }();
    return pdf;
}

void BM_RecognizeTextTenPages(benchmark::State& state) {
    const auto bytes = qw::testing::shared(scan());
    if (!engine::recognition_engine()) {
        state.SkipWithError("the recognition models are not installed");
        return;
    }
    std::size_t words = 0;
    for (auto _ : state) {
        engine::Session session;
        const auto id = session.open("scan.pdf", std::nullopt, bytes, std::nullopt);
        if (!id) {
            state.SkipWithError("the scan does not open");
            return;
        }
        auto results = qw::engine::recognize_text(session, *id, {}, {"en", 300, true});
        if (!results) {
            state.SkipWithError(results.error().c_str());
            return;
        }
        words = 0;
        for (const auto& page : *results) words += page.words.size();
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_RecognizeTextTenPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The desktop's document job on the same file: started on its thread, collected frame by frame
// (every millisecond here) and applied as one undoable edit.
void BM_DesktopRecognitionTenPages(benchmark::State& state) {
    const auto bytes = qw::testing::shared(scan());
    if (!engine::recognition_engine()) {
        state.SkipWithError("the recognition models are not installed");
        return;
    }
    std::string notice;
    for (auto _ : state) {
        ui::App app;
        if (!app.open_bytes("scan.pdf", std::nullopt, bytes)) {
            state.SkipWithError("the scan does not open");
            return;
        }
        ui::ocr_ui::spawn_recognition(app);
        while (app.jobs.recognition) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ui::ocr_ui::poll_recognition(app);
        }
        notice = app.notice.text.value_or("");
    }
    if (!notice.starts_with("Recognized ")) state.SkipWithError(notice.c_str());
}
BENCHMARK(BM_DesktopRecognitionTenPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The peer: the same file drawn by pdftoppm at 300 dpi, then tesseract on each page image (process
// starts and model loads included, as a user running them pays them).
void BM_PdftoppmAndTesseract(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("engine_ocr_bench_{}", ::getpid());
    fs::create_directories(dir);
    qw::testing::write_file((dir / "scan.pdf").string(), scan());
    const std::string command = fmt::format(
        "cd '{0}' && pdftoppm -r 300 -gray scan.pdf page && for p in page-*.pgm; do tesseract \"$p\" stdout --oem 1 "
        ">/dev/null 2>&1 || exit 1; done",
        dir.string());
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pdftoppm or tesseract failed");
    fs::remove_all(dir);
}
BENCHMARK(BM_PdftoppmAndTesseract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
