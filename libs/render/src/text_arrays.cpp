// Kerned text arrays read without an object for each item. The interpreter fills a text array
// (TJ) with a new heap object for every string and number, shows it and frees them all: on a
// manual set in kerned lines that was a fifth of page text's instructions. While page text runs a
// page, a string goes into one buffer beside its array (a null stands in for it there), a number
// is one object shared by every array that holds the same value, and the run processor's TJ shows
// the strings from the buffer, one by one, as the interpreter's own TJ would.
#include "text_arrays.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/pdf.h>
}

extern "C" void __real_pdf_array_push_string(fz_context* ctx, pdf_obj* array, const char* x, size_t n);
extern "C" void __real_pdf_array_push_int(fz_context* ctx, pdf_obj* array, int64_t x);
extern "C" void __real_pdf_array_push_real(fz_context* ctx, pdf_obj* array, double x);
extern "C" pdf_obj* __real_pdf_new_array(fz_context* ctx, pdf_document* doc, int initialcap);
extern "C" pdf_processor* __real_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm, const char* usage,
                                                       pdf_gstate* gstate, fz_default_colorspaces* default_cs,
                                                       fz_cookie* cookie);

namespace qw::render::detail {
namespace {

enum Item { kString, kInt, kReal, kArray, kItems };

// Where the interpreter's calls that fill a text array return to, one for each kind of item,
// found once by reading a small text array: the same functions called from anywhere else (an
// appearance being built, an object being parsed) make their objects as before.
std::array<std::atomic<void*>, kItems> fill_sites{};
std::once_flag calibration;
thread_local bool calibrating = false;

using ShowArray = void (*)(fz_context*, pdf_processor*, pdf_obj*);
using ShowString = void (*)(fz_context*, pdf_processor*, char*, size_t);
std::atomic<ShowArray> interpreter_show_array{nullptr};
std::atomic<ShowString> interpreter_show_string{nullptr};

// An object counts its holders in 16 bits: the shared numbers held at once stay far below that.
constexpr std::uint32_t kMaxSharedNumbers = 16384;
constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 30;  // offsets and lengths stay 32-bit
constexpr std::size_t kNumberSlots = 512;                    // a page's distinct kerns fit
constexpr std::size_t kMaxRecords = 4096;  // arrays held at once: one for each nested content stream
constexpr std::size_t kKeptRoom = std::size_t{1} << 20;  // a thread keeps this much room between pages
// A text array starts with room for this many items instead of 4: grown by halves, a kerned line
// spent a third of its filling in reallocations.
constexpr int kTextArrayRoom = 64;

struct Record {
    pdf_obj* array;        // held, so its address is not taken by another while recorded
    std::uint32_t first;   // its first string in State::spans
    std::uint32_t count;   // its strings
    std::uint32_t shared;  // its shared numbers
};

struct Number {
    std::uint64_t key = 0;
    pdf_obj* obj = nullptr;  // held
};

using Numbers = std::array<Number, kNumberSlots>;
struct SharedNumbers {
    Numbers ints{};
    Numbers reals{};
};

struct State {
    fz_context* ctx = nullptr;  // while page text runs a page on this thread, which has `numbers` then
    std::vector<Record> records;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // offset and length in bytes
    std::string bytes;
    // Made at the thread's first page: in place, its 16 KB were cleared at the start of every
    // thread of the process, the report's helpers among them, four page faults each.
    std::unique_ptr<SharedNumbers> numbers;
    std::uint32_t shared = 0;  // numbers from the tables that the recorded arrays hold
    pdf_obj* one = nullptr;    // a one-item array through which a number is shown
};

thread_local State state;

// Room for one more without a throw later; growth doubles (reserve alone would grow by one).
template <typename T>
bool room_for_one(std::vector<T>& v) {
    if (v.size() < v.capacity()) return true;
    try {
        v.reserve(v.empty() ? 16 : v.size() * 2);
    } catch (...) {
        return false;
    }
    return true;
}

void release_last(fz_context* ctx, State& s) {
    const Record r = s.records.back();
    s.records.pop_back();
    const std::size_t end = r.first == 0 ? 0 : s.spans[r.first - 1].first + s.spans[r.first - 1].second;
    s.spans.resize(r.first);
    s.bytes.resize(end);
    s.shared -= r.shared;
    pdf_drop_obj(ctx, r.array);
}

// The record of the array being filled, begun with its first kept item; none when it cannot be
// kept. A recorded array only this state still holds has been dropped by the interpreter.
Record* record_for(fz_context* ctx, State& s, pdf_obj* array) {
    if (!s.records.empty() && s.records.back().array == array) return &s.records.back();
    while (!s.records.empty() && pdf_obj_refs(ctx, s.records.back().array) <= 1) release_last(ctx, s);
    if (s.records.size() >= kMaxRecords || !room_for_one(s.records)) return nullptr;
    s.records.push_back({pdf_keep_obj(ctx, array), static_cast<std::uint32_t>(s.spans.size()), 0, 0});
    return &s.records.back();
}

bool keep_string(fz_context* ctx, pdf_obj* array, const char* x, std::size_t n) {
    State& s = state;
    if (s.ctx != ctx || n > kMaxKeptBytes - s.bytes.size()) return false;
    if (!record_for(ctx, s, array) || !room_for_one(s.spans)) return false;
    const std::size_t offset = s.bytes.size();
    try {
        s.bytes.reserve(offset + n);  // the string grows by doubling
    } catch (...) {
        return false;
    }
    pdf_array_push(ctx, array, PDF_NULL);  // may throw: nothing is kept yet
    s.spans.emplace_back(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(n));
    s.bytes.append(x, n);
    ++s.records.back().count;
    return true;
}

template <typename Make>
bool keep_number(fz_context* ctx, pdf_obj* array, Numbers SharedNumbers::*which, std::uint64_t key, Make make) {
    State& s = state;
    if (s.ctx != ctx || s.shared >= kMaxSharedNumbers) return false;
    if (!record_for(ctx, s, array)) return false;
    Number& slot = ((*s.numbers).*which)[(key * 0x9E3779B97F4A7C15ull) >> 55];  // 512 slots
    if (!slot.obj || slot.key != key) {
        pdf_obj* made = make();  // may throw: the slot is unchanged
        pdf_drop_obj(ctx, slot.obj);
        slot = {key, made};
    }
    pdf_array_push(ctx, array, slot.obj);
    ++s.shared;
    ++s.records.back().shared;
    return true;
}

// The interpreter's TJ for each piece: a string as its Tj shows it, a number through a
// one-item array.
void show_items(fz_context* ctx, pdf_processor* proc, pdf_obj* array, const Record& rec, char** heap) {
    State& s = state;
    const ShowArray show_array = interpreter_show_array.load(std::memory_order_relaxed);
    const ShowString show_string = interpreter_show_string.load(std::memory_order_relaxed);
    char local[256];
    const int n = pdf_array_len(ctx, array);
    std::uint32_t k = 0;
    for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, array, i);
        if (item == PDF_NULL) {
            if (k == rec.count) continue;
            const std::pair<std::uint32_t, std::uint32_t> span = s.spans[rec.first + k++];
            // Copied out: content run while it shows (a pattern, a Type 3 glyph) adds its own
            // arrays' strings to the buffer
            char* text = local;
            if (span.second > sizeof local) {
                fz_free(ctx, *heap);
                *heap = nullptr;
                *heap = static_cast<char*>(fz_malloc(ctx, span.second));
                text = *heap;
            }
            std::memcpy(text, s.bytes.data() + span.first, span.second);
            show_string(ctx, proc, text, span.second);
        } else if (pdf_is_string(ctx, item)) {
            show_string(ctx, proc, pdf_to_str_buf(ctx, item), pdf_to_str_len(ctx, item));
        } else {
            if (!s.one) {
                s.one = pdf_new_array(ctx, pdf_get_bound_document(ctx, array), 1);
                pdf_array_push(ctx, s.one, PDF_NULL);
            }
            pdf_array_put(ctx, s.one, 0, item);
            show_array(ctx, proc, s.one);
        }
    }
}

