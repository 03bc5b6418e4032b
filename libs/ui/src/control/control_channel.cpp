// The hand-off between the connection threads and the interface thread, and the frame hooks.
#include <chrono>
#include <utility>

#include "core/app.hpp"
#include "control/control.hpp"

namespace qw::ui::control {

// Carries requests to the interface thread and input into its frames. forward_request queues a
// Request with its promise, wakes the interface and returns the future on which the answer
// arrives. queue_input fills the pending batches, before_frame hands out one per frame, and
// after_frame counts the frame and publishes its nodes. A caller compares that count, from
// frames_seen, with the number queue_input returned to know when its input has been drawn.
bool Channel::send(Request&& request) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(request));
    return true;
}

std::optional<Request> Channel::try_receive() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    Request r = std::move(queue_.front());
    queue_.pop_front();
    return r;
}

// Clearing the context under the lock that wake() takes means no later wake can reach it. The
// leftover promises are answered after the lock is released, so no waiting thread resumes while it
// is held.
void Channel::close() {
    std::deque<Request> left;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        context_ = nullptr;
        left.swap(queue_);
    }
    for (Request& r : left) r.reply.set_value(std::unexpected(std::string("the app has closed")));
}

void Channel::wake() {
    std::lock_guard lock(mutex_);
    if (context_) context_->request_repaint();
}

std::future<Answer> forward_request(const ServerHandle& handle, std::string method, Json params) {
    Request request{std::move(method), std::move(params), {}};
    std::future<Answer> answer = request.reply.get_future();
    std::promise<Answer> kept;
    // A refused send leaves the request with us: answer it here.
    if (!handle.channel->send(std::move(request)))
        request.reply.set_value(std::unexpected(std::string("the app has closed")));
    handle.channel->wake();
    return answer;
}

std::uint32_t queue_input(Shared& shared, std::vector<InputBatch> batches) {
    const auto n = static_cast<std::uint32_t>(batches.size() + 1);
    shared.with([&](Shared::Data& d) {
        for (InputBatch& b : batches) d.pending.push_back(std::move(b));
    });
    return n;
}

std::uint64_t frames_seen(Shared& shared) {
    return shared.with([](Shared::Data& d) { return d.frames; }).value_or(0);
}

double channel_clock() {
    static const auto start = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    if (now < start) return 0;
    return std::chrono::duration<double>(now - start).count();
}

std::pair<std::unique_ptr<ControlState>, ServerHandle> ControlState::create(Context& context, App* app) {
    auto state = std::make_unique<ControlState>();
    state->shared = std::make_shared<Shared>();
    state->plugin = std::make_unique<InputPlugin>(state->shared, app);
    state->context = &context;
    context.set_frame_hooks(state->plugin.get());
    context.registry().set_enabled(true);
    state->requests = std::make_shared<Channel>(&context);
    return {std::move(state), ServerHandle{state->requests}};
}

ControlState::~ControlState() {
    if (requests) requests->close();
    if (context && plugin) context->set_frame_hooks(nullptr);
    // A promise destroyed unanswered would make its future throw, so each parked reply is settled
    // here, with its value if the effect already happened.
    for (WaitingReply& w : waiting)
        w.reply.set_value(w.done_anyway ? Answer(std::move(w.value)) : std::unexpected(std::string("the app has closed")));
}

void frame_left_blank(ControlState& control) {
    control.shared->with([](Shared::Data& d) { d.blank_frame = true; });
}

std::optional<InputBatch> InputPlugin::before_frame(Context& context) {
    std::optional<InputBatch> batch;
    shared_->with([&](Shared::Data& d) {
        d.blank_frame = false;
        if (d.pending.empty()) return;
        batch = std::move(d.pending.front());
        d.pending.pop_front();
        // Without this an idle interface might not draw the next frame, and the remaining batches
        // would stay queued.
        if (!d.pending.empty()) context.request_repaint();
    });
    return batch;
}

// The whole snapshot is replaced, so ids from earlier frames vanish. The root goes in after the
// loop and owns id 0.
void publish(Shared::Data& d, const Registry& registry) {
    const std::vector<Node>& drawn = registry.nodes();
    std::map<std::uint64_t, Node> nodes;
    Node root;
    root.id = 0;
    root.role = Role::Window;
    d.focus.reset();
    for (const Node& n : drawn) {
        if (!n.parent) root.children.push_back(n.id);
        if (n.focused) d.focus = n.id;
        nodes[n.id] = n;
    }
    nodes[0] = std::move(root);
    d.nodes = std::move(nodes);
    d.root = 0;
    d.missing_glyphs = registry.missing_glyphs();
}

void InputPlugin::after_frame(const Registry& registry) {
    shared_->with([&](Shared::Data& d) {
        // Reading the mark also clears it. A blank frame ends here, before the count, so input
        // waiting for frames isn't reported as drawn too early.
        if (std::exchange(d.blank_frame, false)) return;
        ++d.frames;
        if (!registry.enabled()) return;
        publish(d, registry);
        if (app_) d.form_fields = page_form_fields(*app_);
    });
}

void InputPlugin::nested_frame(Frame& frame) {
    if (app_) app_->nested_frame_logic(frame);
}

}  // namespace qw::ui::control
