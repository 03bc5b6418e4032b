// The remote-control channel without a window: the wire, the executor, the per-frame step and
// the keyboard step.
#include <gtest/gtest.h>
#include <imgui.h>
#include <png.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "fake_keys.hpp"
#include "quirewell/cos/base64.hpp"
#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "control/control.hpp"
#include "core/key_presses.hpp"

namespace qw::ui::control {
namespace {

using namespace std::chrono_literals;

// Plays the host without a window. It counts or stores the calls that the tests check and answers
// the rest with nothing, so no test depends on a clipboard, a browser or a desktop theme.
class FakeContext final : public Context {
public:
    void request_repaint() override { ++repaints; }
    void request_repaint_after(double) override {}
    std::string clipboard_text() override { return {}; }
    void set_clipboard_text(const std::string&) override {}
    bool launch_browser(const std::string&) override { return false; }
    std::optional<bool> prefers_dark() override { return std::nullopt; }
    // Stores the tag and takes no picture. A test delivers the picture itself through
    // Service::frame, with whichever tag it wants.
    void request_screenshot(std::uint64_t tag) override { screenshots.push_back(tag); }
    void request_close() override {}
    // The pointer is borrowed: the plug-in belongs to the ControlState that installed it.
    // Service::host_frame calls through it to play the host's part of a frame.
    void set_frame_hooks(FrameHooks* h) override { hooks = h; }
    Registry& registry() override { return tree; }
    std::optional<std::string> pick_file(const FileDialogOptions&) override { return std::nullopt; }
    void install_fonts() override {}
    std::uint64_t frame_number() const override { return 0; }

    // Atomic, so a repaint requested on a server thread can be counted while the test thread reads
    // the number.
    std::atomic<int> repaints{0};
    std::vector<std::uint64_t> screenshots;
    FrameHooks* hooks = nullptr;
    Registry tree;
};

// Has the form that the server test demands of a generated token: 32 lower-case hexadecimal
// digits.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// ---- the wire ----

struct Wire : testing::Test {
    // Answers every forwarded request at once with its method and params.
    Connection connection{std::string(kToken), [](std::string method, Json params) {
                              // The promise is fulfilled before its future is returned, so
                              // handle_line finds the answer ready and doesn't wait. The method
                              // "fail" gives the error path, and any other method comes back as an
                              // echo that shows exactly what was forwarded.
                              std::promise<Answer> p;
                              if (method == "fail")
                                  p.set_value(std::unexpected(std::string("it failed")));
                              else
                                  p.set_value(Json{{"method", method}, {"params", params}});
                              return p.get_future();
                          }};
    // Can be sent more than once. The first call authenticates, while a later one on the same
    // connection is forwarded like any other request.
    Connection::Step auth() {
        return connection.handle_line(R"({"id":1,"jsonrpc":"2.0","method":"auth","params":{"token":")" + std::string(kToken) +
                                      R"("}})");
    }
};

// Compares the whole reply as text, which fixes the order of the keys and the closing line feed
// that a client reads up to.
TEST_F(Wire, AuthWithTheTokenAnswersOk) {
    const Connection::Step step = auth();
    EXPECT_EQ(step.reply, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"ok\":true}}\n");
    EXPECT_FALSE(step.close);
    EXPECT_TRUE(connection.authenticated());
}

// The five lines are a different method, the token in upper case, a token with its last digit
// changed, a number as token, and params given as a list instead of an object. All get the same
// error, so the reply doesn't tell which check failed, and it carries the request's own id 7.
TEST_F(Wire, AnythingButAMatchingAuthFirstClosesTheConnection) {
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    const std::string one_off = "0123456789abcdef0123456789abcdee";
    for (const std::string& line :
         {std::string(R"({"id":7,"jsonrpc":"2.0","method":"ui.state"})"),
          R"({"id":7,"method":"auth","params":{"token":")" + upper + "\"}}",
          R"({"id":7,"method":"auth","params":{"token":")" + one_off + "\"}}",
          std::string(R"({"id":7,"method":"auth","params":{"token":12}})"),
          R"({"id":7,"method":"auth","params":[")" + std::string(kToken) + "\"]}"}) {
        // Each line needs a new connection, since the one before was told to close. The handler
        // fails the test if it is reached, which proves that nothing is passed on before
        // authentication.
        Connection c(std::string(kToken), [](std::string, Json) -> std::future<Answer> {
            ADD_FAILURE() << "forwarded before authentication";
            return {};
        });
        const Connection::Step step = c.handle_line(line);
        EXPECT_EQ(step.reply,
                  "{\"error\":{\"code\":-32001,\"message\":\"authenticate first: auth {token}\"},\"id\":7,\"jsonrpc\":\"2.0\"}\n")
            << line;
        EXPECT_TRUE(step.close) << line;
        EXPECT_FALSE(c.authenticated());
    }
}

