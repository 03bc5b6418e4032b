// Word comparison of two 100,000-word texts with a few hundred scattered edits against GNU
// diff --minimal on the same words one per line, and pixel comparison of two 150-dpi Letter pages.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/compare/compare.hpp"

using namespace qw;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWords = 100'000;
constexpr std::size_t kEdits = 300;
constexpr std::size_t kVocabulary = 30'000;

struct Texts {
    std::vector<compare::Token> old_tokens, new_tokens;
};

// Words drawn from a Zipf-like vocabulary, as prose has them; the new text replaces, deletes and
// inserts words at scattered places.
const Texts& texts() {
    static const Texts t = [] {
        std::mt19937 rng(42);
        std::vector<double> weights(kVocabulary);
        for (std::size_t i = 0; i < kVocabulary; ++i) weights[i] = 1.0 / double(i + 1);
        std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
        auto token = [&](std::size_t i, std::string text) {
            const double x = double(i % 12) * 45, y = double(i / 12 % 50) * 14;
            return compare::Token{std::move(text), i / 600, {x, y, x + 40, y + 10}};
        };
        Texts out;
        for (std::size_t i = 0; i < kWords; ++i) out.old_tokens.push_back(token(i, fmt::format("w{}", pick(rng))));
        out.new_tokens = out.old_tokens;
        for (std::size_t e = 0; e < kEdits; ++e) {
            const std::size_t at = rng() % out.new_tokens.size();
            switch (e % 3) {
                case 0: out.new_tokens[at].text = fmt::format("edit{}", e); break;
                case 1: out.new_tokens.erase(out.new_tokens.begin() + std::ptrdiff_t(at)); break;
                default: out.new_tokens.insert(out.new_tokens.begin() + std::ptrdiff_t(at), token(at, fmt::format("new{}", e)));
            }
        }
        return out;
    }();
    return t;
}

void BM_DiffText(benchmark::State& state) {
    const Texts& t = texts();
    std::size_t changes = 0;
    for (auto _ : state) changes = compare::diff_text(t.old_tokens, t.new_tokens).changes.size();
    state.counters["changes"] = double(changes);
}
BENCHMARK(BM_DiffText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuDiffMinimal(benchmark::State& state) {
    const Texts& t = texts();
    const fs::path dir = fs::temp_directory_path() / fmt::format("compare_bench_{}", ::getpid());
    fs::create_directories(dir);
    for (const auto& [name, tokens] : {std::pair{"old", &t.old_tokens}, std::pair{"new", &t.new_tokens}}) {
        std::ofstream out(dir / name);
        for (const auto& token : *tokens) out << token.text << '\n';
    }
    const std::string command =
        fmt::format("diff --minimal '{}' '{}' >/dev/null", (dir / "old").string(), (dir / "new").string());
    for (auto _ : state)
        if (std::system(command.c_str()) == -1) state.SkipWithError("diff did not run");
    fs::remove_all(dir);
}
BENCHMARK(BM_GnuDiffMinimal)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest middle searched whole: 1,500 old and 1,500 new words with nothing in common, so
// every d up to 3,000 is kept for the way back (run alone under /usr/bin/time -v for its memory).
void BM_DiffWorstMiddle(benchmark::State& state) {
    std::vector<compare::Token> a, b;
    for (int i = 0; i < 1500; ++i) {
        a.push_back({fmt::format("a{}", i % 2), 0, {}});
        b.push_back({fmt::format("b{}", i % 2), 0, {}});
    }
    for (auto _ : state) benchmark::DoNotOptimize(compare::diff_text(a, b));
}
BENCHMARK(BM_DiffWorstMiddle)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two 1275 x 1650 renderings: lines of dark "text" blocks, the second with a few changed words.
void BM_DiffPixels(benchmark::State& state) {
    constexpr std::uint32_t w = 1275, h = 1650;
    std::vector<std::uint8_t> a(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 150; y + 20 < h - 150; y += 28)
        for (std::uint32_t x = 150; x < w - 150; ++x)
            if ((x / 37) % 5 != 4)
                for (std::uint32_t r = 0; r < 16; ++r)
                    if ((x + r) % 3 == 0) std::fill_n(&a[(std::size_t{y + r} * w + x) * 4], 3, std::uint8_t{20});
    std::vector<std::uint8_t> b = a;
    for (std::uint32_t n = 0; n < 12; ++n) {
        const std::uint32_t x0 = 150 + n * 80, y0 = 150 + n * 110;
        for (std::uint32_t y = y0; y < y0 + 16; ++y)
            for (std::uint32_t x = x0; x < x0 + 60; ++x) b[(std::size_t{y} * w + x) * 4] ^= 0x80;
    }
    std::size_t rects = 0;
    for (auto _ : state) rects = compare::diff_pixels({a, w, h}, {b, w, h}, 24).size();
    state.counters["rects"] = double(rects);
}
BENCHMARK(BM_DiffPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
