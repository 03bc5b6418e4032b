#include <sched.h>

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

TEST(ThreadsFor, NeverMoreThanTheProcessorsThisProcessMayUse) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved)) ++first;
    int second = first + 1;
    while (second < CPU_SETSIZE && !CPU_ISSET(second, &saved)) ++second;
    if (second >= CPU_SETSIZE) GTEST_SKIP() << "one processor only";
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(first, &two);
    CPU_SET(second, &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const std::size_t processors = qw::cos::available_processors();
    const std::size_t threads = qw::cos::threads_for(1000, 1);
    sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(processors, 2u);
    EXPECT_EQ(threads, 2u);
}