TEST_F(Wire, MalformedLinesKeepTheConnection) {
    // The first round runs before authentication and the second after it, because auth() comes at
    // the end of the body. A line that can't be parsed therefore leaves the connection open in
    // both states, unlike a readable request that isn't a matching auth.
    for (int round = 0; round < 2; ++round) {
        const Connection::Step step = connection.handle_line("two words");
        ASSERT_TRUE(step.reply);
        EXPECT_TRUE(step.reply->starts_with("{\"error\":{\"code\":-32700,\"message\":\"parse error: ")) << *step.reply;
        // The id is null because none could be read from the broken line.
        EXPECT_TRUE(step.reply->ends_with("\"id\":null,\"jsonrpc\":\"2.0\"}\n")) << *step.reply;
        EXPECT_FALSE(step.close);
        auth();
    }
    // Deep nesting would exhaust the reader's stack: refused unread.
    EXPECT_EQ(connection.handle_line(std::string(1 << 20, '[')).reply,
              "{\"error\":{\"code\":-32700,\"message\":\"parse error: nesting deeper than 256 levels\"},\"id\":null,"
              "\"jsonrpc\":\"2.0\"}\n");
    // Blank lines get no reply at all, not even an error. The second case shows that the
    // ideographic space U+3000 counts as blank beside the space and the tab.
    EXPECT_FALSE(connection.handle_line("").reply);
    EXPECT_FALSE(connection.handle_line(" \t\u3000").reply);
}

// The id is handed back as it came, whatever its JSON type: here a string and then an object.
TEST_F(Wire, AuthenticatedRequestsAreForwardedWithTheirIds) {
    auth();
    EXPECT_EQ(connection.handle_line(R"({"id":"x","method":"ui.state","params":{"a":1}})").reply,
              "{\"id\":\"x\",\"jsonrpc\":\"2.0\",\"result\":{\"method\":\"ui.state\",\"params\":{\"a\":1}}}\n");
    EXPECT_EQ(connection.handle_line(R"({"id":{"k":[1]},"method":"fail"})").reply,
              "{\"error\":{\"code\":-32000,\"message\":\"it failed\"},\"id\":{\"k\":[1]},\"jsonrpc\":\"2.0\"}\n");
    // Valid JSON that isn't an object is no parse error. It is forwarded with an empty method and
    // null params, and the interface is left to refuse it.
    EXPECT_EQ(connection.handle_line("[1,2]").reply,
              "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{\"method\":\"\",\"params\":null}}\n");
    // A second auth goes to the interface.
    EXPECT_TRUE(auth().reply->find("\"method\":\"auth\"") != std::string::npos);
}

TEST(WireLimits, AnAnswerThatNeverComesGivesTheTimeOutAndTheConnectionGoesOn) {
    // Keeps the promises of "blocked" requests alive. If they were destroyed, their futures would
    // become ready with a broken promise and the real wait would go untested.
    std::vector<std::promise<Answer>> kept;
    Connection c(
        std::string(kToken),
        [&](std::string method, Json) {
            // For "dropped" the promise dies when this function returns, so the future throws
            // broken_promise instead of running out of time. Both cases must give the same reply.
            std::promise<Answer> p;
            auto f = p.get_future();
            if (method == "blocked") kept.push_back(std::move(p));  // a frame that never ends
            return f;                                                // else dropped unanswered
        },
        20ms);
    c.handle_line(R"({"method":"auth","params":{"token":")" + std::string(kToken) + "\"}}");
    const std::string timeout =
        "{\"error\":{\"code\":-32002,\"message\":\"the app did not answer within 30 s\"},\"id\":3,\"jsonrpc\":\"2.0\"}\n";
    // The limit here is 20 ms, but the message is a fixed text that names 30 s. The two requests
    // after this one show that the connection goes on serving.
    EXPECT_EQ(c.handle_line(R"({"id":3,"method":"blocked"})").reply, timeout);
    EXPECT_EQ(c.handle_line(R"({"id":3,"method":"dropped"})").reply, timeout);
    EXPECT_FALSE(c.handle_line(R"({"id":3,"method":"dropped"})").close);
}

// A loopback client of a running server.
int connect_to(std::uint16_t port) {
    // The caller owns the descriptor and must close it. A failed connect is reported as a test
    // failure, but the descriptor is returned all the same.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}
// Loops because send may take just part of the text. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a signal that would end the test program. The error is
// dropped, since the server may close while the 2 MiB line is still being sent.
void send_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}
// Everything until a line feed, or until the end (returned with `closed`).
std::string read_line(int fd, bool* closed = nullptr) {
    // Reads one byte at a time so that nothing after the line feed is taken, and the next call
    // starts at the next reply. The line feed itself is left out of the result.
    std::string out;
    char c = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Five seconds of silence end the wait with whatever has arrived, and `closed` stays as it
        // was. A caller can thus tell a slow server from one that hung up.
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        if (c == '\n') break;
        out += c;
    }
    return out;
}
// Throws away incoming data until the connection ends. A reset counts as an end too, because recv
// then returns -1. Five seconds without data or an end give false.
bool closed_by_peer(int fd) {
    bool closed = false;
    while (!closed) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) closed = true;
    }
    return true;
}

