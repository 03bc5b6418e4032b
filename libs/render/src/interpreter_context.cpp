#include "interpreter_context.hpp"

#include "font_programs.hpp"

#include "quirewell/render/inspect.hpp"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace qw::render::detail {

namespace {

// Throws through the interpreter, which has no lock of its own to release in these contexts; never
// through FreeType, which allocates under the face lock of contexts that share faces.
void refuse_block(InterpreterMemory* m, std::size_t size) {
    if (m->ctx && !in_face_lock()) fz_throw(m->ctx, FZ_ERROR_SYNTAX, "%zu bytes are more than one object may take", size);
}

// Counts `size` more bytes unless that passes the limit. Test and count are one step: clones on
// other threads allocate at the same time, and a separate read would let two of them both pass.
bool reserve(InterpreterMemory* m, std::size_t size) {
    std::size_t used = m->used.load(std::memory_order_relaxed);
    do {
        if (used > m->limit || size > m->limit - used) return false;
    } while (!m->used.compare_exchange_weak(used, used + size, std::memory_order_relaxed));
    return true;
}

// A block is counted at the size the system allocator gave it, so no header is needed to know
// what to give back: the interpreter makes hundreds of thousands of small objects, and a header
// of its own would add a third to each of them.
void recount(InterpreterMemory* m, std::size_t counted, std::size_t actual) {
    if (actual > counted) m->used.fetch_add(actual - counted, std::memory_order_relaxed);
    else m->used.fetch_sub(counted - actual, std::memory_order_relaxed);
}

void* limited_malloc(void* user, std::size_t size) {
    auto* m = static_cast<InterpreterMemory*>(user);
    if (size > m->block_limit) {
        refuse_block(m, size);
        return nullptr;
    }
    if (!reserve(m, size)) return nullptr;
    void* block = std::malloc(size);
    if (!block) {
        m->used.fetch_sub(size, std::memory_order_relaxed);
        return nullptr;
    }
    recount(m, size, malloc_usable_size(block));
    return block;
}

void limited_free(void* user, void* ptr) {
    if (!ptr) return;
    auto* m = static_cast<InterpreterMemory*>(user);
    m->used.fetch_sub(malloc_usable_size(ptr), std::memory_order_relaxed);
    std::free(ptr);
}

void* limited_realloc(void* user, void* ptr, std::size_t size) {
    if (!ptr) return limited_malloc(user, size);
    if (size == 0) {
        limited_free(user, ptr);
        return nullptr;
    }
    auto* m = static_cast<InterpreterMemory*>(user);
    const std::size_t old_size = malloc_usable_size(ptr);
    if (size > old_size && size > m->block_limit) {
        refuse_block(m, size);
        return nullptr;
    }
    if (size > old_size && !reserve(m, size - old_size)) return nullptr;
    const std::size_t counted = std::max(size, old_size);
    void* grown = std::realloc(ptr, size);
    if (!grown) {
        if (size > old_size) m->used.fetch_sub(size - old_size, std::memory_order_relaxed);
        return nullptr;
    }
    recount(m, counted, malloc_usable_size(grown));
    return grown;
}

// One thread for the whole process that fires deadlines in time order. Never destroyed, so a
// watch cancelled during exit finds it intact.
struct Watchdog {
    struct Watch {
        MonoTime deadline;
        int* abort;
        std::atomic<bool>* fired;
    };
    std::mutex m;
    std::condition_variable wake;
    std::map<std::uint64_t, Watch> watches;
    std::uint64_t next_id = 1;
    bool started = false;

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            if (watches.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = watches.begin();
            for (auto it = watches.begin(); it != watches.end(); ++it)
                if (it->second.deadline < first->second.deadline) first = it;
            // A copy: the watch may be cancelled, and its node freed, while the lock is released.
            const MonoTime deadline = first->second.deadline;
            if (std::chrono::steady_clock::now() < deadline) {
                wake.wait_until(lock, deadline);
                continue;
            }
            first->second.fired->store(true, std::memory_order_release);
            __atomic_store_n(first->second.abort, 1, __ATOMIC_RELAXED);
            watches.erase(first);
        }
    }
};

