/*
 * Reads, caches and edits the numbered objects of a PDF document. A read looks in the overlay of
 * edits first, then in the object cache, and then parses the file where the cross-reference index
 * points, or inside a decoded object stream. Edited objects go into the overlay, which hides the
 * file's own. Loading can recurse, because a stream's /Length or the object stream around an
 * object may need a load of its own, so per-thread state stops cycles. Failed reads end up as
 * warnings, or are merely counted while quiet reads are on.
 */
#include "quirewell/cos/document.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "document_internal.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/crypt/security.hpp"

namespace qw::cos {

namespace detail {

namespace {

// Per-thread load state: the numbers being loaded and what /Length lookups found.
struct ThreadState {
    // Innermost load last. A number that is already here means a cycle, and the length is capped
    // by kMaxLoadNesting.
    std::vector<std::uint32_t> stack;
    // A failed lookup is kept too, as nullopt, so that a bad /Length is not tried again within the
    // same load.
    std::unordered_map<std::uint32_t, std::optional<std::int64_t>> length_memo;
};

thread_local ThreadState t_state;

}  // namespace

// Built on first use, so a file whose offsets are all good does not pay for the scan. Threads that
// ask together wait for one build.
const HeaderIndex& FileData::header_index() const {
    std::call_once(index_once, [this] { index = build_header_index(span()); });
    return index;
}

// Marks the windows of 2^kWindowShift bytes that a read touched, and lets the mapped pages go once
// kResidentWindows of them are marked. Bytes that are not mapped, empty reads and offsets past the
// end are ignored.
void FileData::note_read(std::uint64_t offset, std::uint64_t size) const {
    if (!bytes || !bytes->mapped() || size == 0 || offset >= bytes->size()) return;
    std::call_once(windows_once, [this] {
        // The bits needed are the last byte's window number plus one, rounded up to words: 130
        // windows give 129 / 64 + 1 = 3 words. The size is at least 1 here, since offset lies
        // below it.
        const std::size_t words = ((bytes->size() - 1) >> kWindowShift) / 64 + 1;
        windows.reset(new (std::nothrow) std::atomic<std::uint64_t>[words]());
        if (windows) window_words = words;
    });
    if (!windows) return;  // no memory for the bits: the pages stay
    // Cutting the size to the bytes left keeps the sum from overflowing and the window inside the
    // array. The -1 names the last byte read, so a read that ends exactly on a window's edge does
    // not mark the next one.
    const std::uint64_t last = (offset + std::min<std::uint64_t>(size, bytes->size() - offset) - 1) >> kWindowShift;
    for (std::uint64_t w = offset >> kWindowShift; w <= last; ++w) {
        const std::uint64_t bit = std::uint64_t{1} << (w % 64);
        // fetch_or gives the word as it was before: a bit that was already set means the window
        // has been counted, so reading it again does not move the count.
        if (windows[w / 64].fetch_or(bit, std::memory_order_relaxed) & bit) continue;
        if (marked.fetch_add(1, std::memory_order_relaxed) + 1 < kResidentWindows) continue;
        // Whichever read finds the budget met takes the count back to nought and lets go: the read
        // that met it may be held off its processor meanwhile, and the others must not read on
        // without a release (on two processors, the whole file came to stay mapped in some runs).
        if (marked.exchange(0, std::memory_order_relaxed) < kResidentWindows) continue;
        release_resident(*bytes);
        // Windows read since the release may lose their bit here and count again when read
        // again: a release then comes early, never late.
        for (std::size_t i = 0; i < window_words; ++i) windows[i].store(0, std::memory_order_relaxed);
    }
}

// Positions where "N G obj" could start with N written without leading zeros and followed by a
// space, the only places the fallback search can accept.
HeaderIndex build_header_index(std::span<const std::uint8_t> d) {
    // Positions are added in file order, which search_object() relies on when it walks them from
    // the back to try the last definition first.
    HeaderIndex index;
    const std::size_t n = d.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = d[i];
        if (c < '0' || c > '9') continue;
        if (i > 0 && !is_whitespace(d[i - 1])) {
            // Skip the rest of this digit run: no match can start inside it.
            while (i + 1 < n && d[i + 1] >= '0' && d[i + 1] <= '9') ++i;
            continue;
        }
        std::size_t j = i;
        std::uint64_t value = 0;
        bool overflow = false;
        while (j < n && d[j] >= '0' && d[j] <= '9') {
            value = value * 10 + (d[j] - '0');
            // The flag stays set once the value has passed 32 bits, so a very long run of digits
            // that wraps the 64-bit value is still refused.
            if (value > 0xFFFFFFFFull) overflow = true;
            ++j;
        }
        std::size_t run_end = j;
        // A lone "0" passes, while "007" is refused.
        bool leading_zero = c == '0' && run_end - i > 1;
        if (overflow || leading_zero || j >= n || d[j] != ' ') {
            i = run_end - 1;
            continue;
        }
        // The generation is checked for its form alone: an optional plus sign, at least one digit,
        // then the end or a byte that is not regular. Its value is not kept, as the candidates are
        // parsed in full later.
        Lexer lx(d, j);
        lx.skip_whitespace();
        std::size_t g0 = lx.pos;
        if (lx.peek() == '+') ++lx.pos;
        std::size_t digits_start = lx.pos;
        while (!lx.at_end() && lx.peek() >= '0' && lx.peek() <= '9') ++lx.pos;
        bool gen_ok = lx.pos > digits_start && (lx.at_end() || !is_regular(lx.peek()));
        (void)g0;
        if (gen_ok && lx.keyword("obj")) index[static_cast<std::uint32_t>(value)].push_back(i);
        // Goes back to the end of N and not past the generation, which may itself begin a header:
        // in "5 12 0 obj" the run "5" fails at the keyword, and "12" is then tried and accepted.
        i = run_end - 1;
    }
    return index;
}

// Estimates the memory an object tree holds, for the cache budgets and held_beyond(). References
// are not followed and count as their own size. `file` is the mapped or loaded file, whose bytes
// are not charged to the streams that point into it.
std::size_t approx_size(const Object& object, std::span<const std::uint8_t> file) {
    std::size_t n = sizeof(Object);
    switch (object.kind()) {
        case Object::Kind::String: return n + object.as_string()->bytes.capacity();
        case Object::Kind::Name: return n + object.as_name()->bytes.capacity();
        case Object::Kind::Array: {
            const Array& a = *object.as_array();
            // Adds the spare slots alone, because the recursive call counts sizeof(Object) for
            // every element in use: a capacity of 8 with 5 elements adds three slots here.
            n += (a.capacity() - a.size()) * sizeof(Object);
            for (const Object& e : a) n += approx_size(e, file);
            return n;
        }
        case Object::Kind::Dictionary:
        case Object::Kind::Stream: {
            // The value's own sizeof(Object) comes with the recursive call, so it is taken off the
            // entry's size to avoid counting it twice.
            for (const DictEntry& e : object.dict()->entries())
                n += sizeof(DictEntry) - sizeof(Object) + e.key.capacity() + approx_size(e.value, file);
            if (const Stream* s = object.as_stream()) {
                n += sizeof(Stream);  // kept out of line
                const auto d = s->bytes();
                // Data counts as the file's when it lies wholly inside the file's bytes. A stream
                // with a buffer of its own, such as a new one, is charged in full.
                const bool in_file = !d.empty() && !file.empty() && d.data() >= file.data() &&
                                     d.data() + d.size() <= file.data() + file.size();
                if (!in_file) n += d.size();
            }
            return n;
        }
        default: return n;
    }
}

}  // namespace detail