TEST(Server, LoopbackOnlyWithItsLimits) {
    FakeContext context;
    App app;
    auto [state, handle] = ControlState::create(context, &app);
    // Creating the state is what installs the plug-in in the host and turns on the recording of
    // widgets, before any server runs.
    EXPECT_EQ(context.hooks, state->plugin.get());
    EXPECT_TRUE(context.tree.enabled());
    auto started = start_server(handle);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->token.size(), 32u);
    EXPECT_EQ(started->token.find_first_not_of("0123456789abcdef"), std::string::npos);
    const std::string auth = R"({"id":1,"method":"auth","params":{"token":")" + started->token + "\"}}\n";

    // 16 held connections; the 17th is closed at once.
    std::vector<int> held;
    // Waiting for each auth reply makes sure that the server has taken up all 16 connections
    // before the extra one arrives. Without the wait, the extra one might still find a free place.
    for (int i = 0; i < 16; ++i) {
        held.push_back(connect_to(started->port));
        send_text(held.back(), auth);
        EXPECT_EQ(read_line(held.back()), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
    }
    const int extra = connect_to(started->port);
    EXPECT_TRUE(closed_by_peer(extra));
    ::close(extra);
    // The server notices these closes in its own time. The pause below lets it free the places, or
    // the next connection could be turned away as one too many.
    for (int fd : held) ::close(fd);

    // A 2 MiB line is refused and closed, also after authentication.
    std::this_thread::sleep_for(50ms);
    const int big = connect_to(started->port);
    send_text(big, auth);
    // Takes the auth reply off the socket, so that the next read_line gets the refusal.
    read_line(big);
    // 2 << 20 is 2097152 bytes, twice the limit, with no line feed at the end. The server must
    // refuse as soon as the limit is passed and not wait for the line to finish.
    send_text(big, std::string(2 << 20, 'x'));
    bool closed = false;
    const std::string refused = read_line(big, &closed);
    EXPECT_TRUE(refused.starts_with(R"({"error":{"code":-32700,"message":"parse error: the line is longer than 1 MiB"})"))
        << refused.substr(0, 200);
    // read_line stops at the line feed of the refusal and may not have seen the end yet.
    // closed_by_peer then waits for it.
    EXPECT_TRUE(closed || closed_by_peer(big));
    ::close(big);

    // With the interface side gone, requests are answered at once.
    const int late = connect_to(started->port);
    send_text(late, auth);
    read_line(late);
    // Destroys the interface side while the server still holds its handle. The open connection
    // must survive this and answer with an error instead of waiting for a frame that won't come.
    state.reset();
    // The line ends with a carriage return and a line feed, which shows that clients using that
    // ending are understood.
    send_text(late, "{\"id\":2,\"method\":\"ui.state\"}\r\n");
    EXPECT_EQ(read_line(late), R"({"error":{"code":-32000,"message":"the app has closed"},"id":2,"jsonrpc":"2.0"})");
    ::close(late);
}

TEST(Server, SilentUnauthenticatedConnectionIsClosed) {
    int pair[2];
    // A socket pair lets serve_connection run on one end with no listening server and with a limit
    // of its own, here 100 ms.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    FakeContext context;
    App app;
    auto [state, handle] = ControlState::create(context, &app);
    const auto start = std::chrono::steady_clock::now();
    // The test closes just its own end, pair[0]. The other belongs to serve_connection, so
    // closed_by_peer can succeed only when that function lets go of it.
    std::thread server([fd = pair[1], handle] { serve_connection(fd, handle, std::string(kToken), 100ms); });
    EXPECT_TRUE(closed_by_peer(pair[0]));
    server.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ::close(pair[0]);
}

// ---- the executor ----

struct Executor : testing::Test {
    FakeContext context;
    App app;
    Shared shared;

    // Builds by hand the tree that a drawn frame would publish: root 0 with four children. The
    // nodes share one rectangle, so a test that names a widget by id or label can't depend on its
    // position.
    void SetUp() override {
        // Two Save buttons, a disabled one, a field.
        shared.with([](Shared::Data& d) {
            auto add = [&](std::uint64_t id, Role role, std::string label, bool clickable, bool disabled) {
                Node n;
                n.id = id;
                n.role = role;
                n.label = std::move(label);
                n.clickable = clickable;
                n.disabled = disabled;
                n.rect = Rect{0, 0, 10, 10};
                d.nodes[id] = n;
                d.nodes[0].children.push_back(id);
            };
            d.nodes[0].id = 0;
            add(11, Role::Button, "Save", true, false);
            add(12, Role::Button, "Save", true, false);
            add(13, Role::Button, "Print", true, true);
            add(14, Role::TextInput, "Name", true, false);
            d.root = 0;
        });
    }
    // Calls the executor directly, with no server and no frame. Input that it queues stays in
    // shared.pending, where the tests look at it and clear it.
    Outcome run(std::string_view method, const Json& params = Json::object()) {
        return execute(shared, app, context, method, params);
    }
    // An error can come in two forms: as an Outcome::Error, or as a Reply whose answer holds the
    // error. Anything else gives "(no error)", so a case that wrongly succeeds shows up as a text
    // mismatch.
    std::string error_of(std::string_view method, const Json& params = Json::object()) {
        const Outcome o = run(method, params);
        if (const auto* e = std::get_if<Outcome::Error>(&o.what)) return e->text;
        if (const auto* r = std::get_if<Outcome::Reply>(&o.what); r && !r->answer) return r->answer.error();
        return "(no error)";
    }
    // A poisoned state gives no value, which counts here as 0.
    std::size_t pending() {
        return shared.with([](Shared::Data& d) { return d.pending.size(); }).value_or(0);
    }
};

