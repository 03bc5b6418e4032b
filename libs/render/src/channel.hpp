// Unbounded multi-producer channel: sends fail once the receiver is gone, receives see
// disconnection once every sender is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace qw::render::detail {

// Carries values from many threads to one through a queue guarded by a mutex, with both ends
// sharing ownership of the same core. Sender copies keep a count in that core, and the receiver
// clears a flag there when it is destroyed, so each end can tell when the other is gone. Values
// leave in the order they were queued, and those still queued when the last sender goes can be
// received before the channel reports itself closed.
template <typename T>
struct ChannelCore {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver = true;
};

template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) { attach(); }
    Sender(const Sender& o) : core_(o.core_) { attach(); }
    // The moved-from sender's place in the count passes to this one, so the count stays as it is;
    // the null core left behind makes the old destructor do nothing.
    Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender() {
        if (!core_) return;
        std::lock_guard lock(core_->m);
        // Wakes a receiver blocked on an empty queue, which would otherwise wait for a value no
        // sender is left to send.
        if (--core_->senders == 0) core_->cv.notify_all();
    }

    bool send(T value) {
        std::lock_guard lock(core_->m);
        if (!core_->receiver) return false;
        core_->queue.push_back(std::move(value));
        core_->cv.notify_one();
        return true;
    }

private:
    void attach() {
        std::lock_guard lock(core_->m);
        ++core_->senders;
    }
    std::shared_ptr<ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        if (!core_) return;
        // Declared before the lock so that it is destroyed after the unlock: the destructors of
        // leftover values run without the mutex held.
        std::deque<T> dropped;
        std::lock_guard lock(core_->m);
        core_->receiver = false;
        dropped.swap(core_->queue);
    }

    std::optional<T> try_recv() {
        std::lock_guard lock(core_->m);
        // Empty looks the same here whether senders remain or not.
        if (core_->queue.empty()) return std::nullopt;
        T v = std::move(core_->queue.front());
        core_->queue.pop_front();
        return v;
    }

    // Blocks until a value arrives; nothing once every sender is gone.
    std::optional<T> recv() {
        std::unique_lock lock(core_->m);
        core_->cv.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
        if (core_->queue.empty()) return std::nullopt;
        T v = std::move(core_->queue.front());
        core_->queue.pop_front();
        return v;
    }

    // As recv, waiting at most `limit`; `timed_out` tells a wait that ran out from a closed channel.
    template <typename Rep, typename Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> limit, bool& timed_out) {
        std::unique_lock lock(core_->m);
        timed_out = !core_->cv.wait_for(lock, limit, [&] { return !core_->queue.empty() || core_->senders == 0; });
        if (core_->queue.empty()) return std::nullopt;
        T v = std::move(core_->queue.front());
        core_->queue.pop_front();
        return v;
    }

private:
    std::shared_ptr<ChannelCore<T>> core_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace qw::render::detail
