// One build of the tool catalogue and its serialisation (what every tools/list request pays), and
// doc_info's report on a large document.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/automation/reports.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/automation/tools.hpp"
#include "quirewell/render/inspect.hpp"

namespace {

using nlohmann::json;

void BM_ToolTable(benchmark::State& state) {
    // The table is built anew in every iteration; DoNotOptimize keeps the compiler from dropping a
    // result nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(qw::automation::tools::tool_table());
}
BENCHMARK(BM_ToolTable)->Unit(benchmark::kMicrosecond);

// The table as a tools/list answer shows it, written compactly.
void BM_ToolTableListed(benchmark::State& state) {
    // Kept outside the loop so the size of the last answer can be reported as a counter
    // afterwards.
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The array is moved into the answer below, so it has to start empty in each iteration.
        json tools = json::array();
        for (const auto& tool : qw::automation::tools::tool_table())
            tools.push_back({{"name", std::string(tool.name)},
                             {"title", std::string(tool.title)},
                             {"description", std::string(tool.description)},
                             {"inputSchema", tool.input_schema},
                             {"annotations",
                              {{"title", std::string(tool.title)},
                               {"readOnlyHint", tool.read_only},
                               {"destructiveHint", tool.destructive},
                               {"openWorldHint", false}}}});
        const std::string text = json{{"tools", std::move(tools)}}.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The length of the compact JSON, which shows whether a change in time comes from a catalogue
    // that grew.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ToolTableListed)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- doc_info on a large document ----

namespace {

constexpr int kInfoPages = 3000;  // a few thousand pages, each with two comments, a link and a field

std::string large_document() {
    qw::testing::PdfBuilder b;
    // Page i is object 10 + 5i, followed by its note, highlight, link and field at +1 to +4: page
    // 0 takes objects 10 to 14, page 1 takes 15 to 19. Numbers 1 to 4 hold the shared objects,
    // added after the loop. Adding another annotation per page means changing the step of 5 here
    // and in the link target.
    const int first_page = 10;
    std::string kids, fields;
    for (int i = 0; i < kInfoPages; ++i) {
        const int page = first_page + 5 * i;
        kids += fmt::format("{} 0 R ", page);
        fields += fmt::format("{} 0 R ", page + 4);
        // The rotation cycles through 0, 90, 180 and 270 degrees.
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate {} "
                                "/Annots [{} 0 R {} 0 R {} 0 R {} 0 R] >>",
                                (i % 4) * 90, page + 1, page + 2, page + 3, page + 4));
        b.add(page + 1, fmt::format("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /T (Reviewer {}) "
                                    "/Contents (Note on page {}) /M (D:20240131235959Z) >>", i % 7, i + 1));
        b.add(page + 2, "<< /Type /Annot /Subtype /Highlight /Rect [50 700 200 712] "
                        "/QuadPoints [50 712 200 712 50 700 200 700] /T (Reviewer) >>");
        // Each link leads to the next page, and the modulo brings the last page back to object 10,
        // so no destination dangles.
        b.add(page + 3, fmt::format("<< /Type /Annot /Subtype /Link /Rect [50 50 100 60] /Dest [{} 0 R /Fit] >>",
                                    first_page + 5 * ((i + 1) % kInfoPages)));
        // Field and widget are one merged dictionary, which is why page + 4 is listed both in the
        // page's /Annots and in the form's /Fields.
        b.add(page + 4, fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (field{}) /V (value {}) "
                                    "/Rect [300 300 400 320] /P {} 0 R >>", i, i, page));
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kInfoPages));
    b.add(3, fmt::format("<< /Fields [{}] >>", fields));
    b.add(4, "<< /Title (Large report) /Author (Bench) >>");
    // Must be set before build(); without /Info the title and author in object 4 would not be
    // reachable from the trailer.
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    return b.build();
}

const qw::render::DocumentReport& large_report() {
    // Built on the first call and kept for the rest of the run, so the slow inspection is never
    // part of an iteration that only writes the report out.
    static const qw::render::DocumentReport report = [] {
        const std::string pdf = large_document();
        auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
        auto r = qw::render::inspect_document(bytes, std::nullopt);
        // There is nothing to measure without a report, so a failed inspection stops the program.
        if (!r) std::abort();
        return *r;
    }();
    return report;
}

// What doc_info does with the stored report: build the object and write it as the MCP text item.
void BM_DocInfoReport(benchmark::State& state) {
    const auto& report = large_report();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new object each time, since the next step adds the security entry to it.
        json info = qw::automation::report_json(report);
        info["security"] = qw::automation::permissions_json(std::nullopt);
        const std::string text = qw::automation::json_text(info, true);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // These counters give the size of the report behind the timing; pages should read 3000.
    state.counters["pages"] = static_cast<double>(report.pages.size());
    state.counters["annotations"] = static_cast<double>(report.annotations.size());
    state.counters["fields"] = static_cast<double>(report.fields.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocInfoReport)->Unit(benchmark::kMillisecond);

// The report itself, made once when a document is opened or changed.
void BM_DocInfoInspect(benchmark::State& state) {
    const std::string pdf = large_document();
    // The bytes are const and held by a shared pointer, so the iterations can all inspect the same
    // block instead of copying the file each time.
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
    for (auto _ : state) benchmark::DoNotOptimize(qw::render::inspect_document(bytes, std::nullopt));
    state.counters["file_bytes"] = static_cast<double>(pdf.size());
}
// A fixed three iterations keep the run short, as each one inspects a file of about 15,000
// objects.
BENCHMARK(BM_DocInfoInspect)->Unit(benchmark::kMillisecond)->Iterations(3);

// The doc_info tool through the dispatcher on an open document: lookup, security, summary and
// report, as a client's call pays it (without writing the answer).
void BM_DocInfoTool(benchmark::State& state) {
    const std::string pdf = large_document();
    qw::automation::Server server;
    // The document is opened once, outside the loop, and the id it returns is what the calls use
    // to find it.
    auto id = qw::automation::open_file_guarded(server, "large.pdf", std::nullopt,
                                                std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(pdf.begin(), pdf.end())),
                                                std::nullopt);
    if (!id) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(server.call_tool("doc_info", json{{"doc", *id}}));
}
BENCHMARK(BM_DocInfoTool)->Unit(benchmark::kMillisecond);

}  // namespace
