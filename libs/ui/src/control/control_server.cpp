// The control server: a loopback listener, one thread per connection, JSON-RPC lines behind a token.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/json_text.hpp"
#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"
#include "control/control.hpp"

namespace qw::ui::control {

namespace {

std::string system_text(int error) { return std::strerror(error); }

// Linux allows 16 bytes for a thread name including the final null and rejects longer ones, hence
// the cut to 15.
void name_thread(std::string_view name) {
    const std::string text(name.substr(0, 15));
    pthread_setname_np(pthread_self(), text.c_str());
}

// Compact output escapes line breaks inside strings, so a reply stays on one line. Invalid UTF-8
// is replaced, where the default handler would throw.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json success(const Json& id, Json result) {
    return Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

// Gathers the differences of all bytes before deciding, so the time taken doesn't show where the
// first mismatch is. Only a different length returns early.
bool tokens_equal(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]);
    return diff == 0;
}

bool send_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Counts the open connections; a slot is given back when its thread ends.
struct Slots {
    std::atomic<std::size_t> open{0};
};

// Runs for the life of the process and hands each accepted socket to a detached thread. `slots` is
// shared because those threads give their slot back on their own time.
void listen_loop(int listener, ServerHandle handle, std::string token) {
    name_thread(kListenerThreadName);
    auto slots = std::make_shared<Slots>();
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // With no descriptors left, `accept4` fails at once while the connection stays queued;
            // the pause keeps this loop from spinning until one is freed.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // `fetch_add` returns the count before this connection, so a result equal to the limit
        // means that all slots were taken and the one just added is given back.
        if (slots->open.fetch_add(1) >= kMaxConnections) {
            slots->open.fetch_sub(1);
            ::close(fd);
            continue;
        }
        // If the thread can't be started its body never runs, so the slot and the descriptor are
        // released here. Once it runs, `serve_connection` closes the descriptor.
        try {
            std::thread([fd, handle, token, slots] {
                serve_connection(fd, handle, token);
                slots->open.fetch_sub(1);
            }).detach();
        } catch (...) {
            slots->open.fetch_sub(1);
            ::close(fd);
        }
    }
}

}  // namespace