TEST_F(Executor, ErrorTexts) {
    // Some cases depend on more than one rule. "save" finds both Save buttons because case is
    // ignored, while "Print" finds none because its widget is disabled. In the first drag, `from`
    // is accepted since entries that aren't numbers are skipped, so [10, "a", 20] is read as [10,
    // 20] and the complaint is about `to`. Option names do depend on case: "zoom" gets as far as
    // the document check and "Zoom" doesn't.
    const struct {
        std::string_view method;
        Json params;
        std::string text;
    } cases[] = {
        {"Ui.state", {}, R"(unknown method "Ui.state" (ui.state, ui.inspect, ui.click, ui.drag, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.screenshot, ui.frame_times))"},
        {"ui.open", {}, "ui.open: missing string parameter path"},
        {"ui.type", {{"text", 3}}, "ui.type: missing string parameter text"},
        {"ui.set", {{"key", "zoom"}}, "ui.set: missing parameter value"},
        {"ui.set", {{"value", 3}, {"key", "zoom"}}, "`zoom` needs an open document"},
        {"ui.set", {{"value", 3}, {"key", "Zoom"}}, "unknown option Zoom"},
        {"ui.click", {{"id", nullptr}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", "-1"}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", 4.2}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", "+"}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", ""}}, "ui.click: id must be a widget id from ui.inspect"},
        {"ui.click", {{"id", 99}}, "ui.click: no widget with id 99 on screen (run ui.inspect again)"},
        {"ui.click", {{"x", 3}}, "ui.click: pass id, label, or x and y"},
        {"ui.click", {{"label", "save"}}, R"(ui.click: 2 widgets are labelled "save"; click one by id)"},
        {"ui.click", {{"label", "Print"}}, R"(ui.click: no enabled clickable widget labelled "Print" (try ui.inspect with query))"},
        {"ui.click", {{"id", "13"}}, "ui.click: widget 13 (Print) is disabled"},
        {"ui.click", {{"x", 1}, {"y", 2}, {"button", "middle"}}, R"(ui.click: unknown button "middle" (primary, secondary))"},
        {"ui.key", {{"key", "z"}, {"modifiers", {"Shift"}}}, R"(ui.key: unknown modifier "Shift" (command, shift, alt, ctrl))"},
        {"ui.key", {{"key", "Num0"}}, R"(ui.key: unknown key "Num0" (Quirewell key names: A, Enter, Escape, ArrowDown, F5, …))"},
        {"ui.drag", {{"from", {10, "a", 20}}, {"to", {1, 2, 3}}}, "ui.drag: to must be [x, y] in points"},
        {"ui.drag", {{"from", {10}}, {"to", {1, 2}}}, "ui.drag: from must be [x, y] in points"},
        {"ui.drag", {{"from", {0, 0}}, {"to", {1, 2}}, {"modifiers", {1}}}, R"(ui.drag: unknown modifier "" (command, shift, alt, ctrl))"},
        {"ui.click", {{"x", 1}, {"y", 2}, {"modifiers", "shift+hyper"}}, R"(ui.click: unknown modifier "hyper" (command, shift, alt, ctrl))"},
        {"ui.key", {{"key", "z"}, {"modifiers", 3}}, "ui.key: modifiers must be a list of names (command, shift, alt, ctrl)"},
        {"ui.screenshot", {{"region", {0, 0, 0, 10}}}, "region must be [x0, y0, x1, y1] in points"},
        {"ui.screenshot", {{"region", {10, 10, 5, 20}}}, "region must be [x0, y0, x1, y1] in points"},
        {"ui.command", {{"id", "nope"}}, R"(unknown command "nope" (see ui.commands))"},
        {"ui.command", {{"id", "file.save"}}, "file.save is disabled right now"},
        {"ui.open", {{"path", "/no/such.pdf"}}, "Couldn't read such.pdf: No such file or directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.method, c.params), c.text) << c.method << " " << c.params.dump();
    EXPECT_EQ(pending(), 0u);  // no failed request queued input
}

