/*
 * Answers the JSON-RPC messages of a Model Context Protocol client with the tools and open
 * documents of a Server. MessageReader cuts a byte source into lines, handle_line parses one line
 * and passes it to handle_message, and that hands requests to handle_request and wraps the outcome
 * in a response. Resources have no document code of their own here: their URIs are turned into
 * calls of the doc_list, doc_info, text_extract and page_render tools. Because clients refuse
 * overlong answers, handle_line measures the finished text last and shortens or replaces it. An
 * empty optional on this path means that nothing is to be sent back.
 */
#include "quirewell/automation/mcp.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "quirewell/automation/pretty_json.hpp"
#include "quirewell/automation/tools.hpp"
#include "quirewell/cos/base64.hpp"

#ifndef QW_VERSION
#error "QW_VERSION must be set by the build"
#endif
#ifndef QW_WEB_URL
#error "QW_WEB_URL must be set by the build"
#endif

namespace qw::automation::mcp {

const std::string_view SERVER_VERSION = QW_VERSION;
const std::string_view WEBSITE_URL = QW_WEB_URL;
// Sent to the client in the initialize answer. The tool names and resource paths are plain prose
// here, so renaming a tool or changing a path in resources_read means editing this text as well.
const std::string_view INSTRUCTIONS =
    "Quirewell edits PDFs. Open a file with doc_open to get a document id, then inspect (doc_info, text_extract, "
    "text_find, page_render) or edit it (page_*, doc_set_info). Edits are undoable (edit_undo) and stay in memory "
    "until doc_save. Page numbers are 1-based. Open documents are also resources: quirewell://doc/{doc}/info, "
    "/text, /page/{page}/text and /page/{page}/image.";

namespace {

// The error codes that JSON-RPC 2.0 reserves. kInvalidParams also covers unknown tools and
// resources, tools that fail while a resource is read, and answers that are too large.
constexpr std::int64_t kParseError = -32700;
constexpr std::int64_t kInvalidRequest = -32600;
constexpr std::int64_t kMethodNotFound = -32601;
constexpr std::int64_t kInvalidParams = -32602;

// Written by resources_list and stripped by resources_read. templates_list spells the same prefix
// out in full, so the two must be changed together.
constexpr std::string_view kUriPrefix = "quirewell://doc/";

// The title goes out twice because the protocol has a place for it both on the tool and among the
// annotations. The annotations are hints for the client; nothing in this function enforces them.
json tool_entry(const Tool& tool) {
    json annotations = json::object();
    annotations["title"] = tool.title;
    annotations["readOnlyHint"] = tool.read_only;
    annotations["destructiveHint"] = tool.destructive;
    annotations["openWorldHint"] = false;
    json entry = json::object();
    entry["name"] = tool.name;
    entry["title"] = tool.title;
    entry["description"] = tool.description;
    entry["inputSchema"] = tool.input_schema;
    entry["annotations"] = std::move(annotations);
    return entry;
}

// Sends the whole table in one answer, in the order of TOOLS, with no cursor for further pages.
json tools_list() {
    json list = json::array();
    for (const Tool& tool : tools::TOOLS) list.push_back(tool_entry(tool));
    return json{{"tools", std::move(list)}};
}

// Settles the protocol version: a version the client asks for is echoed when it is in
// SUPPORTED_VERSIONS, and otherwise, or when none is given as a string, PROTOCOL_VERSION is
// offered and the client decides whether to go on.
json initialize(const json& params) {
    std::string_view version = PROTOCOL_VERSION;
    if (params.is_object()) {
        if (auto it = params.find("protocolVersion"); it != params.end() && it->is_string()) {
            const std::string& asked = it->get_ref<const std::string&>();
            // After this, version views the string inside params. That holds because params
            // outlives the function and the assignment to out below copies the characters.
            if (std::ranges::find(SUPPORTED_VERSIONS, asked) != SUPPORTED_VERSIONS.end()) version = asked;
        }
    }
    json out = json::object();
    out["protocolVersion"] = version;
    // No change notices are promised, so a client sees newly opened documents by asking for
    // resources/list again.
    out["capabilities"] = {{"tools", {{"listChanged", false}}},
                           {"resources", {{"listChanged", false}, {"subscribe", false}}}};
    out["serverInfo"] = {{"name", SERVER_NAME}, {"title", SERVER_TITLE}, {"version", SERVER_VERSION},
                         {"websiteUrl", WEBSITE_URL}};
    out["instructions"] = INSTRUCTIONS;
    return out;
}

// Failures take two roads. A missing name or an unknown tool is a fault of the request and becomes
// an RPC error, while a known tool that fails gives an ordinary result with isError set, so that
// the caller of the tool can read the message and react.
std::expected<json, RpcError> tools_call(Server& server, const json& params) {
    const json* name = nullptr;
    if (params.is_object())
        if (auto it = params.find("name"); it != params.end() && it->is_string()) name = &*it;
    if (!name) return std::unexpected(RpcError{kInvalidParams, "tools/call needs a tool name"});
    json arguments = nullptr;
    // A name was found, so params is known to be an object here. Absent arguments are passed on as
    // JSON null, not as an empty object.
    if (auto it = params.find("arguments"); it != params.end()) arguments = *it;

    const std::string& tool = name->get_ref<const std::string&>();
    auto result = server.call_tool(tool, std::move(arguments));
    if (result) return tool_result(*result);
    if (result.error().is_unknown_tool()) return std::unexpected(RpcError{kInvalidParams, result.error().fmt()});
    json out = json::object();
    // The message is given as text and again under structuredContent, where the cause stands
    // beside it for programs to test.
    out["content"] = json::array({json{{"type", "text"}, {"text", result.error().fmt()}}});
    json error = json::object();
    error["cause"] = std::string(engine::to_string(result.error().cause()));
    error["message"] = result.error().fmt();
    out["structuredContent"] = json{{"error", std::move(error)}};
    out["isError"] = true;
    return out;
}

json resource(std::string uri, std::string name, std::string_view mime) {
    return json{{"uri", std::move(uri)}, {"name", std::move(name)}, {"mimeType", mime}};
}

// Builds the list from the doc_list tool. A document gives its information and text, plus one
// image per page if it is short enough: with three pages, and a limit of at least three, that
// makes five entries. The text of single pages is not listed but can be read through its template.
std::expected<json, RpcError> resources_list(Server& server) {
    auto listed = call_tool_rpc(server, "doc_list", json::object());
    if (!listed) return std::unexpected(std::move(listed.error()));
    json out = json::array();
    // Points into listed, which must stay alive through the loop. An answer without a documents
    // array gives an empty list, not an error.
    const json* value = listed->structured();
    if (!value || !value->contains("documents") || !(*value)["documents"].is_array())
        return json{{"resources", std::move(out)}};
    for (const json& summary : (*value)["documents"]) {
        // Dumping the JSON number gives the bare digits that uri_number reads back from the URI.
        const std::string id = summary.value("doc", json()).dump();
        const std::string name = summary.value("name", std::string());
        const std::uint64_t pages = summary.value("pages", std::uint64_t{0});
        out.push_back(resource(fmt::format("{}{}/info", kUriPrefix, id), fmt::format("{} (information)", name),
                               "application/json"));
        out.push_back(resource(fmt::format("{}{}/text", kUriPrefix, id), fmt::format("{} (text)", name), "text/plain"));
        // A document over the limit lists no page images at all, not just the first ones. Its
        // pages can still be read through the image template.
        if (pages >= 1 && pages <= kMaxListedPages)
            for (std::uint64_t n = 1; n <= pages; ++n)
                out.push_back(resource(fmt::format("{}{}/page/{}/image", kUriPrefix, id, n),
                                       fmt::format("{}, page {}", name, n), "image/png"));
    }
    return json{{"resources", std::move(out)}};
}

json template_entry(std::string_view uri, std::string_view name, std::string_view mime, std::string_view about) {
    return json{{"uriTemplate", uri}, {"name", name}, {"mimeType", mime}, {"description", about}};
}

// These shapes are matched by hand in resources_read, so a new template needs a branch there. In
// the last one, {?dpi} is URI template syntax that expands to a query such as ?dpi=150, or to
// nothing when no value is given.
json templates_list() {
    json list = json::array();
    list.push_back(template_entry(
        "quirewell://doc/{doc}/info", "Document information", "application/json",
        "Metadata, pages, bookmarks, annotations, fields, links, layers, attachments, fonts and security of an open "
        "document (as doc_info)."));
    list.push_back(template_entry("quirewell://doc/{doc}/text", "Document text", "text/plain",
                                  "The text of every page in reading order, each page under a \"Page n\" heading."));
    list.push_back(template_entry("quirewell://doc/{doc}/page/{page}/text", "Page text", "text/plain",
                                  "The text of one page (1-based) in reading order."));
    list.push_back(template_entry("quirewell://doc/{doc}/page/{page}/image{?dpi}", "Page image", "image/png",
                                  "One page (1-based) rendered to PNG; dpi 1\u2013600, default 96."));
    return json{{"resourceTemplates", std::move(list)}};
}

// An optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> uri_number(std::string_view text) {
    // One plus sign is dropped at most: "+7" reads as 7, while "++7" and "-7" fail the digit test
    // below.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t value = 0;
    // The digits are already checked, so what remains to fail is overflow: 18446744073709551616,
    // one more than 64 bits hold, gives none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The first "dpi=" piece of the query read as a decimal number; none when it does not read.
std::optional<double> query_dpi(std::string_view query) {
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        // The first dpi piece decides. In "a=1&dpi=150" the first piece is skipped and 150 is
        // read, but in "dpi=x&dpi=150" the bad value ends the search with none.
        if (piece.starts_with("dpi=")) {
            // strtod needs a terminated string, which a view into the URI is not, hence the copy.
            const std::string text(piece.substr(4));
            if (text.empty()) return std::nullopt;
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // Trailing characters make the value unreadable, so "96x" gives none. strtod also
            // takes "inf" and "nan", which resources_read has to deal with.
            if (end != text.c_str() + text.size()) return std::nullopt;
            return value;
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

// Keeps empty pieces and returns at least one, so the caller may read the first without a check:
// "" gives one empty piece, and "4/info/" gives three, which fits no resource. The pieces are
// views into the caller's string.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        path.remove_prefix(slash + 1);
    }
}

std::expected<json, RpcError> resources_read(Server& server, const json& params) {
    const json* uri_value = nullptr;
    if (params.is_object())
        if (auto it = params.find("uri"); it != params.end() && it->is_string()) uri_value = &*it;
    if (!uri_value) return std::unexpected(RpcError{kInvalidParams, "resources/read needs a uri"});
    const std::string& uri = uri_value->get_ref<const std::string&>();
    const RpcError unknown{kInvalidParams, fmt::format("unknown resource {}", uri)};

    if (!std::string_view(uri).starts_with(kUriPrefix)) return std::unexpected(unknown);
    std::string_view rest = std::string_view(uri).substr(kUriPrefix.size());
    std::optional<double> dpi;
    // The query has to go before the path is split, or "image?dpi=150" would not compare equal to
    // "image". The dpi is used for page images and ignored for the other kinds.
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        dpi = query_dpi(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    const std::vector<std::string_view> segments = split_path(rest);
    const std::optional<std::uint64_t> id = uri_number(segments[0]);
    if (!id) return std::unexpected(unknown);

    enum class Kind { Info, Text, PageText, PageImage } kind = Kind::Info;
    std::uint64_t page = 0;
    if (segments.size() == 2 && segments[1] == "info") {
        kind = Kind::Info;
    } else if (segments.size() == 2 && segments[1] == "text") {
        kind = Kind::Text;
    } else if (segments.size() == 4 && segments[1] == "page" && (segments[3] == "text" || segments[3] == "image")) {
        // Only the form of the number is checked here. Whether the document has such a page is
        // left to the tool, whose failure comes back as an RPC error.
        const std::optional<std::uint64_t> n = uri_number(segments[2]);
        if (!n) return std::unexpected(unknown);
        page = *n;
        kind = segments[3] == "text" ? Kind::PageText : Kind::PageImage;
    } else {
        return std::unexpected(unknown);
    }

    json item = json::object();
    item["uri"] = uri;
    switch (kind) {
        case Kind::Info: {
            auto info = call_tool_rpc(server, "doc_info", {{"doc", *id}});
            if (!info) return std::unexpected(std::move(info.error()));
            const json* value = info->structured();
            item["mimeType"] = "application/json";
            item["text"] = json_text(value ? *value : json(), true);
            break;
        }
        case Kind::Text:
        case Kind::PageText: {
            json args{{"doc", *id}};
            // For the whole document the pages argument is left out, not filled with a list of
            // page numbers.
            if (kind == Kind::PageText) args["pages"] = json::array({page});
            auto text = call_tool_rpc(server, "text_extract", std::move(args));
            if (!text) return std::unexpected(std::move(text.error()));
            const json* value = text->structured();
            item["mimeType"] = "text/plain";
            item["text"] = join_page_texts(value ? *value : json(), kind == Kind::Text);
            break;
        }
        case Kind::PageImage: {
            json args{{"doc", *id}, {"page", page}};
            // JSON has no infinity or NaN, so such a value is sent as an explicit null. A dpi that
            // could not be read at all is left out, as if it had not been asked for.
            if (dpi) args["dpi"] = std::isfinite(*dpi) ? json(*dpi) : json(nullptr);
            auto image = call_tool_rpc(server, "page_render", std::move(args));
            if (!image) return std::unexpected(std::move(image.error()));
            // Ends on the first PNG among the outputs, or on null if there is none. It points into
            // image, so the bytes are encoded before that goes out of scope.
            const ToolOutput::Png* png = nullptr;
            for (const ToolOutput& output : image->items)
                if ((png = std::get_if<ToolOutput::Png>(&output.value))) break;
            if (!png) return std::unexpected(RpcError{kInvalidParams, "page_render gave no image"});
            item["mimeType"] = "image/png";
            item["blob"] = cos::base64(png->bytes);
            break;
        }
    }
    return contents_result(std::move(item));
}

}  // namespace

// Callers pass a null id when the request's own id could not be learned, as JSON-RPC prescribes.
json error_response(const json& id, std::int64_t code, std::string_view message) {
    json out = json::object();
    out["jsonrpc"] = "2.0";
    out["id"] = id;
    out["error"] = {{"code", code}, {"message", message}};
    return out;
}

std::string too_large_text(std::size_t bytes) {
    return fmt::format("the answer would be {} bytes, more than the {} a client accepts; ask for less, for example "
                       "fewer pages",
                       bytes, kMaxAnswerBytes);
}

// Shrinks a tool result in two steps. With structured content present, the text items are swapped
// for a short note, since the data still travels in the structured form; without it the text is
// the only copy and is left alone. If the result is still too big, for instance because of a large
// image, the whole of it is replaced by an error with the Limit cause.
json fit_answer(json out) {
    std::size_t size = json_text(out).size();
    if (size <= kMaxAnswerBytes) return out;
    if (out.contains("structuredContent"))
        for (json& item : out["content"])
            if (item.value("type", "") == "text")
                item["text"] = fmt::format("The result ({} bytes of JSON) is given as structured content only.",
                                           item["text"].get_ref<const std::string&>().size());
    size = json_text(out).size();
    if (size <= kMaxAnswerBytes) return out;
    const std::string text = too_large_text(size);
    json error = json::object();
    error["cause"] = std::string(engine::to_string(engine::Cause::Limit));
    error["message"] = text;
    json refused = json::object();
    refused["content"] = json::array({json{{"type", "text"}, {"text", text}}});
    refused["structuredContent"] = json{{"error", std::move(error)}};
    refused["isError"] = true;
    return refused;
}

// Turns the outputs into content items in their order, and takes the first JSON object among them
// as the structured content. Arrays and plain values are sent as text only, because the protocol
// wants an object there.
json tool_result(const ToolResult& result) {
    json content = json::array();
    // Points either into result or at read below, which is why read is declared outside the loop.
    // It is set once at most, so read is not overwritten while in use.
    const json* structured = nullptr;
    json read;  // the value of written text, for the structured content
    for (const ToolOutput& output : result.items) {
        if (const auto* value = std::get_if<ToolOutput::Json>(&output.value)) {
            content.push_back(json{{"type", "text"}, {"text", json_text(value->value, true)}});
            if (!structured && value->value.is_object()) structured = &value->value;
        } else if (std::holds_alternative<ToolOutput::JsonText>(output.value) ||
                   std::holds_alternative<ToolOutput::JsonStream>(output.value)) {
            // Written JSON arrives as pieces to join or from a writer that calls back with each
            // piece. A stream without a writer leaves the text empty.
            std::string text;
            if (const auto* written = std::get_if<ToolOutput::JsonText>(&output.value)) {
                text = joined(written->pieces);
            } else if (const auto& stream = std::get<ToolOutput::JsonStream>(output.value); stream.write) {
                (*stream.write)([&](std::string_view piece) { text += piece; });
            }
            // Must come before the text is moved into the content item. Text that does not parse
            // is still sent, just without structured content.
            auto parsed = parse_json(text);
            content.push_back(json{{"type", "text"}, {"text", std::move(text)}});
            if (!structured && parsed && parsed->is_object()) {
                read = std::move(*parsed);
                structured = &read;
            }
        } else {
            const auto& png = std::get<ToolOutput::Png>(output.value);
            content.push_back(json{{"type", "image"}, {"mimeType", "image/png"}, {"data", cos::base64(png.bytes)}});
        }
    }
    json out = json::object();
    out["content"] = std::move(content);
    out["isError"] = false;
    if (structured) out["structuredContent"] = *structured;
    return out;
}

// Used by the resource methods, whose answers have no isError field: a tool's failure therefore
// becomes an RPC error, which keeps the message but not the cause.
std::expected<ToolResult, RpcError> call_tool_rpc(Server& server, std::string_view name, json arguments) {
    auto result = server.call_tool(name, std::move(arguments));
    if (!result) return std::unexpected(RpcError{kInvalidParams, result.error().fmt()});
    return std::move(*result);
}

// Joins pages with a blank line between them. Texts "A" and "B" of pages 1 and 2 give "Page
// 1\nA\n\nPage 2\nB" with headings and "A\n\nB" without. A value without a pages array gives an
// empty string.
std::string join_page_texts(const json& extracted, bool headings) {
    std::string out;
    if (!extracted.is_object()) return out;
    const auto pages = extracted.find("pages");
    if (pages == extracted.end() || !pages->is_array()) return out;
    bool first = true;
    for (const json& page : *pages) {
        // Decided by a flag and not by whether out is empty, so an empty first page still gets its
        // separator.
        if (!first) out += "\n\n";
        first = false;
        std::string text;
        if (page.is_object())
            if (auto it = page.find("text"); it != page.end() && it->is_string()) text = it->get<std::string>();
        if (headings) {
            const json number = page.is_object() ? page.value("page", json()) : json();
            out += fmt::format("Page {}\n", json_text(number));
        }
        out += text;
    }
    return out;
}

json contents_result(json item) { return json{{"contents", json::array({std::move(item)})}}; }

// Returns the bare result or error; handle_message adds the id and the envelope. It keeps no
// record of initialize, so the other methods are answered whether or not that came first.
std::expected<json, RpcError> handle_request(Server& server, std::string_view method, const json& params) {
    if (method == "ping") return json::object();
    if (method == "initialize") return initialize(params);
    if (method == "tools/list") return tools_list();
    if (method == "tools/call") return tools_call(server, params);
    if (method == "resources/list") return resources_list(server);
    if (method == "resources/templates/list") return templates_list();
    if (method == "resources/read") return resources_read(server, params);
    return std::unexpected(RpcError{kMethodNotFound, fmt::format("method not found: {}", method)});
}

// Gives a response only where one is due. A message that is not an object, a batch array included,
// is refused with a null id.
std::optional<json> handle_message(Server& server, const json& message) {
    if (!message.is_object()) return error_response(nullptr, kInvalidRequest, "expected a JSON-RPC request object");
    const auto id = message.find("id");
    const bool has_id = id != message.end();
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        // Without an id there is no request to answer, so even a malformed message is dropped
        // silently.
        if (!has_id) return std::nullopt;
        return error_response(*id, kInvalidRequest, "missing method");
    }
    if (!has_id) return std::nullopt;  // a notification: nothing runs
    const auto params = message.find("params");
    // Stands in for missing params without copying those that are present. The handlers see null
    // and test for an object before they look inside.
    const json none;
    auto result = handle_request(server, method->get_ref<const std::string&>(), params == message.end() ? none : *params);
    if (!result) return error_response(*id, result.error().code, result.error().message);
    json out = json::object();
    out["jsonrpc"] = "2.0";
    out["id"] = *id;
    out["result"] = std::move(*result);
    return out;
}

constexpr std::size_t kReadChunk = 65536;

MessageReader::MessageReader(Source source, std::size_t limit)
    : source_(std::move(source)), limit_(limit), buffer_(kReadChunk) {}

// Makes read(2) the source, which shows what a source must do: return the number of bytes, 0 at
// the end, or a negative number with errno set.
MessageReader::MessageReader(int fd, std::size_t limit)
    : MessageReader([fd](char* into, std::size_t size) -> long { return ::read(fd, into, size); }, limit) {}

// The bytes from begin_ to end_ are read but not yet used, and they survive between calls: if one
// read brings "a\nb\n", the first call returns "a" and the second returns "b" without reading
// again.
MessageReader::Status MessageReader::next(std::string& line) {
    line.clear();
    bool too_long = false;
    for (;;) {
        if (begin_ == end_) {
            // A last line that lacks its newline still counts as a line. End is reported only when
            // nothing is left over.
            if (at_end_) {
                if (too_long) return Status::TooLong;
                return line.empty() ? Status::End : Status::Line;
            }
            const long n = source_(buffer_.data(), buffer_.size());
            if (n < 0) {
                // A signal interrupted the read before any data came, so it is simply tried again.
                if (errno == EINTR) continue;
                // Falls back to EIO when the source set no errno, so a failure never leaves error_
                // at zero.
                error_ = errno ? errno : EIO;
                return Status::Failed;
            }
            if (n == 0) at_end_ = true;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            continue;
        }
        const char* start = buffer_.data() + begin_;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        const std::size_t body = newline ? static_cast<std::size_t>(newline - start) : end_ - begin_;
        // Checked before appending, so line never grows past the limit: with a limit of 10, 8
        // bytes held and 5 more make 13 and trip it, while exactly 10 pass. Swapping with an empty
        // string gives the memory back, which clear() need not do.
        if (!too_long && line.size() + body > limit_) {
            too_long = true;
            std::string().swap(line);
        }
        if (!too_long) line.append(start, body);
        // The bytes of an overlong line are consumed as well, up to its newline, so that the next
        // call starts on the next message and not in the middle of this one.
        begin_ += body;
        if (!newline) continue;
        ++begin_;  // the newline
        if (too_long) return Status::TooLong;
        if (line.ends_with('\r')) line.pop_back();
        return Status::Line;
    }
}

// The line was discarded unparsed, so its id is unknown and null is sent. The text names
// kMaxMessageBytes, which suits a reader built with that limit.
std::string too_long_response() {
    return json_text(error_response(nullptr, kInvalidRequest,
                                    fmt::format("the message is longer than {} bytes", kMaxMessageBytes)));
}

std::optional<std::string> handle_line(Server& server, std::string_view line) {
    auto message = parse_json(line);
    if (!message) return json_text(error_response(nullptr, kParseError, fmt::format("parse error: {}", message.error())));
    auto response = handle_message(server, *message);
    if (!response) return std::nullopt;
    std::string text = json_text(*response);
    if (text.size() <= kMaxAnswerBytes) return text;
    // Only an answer too long for a client is made again: a tool's in the shape fit_answer gives
    // it, anything else (resources) as an error.
    if (message->value("method", json()) == "tools/call" && response->contains("result")) {
        (*response)["result"] = fit_answer(std::move((*response)["result"]));
        // Measured again because fit_answer saw the result alone, and the id and envelope add
        // bytes that can push it back over the limit.
        text = json_text(*response);
        if (text.size() <= kMaxAnswerBytes) return text;
    }
    // The last resort keeps the request's id, so the client can still match the error to its call.
    return json_text(error_response(response->value("id", json()), kInvalidParams, too_large_text(text.size())));
}

}  // namespace qw::automation::mcp
