// The Model Context Protocol message layer: one JSON-RPC message per line in, one response per
// line out. Tools and resources go through the server's dispatcher; nothing is kept between lines.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/automation/server.hpp"

namespace qw::automation::mcp {

inline constexpr std::string_view PROTOCOL_VERSION = "2025-06-18";
inline constexpr std::array<std::string_view, 3> SUPPORTED_VERSIONS{"2025-06-18", "2025-03-26", "2024-11-05"};
inline constexpr std::string_view SERVER_NAME = "quirewell";
inline constexpr std::string_view SERVER_TITLE = "Quirewell";
// The program's version and web page, as --version prints them.
extern const std::string_view SERVER_VERSION;
extern const std::string_view WEBSITE_URL;
extern const std::string_view INSTRUCTIONS;

// Page images are listed as resources only for documents of at most this many pages.
constexpr std::uint64_t kMaxListedPages = 50;
// The dpi range page images may be asked for; the tool checks it.
constexpr double kMaxDpi = 600;

struct RpcError {
    std::int64_t code = 0;
    std::string message;
    friend bool operator==(const RpcError&, const RpcError&) = default;
};

// The compact response text, or none for a notification.
std::optional<std::string> handle_line(Server& server, std::string_view line);
std::optional<json> handle_message(Server& server, const json& message);
std::expected<json, RpcError> handle_request(Server& server, std::string_view method, const json& params);

json tool_result(const ToolResult& result);
json error_response(const json& id, std::int64_t code, std::string_view message);
// Any tool error becomes -32602 with its display text.
std::expected<ToolResult, RpcError> call_tool_rpc(Server& server, std::string_view name, json arguments);
// The "pages" of a text_extract result joined by blank lines, each under "Page {n}" with headings.
std::string join_page_texts(const json& extracted, bool headings);
json contents_result(json item);

}  // namespace qw::automation::mcp
