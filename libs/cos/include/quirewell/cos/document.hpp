// A loaded PDF document: shared file bytes, cross-reference map, caches and an overlay of changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <utility>

#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/cos/overlay.hpp"
#include "quirewell/cos/xref.hpp"

namespace qw::crypt {
struct SecurityHandler;
struct ProtectionSettings;
}

namespace qw::cos {

class ArrayItemVisit;
class ReferenceEntryVisit;
class EntryVisit;

class FileSink;


constexpr std::size_t kMaxLoadNesting = 32;                  // nested object loads on one thread
constexpr std::uint64_t kMaxDecodedStream = 1ull << 30;       // a decoded stream never exceeds 1 GiB
constexpr std::int64_t kMaxObjectStreamEntries = 1'000'000;  // pairs read from one object stream


struct ObjectStream {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;  // number, absolute offset in data
    SharedBytes data;
};
using ObjectStreamRef = std::shared_ptr<const ObjectStream>;

struct Revision {
    std::uint64_t xref_offset = 0;  // as written in startxref or /Prev
    bool xref_was_stream = false;
    friend bool operator==(const Revision&, const Revision&) = default;
};

using XrefIndexRef = std::shared_ptr<const XrefIndex>;

// The identifier seed every caller passes, so the same bytes always get the same /ID.
constexpr std::uint64_t kFileIdSeed = 0x5157'4649'4c45'4944ull;

struct WriteOptions {
    std::optional<std::string> mod_date;  // a PDF date for /ModDate; none leaves it as it is
    std::uint64_t id_seed = kFileIdSeed;
    bool object_streams = true;           // full save only
    // save_incremental where no update can be appended: false writes the whole file (the reason in
    // SavedFile::full_rewrite), true fails with Error::no_update naming the reason.
    bool update_only = false;
    // Full save: mapped files the objects are copied from, whose pages leave resident memory after
    // each wave of objects is written (they are read again from the system's file cache when a
    // later wave needs them), for a process that writes one file and ends.
    std::vector<SharedBytes> copied_from;
};

// Why a save wrote a complete new file rather than appending an update.
enum class FullRewriteReason {
    None,               // an incremental update was written
    FullSaveAsked,      // save() was called
    NoFile,             // the document was built from nothing
    Repaired,           // the cross-reference data was rebuilt at load, so there is no revision to append to
    ProtectionChanged,  // encryption was added or removed
    RewriteRequested,   // request_full_rewrite() was called (redaction must not leave older data behind)
};

std::string_view to_string(FullRewriteReason reason);

// An object a save had to leave out because it could not be read; references to it were written as null.
struct DroppedObject {
    ObjectId id;
    Error error;
};

// "object 12 0 R could not be read and was left out: object 12 is missing"
std::string to_string(const DroppedObject& dropped);

// An object's "N G obj" header in the file: its offset, and the number and generation it gives.
struct IndirectHeader {
    std::uint64_t offset = 0;
    ObjectId id;
};

// A deleted object that other objects still referred to; a save writes those references as null.
struct NulledReference {
    ObjectId target;
    std::vector<ObjectId> holders;  // the objects that referred to it, in the order found
};

// "deleted object 84 0 R was still referred to by 12 0 R and 40 0 R; the references were written as null"
std::string to_string(const NulledReference& nulled);

// What a save produced. An incremental update keeps the loaded file as its first bytes without
// copying them: the file is `prefix` followed by `bytes`.
struct SavedFile {
    SharedBytes prefix;               // incremental only: the loaded file, unchanged
    std::vector<std::uint8_t> bytes;  // a full save: the whole file; an update: what follows `prefix`
    FullRewriteReason full_rewrite = FullRewriteReason::None;
    std::vector<DroppedObject> dropped;  // warnings: objects left out because they could not be read
    std::vector<NulledReference> nulled;  // warnings: references to deleted objects written as null
    // Where each object written outside an object stream starts ("N G obj"), by its number in the
    // saved document (a full save renumbers); offsets count from the first byte of the file.
    std::unordered_map<std::uint32_t, std::uint64_t> written_at;

