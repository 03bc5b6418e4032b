// Writing a document: full save, incremental update and protection changes.
#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "document_internal.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/page_walk.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/cos/saved_whole.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/xref_writer.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/filters/filters.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::cos {

namespace {

// Objects packed into one object stream. Streams of many objects deflate smaller at level 5 than a
// quarter as many at level 6, and faster: on the combined copies of 240 files, 1.2 % fewer bytes
// in all, none larger. A stream of a hundred objects or fewer (a small file's only stream, or the
// last) keeps level 6: at level 5 it comes out larger.
constexpr std::size_t kObjectsPerStream = 400;
constexpr std::size_t kFewObjects = 100;

using IdSet = std::unordered_set<ObjectId, ObjectIdHash>;

const FlateEncoder kFlate = [](std::span<const std::uint8_t> data) { return filters::flate_encode(data); };

// The handler pair the writers use: the new one after a protection change, else the file's own.
struct WritePair {
    const crypt::SecurityHandler* handler = nullptr;
    std::optional<std::uint32_t> encrypt_object;
};

// Every (number, generation) reachable from the trailer's /Encrypt reference, itself included.
IdSet encryption_objects(const Document& doc) {
    IdSet seen;
    auto root = doc.trailer().get_reference("Encrypt");
    if (!root) return seen;
    std::vector<ObjectId> stack{*root};
    while (!stack.empty()) {
        ObjectId id = stack.back();
        stack.pop_back();
        if (!seen.insert(id).second) continue;
        std::vector<ObjectId> refs;
        doc.get(id.number)->collect_references(refs);
        for (auto it = refs.rbegin(); it != refs.rend(); ++it) stack.push_back(*it);
    }
    return seen;
}

bool exempt(const WritePair& pair, const IdSet& encryption, ObjectId old_id) {
    if (!pair.handler) return true;
    if (pair.encrypt_object && *pair.encrypt_object == old_id.number) return true;
    return encryption.contains(old_id);
}

// "1.7" unless the text is a digit, a point and a digit.
std::string header_version(const std::string& version, bool object_streams) {
    std::string v = version.substr(0, std::min<std::size_t>(3, version.size()));
    bool well_formed = v.size() == 3 && v[0] >= '0' && v[0] <= '9' && v[1] == '.' && v[2] >= '0' && v[2] <= '9';
    if (!well_formed) v = "1.7";
    if (object_streams && v < "1.5") v = "1.5";
    return v;
}

void append_text(ByteBuffer& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void finish_classic(ByteBuffer& out, Dictionary& trailer, const XrefTable& table, std::uint64_t size,
                    bool add_object_zero, std::uint64_t base = 0) {
    trailer.set("Size", Object(static_cast<std::int64_t>(size)));
    write_classic_section(out, table, trailer, add_object_zero, base);
}

constexpr std::size_t kObjectsPerWriter = 2048;  // changed objects a thread writes at the least
constexpr std::size_t kObjectsPerReferenceReader = 4096;  // packed objects a thread reads the references of at the least
constexpr std::size_t kObjectsPerReferenceRead = 16'384;  // queued objects whose references are read at once
// Object streams a compressing thread takes at the least: compressing one takes far longer than
// handing it to a thread.
constexpr std::size_t kStreamsPerCompressor = 2;
constexpr std::size_t kObjectsPerWave = 8 * kObjectsPerWriter;  // objects a full save writes before handing them on, at most
// Objects of a full save's wave a thread writes at the least: the first waves are small, and one
// thread alone would write them while the others wait.
constexpr std::size_t kObjectsPerWaveWriter = kObjectsPerWriter / 4;
constexpr std::size_t kWaveBytes = 2u << 20;  // what a wave of a full save should write
constexpr std::size_t kKeptRunBytes = 256u << 10;  // what a run's buffer may keep for the next wave
// What its buffer of packed objects may keep: a wave's packed objects are small, and their runs
// fill about the same room every wave.
constexpr std::size_t kKeptPackedBytes = 1u << 20;

// Old number -> new number (never 0). Numbers below `dense` are kept by index, the rare ones
// beyond (a file's /Size may name far more numbers than it holds) in a hash table.
class NewNumbers {
public:
    explicit NewNumbers(std::size_t dense) : dense_(dense, 0) {}
    const std::uint32_t* find(std::uint32_t number) const {
        if (number < dense_.size()) return dense_[number] != 0 ? &dense_[number] : nullptr;
        return rest_.find(number);
    }
    // `number` has none yet.
    void emplace(std::uint32_t number, std::uint32_t to) {
        if (number < dense_.size())
            dense_[number] = to;
        else
            rest_.emplace(number, std::move(to));
    }

private:
    std::vector<std::uint32_t> dense_;
    detail::FlatTable<std::uint32_t> rest_;
};

// Where a full save puts its bytes: kept whole in the result, or handed to a sink after each wave
// of objects, so that only a wave is held.
class SaveOutput {
public:
    SaveOutput(FileSink* sink, ByteBuffer& whole) : sink_(sink), bytes_(sink ? held_ : whole) {}
    ByteBuffer& bytes() { return bytes_; }
    std::uint64_t held_from() const { return handed_; }  // file offset of bytes()'s first byte
    std::uint64_t position() const { return handed_ + bytes_.size(); }
    bool failed() const { return sink_ && sink_->failed(); }
    void append(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void hand_on() {
        if (!sink_ || bytes_.empty()) return;
        sink_->write(bytes_);
        handed_ += bytes_.size();
        bytes_.clear();
    }

private:
    FileSink* sink_;
    ByteBuffer held_;
    ByteBuffer& bytes_;
    std::uint64_t handed_ = 0;
};

// The changed objects of an unencrypted update, written as the serial loop writes them: contiguous
// runs of objects are written on a few threads into their own buffers, then joined in order.
void write_changes_parallel(const OverlayMap& overlay, std::uint64_t base, ByteBuffer& out, XrefTable& table,
                            std::unordered_map<std::uint32_t, std::uint64_t>& written_at) {
    std::vector<std::pair<std::uint32_t, const OverlaySlot*>> slots;
    slots.reserve(overlay.size());
    overlay.for_each([&](std::uint32_t number, const OverlaySlot& slot) { slots.emplace_back(number, &slot); });
    const std::size_t threads = threads_for(slots.size(), kObjectsPerWriter);
    const std::size_t runs = threads * 4;  // a few runs a thread, so a slow one holds up less
    struct Run {
        ByteBuffer bytes;
        std::vector<std::size_t> starts;  // of each object, from the run's first byte
    };
    std::vector<Run> written(runs);
    auto first_of = [&](std::size_t run) { return slots.size() * run / runs; };
    run_parallel(runs, threads, 1, [&](std::size_t r) {
        Run& run = written[r];
        run.starts.reserve(first_of(r + 1) - first_of(r));
        for (std::size_t i = first_of(r); i < first_of(r + 1); ++i) {
            run.starts.push_back(run.bytes.size());
            const auto& [number, slot] = slots[i];
            if (slot->kind == OverlaySlot::Kind::Stored)
                write_indirect_object(number, slot->generation, *slot->value(), run.bytes);
        }
    });
    // room for the objects and the cross-reference table after them (20 bytes an entry)
    std::size_t total = out.size() + 20 * (slots.size() + 1) + 4096;
    for (const Run& run : written) total += run.bytes.size();
    out.reserve(total);
    written_at.reserve(written_at.size() + slots.size());
    for (std::size_t r = 0; r < runs; ++r) {
        const std::uint64_t at = base + out.size();
        for (std::size_t i = first_of(r); i < first_of(r + 1); ++i) {
            const auto& [number, slot] = slots[i];
            // numbers come in ascending order: each entry goes at the table's end
            if (slot->kind == OverlaySlot::Kind::Deleted) {
                table.insert_or_assign(table.end(), number, XrefEntry::free(slot->generation));
                continue;
            }
            const std::uint64_t offset = at + written[r].starts[i - first_of(r)];
            table.insert_or_assign(table.end(), number, XrefEntry::in_use(offset, slot->generation));
            written_at[number] = offset;
        }
        out.insert(out.end(), written[r].bytes.begin(), written[r].bytes.end());
        written[r] = {};
    }
}

// Why an object the file lists as in use reads as null when it was not written as null (the
// parser gave up on it); none for any other object.
std::optional<Error> unreadable_entry(const Document& doc, std::uint32_t n) {
    if (doc.overlay().find(n)) return std::nullopt;
    const auto entry = doc.xref_entry(n);
    if (!entry || entry->kind != XrefEntry::Kind::InUse) return std::nullopt;
    const auto d = doc.data();
    const std::uint64_t at = entry->offset;
    if (at < d.size()) {
        const std::string_view text(reinterpret_cast<const char*>(d.data()) + at,
                                    static_cast<std::size_t>(std::min<std::uint64_t>(d.size() - at, 64)));
        // "N G obj null": an object written as null is no damage.
        if (const std::size_t obj = text.find("obj"); obj != std::string_view::npos) {
            const std::size_t value = text.find_first_not_of(" \t\r\n\f", obj + 3);
            if (value != std::string_view::npos && text.substr(value).starts_with("null")) return std::nullopt;
        }
    }
    return Error::syntax(fmt::format("object {} could not be parsed", n), at);
}

// The references to deleted objects a save met, each target once with each holder once.
class NulledLog {
public:
    void note(ObjectId target, ObjectId holder) {
        auto [at, fresh] = index_.try_emplace(target.number, list_.size());
        if (fresh) list_.push_back({target, {}});
        if (seen_.insert({target.number, holder.number}).second) list_[at->second].holders.push_back(holder);
    }
    std::vector<NulledReference> take() { return std::move(list_); }

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::uint32_t, std::uint32_t>& p) const {
            return std::hash<std::uint64_t>{}((std::uint64_t{p.first} << 32) | p.second);
        }
    };
    std::unordered_map<std::uint32_t, std::size_t> index_;
    std::unordered_set<std::pair<std::uint32_t, std::uint32_t>, PairHash> seen_;
    std::vector<NulledReference> list_;
};

// A deep copy of `object` with each reference replaced by `map(reference)`.
template <class Map>
Object with_references_mapped(const Object& object, const Map& map) {
    switch (object.kind()) {
        case Object::Kind::Reference: return map(*object.as_reference());
        case Object::Kind::Array: {
            Array out;
            out.reserve(object.as_array()->size());
            for (const auto& e : *object.as_array()) out.push_back(with_references_mapped(e, map));
            return Object(std::move(out));
        }
        case Object::Kind::Dictionary:
        case Object::Kind::Stream: {
            Dictionary dict;
            for (const auto& e : object.dict()->entries()) dict.entries().push_back({e.key, with_references_mapped(e.value, map)});
            if (const Stream* s = object.as_stream()) return Object(Stream{std::move(dict), s->data});
            return Object(std::move(dict));
        }
        default: return object;
    }
}

// A deep copy in which every reference to a number in `deleted` is null.
Object without_references(const Object& object, const std::unordered_set<std::uint32_t>& deleted) {
    return with_references_mapped(object,
                                  [&](const ObjectId& id) { return deleted.contains(id.number) ? Object() : Object(id); });
}

// A deleted object that an earlier revision keeps in an object stream is written as a null object
// under its next generation rather than as a free entry: other readers that load that stream
// again take a free entry for such an object as damage.
void null_packed_deletions(Document& doc) {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> packed;
    doc.overlay().for_each([&](std::uint32_t n, const OverlaySlot& slot) {
        if (slot.kind != OverlaySlot::Kind::Deleted) return;
        const auto entry = doc.xref_entry(n);
        if (entry && entry->kind == XrefEntry::Kind::Compressed) packed.emplace_back(n, slot.generation);
    });
    for (const auto& [n, generation] : packed) doc.set_object(n, generation, Object());
}

// The numbers the trailer reaches without passing through a number in `deleted`.
std::unordered_set<std::uint32_t> reachable_numbers(const Document& doc, const std::unordered_set<std::uint32_t>& deleted) {
    std::unordered_set<std::uint32_t> seen;
    std::vector<ObjectId> stack;
    for (const DictEntry& e : doc.trailer().entries())
        if (const ObjectId* r = e.value.as_reference()) stack.push_back(*r);
    std::vector<ObjectId> refs;
    while (!stack.empty()) {
        const std::uint32_t n = stack.back().number;
        stack.pop_back();
        if (deleted.contains(n) || !seen.insert(n).second) continue;
        refs.clear();
        doc.get(n)->collect_references(refs);
        for (const ObjectId& r : refs)
            if (!seen.contains(r.number)) stack.push_back(r);
    }
    return seen;
}

// Before an update: every object of the file that still refers to an object deleted since the
// last save is stored again with those references null, reachable or not (readers check every
// object the cross-reference data lists), so the update frees nothing that is still named. Only
// the holders a reader reaches are reported; the rest are leftovers nothing reads. Costs a read of
// every object, and only when something was deleted.
std::vector<NulledReference> null_references_to_deleted(Document& doc) {
    std::unordered_set<std::uint32_t> deleted;
    doc.overlay().for_each([&](std::uint32_t n, const OverlaySlot& slot) {
        if (slot.kind == OverlaySlot::Kind::Deleted) deleted.insert(n);
    });
    if (deleted.empty()) return {};
    struct Holder {
        ObjectId id;
        std::vector<ObjectId> targets;
    };
    std::vector<Holder> holders;
    std::vector<ObjectId> refs;
    for (const std::uint32_t n : doc.object_numbers()) {
        refs.clear();
        doc.get(n)->collect_references(refs);
        Holder holder{{n, doc.generation_of(n)}, {}};
        for (const ObjectId& r : refs)
            if (deleted.contains(r.number)) holder.targets.push_back(r);
        if (!holder.targets.empty()) holders.push_back(std::move(holder));
    }
    if (holders.empty()) return {};
    const std::unordered_set<std::uint32_t> reachable = reachable_numbers(doc, deleted);
    NulledLog log;
    for (const Holder& holder : holders) {
        doc.set_object(holder.id.number, holder.id.generation, without_references(*doc.get(holder.id.number), deleted));
        if (reachable.contains(holder.id.number))
            for (const ObjectId& target : holder.targets) log.note(target, holder.id);
    }
    return log.take();
}

}  // namespace

