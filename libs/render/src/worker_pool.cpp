/*
 * Runs the page jobs of one document on detached threads, each of which parses the document for
 * itself, and hands results back one at a time through poll. submit fills a shared list and wakes
 * the workers; a worker pops a job, enters it in its slot, runs it and sends the result. poll also
 * looks for slots past the deadline, answers for them and starts replacements from a limited
 * budget. Threads are not joined, so the state they share with the pool is held by shared_ptr and
 * may outlive it. The small functions in between work out worker counts and memory budgets for
 * text runs.
 */
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>

#include "channel.hpp"
#include "pool_hooks.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::render {

namespace {

using detail::Receiver;
using detail::Sender;

constexpr std::size_t kMaxLinuxThreadName = 15;  // the kernel keeps 15 bytes plus the terminator

// Trivially destructible, so a worker still running at process exit never touches a torn-down object.
constinit std::atomic<std::size_t> g_live_workers{0};

struct Wake {};

// What a worker is running now, guarded by slots_m. An empty job has two readings: to poll the
// worker is idle, and to a worker just back from its job, poll has already answered for it.
struct Slot {
    std::optional<PageJob> job;
    MonoTime start{};
    std::shared_ptr<JobControl> control;
};

struct SkipKey {
    std::uint64_t page;
    JobKind kind;
    bool operator==(const SkipKey&) const = default;
};
struct SkipHash {
    std::size_t operator()(const SkipKey& k) const {
        // Page 3 with a kind of value 1 hashes the number 7. Two keys that meet in one hash still
        // differ by ==, which compares both fields.
        return std::hash<std::uint64_t>()(k.page * 2 + static_cast<std::uint64_t>(k.kind));
    }
};

// Held by the pool and by its detached workers, so it lives until the last of them lets go. Each
// mutex guards the fields named after it; clock and idle_release have none, so they must be set
// before the first worker starts.
struct Shared {
    std::mutex pending_m;
    std::vector<PageJob> pending;  // reversed: the next job is the last element
    std::mutex slots_m;
    std::vector<Slot> slots;
    std::vector<bool> gone;  // per slot: the worker ended, was abandoned or never started
    std::mutex skip_m;
    std::unordered_set<SkipKey, SkipHash> skip;
    std::function<MonoTime()> clock;
    std::chrono::nanoseconds idle_release = kIdleWorkerRelease;
    bool closed = false;  // the pool is gone: start nothing more (guarded by slots_m)
    std::mutex wake_m;
    std::function<void()> wake;  // cleared when the pool goes

    // The callback runs on the worker's thread with wake_m held: it must not call set_wake or
    // wakes, or destroy the pool, as each takes the same mutex.
    void woken() {
        std::lock_guard lock(wake_m);
        if (wake) wake();
    }

    MonoTime now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
};

// What a worker freed stays with its thread's heap until handed back. Under a sanitizer the heap
// is the sanitizer's, and glibc's trim walks an arena that was never set up.
void give_back_freed_memory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
}

PageTextResult pool_result(const PageJob& job, FailureKind kind, std::string message) {
    PageTextResult r;
    r.job = job;
    r.error = PageError{kind, std::move(message)};
    return r;
}

// Must be open before run, which dereferences both optionals unchecked. A failed open leaves them
// empty, and open may be called again after close.
class MupdfRunner final : public PageRunner {
public:
    MupdfRunner(Bytes bytes, OpenOptions options)
        : bytes_(std::move(bytes)), options_(std::move(options)), settings_(make_settings(options_)) {}

    bool open() override {
        auto parsed = parse_document(bytes_, password_of(options_), options_.shared_state, options_.pages);
        if (!parsed) return false;
        doc_.emplace(std::move(*parsed));
        cache_.emplace();
        return true;
    }
    void close() override {
        cache_.reset();
        doc_.reset();
    }
    PageOutcome run(const PageJob& job, JobControl& control) override {
        return process_page(*doc_, *cache_, settings_, job, &control);
    }

private:
    Bytes bytes_;
    OpenOptions options_;
    InterpreterSettings settings_;
    std::optional<Document> doc_;
    std::optional<Cache> cache_;
};

