/*
 * Checks the mixing function and the comment names built on it: a name follows from the context's
 * seed and use counter alone, and making one moves the counter on by two.
 */
#include "quirewell/engine/edit_context.hpp"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace qw::engine {
namespace {

TEST(SplitMix64, UsesThePublishedConstants) {
    // The first two outputs of the generator seeded with 0.
    EXPECT_EQ(splitmix64(kSplitMix64Gamma), 0xE220A8397B1DCDAFull);
    // The generator adds the gamma once per output, so from seed 0 its second state is 2 * gamma.
    EXPECT_EQ(splitmix64(2 * kSplitMix64Gamma), 0x6E789E6AA1B965F4ull);
}

TEST(CommentNames, AreVersionFourShapedAndDrawTwice) {
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    // The set outlives the loop, so all 4 * 20 = 80 names must differ, across seeds too.
    for (std::uint64_t seed : {0ull, 1ull, 0x9E3779B97F4A7C15ull, ~0ull}) {
        EditContext context;
        context.seed = seed;
        context.mod_date = "D:20250105150700Z";
        for (std::uint64_t i = 0; i < 20; ++i) {
            const auto named = new_name_and_date(context);
            EXPECT_TRUE(std::regex_match(named.name, shape)) << named.name;
            EXPECT_EQ(named.date, context.mod_date);
            EXPECT_EQ(context.seed_uses, 2 * (i + 1));
            EXPECT_TRUE(seen.insert(named.name).second) << named.name;
        }
    }
}

TEST(CommentNames, FollowFromSeedAndUses) {
    EditContext a, b;
    a.seed = b.seed = 42;
    b.seed_uses = 2;
    new_name_and_date(a);
    // Both names start at counter 2.
    EXPECT_EQ(new_name_and_date(a).name, new_name_and_date(b).name);
    EditContext undated;
    EXPECT_FALSE(new_name_and_date(undated).date);
}

}  // namespace
}  // namespace qw::engine