Watchdog& watchdog() {
    static Watchdog* w = new Watchdog;
    return *w;
}

}  // namespace

void silence(fz_context* ctx) {
    const auto quiet = [](void*, const char*) {};
    fz_set_error_callback(ctx, quiet, nullptr);
    fz_set_warning_callback(ctx, quiet, nullptr);
}

namespace {

// The interpreter reports a failed lookup so while it handles the failure, its error still caught.
void note_unreadable(void* user, const char* message) {
    auto* keep = static_cast<UnreadableObjects*>(user);
    constexpr std::string_view kReport = "cannot load object (";
    if (std::strncmp(message, kReport.data(), kReport.size()) != 0) return;
    int num = 0;
    int end = 0;
    if (std::sscanf(message, "cannot load object (%d 0 R) into cache%n", &num, &end) != 1 || message[end] != 0) return;
    fz_context* ctx = keep->ctx;
    pdf_document* doc = keep->doc;
    if (!doc) return;
    // Out of memory or stopped, the same lookup may well succeed later.
    const int code = fz_caught(ctx);
    if (code != FZ_ERROR_GENERIC && code != FZ_ERROR_SYNTAX) return;
    if (keep->failed_count < UnreadableObjects::kKept &&
        std::find(keep->failed, keep->failed + keep->failed_count, num) == keep->failed + keep->failed_count)
        keep->failed[keep->failed_count++] = num;
    fz_try(ctx) {
        const int len = pdf_xref_len(ctx, doc);
        pdf_xref_entry* e = num > 0 && num < len ? pdf_get_xref_entry(ctx, doc, num) : nullptr;
        if (e && e->type == 'o' && !e->obj && e->ofs > 0 && e->ofs < len) {
            // Looked up while its own stream is being read (for that stream's /Length, say), it
            // fails only then: the stream's reading stores it once it gets there.
            pdf_xref_entry* stream = pdf_get_xref_entry(ctx, doc, static_cast<int>(e->ofs));
            if (!stream || !stream->obj || !pdf_obj_marked(ctx, stream->obj)) e->ofs = 0;
        }
    }
    fz_catch(ctx) {}
}

}  // namespace

void keep_unreadable_objects(UnreadableObjects* keep, fz_context* ctx, pdf_document* doc) {
    keep->ctx = ctx;
    keep->doc = doc;
    fz_set_warning_callback(ctx, note_unreadable, keep);
}

void copy_message(fz_context* ctx, char* out) {
    const char* m = fz_caught_message(ctx);
    std::snprintf(out, kMessageBuffer, "%s", m ? m : "unknown error");
}