TEST_F(Executor, InputBatches) {
    // A drag takes its steps plus three batches, and the steps are held between 1 and 200: 0 gives
    // 1 + 3 = 4 and 1000 gives 200 + 3 = 203. A text, a negative number or a fraction falls back
    // to 8 steps, which gives 11.
    const struct {
        Json params;
        std::size_t batches;
    } drags[] = {{{{"steps", 0}}, 4}, {{{"steps", 1000}}, 203}, {{{"steps", "8"}}, 11}, {{{"steps", -5}}, 11},
                 {{{"steps", 2.5}}, 11}};
    for (const auto& d : drags) {
        Json params = d.params;
        params["from"] = {10, "a", 20};
        params["to"] = {110, 60};
        const Outcome o = run("ui.drag", params);
        const auto* after = std::get_if<Outcome::ReplyAfterInput>(&o.what);
        ASSERT_TRUE(after) << params.dump();
        // The reply waits one frame longer than there are batches, so the last input has taken
        // effect by then.
        EXPECT_EQ(after->frames, d.batches + 1);
        EXPECT_EQ(pending(), d.batches);
        EXPECT_EQ(after->value.dump(), R"({"dragged":[[10.0,20.0],[110.0,60.0]]})");
        shared.with([](Shared::Data& data) {
            // The last batch starts with a button event exactly at the end point, so rounding in
            // the steps between can't shift where the drag ends.
            EXPECT_EQ(std::get<MouseButton>(data.pending.back().front()).at, (std::array<float, 2>{110, 60}));
            data.pending.clear();
        });
    }

    // The id wins over the label: "Print" would name the disabled button, yet widget 12 is
    // clicked. The reply gives the id in its plain form, without the plus sign.
    Outcome o = run("ui.click", {{"id", "+12"}, {"label", "Print"}});
    ASSERT_TRUE(std::holds_alternative<Outcome::ReplyAfterInput>(o.what));
    EXPECT_EQ(std::get<Outcome::ReplyAfterInput>(o.what).value.dump(), R"({"clicked":"12","label":"Save"})");
    shared.with([](Shared::Data& d) {
        ASSERT_EQ(d.pending.size(), 2u);
        EXPECT_EQ(d.pending.front(), (InputBatch{AccessClick{12}}));
        EXPECT_TRUE(d.pending.back().empty());  // lets the click's modifiers go
        d.pending.clear();
    });
    o = run("ui.click", {{"id", "12"}, {"modifiers", {"shift"}}});
    shared.with([](Shared::Data& d) {
        // The modifiers travel inside the click event itself, not as key presses of their own.
        EXPECT_EQ(std::get<AccessClick>(d.pending.front().front()).modifiers, (Modifiers{.shift = true}));
        d.pending.clear();
    });
    o = run("ui.click", {{"x", 5}, {"y", 6}, {"modifiers", "ctrl"}});
    shared.with([](Shared::Data& d) {
        // For a click at a point the button event is in the second batch, behind one that goes
        // first. A click by id has its event in the first batch.
        EXPECT_EQ(std::get<MouseButton>(d.pending[1].front()).modifiers, (Modifiers{.ctrl = true}));
        d.pending.clear();
    });

    o = run("ui.key", {{"key", "z"}, {"modifiers", {"cmd"}}});
    // Two batches and one more frame make 3.
    EXPECT_EQ(std::get<Outcome::ReplyAfterInput>(o.what).frames, 3u);
    shared.with([](Shared::Data& d) {
        const auto& press = std::get<KeyEvent>(d.pending.front().front());
        // "cmd" sets both command and ctrl, so a shortcut that checks either of them sees it.
        EXPECT_TRUE(press.modifiers.command && press.modifiers.ctrl && press.down);
        d.pending.clear();
    });
    // One text of names, as the command line sends it.
    o = run("ui.key", {{"key", "0"}, {"modifiers", "ctrl+shift"}});
    shared.with([](Shared::Data& d) {
        EXPECT_EQ(std::get<KeyEvent>(d.pending.front().front()).modifiers, (Modifiers{.ctrl = true, .shift = true}));
        d.pending.clear();
    });

    // Empty text is a valid request and no missing parameter.
    o = run("ui.type", {{"text", ""}});
    EXPECT_EQ(std::get<Outcome::ReplyAfterInput>(o.what).value.dump(), R"({"typed":true})");

    // The point wins over the id when both are given. The coordinates come back as floats, so 5 is
    // written as 5.0.
    o = run("ui.click", {{"x", 5}, {"y", 6.5}, {"id", 11}});
    EXPECT_EQ(std::get<Outcome::ReplyAfterInput>(o.what).value.dump(), R"({"clicked":[5.0,6.5]})");

    o = run("ui.screenshot", {{"region", {0, 0, 10, 10}}});
    EXPECT_EQ(std::get<Outcome::Screenshot>(o.what).region, (Region{0, 0, 10, 10}));
    // A null region means the same as none: the whole window.
    EXPECT_FALSE(std::get<Outcome::Screenshot>(run("ui.screenshot", {{"region", nullptr}}).what).region);
}

TEST_F(Executor, Inspect) {
    // The root isn't counted, so four nodes remain, and their depth starts at 1.
    Json all = inspect(shared, Json::object());
    EXPECT_EQ(all["count"], 4);
    EXPECT_EQ(all["widgets"][0].dump(),
              R"({"clickable":true,"depth":1,"enabled":true,"id":"11","label":"Save","rect":[0.0,0.0,10.0,10.0],"role":"Button"})");
    // `count` is the number of matches before the limit is applied. The role is compared without
    // regard to case and matches three buttons, the disabled one included. With a limit of 0 none
    // of them is listed, which makes the answer truncated.
    Json none = inspect(shared, {{"limit", 0}, {"role", "BUTTON"}});
    EXPECT_EQ(none.dump(), R"({"count":3,"fields":[],"missing_glyphs":0,"truncated":true,"widgets":[]})");
    // The query matches part of a label in any case, so "nam" finds "Name". An empty query filters
    // nothing.
    EXPECT_EQ(inspect(shared, {{"query", "nam"}})["count"], 1);
    EXPECT_EQ(inspect(shared, {{"query", ""}})["count"], 4);
    // With no tree recorded yet the answer is still well formed, but it has no `fields` entry.
    Shared empty;
    EXPECT_EQ(inspect(empty, {}).dump(), R"({"count":0,"missing_glyphs":0,"truncated":false,"widgets":[]})");
}

TEST_F(Executor, PoisonedState) {
    // The exception reaches the caller and also marks the state as poisoned, because the data may
    // have been left half changed. From then on each function below gives a fixed fallback instead
    // of touching the data. queue_input still returns two batches plus one.
    EXPECT_THROW(shared.with([](Shared::Data&) { throw std::runtime_error("failed while holding"); }), std::runtime_error);
    EXPECT_TRUE(shared.poisoned());
    EXPECT_EQ(error_of("ui.click", {{"label", "save"}}), "control state poisoned");
    EXPECT_EQ(inspect(shared, {}).dump(), R"({"widgets":[]})");
    EXPECT_EQ(frames_seen(shared), 0u);
    EXPECT_EQ(queue_input(shared, {{}, {}}), 3u);
}

