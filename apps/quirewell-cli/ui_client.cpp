/*
 * Sends one method call to a running desktop program over a loopback TCP socket and prints the
 * result as indented JSON. run_ui takes the port and token from the control file, turns the other
 * arguments into a method and its parameters, connects, and makes two calls in a fixed order on
 * the same connection: auth, then the method. control_call writes each request as one line of
 * JSON-RPC and hands the line it gets back to read_reply, which splits it into result or error.
 * Both calls share one ControlConnection, whose buffer carries over bytes received past a line
 * feed. A failure at any step returns as text, so standard output is written only after everything
 * has succeeded.
 */
#include "ui_client.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "quirewell/automation/contract.hpp"
#include "quirewell/cos/base64.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::cli {

namespace {

using json = nlohmann::json;

constexpr std::string_view kMissingMethod =
    "ui: missing method (state, inspect, click, drag, type, key, command, commands, set, open, screenshot)";
// The limit applies to each recv on its own, so a reply that arrives in pieces may take longer
// than this in total.
constexpr int kReceiveSeconds = 40;

// The default indent of -1 gives a single line, which control_call needs because a line feed ends
// a request. Command-line arguments can hold bytes that are not UTF-8; the replace handler writes
// U+FFFD for them where the default handler would throw.
std::string dump(const json& value, int indent = -1) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// Closes both descriptors when the run ends.
struct Closer {
    // A reference, so the descriptors are looked up at destruction: a read_fd filled in after the
    // Closer was built is closed too, and one still at -1 is passed over.
    ControlConnection& c;
    ~Closer() {
        if (c.read_fd >= 0) ::close(c.read_fd);
        if (c.write_fd >= 0) ::close(c.write_fd);
    }
};

// Tries each address found until one connects. The caller owns the returned descriptor and must
// close it.
std::expected<int, std::string> connect_to(std::uint64_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    auto unreachable = [port](std::string_view why) {
        return std::unexpected(fmt::format("can't reach the app on port {}: {} (is it still running?)", port, why));
    };
    if (const int rc = ::getaddrinfo("127.0.0.1", service.c_str(), &hints, &found); rc != 0)
        return unreachable(::gai_strerror(rc));
    // Reported as it stands only if the list of addresses is empty; otherwise the last failure
    // replaces it.
    int last = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = errno;
            continue;
        }
        int rc = 0;
        do rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            ::freeaddrinfo(found);
            return fd;
        }
        // Kept before close, which may change errno itself.
        last = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return unreachable(std::strerror(last));
}

}  // namespace

// Splits at the first '=', so "text=a=b" gives the key text with the value "a=b". For other keys a
// value that parses as JSON keeps its type and the rest become strings: "x=10" gives the number
// 10, "name=Ann" the string "Ann". A repeated key keeps its last value.
std::expected<json, std::string> ui_params(const std::vector<std::string_view>& arguments) {
    json params = json::object();
    for (std::string_view a : arguments) {
        const auto eq = a.find('=');
        if (eq == std::string_view::npos) return std::unexpected(fmt::format("ui: expected key=value, got {}", a));
        const std::string key(a.substr(0, eq));
        const std::string_view text = a.substr(eq + 1);
        // What is typed, a label or a key name stays the text given, digits included ("text=42").
        if (key == "text" || key == "label" || key == "key") {
            params[key] = std::string(text);
            continue;
        }
        auto value = automation::parse_json(text);
        params[key] = value ? std::move(*value) : json(std::string(text));
    }
    return params;
}

// The presence of an "error" key decides failure, whatever its value; without a string message
// inside, the text is just "error". A reply with neither error nor result, or one that is not an
// object, counts as success with null.
std::expected<json, std::string> read_reply(std::string_view line) {
    auto parsed = automation::parse_json(line);
    if (!parsed) return std::unexpected(parsed.error());
    const json& reply = *parsed;
    if (!reply.is_object()) return json(nullptr);
    if (const auto error = reply.find("error"); error != reply.end()) {
        if (error->is_object())
            if (const auto message = error->find("message"); message != error->end() && message->is_string())
                return std::unexpected(message->get<std::string>());
        return std::unexpected(std::string("error"));
    }
    const auto result = reply.find("result");
    return result == reply.end() ? json(nullptr) : *result;
}