using detail::t_state;

namespace {

// Where object `n` starts in an object stream: at its index when the entry there names it, else
// wherever it is listed.
std::optional<std::size_t> offset_in_stream(const ObjectStream& s, std::uint32_t n, std::uint32_t index) {
    std::optional<std::uint64_t> offset;
    // If a number is listed twice, the index decides between the two. When the index does not fit,
    // the first listing wins.
    if (index < s.entries.size() && s.entries[index].first == n) {
        offset = s.entries[index].second;
    } else {
        for (const auto& [num, off] : s.entries)
            if (num == n) {
                offset = off;
                break;
            }
    }
    if (!offset) return std::nullopt;
    // An offset past the decoded data becomes its end, so a Lexer started there finds nothing to
    // read instead of reading outside the buffer.
    return static_cast<std::size_t>(std::min<std::uint64_t>(*offset, s.data->size()));
}

}  // namespace

// The shared parts start out empty but not null, so the reading methods can use them at once in a
// document that has no file.
Document::Document()
    : xref_(std::make_shared<const XrefIndex>()),
      revisions_(std::make_shared<const std::vector<Revision>>()),
      file_(std::make_shared<detail::FileData>()),
      cache_(std::make_shared<detail::ObjectCache>()),
      stream_cache_(std::make_shared<detail::StreamCache>()),
      packed_cache_(std::make_shared<detail::PackedCache>()),
      warnings_(std::make_shared<detail::WarningLog>()) {}

// Builds an empty page tree and the catalog that names it. The page tree goes first because the
// catalog needs its number.
Document Document::new_document() {
    Document doc;
    std::uint32_t pages = doc.add_dictionary(
        Dictionary{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}});
    std::uint32_t catalog =
        doc.add_dictionary(Dictionary{{"Type", Object::name("Catalog")}, {"Pages", Object(ObjectId{pages, 0})}});
    doc.trailer_.set("Root", Object(ObjectId{catalog, 0}));
    doc.warnings_->report_reads();
    return doc;
}

// Null means that failures are logged. Otherwise it points at the counter of the innermost
// QuietReads on this thread.
thread_local std::size_t* detail::t_quiet_failures = nullptr;

QuietReads::QuietReads() : outer_(detail::t_quiet_failures) { detail::t_quiet_failures = &failures_; }

// Hands its failures on to the scope around it, so an outer scope with 2 of its own and 3 from a
// nested one ends at 5. Scopes must end in the reverse order of their start, or the saved pointer
// would name a dead counter.
QuietReads::~QuietReads() {
    detail::t_quiet_failures = outer_;
    if (outer_) *outer_ += failures_;
}

// Clears the pointer for its lifetime, so failures inside a quiet scope are logged again and do
// not reach that scope's count.
LoudReads::LoudReads() : quiet_(std::exchange(detail::t_quiet_failures, nullptr)) {}

LoudReads::~LoudReads() { detail::t_quiet_failures = quiet_; }

std::vector<std::string> Document::warnings() const { return warnings_->lines(); }

void Document::warn(std::string text) const { warnings_->add(std::move(text)); }

