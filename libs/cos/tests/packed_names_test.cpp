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

// The first entry of each name is found, whether the names spread over the slots or crowd one
// (then searched by halves), and only whole names are: not a prefix, a longer name or an empty one.
TEST(NameIndex, FindsTheFirstEntryOfEachName) {
    for (const bool crowded : {false, true}) {
        // 40 names and two repeats make a table of 128 slots.
        std::vector<std::string> names;
        const std::size_t slot = name_hash("n") & 127;
        for (std::size_t i = 0; names.size() < 40; ++i) {
            std::string name = "n" + std::to_string(i);
            if (!crowded || (name_hash(name) & 127) == slot) names.push_back(std::move(name));
        }
        PackedNames met;
        for (std::size_t i = 0; i < names.size(); ++i) {
            met.add(names[i], i % 2 ? Object(ObjectId{static_cast<std::uint32_t>(i + 1), 0})
                                    : Object(static_cast<std::int64_t>(i)));
            if (i == 2) met.add(names[0], Object(std::int64_t{99}));
            if (i == 5) met.add(names[1], Object(ObjectId{99, 0}));
        }
        const NameIndex index(std::move(met));
        ASSERT_EQ(index.size(), names.size()) << crowded;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::size_t at = index.position(names[i]);
            ASSERT_NE(at, NameIndex::npos) << names[i];
            EXPECT_EQ(index.name_of(index.entry(at)), names[i]);
            const Object value = index.value_of(index.entry(at));
            if (i % 2) {
                EXPECT_EQ(index.other_of(index.entry(at)), nullptr) << names[i];
                EXPECT_EQ(*value.as_reference(), (ObjectId{static_cast<std::uint32_t>(i + 1), 0})) << names[i];
            } else {
                EXPECT_EQ(*value.as_integer(), static_cast<std::int64_t>(i)) << names[i];
            }
        }
        const std::string longer = names[0] + "0x";
        for (const std::string_view absent : {std::string_view(""), std::string_view("n"), std::string_view("m0"),
                                              std::string_view(longer), std::string_view(longer).substr(0, longer.size() - 1)})
            EXPECT_EQ(index.position(absent), NameIndex::npos) << absent << " " << crowded;
    }
    EXPECT_EQ(NameIndex().position("x"), NameIndex::npos);
    EXPECT_TRUE(NameIndex().empty());
}

}  // namespace
}  // namespace qw::cos
