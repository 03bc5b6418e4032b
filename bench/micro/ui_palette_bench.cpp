// The command palette's entry list for a one-letter and a five-letter query, with a document open.
#include <benchmark/benchmark.h>

#include <string>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "shell/palette.hpp"

namespace {

void BM_PaletteEntries(benchmark::State& state, const char* query) {
    qw::ui::App app;
    const std::string pdf = qw::testing::PdfBuilder::minimal().build();
    if (!app.open_bytes("a.pdf", std::nullopt, qw::testing::shared(pdf))) {
        state.SkipWithError("the document did not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(qw::ui::chrome::palette_entries(app, query));
}
BENCHMARK_CAPTURE(BM_PaletteEntries, one_letter, "r")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaletteEntries, five_letters, "rotat")->Unit(benchmark::kMicrosecond);

}  // namespace