struct WorkerArgs {
    Receiver<Wake> wake;
    Sender<PageTextResult> results;
    std::unique_ptr<PageRunner> runner;
    std::shared_ptr<Shared> shared;
    std::size_t index;
    std::string system_name;
};

// One worker's life: take a job or wait for a wake, pass over skipped pages, open if need be, run,
// send. `opened` has three states: empty is not tried or closed again, false is a parse that
// failed, true is ready to run.
void worker_loop(WorkerArgs args) {
    pthread_setname_np(pthread_self(), args.system_name.c_str());
    Shared& shared = *args.shared;
    // The first worker parses the document at once, so that the first page waits for no parse;
    // the others when they take their first job, and any again after a crash: a worker that is
    // never needed holds none.
    std::optional<bool> opened;
    auto open = [&] {
        try {
            opened = args.runner->open();
        } catch (...) {
            opened = false;
        }
    };
    if (args.index == 0) open();
    // The list is looked at before any wait, so a wake means no more than "look again": a spare
    // one costs a pass, and a worker started after submit finds waiting jobs without one.
    while (true) {
        std::optional<PageJob> job;
        {
            std::lock_guard lock(shared.pending_m);
            if (!shared.pending.empty()) {
                job = shared.pending.back();
                shared.pending.pop_back();
            }
        }
        if (!job) {
            // Idle with a document parsed: past the first worker, it is dropped once no job came
            // for the idle period.
            if (args.index > 0 && opened && *opened) {
                bool timed_out = false;
                // False without a timeout means the pool dropped its sender. After a timeout
                // `opened` is empty, so the next pass takes the untimed wait below and the
                // document is not closed twice.
                if (args.wake.recv_for(shared.idle_release, timed_out)) continue;
                if (!timed_out) break;
                args.runner->close();
                opened.reset();
                give_back_freed_memory();
                continue;
            }
            if (!args.wake.recv()) break;
            continue;
        }
        bool skipped;
        {
            std::lock_guard lock(shared.skip_m);
            skipped = shared.skip.contains(SkipKey{job->page_index, job->kind});
        }
        // A page that overran before is answered without opening the document or filling a slot,
        // so it cannot cost another worker.
        if (skipped) {
            auto msg = fmt::format("page {} was skipped earlier because it took too long to render", job->page_index + 1);
            if (!args.results.send(pool_result(*job, FailureKind::TimeOut, std::move(msg)))) break;
            shared.woken();
            continue;
        }
        // Opened before either clock reading, so a worker's first parse counts neither against the
        // page's deadline nor in its reported time.
        if (!opened) open();
        const MonoTime t0 = shared.now();
        auto control = std::make_shared<JobControl>();
        {
            std::lock_guard lock(shared.slots_m);
            // Tested under the lock with which the pool's destructor sets it and aborts the
            // running jobs. A job either sees closed here or has its control in the slot in time
            // to be aborted; none slips between.
            if (shared.closed) break;
            Slot& slot = shared.slots[args.index];
            slot.job = *job;
            slot.start = shared.now();
            slot.control = control;
        }
        // The answer that stands if the parse failed: `opened` is then false and run is not
        // called.
        PageOutcome outcome = PageFailure{"the document could not be parsed", FailureKind::Damaged};
        if (*opened) {
            try {
                outcome = args.runner->run(*job, *control);
            } catch (...) {
                outcome = PageFailure{fmt::format("{} crashed on page {}: {}",
                                                  job->kind == JobKind::Text ? "text extraction" : "renderer",
                                                  job->page_index + 1, crash_message(std::current_exception())),
                                      FailureKind::Crashed};
            }
        }
        bool abandoned;
        {
            std::lock_guard lock(shared.slots_m);
            Slot& slot = shared.slots[args.index];
            // Read and cleared under one lock, so either this worker or poll answers for the job,
            // not both. If poll was first, the outcome is dropped, however good.
            abandoned = !slot.job.has_value();
            slot = Slot{};
        }
        if (abandoned) break;  // poll already answered for this job
        const bool crashed = is_crash(outcome);
        if (!args.results.send(finish_page_result_at(*job, t0, shared.now(), std::move(outcome)))) break;
        shared.woken();
        // After a crash the document's state is in doubt, so it is dropped and parsed anew for the
        // next job. The result has gone out by then, and the caller does not wait for the close.
        if (crashed) {
            args.runner->close();
            opened.reset();
        }
    }
    {
        std::lock_guard lock(shared.slots_m);
        // Reached from every break above. Once no slot is left with gone false,
        // answer_without_workers takes over the pending jobs.
        shared.gone[args.index] = true;
    }
    // The runner (and with it the parsed document) is released on this thread.
    args.runner.reset();
    // Counted out after the runner is released, so a worker still freeing its document counts as
    // live.
    g_live_workers.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace

namespace detail {

std::size_t live_workers() { return g_live_workers.load(std::memory_order_acquire); }

// "quirewell-render-12" has 19 characters and becomes "qw-render-12", which fits in 15. A name
// still too long keeps its last 15 characters, so that the number at its end survives.
std::string system_thread_name(const std::string& name) {
    if (name.size() <= kMaxLinuxThreadName) return name;
    std::string s = name;
    if (s.starts_with("quirewell-")) s = "qw-" + s.substr(10);
    if (s.size() > kMaxLinuxThreadName) s = s.substr(s.size() - kMaxLinuxThreadName);
    return s;
}

}  // namespace detail

std::size_t available_parallelism() { return cos::available_processors(); }

std::size_t default_worker_count() {
    // One processor gives 1 worker, four give 3 and sixteen give 7: the result stays within 1 to
    // 7, one below the processors counted.
    return std::min<std::size_t>(std::max<std::size_t>(available_parallelism(), 2), 8) - 1;
}

std::size_t text_worker_share(std::uint64_t pages, std::size_t objects) {
    if (pages >= kLongTextPages) return kTextLongWorkerShare;
    return text_run_dense(pages, objects) ? kTextShortWorkerShare : kTextWorkerBudget;
}

bool text_run_dense(std::uint64_t pages, std::size_t objects) {
    // Dividing the objects, not multiplying the pages, gives the same answer with no product to
    // overflow. With no pages a run is not dense.
    return pages > 0 && pages < kLongTextPages && objects / kTextDenseObjectsPerPage >= pages;
}

std::size_t text_store_budget(std::uint64_t pages, std::size_t objects) {
    return text_run_dense(pages, objects) ? kTextDenseStoreBudget : kTextStoreBudget;
}

std::size_t text_loose_budget(std::uint64_t pages) {
    return pages >= kLongTextPages ? kTextLooseBudget : kTextShortLooseBudget;
}

std::size_t text_loose_budget(std::uint64_t pages, std::size_t opened) {
    const std::size_t loose = text_loose_budget(pages);
    // A long run whose opened size is above the base gets that size plus the base; at or below it,
    // the base alone. With a base of 100, an opened size of 100 gives 100 and one of 150 gives
    // 250.
    return pages >= kLongTextPages && opened > loose ? opened + loose : loose;
}

std::size_t text_loose_budget(std::uint64_t pages, std::size_t opened, std::size_t objects) {
    // A dense run is tested first and takes its own budget, whatever `opened` is.
    return text_run_dense(pages, objects) ? kTextDenseLooseBudget : text_loose_budget(pages, opened);
}

std::size_t text_workers_within(std::size_t per_thread, std::size_t limit, std::size_t total) {
    // With 300 per thread, a total of 1000 and a limit of 8, 3 fit. A total too small for one
    // still gives 1, and a zero per_thread or limit counts as 1.
    const std::size_t fit = total / std::max<std::size_t>(per_thread, 1);
    return std::clamp<std::size_t>(fit, 1, std::max<std::size_t>(limit, 1));
}

std::size_t text_memory_budget(std::size_t objects) {
    // Up to the point where the per-object share passes the fixed budget, the fixed budget holds;
    // beyond it the result grows with the objects.
    if (objects > kTextMemoryBudget / kTextBudgetPerObject) return objects * kTextBudgetPerObject;
    return kTextMemoryBudget;
}

// Tries a doubled budget for one stretch of pages and keeps it if it paid. Returns the change made
// to budget_: positive when it doubled, negative when it went back, 0 otherwise. A stretch with no
// pages leaves a trial open for the next one to judge.
std::ptrdiff_t TextBudget::after_stretch(std::uint64_t clears, std::uint64_t pages, std::chrono::nanoseconds cpu,
                                        std::size_t granted) {
    if (pages == 0) return 0;
    const std::chrono::nanoseconds per_page = cpu / static_cast<std::int64_t>(pages);
    if (doubled_) {
        doubled_ = false;
        // The doubling must save at least a fifth of the time per page. From 10 ms, 9 ms fails (45
        // > 40): the budget is halved, the same amount is returned as negative, and no later
        // doubling is tried. 8 ms passes (40 is not above 40) and may double again below.
        if (per_page * 5 > before_ * 4) {
            settled_ = true;
            budget_ /= 2;
            return -static_cast<std::ptrdiff_t>(budget_);
        }
    }
    if (settled_ || pages < kTextChurnPages || clears == 0) return 0;
    // Asks whether granted + budget_ fits in total_ without forming the sum. The first test keeps
    // the unsigned subtraction from wrapping.
    if (granted > total_ || budget_ > total_ - granted) return 0;
    before_ = per_page;
    doubled_ = true;
    budget_ *= 2;
    return static_cast<std::ptrdiff_t>(budget_ / 2);
}

// The pool's own side, which workers do not reach. This wake_m guards the senders to the workers;
// the one in Shared guards the callback to the pool's user. No code here may hold slots_m when it
// calls spawn, which locks it.
struct WorkerPool::Impl {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::mutex wake_m;
    std::vector<Sender<Wake>> wake;
    std::optional<Receiver<PageTextResult>> results_rx;
    std::optional<Sender<PageTextResult>> results_tx;
    Bytes bytes;
    OpenOptions options;
    std::mutex names_m;
    std::vector<std::string> names;  // the started threads; they are detached, never joined
    std::mutex timeouts_m;
    std::vector<PageTextResult> timeouts;
    std::mutex budget_m;
    // Replacement workers still allowed, guarded by budget_m. It starts at the worker count and
    // falls by one for each replacement that starts.
    std::size_t budget = 0;
    std::chrono::nanoseconds deadline = kPageDeadline;  // an overrun page is never tried again for that kind
    std::shared_ptr<detail::PoolHooks> hooks;
    std::mutex inline_m;
    std::optional<TextDocument> inline_doc;

    bool spawn();
    std::optional<PageTextResult> answer_without_workers();
    ~Impl();
};

bool WorkerPool::Impl::spawn() {
    std::size_t index;
    {
        std::lock_guard lock(shared->slots_m);
        index = shared->slots.size();
        // The slot comes before the thread, which uses its index. Slots are not removed or reused:
        // a failed start leaves its slot marked gone, and a replacement gets a new number.
        shared->slots.emplace_back();
        shared->gone.push_back(false);
    }
    const std::string name = fmt::format("quirewell-render-{}", index);
    auto [wake_tx, wake_rx] = detail::make_channel<Wake>();
    std::unique_ptr<PageRunner> runner =
        hooks && hooks->runner ? hooks->runner() : std::make_unique<MupdfRunner>(bytes, options);
    WorkerArgs args{std::move(wake_rx), *results_tx, std::move(runner), shared, index, detail::system_thread_name(name)};
    try {
        if (hooks && hooks->fail_spawn && hooks->fail_spawn(index))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // Counted before the thread exists, since the worker counts itself out: a quick one could
        // otherwise take the count below zero. The catch undoes it when no thread started.
        g_live_workers.fetch_add(1, std::memory_order_acq_rel);
        try {
            std::thread(worker_loop, std::move(args)).detach();
        } catch (...) {
            g_live_workers.fetch_sub(1, std::memory_order_acq_rel);
            throw;
        }
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(shared->slots_m);
            shared->gone[index] = true;
        }
        std::fputs(fmt::format("ERROR quirewell_render::raster: could not spawn render worker {}: {}\n", index, e.what())
                       .c_str(),
                   stderr);
        return false;
    }
    {
        std::lock_guard lock(wake_m);
        wake.push_back(std::move(wake_tx));
    }
    {
        std::lock_guard lock(names_m);
        names.push_back(name);
    }
    return true;
}

