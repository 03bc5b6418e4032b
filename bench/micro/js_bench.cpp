// Script host: the cost of one run (thread and heap included) and of field events
// that re-run a large document script each time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quirewell/js/js.hpp"

namespace {

using namespace qw::js;

std::vector<HostField> calculation_fields() {
    std::vector<HostField> fields;
    for (const char* name : {"qty", "price", "tax", "total"}) {
        HostField f;
        f.name = name;
        // name is a const char*, so wrapping the literal in std::string makes == compare the text
        // instead of the addresses. tax and total both fall through to "0.2"; the script reads
        // only the first three fields.
        f.value = {name == std::string("qty") ? "3" : name == std::string("price") ? "19.99" : "0.2"};
        fields.push_back(f);
    }
    return fields;
}

// With the values above the result is 3 * 19.99 * 1.2 = 71.964, printed as 71.96. This depends on
// value giving a number for tax: with the string "0.2", 1 + t would join to "10.2" and the total
// would be 611.69.
constexpr const char* kCalculation =
    "var q = getField('qty').value, p = getField('price').value, t = getField('tax').value;"
    " event.value = util.printf('%,0.2f', q * p * (1 + t));";

void BM_SmallCalculationRun(benchmark::State& state) {
    std::vector<HostField> fields = calculation_fields();
    Event event = Event::new_("Calculate", "total", "");
    for (auto _ : state) {
        RunOutput out = run(kCalculation, event, HostDocument{}, fields, {}, 1'000'000, 256);
        // The comparison ties this benchmark to the values in calculation_fields and to the
        // script's format string; change them together.
        if (out.error || out.value != "71.96") state.SkipWithError("unexpected output");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SmallCalculationRun)->Unit(benchmark::kMicrosecond);

// About 200 KB of document-level functions, as large forms carry.
std::string document_script() {
    std::string script;
    // The number goes into both the function name and the length limit, so no two functions have
    // the same text. The loop ends at the first size of 204,800 bytes or more, after a complete
    // function.
    for (int i = 0; script.size() < 200 * 1024; ++i) {
        std::string n = std::to_string(i);
        script += "function check" + n + "(v) { var s = String(v); if (s.length > " + n +
                  ") { app.alert('too long: ' + s); return false; } return s.replace(/[^0-9.]/g, '') === s; }\n";
    }
    // The field script calls format, so it must be defined here along with check7.
    script += "function format(v) { return util.printf('%,0.2f', Number(v)); }\n";
    return script;
}

void BM_HundredFieldEventsWithLargeDocumentScript(benchmark::State& state) {
    std::vector<std::string> scripts = {document_script()};
    std::vector<HostField> fields = calculation_fields();
    for (auto _ : state) {
        // One benchmark iteration covers 100 events, so the reported time has to be divided by 100
        // for the cost of one.
        for (int i = 0; i < 100; ++i) {
            Event event = Event::new_("Keystroke", "price", std::to_string(i));
            // The values run from "0" to "99": none is longer than 7 characters and all are
            // digits, so check7 returns true, app.alert is not reached and format runs each time,
            // turning "42" into "42.00".
            RunOutput out = run("event.rc = check7(event.value); if (event.rc) event.value = format(event.value);",
                                event, HostDocument{}, fields, scripts, 1'000'000, 256);
            if (out.error) state.SkipWithError(out.error->c_str());
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["script_bytes"] = static_cast<double>(scripts[0].size());
}
BENCHMARK(BM_HundredFieldEventsWithLargeDocumentScript)->Unit(benchmark::kMillisecond);

// Scripts that end with the loop limit: how long the engine is held before it gives up.
void BM_ScriptStoppedByLoopLimit(benchmark::State& state, const char* script) {
    for (auto _ : state) {
        RunOutput out = run(script, Event::new_("Calculate", "total", ""), HostDocument{}, {}, {}, 1'000'000, 256);
        // Here the error is the expected outcome. A script that finishes, or fails for another
        // reason, marks the benchmark as failed.
        if (!out.error || out.error->find("loop limit") == std::string::npos) state.SkipWithError("no loop-limit error");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK_CAPTURE(BM_ScriptStoppedByLoopLimit, endless_loop, "for (;;) {}")->Unit(benchmark::kMillisecond);
// The script has no loop of its own: the long walk over 1e8 empty slots happens inside indexOf, so
// the limit has to take effect within a built-in.
BENCHMARK_CAPTURE(BM_ScriptStoppedByLoopLimit, sparse_index_of, "var a = []; a.length = 1e8; a.indexOf(1)")
    ->Unit(benchmark::kMillisecond);
// The string has no b, so the nested quantifiers try every way of splitting the run of a's before
// failing, and the work doubles with each further a.
BENCHMARK_CAPTURE(BM_ScriptStoppedByLoopLimit, backtracking_regexp,
                  "/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')")
    ->Unit(benchmark::kMillisecond);
// The same pattern on a shorter string, repeated by a script loop, so a single match costs far
// less than in the case before.
BENCHMARK_CAPTURE(BM_ScriptStoppedByLoopLimit, regexp_in_a_loop,
                  "for (var i = 0; i < 1000; i++) /(a+)+b/.test('aaaaaaaaaaaaaaaaaaaa')")
    ->Unit(benchmark::kMillisecond);

}  // namespace
