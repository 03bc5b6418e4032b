// Link-time wrappers of some of the interpreter's own calls (see this library's CMakeLists.txt)
// that size what every context keeps however little it is asked to do.
#include "interpreter_context.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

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

// The interpreter bounds every glyph it shows, for the box of a text object that only drawing
// reads (the area of its groups, masks and clips). Measured, each glyph's outline is loaded once
// and its box kept in a table of 4 KB for every 256 glyphs of a font, on every page text thread
// for every font it loaded. Page text places its characters by their advances, so while it runs a
// page its glyphs get the font's box, as a font made without a glyph table has. A Type 3 glyph
// keeps its own measure, and the device's measured_glyph_box gets the outline's.
extern "C" fz_rect __real_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);
extern "C" fz_rect __wrap_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
    if (ctx && ctx == qw::render::detail::text_fonts_context && font && !font->t3procs)
        return fz_transform_rect(font->bbox, trm);
    return __real_fz_bound_glyph(ctx, font, gid, trm);
}

fz_rect qw::render::detail::measured_glyph_box(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
    return __real_fz_bound_glyph(ctx, font, gid, trm);
}

// Page text needs only the fact that a shading was painted (it may reveal a text clip), never
// its colours: kept in the store, a slide's shaded backgrounds and their sampled functions took
// the room of fonts on every page text thread. So while page text loads a shading, nothing the
// load makes is stored; the shading lives as long as the operator that paints it.
namespace {
thread_local bool loading_text_shading = false;
}

extern "C" fz_shade* __real_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj);
extern "C" fz_shade* __wrap_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj) {
    if (!ctx || ctx != qw::render::detail::text_fonts_context || loading_text_shading)
        return __real_pdf_load_shading(ctx, doc, obj);
    fz_shade* shade = nullptr;
    fz_var(shade);
    loading_text_shading = true;
    fz_try(ctx) { shade = __real_pdf_load_shading(ctx, doc, obj); }
    fz_always(ctx) { loading_text_shading = false; }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return shade;
}

extern "C" void __real_pdf_store_item(fz_context* ctx, pdf_obj* key, void* val, size_t itemsize);
extern "C" void __wrap_pdf_store_item(fz_context* ctx, pdf_obj* key, void* val, size_t itemsize) {
    if (loading_text_shading) return;
    __real_pdf_store_item(ctx, key, val, itemsize);
}