    bool incremental() const { return full_rewrite == FullRewriteReason::None; }
    std::uint64_t size() const { return (prefix ? prefix->size() : 0) + bytes.size(); }
    // The parts in file order, for writing without joining them.
    std::vector<std::span<const std::uint8_t>> parts() const;
    // The whole file in one buffer (copies the prefix).
    std::vector<std::uint8_t> joined() const;
};

// Old (number, generation) -> new number.
using RenumberMap = std::unordered_map<ObjectId, std::uint32_t, ObjectIdHash>;

// A deep copy with mapped references renumbered (generation 0) and the others made null.
Object renumber_references(const Object& object, const RenumberMap& map);
using HandlerRef = std::shared_ptr<const crypt::SecurityHandler>;

constexpr std::uint32_t kMaxReferenceChain = 32;  // a reference naming a reference is followed this far

// A value with its references followed, without copying. The object is either borrowed from the
// value the caller passed (which the caller keeps alive) or held by the view itself, so it stays
// valid as long as the view, whatever happens to the document or its caches.
class Resolved {
public:
    Resolved() = default;  // Null

    const Object& operator*() const { return *object_; }
    const Object* operator->() const { return object_; }
    // What keeps the object alive: the fetched object it is or lies in; empty when borrowed.
    const ObjectRef& keep() const { return keep_; }

private:
    friend class Document;
    static inline const Object kNull{};
    const Object* object_ = &kNull;
    ObjectRef keep_;
};

namespace detail {
struct FileData;
struct ObjectCache;
struct StreamCache;
struct PackedCache;
class WarningLog;
}  // namespace detail

// While one lives, a failed read on this thread records nothing: no warning, no damage note and
// no mark that the object is missing, so the next read of it fails again and reports as usual.
// failures() counts what would have been recorded. For reading ahead on a helper thread whose
// results are kept only when nothing failed, so that warnings keep the order of the reads that
// report them.
class QuietReads {
public:
    QuietReads();
    ~QuietReads();
    QuietReads(const QuietReads&) = delete;
    QuietReads& operator=(const QuietReads&) = delete;
    std::size_t failures() const { return failures_; }

private:
    std::size_t failures_ = 0;
    std::size_t* outer_;  // the one this nests in, if any
};

// While one lives, reads on this thread are not quiet, whatever QuietReads live on it: for work a
// thread takes on for another, as a helper would.
class LoudReads {
public:
    LoudReads();
    ~LoudReads();
    LoudReads(const LoudReads&) = delete;
    LoudReads& operator=(const LoudReads&) = delete;

private:
    std::size_t* quiet_;  // the QuietReads set aside, if any
};

namespace detail {
// The failures counted by the QuietReads living on this thread, if any.
extern thread_local std::size_t* t_quiet_failures;
}  // namespace detail

// A PDF document: the bytes it was loaded from with their cross-reference index, its trailer, its
// security handlers and an overlay of the objects changed since loading.
//
// Copies. clone() (or a copy) shares the file bytes, the cross-reference index, the revisions, the
// warnings, both caches and the security handlers; it copies the trailer, the version text and the
// plain values, and shares the overlay until either side changes it (a copy costs O(1), and each
// change afterwards copies a short path of overlay nodes). A change to one copy is never seen by
// another. Stored objects are immutable: change an object by storing a new one with set_object().
//
// Threads. The const operations may run on any number of threads at once, on one document and on
// its copies. The changing operations need exclusive use of the one Document they change; whoever
// changes a document that others may be reading changes a clone instead.
//
// Failures. get(), resolve() and lookup() never fail: an object that cannot be read is Null. try_get()
// gives the error. Nothing is dropped silently: damage worked around while loading, and damage found
// when an object is first read afterwards (reported once per object), are added to warnings(), which
// can therefore grow after loading; a save lists the objects it had to leave out (SavedFile::dropped).
//
// Generations. Objects are found by number alone; the generation in a reference is not compared.
// generation_of() is the generation writers use: an incremental update writes a changed object under
// its stored generation, a deleted one as free with the next generation (65535 stays 65535), and a
// full save renumbers everything to generation 0.
//
// Consistency. The cross-reference index, the caches and the read-side security handler change only
// together (while loading, and when decryption is installed, which replaces both caches); the
// overlay and the next free number change only through the changing operations; the trailer's
// /Encrypt only through set_encryption() and remove_encryption(). The caches keep parsed objects up
// to a byte budget and parse evicted ones again from the same bytes when they are asked for.
class Document {
public:
    Document();  // an unloaded shell; use load() or new_document()

    // Reads a file; damage is worked around and recorded in warnings().
    static Result<Document> load(SharedBytes bytes, std::optional<std::string_view> password = std::nullopt);
    // An empty document with a page tree (object 1) and a catalog (object 2).
    static Document new_document();

    // A copy sharing bytes, index, caches and handlers; see the class comment.
    Document clone() const { return *this; }

