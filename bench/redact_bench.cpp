// The redaction interpreter over a text-heavy page: 5,000 show operations and 20 areas, in
// removal and counting modes; bytes processed are the page's content bytes.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "quirewell/redact/interp.hpp"

namespace {

using namespace qw;

// Generates a content stream, the font it names and a set of rectangles, then times
// redact::interp::interpret over them. The stream alternates plain Tj strings with TJ arrays that
// carry spacing adjustments, so both show operators are met equally often. run() prepares these
// inputs before the loop, and its two callers differ only in count_only.
std::vector<std::uint8_t> text_page() {
    std::string content = "BT /F1 9 Tf 36 770 Td 11 TL\n";
    for (int i = 0; i < 5000; ++i) {
        if (i % 2 == 0)
            content += fmt::format("(Line {} of the quarterly statement, account 0042-{:04}) Tj\n", i, i);
        else
            content += fmt::format("[(Amount) -250 (due: ) 120 ({}.{:02} EUR)] TJ T*\n", i * 7, i % 100);
        // T* follows every second operation, so 70 operations fill 35 lines, from y = 770 down to
        // 396. A new text object then starts again at the top.
        if (i % 70 == 69) content += "ET BT /F1 9 Tf 36 770 Td 11 TL\n";
    }
    content += "ET\n";
    return {content.begin(), content.end()};
}

cos::Dictionary resources() {
    // One width for each code from FirstChar to LastChar: 126 - 32 + 1 = 95.
    cos::Array widths(95, cos::Object(556));
    cos::Dictionary font{{"Type", cos::Object::name("Font")},     {"Subtype", cos::Object::name("Type1")},
                         {"BaseFont", cos::Object::name("Helvetica")}, {"FirstChar", cos::Object(32)},
                         {"LastChar", cos::Object(126)},          {"Widths", cos::Object(widths)}};
    return cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"F1", cos::Object(font)}})}};
}

std::vector<redact::Area> areas() {
    std::vector<redact::Area> out;
    // Area 0 spans y 40 to 52 and area 19 y 724 to 736. Areas 0 to 9 end at 376 or lower, below
    // the last text line.
    for (int i = 0; i < 20; ++i) out.push_back({60.0 + 10 * i, 40.0 + 36 * i, 160.0 + 10 * i, 52.0 + 36 * i});
    return out;
}

void run(benchmark::State& state, bool count_only) {
    const std::vector<std::vector<std::uint8_t>> streams{text_page()};
    const auto res = resources();
    const auto a = areas();
    auto doc = cos::Document::new_document();
    for (auto _ : state) {
        // A new report for each pass keeps results from adding up across iterations.
        redact::ApplyReport report;
        redact::interp::Context context{.areas = a, .report = report, .count_only = count_only};
        auto outcome = redact::interp::interpret(doc, context, streams, res, redact::interp::kIdentity);
        benchmark::DoNotOptimize(outcome);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * streams[0].size()));
}

void BM_RedactTextPage(benchmark::State& state) { run(state, false); }
void BM_CountTextPage(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_RedactTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountTextPage)->Unit(benchmark::kMillisecond);
