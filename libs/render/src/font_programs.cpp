#include "font_programs.hpp"

#include "interpreter_context.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <string_view>
#include <new>
#include <unordered_map>

namespace qw::render::detail {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kAddsBetweenSweeps = 256;

std::size_t hash_of(Bytes bytes) {
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool same_bytes(Bytes a, Bytes b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

Bytes bytes_of(const fz_buffer* buffer) { return {buffer->data, buffer->len}; }

// A program's bytes for every context of the process that shares across contexts; kept while a
// context holds it. In pages of their own, given back to the system as soon as the last context
// lets go: from the heap of the thread that made it, it stayed there as a hole past the peak.
struct Program {
    std::span<std::uint8_t> bytes;
    explicit Program(Bytes from) {
        void* p = ::mmap(nullptr, std::max<std::size_t>(from.size(), 1), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        bytes = {static_cast<std::uint8_t*>(p), from.size()};
        if (!from.empty()) std::memcpy(p, from.data(), from.size());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { ::munmap(bytes.data(), std::max<std::size_t>(bytes.size(), 1)); }
};

struct Registry {
    std::mutex m;
    std::unordered_multimap<std::size_t, std::weak_ptr<const Program>> by_hash;
    std::size_t added = 0;  // since the last sweep for programs no context holds

    // The program with these bytes, made when none is held.
    std::shared_ptr<const Program> find_or_add(std::size_t hash, Bytes bytes) {
        std::lock_guard lock(m);
        auto [first, last] = by_hash.equal_range(hash);
        for (auto it = first; it != last;) {
            std::shared_ptr<const Program> p = it->second.lock();
            if (!p) {
                it = by_hash.erase(it);
                continue;
            }
            if (same_bytes(p->bytes, bytes)) return p;
            ++it;
        }
        // A long session opens many files: now and then forget the programs of those it closed.
        if (++added >= kAddsBetweenSweeps) {
            added = 0;
            std::erase_if(by_hash, [](const auto& entry) { return entry.second.expired(); });
        }
        auto made = std::make_shared<Program>(bytes);
        by_hash.emplace(hash, made);
        return made;
    }
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: contexts may be dropped during exit
    return *r;
}

// The programs of one context, by a hash of their bytes. Each holds a reference to its buffer and,
// across contexts, the bytes the buffer reads.
struct Kept {
    fz_buffer* buffer;
    std::shared_ptr<const Program> program;  // null for a buffer of the context's own bytes
};
struct FontPrograms {
    bool across_contexts = false;
    std::unordered_multimap<std::size_t, Kept> by_hash;
};

// A program read across contexts counts in the memory of each context that holds it, as its own
// copy did: the budget of what a document keeps between pages stays as it was.
void count_program(fz_context* ctx, const Kept& kept, bool held) {
    if (!kept.program) return;
    auto* memory = static_cast<InterpreterMemory*>(ctx->alloc.user);
    if (held) memory->used.fetch_add(kept.program->bytes.size(), std::memory_order_relaxed);
    else memory->used.fetch_sub(kept.program->bytes.size(), std::memory_order_relaxed);
}

FontPrograms* programs_of(fz_context* ctx) { return ctx ? static_cast<FontPrograms*>(ctx->user) : nullptr; }

// A buffer of the context over bytes it does not own; null when it cannot be made.
fz_buffer* buffer_over(fz_context* ctx, const Program& program) {
    fz_buffer* b = nullptr;
    fz_var(b);
    fz_try(ctx) { b = fz_new_buffer_from_shared_data(ctx, program.bytes.data(), program.bytes.size()); }
    fz_catch(ctx) { b = nullptr; }
    return b;
}

// The buffer the context keeps with the same bytes, or one it keeps from now on: over the
// process's copy across contexts, else `buffer` itself. Never throws through the interpreter: on
// any failure the font simply gets `buffer`.
fz_buffer* shared_program(fz_context* ctx, FontPrograms* programs, fz_buffer* buffer) noexcept {
    try {
        const std::size_t hash = hash_of(bytes_of(buffer));
        auto [first, last] = programs->by_hash.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (same_bytes(bytes_of(it->second.buffer), bytes_of(buffer))) return it->second.buffer;
        Kept kept{buffer, nullptr};
        if (programs->across_contexts) {
            kept.program = registry().find_or_add(hash, bytes_of(buffer));
            kept.buffer = buffer_over(ctx, *kept.program);
            if (!kept.buffer) return buffer;
        } else {
            fz_keep_buffer(ctx, buffer);
        }
        try {
            programs->by_hash.emplace(hash, kept);
        } catch (...) {
            fz_drop_buffer(ctx, kept.buffer);
            return buffer;
        }
        count_program(ctx, kept, true);
        return kept.buffer;
    } catch (...) {
    }
    return buffer;
}

// References to the buffer, read under the allocation lock: fonts in a store shared with other
// contexts may be dropped on their threads. (The context's own lock calls: fz_lock checks its
// order of locks through functions only a checking build of the interpreter has.)
int references(fz_context* ctx, const fz_buffer* buffer) {
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC);
    const int refs = buffer->refs;
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC);
    return refs;
}

}  // namespace

void share_font_programs(fz_context* ctx, bool across_contexts) {
    if (!ctx || ctx->user) return;
    try {
        auto* programs = new FontPrograms;
        programs->across_contexts = across_contexts;
        ctx->user = programs;
    } catch (...) {
    }
}

void release_unused_font_programs(fz_context* ctx) {
    FontPrograms* programs = programs_of(ctx);
    if (!programs) return;
    for (auto it = programs->by_hash.begin(); it != programs->by_hash.end();) {
        if (references(ctx, it->second.buffer) > 1) {
            ++it;
            continue;
        }
        fz_drop_buffer(ctx, it->second.buffer);
        count_program(ctx, it->second, false);
        it = programs->by_hash.erase(it);
    }
}

HeldFontPrograms stop_sharing_font_programs(fz_context* ctx) {
    FontPrograms* programs = programs_of(ctx);
    if (!programs) return HeldFontPrograms(nullptr, [](void*) {});
    for (auto& [hash, kept] : programs->by_hash) {
        fz_drop_buffer(ctx, kept.buffer);
        count_program(ctx, kept, false);
        kept.buffer = nullptr;
    }
    ctx->user = nullptr;
    return HeldFontPrograms(programs, [](void* p) { delete static_cast<FontPrograms*>(p); });
}

std::size_t font_programs_kept(fz_context* ctx) {
    const FontPrograms* programs = programs_of(ctx);
    return programs ? programs->by_hash.size() : 0;
}

std::size_t font_program_copies() {
    Registry& r = registry();
    std::lock_guard lock(r.m);
    std::size_t n = 0;
    for (const auto& [hash, program] : r.by_hash) n += program.expired() ? 0 : 1;
    return n;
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
