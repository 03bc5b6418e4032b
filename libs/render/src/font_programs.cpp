#include "font_programs.hpp"

#include "interpreter_context.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <string_view>
#include <new>
#include <unordered_map>
#include <map>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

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
    // With a face lock (share_font_faces): the file whose fonts may share their faces with the
    // other contexts reading it, and the fonts that do, each with what it counts of its face.
    const void* faces_of = nullptr;
    std::unordered_map<const fz_font*, std::size_t> shared_faces;
    // Fonts held past the store (held_font), of one document, and the dictionaries of the fonts
    // the page being read has loaded.
    const pdf_document* held_of = nullptr;
    std::map<std::pair<int, int>, pdf_font_desc*> held;
    std::size_t held_size = 0;
    std::map<std::pair<int, int>, int> page_loaded;
    std::size_t loads = 0;
};

void drop_held_fonts(fz_context* ctx, FontPrograms* programs) {
    for (auto& [key, font] : programs->held) pdf_drop_font(ctx, font);
    programs->held.clear();
    programs->held_size = 0;
    programs->page_loaded.clear();
}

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
fz_buffer* shared_program(fz_context* ctx, FontPrograms* programs, fz_buffer* buffer, bool* across) noexcept {
    *across = false;
    try {
        const std::size_t hash = hash_of(bytes_of(buffer));
        auto [first, last] = programs->by_hash.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (same_bytes(bytes_of(it->second.buffer), bytes_of(buffer))) {
                *across = it->second.program != nullptr;
                return it->second.buffer;
            }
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
        *across = kept.program != nullptr;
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

// ---- Faces shared across contexts ----------------------------------------------------------
// FreeType's Type 1 loader keeps its own decrypted copy of every charstring and subroutine, and
// each face its charmaps and glyph slot: on page text's threads, each parsing the same file, every
// font's face was made again on every thread (on a manual of slides 1.5 MB of Type 1 copies at the
// peak of four threads). A face may serve several threads when every FreeType call on it is made
// under one lock, which is how the interpreter shares faces between the clones of one context: the
// contexts of share_font_faces take the process's face lock as their FreeType lock, and a face made
// for one of them is handed to the others that load the same font of the same file from the same
// program. Such faces live in a FreeType library of the process's own, with the modules page text's
// libraries have, so that no context's end takes them with it; the last font to let go of a face
// frees it.

thread_local bool holding_face_lock = false;

thread_local LoadingFont loading_font;  // the font the thread's page text is loading

struct FaceKey {
    const void* file;           // the file the contexts read
    int num, gen;               // the font dictionary
    const FT_Byte* program;     // the program's bytes, one copy for the process
    FT_Long size, index;
    bool operator==(const FaceKey&) const = default;
};
struct FaceKeyHash {
    std::size_t operator()(const FaceKey& k) const {
        std::size_t h = std::hash<const void*>()(k.file);
        for (const std::size_t v : {std::hash<const void*>()(k.program), std::size_t(k.num), std::size_t(k.gen),
                                    std::size_t(k.size), std::size_t(k.index)})
            h = h * 1000003u ^ v;
        return h;
    }
};
struct SharedFace {
    FT_Face face;
    std::size_t library;  // of face_libraries()
    std::size_t holders;
    std::size_t size;  // what FreeType allocated to make it, counted by each holder
};
struct Faces {
    std::mutex m;  // taken with or without the face lock held, never before taking it
    std::unordered_map<FaceKey, SharedFace, FaceKeyHash> by_key;
    std::unordered_map<FT_Face, FaceKey> keys;
    std::atomic<std::size_t> count{0};
};
Faces& faces() {
    static auto* f = new Faces;  // never destroyed, as the faces
    return *f;
}

// What the font being made on this thread may share its face under, and what became of it.
struct FaceShare {
    bool active = false;
    FaceKey key{};
    bool shared = false;
    std::size_t size = 0;
};
thread_local FaceShare face_share;

// The shared faces' library allocates from the system, within the limits a context has.
std::atomic<std::size_t> library_used{0};
thread_local std::size_t* measured = nullptr;  // while a face is made: what it allocated

void* face_alloc(FT_Memory, long size) {
    if (size <= 0 || static_cast<std::size_t>(size) > kMaxInterpreterBlock) return nullptr;
    if (library_used.fetch_add(static_cast<std::size_t>(size), std::memory_order_relaxed) > kInterpreterMemory) {
        library_used.fetch_sub(static_cast<std::size_t>(size), std::memory_order_relaxed);
        return nullptr;
    }
    void* p = std::malloc(static_cast<std::size_t>(size));
    library_used.fetch_sub(static_cast<std::size_t>(size), std::memory_order_relaxed);
    if (!p) return nullptr;
    const std::size_t got = malloc_usable_size(p);
    library_used.fetch_add(got, std::memory_order_relaxed);
    if (measured) *measured += got;
    return p;
}
void face_free(FT_Memory, void* p) {
    if (!p) return;
    const std::size_t got = malloc_usable_size(p);
    library_used.fetch_sub(got, std::memory_order_relaxed);
    if (measured) *measured -= std::min(*measured, got);
    std::free(p);
}
void* face_realloc(FT_Memory memory, long, long size, void* block) {
    if (!block) return face_alloc(memory, size);
    if (size <= 0 || static_cast<std::size_t>(size) > kMaxInterpreterBlock) return nullptr;
    const std::size_t old = malloc_usable_size(block);
    if (static_cast<std::size_t>(size) > old && library_used.load(std::memory_order_relaxed) > kInterpreterMemory)
        return nullptr;
    void* p = std::realloc(block, static_cast<std::size_t>(size));
    if (!p) return nullptr;
    const std::size_t got = malloc_usable_size(p);
    library_used.fetch_add(got, std::memory_order_relaxed);
    library_used.fetch_sub(old, std::memory_order_relaxed);
    if (measured) *measured = *measured + got - std::min(*measured + got, old);
    return p;
}

// The shared faces' libraries, each with the lock that orders the faces made and freed in it
// (FreeType's rule for a library used on several threads; taken after the face lock, or alone).
// Several, so that threads making faces at once (a font let go of by every thread is made again
// by the next that needs it) do not wait for each other. Made when first used, never dropped.
constexpr std::size_t kFaceLibraries = 8;
struct FaceLibrary {
    std::mutex m;
    FT_Library library = nullptr;
    bool tried = false;
};
FaceLibrary* face_libraries() {
    static auto* libraries = new FaceLibrary[kFaceLibraries];
    return libraries;
}
std::atomic<std::size_t> next_face_library{0};
thread_local std::size_t face_library_of_thread = kFaceLibraries;

// This thread's library, locked by `lock`; null when it cannot be made.
FT_Library lock_face_library(std::unique_lock<std::mutex>& lock, std::size_t* which) {
    static FT_MemoryRec_ memory{nullptr, face_alloc, face_free, face_realloc};
    if (face_library_of_thread == kFaceLibraries)
        face_library_of_thread = next_face_library.fetch_add(1, std::memory_order_relaxed) % kFaceLibraries;
    *which = face_library_of_thread;
    FaceLibrary& l = face_libraries()[*which];
    lock = std::unique_lock(l.m);
    if (!l.tried) {
        l.tried = true;
        if (FT_New_Library(&memory, &l.library) != 0) {
            l.library = nullptr;
        } else {
            FT_Add_Default_Modules(l.library);
            if (FT_Module hinter = FT_Get_Module(l.library, "pshinter")) FT_Remove_Module(l.library, hinter);
        }
    }
    return l.library;
}

std::mutex& face_library_lock(std::size_t which) { return face_libraries()[which].m; }

void lock_faces(void*, int lock) {
    if (lock != FZ_LOCK_FREETYPE) return;
    face_lock().lock();
    holding_face_lock = true;
}
void unlock_faces(void*, int lock) {
    if (lock != FZ_LOCK_FREETYPE) return;
    holding_face_lock = false;
    face_lock().unlock();
}

// A shared face counts in the memory of each context whose font holds it, as its own face did:
// the budget of what a document keeps between pages stays as it was.
void count_face(fz_context* ctx, FontPrograms* programs, const fz_font* font, std::size_t size) {
    auto* memory = static_cast<InterpreterMemory*>(ctx->alloc.user);
    try {
        programs->shared_faces.emplace(font, size);
    } catch (...) {
        return;
    }
    memory->used.fetch_add(size, std::memory_order_relaxed);
}

}  // namespace

std::mutex& face_lock() {
    static auto* m = new std::mutex;  // never destroyed: contexts may be dropped during exit
    return *m;
}

const fz_locks_context* face_locks() {
    static const fz_locks_context locks{nullptr, lock_faces, unlock_faces};
    return &locks;
}

bool in_face_lock() { return holding_face_lock; }

void share_font_faces(fz_context* ctx, const void* file) {
    if (FontPrograms* programs = programs_of(ctx); programs && programs->across_contexts && file)
        programs->faces_of = file;
}

std::size_t shared_face_count() {
    Faces& f = faces();
    std::lock_guard lock(f.m);
    return f.by_key.size();
}

LoadingFont font_object(fz_context* ctx, pdf_obj* font) {
    return pdf_is_indirect(ctx, font) ? LoadingFont{pdf_to_num(ctx, font), pdf_to_gen(ctx, font)} : LoadingFont{};
}
LoadingFont loading_font_now() { return loading_font; }
void set_loading_font(LoadingFont font) { loading_font = font; }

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

pdf_font_desc* held_font(fz_context* ctx, pdf_document* doc, LoadingFont font) {
    FontPrograms* programs = programs_of(ctx);
    if (!programs || font.num <= 0 || programs->held_of != doc) return nullptr;
    auto it = programs->held.find({font.num, font.gen});
    return it == programs->held.end() ? nullptr : pdf_keep_font(ctx, it->second);
}

bool note_font_loaded(fz_context* ctx, pdf_document* doc, LoadingFont font, pdf_font_desc* desc) {
    FontPrograms* programs = programs_of(ctx);
    if (!programs || !desc) return false;
    ++programs->loads;
    if (font.num <= 0) return false;
    try {
        if (programs->held_of != doc) {
            drop_held_fonts(ctx, programs);
            programs->held_of = doc;
        }
        const std::pair key{font.num, font.gen};
        if (++programs->page_loaded[key] < kLoadsBeforeHeld) return false;
        if (programs->held.contains(key) || programs->held_size + desc->size > kHeldFontsBudget) return false;
        programs->held.emplace(key, desc);
        pdf_keep_font(ctx, desc);
        programs->held_size += desc->size;
        return true;
    } catch (...) {  // not held: it is read again as before
    }
    return false;
}

void end_page_fonts(fz_context* ctx) {
    if (FontPrograms* programs = programs_of(ctx)) programs->page_loaded.clear();
}

std::size_t fonts_held(fz_context* ctx) {
    const FontPrograms* programs = programs_of(ctx);
    return programs ? programs->held.size() : 0;
}

std::size_t fonts_loaded(fz_context* ctx) {
    const FontPrograms* programs = programs_of(ctx);
    return programs ? programs->loads : 0;
}

HeldFontPrograms stop_sharing_font_programs(fz_context* ctx) {
    FontPrograms* programs = programs_of(ctx);
    if (!programs) return HeldFontPrograms(nullptr, [](void*) {});
    drop_held_fonts(ctx, programs);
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
    namespace d = qw::render::detail;
    auto* programs = d::programs_of(ctx);
    if (!programs || !buffer || !buffer->data) return __real_fz_new_font_from_buffer(ctx, name, buffer, index, use_glyph_bbox);
    bool across = false;
    fz_buffer* const program = d::shared_program(ctx, programs, buffer, &across);
    if (!across || !programs->faces_of || ctx != d::text_fonts_context || d::loading_font.num <= 0)
        return __real_fz_new_font_from_buffer(ctx, name, program, index, use_glyph_bbox);
    d::face_share = d::FaceShare{true, d::FaceKey{programs->faces_of, d::loading_font.num, d::loading_font.gen, nullptr, 0, 0}};
    fz_font* font = nullptr;
    fz_var(font);
    fz_try(ctx) { font = __real_fz_new_font_from_buffer(ctx, name, program, index, use_glyph_bbox); }
    fz_catch(ctx) {
        d::face_share = d::FaceShare{};
        fz_rethrow(ctx);
    }
    if (d::face_share.shared && font) d::count_face(ctx, programs, font, d::face_share.size);
    d::face_share = d::FaceShare{};
    return font;
}

// A font of a context whose face is shared no longer counts it once it is freed.
extern "C" void __real_fz_drop_font(fz_context* ctx, fz_font* font);
extern "C" void __wrap_fz_drop_font(fz_context* ctx, fz_font* font) {
    // The font is the context's own: its count is read as the interpreter reads it, on this thread
    if (auto* programs = qw::render::detail::programs_of(ctx); programs && font && !programs->shared_faces.empty() &&
                                                               font->refs == 1) {
        if (auto it = programs->shared_faces.find(font); it != programs->shared_faces.end()) {
            static_cast<qw::render::detail::InterpreterMemory*>(ctx->alloc.user)
                ->used.fetch_sub(it->second, std::memory_order_relaxed);
            programs->shared_faces.erase(it);
        }
    }
    __real_fz_drop_font(ctx, font);
}

extern "C" FT_Error __real_FT_Done_Face(FT_Face face);

// Called by the interpreter under the context's FreeType lock, which for the contexts that share
// faces is the face lock.
extern "C" FT_Error __real_FT_New_Memory_Face(FT_Library library, const FT_Byte* base, FT_Long size, FT_Long index,
                                              FT_Face* aface);
namespace {
FT_Error new_memory_face(FT_Library library, const FT_Byte* base, FT_Long size, FT_Long index, FT_Face* aface) {
    namespace d = qw::render::detail;
    // Only where the context's own library has the same modules as the shared one
    if (!d::face_share.active || !d::holding_face_lock || FT_Get_Module(library, "pshinter"))
        return __real_FT_New_Memory_Face(library, base, size, index, aface);
    d::FaceKey key = d::face_share.key;
    key.program = base;
    key.size = size;
    key.index = index;
    d::Faces& faces = d::faces();
    try {
        std::lock_guard lock(faces.m);
        if (auto it = faces.by_key.find(key); it != faces.by_key.end()) {
            ++it->second.holders;
            d::face_share.shared = true;
            d::face_share.size = it->second.size;
            *aface = it->second.face;
            return 0;
        }
    } catch (...) {
        return __real_FT_New_Memory_Face(library, base, size, index, aface);
    }
    // A face is made without the face lock, which would hold every other thread's FreeType calls
    // up for as long as a Type 1 program takes to parse. Two threads may make the same face at
    // once: the second one's is freed.
    std::size_t made = 0, which = 0;
    FT_Error error = 0;
    bool made_shared = false;
    d::unlock_faces(nullptr, FZ_LOCK_FREETYPE);
    {
        std::unique_lock<std::mutex> library_lock;
        if (FT_Library shared = d::lock_face_library(library_lock, &which)) {
            d::measured = &made;
            error = __real_FT_New_Memory_Face(shared, base, size, index, aface);
            d::measured = nullptr;
            made_shared = true;
        }
    }
    d::lock_faces(nullptr, FZ_LOCK_FREETYPE);
    if (!made_shared) return __real_FT_New_Memory_Face(library, base, size, index, aface);
    if (error) return error;
    try {
        std::lock_guard lock(faces.m);
        if (auto it = faces.by_key.find(key); it != faces.by_key.end()) {
            {
                std::lock_guard library_lock(d::face_library_lock(which));
                __real_FT_Done_Face(*aface);
            }
            ++it->second.holders;
            d::face_share.shared = true;
            d::face_share.size = it->second.size;
            *aface = it->second.face;
            return 0;
        }
        faces.keys.emplace(*aface, key);
        try {
            faces.by_key.emplace(key, d::SharedFace{*aface, which, 1, made});
        } catch (...) {
            faces.keys.erase(*aface);
            throw;
        }
        faces.count.fetch_add(1, std::memory_order_relaxed);
        d::face_share.shared = true;
        d::face_share.size = made;
    } catch (...) {
        // Not shared: the context's own library makes the face, as without sharing
        std::lock_guard library_lock(d::face_library_lock(which));
        __real_FT_Done_Face(*aface);
        return __real_FT_New_Memory_Face(library, base, size, index, aface);
    }
    return 0;
}
}  // namespace

extern "C" FT_Error __wrap_FT_New_Memory_Face(FT_Library library, const FT_Byte* base, FT_Long size, FT_Long index,
                                              FT_Face* aface) {
    // Before and after: a face another thread may take is only handed out once this returns
    qw::render::detail::note_face_made();
    const FT_Error error = new_memory_face(library, base, size, index, aface);
    qw::render::detail::note_face_made();
    return error;
}

extern "C" FT_Error __wrap_FT_Done_Face(FT_Face face) {
    namespace d = qw::render::detail;
    d::Faces& faces = d::faces();
    if (face && faces.count.load(std::memory_order_relaxed) > 0) {
        std::lock_guard lock(faces.m);
        if (auto it = faces.keys.find(face); it != faces.keys.end()) {
            auto shared = faces.by_key.find(it->second);
            if (--shared->second.holders > 0) return 0;
            const std::size_t which = shared->second.library;
            faces.by_key.erase(shared);
            faces.keys.erase(it);
            faces.count.fetch_sub(1, std::memory_order_relaxed);
            std::lock_guard library_lock(d::face_library_lock(which));
            return __real_FT_Done_Face(face);
        }
    }
    return __real_FT_Done_Face(face);
}

// The interpreter takes the FreeType lock to read a glyph's cached advance, which in the contexts
// that share faces is the process's face lock: page text's threads then waited on each other for
// nearly every glyph they placed. A font of such a context is its own, its cache written only on
// its thread, so a cached advance is read as the interpreter reads it, without the lock; the
// advances are still found and cached by the interpreter, under it.
extern "C" float __real_fz_advance_glyph(fz_context* ctx, fz_font* font, int gid, int wmode);
extern "C" float __wrap_fz_advance_glyph(fz_context* ctx, fz_font* font, int gid, int wmode) {
    if (ctx && font && ctx->locks.lock == qw::render::detail::lock_faces && font->ft_face && wmode == 0 && gid >= 0 &&
        gid < font->glyph_count && font->advance_cache)
        if (const float* block = font->advance_cache[gid >> 8]) return block[gid & 255];
    return __real_fz_advance_glyph(ctx, font, gid, wmode);
}

// The interpreter makes some FreeType calls on a font's face without its FreeType lock while it
// loads the font (choosing the charmap, the advances of a font without widths). On a face of its
// own that is safe; on a shared face these calls take the face lock themselves.
namespace qw::render::detail {
namespace {
bool shared_face(FT_Face face) {
    if (!face || !face->glyph || faces().count.load(std::memory_order_relaxed) == 0) return false;
    const FaceLibrary* libraries = face_libraries();
    for (std::size_t i = 0; i < kFaceLibraries; ++i)
        if (libraries[i].library && face->glyph->library == libraries[i].library) return true;
    return false;
}
template <typename Call>
auto under_face_lock(FT_Face face, Call call) {
    if (holding_face_lock || !shared_face(face)) return call();
    lock_faces(nullptr, FZ_LOCK_FREETYPE);
    auto result = call();
    unlock_faces(nullptr, FZ_LOCK_FREETYPE);
    return result;
}
}  // namespace
}  // namespace qw::render::detail

extern "C" FT_Error __real_FT_Get_Advance(FT_Face face, FT_UInt gindex, FT_Int32 load_flags, FT_Fixed* padvance);
extern "C" FT_Error __wrap_FT_Get_Advance(FT_Face face, FT_UInt gindex, FT_Int32 load_flags, FT_Fixed* padvance) {
    if (qw::render::detail::text_cff_advance(face, gindex, load_flags, padvance)) return FT_Err_Ok;
    return qw::render::detail::under_face_lock(
        face, [&] { return __real_FT_Get_Advance(face, gindex, load_flags, padvance); });
}
extern "C" FT_Error __real_FT_Set_Charmap(FT_Face face, FT_CharMap charmap);
extern "C" FT_Error __wrap_FT_Set_Charmap(FT_Face face, FT_CharMap charmap) {
    return qw::render::detail::under_face_lock(face, [&] { return __real_FT_Set_Charmap(face, charmap); });
}
extern "C" FT_Error __real_FT_Select_Charmap(FT_Face face, FT_Encoding encoding);
extern "C" FT_Error __wrap_FT_Select_Charmap(FT_Face face, FT_Encoding encoding) {
    return qw::render::detail::under_face_lock(face, [&] { return __real_FT_Select_Charmap(face, encoding); });
}
extern "C" FT_UInt __real_FT_Get_Char_Index(FT_Face face, FT_ULong charcode);
extern "C" FT_UInt __wrap_FT_Get_Char_Index(FT_Face face, FT_ULong charcode) {
    return qw::render::detail::under_face_lock(face, [&] { return __real_FT_Get_Char_Index(face, charcode); });
}
extern "C" FT_Error __real_FT_Get_Glyph_Name(FT_Face face, FT_UInt glyph_index, FT_Pointer buffer, FT_UInt buffer_max);
extern "C" FT_Error __wrap_FT_Get_Glyph_Name(FT_Face face, FT_UInt glyph_index, FT_Pointer buffer, FT_UInt buffer_max) {
    return qw::render::detail::under_face_lock(
        face, [&] { return __real_FT_Get_Glyph_Name(face, glyph_index, buffer, buffer_max); });
}
extern "C" const char* __real_FT_Get_Font_Format(FT_Face face);
extern "C" const char* __wrap_FT_Get_Font_Format(FT_Face face) {
    return qw::render::detail::under_face_lock(face, [&] { return __real_FT_Get_Font_Format(face); });
}
extern "C" FT_Long __real_FT_Get_CMap_Format(FT_CharMap charmap);
extern "C" FT_Long __wrap_FT_Get_CMap_Format(FT_CharMap charmap) {
    return qw::render::detail::under_face_lock(charmap ? charmap->face : nullptr,
                                               [&] { return __real_FT_Get_CMap_Format(charmap); });
}

// Called by the interpreter without its FreeType lock just after it makes a font's face (the
// face's tables, for its flags): a shared face may be in use on another thread by then.
extern "C" void* __real_FT_Get_Sfnt_Table(FT_Face face, FT_Sfnt_Tag tag);
extern "C" void* __wrap_FT_Get_Sfnt_Table(FT_Face face, FT_Sfnt_Tag tag) {
    return qw::render::detail::under_face_lock(face, [&] { return __real_FT_Get_Sfnt_Table(face, tag); });
}
extern "C" FT_Error __real_FT_Sfnt_Table_Info(FT_Face face, FT_UInt table_index, FT_ULong* tag, FT_ULong* length);
extern "C" FT_Error __wrap_FT_Sfnt_Table_Info(FT_Face face, FT_UInt table_index, FT_ULong* tag, FT_ULong* length) {
    return qw::render::detail::under_face_lock(
        face, [&] { return __real_FT_Sfnt_Table_Info(face, table_index, tag, length); });
}

bool qw::render::detail::lock_shared_face(FT_Face face) {
    if (holding_face_lock || !shared_face(face)) return false;
    lock_faces(nullptr, FZ_LOCK_FREETYPE);
    return true;
}
void qw::render::detail::unlock_shared_face() { unlock_faces(nullptr, FZ_LOCK_FREETYPE); }