TEST_F(Executor, ApplicationMethods) {
    const Answer state = state_snapshot(app);
    ASSERT_TRUE(state);
    // Fixes the number of entries, so a new one in the snapshot must be counted here as well.
    EXPECT_EQ(state->size(), 14u);
    EXPECT_EQ((*state)["home"], true);
    EXPECT_EQ((*state)["documents"], Json::array());
    EXPECT_EQ((*state)["quick_tool"], "select");
    EXPECT_EQ((*state)["left_panel"], "AllTools");
    EXPECT_EQ((*state)["active"], nullptr);
    // The snapshot is taken from the App at the time of the call. These three changes show up
    // under `quick_tool`, `dialog` and `left_panel` in the next one.
    app.mode = Mode{Mode::Kind::Stamp, 17, 0};
    app.dialog = Dialog::marks(MarksKind::Watermark);
    app.shell.tools_page.tool = "split";
    const Json changed = state_snapshot(app);
    EXPECT_EQ(changed["quick_tool"], "stamp-dynapproved");
    EXPECT_EQ(changed["dialog"], "Marks(Watermark)");
    EXPECT_EQ(changed["left_panel"], "Tool(\"split\")");

    const Json commands = list_commands(app)["commands"];
    // Every engine command is listed, including those that can't run now: no document is open
    // here.
    ASSERT_EQ(commands.size(), engine::kCommandCount);
    EXPECT_EQ(commands[0].size(), 5u);
}

// ---- the per-frame step ----

Screenshot window(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> pixel) {
    // Fills the picture with one colour. The tag is 1, the number that the first screenshot
    // request of a new state gets, so the picture answers that request unless the test changes the
    // tag.
    Screenshot s{1, w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) s.rgba.insert(s.rgba.end(), pixel.begin(), pixel.end());
    return s;
}

// Turns an answer back into pixels, so the tests check what a client would really see and not the
// encoder's input.
std::vector<std::uint8_t> decode(const Json& answer, std::uint32_t* w, std::uint32_t* h) {
    const auto bytes = cos::decode_base64(answer["png_base64"].get<std::string>());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes->data(), bytes->size()));
    // The format must be set between the two read calls. PNG_IMAGE_SIZE depends on it, and with
    // RGBA it gives four bytes for each pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
    *w = image.width;
    *h = image.height;
    return out;
}

TEST(Screenshots, CropScaleAndStraightAlpha) {
    const Screenshot shot = window(100, 60, {64, 0, 0, 128});
    // A region is given in points and the picture is in pixels. At a scale of 2, 10 by 10 points
    // become 20 by 20 pixels.
    const Answer a = screenshot_answer(shot, Region{0, 0, 10, 10}, 2.0f);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)["width"], 20);
    EXPECT_EQ((*a)["height"], 20);
    EXPECT_EQ((*a)["pixels_per_point"].dump(), "2.0");
    std::uint32_t w = 0, h = 0;
    const auto pixels = decode(*a, &w, &h);
    EXPECT_EQ(w, 20u);
    // The window's colours are premultiplied by alpha and PNG stores them straight. Red 64 at
    // alpha 128 becomes 64 * 255 / 128 = 127.5, rounded to 128, and alpha stays as it was.
    EXPECT_EQ(pixels[0], 128);
    EXPECT_EQ(pixels[3], 128);

    // At a scale of 2 the window is just 50 points wide, so a region starting at 60 misses it and
    // is an error.
    EXPECT_EQ(screenshot_answer(shot, Region{60, 0, 80, 10}, 2.0f).error(), "the region is outside the window");
    // A region that lies partly outside is clipped. In pixels it runs from 80 to 160 across and 40
    // to 80 down, and the 100 by 60 window leaves 20 by 20 of that.
    const Answer clipped = screenshot_answer(shot, Region{40, 20, 80, 40}, 2.0f);
    EXPECT_EQ((*clipped)["width"], 20);
    EXPECT_EQ((*clipped)["height"], 20);
    EXPECT_EQ((*screenshot_answer(shot, std::nullopt, 1.0f))["width"], 100);
}

struct Service : testing::Test {
    FakeContext context;
    App app;
    std::unique_ptr<ControlState> state;
    ServerHandle handle;
    // Made before SetUp runs, so an ImGui context exists before the control state is created.
    ImGuiContext* toolkit = ImGui::CreateContext();

    void SetUp() override { std::tie(state, handle) = ControlState::create(context, &app); }
    // The state goes first, while the context, the App and ImGui are all still there for its
    // clean-up.
    void TearDown() override {
        state.reset();
        ImGui::DestroyContext(toolkit);
    }
    // Runs the service step alone: it takes up forwarded requests and answers those that are due.
    // It doesn't count as a drawn frame, so the tests can put service steps and drawn frames in
    // any order.
    void frame(std::vector<Screenshot> shots = {}) {
        Frame f{context};
        f.screenshots = std::move(shots);
        service(*state, app, f, Flow::Normal);
    }
    // One frame of the host: a batch in, a frame counted.
    void host_frame() {
        // before_frame takes the next input batch, and after_frame publishes the widgets and moves
        // the frame count on. Answers that have become due are sent by the next call of frame().
        context.hooks->before_frame(context);
        context.hooks->after_frame(context.tree);
    }
};