// Inside a quiet scope the text is dropped and just the count goes up, whereas warn() logs even
// there.
void Document::note_damage(std::string text) const {
    if (std::size_t* quiet = detail::t_quiet_failures) {
        ++*quiet;
        return;
    }
    warnings_->add_once(std::move(text));
}

void Document::set_trailer_entry(BytesView key, Object value) { trailer_.set(key, std::move(value)); }

void Document::remove_trailer_entry(BytesView key) {
    if (key != "Encrypt") {
        trailer_.remove(key);
        return;
    }
    // /Encrypt is tied to the handlers that read and write the document, so it goes through
    // remove_encryption(), even if the trailer lacks the key but a handler is still set. With
    // neither there is nothing to do.
    if (trailer_.contains_key("Encrypt") || read_handler_ || write_handler_) remove_encryption();
}

const SharedBytes& Document::bytes() const { return file_->bytes; }

// Adds up the memory this document holds and `other` does not share. Sharing is judged by
// identity, not by content: two equal trees built apart count in full. The caches are left out.
std::size_t Document::held_beyond(const Document& other) const {
    std::size_t held = 0;
    if (file_->bytes && file_->bytes != other.file_->bytes) held += file_->bytes->size();
    overlay_.for_each([&](std::uint32_t number, const OverlaySlot& slot) {
        const OverlaySlot* theirs = other.overlay_.find(number);
        if (slot.object) {
            if (!theirs || theirs->object != slot.object) held += detail::approx_size(*slot.object, data());
        } else if (slot.packed) {
            if (!theirs || !theirs->packed.same(slot.packed)) held += slot.packed.size();
        }
    });
    return held;
}
std::span<const std::uint8_t> Document::data() const { return file_->span(); }

// Makes new caches instead of emptying the old ones, so whoever shares the old ones keeps them,
// and carries the budgets over. The packed cache can stay, since unpacked() checks every hit
// against the packed form it came from.
void Document::reset_caches() {
    cache_ = std::make_shared<detail::ObjectCache>(cache_ ? cache_->budget() : detail::kObjectCacheBudget);
    stream_cache_ = std::make_shared<detail::StreamCache>(stream_cache_ ? stream_cache_->budget() : detail::kStreamCacheBudget);
}

// Each of the three caches gets the whole amount: a budget of 10 MB lets them hold about 30 MB
// together.
void Document::set_cache_budget(std::size_t bytes) const {
    cache_->set_budget(bytes);
    stream_cache_->set_budget(bytes);
    packed_cache_->set_budget(bytes);
}

std::size_t Document::cached_bytes() const { return cache_->bytes() + stream_cache_->bytes(); }

// Any overlay slot counts, even that of a deleted object, because it is answered without reading
// the file.
bool Document::is_cached(std::uint32_t number) const { return overlay_.find(number) || cache_->find(number); }

// The overlay must be asked first, or an edited object would still be read in its old form from
// the cache or the file. A deleted object reads as null and is no error.
Result<ObjectRef> Document::try_get(std::uint32_t n) const {
    if (const OverlaySlot* slot = overlay_.find(n)) {
        if (slot->kind == OverlaySlot::Kind::Stored) return slot->object ? slot->object : unpacked(n, slot->packed);
        return std::make_shared<const Object>();
    }
    if (auto cached = cache_->find(n)) return cached;
    return load(n, true);
}

// Wraps load_uncached() with the cycle check, the reporting of failures and the caching. With
// `keep` false the result stays out of the cache, so that take() can be its sole holder.
Result<ObjectRef> Document::load(std::uint32_t n, bool keep) const {
    // A number known to be missing fails at once, without another search of the file or another
    // warning.
    if (cache_->is_missing(n)) return std::unexpected(Error::missing_object(n));
    auto& st = t_state;
    // If stream 7 has its /Length in object 8, and 8 is a stream with its /Length in 7, the second
    // load of 7 finds it on the stack and fails instead of recursing without end.
    if (st.stack.size() >= kMaxLoadNesting || std::find(st.stack.begin(), st.stack.end(), n) != st.stack.end())
        return std::unexpected(Error::syntax(fmt::format("reference cycle while loading object {}", n), 0));
    st.stack.push_back(n);
    auto result = load_uncached(n);
    // Popped before the result is looked at: from here on an empty stack tells that this was the
    // outermost load. The memo is cleared then, as a length that failed inside a cycle may be
    // readable in a later load.
    st.stack.pop_back();
    if (st.stack.empty()) st.length_memo.clear();
    if (!result) {
        // Only an attempt that started outside any other load: inside one, a /Length can fail for a
        // reference cycle that a fresh attempt would not meet.
        if (st.stack.empty() && detail::t_quiet_failures) {
            ++*detail::t_quiet_failures;
        } else if (st.stack.empty()) {
            // Marked only if the error names this very object. One about another, such as the
            // object stream it lies in, says nothing sure about this number. A quiet failure is
            // not marked either, so a later loud read still reports it.
            if (result.error().kind == Error::Kind::MissingObject && result.error().id.number == n)
                cache_->mark_missing(n);
            warnings_->object_failed(n, result.error());
        }
        return result;
    }
    if (keep) cache_->insert(n, *result, detail::approx_size(**result, data()));
    return result;
}

