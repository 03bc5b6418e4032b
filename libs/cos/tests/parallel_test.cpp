#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parallel.hpp"

using qw::cos::run_parallel;

TEST(RunParallel, EveryItemOnceWhateverTheSplit) {
    const std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> cases = {
        {0, 4, 1}, {1, 8, 1}, {7, 0, 0}, {100, 1, 10}, {1000, 8, 1}, {1000, 3, 7}, {5, 8, 100}, {4096, 8, 128},
    };
    for (const auto& [count, threads, batch] : cases) {
        std::vector<std::atomic<int>> seen(count);
        run_parallel(count, threads, batch, [&](std::size_t i) { seen[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i].load(), 1) << count << " " << threads << " " << batch << " " << i;
    }
}

TEST(RunParallel, TheFirstFailureStopsTheRestAndIsThrownAgain) {
    std::atomic<int> done = 0;
    std::atomic<bool> thrown = false;
    EXPECT_THROW(run_parallel(10000, 8, 1,
                              [&](std::size_t i) {
                                  if (i == 10) {
                                      thrown = true;
                                      throw std::runtime_error("item 10");
                                  }
                                  // Items after the failing one wait for it and take their time, so
                                  // that a pause of its thread does not let the others finish them all.
                                  if (i > 10) {
                                      while (!thrown) std::this_thread::yield();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }
                                  done.fetch_add(1);
                              }),
                 std::runtime_error);
    EXPECT_LT(done.load(), 9999);
    // The helpers are still there for the next call.
    std::atomic<std::size_t> sum = 0;
    run_parallel(1000, 8, 10, [&](std::size_t i) { sum.fetch_add(i); });
    EXPECT_EQ(sum.load(), 999u * 1000 / 2);
}

// Calls inside calls, and calls from several threads at once, all finish with every item done.
TEST(RunParallel, NestedAndConcurrentCallsFinish) {
    std::atomic<std::size_t> inner_items = 0;
    run_parallel(16, 8, 1, [&](std::size_t) {
        run_parallel(500, 8, 5, [&](std::size_t) { inner_items.fetch_add(1); });
    });
    EXPECT_EQ(inner_items.load(), 16u * 500);

    std::vector<std::thread> callers;
    std::atomic<std::size_t> total = 0;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&total] {
            for (int round = 0; round < 200; ++round) run_parallel(64, 4, 4, [&](std::size_t) { total.fetch_add(1); });
        });
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(total.load(), 4u * 200 * 64);
}

