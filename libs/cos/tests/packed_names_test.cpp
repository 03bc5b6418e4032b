#include <gtest/gtest.h>

#include <set>
#include <string>

#include "quirewell/cos/packed_names.hpp"

namespace qw::cos {
namespace {

// Every byte of a name counts, at each length the hash reads in its own way (none, a few bytes,
// two overlapping halves, whole words and an overlapping last one), and one text hashes alike
// wherever it lies.
TEST(NameHash, EveryByteCountsAtEveryLength) {
    std::set<std::uint64_t> seen;
    std::size_t names = 0;
    for (std::size_t length = 0; length <= 40; ++length) {
        const std::string base(length, 'a');
        seen.insert(name_hash(base)), ++names;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = base;
            other[at] = 'b';
            seen.insert(name_hash(other)), ++names;
        }
        const std::string placed = "xyz" + base;
        EXPECT_EQ(name_hash(std::string_view(placed).substr(3)), name_hash(base)) << length;
    }
    EXPECT_EQ(seen.size(), names);
}

// Names that differ in their last digits, as a manual's are, spread over a small table's slots.
TEST(NameHash, NumberedNamesSpreadOverTheLowBits) {
    std::set<std::uint64_t> slots;
    for (int i = 0; i < 256; ++i) slots.insert(name_hash("section." + std::to_string(i)) & 1023);
    EXPECT_GT(slots.size(), 200u);
}

}  // namespace
}  // namespace qw::cos
