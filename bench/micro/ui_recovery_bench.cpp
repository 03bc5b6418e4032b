// The frame that an autosave blocks: a changed 100 MB document copied to the recovery folder.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "quirewell/engine/document_access.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "core/recovery.hpp"

namespace {

using namespace qw;

void BM_AutosaveFrame100MB(benchmark::State& state) {
    const std::filesystem::path dir = testing::scratch_folder("qw-recovery-bench");
    std::string filler(std::size_t{100} << 20, '\0');
    // 7919 leaves 15 when divided by 26, so each byte is 15 letters on from the last (a, p, e, t,
    // …). 15 and 26 share no factor, so every letter comes up once in each 26 bytes.
    for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<char>('a' + (i * 7919 % 26));
    testing::PdfBuilder pdf = testing::PdfBuilder::minimal();
    pdf.add(4, "<< /Length " + std::to_string(filler.size()) + " >>\nstream\n" + filler + "\nendstream");
    filler = {};
    const std::string bytes = pdf.build();

    ui::App app;
    app.recovery.recovery_folder = (dir / "recovery").string();
    auto id = app.session.open("Large.pdf", "/docs/Large.pdf", testing::shared(bytes), {});
    if (!id) {
        state.SkipWithError("the document did not open");
        return;
    }
    // The session gives back only an id, so the tab that ties the document to the app is made by
    // hand.
    ui::DocView tab;
    tab.doc = *id;
    app.tabs.push_back(std::move(tab));
    double now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::OpenDocument* doc = app.session.find(*id);
        // Each pass makes a new change and moves the clock on by a whole interval. Otherwise a
        // second step would have neither a fresh edit nor a passed interval to act on. The first
        // step already runs at one interval, not at zero.
        engine::DocumentAccess::dirty(*doc) = true;
        engine::DocumentAccess::change_counter(*doc) += 1;
        now += ui::recovery::kAutosaveInterval;
        state.ResumeTiming();
        ui::recovery::autosave_step(app, now);  // what the frame logic runs
    }
    state.counters["document_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
    std::filesystem::remove_all(dir);
}
// Wall time is reported because CPU time leaves out the time spent waiting for the disk, which the
// user's frame waits for too.
BENCHMARK(BM_AutosaveFrame100MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
