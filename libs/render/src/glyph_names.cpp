// A simple font's encoding is resolved by asking FreeType for the glyph of each of its up to 256
// glyph names, and FreeType answers each by comparing the name with every glyph's name in turn:
// on a manual of subset math fonts that was 4% of page text's instructions, again on every thread
// that loads the fonts. While page text loads a font, the build's wrapper of that call
// answers from a table of the face's glyph names by hash, made on the first lookup and let go when
// the load ends; a hash match is confirmed by the glyph's own name, so the answer is FreeType's:
// the first glyph of that name, or 0.
#include "glyph_names.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include "font_programs.hpp"
#include "interpreter_context.hpp"

namespace qw::render::detail {

namespace {

constexpr std::size_t kNameBuffer = 256;  // longer names are not tabled: FreeType would cut them

std::uint32_t name_hash(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

struct Tabled;

struct NameTable {
    bool usable = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> by_hash;  // (hash, glyph), in order
    Tabled* owner = nullptr;  // the load that made it
};

// The faces given a table in the current load on this thread, with their tables. A face's
// generic slot points at its table while the load lasts, so a face freed meanwhile takes its table
// with it, on whichever thread lets go of the face last (a face shared across threads: under the
// face lock, as the lists of its tables' loads are then changed).
struct Tabled {
    bool loading = false;
    std::vector<std::pair<FT_Face, NameTable*>> faces;
};
thread_local Tabled tabled;

void drop_table(void* object) {
    auto* face = static_cast<FT_Face>(object);
    auto* table = static_cast<NameTable*>(face->generic.data);
    face->generic = FT_Generic{};
    if (!table || !table->owner) return;
    std::erase_if(table->owner->faces, [face](const std::pair<FT_Face, NameTable*>& f) {
        if (f.first != face) return false;
        delete f.second;
        return true;
    });
}

// The formats whose lookup is a walk over the glyphs' names, first match first.
bool walks_names(FT_Face face) {
    if (!FT_HAS_GLYPH_NAMES(face) || face->num_glyphs <= 0) return false;
    const char* format = FT_Get_Font_Format(face);
    return format && (std::strcmp(format, "CFF") == 0 || std::strcmp(format, "Type 1") == 0);
}

NameTable make_table(FT_Face face) {
    NameTable t;
    char name[kNameBuffer];
    t.by_hash.reserve(static_cast<std::size_t>(face->num_glyphs));
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) != 0) continue;
        const std::string_view n(name);
        if (n.size() + 1 >= sizeof name) return NameTable{};  // perhaps cut short
        if (n.empty()) continue;  // a glyph without a name, which no lookup finds
        t.by_hash.emplace_back(name_hash(n), static_cast<std::uint32_t>(g));
    }
    std::ranges::sort(t.by_hash);
    t.usable = true;
    return t;
}

// The face's table, made on its first lookup; null when lookups go to FreeType.
NameTable* table_of(FT_Face face) {
    if (face->generic.finalizer == drop_table) return static_cast<NameTable*>(face->generic.data);
    if (face->generic.data || face->generic.finalizer || !walks_names(face)) return nullptr;
    try {
        auto* table = new NameTable(make_table(face));
        table->owner = &tabled;
        // The list may meanwhile lose a shared face another thread lets go of
        std::unique_lock lock(face_lock(), std::defer_lock);
        if (!in_face_lock()) lock.lock();
        try {
            tabled.faces.emplace_back(face, table);
        } catch (...) {
            delete table;
            throw;
        }
        face->generic.data = table;
        face->generic.finalizer = drop_table;
        return table;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

std::optional<FT_UInt> tabled_name_index(FT_Face face, const char* name) {
    if (!tabled.loading || !face || !name || !*name) return std::nullopt;
    const NameTable* table = table_of(face);
    if (!table || !table->usable) return std::nullopt;
    const std::string_view wanted(name);
    const std::uint32_t h = name_hash(wanted);
    char found[kNameBuffer];
    for (auto it = std::ranges::lower_bound(table->by_hash, std::pair{h, std::uint32_t{0}});
         it != table->by_hash.end() && it->first == h; ++it) {
        if (FT_Get_Glyph_Name(face, it->second, found, sizeof found) == 0 && wanted == found) return it->second;
    }
    return FT_UInt{0};
}

bool begin_name_tables() {
    if (tabled.loading) return false;  // a load inside a load shares the outer one's tables
    tabled.loading = true;
    return true;
}

void end_name_tables() {
    // A face shared with other threads may be looking up names in this table, or be let go of
    // (taking its table off this list), under the face lock
    std::unique_lock lock(face_lock(), std::defer_lock);
    if (!in_face_lock()) lock.lock();
    for (const auto& [face, table] : tabled.faces) {
        // Left alone if something else has taken the slot since
        if (face->generic.finalizer == drop_table && face->generic.data == table) face->generic = FT_Generic{};
        delete table;
    }
    tabled.faces.clear();
    tabled.loading = false;
}

}  // namespace qw::render::detail

extern "C" FT_UInt __real_FT_Get_Name_Index(FT_Face face, const FT_String* name);
extern "C" FT_UInt __wrap_FT_Get_Name_Index(FT_Face face, const FT_String* name) {
    // The interpreter asks under its FreeType lock; a shared face is asked under the face lock
    const bool locked = qw::render::detail::lock_shared_face(face);
    FT_UInt gid = 0;
    if (const std::optional<FT_UInt> tabled = qw::render::detail::tabled_name_index(face, name)) gid = *tabled;
    else gid = __real_FT_Get_Name_Index(face, name);
    if (locked) qw::render::detail::unlock_shared_face();
    return gid;
}

namespace {
// How the store tells fonts from its other items, as the first font loaded shows it.
std::atomic<fz_store_drop_fn*> font_drop{nullptr};
}  // namespace

extern "C" pdf_font_desc* __real_pdf_load_font(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* obj);
extern "C" pdf_font_desc* __wrap_pdf_load_font(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* obj) {
    if (!ctx || ctx != qw::render::detail::text_fonts_context) return __real_pdf_load_font(ctx, doc, rdb, obj);
    // Most calls find the font in the store, as the load itself looks after its recursion check:
    // no tables for them
    if (pdf_obj_marked(ctx, obj)) return __real_pdf_load_font(ctx, doc, rdb, obj);
    if (fz_store_drop_fn* drop = font_drop.load(std::memory_order_relaxed))
        if (void* found = pdf_find_item(ctx, drop, obj)) return static_cast<pdf_font_desc*>(found);
    namespace d = qw::render::detail;
    const d::LoadingFont loading = d::font_object(ctx, obj);
    if (pdf_font_desc* held = d::held_font(ctx, doc, loading)) return held;
    const d::LoadingFont outer = d::loading_font_now();
    d::set_loading_font(loading);
    const bool tables = d::begin_name_tables();
    pdf_font_desc* font = nullptr;
    fz_var(font);
    fz_try(ctx) { font = __real_pdf_load_font(ctx, doc, rdb, obj); }
    fz_always(ctx) {
        if (tables) d::end_name_tables();
        d::set_loading_font(outer);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    if (font) {
        font_drop.store(font->storable.drop, std::memory_order_relaxed);
        d::note_font_objects(ctx, doc, obj);
        // A held font left in the store would take the room of the fonts it can still let go.
        if (d::note_font_loaded(ctx, doc, loading, font)) pdf_remove_item(ctx, font->storable.drop, obj);
    }
    return font;
}
