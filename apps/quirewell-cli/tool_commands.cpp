// The subcommands on the automation server: mcp (the protocol on standard input and output),
// tools (the catalogue) and run (one tool, or a script of tools).
#include "tool_commands.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

#include <fmt/format.h>

#include "quirewell/automation/mcp.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/tools.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::cli {

namespace {

namespace fs = std::filesystem;
using automation::json;

// The result converts to Outcome as well as to any std::expected whose error is a string, so one
// helper serves functions with different return types.
std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// The system's words for input that is not UTF-8.
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// Walks the text one encoded character at a time and stops at the first bad sequence. Empty text
// is valid.
bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const cos::Utf8Step step = cos::utf8_step(text, at);
        if (!step.valid) return false;
        at += step.length;
    }
    return true;
}

// White space in the Unicode sense: a line holding just an em space is blank too.
bool blank(std::string_view line) { return cos::trim_white_space(line).empty(); }

std::string indented(const json& value) { return automation::json_text(value, true) + "\n"; }

}  // namespace

// Without --root the server's root stays unset. With it, the path is made absolute and its links
// are resolved once, here, so a later change of the working directory or of a link does not move
// the root.
std::expected<automation::Server, std::string> build_server(Args args) {
    automation::Server server;
    if (auto root = option_value(args, "--root")) {
        std::error_code error;
        // The system calls end a path at its first NUL, so "/a\0b" would resolve as "/a"; it is
        // refused as an invalid argument instead.
        if (root->find('\0') != std::string_view::npos) error = {EINVAL, std::system_category()};
        fs::path resolved;
        // canonical needs the path to exist, so a missing root fails here and not at the first
        // tool call.
        if (!error) resolved = fs::canonical(fs::absolute(fs::path(*root), error), error);
        if (error) return fail(fmt::format("--root {}: {}", *root, automation::os_error_text(error)));
        server.root = std::move(resolved);
    }
    return server;
}

// Answers messages one at a time, in the order they arrive, until the input ends, which is
// success. A read or write error, or a line that is not UTF-8, ends the loop with a message; an
// oversized line is answered and the loop goes on.
Outcome serve_lines(automation::Server& server, std::FILE* in, std::FILE* out) {
    // Reads the descriptor directly, so anything stdio had already buffered from `in` would be
    // missed: callers must not read from the stream first.
    automation::mcp::MessageReader reader(::fileno(in));
    std::string message;
    for (;;) {
        std::optional<std::string> response;
        switch (reader.next(message)) {
            case automation::mcp::MessageReader::Status::End: return {};
            case automation::mcp::MessageReader::Status::Failed: return fail(std::strerror(reader.error()));
            case automation::mcp::MessageReader::Status::TooLong: response = automation::mcp::too_long_response(); break;
            case automation::mcp::MessageReader::Status::Line: {
                const std::string_view line(message);
                // Checked before the blank test and the parser, so both see valid text. No reply
                // is sent for such a line.
                if (!valid_utf8(line)) return fail(std::string(kNotUtf8));
                if (blank(line)) continue;
                response = automation::mcp::handle_line(server, line);
                break;
            }
        }
        // A notification has no reply, and writing even an empty line for it would break the one
        // line per reply.
        if (!response) continue;
        // The flush after each reply is needed because the client may wait for it before it sends
        // more, and a pipe is fully buffered. If errno is 0 after a failure, EIO stands in, so the
        // message does not read as success.
        if (std::fwrite(response->data(), 1, response->size(), out) != response->size() || std::fputc('\n', out) == EOF ||
            std::fflush(out) != 0)
            return fail(std::strerror(errno ? errno : EIO));
    }
}

Outcome run_mcp(Args args) {
    auto server = build_server(args);
    if (!server) return std::unexpected(std::move(server.error()));
    // A client that goes away makes the next write fail with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Goes to standard error because standard output carries the protocol and nothing else.
    std::fprintf(stderr, "quirewell-cli: MCP server on stdio (protocol %s); close stdin to stop\n",
                 std::string(automation::mcp::PROTOCOL_VERSION).c_str());
    return serve_lines(*server, stdin, stdout);
}