std::string_view to_string(FullRewriteReason reason) {
    switch (reason) {
        case FullRewriteReason::None: return "incremental update";
        case FullRewriteReason::FullSaveAsked: return "full save";
        case FullRewriteReason::NoFile: return "the document was not loaded from a file";
        case FullRewriteReason::Repaired: return "the file was repaired when it was opened";
        case FullRewriteReason::ProtectionChanged: return "the protection was changed";
        case FullRewriteReason::RewriteRequested: return "a change requires a full rewrite";
    }
    return "full save";
}

std::string to_string(const DroppedObject& dropped) {
    return fmt::format("object {} could not be read and was left out: {}", to_string(dropped.id),
                       to_string(dropped.error));
}

std::string to_string(const NulledReference& nulled) {
    constexpr std::size_t kNamed = 5;
    std::string holders;
    const std::size_t named = std::min(nulled.holders.size(), kNamed);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) holders += i + 1 == named && nulled.holders.size() <= kNamed ? " and " : ", ";
        holders += to_string(nulled.holders[i]);
    }
    if (nulled.holders.size() > kNamed) holders += fmt::format(" and {} more", nulled.holders.size() - kNamed);
    return fmt::format("deleted object {} was still referred to by {}; the references were written as null",
                       to_string(nulled.target), holders);
}