// The pointer handed out shares ownership of the whole cache entry while it points at the object
// inside, so it stays valid after the cache drops the entry. A hit counts only if it was made from
// the same packed form; after an overwrite the old tree is not returned.
ObjectRef Document::unpacked(std::uint32_t n, const PackedObject& packed) const {
    if (auto hit = packed_cache_->find(n); hit && hit->packed.same(packed)) return ObjectRef(hit, &hit->object);
    auto entry = std::make_shared<const detail::Unpacked>(detail::Unpacked{packed, packed.unpack()});
    ObjectRef object(entry, &entry->object);
    packed_cache_->insert(n, std::move(entry), detail::approx_size(*object, {}) + packed.size());
    return object;
}

ObjectRef Document::get(std::uint32_t number) const {
    auto r = try_get(number);
    if (r) return *r;
    return std::make_shared<const Object>();
}

// Goes past unpacked() for a packed object, so a single read does not push other entries out of
// the packed cache.
ObjectRef Document::get_once(std::uint32_t number) const {
    if (const OverlaySlot* slot = overlay_.find(number); slot && slot->is_packed()) return slot->value();
    return get(number);
}

// Gives the caller an object of its own to change: moved out if nobody else holds it, cloned
// otherwise. What the overlay holds is unpacked afresh or cloned, as it cannot be read again from
// the file.
Object Document::take(std::uint32_t number) const {
    if (const OverlaySlot* slot = overlay_.find(number); slot && slot->is_packed()) return slot->packed.unpack();
    // One not read yet is read for the caller alone: caching it only to let go of it at once
    // would cost more than the reading.
    if (!overlay_.find(number) && !cache_->find(number)) {
        auto read = load(number, false);
        if (!read) return Object();
        // One that reads as null is cached as get() caches it: it is no number free for a new object.
        if ((*read)->is_null()) {
            cache_->insert(number, *read, detail::approx_size(**read, data()));
            return Object();
        }
        // The cast is allowed because load_uncached() makes its objects non-const, and a count of
        // 1 shows that no one else can see the move.
        if (read->use_count() == 1) return std::move(const_cast<Object&>(**read));
        return (*read)->clone();
    }
    ObjectRef object = get(number);
    // Only the cache shares it: the cache lets go, and the object, never const itself, is moved.
    if (!overlay_.find(number) && cache_->release_if_sole(number, object))
        return std::move(const_cast<Object&>(*object));
    return object->clone();
}

void Document::collect_references(std::uint32_t number, std::vector<ObjectId>& out) const {
    if (const OverlaySlot* slot = overlay_.find(number); slot && slot->is_packed()) {
        slot->packed.collect_references(out);
        return;
    }
    get(number)->collect_references(out);
}

// Follows one reference and no more: if the object it names is a reference too, that is what comes
// back, unlike lookup(). A direct value is cloned, so the result does not depend on the argument's
// lifetime.
ObjectRef Document::resolve(const Object& object) const {
    if (auto r = object.as_reference()) return get(r->number);
    return std::make_shared<const Object>(object.clone());
}

Resolved Document::lookup(const Object& value) const { return lookup(value, Resolved()); }

Resolved Document::lookup(const Object* value) const { return value ? lookup(*value) : Resolved(); }

// Follows references to the first value that is not one, without copying. keep_ owns what object_
// points into: for a direct value that is the container's hold, passed on here. Without a
// container, the caller must keep `value` alive for as long as the result.
Resolved Document::lookup(const Object& value, const Resolved& container) const {
    Resolved out;
    out.object_ = &value;
    out.keep_ = container.keep_;
    for (std::uint32_t i = 0; out.object_->is_reference(); ++i) {
        // Ends loops such as 5 naming 6 and 6 naming 5. A chain of exactly kMaxReferenceChain
        // references still resolves; one more gives the empty result.
        if (i == kMaxReferenceChain) return Resolved();
        // The number is read before keep_ is replaced, since that may free the object in which the
        // reference stood.
        out.keep_ = get(out.object_->as_reference()->number);
        out.object_ = out.keep_.get();
    }
    return out;
}

Resolved Document::lookup(std::uint32_t number) const {
    Resolved out;
    out.keep_ = get(number);
    out.object_ = out.keep_.get();
    // `out` goes along as the container, so the object that holds the reference stays alive while
    // the reference is read.
    if (out.object_->is_reference()) return lookup(*out.object_, out);
    return out;
}

std::optional<ObjectId> Document::root_ref() const { return trailer_.get_reference("Root"); }

// The overlay wins, so a deleted number gives the raised generation set by delete_object().
// Objects in object streams have generation 0 by the PDF format, and an unknown number gives 0 as
// well.
std::uint16_t Document::generation_of(std::uint32_t n) const {
    if (const OverlaySlot* slot = overlay_.find(n)) return slot->generation;
    if (auto it = xref_->find(n); it != xref_->end()) {
        if (it->second.kind == XrefEntry::Kind::Compressed) return 0;
        return it->second.generation;
    }
    return 0;
}

// Merges the overlay and the index, both of which must come in ascending order, into one ascending
// list without duplicates. With 1, 2 and 4 in use in the file, 2 deleted and 3 and 6 stored in the
// overlay, the result is 1, 3, 4, 6.
std::vector<std::uint32_t> Document::object_numbers() const {
    std::vector<std::uint32_t> out;
    out.reserve(xref_->size() + overlay_.size());
    std::vector<std::pair<std::uint32_t, bool>> changed;  // number, stored
    changed.reserve(overlay_.size());
    overlay_.for_each([&](std::uint32_t n, const OverlaySlot& slot) {
        changed.emplace_back(n, slot.kind == OverlaySlot::Kind::Stored);
    });
    auto ov = changed.begin();
    auto emit_overlay_below = [&](std::uint64_t limit) {
        for (; ov != changed.end() && ov->first < limit; ++ov)
            if (ov->second) out.push_back(ov->first);
    };
    for (const auto& [num, entry] : *xref_) {
        emit_overlay_below(num);
        if (ov != changed.end() && ov->first == num) {
            if (ov->second) out.push_back(num);
            ++ov;
            continue;
        }
        if (entry.kind != XrefEntry::Kind::Free) out.push_back(num);
    }
    // The limit is 64 bits wide so that 2^32 lets even the highest number, 0xFFFFFFFF, through.
    emit_overlay_below(std::uint64_t{1} << 32);
    return out;
}