bool mentions(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

bool mentions_encryption(const char* message) { return mentions(message, "crypt") || mentions(message, "ncryption"); }

void open_file(fz_context* ctx, std::span<const std::uint8_t> bytes, const char* password, OpenedFile* run) {
    static const unsigned char kEmpty = 0;  // the interpreter wants an address even for no bytes
    const unsigned char* data = bytes.empty() ? &kEmpty : bytes.data();
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    fz_var(stm);
    fz_var(doc);
    if (bytes.size() > kMaxInterpretedFile) {
        run->failed = true;
        std::snprintf(run->message, kMessageBuffer, "%s", too_large_text(bytes.size()).c_str());
        return;
    }
    fz_try(ctx) {
        stm = fz_open_memory(ctx, data, bytes.size());
        doc = pdf_open_document_with_stream(ctx, stm);
        run->needs_password = pdf_needs_password(ctx, doc) != 0;
        if (run->needs_password) run->authenticated = password && pdf_authenticate_password(ctx, doc, password);
        if (run->authenticated) {
            run->version = pdf_version(ctx, doc);
            run->pages = pdf_count_pages(ctx, doc);
        }
    }
    fz_always(ctx) { fz_drop_stream(ctx, stm); }
    fz_catch(ctx) {
        run->failed = true;
        copy_message(ctx, run->message);
    }
    run->doc = doc;
}

fz_context* new_interpreter_context(InterpreterMemory* memory, const fz_locks_context* locks, std::size_t store) {
    const fz_alloc_context alloc{memory, limited_malloc, limited_realloc, limited_free};
    fz_context* ctx = fz_new_context(&alloc, locks, store);
    if (!locks) memory->ctx = ctx;
    return ctx;
}

void mark_read_objects(fz_context* ctx, pdf_document* doc) {
    fz_try(ctx) { pdf_mark_xref(ctx, doc); }
    fz_catch(ctx) {}
}

void clear_read_objects(fz_context* ctx, pdf_document* doc) {
    fz_try(ctx) { pdf_clear_xref_to_mark(ctx, doc); }
    fz_catch(ctx) {}
}

namespace {

// The values of `obj` (itself and what it holds directly, not what it refers to), counted up to
// just past `limit`.
std::size_t object_nodes(fz_context* ctx, pdf_obj* obj, std::size_t limit, int depth = 0) {
    constexpr int kDeepest = 32;
    std::size_t nodes = 1;
    if (!obj || pdf_is_indirect(ctx, obj)) return nodes;
    const bool dict = pdf_is_dict(ctx, obj);
    if (!dict && !pdf_is_array(ctx, obj)) return nodes;
    if (depth >= kDeepest) return limit + 1;
    const int n = dict ? pdf_dict_len(ctx, obj) : pdf_array_len(ctx, obj);
    for (int i = 0; i < n && nodes <= limit; ++i) {
        if (dict) ++nodes;  // the key
        nodes += object_nodes(ctx, dict ? pdf_dict_get_val(ctx, obj, i) : pdf_array_get(ctx, obj, i),
                              limit - std::min(nodes, limit), depth + 1);
    }
    return nodes;
}

}  // namespace

void clear_read_objects(fz_context* ctx, pdf_document* doc, ReadAgain& again) {
    try {
        const auto objects = static_cast<std::size_t>(std::max(pdf_xref_len(ctx, doc), 0));
        if (again.dropped.size() < objects) again.dropped.resize(objects);
    } catch (...) {
        clear_read_objects(ctx, doc);
        return;
    }
    // As pdf_clear_xref_to_mark, keeping what is read again
    fz_try(ctx) {
        for (int x = 0; x < doc->num_xref_sections; ++x)
            for (pdf_xref_subsec* sub = doc->xref_sections[x].subsec; sub; sub = sub->next)
                for (int e = 0; e < sub->len; ++e) {
                    pdf_xref_entry& entry = sub->table[e];
                    if (!entry.obj || entry.stm_buf || entry.marked || pdf_obj_refs(ctx, entry.obj) != 1) continue;
                    const auto num = static_cast<std::size_t>(sub->start) + static_cast<std::size_t>(e);
                    const bool known = num < again.dropped.size();
                    if (known && again.dropped[num] && again.nodes < kReadAgainNodes) {
                        const std::size_t room = kReadAgainNodes - again.nodes;
                        if (const std::size_t nodes = object_nodes(ctx, entry.obj, room); nodes <= room) {
                            entry.marked = 1;
                            again.nodes += nodes;
                            continue;
                        }
                    }
                    if (known) again.dropped[num] = true;
                    pdf_drop_obj(ctx, entry.obj);
                    entry.obj = nullptr;
                }
    }
    fz_catch(ctx) {}
}

namespace {

struct NotedFontObjects {
    pdf_document* doc = nullptr;
    std::vector<int> numbers;
};
thread_local NotedFontObjects noted_font_objects;

// `value` as the font's load left it: a direct object as it is, an indirect one only when loaded
// (noted then). Never reads an object. Only for entries every load of such a font looks up.
pdf_obj* noted_value(fz_context* ctx, pdf_document* doc, pdf_obj* value) {
    if (!value || !pdf_is_indirect(ctx, value)) return value;
    const int num = pdf_to_num(ctx, value);
    if (num <= 0 || num >= pdf_xref_len(ctx, doc)) return nullptr;
    pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, num);
    if (!e || !e->obj) return nullptr;
    // Nothing may throw through the interpreter's frames: unnoted, the object stays
    try {
        noted_font_objects.numbers.push_back(num);
    } catch (...) {
    }
    return e->obj;
}

void note_descriptor(fz_context* ctx, pdf_document* doc, pdf_obj* font) {
    pdf_obj* descriptor = noted_value(ctx, doc, pdf_dict_get(ctx, font, PDF_NAME(FontDescriptor)));
    if (!pdf_is_dict(ctx, descriptor)) return;
    // The program the interpreter reads: the first of these the descriptor has
    for (pdf_obj* key : {PDF_NAME(FontFile), PDF_NAME(FontFile2), PDF_NAME(FontFile3)})
        if (pdf_obj* program = pdf_dict_get(ctx, descriptor, key)) {
            noted_value(ctx, doc, program);
            break;
        }
}

}  // namespace