std::vector<std::span<const std::uint8_t>> SavedFile::parts() const {
    std::vector<std::span<const std::uint8_t>> out;
    if (prefix && !prefix->empty()) out.emplace_back(*prefix);
    if (!bytes.empty()) out.emplace_back(bytes);
    return out;
}

std::vector<std::uint8_t> SavedFile::joined() const {
    std::vector<std::uint8_t> out;
    out.reserve(size());
    for (auto part : parts()) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Object renumber_references(const Object& object, const RenumberMap& map) {
    return with_references_mapped(object, [&](const ObjectId& id) {
        auto it = map.find(id);
        return it == map.end() ? Object() : Object(ObjectId{it->second, 0});
    });
}

void Document::update_mod_date(const WriteOptions& options) {
    if (!options.mod_date) return;
    Object date(String{*options.mod_date, false});
    if (const Object* info = trailer_.get("Info"); info && info->is_reference()) {
        ObjectId id = *info->as_reference();
        ObjectRef current = get(id.number);
        if (!current->dict()) return;
        Object copy = *current;
        copy.dict()->set("ModDate", std::move(date));
        set_object(id.number, id.generation, std::move(copy));
        return;
    }
    ObjectId id = add_object(Object(Dictionary{{"ModDate", std::move(date)}}));
    trailer_.set("Info", Object(id));
}

Result<SavedFile> Document::save(const WriteOptions& options) const { return save_whole(options, nullptr); }

Result<SavedFile> Document::save(const WriteOptions& options, FileSink& sink) const { return save_whole(options, &sink); }

Result<SavedFile> Document::save_whole(const WriteOptions& options, FileSink* sink) const {
    Document doc = clone();
    doc.update_mod_date(options);
    // The tree is written as it reads, so that every reader finds the same pages.
    for (auto& [id, object] : page_tree_repairs(doc)) doc.set_object(id.number, doc.generation_of(id.number), std::move(object));
    // The new handler after a protection change, else the file's own.
    const WritePair pair = doc.security_changed_ ? WritePair{doc.write_handler_.get(), doc.write_encrypt_object_}
                                                 : WritePair{doc.read_handler_.get(), doc.read_encrypt_object_};
    SavedFile saved;
    saved.full_rewrite = FullRewriteReason::FullSaveAsked;
    std::unordered_set<std::uint32_t> reported;

    // Old number -> new number. Reads ignore the generation, so every generation of a written
    // object is that object.
    NewNumbers numbers(std::min<std::size_t>(doc.next_number_, 2 * (doc.xref_->size() + doc.overlay().size()) + 1024));
    std::vector<ObjectId> order;
    NulledLog nulled;
    std::unordered_set<std::uint32_t> written_as_null;  // numbers read as null or not at all
    // An object and the one that refers to it; one already numbered is not queued again. The
    // references of the packed objects at the front of the queue are read on a few threads first,
    // each run of them into one list; those objects are then numbered in order, as one at a time.
    std::deque<std::pair<ObjectId, ObjectId>> queue;
    constexpr std::size_t kRun = 256;
    std::vector<std::vector<ObjectId>> run_refs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refs_at;  // in its run's list, by place in the queue
    std::vector<const OverlaySlot*> slots_at;  // each one's changed slot, when it has one, by place in the queue
    std::vector<ObjectId> refs;
    for (const char* key : {"Root", "Info", "Encrypt"})
        if (auto r = doc.trailer_.get_reference(key)) queue.emplace_back(*r, *r);
    while (!queue.empty()) {
        const std::size_t front = std::min(queue.size(), kObjectsPerReferenceRead);
        const std::size_t runs = (front + kRun - 1) / kRun;
        run_refs.resize(std::max(run_refs.size(), runs));
        refs_at.assign(front, {0, 0});
        slots_at.assign(front, nullptr);
        run_parallel(runs, threads_for(front, kObjectsPerReferenceReader), 1, [&](std::size_t r) {
            std::vector<ObjectId>& list = run_refs[r];
            list.clear();
            for (std::size_t i = r * kRun; i < std::min(front, (r + 1) * kRun); ++i) {
                const std::uint32_t number = queue[i].first.number;
                if (numbers.find(number)) continue;
                const OverlaySlot* slot = slots_at[i] = doc.overlay().find(number);
                if (!slot || !slot->is_packed()) continue;
                const auto from = static_cast<std::uint32_t>(list.size());
                slot->packed.collect_references(list);
                refs_at[i] = {from, static_cast<std::uint32_t>(list.size())};
            }
        });
        for (std::size_t i = 0; i < front; ++i) {
            const auto [id, holder] = queue.front();
            queue.pop_front();
            if (numbers.find(id.number)) continue;
            // Found already, unless it was numbered when its references were read.
            const OverlaySlot* changed = slots_at[i] ? slots_at[i] : doc.overlay().find(id.number);
            if (changed && changed->kind == OverlaySlot::Kind::Deleted) {
                if (holder != id) nulled.note(id, holder);
                continue;
            }
            if (const OverlaySlot* slot = changed && changed->is_packed() ? changed : nullptr) {
                // Its references are read from the packed form; the object is built once, when written.
                if (slot->packed.is_null()) continue;
                numbers.emplace(id.number, static_cast<std::uint32_t>(order.size() + 1));
                order.push_back(id);
                const std::vector<ObjectId>& list = run_refs[i / kRun];
                for (std::uint32_t k = refs_at[i].first; k < refs_at[i].second; ++k)
                    if (!numbers.find(list[k].number)) queue.emplace_back(list[k], ObjectId{id.number, slot->generation});
                continue;
            }
            // An object of the file that cannot be read, reads as null, or is not there at all (a number
            // the file lists as free or not at all), is written as null under a number of its own: a
            // reference to it is not the same as null everywhere (a Type3 font without /CharProcs is
            // drawn in another font, one whose /CharProcs leads nowhere is not). Only references to
            // what an edit deleted become null.
            const auto as_null = [&] {
                if (changed) return;
                written_as_null.insert(id.number);
                numbers.emplace(id.number, static_cast<std::uint32_t>(order.size() + 1));
                order.push_back(id);
            };
            auto read = doc.try_get(id.number);
            if (!read) {
                if (reported.insert(id.number).second) saved.dropped.push_back({id, read.error()});
                as_null();
                continue;
            }
            ObjectRef obj = *read;
            if (obj->is_null()) {
                // A file's object that reads as null was damaged past reading.
                if (auto damaged = unreadable_entry(doc, id.number); damaged && reported.insert(id.number).second)
                    saved.dropped.push_back({id, *damaged});
                as_null();
                continue;
            }
            numbers.emplace(id.number, static_cast<std::uint32_t>(order.size() + 1));
            order.push_back(id);
            refs.clear();
            obj->collect_references(refs);
            const ObjectId as_written{id.number, doc.generation_of(id.number)};
            for (const ObjectId& r : refs)
                if (!numbers.find(r.number)) queue.emplace_back(r, as_written);
        }
    }
    saved.nulled = nulled.take();
    run_refs = {};
    refs_at = {};
    slots_at = {};
    queue = {};

    SaveOutput out(sink, saved.bytes);
    append_text(out.bytes(), fmt::format("%PDF-{}\n", header_version(doc.version_, options.object_streams)));
    append_text(out.bytes(), "%\xE2\xE3\xCF\xD3\n");

    const IdSet encryption = encryption_objects(doc);
    // Every number from 1 on gets an entry, kept by number: a third of what a table of them takes.
    std::vector<XrefEntry> entries;
    // Room for the object streams and the cross-reference stream too: growing would copy it.
    entries.reserve(order.size() + order.size() / kObjectsPerStream + 3);
    entries.resize(order.size() + 1);
    // Renumbering, writing and compressing take most of a save and depend on nothing but the
    // object at hand: they run on a few threads in runs of consecutive objects, and the runs
    // are joined in order, so the file is the one a single thread writes. The objects go in waves,
    // each handed on before the next is written, so what is held is a wave, not the file.
    const bool parallel = !pair.handler;  // the handler's output is not shared between threads
    struct Written {
        ByteBuffer bytes;                  // the objects written in place, one after another
        std::vector<std::size_t> starts;   // of each of them in bytes
        std::vector<std::size_t> placed;   // their indices in `order`
        std::vector<std::size_t> packed;   // indices in `order` of those packed into streams
        ByteBuffer packed_bytes;           // their bodies, one after another
        std::vector<std::size_t> packed_starts;
    };
    // Objects are written renumbered as they are read, not copied renumbered first.
    const auto renumbered = [&](ObjectId r) -> std::optional<ObjectId> {
        const std::uint32_t* n = numbers.find(r.number);
        if (!n) return std::nullopt;
        return ObjectId{*n, 0};
    };
    const std::function<std::optional<ObjectId>(ObjectId)> renumber = renumbered;
    // Packed objects not yet in a stream, and the streams, compressed, in order.
    std::vector<std::size_t> pending;
    ByteBuffer pending_bytes;
    std::vector<std::size_t> pending_starts;
    std::vector<Object> built;
    const auto first_stream = static_cast<std::uint32_t>(order.size() + 1);
    // The whole streams of a wave, taken out of `pending`: compressed on the threads that write
    // the next wave, so that neither waits for the other.
    struct Batch {
        std::size_t first = 0;             // in `built`, its first stream
        std::vector<std::size_t> objects;  // indices in `order`, a stream's worth after another
        ByteBuffer bytes;                  // their bodies, one after another
        std::vector<std::size_t> starts;
        std::size_t streams() const { return (objects.size() + kObjectsPerStream - 1) / kObjectsPerStream; }
    };
    Batch batch;
    const auto take_streams = [&](bool last) {
        const std::size_t whole = last ? (pending.size() + kObjectsPerStream - 1) / kObjectsPerStream
                                       : pending.size() / kObjectsPerStream;
        if (whole == 0) return;
        const std::size_t first = built.size();
        built.resize(first + whole);
        const std::size_t used = std::min(pending.size(), whole * kObjectsPerStream);
        for (std::size_t i = 0; i < used; ++i)
            entries[pending[i] + 1] = XrefEntry::compressed(
                first_stream + static_cast<std::uint32_t>(first + i / kObjectsPerStream),
                static_cast<std::uint32_t>(i % kObjectsPerStream));
        // The objects left over wait for the next wave.
        const std::size_t cut = used < pending.size() ? pending_starts[used] : pending_bytes.size();
        batch.first = first;
        batch.objects.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
        batch.starts.assign(pending_starts.begin(), pending_starts.begin() + static_cast<std::ptrdiff_t>(used));
        // The bodies go to the batch whole; what is left over goes to the buffer the last batch
        // emptied, which the next wave's bodies then fill without coming to new memory.
        batch.bytes.assign(pending_bytes.begin() + static_cast<std::ptrdiff_t>(cut), pending_bytes.end());
        pending_bytes.resize(cut);
        std::swap(batch.bytes, pending_bytes);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
        pending_starts.erase(pending_starts.begin(), pending_starts.begin() + static_cast<std::ptrdiff_t>(used));
        for (std::size_t& at : pending_starts) at -= cut;
    };
    // Builds and compresses the batch's k-th stream; each call fills its own place in `built`.
    const auto compress_batch_stream = [&](std::size_t k) {
        const auto body_of = [&](std::size_t i) {
            const std::size_t end = i + 1 < batch.starts.size() ? batch.starts[i + 1] : batch.bytes.size();
            return std::span<const std::uint8_t>(batch.bytes).subspan(batch.starts[i], end - batch.starts[i]);
        };
        const std::size_t start = k * kObjectsPerStream;
        const std::size_t end = std::min(batch.objects.size(), start + kObjectsPerStream);
        // The pairs of numbers and offsets first, from the bodies' sizes, then the bodies
        // after them, each followed by a line feed.
        ByteBuffer header;
        std::size_t body_size = 0;
        for (std::size_t i = start; i < end; ++i) {
            write_integer(static_cast<std::int64_t>(batch.objects[i] + 1), header);
            header.push_back(' ');
            write_integer(static_cast<std::int64_t>(body_size), header);
            header.push_back(' ');
            body_size += body_of(i).size() + 1;
        }
        const std::size_t first_offset = header.size();
        header.reserve(first_offset + body_size);
        for (std::size_t i = start; i < end; ++i) {
            const auto bytes = body_of(i);
            header.insert(header.end(), bytes.begin(), bytes.end());
            header.push_back('\n');
        }
        Dictionary dict{{"Type", Object::name("ObjStm")},
                        {"N", Object(static_cast<std::int64_t>(end - start))},
                        {"First", Object(static_cast<std::int64_t>(first_offset))}};
        built[batch.first + k] = Object(filters::compress_stream(std::move(dict), header,
            end - start > kFewObjects ? filters::FlateFor::ManyObjects : filters::FlateFor::Objects));
    };
    // Emptied, its buffers kept for the next.
    const auto clear_batch = [&] {
        batch.first = 0;
        batch.objects.clear();
        batch.bytes.clear();
        batch.starts.clear();
    };
    const auto compress_batch = [&] {
        const std::size_t streams = batch.streams();
        run_parallel(streams, parallel ? threads_for(streams, kStreamsPerCompressor) : 1, 1, compress_batch_stream);
        clear_batch();
    };
    // A wave that wrote much (a level of the tree that is all page contents) makes the next one
    // smaller, and one that wrote little the next one larger: the file's pages a wave copies are
    // let go of after it.
    std::size_t wave = kObjectsPerWriter;
    // Kept from wave to wave, emptied: a wave's runs write into what the last one's grew to.
    std::vector<Written> written_runs;
    for (std::size_t from = 0, count = 0; from < order.size(); from += count) {
        if (out.failed()) return saved;  // the write that failed is what the caller reports
        count = std::min(order.size() - from, wave);
        const std::size_t threads = parallel ? threads_for(count, kObjectsPerWaveWriter) : 1;
        const std::size_t runs = threads > 1 ? threads * 4 : 1;
        auto first_of = [&](std::size_t run) { return from + count * run / runs; };
        written_runs.resize(runs);
        // A wave of large streams would bring in much of the files at once: each thread lets go of
        // their pages after its share of a wave's bytes (pages another thread still reads come back).
        const std::size_t share = kWaveBytes / threads;
        // The last wave's streams are compressed after this wave's runs, by the same threads.
        const std::size_t streams = batch.streams();
        const std::size_t workers = parallel ? std::max(threads, threads_for(streams, kStreamsPerCompressor)) : 1;
        run_parallel(runs + streams, workers, 1, [&](std::size_t r) {
            if (r >= runs) {
                compress_batch_stream(r - runs);
                return;
            }
            Written& run = written_runs[r];
            std::size_t copied = 0;
            for (std::size_t i = first_of(r); i < first_of(r + 1); ++i) {
                const ObjectId id = order[i];
                const auto n = static_cast<std::uint32_t>(i + 1);  // objects are numbered in order
                // A packed object bound for an object stream is written from its packed bytes:
                // building it would cost more than writing it.
                if (options.object_streams && !encryption.contains(id))
                    if (const OverlaySlot* slot = doc.overlay().find(id.number); slot && slot->is_packed()) {
                        run.packed.push_back(i);
                        run.packed_starts.push_back(run.packed_bytes.size());
                        slot->packed.write(renumber, run.packed_bytes);
                        continue;
                    }
                static const ObjectRef kNull = std::make_shared<const Object>();
                const ObjectRef stored = written_as_null.contains(id.number) ? kNull : doc.get_once(id.number);
                if (const Stream* s = stored->as_stream(); s && !options.copied_from.empty()) {
                    copied += s->data ? s->data->size() : 0;
                    if (copied >= share) {
                        for (const SharedBytes& file : options.copied_from)
                            if (file) release_resident(*file);
                        copied = 0;
                    }
                }
                if (options.object_streams && !stored->is_stream() && !encryption.contains(id)) {
                    run.packed.push_back(i);
                    run.packed_starts.push_back(run.packed_bytes.size());
                    write_object(*stored, renumber, run.packed_bytes);
                    continue;
                }
                run.starts.push_back(run.bytes.size());
                run.placed.push_back(i);
                if (exempt(pair, encryption, id)) {
                    append_text(run.bytes, fmt::format("{} 0 obj\n", n));
                    write_object(*stored, renumbered, run.bytes);
                    append_text(run.bytes, "\nendobj\n");
                } else {
                    write_indirect_object(n, 0, crypt_object(with_references_mapped(*stored, [&](ObjectId r) {
                                              const std::optional<ObjectId> to = renumbered(r);
                                              return to ? Object(*to) : Object();
                                          }),
                                          *pair.handler, n, 0, false),
                                          run.bytes);
                }
            }
        });
        // The last wave's streams are compressed: their bodies go before this wave's are gathered.
        clear_batch();
        std::size_t wave_bytes = 0;
        // The last wave's bodies went with its streams: what this one packed is added in one step.
        std::size_t packed_size = pending_bytes.size();
        for (const Written& run : written_runs) packed_size += run.packed_bytes.size();
        pending_bytes.reserve(packed_size);
        for (Written& run : written_runs) {
            wave_bytes += run.bytes.size() + run.packed_bytes.size();
            for (std::size_t k = 0; k < run.placed.size(); ++k) {
                const ObjectId id = order[run.placed[k]];
                const std::uint64_t at = out.position() + run.starts[k];
                entries[run.placed[k] + 1] = XrefEntry::in_use(at, 0);
                saved.written_at[id.number] = at;
            }
            out.append(run.bytes);
            const std::size_t base = pending_bytes.size();
            pending.insert(pending.end(), run.packed.begin(), run.packed.end());
            for (const std::size_t at : run.packed_starts) pending_starts.push_back(base + at);
            pending_bytes.insert(pending_bytes.end(), run.packed_bytes.begin(), run.packed_bytes.end());
            // A run that wrote a large stream lets its buffer go: kept, it would hold it to the end.
            if (run.bytes.capacity() > kKeptRunBytes) run.bytes = {};
            if (run.packed_bytes.capacity() > kKeptPackedBytes) run.packed_bytes = {};
            run.bytes.clear();
            run.starts.clear();
            run.placed.clear();
            run.packed.clear();
            run.packed_bytes.clear();
            run.packed_starts.clear();
        }
        take_streams(false);
        out.hand_on();
        for (const SharedBytes& file : options.copied_from)
            if (file) release_resident(*file);
        const double fitting = wave_bytes > 0 ? static_cast<double>(count) * kWaveBytes / static_cast<double>(wave_bytes)
                                              : static_cast<double>(kObjectsPerWave);
        wave = std::clamp(static_cast<std::size_t>(std::min(fitting, 1e9)), kObjectsPerWriter, kObjectsPerWave);
    }
    written_runs = {};
    compress_batch();
    take_streams(true);
    compress_batch();
    batch = {};
    pending_bytes = {};
    std::uint32_t next_stream = first_stream;
    for (Object& built_stream : built) {
        entries.push_back(XrefEntry::in_use(out.position(), 0));
        Object stream = std::move(built_stream);
        if (pair.handler) stream = crypt_object(stream, *pair.handler, next_stream, 0, false);
        write_indirect_object(next_stream, 0, stream, out.bytes());
        built_stream = Object();
        out.hand_on();
        ++next_stream;
    }
    const std::uint32_t size = next_stream;

    Dictionary trailer;
    for (const char* key : {"Root", "Info", "Encrypt"}) {
        const Object* v = doc.trailer_.get(key);
        if (!v) continue;
        if (const ObjectId* r = v->as_reference()) {
            if (const std::optional<ObjectId> to = renumbered(*r)) trailer.set(key, Object(*to));
        } else if (std::string_view(key) == "Encrypt" && v->is_dictionary()) {
            trailer.set(key, *v);
        }
    }
    if (const Object* id = doc.trailer_.get("ID")) trailer.set("ID", *id);
    if (!pair.handler) generate_file_id(trailer, options.id_seed, doc.data());

    if (options.object_streams) {
        write_xref_stream(out.bytes(), trailer, entries, size, kFlate, out.held_from());
    } else {
        XrefTable table;
        for (std::uint32_t n = 1; n < entries.size(); ++n) table.emplace_hint(table.end(), n, entries[n]);
        entries = {};
        finish_classic(out.bytes(), trailer, table, size, true, out.held_from());
    }
    out.hand_on();
    return saved;
}

namespace {

// Objects whose index entry holds no header of theirs were found by their last header in the file;
// bytes appended after it can change which header that is, or how the last one reads (an object
// cut off at the end runs on into the update), so the update lists them itself, as they were read.
void keep_misplaced_in_update(Document& doc) {
    for (std::uint32_t number : misplaced_entries(doc, doc.header_offset())) {
        if (doc.has_pending_change(number)) continue;
        if (auto object = doc.try_get(number)) doc.set_object(number, doc.generation_of(number), Object(**object));
    }
}

// The changed objects of `doc` (the copy being written) and a cross-reference section after them,
// appended to `out`, whose first byte lies at `base` in the file; the loaded file comes first.
void write_update(const Document& doc, const WritePair& pair, const WriteOptions& options, ByteBuffer& out,
                  std::uint64_t base, std::unordered_map<std::uint32_t, std::uint64_t>& written_at) {
    const auto old = doc.data();
    if (old.empty() || (old.back() != '\n' && old.back() != '\r')) out.push_back('\n');

    const IdSet encryption = encryption_objects(doc);
    XrefTable table;
    if (!pair.handler && doc.overlay().size() >= 2 * kObjectsPerWriter) {
        write_changes_parallel(doc.overlay(), base, out, table, written_at);
    } else {
        doc.overlay().for_each([&](std::uint32_t number, const OverlaySlot& slot) {
            if (slot.kind == OverlaySlot::Kind::Deleted) {
                table[number] = XrefEntry::free(slot.generation);
                return;
            }
            table[number] = XrefEntry::in_use(base + out.size(), slot.generation);
            written_at[number] = base + out.size();
            const ObjectId id{number, slot.generation};
            const ObjectRef object = slot.value();
            if (exempt(pair, encryption, id))
                write_indirect_object(number, slot.generation, *object, out);
            else
                write_indirect_object(number, slot.generation,
                                      crypt_object(*object, *pair.handler, number, slot.generation, false), out);
        });
    }

    Dictionary trailer = doc.trailer();
    if (!pair.handler) generate_file_id(trailer, options.id_seed, old);
    const Revision& newest = doc.revisions().back();
    trailer.set("Prev", Object(static_cast<std::int64_t>(newest.xref_offset)));
    std::uint64_t size = doc.next_number();
    if (const Object* s = doc.trailer().get("Size"))
        if (auto v = integer_value(*s); v && *v > 0 && static_cast<std::uint64_t>(*v) > size) size = static_cast<std::uint64_t>(*v);
    size = std::min<std::uint64_t>(size, 0xFFFFFFFEull);

    if (newest.xref_was_stream)
        write_xref_stream(out, trailer, table, static_cast<std::uint32_t>(size), kFlate, base);
    else
        finish_classic(out, trailer, table, size, false, base);
}

}  // namespace

FullRewriteReason Document::full_rewrite_reason() const {
    if (revisions().empty()) return data().empty() ? FullRewriteReason::NoFile : FullRewriteReason::Repaired;
    if (security_changed_) return FullRewriteReason::ProtectionChanged;
    if (needs_full_rewrite_) return FullRewriteReason::RewriteRequested;
    return FullRewriteReason::None;
}

Result<SavedFile> Document::save_incremental(const WriteOptions& options) const {
    if (const FullRewriteReason reason = full_rewrite_reason(); reason != FullRewriteReason::None) {
        if (options.update_only) return std::unexpected(Error::no_update(std::string(to_string(reason))));
        auto full = save(options);
        if (full) full->full_rewrite = reason;
        return full;
    }
    Document doc = clone();
    doc.update_mod_date(options);

    // The loaded file stays as it is and is shared, not copied; offsets count from its first byte.
    SavedFile saved;
    keep_misplaced_in_update(doc);
    saved.nulled = null_references_to_deleted(doc);
    null_packed_deletions(doc);
    saved.prefix = doc.bytes();
    saved.bytes.reserve(4096);
    write_update(doc, WritePair{doc.read_handler_.get(), doc.read_encrypt_object_}, options, saved.bytes,
                 doc.data().size(), saved.written_at);
    return saved;
}

Result<ByteBuffer> save_incremental_joined(const Document& document, const WriteOptions& options) {
    if (document.full_rewrite_reason() != FullRewriteReason::None || document.read_handler()) {
        auto saved = document.save_incremental(options);
        if (!saved) return std::unexpected(std::move(saved.error()));
        if (!saved->prefix) return std::move(saved->bytes);
        return saved->joined();
    }
    Document doc = document.clone();
    doc.update_mod_date(options);
    keep_misplaced_in_update(doc);
    null_packed_deletions(doc);
    // the loaded file is copied first and the update written after it
    const auto old = doc.data();
    ByteBuffer out;
    out.reserve(old.size() + 4096);
    out.insert(out.end(), old.begin(), old.end());
    std::unordered_map<std::uint32_t, std::uint64_t> written_at;
    write_update(doc, WritePair{}, options, out, 0, written_at);
    return out;
}

Result<void> Document::set_encryption(const crypt::ProtectionSettings& settings) {
    auto ident = crypt::identifier_for_protection(trailer_, settings.seed);
    if (ident.new_id) trailer_.set("ID", *ident.new_id);
    auto handler = std::make_shared<const crypt::SecurityHandler>(crypt::setup(settings, ident.key_input));
    if (auto old = trailer_.get_reference("Encrypt")) delete_object(*old);
    std::uint32_t n = add_dictionary(crypt::make_encrypt_dictionary(*handler));
    trailer_.set("Encrypt", Object(ObjectId{n, 0}));
    write_handler_ = std::move(handler);
    write_encrypt_object_ = n;
    security_changed_ = true;
    return {};
}

void Document::remove_encryption() {
    if (auto old = trailer_.get_reference("Encrypt")) delete_object(*old);
    trailer_.remove("Encrypt");
    write_handler_.reset();
    write_encrypt_object_.reset();
    security_changed_ = true;
}

}  // namespace qw::cos