    // ---- reading (any number of threads) ----
    Result<ObjectRef> try_get(std::uint32_t number) const;
    ObjectRef get(std::uint32_t number) const;
    ObjectRef get(ObjectId id) const { return get(id.number); }
    // get(), except that an object kept packed is built for the caller alone and not cached: for
    // readers that hold the handle while they use the object and read many objects once each.
    ObjectRef get_once(std::uint32_t number) const;
    // The object get() gives, as the caller's own: moved out of the cache when nothing else holds
    // it (a later get() parses it again), otherwise copied. For copying objects into another
    // document without building each one twice.
    Object take(std::uint32_t number) const;
    // For reading a few entries of many objects: the object as get() gives it, except that a
    // dictionary read from the file or kept packed may hold only the entries with these keys (their
    // values are those get() gives). Such a reading is not cached; whatever cannot be read so is
    // read by get().
    ObjectRef get_keys(std::uint32_t number, std::span<const std::string_view> keys) const;
    // The items of the arrays a dictionary of the file holds under `keys`, handed to `visit` as
    // they are read (visit_dictionary_arrays, parser.hpp), nothing built or cached. False where the
    // object is not read so (changed, cached, encrypted, not in that plain form): the items
    // visited then are to be let go and the object read with get_keys().
    bool visit_arrays(std::uint32_t number, std::span<const std::string_view> keys, const ArrayItemVisit& visit) const;
    // The entries of the dictionaries of references a dictionary of the file holds under `keys`,
    // handed to `visit` as they are read (visit_dictionary_references, parser.hpp), nothing built
    // or cached. False where the object is not read so: what was visited then is to be let go and
    // the object read with get_keys().
    bool visit_references(std::uint32_t number, std::span<const std::string_view> keys,
                          const ReferenceEntryVisit& visit) const;
    // The items of an array of the file, handed to `visit` as they are read (visit_array_items,
    // parser.hpp), nothing built or cached. False where the object is not read so: the items
    // visited then are to be let go and the object read with get_keys().
    bool visit_array(std::uint32_t number, const ArrayItemVisit& visit) const;
    // get_keys() of a dictionary of the file without building it: its kept values handed to `visit`
    // as they are read (visit_dictionary_entries, parser.hpp), nothing cached. False where the
    // object is not read so (changed, cached, encrypted, no dictionary, unreadable): what was
    // handed over then is to be let go and the object read with get_keys().
    bool visit_entries(std::uint32_t number, std::span<const std::string_view> keys, const EntryVisit& visit) const;
    // Appends the references of get(number), depth first in order of appearance, without building
    // an object kept packed.
    void collect_references(std::uint32_t number, std::vector<ObjectId>& out) const;
    // A Reference gives the object its number names (one level); anything else a copy of itself.
    ObjectRef resolve(const Object& object) const;
    // Borrowing lookups. The rule: a Reference is replaced by the object its number names (the
    // generation is not compared), again while the result is a Reference, at most kMaxReferenceChain
    // times; a longer chain or a cycle, like a missing object, reads as Null. Any other value is
    // itself, not a copy.
    Resolved lookup(const Object& value) const;
    Resolved lookup(Object&&) const = delete;  // a direct temporary would dangle
    Resolved lookup(const Object* value) const;  // a missing value reads as Null
    // For a value found inside `container`: a direct value keeps the container's object alive.
    Resolved lookup(const Object& value, const Resolved& container) const;
    Resolved lookup(std::uint32_t number) const;
    std::optional<ObjectId> root_ref() const;
    std::uint16_t generation_of(std::uint32_t number) const;
    std::vector<std::uint32_t> object_numbers() const;
    Result<ObjectStreamRef> object_stream(std::uint32_t number) const;
    // Whether the object stream entry of `number` reads, from its object stream, only by leaving out
    // what stands where a dictionary key must be (Lexer::dropped). False for any other entry.
    bool packed_read_leaves_out(std::uint32_t number) const;
    std::optional<std::int64_t> resolve_length(std::uint32_t number) const;
    // The header an object of the file proper is read from: its entry's, or, where that holds no
    // header of it, the one found in its place. None where the object is not read from a header.
    std::optional<IndirectHeader> header_read_from(std::uint32_t number) const;
    std::vector<std::uint64_t> revision_ends() const;

