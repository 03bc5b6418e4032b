// What every tool call shares: its failure type, what a successful call hands back, and the readers
// that take arguments out of the call's JSON object so that every tool words a bad argument alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quirewell/create/create.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/text.hpp"
#include "quirewell/sign/error.hpp"

namespace qw::automation {

using nlohmann::json;

// How a tool call failed. Only the display text reaches the client; the variant decides how it is
// delivered (an unknown tool is a protocol error, the others are failed tool results).
struct ToolError {
    struct UnknownTool {
        std::string name;
        friend bool operator==(const UnknownTool&, const UnknownTool&) = default;
    };
    // A missing, mistyped or out-of-range argument.
    struct InvalidArgument {
        std::string message;
        friend bool operator==(const InvalidArgument&, const InvalidArgument&) = default;
    };
    // The operation itself failed.
    struct Failed {
        std::string message;
        engine::Cause cause = engine::Cause::Failed;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<UnknownTool, InvalidArgument, Failed> value;

    static ToolError unknown_tool(std::string name) { return {UnknownTool{std::move(name)}}; }
    static ToolError invalid(std::string message) { return {InvalidArgument{std::move(message)}}; }
    static ToolError failed(std::string message) { return {Failed{std::move(message)}}; }
    static ToolError failed(std::string message, engine::Cause cause) { return {Failed{std::move(message), cause}}; }
    static ToolError failed_str(std::string_view message) { return {Failed{std::string(message)}}; }
    // Lower layers' failures, worded as the lower layer words them.
    static ToolError from_engine(const engine::Error& error);
    static ToolError from_sign(const sign::Error& error);
    static ToolError from_open(const render::OpenError& error);
    static ToolError from_image_encoding(const create::Error& error);
    // "{path}: {system's description} (os error {number})"; the path as text, invalid UTF-8 replaced.
    static ToolError io(const std::filesystem::path& path, std::error_code error);
    // The system's description alone: "{description} (os error {number})".
    static ToolError from_io(std::error_code error);

    bool is_unknown_tool() const { return std::holds_alternative<UnknownTool>(value); }
    bool is_invalid_argument() const { return std::holds_alternative<InvalidArgument>(value); }
    bool is_failed() const { return std::holds_alternative<Failed>(value); }

    // The display text: "unknown tool {name}", or the message unchanged.
    std::string fmt() const;
    // What a client can do about it: invalid_argument for an argument, the failure's own cause.
    engine::Cause cause() const;

    friend bool operator==(const ToolError&, const ToolError&) = default;
};

std::string to_string(const ToolError& error);

template <typename T>
using Result = std::expected<T, ToolError>;

// One item of a successful call.
struct ToolOutput {
    struct Json {
        json value;
        friend bool operator==(const Json&, const Json&) = default;
    };
    // A rendered page: a complete PNG file and its size in pixels.
    struct Png {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const Png&, const Png&) = default;
    };

    // A JSON value already written as json_text(value, true) gives it, in pieces to be read one
    // after another: for a caller that only prints it (a server with written_json set).
    struct JsonText {
        std::vector<std::string> pieces;
        friend bool operator==(const JsonText&, const JsonText&) = default;
    };

    // The same text written when asked, piece by piece to a sink, never held whole: for a caller
    // that prints it at once (a server with streamed_json set). It reads the server's documents
    // as they are when it is called, so it is called before the next call on the server.
    struct JsonStream {
        using Sink = std::function<void(std::string_view)>;
        std::shared_ptr<const std::function<void(const Sink&)>> write;
        friend bool operator==(const JsonStream&, const JsonStream&) = default;
    };

    std::variant<Json, Png, JsonText, JsonStream> value;

    friend bool operator==(const ToolOutput&, const ToolOutput&) = default;
};

// The items of a successful call, in the order they are delivered.
struct ToolResult {
    std::vector<ToolOutput> items;

    // The one-item result of a tool that returns a JSON value.
    static ToolResult of_json(json value);
    static ToolResult of_png(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes);

    // The first item that is a JSON object (the structured result); null when there is none
    // (written text is not read back).
    const json* structured() const;

    friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

// ---- argument readers ----
// Each looks the member up by its exact name; JSON null counts as absent. Failures are
// InvalidArgument: "missing argument {name}" or "{name} must be {kind}". Readers only read; views
// point into the argument object.

Result<std::int64_t> arg_int(const json& args, std::string_view name);
Result<std::string_view> arg_str(const json& args, std::string_view name);
Result<std::vector<std::string>> arg_str_list(const json& args, std::string_view name);
Result<std::optional<std::int64_t>> opt_int(const json& args, std::string_view name);
// Any JSON number, as a double.
Result<std::optional<double>> opt_number(const json& args, std::string_view name);
Result<std::optional<std::string_view>> opt_str(const json& args, std::string_view name);
Result<std::optional<bool>> opt_bool(const json& args, std::string_view name);
Result<std::optional<std::vector<std::int64_t>>> opt_int_list(const json& args, std::string_view name);
// A position in the bookmark tree given as 1-based positions; returns 0-based indices (may be empty).
Result<std::optional<std::vector<std::size_t>>> opt_path(const json& args, std::string_view name);
// The member "path", as opt_path, required and non-empty.
Result<std::vector<std::size_t>> arg_path(const json& args);

// The member, or null when it is absent or JSON null (or `args` is not an object).
const json* find_arg(const json& args, std::string_view name);
// A JSON integer that fits a signed 64-bit integer (3.0 and 1e3 are not integers).
std::optional<std::int64_t> as_int64(const json& value);

// ---- results ----

using Rect4 = std::array<double, 4>;  // x0, y0, x1, y1

// [x0, y0, x1, y1] in the order given; a value that is not finite is null.
json rect_json_f64(const Rect4& rect);
// As rect_json_f64, each single-precision value widened first (a stored 0.1 is 0.10000000149011612).
json rect_json(const std::array<float, 4>& rect);
json rect_json(const render::Rect& rect);

// A path or file name as text: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The system's description of an error and its number: "{} (os error {})".
std::string os_error_text(std::error_code error);

// Nesting allowed in JSON read from outside: copying, comparing and writing a value recurse.
constexpr std::size_t kMaxJsonNesting = 256;

// One JSON value from text (white space around it allowed), or the reader's description of the
// fault; nesting deeper than kMaxJsonNesting is refused before parsing.
std::expected<json, std::string> parse_json(std::string_view text);

// JSON as text; invalid UTF-8 in strings is replaced rather than thrown on. Pretty text is indented
// by two spaces, compact text is one line.
std::string json_text(const json& value, bool pretty = false);
// The same text handed to `sink` in pieces of about 64 KB, never held whole.
void write_json_text(const json& value, bool pretty, const std::function<void(std::string_view)>& sink);

}  // namespace qw::automation

template <>
struct fmt::formatter<qw::automation::ToolError> : fmt::formatter<std::string> {
    auto format(const qw::automation::ToolError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(qw::automation::to_string(e), ctx);
    }
};