// Reads the static tool table, so it needs no server and ignores its arguments.
Outcome tools(Args) {
    json list = json::array();
    for (const automation::Tool& tool : automation::tools::tool_table()) {
        json entry = json::object();
        entry["name"] = tool.name;
        entry["description"] = tool.description;
        entry["read_only"] = tool.read_only;
        // The key is present in every entry, as null for a tool without a command, so readers need
        // not test for it.
        entry["command"] = tool.command ? json(*tool.command) : json(nullptr);
        entry["input_schema"] = tool.input_schema;
        list.push_back(std::move(entry));
    }
    write_stdout(indented(list));
    return {};
}

// Prints the items in order, each followed by a line feed. JSON comes in three forms: a value
// still to be formatted, text already written in pieces, and a function that produces the text
// while it is printed. An image prints as a short JSON description, its bytes going to `out` if
// given. A failed save returns at once, with the earlier items already printed.
Outcome print_tool_result(const automation::ToolResult& result, std::optional<std::string_view> out) {
    for (const automation::ToolOutput& output : result.items) {
        if (const auto* value = std::get_if<automation::ToolOutput::Json>(&output.value)) {
            automation::write_json_text(value->value, true, write_stdout);
            write_stdout("\n");
            continue;
        }
        if (const auto* written = std::get_if<automation::ToolOutput::JsonText>(&output.value)) {
            // The pieces are parts of one text, so nothing may be put between them.
            for (const std::string& piece : written->pieces) write_stdout(piece);
            write_stdout("\n");
            continue;
        }
        if (const auto* stream = std::get_if<automation::ToolOutput::JsonStream>(&output.value)) {
            if (stream->write) (*stream->write)([](std::string_view piece) { write_stdout(piece); });
            write_stdout("\n");
            continue;
        }
        // The three JSON forms are handled above, so an image is what is left; std::get throws for
        // anything else.
        const auto& png = std::get<automation::ToolOutput::Png>(output.value);
        json shown = json::object();
        if (out) {
            // Through the one file writer: a failed write leaves the file that was there.
            auto written = automation::write_file_atomic(std::nullopt, fs::path(*out), png.bytes, {.special_in_place = true});
            if (!written) return fail(written.error().fmt());
            shown["image"] = *out;
        } else {
            shown["image"] = "png";
            shown["bytes"] = png.bytes.size();
            shown["hint"] = "pass --out file.png to save it";
        }
        shown["width"] = png.width;
        shown["height"] = png.height;
        write_stdout(indented(shown));
    }
    return {};
}

// Splits each pair at its first '=' and reads the value as JSON, or as plain text where it does
// not parse: page=3 gives the number 3, name=report the text "report". A value that must stay text
// though it looks like JSON needs its own quotes, as in q="42". No pairs give an empty object.
std::expected<json, std::string> tool_arguments(std::span<const std::string_view> pairs) {
    json args = json::object();
    for (std::string_view pair : pairs) {
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) return fail(fmt::format("run: expected key=value, got {}", pair));
        const std::string_view text = pair.substr(eq + 1);
        auto value = automation::parse_json(text);
        // Assignment replaces an earlier value, so the last of two equal keys counts. The parse
        // error itself is dropped, since plain text is a normal value here.
        args[std::string(pair.substr(0, eq))] = value ? std::move(*value) : json(std::string(text));
    }
    return args;
}