// With no worker left (all abandoned after overruns and the respawn budget spent), a pending job
// would wait for ever: start a worker while the budget allows, else answer the job at once.
std::optional<PageTextResult> WorkerPool::Impl::answer_without_workers() {
    {
        std::lock_guard lock(shared->slots_m);
        if (std::find(shared->gone.begin(), shared->gone.end(), false) != shared->gone.end()) return std::nullopt;
    }
    {
        std::lock_guard lock(shared->pending_m);
        if (shared->pending.empty()) return std::nullopt;
    }
    {
        std::lock_guard lock(budget_m);
        // spawn takes other locks than budget_m, so it may be held here. A failed start does not
        // use up the budget, and the job is then answered below.
        if (budget > 0 && spawn()) {
            --budget;
            return std::nullopt;
        }
    }
    std::optional<PageJob> job;
    {
        std::lock_guard lock(shared->pending_m);
        // Looked at again because the lock was let go in between. One job is answered per call, so
        // the rest take further polls.
        if (shared->pending.empty()) return std::nullopt;
        job = shared->pending.back();
        shared->pending.pop_back();
    }
    return pool_result(*job, FailureKind::Limit,
                       fmt::format("page {} was not processed: every page worker was stopped by pages that took too long",
                                   job->page_index + 1));
}