// Shows the array of record `at`, then releases that record and those made after it, whatever
// happens.
void show_recorded(fz_context* ctx, pdf_processor* proc, pdf_obj* array, std::size_t at) {
    const Record rec = state.records[at];
    char* heap = nullptr;
    fz_var(heap);
    fz_try(ctx) show_items(ctx, proc, array, rec, &heap);
    fz_always(ctx) {
        fz_free(ctx, heap);
        while (state.records.size() > at) release_last(ctx, state);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

void show_text_array(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
    State& s = state;
    std::size_t at = s.ctx == ctx ? s.records.size() : 0;
    while (at > 0 && s.records[at - 1].array != array) --at;
    if (at == 0) return interpreter_show_array.load(std::memory_order_relaxed)(ctx, proc, array);
    show_recorded(ctx, proc, array, at - 1);
}

void note_site(Item item, void* from) { fill_sites[item].store(from, std::memory_order_relaxed); }

void* site(Item item) { return fill_sites[item].load(std::memory_order_relaxed); }

// Reads a text array of a string, a whole number and a real one on a context of its own and
// notes where each fill returns to. Where any is not seen, none is used.
void calibrate() noexcept {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) return;
    pdf_document* doc = nullptr;
    pdf_processor* proc = nullptr;
    fz_buffer* content = nullptr;
    fz_var(doc);
    fz_var(proc);
    fz_var(content);
    fz_try(ctx) {
        static const char kContent[] = "BT [(a) 1 0.5] TJ ET";
        doc = pdf_create_document(ctx);
        proc = static_cast<pdf_processor*>(pdf_new_processor(ctx, sizeof(pdf_processor)));
        content = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(kContent),
                                                 sizeof kContent - 1);
        calibrating = true;
        pdf_process_glyph(ctx, proc, doc, nullptr, content);
    }
    fz_always(ctx) {
        calibrating = false;
        fz_drop_buffer(ctx, content);
        pdf_drop_processor(ctx, proc);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) { note_site(kString, nullptr); }
    fz_drop_context(ctx);
    if (!site(kString) || !site(kInt) || !site(kReal) || !site(kArray))
        for (int i = 0; i < kItems; ++i) note_site(static_cast<Item>(i), nullptr);
}

}  // namespace

