#include "interpreter_context.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace qw::render::detail {

namespace {

constexpr std::size_t kBlockHeader = 16;  // keeps blocks 16-byte aligned

// Throws through the interpreter, which has no lock of its own to release in these contexts.
void refuse_block(InterpreterMemory* m, std::size_t size) {
    if (m->ctx) fz_throw(m->ctx, FZ_ERROR_SYNTAX, "%zu bytes are more than one object may take", size);
}

void* limited_malloc(void* user, std::size_t size) {
    auto* m = static_cast<InterpreterMemory*>(user);
    if (size > m->block_limit) {
        refuse_block(m, size);
        return nullptr;
    }
    if (size > m->limit - std::min(m->used.load(std::memory_order_relaxed), m->limit)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    m->used.fetch_add(size, std::memory_order_relaxed);
    return block + kBlockHeader;
}

void limited_free(void* user, void* ptr) {
    if (!ptr) return;
    auto* m = static_cast<InterpreterMemory*>(user);
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    m->used.fetch_sub(size, std::memory_order_relaxed);
    std::free(block);
}

void* limited_realloc(void* user, void* ptr, std::size_t size) {
    if (!ptr) return limited_malloc(user, size);
    if (size == 0) {
        limited_free(user, ptr);
        return nullptr;
    }
    auto* m = static_cast<InterpreterMemory*>(user);
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    std::size_t old_size;
    std::memcpy(&old_size, block, sizeof old_size);
    if (size > old_size && size > m->block_limit) {
        refuse_block(m, size);
        return nullptr;
    }
    if (size > old_size && size - old_size > m->limit - std::min(m->used.load(std::memory_order_relaxed), m->limit))
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    if (size > old_size) m->used.fetch_add(size - old_size, std::memory_order_relaxed);
    else m->used.fetch_sub(old_size - size, std::memory_order_relaxed);
    return grown + kBlockHeader;
}

// One thread for the whole process that fires deadlines in time order. Never destroyed, so a
// watch cancelled during exit finds it intact.
struct Watchdog {
    struct Watch {
        MonoTime deadline;
        int* abort;
        std::atomic<bool>* fired;
    };
    std::mutex m;
    std::condition_variable wake;
    std::map<std::uint64_t, Watch> watches;
    std::uint64_t next_id = 1;
    bool started = false;

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            if (watches.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = watches.begin();
            for (auto it = watches.begin(); it != watches.end(); ++it)
                if (it->second.deadline < first->second.deadline) first = it;
            // A copy: the watch may be cancelled, and its node freed, while the lock is released.
            const MonoTime deadline = first->second.deadline;
            if (std::chrono::steady_clock::now() < deadline) {
                wake.wait_until(lock, deadline);
                continue;
            }
            first->second.fired->store(true, std::memory_order_release);
            __atomic_store_n(first->second.abort, 1, __ATOMIC_RELAXED);
            watches.erase(first);
        }
    }
};

Watchdog& watchdog() {
    static Watchdog* w = new Watchdog;
    return *w;
}

}  // namespace

fz_context* new_interpreter_context(InterpreterMemory* memory, const fz_locks_context* locks) {
    const fz_alloc_context alloc{memory, limited_malloc, limited_realloc, limited_free};
    fz_context* ctx = fz_new_context(&alloc, locks, kInterpreterStore);
    if (!locks) memory->ctx = ctx;
    return ctx;
}

std::uint64_t watch_deadline(MonoTime deadline, int* abort, std::atomic<bool>* fired) {
    if (deadline <= std::chrono::steady_clock::now()) {
        fired->store(true, std::memory_order_release);
        __atomic_store_n(abort, 1, __ATOMIC_RELAXED);
        return 0;
    }
    Watchdog& w = watchdog();
    std::lock_guard lock(w.m);
    if (!w.started) {
        try {
            std::thread([&w] {
                pthread_setname_np(pthread_self(), "qw-page-deadline");
                w.run();
            }).detach();
        } catch (...) {
            return 0;
        }
        w.started = true;
    }
    const std::uint64_t id = w.next_id++;
    w.watches.emplace(id, Watchdog::Watch{deadline, abort, fired});
    w.wake.notify_one();
    return id;
}

void cancel_watch(std::uint64_t id) {
    if (id == 0) return;
    Watchdog& w = watchdog();
    std::lock_guard lock(w.m);
    w.watches.erase(id);
}

}  // namespace qw::render::detail