// What is parsed from the file is not const itself, so take() may move it out of the cache once
// nothing else holds it.
Result<ObjectRef> Document::load_uncached(std::uint32_t n) const {
    auto it = xref_->find(n);
    // In PDF a reference to an undefined or free object means null, so this is a result and not an
    // error.
    if (it == xref_->end() || it->second.kind == XrefEntry::Kind::Free) return std::make_shared<Object>();
    const XrefEntry& e = it->second;
    if (e.kind == XrefEntry::Kind::InUse) {
        auto obj = read_object_at(n);
        if (!obj) return std::unexpected(Error::missing_object(n));
        return std::make_shared<Object>(std::move(*obj));
    }
    // Nothing is decrypted on this path: the encryption covers the object stream as a whole, and
    // that was undone when the stream was loaded.
    auto os = object_stream(e.stream);
    if (!os) return std::unexpected(os.error());
    auto offset = offset_in_stream(**os, n, e.index);
    if (!offset) return std::unexpected(Error::missing_object(n));
    Lexer lx(*(*os)->data, *offset);
    auto obj = parse_object(lx);
    if (!obj) return std::unexpected(obj.error());
    if (lx.dropped) note_damage(fmt::format("object {}: left out what stood where a dictionary key must be", n));
    return std::make_shared<Object>(std::move(*obj));
}

// Parses the object again just to learn whether the lexer dropped anything. An object that is not
// in an object stream, or cannot be read, gives false.
bool Document::packed_read_leaves_out(std::uint32_t n) const {
    auto it = xref_->find(n);
    if (it == xref_->end() || it->second.kind != XrefEntry::Kind::Compressed) return false;
    auto os = object_stream(it->second.stream);
    auto offset = os ? offset_in_stream(**os, n, it->second.index) : std::nullopt;
    if (!offset) return false;
    Lexer lx(*(*os)->data, *offset);
    return parse_object(lx) && lx.dropped;
}

// Tries to build only the entries asked for. A cached object, or one read by get(), comes back
// whole, so callers must expect entries beyond `keys`. The partial object is not cached, because
// later readers would take it for the full one.
ObjectRef Document::get_keys(std::uint32_t n, std::span<const std::string_view> keys) const {
    if (const OverlaySlot* slot = overlay_.find(n)) {
        if (slot->is_packed())
            if (std::optional<Dictionary> entries = slot->packed.entries_among(keys))
                return std::make_shared<const Object>(std::move(*entries));
        return get(n);
    }
    if (auto cached = cache_->find(n)) return cached;
    auto it = xref_->find(n);
    if (it == xref_->end()) return get(n);
    const XrefEntry& e = it->second;
    std::optional<Object> out;
    if (e.kind == XrefEntry::Kind::InUse) {
        auto r = parse_indirect_object_keys(data(), e.offset, keys);
        file_->note_read(e.offset, detail::kObjectReadAhead);
        // Another number at the offset means that the entry is wrong. `out` then stays empty and
        // get() goes on to the shifted offset and the search.
        if (r && r->id.number == n) out = decrypt_loaded(std::move(r->object), n, r->id.generation);
    } else if (e.kind == XrefEntry::Kind::Compressed) {
        auto os = object_stream(e.stream);
        auto offset = os ? offset_in_stream(**os, n, e.index) : std::nullopt;
        if (offset) {
            Lexer lx(*(*os)->data, *offset);
            if (auto r = parse_object_keys(lx, keys)) out = std::move(*r);
        }
    }
    // Anything unusual is read the ordinary way, with its repairs and warnings.
    if (!out) return get(n);
    return std::make_shared<const Object>(std::move(*out));
}

// Runs a visitor over an object's bytes without building the object. `plain` gets the file offset
// and returns the id it found; `packed` gets a lexer placed inside the decoded object stream.
// False tells the caller to read the object the ordinary way. The number is compared after `plain`
// has run, so what a visitor gathered counts only if the answer is true.
template <class Plain, class Packed>
bool Document::read_in_place(std::uint32_t n, Plain plain, Packed packed) const {
    // Decrypting would build the strings anyway.
    if (read_handler_ || overlay_.find(n) || cache_->find(n)) return false;
    auto it = xref_->find(n);
    if (it == xref_->end()) return false;
    const XrefEntry& e = it->second;
    if (e.kind == XrefEntry::Kind::InUse) {
        const std::optional<ObjectId> id = plain(e.offset);
        file_->note_read(e.offset, detail::kObjectReadAhead);
        return id && id->number == n;
    }
    if (e.kind != XrefEntry::Kind::Compressed) return false;
    auto os = object_stream(e.stream);
    auto offset = os ? offset_in_stream(**os, n, e.index) : std::nullopt;
    if (!offset) return false;
    Lexer lx(*(*os)->data, *offset);
    return packed(lx);
}

