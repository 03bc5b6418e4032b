// A link-time wrapper of one of the interpreter's own calls (see this library's CMakeLists.txt)
// that sizes what every context keeps however little it is asked to do.
#include <mupdf/fitz.h>

namespace qw::render::detail {

// A store's table starts at this many slots and doubles as it fills. The interpreter asks for
// 4,096 (224 KB a context); page text stores a few dozen items, a page worker a few hundred.
constexpr int kStoreTableSlots = 256;

}  // namespace qw::render::detail

extern "C" fz_hash_table* __real_fz_new_hash_table(fz_context* ctx, int initialsize, int keylen, int lock,
                                                   fz_hash_table_drop_fn* drop_val);
extern "C" fz_hash_table* __wrap_fz_new_hash_table(fz_context* ctx, int initialsize, int keylen, int lock,
                                                   fz_hash_table_drop_fn* drop_val) {
    // Only the store's table is made under the allocation lock; its inserts grow it
    if (lock == FZ_LOCK_ALLOC && initialsize > qw::render::detail::kStoreTableSlots)
        initialsize = qw::render::detail::kStoreTableSlots;
    return __real_fz_new_hash_table(ctx, initialsize, keylen, lock, drop_val);
}
