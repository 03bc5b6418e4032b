// Link-time wrappers of some of the interpreter's own calls (see this library's CMakeLists.txt)
// that size what every context keeps however little it is asked to do.
#include "font_programs.hpp"
#include "interpreter_context.hpp"

#include "quirewell/fonts/cff_widths.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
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

// Page text asks for every glyph's unscaled advance. For a bare CFF program FreeType finds it by
// setting up its whole charstring interpreter for the glyph (31 M instructions of clearing its
// hint tables over 1,653 glyphs of one manual); while page text runs, the width is read from the
// head of the charstring instead wherever that is all the interpreter would read. The program's
// tables are read once for a run of glyphs of one face; a face made anywhere since (one may take
// the address of a face let go) has them read again.
namespace {

std::atomic<std::uint64_t> faces_made{0};

struct CffFace {
    FT_Face face = nullptr;
    std::uint64_t made = 0;
    std::optional<qw::fonts::CffWidths> widths;
};
thread_local CffFace cff_face;

const qw::fonts::CffWidths* cff_widths_of(FT_Face face) {
    const std::uint64_t made = faces_made.load(std::memory_order_acquire);
    if (cff_face.face != face || cff_face.made != made) {
        cff_face.face = nullptr;
        const char* format = FT_Get_Font_Format(face);
        if (!format || std::strcmp(format, "CFF") != 0) return nullptr;
        try {
            cff_face.widths = qw::fonts::CffWidths::read({face->stream->base, face->stream->size});
        } catch (...) {
            return nullptr;
        }
        cff_face.face = face;
        cff_face.made = made;
    }
    return cff_face.widths ? &*cff_face.widths : nullptr;
}

}  // namespace

// Called by the wrapper of FT_Get_Advance (font_programs.cpp), which takes a shared face's lock
// only where this leaves the answer to FreeType.
bool qw::render::detail::text_cff_advance(FT_Face face, FT_UInt gindex, FT_Int32 flags, FT_Fixed* padvance) {
    constexpr FT_Int32 kUnscaled = FT_LOAD_NO_SCALE;
    constexpr FT_Int32 kSameUnscaled = FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM;
    if (qw::render::detail::text_fonts_context && face && padvance && (flags & ~kSameUnscaled) == kUnscaled &&
        !FT_IS_SFNT(face) && face->face_index == 0 && face->num_glyphs > 0 &&
        gindex < static_cast<FT_UInt>(face->num_glyphs) && face->stream && face->stream->base) {
        if (const qw::fonts::CffWidths* widths = cff_widths_of(face)) {
            if (auto width = widths->width({face->stream->base, face->stream->size}, gindex)) {
                *padvance = *width;
                return true;
            }
        }
    }
    return false;
}

void qw::render::detail::note_face_made() { faces_made.fetch_add(1, std::memory_order_acq_rel); }

extern "C" FT_Error __real_FT_Open_Face(FT_Library library, const FT_Open_Args* args, FT_Long index, FT_Face* face);
extern "C" FT_Error __wrap_FT_Open_Face(FT_Library library, const FT_Open_Args* args, FT_Long index, FT_Face* face) {
    faces_made.fetch_add(1, std::memory_order_acq_rel);
    return __real_FT_Open_Face(library, args, index, face);
}
extern "C" FT_Error __real_FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face);
extern "C" FT_Error __wrap_FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face) {
    faces_made.fetch_add(1, std::memory_order_acq_rel);
    return __real_FT_New_Face(library, path, index, face);
}