namespace {

std::size_t threads_of_this_process() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define LEAK_CHECKED 1
#endif
#endif

// Under the leak checker the helpers are all there as the program starts, so that no call starts
// one later with the id of a thread long finished, whose stack and thread_locals the checker would
// then not read.
TEST(RunParallelDeathTest, UnderTheLeakCheckerTheHelpersStartWithTheProgram) {
#ifndef LEAK_CHECKED
    GTEST_SKIP() << "not built with the leak checker";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::size_t before = threads_of_this_process();
            std::atomic<int> done = 0;
            run_parallel(2, 2, 1, [&](std::size_t) { done.fetch_add(1); });
            run_parallel(1000, 8, 1, [&](std::size_t) { done.fetch_add(1); });
            std::_Exit(done == 1002 && before >= 8 && threads_of_this_process() == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Whether the caller of a call of two items, its share done, took the second item of the call its
// helper's item made, waiting in the first for it; false after five seconds without. Under the
// leak checker, whose helpers all start with the program, an idle one may take it instead.
bool caller_takes_the_item_its_helper_waits_for() {
    using namespace std::chrono_literals;
    const auto caller = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::atomic<bool> helper_started{false};
    std::atomic<bool> taken{false};
    std::atomic<bool> taken_by_caller{false};
    std::atomic<bool> loud{true};
    std::size_t outer_failures = 0;
    qw::cos::detail::t_quiet_failures = &outer_failures;  // as a QuietReads would set it
    run_parallel(2, 2, 1, [&](std::size_t) {
        if (std::this_thread::get_id() == caller) {
            while (!helper_started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            return;
        }
        helper_started = true;
        const auto helper = std::this_thread::get_id();
        run_parallel(2, 2, 1, [&](std::size_t) {
            if (std::this_thread::get_id() != helper) {
                if (std::this_thread::get_id() == caller) {
                    loud = qw::cos::detail::t_quiet_failures == nullptr;
                    taken_by_caller = true;
                }
                taken = true;
                return;
            }
            while (!taken && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        });
    });
    const bool quiet_kept = qw::cos::detail::t_quiet_failures == &outer_failures;
    qw::cos::detail::t_quiet_failures = nullptr;
#ifdef LEAK_CHECKED
    taken_by_caller = taken.load();
#endif
    return taken && taken_by_caller && loud && quiet_kept;
}

}  // namespace

// In a process of its own, whose first call starts one helper: only the waiting caller is left to
// take the item, and takes it as a helper would, its own reads not quiet.
TEST(RunParallelDeathTest, ACallerDoneWithItsShareTakesTheItemsOfCallsMadeInTheOthers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(caller_takes_the_item_its_helper_waits_for() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

namespace {

// The page faults a helper started with `heap_ahead` takes building `bytes` in small blocks, as a
// report's section does; -1 when no helper took the item within five seconds.
long helper_faults_building(std::size_t heap_ahead, std::size_t bytes) {
    using namespace std::chrono_literals;
    qw::cos::start_helpers(1, heap_ahead);
    const auto caller = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::atomic<long> faults{-1};
    run_parallel(2, 2, 1, [&](std::size_t) {
        if (std::this_thread::get_id() == caller) {
            while (faults < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            return;
        }
        constexpr std::size_t kBlock = 2048;
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(bytes / kBlock);
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        for (std::size_t k = 0; k < bytes / kBlock; ++k) {
            blocks.emplace_back(new char[kBlock]);
            std::memset(blocks.back().get(), 1, kBlock);
        }
        getrusage(RUSAGE_THREAD, &after);
        faults = after.ru_minflt - before.ru_minflt;
    });
    return faults;
}

// Whether this kernel faults in a range on request.
bool faults_in_on_request() {
#ifdef MADV_POPULATE_WRITE
    void* at = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return false;
    const bool done = madvise(at, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(at, 4096);
    return done;
#else
    return false;
#endif
}

}  // namespace

// In processes of their own, whose helper starts there: one started with its heap faulted in
// builds its first 96 KB without a fault a page; one started without takes them.
TEST(RunParallelDeathTest, AHelperStartedAheadFaultsInItsHeapBeforeItsFirstItem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(LEAK_CHECKED) || !defined(__GLIBC__)
    GTEST_SKIP() << "the allocator's own heaps are faulted in under glibc without a sanitizer";
#endif
    if (!faults_in_on_request()) GTEST_SKIP() << "the kernel faults in no range on request";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::size_t kBuilt = 96 << 10;
    EXPECT_EXIT(
        {
            const long faults = helper_faults_building(256 << 10, kBuilt);
            std::_Exit(faults >= 0 && faults <= 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::_Exit(helper_faults_building(0, kBuilt) >= 12 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// In a process of its own: the first helper does its work on its own thread, then serves calls; a
// second cannot be started so.
TEST(RunParallelDeathTest, TheFirstHelperDoesItsWorkFirstAndThereIsOnlyOne) {
#ifdef LEAK_CHECKED
    GTEST_SKIP() << "under the leak checker the helpers start with the program";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> done{false};
            std::thread::id on;
            const bool first = qw::cos::start_first_helper_doing([&] {
                on = std::this_thread::get_id();
                done = true;
                done.notify_one();
            });
            done.wait(false);
            const bool second = qw::cos::start_first_helper_doing([] {});
            std::atomic<int> items{0};
            run_parallel(100, 2, 1, [&](std::size_t) { items.fetch_add(1); });
            std::_Exit(first && !second && on != std::this_thread::get_id() && items == 100 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadsFor, CountsOnlyTheProcessorsTheProcessMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int one = 0;
    while (!CPU_ISSET(one, &all)) ++one;
    // On a thread of its own, so that the test's own threads keep their processors.
    std::thread([&] {
        cpu_set_t single;
        CPU_ZERO(&single);
        CPU_SET(one, &single);
        ASSERT_EQ(sched_setaffinity(0, sizeof single, &single), 0);
        EXPECT_EQ(qw::cos::available_processors(), 1u);
        EXPECT_EQ(qw::cos::threads_for(100000, 1), 1u);
    }).join();
    EXPECT_EQ(qw::cos::available_processors(), static_cast<std::size_t>(CPU_COUNT(&all)));
    EXPECT_EQ(qw::cos::threads_for(100000, 1), std::min<std::size_t>(CPU_COUNT(&all), 8));
}

TEST(StartThread, RunsItsWorkFreeToRunWhereItsCreatorMay) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    // A creator held to one processor, or to two (the thread then starts held off the creator's
    // one), on a thread of its own so that the test's own threads keep theirs.
    for (std::size_t count = 1; count <= allowed.size(); ++count) {
        std::thread([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &mask);
            ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
            bool ran = false;
            cpu_set_t after;
            CPU_ZERO(&after);
            std::thread started = qw::cos::start_thread([&] {
                ran = true;
                (void)sched_getaffinity(0, sizeof after, &after);
            });
            started.join();
            EXPECT_TRUE(ran);
            EXPECT_TRUE(CPU_EQUAL(&after, &mask)) << count << " processors";
        }).join();
    }
}
