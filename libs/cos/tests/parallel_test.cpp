#include <sched.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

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

std::atomic<int> g_made{0};
std::atomic<int> g_ended{0};

struct Probe {
    Probe() { g_made.fetch_add(1); }
    ~Probe() { g_ended.fetch_add(1); }
};

// At exit, after the main thread's thread_locals: every helper's are gone too, and a call now runs
// on its caller alone.
void check_after_main_thread() {
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<std::size_t> sum = 0;
    std::atomic<bool> elsewhere = false;
    run_parallel(1000, 8, 1, [&](std::size_t i) {
        sum.fetch_add(i);
        if (std::this_thread::get_id() != self) elsewhere = true;
    });
    std::fprintf(stderr, "made %d ended %d sum %zu elsewhere %d\n", g_made.load(), g_ended.load(), sum.load(),
                 int(elsewhere.load()));
    const bool ok = g_made.load() >= 2 && g_ended.load() == g_made.load() && sum.load() == 999u * 1000 / 2 && !elsewhere;
    std::_Exit(ok ? 0 : 1);
}

}  // namespace

TEST(RunParallelDeathTest, HelpersEndWithTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(check_after_main_thread);
            // Each item waits until a helper has joined in, so that one surely holds a thread_local.
            run_parallel(8, 4, 1, [](std::size_t) {
                thread_local Probe probe;
                (void)probe;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (g_made.load() < 2 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "made");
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