bool Document::visit_arrays(std::uint32_t n, std::span<const std::string_view> keys, const ArrayItemVisit& visit) const {
    return read_in_place(
        n, [&](std::uint64_t offset) { return visit_indirect_dictionary_arrays(data(), offset, keys, visit); },
        [&](Lexer& lx) { return visit_dictionary_arrays(lx, keys, visit); });
}

bool Document::visit_references(std::uint32_t n, std::span<const std::string_view> keys,
                                const ReferenceEntryVisit& visit) const {
    return read_in_place(
        n, [&](std::uint64_t offset) { return visit_indirect_dictionary_references(data(), offset, keys, visit); },
        [&](Lexer& lx) { return visit_dictionary_references(lx, keys, visit); });
}

bool Document::visit_array(std::uint32_t n, const ArrayItemVisit& visit) const {
    return read_in_place(
        n, [&](std::uint64_t offset) { return visit_indirect_array_items(data(), offset, visit); },
        [&](Lexer& lx) { return visit_array_items(lx, visit); });
}

bool Document::visit_entries(std::uint32_t n, std::span<const std::string_view> keys, const EntryVisit& visit) const {
    return read_in_place(
        n, [&](std::uint64_t offset) { return visit_indirect_dictionary_entries(data(), offset, keys, visit); },
        [&](Lexer& lx) {
            const auto read = visit_dictionary_entries(lx, keys, visit);
            // The read must have worked and must also have answered true; either one failing sends
            // the caller to the ordinary way.
            return read && *read;
        });
}

// The encryption dictionary and what read_encrypt_reach_ lists are stored unencrypted, so
// decrypting them would garble them. Number and generation take part in the decryption, which is
// why callers pass the generation found in the object's header and not the one in the index.
Object Document::decrypt_loaded(Object object, std::uint32_t number, std::uint16_t generation) const {
    if (!read_handler_ || (read_encrypt_object_ && *read_encrypt_object_ == number)) return object;
    if (read_encrypt_reach_ && read_encrypt_reach_->contains(number)) return object;
    return crypt_object(object, *read_handler_, number, generation, true);
}

// Tries the listed offset, then the offset moved by header_offset_, and last the search through
// the file. `n` must have an entry in the index. If `from` is given, it receives the place and id
// that were really used.
std::optional<Object> Document::read_object_at(std::uint32_t n, IndirectHeader* from) const {
    const auto d = data();
    const std::uint64_t offset = xref_->at(n).offset;
    // This leads back into try_get(), so parsing one object may load another on the same thread;
    // the stack in load() keeps that from running in circles.
    LengthResolver by_length = [this](std::uint32_t num, std::uint16_t) { return resolve_length(num); };
    auto attempt = [&](std::uint64_t at) -> std::optional<Object> {
        auto r = parse_indirect_object(d, at, by_length, file_->bytes);
        file_->note_read(at, detail::kObjectReadAhead);
        if (!r || r->id.number != n) return std::nullopt;
        if (r->holds_xref_stream)
            note_damage(fmt::format("the data of stream object {} runs on past the cross-reference stream stored inside it", n));
        if (r->dropped) note_damage(fmt::format("object {}: left out what stood where a dictionary key must be", n));
        if (from) *from = {at, r->id};
        return decrypt_loaded(std::move(r->object), n, r->id.generation);
    };
    if (auto o = attempt(offset)) return o;
    if (header_offset_ != 0) {
        // Stops at the highest value instead of wrapping round to a low offset where some other
        // object could stand. With 20 bytes before the header, an offset of 100 is tried again at
        // 120.
        std::uint64_t shifted = offset > std::numeric_limits<std::uint64_t>::max() - header_offset_
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : offset + header_offset_;
        if (auto o = attempt(shifted)) return o;
    }
    return search_object(n, from);
}

// The index lists places that look like a header, so each is parsed until one holds up: with
// candidates at 100 and 900, the one at 900 is tried first and 100 is used if that fails. No
// length resolver is passed, so the search loads no other objects.
std::optional<Object> Document::search_object(std::uint32_t n, IndirectHeader* from) const {
    const auto& index = file_->header_index();
    auto it = index.find(n);
    if (it == index.end()) return std::nullopt;
    const auto d = data();
    // The last definition in the file wins.
    for (auto pos = it->second.rbegin(); pos != it->second.rend(); ++pos) {
        auto r = parse_indirect_object(d, *pos, nullptr, file_->bytes);
        if (r && r->id.number == n && r->dropped)
            note_damage(fmt::format("object {}: left out what stood where a dictionary key must be", n));
        if (r && r->id.number == n) {
            if (from) *from = {*pos, r->id};
            return decrypt_loaded(std::move(r->object), n, r->id.generation);
        }
    }
    return std::nullopt;
}

// Reads the object again, past the caches, to find out where it really came from, so it costs a
// full parse and perhaps a search.
std::optional<IndirectHeader> Document::header_read_from(std::uint32_t n) const {
    auto it = xref_->find(n);
    if (it == xref_->end() || it->second.kind != XrefEntry::Kind::InUse) return std::nullopt;
    IndirectHeader from;
    if (!read_object_at(n, &from)) return std::nullopt;
    return from;
}