TEST_F(Service, InputAnswersAfterItsFramesOrTimesOut) {
    auto first = forward_request(handle, "ui.key", {{"key", "A"}});
    auto second = forward_request(handle, "ui.key", {{"key", "B"}});
    frame();  // both in one frame
    host_frame();
    auto third = forward_request(handle, "ui.key", {{"key", "C"}});
    frame();
    ASSERT_EQ(state->waiting.size(), 3u);
    // A key needs 3 frames, counted from those already seen. The first two requests came at count
    // 0 and are due at 3. The third came after one drawn frame and is due at 1 + 3 = 4.
    EXPECT_EQ(state->waiting[0].due, 3u);
    EXPECT_EQ(state->waiting[1].due, 3u);
    EXPECT_EQ(state->waiting[2].due, 4u);
    host_frame();
    frame();
    // Two frames are drawn by now, one short of the third that both requests wait for.
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
    host_frame();
    frame();
    EXPECT_EQ(first.get()->dump(), R"({"key":"A"})");
    EXPECT_EQ(second.get()->dump(), R"({"key":"B"})");
    EXPECT_EQ(third.wait_for(0s), std::future_status::timeout);
    host_frame();
    frame();
    EXPECT_EQ(third.get()->dump(), R"({"key":"C"})");

    auto click = forward_request(handle, "ui.click", {{"x", 1}, {"y", 1}});
    frame();
    // Moves the start of the wait 6 seconds back, past the limit of 5, so the test needn't sleep.
    state->waiting[0].since -= 6;
    frame();
    EXPECT_EQ(click.get().error(),
              "handling the input did not happen within 5 s: the window is not being drawn (it may be hidden, minimized "
              "or covered); bring it to the front and retry");
    // The queued input goes away together with the request. If it stayed, a click already reported
    // as failed would still happen once the window was drawn again.
    EXPECT_EQ(state->shared->with([](Shared::Data& d) { return d.pending.size(); }), 0u);
}

TEST_F(Service, ScreenshotsAnswerByTheirNumberAndApplicationMethodsWaitOutADialog) {
    auto shot = forward_request(handle, "ui.screenshot", Json::object());
    frame();
    // The request's number is passed to the host as the tag, and the picture must bring it back.
    ASSERT_EQ(context.screenshots, (std::vector<std::uint64_t>{1}));
    Screenshot other = window(4, 4, {0, 0, 0, 255});
    other.tag = 7;
    // A picture with another tag leaves the request waiting, so a picture taken for something else
    // can't be handed out as the answer.
    frame({other});
    EXPECT_EQ(shot.wait_for(0s), std::future_status::timeout);
    Screenshot mine = window(8, 4, {0, 0, 0, 255});
    frame({mine});
    EXPECT_EQ((*shot.get())["width"], 8);

    auto suspended = forward_request(handle, "ui.command", {{"id", "file.open"}});
    Frame f{context};
    // While suspended, the command isn't kept for later. It is answered at once with an error that
    // asks the caller to retry.
    service(*state, app, f, Flow::Suspended);
    EXPECT_EQ(suspended.get().error(), "ui.command: not run while a file dialog is open; finish the dialog and retry");
}

