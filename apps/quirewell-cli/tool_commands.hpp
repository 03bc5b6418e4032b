// The subcommands on the automation server: mcp, tools and run.
#pragma once

#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::cli {

// A new server; with --root, confined to that folder resolved in full: "--root {}: {}".
std::expected<automation::Server, std::string> build_server(Args args);

// Answers MCP lines from `in` on `out`, one response a line, until `in` ends. Line ends (LF or
// CR LF) are removed, blank lines skipped; a read or write error, or input that is not UTF-8,
// ends it with the system's words.
Outcome serve_lines(automation::Server& server, std::FILE* in, std::FILE* out);

Outcome run_mcp(Args args);
Outcome tools(Args args);
Outcome run(Args args);

// JSON items as indented JSON; an image written to `out` (through the one file writer) or
// described when there is none.
Outcome print_tool_result(const automation::ToolResult& result, std::optional<std::string_view> out);

// KEY=VALUE pairs as an argument object: a value that is one JSON text is that value, any other
// text is a string; a later key replaces an earlier one. "run: expected key=value, got {}".
std::expected<automation::json, std::string> tool_arguments(std::span<const std::string_view> pairs);

}  // namespace qw::cli