void note_font_objects(fz_context* ctx, pdf_document* doc, pdf_obj* font) {
    fz_try(ctx) {
        if (noted_font_objects.doc != doc) {
            noted_font_objects.numbers.clear();
            noted_font_objects.doc = doc;
        }
        font = pdf_resolve_indirect(ctx, font);
        if (pdf_is_dict(ctx, font)) {
            for (pdf_obj* key : {PDF_NAME(Widths), PDF_NAME(ToUnicode)}) noted_value(ctx, doc, pdf_dict_get(ctx, font, key));
            pdf_obj* encoding = noted_value(ctx, doc, pdf_dict_get(ctx, font, PDF_NAME(Encoding)));
            if (pdf_is_dict(ctx, encoding)) noted_value(ctx, doc, pdf_dict_get(ctx, encoding, PDF_NAME(Differences)));
            note_descriptor(ctx, doc, font);
            pdf_obj* descendants = noted_value(ctx, doc, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)));
            const int count = std::min(pdf_array_len(ctx, descendants), 1);  // the interpreter reads the first
            for (int i = 0; i < count; ++i) {
                pdf_obj* cid_font = noted_value(ctx, doc, pdf_array_get(ctx, descendants, i));
                if (!pdf_is_dict(ctx, cid_font)) continue;
                for (pdf_obj* key : {PDF_NAME(W), PDF_NAME(CIDSystemInfo)})
                    noted_value(ctx, doc, pdf_dict_get(ctx, cid_font, key));
                note_descriptor(ctx, doc, cid_font);
            }
        }
    }
    fz_catch(ctx) {}
}

void drop_noted_font_objects(fz_context* ctx, pdf_document* doc) {
    NotedFontObjects& noted = noted_font_objects;
    if (noted.doc == doc) {
        fz_try(ctx) {
            const int objects = pdf_xref_len(ctx, doc);
            for (const int num : noted.numbers) {
                if (num <= 0 || num >= objects) continue;
                pdf_xref_entry* e = pdf_get_xref_entry(ctx, doc, num);
                // Read alone, held by nothing but the table, and not kept from the file's opening
                if (e && e->obj && e->type == 'n' && !e->stm_buf && !e->marked && pdf_obj_refs(ctx, e->obj) == 1) {
                    pdf_drop_obj(ctx, e->obj);
                    e->obj = nullptr;
                }
            }
        }
        fz_catch(ctx) {}
    }
    noted.numbers.clear();
    noted.doc = nullptr;
}

std::uint64_t watch_deadline(MonoTime deadline, int* abort, std::atomic<bool>* fired) {
    if (deadline <= std::chrono::steady_clock::now()) {
        fired->store(true, std::memory_order_release);
        __atomic_store_n(abort, 1, __ATOMIC_RELAXED);
        return 0;
    }
    Watchdog& w = watchdog();
    std::lock_guard lock(w.m);
    if (!w.started) {
        try {
            std::thread([&w] {
                pthread_setname_np(pthread_self(), "qw-page-deadline");
                w.run();
            }).detach();
        } catch (...) {
            return 0;
        }
        w.started = true;
    }
    // The thread sleeps until the earliest deadline: only a new earliest one needs to wake it.
    const bool earliest =
        std::ranges::none_of(w.watches, [&](const auto& watch) { return watch.second.deadline <= deadline; });
    const std::uint64_t id = w.next_id++;
    w.watches.emplace(id, Watchdog::Watch{deadline, abort, fired});
    if (earliest) w.wake.notify_one();
    return id;
}

void cancel_watch(std::uint64_t id) {
    if (id == 0) return;
    Watchdog& w = watchdog();
    std::lock_guard lock(w.m);
    w.watches.erase(id);
}

}  // namespace qw::render::detail
