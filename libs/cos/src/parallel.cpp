#include "quirewell/cos/parallel.hpp"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qw::cos {

namespace {

constexpr std::size_t kMaxThreads = 8;

std::atomic<bool> large_thread_heaps{false};

// One call's items, taken a batch at a time by the caller and by whichever helpers join it.
struct Job {
    Job(std::size_t count, std::size_t batch, const std::function<void(std::size_t)>& work)
        : count(count), batch(batch), work(work) {}

    // Until none is left or, on a helper, `stop` is set: a batch taken is always finished.
    void take_items(const std::atomic<bool>* stop = nullptr) {
        try {
            for (std::size_t first; !(stop && stop->load()) && (first = next.fetch_add(batch)) < count;)
                for (std::size_t i = first; i < std::min(first + batch, count); ++i) work(i);
        } catch (...) {
            const std::lock_guard hold(failure_lock);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    }
    // On a helper: joins while the caller still waits, else leaves `work`, which may be gone, alone.
    void help(const std::atomic<bool>& stop) {
        active.fetch_add(1);
        if (open.load()) take_items(&stop);
        if (active.fetch_sub(1) == 1) active.notify_all();
    }
    // On the caller, after its own share: no helper joins from now on; waits for those that did.
    void close() {
        open.store(false);
        for (int now = active.load(); now != 0; now = active.load()) active.wait(now);
    }

    const std::size_t count;
    const std::size_t batch;
    const std::function<void(std::size_t)>& work;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> open{true};
    std::atomic<int> active{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
};

// Threads kept until the main thread ends, so that a call does not pay for starting its own. A call
// never waits for a helper to become free: what no helper takes, the caller does, so calls made
// from inside a call cannot wait on each other.
class Helpers {
public:
    // Offers `job` to up to `wanted` helpers; none once shut down.
    void offer(const std::shared_ptr<Job>& job, std::size_t wanted) {
        std::lock_guard hold(lock_);
        if (stopping_) return;
        try {
            while (threads_.size() < std::min(wanted, kMaxThreads - 1)) threads_.emplace_back(&Helpers::serve, this);
        } catch (const std::exception&) {
            // the helpers there are, or the caller alone
        }
        try {
            for (std::size_t i = 0; i < std::min(wanted, threads_.size()); ++i) offers_.push_back(job);
        } catch (...) {
            // fewer offers
        }
        ready_.notify_all();
    }
    // Takes back the offers of `job` no helper has taken.
    void withdraw(const std::shared_ptr<Job>& job) {
        std::lock_guard hold(lock_);
        std::erase(offers_, job);
    }
    // Ends the helpers and waits for them, their thread_locals destroyed: a helper in a batch
    // finishes that batch, one not done within `wait` is left to run. Calls from now on run on
    // their callers alone. A helper calling this leaves itself running.
    void shut_down(std::chrono::milliseconds wait) {
        std::vector<std::thread> threads;
        std::vector<std::thread::id> gone;
        {
            std::unique_lock hold(lock_);
            stopping_ = true;
            stop_ = true;
            offers_.clear();  // their callers do those items
            ready_.notify_all();
            const std::thread::id self = std::this_thread::get_id();
            const std::size_t others = static_cast<std::size_t>(
                std::ranges::count_if(threads_, [&](const std::thread& t) { return t.get_id() != self; }));
            gone_.wait_for(hold, wait, [&] { return gone_ids_.size() >= others; });
            threads.swap(threads_);
            gone = gone_ids_;
        }
        for (std::thread& t : threads) {
            if (std::ranges::find(gone, t.get_id()) != gone.end())
                t.join();
            else
                t.detach();
        }
    }

private:
    void serve() {
        thread_heap_in_large_pages();
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock hold(lock_);
                ready_.wait(hold, [this] { return stopping_ || !offers_.empty(); });
                if (stopping_) break;
                job = std::move(offers_.front());
                offers_.pop_front();
            }
            job->help(stop_);
        }
        std::lock_guard hold(lock_);
        try {
            gone_ids_.push_back(std::this_thread::get_id());
        } catch (...) {
            // left running at the shutdown
        }
        gone_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable gone_;
    std::deque<std::shared_ptr<Job>> offers_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> gone_ids_;  // helpers that left serve()
    bool stopping_ = false;
    std::atomic<bool> stop_{false};  // read by helpers between batches
};

// Kept for the whole process, so that calls after the shutdown still find it.
Helpers& helpers() {
    static Helpers* kept = new Helpers;
    return *kept;
}

// How long the end of the main thread waits for a helper still in a batch.
constexpr std::chrono::milliseconds kShutdownWait{2000};

// On the main thread: its thread_locals are destroyed when it ends, at exit before any atexit
// handler or static destructor the helpers' own thread_locals may still need (the library's
// digest contexts among them), so the helpers end there.
struct EndWithMainThread {
    ~EndWithMainThread() {
        if (::getpid() == pid) helpers().shut_down(kShutdownWait);  // a forked child has no helpers
    }
    const pid_t pid = ::getpid();
};

void end_helpers_with_main_thread() {
    if (::gettid() != ::getpid()) return;
    thread_local EndWithMainThread end;
    (void)end;
}

}  // namespace

void use_large_pages_for_thread_heaps() { large_thread_heaps.store(true, std::memory_order_relaxed); }

void thread_heap_in_large_pages() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (!large_thread_heaps.load(std::memory_order_relaxed)) return;
    // The allocator gives each thread a heap of its own: a mapping of this size, aligned to it.
    constexpr std::uintptr_t kThreadHeap = std::uintptr_t{64} << 20;
    void* probe = std::malloc(1);
    if (!probe) return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    // Below the program break lies the main heap, which the program sets up itself.
    if (at < reinterpret_cast<std::uintptr_t>(sbrk(0))) return;
    const std::uintptr_t base = at & ~(kThreadHeap - 1);
    // A heap comes back to the next thread started once its thread ends: asked for once.
    static std::array<std::atomic<std::uintptr_t>, 64> asked{};
    for (std::atomic<std::uintptr_t>& slot : asked) {
        std::uintptr_t held = slot.load(std::memory_order_relaxed);
        if (held == base) return;
        if (held == 0 && slot.compare_exchange_strong(held, base)) break;
        if (held == base) return;
    }
    void* heap = reinterpret_cast<void*>(base);
    // Its first 2 MB, where the allocator wrote its header, stays in small pages: a thread that
    // builds little never clears a large page.
    (void)madvise(heap, kThreadHeap, MADV_HUGEPAGE);
#endif
}

std::size_t available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t threads_for(std::size_t count, std::size_t per_thread) {
    const std::size_t processors = available_processors();
    return std::clamp(count / std::max<std::size_t>(per_thread, 1), std::size_t{1}, std::min(processors, kMaxThreads));
}

void run_parallel(std::size_t count, std::size_t threads, std::size_t batch, const std::function<void(std::size_t)>& work) {
    batch = std::max<std::size_t>(batch, 1);
    // Helpers beyond one per batch would find nothing to take.
    const std::size_t wanted = std::min(threads, (count + batch - 1) / batch);
    if (wanted <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::shared_ptr<Job> job;
    try {
        job = std::make_shared<Job>(count, batch, work);
        end_helpers_with_main_thread();
        helpers().offer(job, wanted - 1);
    } catch (...) {
        if (!job) {  // no memory for the job: the caller does it all
            for (std::size_t i = 0; i < count; ++i) work(i);
            return;
        }
    }
    job->take_items();
    helpers().withdraw(job);
    job->close();
    if (job->failure) std::rethrow_exception(job->failure);
}

}  // namespace qw::cos
