/*
 * Tests the two containers behind the document's caches: a map that drops its oldest entries to
 * keep to a byte budget, and a hash table from number to value. The map is tried with values that
 * throw when moved, with long runs of inserts and with several threads at once. The table is
 * compared with std::map over random operations. A lookup that finds nothing in the budgeted map
 * shows as a value of 0, so the values stored are not 0.
 */
#include <atomic>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../src/document/document_internal.hpp"

using qw::cos::detail::BudgetedMap;
using qw::cos::detail::FlatTable;

namespace {

// A value whose move can be made to fail, as an allocation would.
struct Fragile {
    int value = 0;
    bool fail = false;
    Fragile() = default;
    Fragile(int v, bool f) : value(v), fail(f) {}
    Fragile(const Fragile&) = default;
    Fragile(Fragile&& other) : value(other.value), fail(other.fail) {
        // The source keeps its value when the move throws, as its members are only copied.
        if (fail) throw std::bad_alloc();
    }
    Fragile& operator=(const Fragile&) = default;
    Fragile& operator=(Fragile&& other) {
        // Thrown before the assignment, so the target still holds its old value after a failure.
        if (other.fail) throw std::bad_alloc();
        value = other.value;
        return *this;
    }
};

}  // namespace

TEST(BudgetedMap, AFailedInsertLeavesTheMapUsable) {
    BudgetedMap<Fragile> map(1000);
    // The third argument is the entry's cost in bytes, counted against the budget given to the
    // constructor.
    map.insert(1, Fragile(10, false), 10);
    map.insert(2, Fragile(20, true), 10);  // fails inside the map
    EXPECT_EQ(map.find(2).value, 0);
    map.insert(1, Fragile(11, true), 10);  // fails while replacing
    EXPECT_EQ(map.find(1).value, 10);
    map.insert(3, Fragile(30, false), 10);
    EXPECT_EQ(map.find(3).value, 30);
    EXPECT_EQ(map.find(1).value, 10);
}

TEST(BudgetedMap, OldestEntriesGoFirstAndTheNewestStays) {
    BudgetedMap<Fragile> map(100);
    // Five entries of 30 make 150 bytes; only three fit into 100, so 1 and 2 have to go.
    for (int k = 1; k <= 5; ++k) map.insert(k, Fragile(k, false), 30);
    EXPECT_LE(map.bytes(), 100u);
    EXPECT_EQ(map.find(1).value, 0);
    EXPECT_EQ(map.find(2).value, 0);
    EXPECT_EQ(map.find(5).value, 5);
    map.insert(6, Fragile(6, false), 500);  // larger than the budget: kept alone
    EXPECT_EQ(map.find(6).value, 6);
    EXPECT_EQ(map.find(5).value, 0);

    // A long run keeps to the budget, keeping the newest.
    BudgetedMap<Fragile> run(1000);
    for (int k = 1; k <= 20000; ++k) {
        run.insert(static_cast<std::uint32_t>(k), Fragile(k, false), 10);
        ASSERT_LE(run.bytes(), 1000u) << k;
    }
    // At 10 bytes each, exactly 100 entries fill the budget, which leaves 19901 to 20000.
    EXPECT_EQ(run.bytes(), 1000u);
    for (std::uint32_t k = 19901; k <= 20000; ++k) EXPECT_EQ(run.find(k).value, static_cast<int>(k));
    for (std::uint32_t k = 1; k <= 19900; ++k) ASSERT_EQ(run.find(k).value, 0) << k;
    // A value put again counts as new: the next insert drops the one after it.
    run.insert(19901, Fragile(-1, false), 10);
    run.insert(20001, Fragile(20001, false), 10);
    EXPECT_EQ(run.find(19901).value, -1);
    EXPECT_EQ(run.find(19902).value, 0);
    EXPECT_EQ(run.bytes(), 1000u);
}

TEST(BudgetedMap, ThreadsSharingTheMapKeepItsBudgetAndTheirValues) {
    constexpr std::size_t kBudget = 2000;
    BudgetedMap<Fragile> map(kBudget);
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&map, &wrong, t] {
            for (int round = 0; round < 3; ++round) {
                for (int k = 0; k < 500; ++k) {
                    // 7 and 600 share no factor, so each thread touches 500 different keys a
                    // round, and the threads' keys overlap heavily.
                    const auto key = static_cast<std::uint32_t>((k * 7 + t) % 600);
                    // Another thread may have evicted the key, so 0 is a fair answer; any other
                    // value than key + 1 belongs to a different key.
                    if (const int found = map.find(key).value; found != 0 && found != static_cast<int>(key) + 1) ++wrong;
                    map.insert(key, Fragile(static_cast<int>(key) + 1, false), 10 + key % 40);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(map.bytes(), kBudget);
    std::size_t kept = 0;
    for (std::uint32_t key = 0; key < 600; ++key) {
        const int found = map.find(key).value;
        if (found != 0) {
            EXPECT_EQ(found, static_cast<int>(key) + 1);
            ++kept;
        }
    }
    EXPECT_GT(kept, 0u);
}

// Inserts and erases in random order, over keys dense and sparse, answer as an ordered map does:
// erasing from the middle of a probe run must keep the cells after it reachable.
TEST(FlatTable, AgreesWithAnOrderedMapThroughInsertsAndErases) {
    for (const std::uint32_t spread : {1u, 64u, 1u << 20, 0xFFFFFFFFu}) {
        FlatTable<int> table;
        std::map<std::uint32_t, int> expected;
        // Seeded with the spread, so a failing sequence comes back the same on the next run.
        std::mt19937 random(spread);
        for (int step = 0; step < 20000; ++step) {
            // The last spread uses a factor of 8589931 instead: 499 times that is 4286375569,
            // which still fits 32 bits, so the 500 keys stay distinct while reaching across the
            // whole range.
            const std::uint32_t key = static_cast<std::uint32_t>(random() % 500) * (spread == 0xFFFFFFFFu ? 8589931u : spread);
            if (random() % 3 == 0) {
                table.erase(key);
                expected.erase(key);
            } else if (int* found = table.find(key)) {
                *found = step;
                expected[key] = step;
            } else {
                table.emplace(key, int{step});
                expected[key] = step;
            }
            // Checking all 500 keys at every step would be slow; every 97th step still finds a
            // lost cell soon after the erase that lost it.
            if (step % 97 == 0) {
                for (std::uint32_t k = 0; k < 500; ++k) {
                    const std::uint32_t probe = k * (spread == 0xFFFFFFFFu ? 8589931u : spread);
                    const int* found = table.find(probe);
                    const auto it = expected.find(probe);
                    ASSERT_EQ(found != nullptr, it != expected.end()) << spread << " " << step << " " << probe;
                    if (found) { ASSERT_EQ(*found, it->second); }
                }
            }
        }
    }
}
