// Field detection on a page with 2,000 fill-in rules and 2,000 label words: reading the rules from the
// page's content, and proposing and naming the fields.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/cos/parser.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/detect.hpp"

namespace {

using namespace qw;

// rule_content and label_words must both use this count and the same grid formula, since a label
// belongs to the rule with the same index.
constexpr int kCount = 2000;

// Twenty columns of a hundred rows on a large page; each rule has its label word to the left, so
// every rule becomes a field.
std::string rule_content() {
    std::string out;
    for (int i = 0; i < kCount; ++i) {
        // Index 21 is column 1, row 1: x is 140 and y is 40, so its rule runs from 180 to 250 at
        // height 40.
        const double x = 20 + (i % 20) * 120.0, y = 20 + (i / 20) * 20.0;
        out += fmt::format("{} {} m {} {} l S\n", x + 40, y, x + 110, y);
    }
    return out;
}

std::vector<forms::Word> label_words() {
    std::vector<forms::Word> words;
    for (int i = 0; i < kCount; ++i) {
        const double x = 20 + (i % 20) * 120.0, y = 20 + (i / 20) * 20.0;
        // The box starts 2 units above the rule's height and ends 10 units before the rule begins:
        // for index 21 it spans x from 140 to 170 and y from 42 to 50. The texts repeat every
        // seven words, so 2000 rules share seven labels and naming has to cope with many
        // duplicates.
        words.push_back({fmt::format("Label{}:", i % 7), {x, y + 2, x + 30, y + 10}});
    }
    return words;
}

cos::Document page_document() {
    cos::Document doc = cos::Document::new_document();
    const std::string content = rule_content();
    // The content is stored compressed, so reading the rules from the page includes decoding the
    // stream. The stream is added before the page because the page refers to its id.
    const cos::ObjectId stream = doc.add_object(cos::Object(filters::compress_stream({}, cos::as_bytes(content))));
    const cos::ObjectId page = doc.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Page")},
                                                                          {"Parent", cos::Object(cos::ObjectId{1, 0})},
                                                                          {"Contents", cos::Object(stream)}}));
    doc.set_object(1, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                                     {"Kids", cos::Object(cos::Array{cos::Object(page)})},
                                                     {"Count", cos::Object(1)}}));
    return doc;
}

void BM_FindFormRules2000(benchmark::State& state) {
    const cos::Document doc = page_document();
    for (auto _ : state) benchmark::DoNotOptimize(forms::find_form_rules(doc, 0));
}
BENCHMARK(BM_FindFormRules2000)->Unit(benchmark::kMillisecond);

void BM_DetectFields2000(benchmark::State& state) {
    const cos::Document doc = page_document();
    // The rules are read once before the loop, which leaves only the proposing and naming of
    // fields in the measured time.
    const forms::FormRules rules = forms::find_form_rules(doc, 0);
    const std::vector<forms::Word> words = label_words();
    std::size_t found = 0;
    for (auto _ : state) {
        auto candidates = forms::detect_fields(words, rules, {}, {});
        found = candidates.size();
        benchmark::DoNotOptimize(candidates);
    }
    // Expected to show 2000, one field for each rule. Another number means that detection behaves
    // differently and that times are not comparable with earlier runs.
    state.counters["fields"] = static_cast<double>(found);
}
BENCHMARK(BM_DetectFields2000)->Unit(benchmark::kMillisecond);

}  // namespace