    // ---- the record ----
    const SharedBytes& bytes() const;
    std::span<const std::uint8_t> data() const;
    std::uint64_t header_offset() const { return header_offset_; }
    const std::string& version() const { return version_; }
    const XrefIndex& xref() const { return *xref_; }
    const Dictionary& trailer() const { return trailer_; }
    // The cross-reference sections read at load, oldest first; empty when built from nothing or rebuilt.
    const std::vector<Revision>& revisions() const { return *revisions_; }
    // About how many bytes of memory this copy keeps alive that `other` does not share with it:
    // objects changed in one and not the other, and the loaded file when theirs differ.
    std::size_t held_beyond(const Document& other) const;
    // A snapshot of the warnings so far (the list can grow while the document is read).
    std::vector<std::string> warnings() const;
    // Adds damage found by a reader of the document (a page-tree walk, say) to warnings(), once:
    // a line already there is not added again.
    void note_damage(std::string text) const;
    const OverlayMap& overlay() const { return overlay_; }
    std::uint32_t next_number() const { return next_number_; }
    // The handler that decrypts what is read from the file; null for an unencrypted file.
    const HandlerRef& read_handler() const { return read_handler_; }
    // The handler the next save encrypts with after protection was set up anew; null otherwise.
    const HandlerRef& write_handler() const { return write_handler_; }
    bool security_changed() const { return security_changed_; }
    bool needs_full_rewrite() const { return needs_full_rewrite_; }
    // The document reads or writes through a security handler.
    bool is_encrypted() const { return read_handler_ != nullptr || write_handler_ != nullptr; }
    // The loaded cross-reference entry of a number; none when the file has no entry for it.
    std::optional<XrefEntry> xref_entry(std::uint32_t number) const {
        auto it = xref_->find(number);
        if (it == xref_->end()) return std::nullopt;
        return it->second;
    }
    // The number was changed, added or deleted in memory and is not yet written.
    bool has_pending_change(std::uint32_t number) const { return overlay_.find(number) != nullptr; }
    // True when the trailer had an /Encrypt that led nowhere and was dropped on load.
    bool encrypt_key_dropped() const { return encrypt_key_dropped_; }

    // ---- changing (exclusive use) ----
    ObjectId add_object(Object object);
    std::uint32_t add_dictionary(Dictionary dict);
    void set_object(std::uint32_t number, std::uint16_t generation, Object object);
    // Stores a newly built object under `id`'s number and generation, in place of what is there.
    void replace_object(ObjectId id, Object object) { set_object(id.number, id.generation, std::move(object)); }
    // Copies the object stored under `id`, lets `change` edit the copy's dictionary (a stream's
    // own dictionary; its data is kept) and stores the copy under `id`. NotDictionary for `id`,
    // with nothing stored, when the object is neither a dictionary nor a stream.
    template <typename F>
    Result<void> update_dictionary(ObjectId id, F&& change) {
        Object copy = *get_once(id.number);
        Dictionary* dict = copy.dict();
        if (!dict) return std::unexpected(Error::not_dictionary(id));
        std::forward<F>(change)(*dict);
        set_object(id.number, id.generation, std::move(copy));
        return {};
    }
    // Stores an object in its packed form as it is (set_object of what it unpacks to, for a
    // document that keeps objects packed, without building it).
    void set_packed(std::uint32_t number, std::uint16_t generation, PackedObject packed);
    // add_object of what the packed object unpacks to, stored as it is.
    ObjectId add_packed(PackedObject packed);
    void delete_object(ObjectId id);
    // Keeps every stored object that is no stream, and that nothing outside the overlay holds, in
    // its packed form (PackedObject): about a tenth of the memory. get() builds such an object
    // again, and keeps what it built in a cache of its own like the one of objects read from the
    // file. For documents built of many copied objects that are written more than read.
    void pack_objects();
    // pack_objects(), and from now on every object stored is packed as it comes in (a null is
    // kept as it is: a placeholder is replaced soon).
    void keep_objects_packed();
    bool keeps_objects_packed() const { return keep_packed_; }
    void set_version(std::string version) { version_ = std::move(version); }
    // Trailer entries. /Encrypt belongs to the protection operations: removing it here is
    // remove_encryption(), and setting it changes the entry alone (no handler is installed).
    // /Size and /Prev are the savers' own.
    void set_trailer_entry(BytesView key, Object value);
    void remove_trailer_entry(BytesView key);

