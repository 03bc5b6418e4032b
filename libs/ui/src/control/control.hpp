// The remote-control channel: a loopback JSON-RPC server behind a token, the hand-off of its
// requests to the interface thread, and the methods that read and drive the window there.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/guarded.hpp"
#include "quirewell/ui/host.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::control {

using Json = nlohmann::json;
// A method's result, or its error text.
using Answer = std::expected<Json, std::string>;

// Thread names are capped at 15 bytes; these are the listener's and each connection's.
inline constexpr std::string_view kListenerThreadName = "qw-control";
inline constexpr std::string_view kConnectionThreadName = "qw-control-conn";
inline constexpr std::string_view kPluginName = "quirewell-control";

// Limits of a connection before its token matched.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;
inline constexpr std::size_t kMaxConnections = 16;
// The JSON reader recurses on nesting: deeper lines are refused unread.
inline constexpr std::size_t kMaxNesting = 256;
inline constexpr std::chrono::seconds kAuthWindow{10};
// How long a connection waits for the interface thread, and the interface for frames.
inline constexpr std::chrono::seconds kAnswerWait{30};
inline constexpr double kFrameWaitSeconds = 5.0;

// One request crossing to the interface thread.
struct Request {
    std::string method;
    Json params;
    std::promise<Answer> reply;
};

// The request channel: any number of senders, one receiver. Closed when the receiver goes.
class Channel {
public:
    explicit Channel(Context* context) : context_(context) {}
    // False once closed.
    bool send(Request&& request);
    std::optional<Request> try_receive();
    void close();
    // Wakes the interface thread; nothing once closed.
    void wake();

private:
    std::mutex mutex_;
    std::deque<Request> queue_;
    Context* context_;
    bool closed_ = false;
};

// The server's side: the channel's sending end and the interface's waker.
struct ServerHandle {
    std::shared_ptr<Channel> channel;
};

struct SharedData {
    std::optional<std::uint64_t> root, focus;
    std::deque<InputBatch> pending;
    std::map<std::uint64_t, Node> nodes;
    std::uint64_t frames = 0;
    std::size_t missing_glyphs = 0;  // drawn with the fallback mark in the last frame
    Json form_fields = Json::array();  // page_form_fields of the last frame
    bool blank_frame = false;        // the frame being drawn shows nothing: neither published nor counted
};

// The state shared by the executor, the per-frame logic and the frame hooks, behind one mutex. A
// holder that fails while holding it poisons it: from then on it yields nothing.
class Shared : public Guarded<SharedData> {};

// The plug-in: one pending batch into each frame, the registry and the frame count after it.
class InputPlugin final : public FrameHooks {
public:
    InputPlugin(std::shared_ptr<Shared> shared, App* app) : shared_(std::move(shared)), app_(app) {}
    std::string_view name() const { return kPluginName; }
    std::optional<InputBatch> before_frame(Context& context) override;
    void after_frame(const Registry& registry) override;
    void nested_frame(Frame& frame) override;

private:
    std::shared_ptr<Shared> shared_;
    App* app_;
};

using Region = std::array<float, 4>;

// An answer parked until frames have passed or a screenshot arrived.
struct WaitingReply {
    enum class Kind : std::uint8_t { Input, Screenshot };
    Kind kind = Kind::Input;
    std::promise<Answer> reply;
    Json value;                    // Input
    std::uint64_t due = 0;         // Input: the frame count to reach
    bool done_anyway = false;      // Input: what it answers already happened, so a frame late to show it is no error
    std::uint64_t screenshot = 0;  // Screenshot: its number
    std::optional<Region> region;  // Screenshot
    double since = 0;
};

// The interface's side, kept in the application record while the channel exists.
struct ControlState {
    std::shared_ptr<Channel> requests;
    std::vector<WaitingReply> waiting;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<InputPlugin> plugin;
    Context* context = nullptr;
    std::uint64_t next_screenshot = 1;
    // The answer of the ui.command being run, while it runs: a file dialog it opens answers it
    // at once.
    std::optional<std::promise<Answer>> running_command;
    std::string running_command_id;

    // Registers the plug-in with the host and turns the registry on.
    static std::pair<std::unique_ptr<ControlState>, ServerHandle> create(Context& context, App* app);
    ControlState() = default;
    ControlState(const ControlState&) = delete;
    ControlState& operator=(const ControlState&) = delete;
    // Closes the channel: later requests are answered "the app has closed".
    ~ControlState();
};

// ---- hand-off ----

