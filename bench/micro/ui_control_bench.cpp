// The remote-control channel: a ui.state round trip over loopback through a live interface side,
// and ui.inspect over 2,000 widgets.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/app.hpp"
#include "control/control.hpp"

namespace {

using namespace qw::ui;

// Wakes the pump as the host's loop would wake for a frame.
class PumpContext final : public Context {
public:
    // The flag is set under the lock before the notification, so a request made while the pump is
    // busy is remembered and not lost.
    void request_repaint() override {
        std::lock_guard lock(mutex);
        woken = true;
        wake.notify_one();
    }
    void request_repaint_after(double) override {}
    std::string clipboard_text() override { return {}; }
    void set_clipboard_text(const std::string&) override {}
    bool launch_browser(const std::string&) override { return false; }
    std::optional<bool> prefers_dark() override { return std::nullopt; }
    void request_screenshot(std::uint64_t) override {}
    void request_close() override {}
    void set_frame_hooks(FrameHooks*) override {}
    Registry& registry() override { return tree; }
    std::optional<std::string> pick_file(const FileDialogOptions&) override { return std::nullopt; }
    void install_fonts() override {}
    std::uint64_t frame_number() const override { return 0; }

    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    Registry tree;
};

// Returns one line without its newline and keeps any bytes after it in buffered for the next call:
// with "ab\ncd" it returns "ab" and leaves "cd". A closed connection or a failed read gives an
// empty string, the same as an empty line does.
std::string read_line(int fd, std::string& buffered) {
    for (;;) {
        if (const auto feed = buffered.find('\n'); feed != std::string::npos) {
            std::string line = buffered.substr(0, feed);
            buffered.erase(0, feed + 1);
            return line;
        }
        char chunk[8192];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return {};
        buffered.append(chunk, static_cast<std::size_t>(n));
    }
}

// MSG_NOSIGNAL makes a closed connection an error result instead of a SIGPIPE that would end the
// process.
void send_line(int fd, const std::string& line) { ::send(fd, line.data(), line.size(), MSG_NOSIGNAL); }

void BM_StateRoundTrip(benchmark::State& state) {
    PumpContext context;
    App app;
    // The context and the app are declared earlier and so outlive the control state made from
    // them.
    auto [control_state, handle] = control::ControlState::create(context, &app);
    auto started = control::start_server(handle);
    if (!started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    std::atomic<bool> stop{false};
    // Plays the interface thread: it sleeps until a repaint is requested, then answers waiting
    // control requests with a frame.
    std::thread pump([&] {
        while (!stop.load()) {
            std::unique_lock lock(context.mutex);
            // The predicate guards against spurious wake-ups and returns at once if a request came
            // in before the wait began.
            context.wake.wait(lock, [&] { return context.woken || stop.load(); });
            context.woken = false;
            // Released before servicing, since a request_repaint made from there would block on a
            // mutex its own thread holds. The flag is already cleared, so a request arriving
            // during the service sets it again and gives another turn.
            lock.unlock();
            Frame frame{context};
            control::service(*control_state, app, frame, control::Flow::Normal);
        }
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(started->port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::string buffered;
    // The connection is authorised before the timing starts. The reply has to be read here too, or
    // the first timed read would return it in place of the state.
    send_line(fd, R"({"id":1,"method":"auth","params":{"token":")" + started->token + "\"}}\n");
    read_line(fd, buffered);
    const std::string request = "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"ui.state\"}\n";
    std::size_t bytes = 0;
    for (auto _ : state) {
        // One request is in flight at a time, so an iteration covers the send, the waking of the
        // pump, the service and the reply.
        send_line(fd, request);
        bytes = read_line(fd, buffered).size();
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    ::close(fd);
    // Stop is set before the wake-up, so the pump finds it when it comes round to the loop test.
    // The wake-up takes the mutex and therefore cannot fall between the pump's check and its
    // sleep. The join must precede the end of this function, which destroys what the thread uses.
    stop.store(true);
    context.request_repaint();
    pump.join();
}
// Wall time is needed because much of the work happens on other threads, whose processor time the
// default measure leaves out.
BENCHMARK(BM_StateRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 2,000 buttons in 100 groups, as the registry publishes them; the default limit, and all listed.
void BM_Inspect2000Widgets(benchmark::State& state) {
    Registry registry;
    registry.set_enabled(true);
    registry.begin_frame();
    for (std::uint64_t g = 0; g < 100; ++g) {
        Node group;
        // Group ids start far above the button ids, which end at 9,920, so the two never collide.
        group.id = 1'000'000 + g;
        group.role = Role::Group;
        group.label = "Group " + std::to_string(g);
        registry.push_parent(registry.record(std::move(group)));
        for (std::uint64_t i = 0; i < 20; ++i) {
            Node n;
            // Ids step by 100 a group but labels by 20: button 5 of group 3 has id 306 and the
            // label "Button 65".
            n.id = g * 100 + i + 1;
            n.role = Role::Button;
            n.label = "Button " + std::to_string(g * 20 + i);
            n.rect = Rect{double(i) * 40, double(g) * 30, double(i) * 40 + 36, double(g) * 30 + 28};
            n.clickable = true;
            registry.record(std::move(n));
        }
        registry.pop_parent();
    }
    // The frame is closed before publishing, so that the whole tree is recorded by then.
    registry.end_frame();
    control::Shared shared;
    shared.with([&](control::Shared::Data& d) { control::publish(d, registry); });
    // The limit of 5,000 exceeds the 2,100 nodes recorded, buttons and groups together; an empty
    // object leaves the default in force.
    const control::Json params = state.range(0) ? control::Json{{"limit", 5000}} : control::Json::object();
    std::uint64_t listed = 0;
    for (auto _ : state) {
        control::Json result = control::inspect(shared, params);
        listed = result["widgets"].size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_Inspect2000Widgets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