std::expected<json, std::string> control_call(ControlConnection& c, std::uint64_t id, std::string_view method,
                                              const json& params) {
    const std::string request =
        dump(json{{"id", id}, {"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", params}}) + "\n";
    // send may take only part of the request, so the loop drops what was sent and goes on with the
    // rest. MSG_NOSIGNAL turns a connection closed by the other side into an error return; without
    // it SIGPIPE would end the process.
    for (std::string_view left = request; !left.empty();) {
        const ssize_t n = ::send(c.write_fd, left.data(), left.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so EIO stands in for it.
        if (n <= 0) return std::unexpected(std::string(std::strerror(n < 0 ? errno : EIO)));
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string line;
    bool got = false;
    for (;;) {
        // The buffer is searched before any recv, since the previous call may already have
        // received this line; waiting for new data first could then block until the timeout.
        if (const auto feed = c.buffered.find('\n'); feed != std::string::npos) {
            line = c.buffered.substr(0, feed);
            c.buffered.erase(0, feed + 1);
            got = true;
            break;
        }
        char buffer[8192];
        const ssize_t n = ::recv(c.read_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // An expired receive limit also ends up here, as EAGAIN.
        if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
        // End of stream: bytes left without a line feed still count as the last line, while an
        // empty buffer means there was no reply.
        if (n == 0) {
            line = std::move(c.buffered);
            c.buffered.clear();
            got = !line.empty();
            break;
        }
        c.buffered.append(buffer, static_cast<std::size_t>(n));
    }
    if (!got) return std::unexpected(std::string("the app closed the connection"));
    if (line.ends_with('\r')) line.pop_back();
    // The lossy conversion changes only text that is not valid UTF-8, so a difference means the
    // reply is malformed.
    if (cos::utf8_lossy(line) != line) return std::unexpected(std::string(std::strerror(EILSEQ)));
    return read_reply(line);
}

Outcome run_ui(Args args) {
    const auto control = option_value(args, "--control");
    if (!control) return std::unexpected(std::string("ui: missing --control FILE (start the app with `quirewell --control FILE`)"));
    const std::string path(*control);
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string_view text(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
    if (cos::utf8_lossy(text) != text) return std::unexpected(fmt::format("{}: {}", path, std::strerror(EILSEQ)));
    auto parsed = automation::parse_json(text);
    if (!parsed) return std::unexpected(fmt::format("{}: {}", path, parsed.error()));
    const json& file = *parsed;
    const auto port = file.is_object() ? file.find("port") : file.end();
    // The object test comes first because port is then the end iterator and must not be
    // dereferenced. A signed integer passes only if it is not negative, as it is read as unsigned
    // below.
    if (!file.is_object() || port == file.end() || !(port->is_number_unsigned() || (port->is_number_integer() && port->get<std::int64_t>() >= 0)))
        return std::unexpected(fmt::format("{}: no port", path));
    const auto token = file.find("token");
    if (token == file.end() || !token->is_string()) return std::unexpected(fmt::format("{}: no token", path));

    const std::vector<std::string_view> positional = positional_args(args);
    if (positional.empty()) return std::unexpected(std::string(kMissingMethod));
    // "click" and "ui.click" both become "ui.click".
    const std::string method = positional[0].starts_with("ui.") ? std::string(positional[0]) : "ui." + std::string(positional[0]);
    // Built before connecting, so a malformed argument fails without the app being contacted.
    auto params = ui_params({positional.begin() + 1, positional.end()});
    if (!params) return std::unexpected(params.error());

    auto fd = connect_to(port->get<std::uint64_t>());
    if (!fd) return std::unexpected(fd.error());
    ControlConnection connection{*fd, -1, {}};
    // Placed ahead of the calls that can fail, so every return from here on closes the socket.
    Closer closer{connection};
    timeval limit{kReceiveSeconds, 0};
    if (::setsockopt(*fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    // A duplicate gives each field a descriptor of its own, so Closer closes each number once.
    // Both refer to the same socket, so the receive limit set above holds for this one too.
    connection.read_fd = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
    if (connection.read_fd < 0) return std::unexpected(std::string(std::strerror(errno)));

    if (auto auth = control_call(connection, 1, "auth", json{{"token", *token}}); !auth)
        return std::unexpected(auth.error());
    auto result = control_call(connection, 2, method, *params);
    if (!result) return std::unexpected(result.error());

    // --out takes effect only if the result holds a string png_base64. The image goes to the file,
    // and a short note replaces its Base64 in the JSON that is printed.
    if (const auto out = option_value(args, "--out"); out && result->is_object()) {
        const auto png = result->find("png_base64");
        if (png != result->end() && png->is_string()) {
            auto decoded = cos::decode_base64(png->get_ref<const std::string&>());
            if (!decoded) return std::unexpected(std::string("png_base64 is not valid Base64"));
            const std::string target(*out);
            auto written = cos::write_file(target, {cos::ByteView(*decoded)}, {.special_in_place = true});
            if (!written) return std::unexpected(fmt::format("{}: {}", target, cos::to_string(written.error())));
            *png = fmt::format("written to {}", target);
        }
    }
    write_stdout(dump(*result, 2) + "\n");
    return {};
}

}  // namespace qw::cli