// Called by a frame that draws nothing (before the interface is ready): its empty registry is not
// what the window shows, so it is neither published nor counted.
void frame_left_blank(ControlState& control);

// Sends the request to the interface thread; the receiving end of its answer.
std::future<Answer> forward_request(const ServerHandle& handle, std::string method, Json params);
// Appends the batches; the number of frames to wait for their effect (batches + 1).
std::uint32_t queue_input(Shared& shared, std::vector<InputBatch> batches);
// Finished frames; 0 when poisoned.
std::uint64_t frames_seen(Shared& shared);
// Seconds on a monotonic clock since its first use in this process.
double channel_clock();

// ---- server ----

struct Started {
    std::uint16_t port = 0;
    std::string token;
};
std::expected<Started, std::string> start_server(ServerHandle handle);
// The 32 lower-case hexadecimal digits of 16 random bytes.
std::expected<std::string, std::string> make_token();
Json error_reply(const Json& id, std::int64_t code, std::string_view message);

// One connection's line protocol, apart from its socket: what to answer a line, and whether the
// connection ends after it.
class Connection {
public:
    using Forward = std::function<std::future<Answer>(std::string method, Json params)>;
    Connection(std::string token, Forward forward, std::chrono::steady_clock::duration wait = kAnswerWait)
        : token_(std::move(token)), forward_(std::move(forward)), wait_(wait) {}

    struct Step {
        std::optional<std::string> reply;  // the response line with its line feed
        bool close = false;
    };
    // A whole line without its line feed.
    Step handle_line(std::string_view line);
    // A line that outgrew kMaxLineBytes.
    Step overlong_line();
    bool authenticated() const { return authenticated_; }

private:
    std::string token_;
    Forward forward_;
    std::chrono::steady_clock::duration wait_;
    bool authenticated_ = false;
};

// Serves one connected socket until it ends; closes it. A connection not authenticated within
// `auth_window` is closed.
void serve_connection(int fd, ServerHandle handle, std::string token,
                      std::chrono::steady_clock::duration auth_window = kAuthWindow);

// The start-up step: the channel in the record, the server, the private connection file and the
// line on standard error. Without a started server the channel stays (the input hooks keep running).
void open_control(App& app, Context& context, const std::string& path);

// ---- executor ----

struct Outcome {
    struct Reply {
        Answer answer;
    };
    struct ReplyAfterInput {
        std::uint32_t frames = 0;
        Json value;
    };
    struct Screenshot {
        std::optional<Region> region;
    };
    struct Error {
        std::string text;
    };
    std::variant<Reply, ReplyAfterInput, Screenshot, Error> what;
};

// Whether the application's own methods may run: not inside a suspended flow such as the file
// dialog's nested loop.
enum class Flow : std::uint8_t { Normal, Suspended };

Outcome execute(Shared& shared, App& app, Context& context, std::string_view method, const Json& params,
                Flow flow = Flow::Normal);

std::expected<Modifiers, std::string> parse_modifiers(const Json* value, std::string_view method = "ui.key");
std::expected<std::array<float, 2>, std::string> read_point(const Json& params, std::string_view name);
// The next node id from `from` (in id order) whose label, lower-cased, is `wanted` and that can be
// clicked and is enabled.
std::optional<std::uint64_t> find_labelled_widget(const std::map<std::uint64_t, Node>& nodes,
                                                  std::map<std::uint64_t, Node>::const_iterator& from,
                                                  std::string_view wanted);
Json inspect(Shared& shared, const Json& params);

// ---- the application's methods ----

Json state_snapshot(const App& app);
// The active tab's form fields on the pages on screen, one entry per widget: name, kind, screen
// rectangle and value (never the value of a password field).
Json page_form_fields(const App& app);
Json list_commands(const App& app);
Answer run_command_request(App& app, std::string_view id);
Answer set_value(App& app, std::string_view name, std::string_view value);
Answer open_file(App& app, std::string_view path);

// ---- per-frame ----

// The remote-control step of the per-frame logic: answers what waits, runs what arrived.
void service(ControlState& control, App& app, Frame& frame, Flow flow);
// A window image cropped to `region` (points) and encoded: {height, pixels_per_point, png_base64,
// width}, or "the region is outside the window" or the PNG writer's text.
Answer screenshot_answer(const Screenshot& image, const std::optional<Region>& region, float pixels_per_point);

// Publishes a registry's nodes as the snapshot; the root is a node of id 0 over the top-level nodes.
void publish(Shared::Data& data, const Registry& registry);

}  // namespace qw::ui::control
