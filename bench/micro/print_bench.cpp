// Sheet plans of 10,000 pages per layout, and a 300-page print file against a qpdf rewrite of the same file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/print/print.hpp"

using namespace qw;

namespace {

constexpr std::size_t kPlanPages = 10000;
// Serves as both the number of pages written to the source file and the range of page indices
// asked for, so indices 0 to 299 all exist.
constexpr std::size_t kBuildPages = 300;

// Turns a benchmark argument into a layout. DenseRange(0, 3) of the planning benchmark reaches all
// four; the building benchmark asks for 0 and 1. A number outside 0 to 2 gives the poster layout,
// so a new case needs its own label and a wider range.
print::Layout layout_of(int which) {
    switch (which) {
        case 0: return print::Layout{print::SizeLayout{}};
        case 1: return print::Layout::multiple(4);
        case 2: return print::Layout{print::BookletLayout{}};
        default: return print::Layout{print::PosterLayout{}};
    }
}

void BM_PlanLayout(benchmark::State& state) {
    // One size per page, in points, indexed by the same zero-based numbers that go into
    // options.pages. Planning works from these sizes and the options, with no document opened.
    std::vector<std::pair<double, double>> sizes(kPlanPages, {612, 792});
    print::PrintOptions options;
    options.layout = layout_of(int(state.range(0)));
    for (std::size_t i = 0; i < kPlanPages; ++i) options.pages.push_back(i);
    for (auto _ : state) benchmark::DoNotOptimize(print::plan_layout(sizes, options));
}
BENCHMARK(BM_PlanLayout)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// A file of pages with a little text each, saved once per process.
const std::string& source_file() {
    // The lambda runs on the first call, and later benchmarks in the process reuse its path. The
    // process id in the name keeps two runs at the same time from overwriting each other's file.
    static std::string path = [] {
        cos::Document doc = cos::Document::new_document();
        cos::Array kids;
        for (std::size_t i = 0; i < kBuildPages; ++i) {
            std::string text = fmt::format("BT /F1 12 Tf 72 700 Td (Page {}) Tj ET 0 0 m 500 700 l S", i + 1);
            // A view into text, not a copy, so text has to stay alive until compress_stream
            // returns.
            auto data = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            auto contents = doc.add_object(cos::Object(filters::compress_stream({}, data)));
            cos::Dictionary page;
            page.set("Type", cos::Object::name("Page"));
            // Refers to object 1 before the page tree node is stored there. That node needs the
            // finished list of kids, so set_object(1, 0) comes after the loop, and the two numbers
            // must agree.
            page.set("Parent", cos::Object(cos::ObjectId{1, 0}));
            page.set("MediaBox", cos::Object(cos::Array{0, 0, 612, 792}));
            page.set("Contents", cos::Object(contents));
            kids.push_back(cos::Object(doc.add_object(cos::Object(page))));
        }
        cos::Dictionary pages;
        pages.set("Type", cos::Object::name("Pages"));
        pages.set("Count", cos::Object(std::int64_t(kBuildPages)));
        pages.set("Kids", cos::Object(kids));
        doc.set_object(1, 0, cos::Object(pages));
        auto bytes = doc.save({});
        std::string p = (std::filesystem::temp_directory_path() / fmt::format("qw-print-bench-{}.pdf", getpid())).string();
        const auto all = bytes->joined();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
        return p;
    }();
    return path;
}

void BM_BuildDocument(benchmark::State& state) {
    // Making and reading the source file happen ahead of the loop, outside the measured time.
    // Parsing is inside it, since qpdf also has to parse its input on each run.
    std::ifstream in(source_file(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    print::PrintOptions options;
    options.layout = layout_of(int(state.range(0)));
    for (std::size_t i = 0; i < kBuildPages; ++i) options.pages.push_back(i);
    for (auto _ : state) {
        auto doc = cos::Document::load(cos::make_shared_bytes(bytes));
        benchmark::DoNotOptimize(print::build_document(*doc, options));
    }
}
BENCHMARK(BM_BuildDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QpdfRewrite(benchmark::State& state) {
    // Sits beside the source under a longer name, as in x.pdf and x.pdf.qpdf.pdf. Each iteration
    // overwrites it, and it is removed once after the loop.
    std::string out = source_file() + ".qpdf.pdf";
    std::string command = fmt::format("qpdf '{}' '{}'", source_file(), out);
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("qpdf failed");
    std::filesystem::remove(out);
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond);

}  // namespace