WorkerPool::WorkerPool(Bytes bytes, std::size_t workers, OpenOptions options)
    : WorkerPool(std::move(bytes), workers, std::move(options), nullptr) {}

WorkerPool::WorkerPool(Bytes bytes, std::size_t workers, OpenOptions options, std::shared_ptr<detail::PoolHooks> hooks)
    : impl_(std::make_shared<Impl>()) {
    Impl& im = *impl_;
    im.bytes = std::move(bytes);
    im.options = std::move(options);
    // Found before the workers start, because each runner copies the options when it is made; set
    // later, it would not reach them.
    if (!im.options.pages) im.options.pages = object_layer_pages(im.bytes, password_of(im.options));
    im.hooks = std::move(hooks);
    if (im.hooks && im.hooks->clock) im.shared->clock = im.hooks->clock;
    if (im.hooks && im.hooks->idle_release) im.shared->idle_release = *im.hooks->idle_release;
    auto [tx, rx] = detail::make_channel<PageTextResult>();
    im.results_tx.emplace(std::move(tx));
    im.results_rx.emplace(std::move(rx));
    const std::size_t n = std::max<std::size_t>(workers, 1);
    im.budget = n;
    for (std::size_t i = 0; i < n; ++i) im.spawn();
    bool none;
    {
        std::lock_guard lock(im.names_m);
        none = im.names.empty();
    }
    // Not one thread could be started: poll then does the jobs itself, on the caller's thread.
    if (none) im.inline_doc.emplace(TextDocument::open(im.bytes, im.options));
}

