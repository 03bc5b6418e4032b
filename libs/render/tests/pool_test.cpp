/*
 * Drives a worker pool through scripted page runners and a hand-moved clock, then through real
 * PDFs, and finally checks the arithmetic that sets thread counts and memory budgets for text
 * extraction. In the scripted tests one World is shared by the test body, the pool's clock and its
 * runners: the test decides which pages block or crash, waits until a job has really started,
 * moves the clock and then polls. Overruns surface from poll, so the clock must move after the job
 * starts and before the poll that should report it. Real threads are involved, hence conditions
 * are awaited with a time limit instead of being checked once. The TextWorkers tests use no
 * threads and compare pure functions with tables of boundary cases.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "pdf_fixture.hpp"
#include "pool_hooks.hpp"
#include "text_device.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::render {
namespace {

using namespace std::chrono_literals;

// Polls the condition about once a millisecond in real time, unaffected by World's fake clock. The
// condition may have side effects, as in collect, so it can run many times and must tolerate that.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last look after the limit, so a condition that came true during the final sleep still
    // counts.
    return done();
}

// Equal arguments give equal jobs, which lets a test compare a result's job with job(page, kind).
// Page indexes count from 0 while the messages count from 1, so job(3) is reported as "page 4".
PageJob job(std::uint64_t page, JobKind kind = JobKind::Text) { return PageJob{page, page * 10, 0, 0, 0, 0, 0, 1.0f, kind}; }

// Jobs on pages in `blocking` wait until released or cancelled; pages in `crashing` crash.
struct World {
    // Guards the page sets, the started list and the counters, which runners touch from worker
    // threads. The clock offset stays outside it as an atomic, so reading the time needs no lock.
    std::mutex m;
    std::condition_variable cv;
    std::set<std::uint64_t> blocking, released, crashing;
    // Page indexes in the order the runners received them; a page run twice appears twice. Jobs
    // the pool answers without a runner leave no entry, which is how tests prove that a page was
    // not run.
    std::vector<std::uint64_t> started;
    int opens = 0;
    int closes = 0;
    int cancelled = 0;
    // Offset added to base. Time stands still until advance is called, so a job's measured
    // duration is exactly what the test chose.
    std::atomic<std::int64_t> clock_ns{0};
    const MonoTime base = std::chrono::steady_clock::now();

    void advance(std::chrono::nanoseconds d) { clock_ns += d.count(); }
    // The release is remembered in a set, so it also works when it comes before the job starts
    // waiting. It lasts for later jobs on the same page until a test clears the set.
    void release(std::uint64_t page) {
        std::lock_guard lock(m);
        released.insert(page);
        cv.notify_all();
    }
    std::size_t started_count() {
        std::lock_guard lock(m);
        return started.size();
    }
};

// Stands in for the document work of one worker. It holds no state of its own beyond the shared
// World, so the counters add up over the runners of a pool.
class FakeRunner final : public PageRunner {
public:
    explicit FakeRunner(std::shared_ptr<World> w) : w_(std::move(w)) {}
    bool open() override {
        std::lock_guard lock(w_->m);
        ++w_->opens;
        return true;
    }
    void close() override {
        std::lock_guard lock(w_->m);
        ++w_->closes;
    }
    // Records the start first, then applies the script: crash, block or succeed. A page listed as
    // both crashing and blocking crashes without waiting.
    PageOutcome run(const PageJob& job, JobControl& control) override {
        std::unique_lock lock(w_->m);
        // Recorded before any blocking, so once started_count rises the test knows that a worker
        // holds the job and that it has left the queue.
        w_->started.push_back(job.page_index);
        // The text is fixed and names page 2, so it fits a test that crashes page index 1.
        if (w_->crashing.contains(job.page_index)) return PageFailure{"text extraction crashed on page 2: boom", FailureKind::Crashed};
        if (w_->blocking.contains(job.page_index)) {
            while (!w_->released.contains(job.page_index)) {
                // Checked on each turn of the loop, after the release test: a page already
                // released succeeds even if an abort was requested as well.
                if (control.abort_requested()) {
                    ++w_->cancelled;
                    return PageFailure{"cancelled", FailureKind::Cancelled};
                }
                // The wait gives up the mutex, letting other runners and the test use World
                // meanwhile. The timeout is needed because an abort request does not signal this
                // condition variable; without it a cancelled job could sleep until some page was
                // released.
                w_->cv.wait_for(lock, 1ms);
            }
        }
        return PageSuccess{};
    }

private:
    std::shared_ptr<World> w_;
};

// Builds hooks that replace the pool's clock and its runners. Both closures hold the World by
// shared pointer, so it stays alive for a worker that outlasts the test body.
std::shared_ptr<detail::PoolHooks> fake_hooks(const std::shared_ptr<World>& w) {
    auto h = std::make_shared<detail::PoolHooks>();
    h->clock = [w] { return w->base + std::chrono::nanoseconds(w->clock_ns.load()); };
    h->runner = [w] { return std::make_unique<FakeRunner>(w); };
    return h;
}

// Drains the pool until at least n results have come or the default limit passes. It may return
// fewer than n, so callers check the size before indexing, and it may return more if extra results
// were ready in the same pass.
std::vector<PageTextResult> collect(WorkerPool& pool, std::size_t n) {
    std::vector<PageTextResult> out;
    eventually([&] {
        while (auto r = pool.poll()) out.push_back(std::move(*r));
        return out.size() >= n;
    });
    return out;
}

// An empty document is enough for the scripted tests, since FakeRunner does not look at any bytes.
const Bytes kNoBytes = std::make_shared<const cos::ByteBlock>();

TEST(WorkerPool, JobsStartInSubmitOrder) {
    auto w = std::make_shared<World>();
    // One worker makes the start order deterministic; with several, jobs 0, 1 and 2 could reach
    // World in another order.
    WorkerPool pool(kNoBytes, 1, {}, fake_hooks(w));
    pool.submit({job(0), job(1), job(2)});
    auto results = collect(pool, 3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(w->started, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(results[1].job, job(1));
    EXPECT_FALSE(results[1].error);
    EXPECT_EQ(pool.worker_names(), (std::vector<std::string>{"quirewell-render-0"}));
}

TEST(WorkerPool, SubmitReplacesJobsNotStarted) {
    auto w = std::make_shared<World>();
    w->blocking = {0};
    WorkerPool pool(kNoBytes, 0, {}, fake_hooks(w));  // 0 workers means 1
    pool.submit({job(0), job(1), job(2)});
    // Job 0 must be running before the second submit. Otherwise it would still be queued and would
    // be replaced along with jobs 1 and 2.
    ASSERT_TRUE(eventually([&] { return w->started_count() == 1; }));
    pool.submit({job(5), job(6)});
    w->release(0);
    auto results = collect(pool, 3);
    std::set<std::uint64_t> pages;
    for (auto& r : results) pages.insert(r.job.page_index);
    // Job 0 had started, so it keeps its result; jobs 1 and 2 were still waiting and give none.
    EXPECT_EQ(pages, (std::set<std::uint64_t>{0, 5, 6}));
    EXPECT_EQ(pool.worker_names().size(), 1u);
}

TEST(WorkerPool, OverrunIsAbandonedSkippedAndReplaced) {
    auto w = std::make_shared<World>();
    w->blocking = {3};
    WorkerPool pool(kNoBytes, 1, {}, fake_hooks(w));
    pool.submit({job(3)});
    ASSERT_TRUE(eventually([&] { return w->started_count() == 1; }));
    // One second past the 20 s limit, without any real waiting. The next poll notices the overrun
    // itself, so a single call is enough to get the time-out.
    w->advance(21s);
    auto timeout = pool.poll();
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->error, "text extraction for page 4 took longer than 20 s and was skipped; the page may be "
                              "damaged or extremely complex");
    EXPECT_EQ(timeout->error->kind, FailureKind::TimeOut);
    EXPECT_EQ(timeout->job, job(3));
    EXPECT_EQ(timeout->elapsed_ms, 0u);
    // The abandoned worker's name stays in the list beside its replacement, so the list counts
    // workers started rather than workers still usable.
    EXPECT_EQ(pool.worker_names(), (std::vector<std::string>{"quirewell-render-0", "quirewell-render-1"}));
    // The abandoned job is cancelled through its control and its outcome never arrives.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(w->m);
        return w->cancelled == 1;
    }));
    // A fixed pause, because an absence cannot be awaited: it gives a late outcome time to arrive
    // before the poll that expects nothing.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(pool.poll());

    // Without this the render job on page 3 would block as the text job did.
    w->release(3);
    pool.submit({job(3), job(3, JobKind::Render)});
    auto results = collect(pool, 2);
    ASSERT_EQ(results.size(), 2u);
    // The skip is remembered for the page and the kind of job. Text for page 3 is refused without
    // reaching a runner, while rendering the same page is allowed and succeeds.
    EXPECT_EQ(results[0].error, (PageError{FailureKind::TimeOut, "page 4 was skipped earlier because it took too long to render"}));
    EXPECT_EQ(results[1].job.kind, JobKind::Render);
    EXPECT_FALSE(results[1].error);

    // Render jobs that overrun say "page".
    w->blocking = {8};
    pool.submit({job(8, JobKind::Render)});
    // The three starts are text on page 3, render on page 3 and render on page 8. The refused text
    // job is not among them.
    ASSERT_TRUE(eventually([&] { return w->started_count() == 3; }));
    w->advance(21s);
    auto render_timeout = pool.poll();
    ASSERT_TRUE(render_timeout);
    EXPECT_EQ(render_timeout->error,
              "page 9 took longer than 20 s and was skipped; the page may be damaged or extremely complex");
}

TEST(WorkerPool, PoolWithoutWorkersLeftStillAnswers) {
    auto w = std::make_shared<World>();
    w->blocking = {0, 1};
    WorkerPool pool(kNoBytes, 1, {}, fake_hooks(w));
    // Two overruns: the first uses the respawn budget of one, the second leaves no worker.
    for (std::uint64_t page : {0u, 1u}) {
        pool.submit({job(page)});
        // Jobs run one after the other, so page 0 brings the count to 1 and page 1, on the
        // replacement worker, brings it to 2.
        ASSERT_TRUE(eventually([&] { return w->started_count() == page + 1; }));
        w->advance(21s);
        auto timeout = pool.poll();
        ASSERT_TRUE(timeout);
        EXPECT_EQ(timeout->error->kind, FailureKind::TimeOut);
    }
    // The first worker and its one replacement; the second overrun added no third.
    EXPECT_EQ(pool.worker_names().size(), 2u);
    // Later jobs are answered by the next polls, in order, without waiting on the clock.
    pool.submit({job(5), job(6)});
    for (std::uint64_t page : {5u, 6u}) {
        auto answer = pool.poll();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->job, job(page));
        EXPECT_EQ(answer->error,
                  (PageError{FailureKind::Limit,
                             fmt::format("page {} was not processed: every page worker was stopped by pages that "
                                         "took too long", page + 1)}));
    }
    EXPECT_FALSE(pool.poll());
    // Still the two blocked jobs: pages 5 and 6 were answered by the pool and reached no runner.
    EXPECT_EQ(w->started_count(), 2u);
    w->release(0);
    w->release(1);
}

TEST(WorkerPool, ExactlyTheDeadlineIsNotAnOverrun) {
    auto w = std::make_shared<World>();
    w->blocking = {0};
    WorkerPool pool(kNoBytes, 1, {}, fake_hooks(w));
    pool.submit({job(0)});
    ASSERT_TRUE(eventually([&] { return w->started_count() == 1; }));
    // The limit itself is still allowed: at exactly 20 s poll reports nothing, and the job may
    // finish normally.
    w->advance(20s);
    EXPECT_FALSE(pool.poll());
    w->release(0);
    auto results = collect(pool, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].error);
    // The clock stays at 20 s after the release, so the duration is exact however long the thread
    // really took.
    EXPECT_EQ(results[0].elapsed_ms, 20000u);
    EXPECT_EQ(pool.worker_names().size(), 1u);
}

TEST(WorkerPool, SeveralOverrunsComeFirstAndTheBudgetRunsOut) {
    auto w = std::make_shared<World>();
    w->blocking = {0, 1, 2, 9};
    WorkerPool pool(kNoBytes, 3, {}, fake_hooks(w));
    pool.submit({job(0), job(1), job(2), job(4)});
    // The three blocked pages occupy the three workers, which leaves job 4 in the queue until a
    // replacement takes it.
    ASSERT_TRUE(eventually([&] { return w->started_count() == 3; }));
    // One step of the clock makes the three running jobs overdue together, so their time-outs must
    // come out ahead of job 4's result.
    w->advance(21s);
    std::vector<PageTextResult> results = collect(pool, 4);
    ASSERT_GE(results.size(), 3u);
    std::set<std::uint64_t> timed_out;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(results[static_cast<std::size_t>(i)].error);
        timed_out.insert(results[static_cast<std::size_t>(i)].job.page_index);
    }
    EXPECT_EQ(timed_out, (std::set<std::uint64_t>{0, 1, 2}));
    ASSERT_EQ(results.size(), 4u);  // job 4 ran on a replacement, after the time-outs
    EXPECT_EQ(results[3].job, job(4));
    // Three original workers plus three replacements, which spends the whole respawn budget.
    EXPECT_EQ(pool.worker_names().size(), 6u);

    pool.submit({job(9)});
    // Starts so far: pages 0, 1, 2 and 4, and now 9.
    ASSERT_TRUE(eventually([&] { return w->started_count() == 5; }));
    w->advance(21s);
    auto late = pool.poll();
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->error);
    EXPECT_EQ(pool.worker_names().size(), 6u);  // budget of 3 used up
}

TEST(WorkerPool, CrashedJobReopensTheDocument) {
    auto w = std::make_shared<World>();
    w->crashing = {1};
    WorkerPool pool(kNoBytes, 1, {}, fake_hooks(w));
    pool.submit({job(1), job(2)});
    auto results = collect(pool, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].error, (PageError{FailureKind::Crashed, "text extraction crashed on page 2: boom"}));
    EXPECT_FALSE(results[1].error);
    std::lock_guard lock(w->m);
    // One parse before the crash and one after it: the worker does not go on with a document that
    // was in use when a job crashed, and job 2 runs on the fresh one.
    EXPECT_EQ(w->opens, 2);
}

TEST(WorkerPool, OneWorkerParsesTheDocumentAtOnceTheOthersWhenTheyTakeAJob) {
    auto w = std::make_shared<World>();
    WorkerPool pool(kNoBytes, 3, {}, fake_hooks(w));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(w->m);
        return w->opens == 1;
    }));
    pool.submit({job(0)});
    ASSERT_EQ(collect(pool, 1).size(), 1u);
    {
        std::lock_guard lock(w->m);
        // Whichever worker takes job 0 decides the count: 1 if it is the one that has already
        // parsed, 2 if another had to parse first.
        EXPECT_LE(w->opens, 2) << "a worker without a job parses nothing";
        w->blocking = {1, 2, 3};
    }
    // Three blocking jobs at once force the three workers to take one each. With quick jobs a
    // single worker might serve them all, and the count of parses would prove nothing.
    pool.submit({job(1), job(2), job(3)});
    eventually([&] { return w->started_count() == 4; });
    {
        std::lock_guard lock(w->m);
        EXPECT_EQ(w->opens, 3) << "each busy worker parsed once";
    }
    for (std::uint64_t page : {1, 2, 3}) w->release(page);
    EXPECT_EQ(collect(pool, 3).size(), 3u);
}

TEST(WorkerPool, IdleWorkersPastTheFirstDropTheirDocumentAndParseAgainForTheNextJob) {
    auto w = std::make_shared<World>();
    auto hooks = fake_hooks(w);
    // Shortened so the test can wait it out. The fake clock does not move in this test, so the
    // idle time passes in real time.
    hooks->idle_release = 30ms;
    WorkerPool pool(kNoBytes, 3, {}, hooks);
    auto counts = [&] {
        std::lock_guard lock(w->m);
        return std::pair(w->opens, w->closes);
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        {
            std::lock_guard lock(w->m);
            w->blocking = {1, 2, 3};
            // Pages released in the first round would otherwise not block in the second, and one
            // worker could take several jobs.
            w->released.clear();
        }
        pool.submit({job(1), job(2), job(3)});
        // Three new starts a round, so 3 and then 6. Seeing them while the pages still block shows
        // that each worker holds a job.
        ASSERT_TRUE(eventually([&] { return w->started_count() == 3u * round; }));
        for (std::uint64_t page : {1, 2, 3}) w->release(page);
        // After this the workers are idle. The first round should settle at 3 opens and 2 closes,
        // the second at 5 and 4, because two workers parse again and the first does not.
        ASSERT_EQ(collect(pool, 3).size(), 3u);
        // Every worker parsed for its job; then the two past the first let go of theirs.
        ASSERT_TRUE(eventually([&] { return counts() == std::pair(1 + 2 * round, 2 * round); })) << counts().first;
        // More than three idle periods, long enough for the first worker to drop its document if
        // it were going to.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(counts(), std::pair(1 + 2 * round, 2 * round)) << "the first worker keeps its document";
    }
}

TEST(WorkerPool, DroppingThePoolWhileAJobRunsNeverWaits) {
    auto w = std::make_shared<World>();
    w->blocking = {0};
    {
        WorkerPool pool(kNoBytes, 2, {}, fake_hooks(w));
        pool.submit({job(0)});
        ASSERT_TRUE(eventually([&] { return w->started_count() == 1; }));
    }
    // The running job is cancelled, the idle worker sees its wake channel closed.
    EXPECT_TRUE(eventually([] { return detail::live_workers() == 0; }));
    std::lock_guard lock(w->m);
    // Page 0 was not released, so the job can have ended only by seeing the abort request.
    EXPECT_EQ(w->cancelled, 1);
}

// Gives each page its own number as text, so a result can be matched to the page it came from.
std::string multi_page_pdf(int pages) {
    std::vector<testing::PageSpec> specs;
    for (int i = 0; i < pages; ++i) specs.push_back({testing::show(72, 700, fmt::format("Page number {}", i + 1))});
    return testing::pages_pdf(specs);
}

TEST(WorkerPool, InlineWhenNoThreadStarts) {
    auto hooks = std::make_shared<detail::PoolHooks>();
    // Makes each attempt to start a thread fail, whatever the worker's index, which leaves the
    // pool to do the work on the calling thread.
    hooks->fail_spawn = [](std::size_t) { return true; };
    ::testing::internal::CaptureStderr();
    WorkerPool pool(testing::to_bytes(multi_page_pdf(3)), 2, {}, hooks);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("quirewell_render::raster"), std::string::npos);
    EXPECT_NE(log.find("could not spawn render worker 0: "), std::string::npos);
    EXPECT_NE(log.find("could not spawn render worker 1: "), std::string::npos);
    ASSERT_TRUE(pool.is_inline());
    // Out of page order on purpose: the inline pool must follow the order of submission, not of
    // the pages.
    pool.submit({job(2), job(0), job(1)});
    for (int expected : {2, 0, 1}) {
        // A single poll suffices here because the work happens inside the call; there is no thread
        // to wait for.
        auto r = pool.poll();
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->text);
        EXPECT_EQ(r->text->range_text(0, r->text->size()), fmt::format("Page number {}", expected + 1));
    }
    EXPECT_FALSE(pool.poll());
}

TEST(WorkerPool, RealDocumentMatchesTextDocument) {
    const Bytes bytes = testing::to_bytes(multi_page_pdf(6));
    WorkerPool pool(bytes, 3, {});
    std::vector<PageJob> jobs;
    // Seven jobs for six pages: index 6 lies past the end, so the pool and the direct call must
    // also agree on how they report that.
    for (std::uint64_t i = 0; i < 7; ++i) jobs.push_back(job(i));
    pool.submit(jobs);
    auto results = collect(pool, 7);
    ASSERT_EQ(results.size(), 7u);
    auto doc = TextDocument::open(bytes, {});
    for (const auto& r : results) {
        // The same job run without a pool serves as the reference. Results may arrive in any
        // order, so the comparison goes by each result's own job.
        PageTextResult direct = doc.page_text(r.job);
        EXPECT_EQ(r.error, direct.error);
        if (r.text) {
            ASSERT_TRUE(direct.text);
            EXPECT_EQ(r.text->range_text(0, 100), direct.text->range_text(0, 100));
        }
    }
    // The system sees a shortened name: Linux keeps 15 bytes.
    bool found = false;
    // Lists the threads of this process, so it must run while the pool is still alive. Other
    // threads are listed too, hence the search for one matching name.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found = found || name == "qw-render-0";
    }
    EXPECT_TRUE(found);
}

// A global because the glyph hook is a plain function pointer, which a lambda can become only if
// it captures nothing. It is raised from worker threads, so it is atomic.
std::atomic<std::uint64_t> g_glyphs{0};

// One page with enough text-showing operators to keep a worker busy for a long while.
constexpr int kHeavyShows = 200000;
Bytes heavy_page_pdf() {
    std::string content;
    // The remainders keep the text inside the default 612 by 792 page: x stays below 600 and y
    // below 780.
    for (int i = 0; i < kHeavyShows; ++i) content += fmt::format("BT /F1 3 Tf {} {} Td (xyz) Tj ET\n", i % 600, i % 780);
    return testing::to_bytes(testing::pages_pdf({{content}}));
}

TEST(WorkerPool, DroppingThePoolDuringARealJob) {
    const Bytes bytes = heavy_page_pdf();
    g_glyphs = 0;
    detail::glyph_hook.store(+[] { g_glyphs.fetch_add(1, std::memory_order_relaxed); });
    {
        WorkerPool pool(bytes, 1, {});
        pool.submit({job(0)});
        // Waits for the first glyph, so the pool is dropped while the page is being interpreted
        // and not before the job began. The longer limit leaves time to parse the large page.
        ASSERT_TRUE(eventually([] { return g_glyphs.load() > 0; }, 60000ms));
    }
    // Cancelled through the interpreter: the worker ends without drawing the rest of the page.
    EXPECT_TRUE(eventually([] { return detail::live_workers() == 0; }, 60000ms));
    // Cleared after the workers have ended, so later tests do not count glyphs.
    detail::glyph_hook.store(nullptr);
    // The full page would show 200000 strings of three glyphs, 600000 in all. A smaller count
    // proves that the job stopped part way.
    EXPECT_LT(g_glyphs.load(), std::uint64_t{3} * kHeavyShows);
}

TEST(WorkerPoolDeathTest, ExitWhileAJobRuns) {
    // The threadsafe style runs the test binary afresh for the child process instead of continuing
    // from a fork, which matters when threads are in use. The child exits with 3 if a glyph was
    // drawn first and with 4 if the job never got going, so a late start cannot pass as success.
    // Its pool sits behind a raw static pointer, so no destructor stops the workers before exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes bytes = heavy_page_pdf();
    // The process ends normally while a worker is still inside the interpreter.
    EXPECT_EXIT(
        {
            static WorkerPool* kept = new WorkerPool(bytes, 2, {});
            g_glyphs = 0;
            detail::glyph_hook.store(+[] { g_glyphs.fetch_add(1, std::memory_order_relaxed); });
            kept->submit({job(0), job(0, JobKind::Render)});
            eventually([] { return g_glyphs.load() > 0; }, 60000ms);
            std::exit(g_glyphs.load() > 0 ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(WorkerPool, Names) {
    // The prefix is shortened and the number kept: 19 characters become 12. A nine-digit number
    // would still give 19 after that, so the longest case below has to be cut further to fit 15.
    EXPECT_EQ(detail::system_thread_name("quirewell-render-12"), "qw-render-12");
    EXPECT_EQ(detail::system_thread_name("short"), "short");
    EXPECT_LE(detail::system_thread_name("quirewell-render-123456789").size(), 15u);
    const std::size_t n = default_worker_count();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 7u);
}

TEST(WorkerPool, WorkerCountFollowsTheProcessorsAvailable) {
    cpu_set_t saved;
    // Process id 0 means the calling thread. The mask is saved first because the test narrows it
    // and has to put it back.
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t n = default_worker_count();
    // Restored before the check, so the narrow mask does not carry over to later tests or to
    // threads they start, which inherit it.
    sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(n, 1u);  // one processor: still one worker
}

// The result is the number of shares that fit the budget, held between 1 and the limit. A share
// one byte above a quarter of the budget drops the count from 4 to 3, and a limit of 0 still gives
// one thread.
TEST(TextWorkers, AsManyAsTheMemoryBudgetHoldsWithinTheLimit) {
    struct Case {
        std::size_t per_thread, limit, expected;
    };
    const Case cases[] = {
        {kTextMemoryBudget / 4, 15, 4},
        {kTextMemoryBudget / 4 + 1, 15, 3},
        {kTextMemoryBudget / 10, 6, 6},    // the processors or the pages allow fewer
        {kTextMemoryBudget + 1, 15, 1},    // one thread even past the budget
        {0, 15, 15},                       // nothing held yet
        {kTextMemoryBudget / 4, 0, 1},
        {kTextWorkerBudget, 64, 4},  // each at its full budget
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_workers_within(c.per_thread, c.limit), c.expected) << c.per_thread << " " << c.limit;
}

TEST(TextWorkers, AFileOfManyObjectsHasRoomForMoreThreads) {
    // The objects whose budget holds `threads` threads at their full budget
    const auto objects_for = [](std::size_t threads) {
        // Rounds up, so the result is the smallest number of objects that suffices. With 10 bytes
        // a thread and 3 an object, two threads would need 7 objects: 21 bytes cover 20, while 6
        // objects give just 18. That is why one object fewer than objects_for(5) falls back to 4
        // workers.
        return (threads * kTextWorkerBudget + kTextBudgetPerObject - 1) / kTextBudgetPerObject;
    };
    struct Case {
        std::size_t objects, workers;
    };
    const Case cases[] = {
        {0, 4},  // a file whose objects were not counted
        {objects_for(2), 4},
        {objects_for(5) - 1, 4},
        {objects_for(5), 5},
        {objects_for(8), 8},
        {objects_for(20), 15},  // the processors allow fewer
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_workers_within(kTextWorkerBudget, 15, text_memory_budget(c.objects)), c.workers) << c.objects;
    // The usual budget is a floor: few objects, or none counted, do not lower it, and it grows
    // with the objects only beyond the point where their share exceeds it.
    EXPECT_EQ(text_memory_budget(0), kTextMemoryBudget);
    EXPECT_EQ(text_memory_budget(kTextMemoryBudget / kTextBudgetPerObject), kTextMemoryBudget);
    EXPECT_EQ(text_memory_budget(objects_for(8)), objects_for(8) * kTextBudgetPerObject);
}

// A long run has seven threads where a shorter one has four, or three for a file of many objects
// a page, each still within the processors.
TEST(TextWorkers, ALongRunCountsEachThreadAtLess) {
    // Zero pages or objects means not counted and gives the ordinary share. The density test
    // includes its bound: over 200 pages, 200 * kDense objects give 3 threads and one object fewer
    // gives 4.
    struct Case {
        std::uint64_t pages;
        std::size_t objects, limit, workers;
    };
    constexpr std::size_t kDense = kTextDenseObjectsPerPage;
    const Case cases[] = {
        {0, 0, 15, 4},
        {kLongTextPages - 1, 0, 15, 4},          // objects not counted
        {200, 200 * kDense - 1, 15, 4},
        {200, 200 * kDense, 15, 3},
        {kLongTextPages - 1, 100 * kLongTextPages, 15, 3},
        {kLongTextPages - 1, 100 * kLongTextPages, 2, 2},
        {kLongTextPages, 0, 15, 7},
        {kLongTextPages, 100 * kLongTextPages, 15, 7},  // a long run's threads are counted alike
        {5000, 0, 15, 7},
        {5000, 0, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_workers_within(text_worker_share(c.pages, c.objects), c.limit), c.workers)
            << c.pages << " " << c.objects << " " << c.limit;
    // A parsed file larger than the share is counted at its own size
    EXPECT_EQ(text_workers_within(std::max(kTextMemoryBudget / 3, text_worker_share(5000)), 15), 3u);
}

// A short run of a file of many objects a page, on fewer threads, keeps fewer fonts and less of
// what its pages read; any other run keeps the usual store and budget.
TEST(TextWorkers, AShortRunOfManyObjectsAPageKeepsASmallerStore) {
    // The smaller store needs both counts, a short run and enough objects a page; failing any of
    // these, the usual store applies.
    struct Case {
        std::uint64_t pages;
        std::size_t objects, store;
    };
    constexpr std::size_t kDense = kTextDenseObjectsPerPage;
    const Case cases[] = {
        {200, 200 * kDense, kTextDenseStoreBudget},
        {200, 200 * kDense - 1, kTextStoreBudget},
        {0, 100, kTextStoreBudget},  // pages not counted
        {200, 0, kTextStoreBudget},  // objects not counted
        {kLongTextPages, 100 * kLongTextPages, kTextStoreBudget},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_store_budget(c.pages, c.objects), c.store) << c.pages << " " << c.objects;
        // and less of what its pages read, whatever its parsed file holds
        const std::size_t loose = c.store == kTextDenseStoreBudget ? kTextDenseLooseBudget
                                                                   : text_loose_budget(c.pages, 3 * kTextLooseBudget);
        // The second argument stands for a parsed file three times the usual budget. It must not
        // raise the dense budget, while for other runs the object count must change nothing, so
        // the call without it gives the expected value.
        EXPECT_EQ(text_loose_budget(c.pages, 3 * kTextLooseBudget, c.objects), loose) << c.pages << " " << c.objects;
    }
    EXPECT_LT(kTextDenseStoreBudget, kTextStoreBudget);
    EXPECT_LT(kTextDenseLooseBudget, kTextShortLooseBudget);
}

// A run shorter than a long manual keeps less of what its pages read; a long one keeps more.
TEST(TextWorkers, AShortRunKeepsLessOfWhatItsPagesRead) {
    // The bound belongs to the long side: kLongTextPages itself gets the larger budget, one page
    // fewer the smaller.
    const std::pair<std::uint64_t, std::size_t> cases[] = {
        {1, kTextShortLooseBudget}, {kLongTextPages - 1, kTextShortLooseBudget},
        {kLongTextPages, kTextLooseBudget}, {5000, kTextLooseBudget},
    };
    for (const auto& [pages, budget] : cases) EXPECT_EQ(text_loose_budget(pages), budget) << pages;
    EXPECT_LT(kTextShortLooseBudget, kTextLooseBudget);
}

// A long run's document whose parsed file alone passes its budget keeps that budget on top of it;
// a short run's, or one within its budget, keeps the budget alone.
TEST(TextWorkers, ALongRunKeepsItsBudgetOnTopOfALargerParsedFile) {
    // The comparison is strict, which makes a jump at the bound: a parsed file equal to the budget
    // B keeps B, while one byte more keeps B + (B + 1).
    struct Case {
        std::uint64_t pages;
        std::size_t opened, budget;
    };
    const Case cases[] = {
        {kLongTextPages, 0, kTextLooseBudget},
        {kLongTextPages, kTextLooseBudget, kTextLooseBudget},
        {kLongTextPages, kTextLooseBudget + 1, 2 * kTextLooseBudget + 1},
        {5000, 3 * kTextLooseBudget, 4 * kTextLooseBudget},
        {kLongTextPages - 1, 3 * kTextLooseBudget, kTextShortLooseBudget},
    };
    for (const Case& c : cases) EXPECT_EQ(text_loose_budget(c.pages, c.opened), c.budget) << c.pages << " " << c.opened;
}

TEST(TextWorkers, BudgetGrowsWithinTheTotalItIsGiven) {
    using std::chrono::milliseconds;
    constexpr std::size_t b = kTextWorkerBudget, all = 2 * kTextMemoryBudget;
    constexpr std::uint64_t n = kTextChurnPages;
    const milliseconds cpu(10 * static_cast<int>(n));
    // The second argument replaces the total a budget may grow within. Here it is twice the usual
    // one, so a grant already equal to the usual total leaves room for one more b.
    TextBudget budget(b, all);
    // Past what the smallest total would allow, still within this one
    EXPECT_EQ(budget.after_stretch(8, n, cpu, kTextMemoryBudget), static_cast<std::ptrdiff_t>(b));
    EXPECT_EQ(budget.budget(), 2 * b);
    TextBudget full(b, all);
    EXPECT_EQ(full.after_stretch(8, n, cpu, all), 0);  // every thread's budget already fills it
    EXPECT_EQ(full.budget(), b);
}

TEST(TextWorkers, BudgetDoublesForADocumentThatLetsGoWhileItPaysAndAllTheBudgetsStayWithinTheTotal) {
    using std::chrono::milliseconds;
    constexpr std::size_t b = kTextWorkerBudget, all = kTextMemoryBudget;
    constexpr std::uint64_t n = kTextChurnPages;
    // Processor time for a whole stretch of n pages at the given cost a page, so the tables below
    // can be read in milliseconds a page.
    const auto page_ms = [](int ms) { return milliseconds(ms * static_cast<int>(n)); };
    // One report to the budget: how often the document let go, the pages done, the time they took
    // and the sum granted to the threads. The change is what the caller adds to that sum, negative
    // when a growth is undone.
    struct Stretch {
        std::uint64_t clears, pages;
        milliseconds cpu;
        std::size_t granted;
        std::ptrdiff_t change;
    };
    struct Case {
        const char* what;
        std::vector<Stretch> stretches;
        std::size_t budget_after;
    };
    const std::ptrdiff_t sb = static_cast<std::ptrdiff_t>(b);
    const Case cases[] = {
        {"too few pages to tell", {{8, n - 1, page_ms(10), b, 0}}, b},
        {"never let go: nothing to gain", {{0, n, page_ms(10), b, 0}}, b},
        {"every thread at its budget", {{8, n, page_ms(10), all, 0}}, b},
        {"past the total already", {{8, n, page_ms(10), all + b, 0}}, b},
        {"exactly the total", {{1, n, page_ms(10), all - b, sb}}, 2 * b},
        {"pays, and grows again",
         {{4, n, page_ms(40), b, sb}, {2, n, page_ms(20), 2 * b, 2 * sb}, {0, n, page_ms(10), all, 0}},
         4 * b},
        {"does not pay: undone, never tried again",
         {{4, n, page_ms(40), 2 * b, sb}, {3, n, page_ms(33), 3 * b, -sb}, {4, n, page_ms(40), 2 * b, 0}},
         b},
        {"alone, but doubled it would pass the total", {{8, n, page_ms(10), b, sb}, {8, n, page_ms(5), 2 * b, 2 * sb},
                                                        {8, n, page_ms(2), all, 0}},
         all},
    };
    for (const Case& c : cases) {
        // One budget lives through a case's stretches, because each answer depends on the earlier
        // ones. Falling from 40 to 20 ms a page pays and the budget doubles again; falling from 40
        // to 33 does not, so the added b is handed back and a later stretch at 40 no longer grows
        // it.
        TextBudget budget(b);
        for (const Stretch& s : c.stretches)
            EXPECT_EQ(budget.after_stretch(s.clears, s.pages, s.cpu, s.granted), s.change) << c.what;
        EXPECT_EQ(budget.budget(), c.budget_after) << c.what;
    }
}

TEST(WorkerPool, WakesItsCallerOnceForEveryResultAndNeverAfterItIsGone) {
    auto w = std::make_shared<World>();
    auto wakes = std::make_shared<std::atomic<int>>(0);
    {
        WorkerPool pool(kNoBytes, 2, {}, fake_hooks(w));
        EXPECT_FALSE(pool.wakes());
        // The counter is captured by shared pointer, so the callback owns what it touches even if
        // a worker holds it after the pool has gone.
        pool.set_wake([wakes] { wakes->fetch_add(1); });
        EXPECT_TRUE(pool.wakes());
        pool.submit({job(0), job(1), job(2)});
        // Nothing has been polled yet, so the three wakes come from results being ready and not
        // from their being collected.
        ASSERT_TRUE(eventually([&] { return wakes->load() == 3; }));
        EXPECT_EQ(collect(pool, 3).size(), 3u);
        {
            std::lock_guard lock(w->m);
            w->blocking = {4};
        }
        pool.submit({job(4)});
        // The job must be running when the scope ends; one still queued would not show what
        // happens to a late outcome.
        ASSERT_TRUE(eventually([&] { return w->started_count() == 4; }));
    }
    // The job still running when the pool went wakes nobody.
    w->release(4);
    // Waits for the workers to end before the last count, so a stray wake would have happened by
    // then.
    EXPECT_TRUE(eventually([] { return detail::live_workers() == 0; }));
    EXPECT_EQ(wakes->load(), 3);
}

}  // namespace
}  // namespace qw::render
