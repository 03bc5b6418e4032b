// One field fill-in through the engine's script host on a form of 500 text fields, 50 of which carry
// a custom calculate script, next to the same fill-in with scripts switched off.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/engine/script_host.hpp"
#include "quirewell/forms/fill.hpp"

namespace {

using namespace qw;

// Counts the calculated fields too, which leaves 450 inputs.
constexpr int kFields = 500;
// 50 sums of nine inputs use up the 450 inputs exactly, and each input feeds one sum: sum49 reads
// in441 to in449. Changing either count must leave at least nine inputs per sum, or scripts would
// ask for fields that do not exist.
constexpr int kCalculated = 50;
constexpr int kPages = 5;

// Inputs "in0".."in449" and sums "sum0".."sum49" (sum k adds in k*9 .. in k*9+8), over five pages.
std::string make_form() {
    const int inputs = kFields - kCalculated;
    // Keyed by object number, so objects may be filled in any order here and are still written in
    // ascending order.
    std::map<int, std::string> objects;
    std::vector<std::string> annots(kPages);
    std::string fields;
    for (int i = 0; i < kFields; ++i) {
        // Numbers 1 and 2 are the catalog and the page tree, and pages start at 3. Fields start at
        // 10, so more than seven pages would collide with them.
        const int number = 10 + i;
        std::string name, extra;
        if (i < inputs) {
            name = fmt::format("in{}", i);
        } else {
            const int k = i - inputs;
            name = fmt::format("sum{}", k);
            // The inner parentheses add the numbers before joining them to the name: for k = 2 and
            // j = 1 the script reads in19, where without them it would read in181. Parentheses are
            // balanced throughout, so the script can stand in a PDF literal string without
            // escapes.
            std::string script = "var s = 0; for (var j = 0; j < 9; j++) s += Number(getField('in' + (" +
                                 std::to_string(k * 9) + " + j)).value); event.value = s;";
            extra = fmt::format("/AA << /C << /S /JavaScript /JS ({}) >> >>", script);
        }
        // Values start at i % 7, so in0 to in8 add up to 22. Filling in4, which holds 4, with 42
        // makes the script of sum0 arrive at 60.
        objects[number] = fmt::format(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T ({}) /V ({}) /F 4 /Rect [10 {} 200 {}] {} >>", name, i % 7,
            700 - (i % 100) * 7, 706 - (i % 100) * 7, extra);
        fields += fmt::format("{} 0 R ", number);
        // Deals the fields out to the pages in turn, 100 to a page.
        annots[static_cast<std::size_t>(i % kPages)] += fmt::format("{} 0 R ", number);
    }
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
        objects[3 + p] = fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>",
                                     annots[static_cast<std::size_t>(p)]);
        kids += fmt::format("{} 0 R ", 3 + p);
    }
    objects[1] = fmt::format("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{}] /DA (/Helv 0 Tf 0 g) >> >>", fields);
    objects[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kPages);

    std::string out = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [n, body] : objects) {
        offsets[n] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    }
    // One more than the highest number: the last field is object 509, so the table has 510
    // entries.
    const int size = objects.rbegin()->first + 1;
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
    // The single section must cover every number below size, so the unused 8 and 9 are written as
    // free entries.
    for (int n = 1; n < size; ++n)
        out += offsets.contains(n) ? fmt::format("{:010} 00000 n \n", offsets[n]) : "0000000000 00000 f \n";
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", size, xref);
    return out;
}

// Parsed once and shared. Benchmarks clone it and never edit it, so each iteration starts from the
// same values. A form that does not load ends the program, as there is no benchmark state here to
// report to.
const cos::Document& form() {
    static const cos::Document document = [] {
        const std::string text = make_form();
        auto loaded = cos::Document::load(cos::make_shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end())));
        if (!loaded) std::abort();
        return std::move(*loaded);
    }();
    return document;
}

// What an edit that fills one field does: a copy of the document, a host, the fill-in with
// recalculation.
void BM_FillFieldThroughScriptHost(benchmark::State& state) {
    const forms::FieldValue value{forms::FieldValue::Text{"42"}};
    for (auto _ : state) {
        cos::Document copy = form().clone();
        // The host gets a clone of its own, so an iteration copies the document twice, against
        // once in the run without scripts. The difference between the two timings includes that
        // copy.
        engine::ScriptHost host = engine::ScriptHost::new_(copy.clone(), "form.pdf");
        auto filled = forms::fill_field(copy, "in4", value, host);
        // Script errors are collected in the host, so they are checked beside the result;
        // otherwise a failing script could be timed as a good run.
        if (!filled || !host.errors.empty()) {
            state.SkipWithError("the fill-in failed");
            break;
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_FillFieldThroughScriptHost)->Unit(benchmark::kMillisecond);

void BM_FillFieldWithoutScripts(benchmark::State& state) {
    const forms::FieldValue value{forms::FieldValue::Text{"42"}};
    for (auto _ : state) {
        cos::Document copy = form().clone();
        // Takes the place of the host in the same call, so field, value and document match the
        // scripted run.
        forms::NoScripts none;
        auto filled = forms::fill_field(copy, "in4", value, none);
        if (!filled) {
            state.SkipWithError("the fill-in failed");
            break;
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_FillFieldWithoutScripts)->Unit(benchmark::kMillisecond);

}  // namespace