WorkerPool::Impl::~Impl() {
    {
        // Cancel what still runs so busy workers end soon instead of finishing work nobody reads.
        std::lock_guard lock(shared->slots_m);
        shared->closed = true;
        for (Slot& s : shared->slots)
            if (s.control) s.control->request_abort();
    }
    {
        std::lock_guard lock(shared->pending_m);
        shared->pending.clear();
    }
    {
        // A worker calls the callback under this lock, so this waits for a call in progress, and
        // none begins afterwards: what the callback refers to may go once the pool has gone.
        std::lock_guard lock(shared->wake_m);
        shared->wake = nullptr;
    }
    // worker_loop takes a failed receive or send as its end, so closing both channels lets idle
    // and busy workers leave without being joined.
    wake.clear();
    results_tx.reset();
    results_rx.reset();
}

WorkerPool::~WorkerPool() = default;
WorkerPool::WorkerPool(WorkerPool&&) noexcept = default;
WorkerPool& WorkerPool::operator=(WorkerPool&&) noexcept = default;

// Adds a worker beyond the first ones and takes nothing from the replacement budget.
bool WorkerPool::spawn_worker() { return impl_->spawn(); }

bool WorkerPool::is_inline() const { return impl_->inline_doc.has_value(); }

void WorkerPool::set_wake(std::function<void()> wake) {
    std::lock_guard lock(impl_->shared->wake_m);
    impl_->shared->wake = std::move(wake);
}

