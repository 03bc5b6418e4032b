// MCP lines as the server answers them: a ping round trip (parse, dispatch, write) and tools/list.
#include <benchmark/benchmark.h>

#include <string>

#include "quirewell/automation/mcp.hpp"

namespace {

void BM_McpPing(benchmark::State& state) {
    // One server answers all iterations, so its construction is not timed and any state it keeps
    // carries over from one line to the next.
    qw::automation::Server server;
    const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    for (auto _ : state) benchmark::DoNotOptimize(qw::automation::mcp::handle_line(server, line));
}
BENCHMARK(BM_McpPing)->Unit(benchmark::kMicrosecond);

void BM_McpToolsList(benchmark::State& state) {
    qw::automation::Server server;
    const std::string line = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto answer = qw::automation::mcp::handle_line(server, line);
        // An absent answer is reported as 0 bytes, which makes a missing reply visible in the
        // counter. The size also explains changes in time when the list of tools grows.
        bytes = answer ? answer->size() : 0;
        benchmark::DoNotOptimize(answer);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_McpToolsList)->Unit(benchmark::kMicrosecond);

}  // namespace