namespace {

// The heap a document's open builds, faulted in ahead as the command line's own opens do.
void heap_ahead_of(const std::string& tool, const json& args) {
    // A script step may come without arguments or with a value that is not an object; those are
    // left for call_tool to refuse.
    if (tool != "doc_open" || !args.is_object()) return;
    const auto path = args.find("path");
    if (path == args.end() || !path->is_string()) return;
    struct stat file {};
    // This is preparation only: if stat fails, nothing is reported here and the open that follows
    // gives the error. Other kinds of file are passed over because their size does not tell how
    // much will be read.
    if (::stat(path->get_ref<const std::string&>().c_str(), &file) == 0 && S_ISREG(file.st_mode))
        fault_in_heap_for(static_cast<std::uint64_t>(file.st_size));
}

// Each result is kept until the next: the process's exit frees the last at once instead of value
// by value.
void keep_until_next(automation::ToolResult result) {
    kept_to_exit<automation::ToolResult>(std::move(result));
}

// The whole file is read, checked and parsed before the first step runs, so a syntax error
// anywhere means that nothing is done. A malformed step is found only when its turn comes, after
// the steps before it have taken effect.
Outcome run_script(automation::Server& server, std::string_view path) {
    auto bytes = automation::read_file(fs::path(path), false);
    if (!bytes) {
        // The path as typed, then the system's words.
        const std::string text = bytes.error().fmt();
        const std::string resolved = automation::path_text(fs::path(path));
        // For example, "s.json" typed in /w may fail as "/w/s.json: No such file"; the resolved
        // path and the two characters ": " are cut off, which gives "s.json: No such file". A
        // message that begins otherwise is passed on whole.
        return fail(text.starts_with(resolved + ": ") ? fmt::format("{}: {}", path, text.substr(resolved.size() + 2))
                                                      : text);
    }
    const std::string_view text(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
    if (!valid_utf8(text)) return fail(fmt::format("{}: {}", path, kNotUtf8));
    auto parsed = automation::parse_json(text);
    if (!parsed) return fail(fmt::format("{}: {}", path, parsed.error()));
    const json& steps = *parsed;
    if (!steps.is_array()) return fail(fmt::format("{}: expected a sequence of steps, found {}", path, steps.type_name()));

    std::size_t number = 0;
    for (const json& step : steps) {
        // Raised before the checks, so messages count steps from 1.
        ++number;
        const json* tool = nullptr;
        if (step.is_object())
            if (auto it = step.find("tool"); it != step.end() && it->is_string()) tool = &*it;
        if (!tool) return fail(fmt::format("step {}: missing \"tool\"", number));
        const std::string& name = tool->get_ref<const std::string&>();
        // A copy, so the parsed script stays whole while the arguments are moved into the call. A
        // step without "args" passes null.
        json args = step.value("args", json());
        // Must come before the call: it prepares the heap for that open, and the arguments are
        // moved away by it.
        heap_ahead_of(name, args);
        auto result = server.call_tool(name, std::move(args));
        if (!result) return fail(fmt::format("step {} ({}): {}", number, name, result.error().fmt()));
        std::optional<std::string_view> out;
        // A view into the parsed script, which outlives the loop. An "out" that is not a string
        // counts as absent, so an image is then described but not saved.
        if (auto it = step.find("out"); it != step.end() && it->is_string()) out = it->get_ref<const std::string&>();
        // Printed before the next step starts, so the output of finished steps remains when a
        // later one fails.
        if (auto printed = print_tool_result(*result, out); !printed) return printed;
        keep_until_next(std::move(*result));
    }
    return {};
}

}  // namespace

// Sets up the server first, so a bad --root is reported ahead of a missing tool name or a bad
// argument. Then either the script or the single tool named by the first positional argument runs.
Outcome run(Args args) {
    auto built = build_server(args);
    if (!built) return std::unexpected(std::move(built.error()));
    // Kept to the end of the process, whose exit frees its documents at once instead of object by object.
    automation::Server* server = &kept_to_exit<automation::Server>(std::move(*built));
    // Set for this command and not in run_mcp; print_tool_result accepts every form of JSON output
    // that a tool may return.
    server->read_in_place = true;
    server->written_json = true;
    server->streamed_json = true;
    // The script takes over completely: positional arguments and --out on the command line are not
    // looked at, and each step names its own "out".
    if (auto script = option_value(args, "--script")) return run_script(*server, *script);

    const std::vector<std::string_view> positional = positional_args(args);
    if (positional.empty()) return fail("run: missing tool name (see `quirewell-cli tools`)");
    // The first word is the tool's name, and the rest, possibly none, are its pairs. The check
    // above makes sure there is a first word to skip.
    auto arguments = tool_arguments(std::span(positional).subspan(1));
    if (!arguments) return std::unexpected(std::move(arguments.error()));
    heap_ahead_of(std::string(positional[0]), *arguments);
    auto result = server->call_tool(positional[0], std::move(*arguments));
    if (!result) return fail(result.error().fmt());
    // Printed before the result is moved into keep_until_next, which also happens when printing
    // failed; the outcome is held until then.
    Outcome printed = print_tool_result(*result, option_value(args, "--out"));
    keep_until_next(std::move(*result));
    return printed;
}

}  // namespace qw::cli
