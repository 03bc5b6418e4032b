// One build of the tool catalogue and its serialisation: what every tools/list request pays.
#include <benchmark/benchmark.h>

#include <string>

#include "quirewell/automation/tools.hpp"

namespace {

using nlohmann::json;

// Nothing is kept between passes, so every one calls tool_table anew; DoNotOptimize stops the
// compiler from dropping the unused result.
void BM_ToolTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qw::automation::tools::tool_table());
}
BENCHMARK(BM_ToolTable)->Unit(benchmark::kMicrosecond);

// The table as a tools/list answer shows it, written compactly.
void BM_ToolTableListed(benchmark::State& state) {
    // Set anew on each pass, so the counter shows the size of the last text, which helps tell a
    // slower build from a longer catalogue.
    std::size_t bytes = 0;
    for (auto _ : state) {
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
        // The array is moved, not copied, so the timing covers building the entries and writing
        // them out. dump without an indent adds no line breaks or padding.
        const std::string text = json{{"tools", std::move(tools)}}.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ToolTableListed)->Unit(benchmark::kMicrosecond);

}  // namespace
