// Link-time wrappers of two of the interpreter's own calls (see this library's CMakeLists.txt)
// that size what every context keeps however little it is asked to do.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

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

// The interpreter loads every glyph without hinting (it never lowers antialiasing to none, the
// one case that hints), so the PostScript hinter's per-size globals, made for each Type 1 and CFF
// face and each of a CID font's subfonts, are never read. Without the module none are made.
extern "C" void __real_FT_Add_Default_Modules(FT_Library library);
extern "C" void __wrap_FT_Add_Default_Modules(FT_Library library) {
    __real_FT_Add_Default_Modules(library);
    if (FT_Module hinter = FT_Get_Module(library, "pshinter")) FT_Remove_Module(library, hinter);
}
