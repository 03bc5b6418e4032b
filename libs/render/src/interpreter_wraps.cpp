// Link-time wrappers of two of the interpreter's own calls (see this library's CMakeLists.txt)
// that size what every context keeps however little it is asked to do.
#include "interpreter_context.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <mupdf/fitz.h>

namespace qw::render::detail {

// A store's table starts at this many slots and doubles as it fills. The interpreter asks for
// 4,096 (224 KB a context); page text stores a few dozen items, a page worker a few hundred.
constexpr int kStoreTableSlots = 256;

thread_local fz_context* text_fonts_context = nullptr;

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

// Page text reads advances and outline boxes, never hinted outlines, and the interpreter hints
// only at antialiasing level 0: a FreeType library the interpreter makes for fonts page text
// loads needs no PostScript hinter, whose per-size globals each Type 1 and CFF face (and each of a
// CID font's subfonts) would otherwise keep. Every other library, the toolkit's own included,
// keeps its modules.
extern "C" void __real_FT_Add_Default_Modules(FT_Library library);
extern "C" void __wrap_FT_Add_Default_Modules(FT_Library library) {
    __real_FT_Add_Default_Modules(library);
    fz_context* ctx = qw::render::detail::text_fonts_context;
    if (!ctx || fz_aa_level(ctx) == 0 || fz_text_aa_level(ctx) == 0) return;
    if (FT_Module hinter = FT_Get_Module(library, "pshinter")) FT_Remove_Module(library, hinter);
}