Json error_reply(const Json& id, std::int64_t code, std::string_view message) {
    return Json{{"error", Json{{"code", code}, {"message", std::string(message)}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

// Returns 16 random bytes as 32 hex digits, or the system's error text. `got` counts the bytes
// filled so far, so short reads and the fallback to the device carry on where the last call
// stopped.
std::expected<std::string, std::string> make_token() {
    std::uint8_t bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOSYS) {
            const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            if (fd < 0) return std::unexpected(system_text(errno));
            while (got < sizeof bytes) {
                const ssize_t r = ::read(fd, bytes + got, sizeof bytes - got);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) {
                    // The error is saved before `close`, which may change `errno`. End of file
                    // sets no `errno`, so it is reported as an I/O error.
                    const int e = r < 0 ? errno : EIO;
                    ::close(fd);
                    return std::unexpected(system_text(e));
                }
                got += static_cast<std::size_t>(r);
            }
            ::close(fd);
            break;
        }
        if (n < 0) return std::unexpected(system_text(errno));
        got += static_cast<std::size_t>(n);
    }
    std::string out;
    // Two digits per byte keep leading zeros: 10 becomes "0a", and the length stays fixed.
    for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// The id is null because the line is never parsed.
Connection::Step Connection::overlong_line() {
    return {dump(error_reply(nullptr, -32700, "parse error: the line is longer than 1 MiB")) + "\n", true};
}

// Turns one line into a reply and a flag to close. Parse errors leave the connection open; a
// readable request that fails to authenticate closes it. Nothing is forwarded until
// `authenticated_` is set.
Connection::Step Connection::handle_line(std::string_view line) {
    if (cos::trim_white_space(line).empty()) return {};
    Json message;
    // Checked on the raw text, so that a deeply nested message is turned away before a tree is
    // built from it.
    if (cos::json_nesting_depth(line) > kMaxNesting)
        return {dump(error_reply(nullptr, -32700, fmt::format("parse error: nesting deeper than {} levels", kMaxNesting))) + "\n",
                false};
    try {
        message = Json::parse(line);
    } catch (const Json::exception& e) {
        return {dump(error_reply(nullptr, -32700, "parse error: " + std::string(cos::json_fault_text(e.what())))) + "\n",
                false};
    }
    // A missing id stays null and the request is still answered. A method that isn't a string is
    // treated as an empty name.
    Json id = nullptr, params = nullptr;
    std::string method;
    if (message.is_object()) {
        if (auto it = message.find("id"); it != message.end()) id = *it;
        if (auto it = message.find("method"); it != message.end() && it->is_string()) method = it->get<std::string>();
        if (auto it = message.find("params"); it != message.end()) params = *it;
    }
    if (authenticated_) {
        std::future<Answer> answer = forward_(std::move(method), std::move(params));
        Json reply;
        // Giving up only drops the future. The promise can still be fulfilled later without harm,
        // but that answer reaches nobody.
        if (answer.wait_for(wait_) != std::future_status::ready) {
            reply = error_reply(id, -32002, "the app did not answer within 30 s");
        } else {
            try {
                Answer a = answer.get();
                reply = a ? success(id, std::move(*a)) : error_reply(id, -32000, a.error());
            } catch (const std::future_error&) {
                // Reading the future throws this when its promise was destroyed without an answer;
                // the client gets the same error as for a timeout.
                reply = error_reply(id, -32002, "the app did not answer within 30 s");
            }
        }
        return {dump(reply) + "\n", false};
    }
    if (method == "auth" && params.is_object()) {
        const auto it = params.find("token");
        if (it != params.end() && it->is_string() && tokens_equal(it->get_ref<const std::string&>(), token_)) {
            authenticated_ = true;
            return {dump(success(id, Json{{"ok", true}})) + "\n", false};
        }
    }
    return {dump(error_reply(id, -32001, "authenticate first: auth {token}")) + "\n", true};
}

// Owns `fd` and closes it on return. Lines are handled one at a time, so replies go out in the
// order of the requests, and a slow answer holds up the lines behind it.
void serve_connection(int fd, ServerHandle handle, std::string token, std::chrono::steady_clock::duration auth_window) {
    name_thread(kConnectionThreadName);
    Connection connection(std::move(token), [handle](std::string method, Json params) {
        return forward_request(handle, std::move(method), std::move(params));
    });
    // A fixed point in time, so sending bytes slowly doesn't extend the window for authenticating.
    const auto auth_deadline = std::chrono::steady_clock::now() + auth_window;
    std::string line;
    char buffer[8192];
    // One whole line: true to read on.
    auto finish = [&](std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // Text that the conversion would alter isn't valid UTF-8; the connection ends without a
        // reply.
        if (cos::utf8_lossy(text) != text) return false;
        const Connection::Step step = connection.handle_line(text);
        if (step.reply && !send_all(fd, *step.reply)) return false;
        return !step.close;
    };
    for (bool open = true; open;) {
        // Only the wait before authentication is limited. Afterwards `recv` blocks for as long as
        // the client stays silent.
        if (!connection.authenticated()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(auth_deadline -
                                                                                     std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            // The last line may arrive without a line feed before the client stops sending; it is
            // still handled.
            if (!line.empty()) finish(line);
            break;
        }
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        // One read may hold several lines or part of one. For "ab\ncd", "ab" is handled and "cd"
        // stays in `line` until the next read completes it.
        while (open && !chunk.empty()) {
            const auto feed = chunk.find('\n');
            const std::string_view part = chunk.substr(0, feed);
            // Tested before appending, so `line` never grows past the limit even if no line feed
            // ever comes.
            if (line.size() + part.size() > kMaxLineBytes) {
                send_all(fd, *connection.overlong_line().reply);
                open = false;
                break;
            }
            line.append(part);
            if (feed == std::string_view::npos) break;
            chunk.remove_prefix(feed + 1);
            open = finish(line);
            line.clear();
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Returns the port and token once the listener thread is running. Until then this function owns
// the socket, and each failure closes it through `fail`; the error text is built before that
// `close` can change `errno`.
std::expected<Started, std::string> start_server(ServerHandle handle) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::unexpected(system_text(errno));
    auto fail = [listener](std::string text) {
        ::close(listener);
        return std::unexpected(std::move(text));
    };
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; `getsockname` below reads back which one it chose.
    address.sin_port = 0;
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail(system_text(errno));
    if (::listen(listener, SOMAXCONN) != 0) return fail(system_text(errno));
    socklen_t size = sizeof address;
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) return fail(system_text(errno));
    auto token = make_token();
    if (!token) return fail(token.error());
    Started started{ntohs(address.sin_port), *token};
    try {
        std::thread([listener, handle = std::move(handle), token = *token] { listen_loop(listener, handle, token); })
            .detach();
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    return started;
}

// The details are written only after the server is listening, so a client that reads the finished
// file can connect at once. Failures go to stderr and the app carries on.
void open_control(App& app, Context& context, const std::string& path) {
    auto [state, handle] = ControlState::create(context, &app);
    app.control = std::move(state);
    auto started = start_server(std::move(handle));
    if (!started) {
        std::fprintf(stderr, "quirewell: --control %s: %s\n", path.c_str(), started.error().c_str());
        return;
    }
    // The file carries the token that clients must present, hence `private_file` in the write
    // below.
    const Json file{{"pid", static_cast<std::int64_t>(::getpid())}, {"port", started->port}, {"token", started->token}};
    const std::string text = file.dump();
    auto written = cos::write_file(path, {cos::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())},
                                   {.private_file = true});
    if (!written) {
        std::fprintf(stderr, "quirewell: --control %s: %s\n", path.c_str(), cos::to_string(written.error()).c_str());
        return;
    }
    std::fprintf(stderr, "quirewell: UI control channel on 127.0.0.1:%u (connection details in %s)\n",
                 static_cast<unsigned>(started->port), path.c_str());
}

}  // namespace qw::ui::control
