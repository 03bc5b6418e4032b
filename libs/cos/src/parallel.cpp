#include "quirewell/cos/parallel.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"

namespace qw::cos {

namespace {

constexpr std::size_t kMaxThreads = 8;

std::atomic<bool> large_thread_heaps{false};
struct Job;

// The job whose items this thread is taking, the innermost where calls nest.
thread_local const Job* t_taking = nullptr;

// One call's items, taken a batch at a time by the caller and by whichever helpers join it.
struct Job {
    Job(std::size_t count, std::size_t batch, const std::function<void(std::size_t)>& work)
        : count(count), batch(batch), work(work), outer(t_taking) {}

    void take_items() {
        const Job* const was = t_taking;
        t_taking = this;
        try {
            for (std::size_t first; (first = next.fetch_add(batch)) < count;)
                for (std::size_t i = first; i < std::min(first + batch, count); ++i) work(i);
        } catch (...) {
            const std::lock_guard hold(failure_lock);
            if (!failure) failure = std::current_exception();
            next = count;
        }
        t_taking = was;
    }
    // On a helper: joins while the caller still waits, else leaves `work`, which may be gone, alone.
    // The last to leave tells the caller.
    void help();
    // Whether this job was made by an item of `job`, or of a job made so.
    bool inside(const Job* job) const {
        for (const Job* j = outer; j; j = j->outer)
            if (j == job) return true;
        return false;
    }

