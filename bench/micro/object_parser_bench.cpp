// Parse throughput over a large body of mixed objects.
#include <benchmark/benchmark.h>

#include <string>

#include "quirewell/cos/parser.hpp"

namespace {

// Repeats one dictionary until the target is reached and never cuts it, so the body ends with a
// complete object, slightly past the target. The changing i only varies the reference numbers.
std::string make_body(std::size_t target) {
    std::string body;
    int i = 0;
    while (body.size() < target) {
        // The entries cover the parser's different paths: references, nested dictionaries and
        // arrays, a string with escaped parentheses and an octal escape, a hex string, a name with
        // a #20 escape, and reals without a leading zero.
        body += "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612.0 792.0] /Contents " + std::to_string(i) +
                " 0 R /Resources << /Font << /F1 7 0 R /F2 8 0 R >> /ProcSet [/PDF /Text] >>\n"
                "/Annots [" + std::to_string(i + 1) + " 0 R " + std::to_string(i + 2) + " 0 R] /Rotate 0 /UserUnit 1.5\n"
                "/T (Some \\(escaped\\) text string with an octal \\101 escape) /ID <a1b2c3d4e5f60718293a4b5c6d7e8f90>\n"
                "/W [1 [500 600 700.5] 10 20 333] /N#20ame true /Nil null /Neg -42 /Real -.125 >>\n";
        ++i;
    }
    return body;
}

void BM_ParseObjects(benchmark::State& state) {
    const std::string body = make_body(8 << 20);
    for (auto _ : state) {
        // A new lexer starts again at the first byte in each iteration, while the body is built
        // only once.
        qw::cos::Lexer lx(qw::cos::as_bytes(body));
        std::size_t count = 0;
        while (true) {
            // Must come before the at_end test: the body ends in a newline, and without the skip
            // the parser would be asked for one more object where none is left.
            lx.skip_whitespace();
            if (lx.at_end()) break;
            auto r = qw::cos::parse_object(lx);
            if (!r) break;
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    // Credits the whole body to each iteration, so the rate holds only while every object parses
    // and the loop runs to the end.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseObjects)->Unit(benchmark::kMillisecond);

// One dictionary with many distinct keys (and every tenth key repeated): parsing must stay linear.
void BM_ParseWideDictionary(benchmark::State& state) {
    const auto keys = static_cast<int>(state.range(0));
    std::string text = "<<";
    for (int k = 0; k < keys; ++k) text += " /Key" + std::to_string(k) + " " + std::to_string(k);
    // Repeats keys that are already present, with 0 as the second value. For 10,000 keys this adds
    // 1,000 entries, so the dictionary text holds 11,000.
    for (int k = 0; k < keys; k += 10) text += " /Key" + std::to_string(k) + " 0";
    text += " >>";
    for (auto _ : state) {
        qw::cos::Lexer lx(qw::cos::as_bytes(text));
        auto r = qw::cos::parse_object(lx);
        benchmark::DoNotOptimize(r);
    }
    // N is the number of distinct keys. The repeats add a constant tenth, which does not alter the
    // fitted growth.
    state.SetComplexityN(keys);
}
BENCHMARK(BM_ParseWideDictionary)->Arg(10'000)->Arg(100'000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
