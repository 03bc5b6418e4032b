// The Model Context Protocol message layer: one JSON-RPC message per line in, one response per
// line out. Tools and resources go through the server's dispatcher; nothing is kept between lines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>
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

// No answer line is longer: the reference client drops a connection past 10 MiB.
constexpr std::size_t kMaxAnswerBytes = std::size_t{8} << 20;  // 8 MiB

// One message is one line of at most this many bytes, its newline not counted.
constexpr std::size_t kMaxMessageBytes = std::size_t{16} << 20;  // 16 MiB: a client's largest request

// Reads messages from a stream: each next() gives the next line without its line end, holds no
// more than a message's limit in memory, and skips the rest of a longer line, which it reports.
class MessageReader {
public:
    // Reads up to `size` bytes into `into`: the count, 0 at the end, or -1 with errno set.
    using Source = std::function<long(char* into, std::size_t size)>;

    explicit MessageReader(Source source, std::size_t limit = kMaxMessageBytes);
    // From a descriptor, taking what is there without waiting for a full buffer.
    explicit MessageReader(int fd, std::size_t limit = kMaxMessageBytes);

    enum class Status { Line, TooLong, End, Failed };
    // Line: `line` holds the message (a last line without a newline counts). TooLong: a line was
    // skipped. End: no more input. Failed: the source's error number is in error().
    Status next(std::string& line);
    int error() const { return error_; }

private:
    Source source_;
    std::size_t limit_;
    int error_ = 0;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool at_end_ = false;
};

// The response to a message over the limit: the JSON-RPC error for an invalid request.
std::string too_long_response();

// The compact response text, or none for a notification.
std::optional<std::string> handle_line(Server& server, std::string_view line);
std::optional<json> handle_message(Server& server, const json& message);
std::expected<json, RpcError> handle_request(Server& server, std::string_view method, const json& params);

json tool_result(const ToolResult& result);
// A tool's answer as one line a client accepts: when it is longer than kMaxAnswerBytes and both
// the text and the structured content carry the result, the text becomes a note pointing at the
// structured content; a result too large even so becomes an error whose cause is a limit.
json fit_answer(json answer);
// "the answer would be {bytes} bytes, more than the {kMaxAnswerBytes} a client accepts; ...".
std::string too_large_text(std::size_t bytes);
json error_response(const json& id, std::int64_t code, std::string_view message);
// Any tool error becomes -32602 with its display text.
std::expected<ToolResult, RpcError> call_tool_rpc(Server& server, std::string_view name, json arguments);
// The "pages" of a text_extract result joined by blank lines, each under "Page {n}" with headings.
std::string join_page_texts(const json& extracted, bool headings);
json contents_result(json item);

}  // namespace qw::automation::mcp