std::optional<std::int64_t> Document::resolve_length(std::uint32_t number) const {
    auto& memo = t_state.length_memo;
    if (auto it = memo.find(number); it != memo.end()) return it->second;
    std::optional<std::int64_t> value;
    if (auto obj = try_get(number)) value = integer_value(**obj);
    // Stored through a fresh lookup by number: try_get() above may have come back here for other
    // lengths, or cleared the memo, and an iterator from before would not survive that.
    t_state.length_memo[number] = value;
    return value;
}

// Decodes an object stream once and shares it, with its table of numbers and offsets, through the
// stream cache.
Result<ObjectStreamRef> Document::object_stream(std::uint32_t s) const {
    if (auto cached = stream_cache_->find(s)) return cached;
    auto obj = try_get(s);
    if (!obj) return std::unexpected(obj.error());
    const Stream* stream = (*obj)->as_stream();
    if (!stream) return std::unexpected(Error::missing_object(s));
    // Not held while the stream's object is read above: that read may need another stream.
    std::lock_guard decoding(stream_cache_->decoding(s));
    // Asked a second time under the lock: a thread that waited here finds what the other one
    // decoded and does not repeat the work.
    if (auto cached = stream_cache_->find(s)) return cached;
    std::int64_t count = std::clamp<std::int64_t>(stream->dict.get_integer("N").value_or(0), 0, kMaxObjectStreamEntries);
    std::int64_t first = std::max<std::int64_t>(stream->dict.get_integer("First").value_or(0), 0);
    auto decoded = detail::decode_stream(*stream, kMaxDecodedStream);
    // Data inside the file's bytes is noted as read, so its pages count towards the release; a
    // separate buffer touches no mapped pages. This comes before the error check because a failed
    // decode has read them too.
    if (const auto file = data(); !file.empty() && stream->bytes().data() >= file.data() &&
                                  stream->bytes().data() < file.data() + file.size())
        file_->note_read(static_cast<std::uint64_t>(stream->bytes().data() - file.data()), stream->bytes().size());
    if (!decoded) return std::unexpected(decoded.error());
    auto out = std::make_shared<ObjectStream>();
    out->data = make_shared_bytes(std::move(*decoded));
    Lexer lx(*out->data);
    // A pair takes four bytes at least: a forged /N reserves no more than the data could list.
    out->entries.reserve(std::min(static_cast<std::size_t>(count), out->data->size() / 4 + 1));
    // The pairs, read a part at a time; a pair read only in half ends the list.
    std::array<std::int64_t, 512> pairs;
    for (std::int64_t k = 0; k < count;) {
        // Counted in integers, two for a pair: 600 pairs are read as 512, 512 and 176 integers.
        const std::size_t wanted = 2 * static_cast<std::size_t>(std::min<std::int64_t>(count - k, pairs.size() / 2));
        const std::size_t got = parse_integers(lx, std::span(pairs).first(wanted));
        for (std::size_t i = 0; i + 1 < got; i += 2, ++k) {
            std::int64_t number = std::max<std::int64_t>(pairs[i], 0);
            std::int64_t o = pairs[i + 1];
            // Offsets in the table count from /First: with /First 100, the pair "12 35" is kept as
            // 12 at 135. An offset of 0 or less gives 100 itself, and a sum too large stops at the
            // maximum; offset_in_stream() later cuts it to the data's size.
            std::uint64_t abs = static_cast<std::uint64_t>(first);
            if (o >= 1) {
                std::uint64_t uo = static_cast<std::uint64_t>(o);
                abs = uo > std::numeric_limits<std::uint64_t>::max() - abs ? std::numeric_limits<std::uint64_t>::max()
                                                                           : abs + uo;
            }
            out->entries.emplace_back(static_cast<std::uint32_t>(number), abs);
        }
        if (got < wanted) break;
    }
    const std::size_t cost = sizeof(ObjectStream) + out->data->size() + out->entries.capacity() * sizeof(out->entries[0]);
    ObjectStreamRef ref = std::move(out);
    stream_cache_->insert(s, ref, cost);
    return ref;
}

// Null, and whatever pack() does not take, stays a tree even when packing is on, so readers of a
// slot must handle both forms.
OverlaySlot Document::stored_slot(std::uint16_t generation, Object object) const {
    if (keep_packed_ && !object.is_null())
        if (auto packed = PackedObject::pack(object))
            return OverlaySlot{OverlaySlot::Kind::Stored, generation, nullptr, std::move(*packed)};
    return OverlaySlot{OverlaySlot::Kind::Stored, generation, std::make_shared<const Object>(std::move(object))};
}

std::uint32_t Document::take_number() {
    std::uint32_t n = next_number_;
    // Never hand out 0 or a number that is already in use, nor one that was read and found
    // missing: a reference named it, and would come alive as the new object (a dangling kid as a page).
    auto in_use = [&](std::uint32_t k) {
        if (k == 0) return true;
        if (const OverlaySlot* slot = overlay_.find(k)) return slot->kind == OverlaySlot::Kind::Stored;
        auto it = xref_->find(k);
        if (it == xref_->end()) return cache_->find(k) != nullptr;  // read as null
        return it->second.kind != XrefEntry::Kind::Free || cache_->is_missing(k);
    };
    // ++n wraps from 0xFFFFFFFF to 0, which in_use refuses, so the search goes on from 1. The
    // 64-bit count ends the loop after one full round.
    for (std::uint64_t tries = 0; in_use(n) && tries <= 0xFFFFFFFFull; ++tries) ++n;
    next_number_ = n + 1;
    return n;
}