    const std::size_t count;
    const std::size_t batch;
    const std::function<void(std::size_t)>& work;
    // The job whose item made this one, if any: it outlives every offer of this one, since the
    // item returns only once this call has taken its offers back.
    const Job* const outer;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> open{true};
    std::atomic<int> active{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
};

constexpr std::size_t kHeapAheadMost = std::size_t{1} << 20;  // within the heap's first 2 MB, in small pages

// The first `bytes` of this thread's own heap (the allocator's, not the program's main heap)
// faulted in at once, from where its next allocation would go.
void fault_in_thread_heap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    bytes = std::min(bytes, kHeapAheadMost);
    if (bytes == 0) return;
    void* probe = std::malloc(1);
    if (!probe) return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    if (at < reinterpret_cast<std::uintptr_t>(sbrk(0))) return;  // the main heap, which the program sets up itself
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = at & ~(page - 1);
    // Pages already in are passed over; past the heap's writable part the call fails and faults nothing more.
    (void)madvise(reinterpret_cast<void*>(first), (bytes + page - 1) & ~(page - 1), MADV_POPULATE_WRITE);
#else
    (void)bytes;
#endif
}

// Threads kept for the whole process, so that a call does not pay for starting its own. A call
// never waits for a helper to become free: what no helper takes, the caller does, so calls made
// from inside a call cannot wait on each other.
class Helpers {
public:
    // Offers `job` to up to `wanted` helpers.
    void offer(const std::shared_ptr<Job>& job, std::size_t wanted) {
        std::lock_guard hold(lock_);
        try {
            start(std::min(wanted, kMaxThreads - 1));
        } catch (const std::system_error&) {
            // the helpers there are, or the caller alone
        }
        try {
            for (std::size_t i = 0; i < std::min(wanted, threads_); ++i) offers_.push_back(job);
        } catch (...) {
            // fewer offers
        }
        ready_.notify_all();
        waiting_.notify_all();  // a caller waiting on the job this one is part of may take it
    }
    // Takes back the offers of `job` no helper has taken.
    void withdraw(const std::shared_ptr<Job>& job) {
        std::lock_guard hold(lock_);
        std::erase(offers_, job);
    }
    // Once the caller has taken its share of `job` and no helper may join any more: waits for the
    // helpers still on it, meanwhile taking the offers of the calls their items make (which the
    // job waits for as well), as a helper would take them.
    void wait_for(Job& job) {
        std::unique_lock hold(lock_);
        while (job.active.load() != 0) {
            const auto part = std::find_if(offers_.begin(), offers_.end(),
                                           [&](const std::shared_ptr<Job>& offer) { return offer->inside(&job); });
            if (part == offers_.end()) {
                waiting_.wait(hold);
                continue;
            }
            const std::shared_ptr<Job> taken = std::move(*part);
            offers_.erase(part);
            hold.unlock();
            {
                const LoudReads loud;  // as on a helper
                taken->help();
            }
            hold.lock();
        }
    }
    // A job's last helper has left it.
    void left() {
        { const std::lock_guard hold(lock_); }
        waiting_.notify_all();
    }
    // Starts up to `count` helpers, before a call wants them, each faulting in `heap_ahead` bytes.
    void start_ahead(std::size_t count, std::size_t heap_ahead) {
        std::lock_guard hold(lock_);
        try {
            start(std::min(count, kMaxThreads - 1), heap_ahead);
        } catch (const std::system_error&) {
            // they start with the calls
        }
    }
    // The first helper, doing `work` before it faults in `heap_ahead` bytes and serves; false where
    // there is one already.
    bool start_first(std::function<void()> work, std::size_t heap_ahead) {
        std::lock_guard hold(lock_);
        if (threads_ != 0) return false;
        try {
            start(1, heap_ahead, std::move(work));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // Starts every helper there may be, before any call wants one.
    void start_all() {
        std::lock_guard hold(lock_);
        try {
            start(kMaxThreads - 1);
        } catch (const std::system_error&) {
            // the others start with the calls
        }
    }

private:
    // Up to `count` helpers, the first of them doing `first` (if any) before it serves; throws when
    // one cannot start.
    void start(std::size_t count, std::size_t heap_ahead = 0, std::function<void()> first = {}) {
        while (threads_ < count) {
            start_thread([this, heap_ahead, first = std::exchange(first, {})] {
                if (first) first();
                serve(heap_ahead);
            }).detach();
            ++threads_;
        }
    }

    void serve(std::size_t heap_ahead) {
        thread_heap_in_large_pages();
        fault_in_thread_heap(heap_ahead);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock hold(lock_);
                ready_.wait(hold, [this] { return !offers_.empty(); });
                job = std::move(offers_.front());
                offers_.pop_front();
            }
            job->help();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;    // helpers wait here for offers
    std::condition_variable waiting_;  // callers wait here for their helpers, or for offers inside their job
    std::deque<std::shared_ptr<Job>> offers_;
    std::size_t threads_ = 0;
};

// Never destroyed: its threads wait for work until the process ends.
Helpers& helpers() {
    static Helpers* kept = new Helpers;
    return *kept;
}

void Job::help() {
    active.fetch_add(1);
    if (open.load()) take_items();
    if (active.fetch_sub(1) == 1) helpers().left();
}

#if defined(__SANITIZE_ADDRESS__)
#define QW_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QW_LEAK_CHECKED 1
#endif
#endif

#ifdef QW_LEAK_CHECKED
// The leak checker finds a thread by its system id and takes the first thread it knows with that
// id, finished ones included (a joined thread stays there). A helper started once threads of the
// process have come and gone may get the id of one of them; its stack and thread_locals then go
// unread and what they hold is reported as lost. Started as the program loads, before any thread
// has ended, the helpers come first.
[[maybe_unused]] const bool helpers_started_at_load = [] {
    helpers().start_all();
    return true;
}();
#endif

}  // namespace

std::thread start_thread(std::function<void()> work) {
    cpu_set_t all;
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2 ||
        !CPU_ISSET(here, &all))
        return std::thread(std::move(work));
    // The new thread is held until it is moved off this processor; then it takes all of them again.
    auto moved = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([moved, all, work = std::move(work)] {
        moved->wait(false);
        (void)sched_setaffinity(0, sizeof all, &all);
        work();
    });
    cpu_set_t others = all;
    CPU_CLR(here, &others);
    (void)pthread_setaffinity_np(thread.native_handle(), sizeof others, &others);
    moved->store(true);
    moved->notify_one();
    return thread;
}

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

bool in_parallel_call() { return t_taking != nullptr; }

void start_helpers(std::size_t count, std::size_t heap_ahead) { helpers().start_ahead(count, heap_ahead); }

bool start_first_helper_doing(std::function<void()> work, std::size_t heap_ahead) {
    return helpers().start_first(std::move(work), heap_ahead);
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
        helpers().offer(job, wanted - 1);
    } catch (...) {
        if (!job) {  // no memory for the job: the caller does it all
            for (std::size_t i = 0; i < count; ++i) work(i);
            return;
        }
    }
    job->take_items();
    helpers().withdraw(job);
    job->open.store(false);
    helpers().wait_for(*job);
    if (job->failure) std::rethrow_exception(job->failure);
}

}  // namespace qw::cos
