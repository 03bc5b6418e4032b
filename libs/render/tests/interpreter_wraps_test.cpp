#include <gtest/gtest.h>

#include <mupdf/fitz.h>

#include "interpreter_context.hpp"

namespace qw::render {
namespace {

struct Context {
    detail::InterpreterMemory memory;
    fz_context* ctx = detail::new_interpreter_context(&memory);
    ~Context() { fz_drop_context(ctx); }
};

// The store's table starts small and still finds every item once it has grown past its start.
TEST(InterpreterWraps, StoreTableGrowsFromFewSlots) {
    Context c;
    ASSERT_TRUE(c.ctx);
    std::size_t before = c.memory.used;
    fz_hash_table* table = fz_new_hash_table(c.ctx, 4096, sizeof(int), FZ_LOCK_ALLOC, nullptr);
    EXPECT_LT(c.memory.used - before, std::size_t{32} << 10);  // 4,096 slots are 224 KB
    static int values[5000];
    for (int k = 0; k < 5000; ++k) EXPECT_EQ(fz_hash_insert(c.ctx, table, &k, &values[k]), nullptr);
    for (int k = 0; k < 5000; ++k) EXPECT_EQ(fz_hash_find(c.ctx, table, &k), &values[k]) << k;
    fz_drop_hash_table(c.ctx, table);
    // A table made without that lock keeps the size asked for.
    before = c.memory.used;
    fz_hash_table* other = fz_new_hash_table(c.ctx, 4096, sizeof(int), -1, nullptr);
    EXPECT_GT(c.memory.used - before, std::size_t{200} << 10);
    fz_drop_hash_table(c.ctx, other);
}

}  // namespace
}  // namespace qw::render