bool WorkerPool::wakes() const {
    // Without workers nothing would call the callback, so the user must go on polling even if one
    // is set.
    if (is_inline()) return false;
    std::lock_guard lock(impl_->shared->wake_m);
    return static_cast<bool>(impl_->shared->wake);
}

std::vector<std::string> WorkerPool::worker_names() const {
    std::lock_guard lock(impl_->names_m);
    return impl_->names;
}

// Replaces the list and does not add to it: jobs from an earlier call that no worker has taken are
// dropped without an answer, while those already running still give theirs. Reversed, the first
// job is at the back, where it is popped without moving the others.
void WorkerPool::submit(std::vector<PageJob> jobs) {
    Impl& im = *impl_;
    std::reverse(jobs.begin(), jobs.end());
    {
        std::lock_guard lock(im.shared->pending_m);
        im.shared->pending = std::move(jobs);
    }
    std::lock_guard lock(im.wake_m);
    for (auto& w : im.wake) w.send(Wake{});
}

// Gives at most one result a call: first overruns, then finished pages, then an answer for a job
// no worker is left to take. With workers it does not wait for a page; inline it runs one before
// it returns.
std::optional<PageTextResult> WorkerPool::poll() {
    Impl& im = *impl_;
    if (im.inline_doc) {
        std::optional<PageJob> job;
        {
            std::lock_guard lock(im.shared->pending_m);
            if (im.shared->pending.empty()) return std::nullopt;
            job = im.shared->pending.back();
            im.shared->pending.pop_back();
        }
        std::lock_guard lock(im.inline_m);
        return im.inline_doc->page_text(*job);
    }

    // Gathered first and handled after the lock is released: spawn locks slots_m itself and would
    // deadlock under it.
    std::vector<PageJob> overrun;
    {
        std::lock_guard lock(im.shared->slots_m);
        for (std::size_t i = 0; i < im.shared->slots.size(); ++i) {
            Slot& s = im.shared->slots[i];
            if (!s.job) continue;
            const MonoTime now = im.shared->now();
            // The first test passes over a start that is not in the past, and a page at exactly
            // the deadline is not yet late.
            if (now > s.start && now - s.start > im.deadline) {
                overrun.push_back(*s.job);
                if (s.control) s.control->request_abort();
                // Emptying the slot tells the worker, if it ever comes back, that its job was
                // answered; it then ends. Marked gone at once, a worker that stays stuck does not
                // count as one left for pending jobs.
                s = Slot{};
                im.shared->gone[i] = true;
            }
        }
    }
    for (const PageJob& job : overrun) {
        {
            std::lock_guard lock(im.shared->skip_m);
            // By page and kind: a page whose text overran may still be rendered.
            im.shared->skip.insert(SkipKey{job.page_index, job.kind});
        }
        {
            std::lock_guard lock(im.timeouts_m);
            im.timeouts.push_back(pool_result(job, FailureKind::TimeOut, overrun_message(job.kind, job.page_index, im.deadline)));
        }
        std::lock_guard lock(im.budget_m);
        if (im.budget > 0 && im.spawn()) --im.budget;
    }
    {
        std::lock_guard lock(im.timeouts_m);
        // When several pages overran together, one is returned now and the others wait here for
        // the next calls.
        if (!im.timeouts.empty()) {
            PageTextResult r = std::move(im.timeouts.back());
            im.timeouts.pop_back();
            return r;
        }
    }
    if (auto r = im.results_rx->try_recv()) return r;
    return im.answer_without_workers();
}

}  // namespace qw::render
