#include "font_programs.hpp"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qw::render::detail {

namespace {

// The programs of one context, by a hash of their bytes. Each holds a reference to its buffer.
struct FontPrograms {
    std::unordered_multimap<std::size_t, fz_buffer*> by_hash;
};

FontPrograms* programs_of(fz_context* ctx) { return ctx ? static_cast<FontPrograms*>(ctx->user) : nullptr; }

std::size_t hash_of(const fz_buffer* buffer) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(buffer->data), buffer->len));
}

bool same_bytes(const fz_buffer* a, const fz_buffer* b) {
    return a->len == b->len && (a->len == 0 || std::memcmp(a->data, b->data, a->len) == 0);
}

// The buffer already kept with the same bytes, or `buffer` itself, kept from now on. Never throws
// through the interpreter: on any failure the font simply gets its own buffer.
fz_buffer* shared_program(fz_context* ctx, FontPrograms* programs, fz_buffer* buffer) noexcept {
    try {
        const std::size_t hash = hash_of(buffer);
        auto [first, last] = programs->by_hash.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (same_bytes(it->second, buffer)) return it->second;
        programs->by_hash.emplace(hash, buffer);
        fz_keep_buffer(ctx, buffer);
    } catch (...) {
    }
    return buffer;
}

// References to the buffer, read under the allocation lock: fonts in a store shared with other
// contexts may be dropped on their threads.
int references(fz_context* ctx, const fz_buffer* buffer) {
    fz_lock(ctx, FZ_LOCK_ALLOC);
    const int refs = buffer->refs;
    fz_unlock(ctx, FZ_LOCK_ALLOC);
    return refs;
}

}  // namespace

void share_font_programs(fz_context* ctx) {
    if (!ctx || ctx->user) return;
    try {
        ctx->user = new FontPrograms;
    } catch (...) {
    }
}

void release_unused_font_programs(fz_context* ctx) {
    FontPrograms* programs = programs_of(ctx);
    if (!programs) return;
    for (auto it = programs->by_hash.begin(); it != programs->by_hash.end();) {
        if (references(ctx, it->second) > 1) {
            ++it;
            continue;
        }
        fz_drop_buffer(ctx, it->second);
        it = programs->by_hash.erase(it);
    }
}

void stop_sharing_font_programs(fz_context* ctx) {
    FontPrograms* programs = programs_of(ctx);
    if (!programs) return;
    for (auto& [hash, buffer] : programs->by_hash) fz_drop_buffer(ctx, buffer);
    delete programs;
    ctx->user = nullptr;
}

std::size_t font_programs_kept(fz_context* ctx) {
    const FontPrograms* programs = programs_of(ctx);
    return programs ? programs->by_hash.size() : 0;
}

}  // namespace qw::render::detail

// The interpreter makes every font from a program's buffer here (the build wraps the call). A
// program already kept by the context stands in for the new copy, which its caller then drops.
extern "C" fz_font* __real_fz_new_font_from_buffer(fz_context* ctx, const char* name, fz_buffer* buffer, int index,
                                                    int use_glyph_bbox);

extern "C" fz_font* __wrap_fz_new_font_from_buffer(fz_context* ctx, const char* name, fz_buffer* buffer, int index,
                                                    int use_glyph_bbox) {
    if (auto* programs = qw::render::detail::programs_of(ctx); programs && buffer && buffer->data)
        buffer = qw::render::detail::shared_program(ctx, programs, buffer);
    return __real_fz_new_font_from_buffer(ctx, name, buffer, index, use_glyph_bbox);
}