// The next inspect or click of the caller reads the widgets of a frame drawn after the change: a
// blank frame, or one held back and never published, does not count.
TEST_F(Service, ChangesAnswerOnceAFrameDrawnAfterThemIsPublished) {
    auto set = forward_request(handle, "ui.set", {{"key", "mode"}, {"value", "edit"}});
    context.hooks->before_frame(context);
    frame();
    // Marks the current frame as blank, so the after_frame call that follows doesn't count it.
    frame_left_blank(*state);  // the start's frame before the interface is ready
    context.hooks->after_frame(context.tree);
    context.hooks->before_frame(context);
    frame();  // held back for the fonts: never published
    EXPECT_EQ(set.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(frames_seen(*state->shared), 0u);
    // The first frame that is drawn and published after the change, which lets the next service
    // step answer.
    host_frame();
    frame();
    EXPECT_EQ(set.get()->dump(), R"({"set":"mode","value":"edit"})");

    // An error is answered at once; a change whose frame never comes still answers what it did.
    auto wrong = forward_request(handle, "ui.set", {{"key", "tool"}, {"value", "nope"}});
    auto late = forward_request(handle, "ui.set", {{"key", "home"}, {"value", "true"}});
    frame();
    EXPECT_EQ(wrong.get().error(), "unknown tool nope");
    // The failed request was answered in the same step, so just the change is still waiting.
    ASSERT_EQ(state->waiting.size(), 1u);
    state->waiting[0].since -= 6;
    frame();
    // Unlike a click that runs out of time, this gives the result and no error: the change was
    // made at once and only the frame that shows it is overdue.
    EXPECT_EQ(late.get()->dump(), R"({"set":"home","value":"true"})");
    auto closing = forward_request(handle, "ui.set", {{"key", "home"}, {"value", "false"}});
    frame();
    // Destroying the state answers the changes still waiting, so a caller isn't left hanging when
    // the app closes.
    state.reset();
    EXPECT_EQ(closing.get()->dump(), R"({"set":"home","value":"false"})");
}

TEST_F(Service, ThePlugInFeedsOneBatchPerFrame) {
    // Returns the number of frames to wait: three batches and one more. An empty list gives 1 and
    // adds nothing to the queue.
    EXPECT_EQ(queue_input(*state->shared, {{MouseMove{1, 1}}, {MouseMove{2, 2}}, {MouseMove{3, 3}}}), 4u);
    EXPECT_EQ(queue_input(*state->shared, {}), 1u);
    // Requests made while queuing are left out, so the difference covers the three frames alone.
    const int before = context.repaints;
    for (float x : {1.0f, 2.0f, 3.0f}) {
        auto batch = context.hooks->before_frame(context);
        ASSERT_TRUE(batch);
        EXPECT_EQ(std::get<MouseMove>(batch->front()).x, x);
        context.hooks->after_frame(context.tree);
    }
    // A repaint is asked for while batches remain, after the first and the second but not after
    // the last. Without it an idle window would stop drawing with input still queued.
    EXPECT_EQ(context.repaints - before, 2);
    EXPECT_FALSE(context.hooks->before_frame(context));
    // The extra before_frame call above has no after_frame, so it isn't counted.
    EXPECT_EQ(frames_seen(*state->shared), 3u);
}

// ---- the keyboard step ----


TEST(Keyboard, ShortcutsAndTheClosePrompt) {
    App app;
    const Modifiers ctrl{.ctrl = true}, ctrl_shift{.ctrl = true, .shift = true};
    const int s = *key_code("S"), z = *key_code("Z"), d = *key_code("D"), enter = *key_code("Enter"),
              escape = *key_code("Escape");
    FakeKeys keys;
    // With Shift held the same key means another command: file.save_as runs and file.save doesn't.
    keys.presses = {{s, ctrl_shift}};
    EXPECT_EQ(keyboard_step(app, keys).commands, (std::vector<std::string_view>{"file.save_as"}));

    // While a text field has the keyboard, Ctrl+Z runs no command, but Ctrl+S still saves.
    keys.typing = true;
    keys.presses = {{z, ctrl}, {s, ctrl}};
    EXPECT_EQ(keyboard_step(app, keys).commands, (std::vector<std::string_view>{"file.save"}));
    keys.typing = false;

    app.files.close_prompt = ClosePrompt::Window;
    app.shell.full_screen = true;
    // Each key answers the prompt, and the Ctrl+S pressed in the same step must run nothing.
    // Escape also leaves full screen mode elsewhere, but here the prompt uses it up.
    const struct {
        FakeKeys::Press press;
        int answer;
        bool leaves;
    } prompt[] = {{{enter, {}}, 1, false}, {{escape, {}}, 2, false}, {{d, ctrl}, 0, false}};
    for (const auto& c : prompt) {
        keys.presses = {c.press, {s, ctrl}};
        const KeyboardActions a = keyboard_step(app, keys);
        EXPECT_EQ(a.close_answer, c.answer);
        EXPECT_TRUE(a.commands.empty());
        EXPECT_EQ(a.leave_full_screen, c.leaves);
    }
    app.files.close_prompt = ClosePrompt::None;
    // The same key in the same full screen state, now with no prompt to take it.
    keys.presses = {{escape, {}}};
    EXPECT_TRUE(keyboard_step(app, keys).leave_full_screen);

    // The password prompt shows before the save prompt and any dialog: no key answers those unseen,
    // and no shortcut runs behind it.
    app.files.close_prompt = ClosePrompt::Window;
    app.dialog = Dialog{Dialog::Kind::Print};
    app.files.password_prompt = PasswordPrompt{};
    // All three are open at once. Taking them away one by one below shows the order: password,
    // save prompt, dialog, none.
    EXPECT_EQ(app.shown_modal(), Modal::Password);
    for (const FakeKeys::Press press : {FakeKeys::Press{d, ctrl}, FakeKeys::Press{enter, {}}, FakeKeys::Press{s, ctrl}}) {
        keys.presses = {press};
        const KeyboardActions a = keyboard_step(app, keys);
        // No value at all is different from the answer 0, which Ctrl+D gave above.
        EXPECT_EQ(a.close_answer, std::nullopt);
        EXPECT_TRUE(a.commands.empty());
    }
    app.files.password_prompt.reset();
    EXPECT_EQ(app.shown_modal(), Modal::SaveChanges);
    app.files.close_prompt = ClosePrompt::None;
    EXPECT_EQ(app.shown_modal(), Modal::Dialog);
    app.dialog.reset();
    EXPECT_EQ(app.shown_modal(), Modal::None);

    // The dispatcher runs what the step chose.
    std::vector<std::string> ran;
    app.dispatcher = [&](App&, std::string_view id) {
        // The id is a view, so it is copied into a string that can be compared after the call.
        ran.emplace_back(id);
        return true;
    };
    app.run_command("file.save");
    EXPECT_EQ(ran, (std::vector<std::string>{"file.save"}));
}

TEST(Keys, TheKeyTableHas117Keys) {
    EXPECT_EQ(key_count(), 117u);
    // Three spellings of one key must give the same code.
    for (std::string_view same : {"a", "KeyA", "A"}) EXPECT_EQ(key_code(same), key_code("A"));
    for (std::string_view name : {"0", "Digit0", "Numpad0", "F35", "\u23F7", "Esc", " ", "NumpadEqual", "OSRight"})
        EXPECT_TRUE(key_code(name)) << name;
    // Function keys end at F35 and take no leading zero. A lower-case letter is accepted, but a
    // name such as "escape" must have its capital.
    for (std::string_view name : {"Num0", "F36", "F0", "F01", "KeyAA", "escape"}) EXPECT_FALSE(key_code(name)) << name;
}

}  // namespace
}  // namespace qw::ui::control