    // ---- writing; the document itself is never changed ----
    // A complete new file; unreadable objects are left out and listed in `dropped`.
    Result<SavedFile> save(const WriteOptions& options) const;
    // The same file handed to `sink` as it is written, a few thousand objects at a time, instead
    // of built whole: the result's `bytes` stay empty.
    Result<SavedFile> save(const WriteOptions& options, FileSink& sink) const;
    // An update appended to the loaded file. Where none can be appended (full_rewrite_reason()),
    // the whole file with the reason in `full_rewrite`, or Error::no_update under `update_only`.
    // The update also holds, as read, each object whose entry holds no header of it: such an
    // object is read from its last header in the file, which appended bytes can change.
    Result<SavedFile> save_incremental(const WriteOptions& options) const;
    // Why save_incremental would write the whole file; None when it appends an update (which
    // cannot fail).
    FullRewriteReason full_rewrite_reason() const;
    // Makes later incremental saves write the whole file (redaction: no older data may survive).
    void request_full_rewrite() { needs_full_rewrite_ = true; }
    void update_mod_date(const WriteOptions& options);

    // ---- protection; the next save writes the result ----
    Result<void> set_encryption(const crypt::ProtectionSettings& settings);
    void remove_encryption();

    // ---- caches (shared by all copies) ----
    // Drops what the caches hold; later reads parse again.
    void reset_caches();
    // Bounds the memory each cache keeps; evicted objects are read again when asked for. Allowed
    // on a shared, read-only document: the caches are not part of its value.
    void set_cache_budget(std::size_t bytes) const;
    std::size_t cached_bytes() const;
    // Whether the object is held parsed (changed, or in the cache): reading it now parses nothing.
    bool is_cached(std::uint32_t number) const;

private:
    Result<SavedFile> save_whole(const WriteOptions& options, FileSink* sink) const;
    Result<ObjectRef> load_uncached(std::uint32_t number) const;
    // try_get() of an object of the file that is not cached; `keep` caches what it reads.
    Result<ObjectRef> load(std::uint32_t number, bool keep) const;
    ObjectRef unpacked(std::uint32_t number, const PackedObject& packed) const;
    OverlaySlot stored_slot(std::uint16_t generation, Object object) const;
    std::uint32_t take_number();  // the next number add_object hands out
    // With `from`, where the object was read from.
    std::optional<Object> read_object_at(std::uint32_t number, IndirectHeader* from = nullptr) const;
    std::optional<Object> search_object(std::uint32_t number, IndirectHeader* from = nullptr) const;
    Object decrypt_loaded(Object object, std::uint32_t number, std::uint16_t generation) const;
    // The in-place reading of visit_arrays and visit_entries: `plain` reads an object of the file
    // at its offset (its id, or none), `packed` one in its object stream from a lexer there.
    template <class Plain, class Packed>
    bool read_in_place(std::uint32_t number, Plain plain, Packed packed) const;
    // Reads /Encrypt and installs the read-side handler (or drops a dangling /Encrypt).
    Result<void> setup_decryption(const Object& encrypt, std::optional<std::string_view> password);
    void warn(std::string text) const;

    std::uint64_t header_offset_ = 0;
    std::string version_ = "1.7";
    XrefIndexRef xref_;
    Dictionary trailer_;
    std::shared_ptr<const std::vector<Revision>> revisions_;
    OverlayMap overlay_;
    std::uint32_t next_number_ = 1;
    std::optional<std::uint32_t> read_encrypt_object_;
    // Objects the /Encrypt dictionary reaches (its indirect /O, /U, /CF...): never decrypted.
    std::shared_ptr<const std::unordered_set<std::uint32_t>> read_encrypt_reach_;
    HandlerRef read_handler_;
    std::optional<std::uint32_t> write_encrypt_object_;
    HandlerRef write_handler_;
    bool security_changed_ = false;
    bool needs_full_rewrite_ = false;
    bool keep_packed_ = false;  // objects stored are packed at once

    std::shared_ptr<detail::FileData> file_;
    std::shared_ptr<detail::ObjectCache> cache_;
    std::shared_ptr<detail::StreamCache> stream_cache_;
    std::shared_ptr<detail::PackedCache> packed_cache_;  // objects of packed slots, as last built
    std::shared_ptr<detail::WarningLog> warnings_;
    bool encrypt_key_dropped_ = false;

    friend class Loader;
};

// Decrypts (or encrypts) every string and stream inside an object with the handler.
Object crypt_object(const Object& object, const crypt::SecurityHandler& handler, std::uint32_t number,
                    std::uint16_t generation, bool decrypting);

// The header of object `number` stands at `offset` of the document's file proper.
bool holds_header_of(const Document& document, std::uint32_t number, std::uint64_t offset);

// The numbers of the in-use entries of the loaded index whose offset does not begin with their own
// object's header, nor does `header_shift` bytes further on when that is not 0 (offsets counted from
// a header found further in); the document takes each of these from its last header in the file.
std::vector<std::uint32_t> misplaced_entries(const Document& document, std::uint64_t header_shift);

}  // namespace qw::cos
