// Cost of one built-in outline glyph: each call opens a fresh view on the embedded font bytes.
#include <benchmark/benchmark.h>

#include "quirewell/fonts/outline.hpp"

namespace {

void BM_JapaneseGlyphKana(benchmark::State& state) {
    // U+3042 is the hiragana letter A, a glyph with few strokes.
    for (auto _ : state) benchmark::DoNotOptimize(qw::fonts::japanese_glyph(U'\u3042'));
}
BENCHMARK(BM_JapaneseGlyphKana);

void BM_JapaneseGlyphDenseKanji(benchmark::State& state) {
    // U+9B31 is a kanji of 29 strokes, so its outline is far larger than the kana's.
    for (auto _ : state) benchmark::DoNotOptimize(qw::fonts::japanese_glyph(U'\u9B31'));
}
BENCHMARK(BM_JapaneseGlyphDenseKanji);

void BM_JapaneseGlyphUnmapped(benchmark::State& state) {
    // U+E000 is the first private-use code point, to which Unicode assigns no character.
    for (auto _ : state) benchmark::DoNotOptimize(qw::fonts::japanese_glyph(U'\uE000'));
}
BENCHMARK(BM_JapaneseGlyphUnmapped);

void BM_ScriptSignature(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qw::fonts::script_glyph("Jane Q. Doe-Whitfield"));
}
BENCHMARK(BM_ScriptSignature);

void BM_PenCubicCurves(benchmark::State& state) {
    for (auto _ : state) {
        // A new pen in each iteration means the growth of paths from empty is measured too.
        qw::fonts::OutlinePen pen;
        pen.scale = 1.0 / 1000;
        pen.move_to(0, 0);
        // The control points stay fixed while the end point moves along the x axis from 0 to 499,
        // so no two of the 500 curves are equal.
        for (int i = 0; i < 500; ++i) pen.curve_to(10, 20, 30, 20, static_cast<float>(i), 0);
        pen.close();
        benchmark::DoNotOptimize(pen.paths);
    }
}
BENCHMARK(BM_PenCubicCurves);

}  // namespace