ObjectId Document::add_object(Object object) {
    const std::uint32_t n = take_number();
    overlay_.set(n, stored_slot(0, std::move(object)));
    return {n, 0};
}

ObjectId Document::add_packed(PackedObject packed) {
    // A stored slot with neither a tree nor a packed form would have no value to read, so an empty
    // one is stored as the null object.
    if (!packed) return add_object(Object());
    const std::uint32_t n = take_number();
    overlay_.set(n, OverlaySlot{OverlaySlot::Kind::Stored, 0, nullptr, std::move(packed)});
    return {n, 0};
}

std::uint32_t Document::add_dictionary(Dictionary dict) { return add_object(Object(std::move(dict))).number; }

void Document::set_object(std::uint32_t number, std::uint16_t generation, Object object) {
    overlay_.set(number, stored_slot(generation, std::move(object)));
    // Moves the next free number past this one: after storing 40 with 12 next, the search for a
    // new number starts at 41.
    if (number >= next_number_) next_number_ = number + 1;
}

void Document::set_packed(std::uint32_t number, std::uint16_t generation, PackedObject packed) {
    if (!packed) return set_object(number, generation, Object());
    overlay_.set(number, OverlaySlot{OverlaySlot::Kind::Stored, generation, nullptr, std::move(packed)});
    if (number >= next_number_) next_number_ = number + 1;
}

// Leaves a slot marked as deleted instead of erasing it, or the file's own object would show
// through again. The generation goes up by one for a later reuse of the number and stops at 65535,
// the highest the format has.
void Document::delete_object(ObjectId id) {
    std::uint16_t g = id.generation == 65535 ? 65535 : static_cast<std::uint16_t>(id.generation + 1);
    overlay_.set(id.number, OverlaySlot{OverlaySlot::Kind::Deleted, g, nullptr});
}

void Document::keep_objects_packed() {
    keep_packed_ = true;
    pack_objects();
}

void Document::pack_objects() {
    std::vector<std::uint32_t> numbers;
    overlay_.for_each([&](std::uint32_t n, const OverlaySlot& slot) {
        // A tree that someone else holds would stay in memory anyway, so packing it would add to
        // the memory used. The numbers are gathered first, so that the overlay does not change
        // while it is being walked.
        if (slot.kind == OverlaySlot::Kind::Stored && slot.object && slot.object.use_count() == 1 && !slot.object->is_stream())
            numbers.push_back(n);
    });
    // One at a time, so each tree is let go as its packed form comes in.
    for (const std::uint32_t n : numbers) {
        const OverlaySlot* slot = overlay_.find(n);
        auto packed = PackedObject::pack(*slot->object);
        if (!packed) continue;
        // The generation is read from the old slot before set() replaces it; `slot` must not be
        // used after this.
        overlay_.set(n, OverlaySlot{OverlaySlot::Kind::Stored, slot->generation, nullptr, std::move(*packed)});
    }
}

// Gives the position just after the "%%EOF" of each revision that has one, in ascending order, so
// the list can be shorter than revisions_. The search starts at the revision's cross-reference
// offset, moved by header_offset_.
std::vector<std::uint64_t> Document::revision_ends() const {
    std::vector<std::uint64_t> out;
    const auto d = data();
    for (const Revision& r : *revisions_) {
        std::uint64_t p = r.xref_offset > std::numeric_limits<std::uint64_t>::max() - header_offset_
                              ? std::numeric_limits<std::uint64_t>::max()
                              : r.xref_offset + header_offset_;
        p = std::min<std::uint64_t>(p, d.size());
        if (d.size() - p < 5) continue;
        const void* hit = memmem(d.data() + p, d.size() - p, "%%EOF", 5);
        if (!hit) continue;
        std::uint64_t e = static_cast<const std::uint8_t*>(hit) - d.data() + 5;
        // Takes in up to two line-end bytes: a marker at 1000 followed by CR and LF ends at 1007,
        // and at 1006 with LF alone.
        for (int k = 0; k < 2 && e < d.size() && (d[e] == '\n' || d[e] == '\r'); ++k) ++e;
        // A revision without a marker of its own finds the next one's. The same end is not added
        // twice, which keeps the list strictly rising.
        if (!out.empty() && e <= out.back()) continue;
        out.push_back(e);
    }
    return out;
}

// Parses just the header, not the object behind it, and does not compare generations.
bool holds_header_of(const Document& document, std::uint32_t number, std::uint64_t offset) {
    const auto header = parse_object_header(document.data(), offset);
    return header && header->number == number;
}

// Lists the in-use entries whose offset leads to no header with their number, neither as given nor
// moved by header_shift. Number 0 is skipped, as it heads the list of free entries and names no
// object.
std::vector<std::uint32_t> misplaced_entries(const Document& document, std::uint64_t header_shift) {
    const auto holds_header = [&](std::uint32_t number, std::uint64_t at) { return holds_header_of(document, number, at); };
    std::vector<std::uint32_t> misplaced;
    for (const auto& [number, entry] : document.xref()) {
        if (number == 0 || entry.kind != XrefEntry::Kind::InUse || holds_header(number, entry.offset)) continue;
        // The bound keeps the sum from wrapping, so an offset too large to move counts as
        // misplaced.
        if (header_shift != 0 && entry.offset <= UINT64_MAX - header_shift &&
            holds_header(number, entry.offset + header_shift))
            continue;
        misplaced.push_back(number);
    }
    return misplaced;
}

}  // namespace qw::cos