void begin_text_arrays(fz_context* ctx) noexcept {
    try {
        std::call_once(calibration, calibrate);
    } catch (...) {
        return;
    }
    State& s = state;
    s.ctx = nullptr;
    if (!site(kString)) return;
    if (!s.numbers) {
        try {
            s.numbers = std::make_unique<SharedNumbers>();
        } catch (...) {
            return;  // the interpreter's own objects, as before calibration
        }
    }
    s.ctx = ctx;
}

void end_text_arrays(fz_context* ctx) noexcept {
    State& s = state;
    if (s.ctx == ctx && ctx) {
        while (!s.records.empty()) release_last(ctx, s);
        for (Numbers* table : {&s.numbers->ints, &s.numbers->reals})
            for (Number& n : *table) {
                pdf_drop_obj(ctx, n.obj);
                n = Number{};
            }
        pdf_drop_obj(ctx, s.one);
        s.one = nullptr;
    }
    // A page of huge strings leaves no huge buffer behind on its thread
    if (s.bytes.capacity() > kKeptRoom) std::string().swap(s.bytes);
    if (s.spans.capacity() * sizeof s.spans[0] > kKeptRoom) decltype(s.spans)().swap(s.spans);
    if (s.records.capacity() * sizeof s.records[0] > kKeptRoom) decltype(s.records)().swap(s.records);
    s.ctx = nullptr;
}

}  // namespace qw::render::detail

extern "C" void __wrap_pdf_array_push_string(fz_context* ctx, pdf_obj* array, const char* x, size_t n) {
    using namespace qw::render::detail;
    void* const from = __builtin_return_address(0);
    if (calibrating) note_site(kString, from);
    else if (from == site(kString) && keep_string(ctx, array, x, n)) return;
    __real_pdf_array_push_string(ctx, array, x, n);
}

extern "C" void __wrap_pdf_array_push_int(fz_context* ctx, pdf_obj* array, int64_t x) {
    using namespace qw::render::detail;
    void* const from = __builtin_return_address(0);
    if (calibrating) note_site(kInt, from);
    else if (from == site(kInt) &&
             keep_number(ctx, array, &SharedNumbers::ints, static_cast<std::uint64_t>(x), [&] { return pdf_new_int(ctx, x); }))
        return;
    __real_pdf_array_push_int(ctx, array, x);
}

extern "C" void __wrap_pdf_array_push_real(fz_context* ctx, pdf_obj* array, double x) {
    using namespace qw::render::detail;
    void* const from = __builtin_return_address(0);
    const float f = static_cast<float>(x);  // the interpreter's real objects are 32-bit
    if (calibrating) note_site(kReal, from);
    else if (from == site(kReal) &&
             keep_number(ctx, array, &SharedNumbers::reals, std::bit_cast<std::uint32_t>(f), [&] { return pdf_new_real(ctx, f); }))
        return;
    __real_pdf_array_push_real(ctx, array, x);
}

extern "C" pdf_obj* __wrap_pdf_new_array(fz_context* ctx, pdf_document* doc, int initialcap) {
    using namespace qw::render::detail;
    void* const from = __builtin_return_address(0);
    if (calibrating) note_site(kArray, from);
    else if (from == site(kArray) && state.ctx == ctx && initialcap < kTextArrayRoom) initialcap = kTextArrayRoom;
    return __real_pdf_new_array(ctx, doc, initialcap);
}

// A run processor made while page text runs a page shows text arrays through show_text_array.
extern "C" pdf_processor* __wrap_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm,
                                                      const char* usage, pdf_gstate* gstate,
                                                      fz_default_colorspaces* default_cs, fz_cookie* cookie) {
    using namespace qw::render::detail;
    pdf_processor* proc = __real_pdf_new_run_processor(ctx, dev, ctm, usage, gstate, default_cs, cookie);
    if (proc && ctx && state.ctx == ctx && proc->op_TJ && proc->op_Tj && proc->op_TJ != show_text_array) {
        interpreter_show_array.store(proc->op_TJ, std::memory_order_relaxed);
        interpreter_show_string.store(proc->op_Tj, std::memory_order_relaxed);
        proc->op_TJ = show_text_array;
    }
    return proc;
}
