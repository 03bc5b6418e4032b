#include <stdexcept>

#include <gtest/gtest.h>

#include "../src/document/document_internal.hpp"

using qw::cos::detail::BudgetedMap;

namespace {

// A value whose move can be made to fail, as an allocation would.
struct Fragile {
    int value = 0;
    bool fail = false;
    Fragile() = default;
    Fragile(int v, bool f) : value(v), fail(f) {}
    Fragile(const Fragile&) = default;
    Fragile(Fragile&& other) : value(other.value), fail(other.fail) {
        if (fail) throw std::bad_alloc();
    }
    Fragile& operator=(const Fragile&) = default;
    Fragile& operator=(Fragile&& other) {
        if (other.fail) throw std::bad_alloc();
        value = other.value;
        return *this;
    }
};

}  // namespace

TEST(BudgetedMap, AFailedInsertLeavesTheMapUsable) {
    BudgetedMap<Fragile> map(1000);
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
    for (int k = 1; k <= 5; ++k) map.insert(k, Fragile(k, false), 30);
    EXPECT_LE(map.bytes(), 100u);
    EXPECT_EQ(map.find(1).value, 0);
    EXPECT_EQ(map.find(2).value, 0);
    EXPECT_EQ(map.find(5).value, 5);
    map.insert(6, Fragile(6, false), 500);  // larger than the budget: kept alone
    EXPECT_EQ(map.find(6).value, 6);
    EXPECT_EQ(map.find(5).value, 0);
}
