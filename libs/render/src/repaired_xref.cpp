// The file as the interpreter reads it when the object layer rebuilt its cross-reference data by
// scanning for object headers, or when the two may otherwise rebuild apart. Both repair on their
// own, and where a number is defined more than once they can settle on different copies, so a page
// the object layer lists by number would show another revision than the one every edit and save
// works on. An intact index with an entry whose offset holds no header of its object reads apart
// too: the object layer takes that one object from its last header and keeps every other entry,
// while the interpreter, on meeting it, rebuilds its whole index from the headers and so takes the
// last copy of every number. The interpreter is handed the same file with one update appended
// whose cross-reference stream is the object layer's own index: each object at the offset it
// chose, compressed objects in the streams it chose. An object it could not read at that offset
// (it took another copy), or read only by leaving out what stood where a dictionary key must be
// (the interpreter fails on the whole object, and on every object of an object stream holding
// one), is stored in the update as it read it (of an encrypted file, its entry leads to the copy's
// header instead); one it finds under no header is listed as free, which the interpreter reads as
// null, as the object layer does. So no entry leads the interpreter to rebuild its index while it
// draws a page, which would drop the page list and read every later page from other copies. A file
// both read alike but for such an object gets the copy only once the interpreter reports that it
// failed on an object the object layer reads.
#include <algorithm>
#include <cstdint>
#include <future>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/xref_writer.hpp"
#include "interpreter_context.hpp"

namespace qw::render::detail {

namespace {

constexpr std::uint32_t kMaxInterpreterNumber = 8'388'606;  // the interpreter's largest object number, less one

bool starts_with_header(const cos::ByteBlock& bytes) {
    constexpr std::string_view kHeader = "%PDF-";
    return bytes.size() >= kHeader.size() && std::equal(kHeader.begin(), kHeader.end(), bytes.begin());
}

// The version the object layer read from a header found further in, where it reads as one.
std::string header_version(const cos::Document& doc) {
    const std::string& v = doc.version();
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return v.size() == 3 && digit(v[0]) && v[1] == '.' && digit(v[2]) ? v : std::string("1.4");
}

// Headers looked at between two releases of the file's pages they read.
constexpr std::size_t kHeadersBetweenReleases = 256;

// Whether an in-use entry's offset holds no header of its own object. Each header read brings the
// file's pages around it into memory, which on a file of large streams came to the whole file
// before its first page (twemojis: 6.4 MB of 6.5, its peak on two processors): they leave this
// process's memory again as the headers are read.
bool misplaced_entry(const cos::Document& doc) {
    std::size_t read = 0;
    for (const auto& [number, entry] : doc.xref()) {
        if (number == 0 || entry.kind != cos::XrefEntry::Kind::InUse) continue;
        if (!cos::holds_header_of(doc, number, entry.offset)) return true;
        if (++read % kHeadersBetweenReleases == 0 && doc.bytes()) cos::release_resident(*doc.bytes());
    }
    return false;
}

// Whether the interpreter is to read the file through the object layer's index: the object layer
// rebuilt it, or an entry of it would make the interpreter rebuild its own.
bool reads_apart(const cos::Document& doc) { return repaired(doc) || misplaced_entry(doc); }

auto load(const Bytes& bytes, const std::optional<std::string>& password) {
    std::optional<std::string_view> pw;
    if (password) pw = *password;
    return cos::Document::load(bytes, pw);
}

// The copy of the file as `doc`, the object layer's reading of it, reads it.
Bytes copy_as_read(const Bytes& bytes, const cos::Document& doc) {
    try {
        if (doc.xref().empty()) return nullptr;
        // The update names its own /Size: a larger one in the file's trailer does not count.
        const std::uint64_t stream_number = std::uint64_t{(doc.xref().end() - 1)->first} + 1;
        if (stream_number > kMaxInterpreterNumber) return nullptr;

        // The interpreter rebuilds its index from the headers, whatever the file's cross-reference
        // data say, unless the file begins with its header: the copy is given one ahead of the
        // file's bytes, every offset in it moved by that line's length.
        std::vector<std::uint8_t> out;
        if (!starts_with_header(*bytes)) cos::append(out, "%PDF-" + header_version(doc) + "\n");
        const std::uint64_t shift = out.size();
        out.insert(out.end(), bytes->begin(), bytes->end());
        cos::append(out, "\n");
        const cos::LengthResolver by_length = [&](std::uint32_t n, std::uint16_t) { return doc.resolve_length(n); };
        // The interpreter reads an object stream whole: one object it fails on fails them all.
        std::unordered_set<std::uint32_t> failing_streams;
        for (const auto& [number, entry] : doc.xref())
            if (entry.kind == cos::XrefEntry::Kind::Compressed && !failing_streams.contains(entry.stream) &&
                doc.packed_read_leaves_out(number))
                failing_streams.insert(entry.stream);
        cos::XrefTable table;
        for (const auto& [number, entry] : doc.xref()) {
            if (number == 0) continue;  // the interpreter keeps object 0 free
            table.emplace(number, entry.kind == cos::XrefEntry::Kind::InUse
                                      ? cos::XrefEntry::in_use(entry.offset + shift, entry.generation)
                                      : entry);
            if (entry.kind == cos::XrefEntry::Kind::Free) continue;
            // The interpreter fails on what the object layer left out of a dictionary.
            if (entry.kind == cos::XrefEntry::Kind::Compressed) {
                if (!failing_streams.contains(entry.stream)) continue;
            } else {
                auto at = cos::parse_indirect_object(doc.data(), entry.offset, by_length, doc.bytes());
                if (at && at->id.number == number && !at->dropped) continue;
            }
            auto object = doc.try_get(number);
            if (!object) {
                // Found under no header, the object reads as null; an entry leading to no header of
                // it would have the interpreter rebuild its whole index on meeting it, in the middle
                // of a page, and read every page after that from its own copies.
                if (entry.kind == cos::XrefEntry::Kind::InUse && !cos::holds_header_of(doc, number, entry.offset))
                    table.insert_or_assign(number, cos::XrefEntry::free(entry.generation));
                continue;
            }
            // Written in the clear, an object of an encrypted file would be decrypted again: its
            // entry leads to the header it was read from instead.
            if (doc.is_encrypted()) {
                if (entry.kind != cos::XrefEntry::Kind::InUse) continue;
                if (const auto from = doc.header_read_from(number); from && from->offset <= UINT64_MAX - shift)
                    table.insert_or_assign(number, cos::XrefEntry::in_use(from->offset + shift, from->id.generation));
                continue;
            }
            table.insert_or_assign(number, cos::XrefEntry::in_use(out.size(), entry.generation));
            cos::write_indirect_object(number, entry.generation, **object, out);
        }
        cos::Dictionary trailer;
        for (std::string_view key : {"Root", "Info", "ID", "Encrypt"})
            if (const cos::Object* value = doc.trailer().get(key)) trailer.set(key, value->clone());
        cos::write_xref_stream(out, trailer, table, static_cast<std::uint32_t>(stream_number), nullptr);
        return std::make_shared<const cos::ByteBlock>(std::move(out));
    } catch (...) {
        return nullptr;
    }
}

// `rebuilt`: the interpreter rebuilt its own index on opening the file.
Bytes indexed_copy(const Bytes& bytes, const std::optional<std::string>& password, bool rebuilt) {
    try {
        auto loaded = load(bytes, password);
        if (!loaded || (!rebuilt && !reads_apart(*loaded))) return nullptr;
        return copy_as_read(bytes, *loaded);
    } catch (...) {
        return nullptr;
    }
}

// What was found for a file while it is in use: each worker of a pool opens the same bytes, and
// the object layer's load is paid once. The copy itself is held by the documents that read it.
struct Found {
    bool indexed = false;
    std::weak_ptr<const cos::ByteBlock> copy;
};
struct Entry {
    std::weak_ptr<const cos::ByteBlock> file;
    std::optional<std::string> password;
    std::shared_future<Found> found;
};
// Never destroyed: workers still drawing while the program ends may look a file up.
struct Entries {
    std::mutex lock;
    std::vector<Entry> list;
};
Entries& entries() {
    static Entries* const all = new Entries;
    return *all;
}

}  // namespace

bool repaired(const cos::Document& doc) { return doc.revisions().empty() && !doc.data().empty(); }

namespace {

// Replaces what was found for the bytes; with `unless_known`, only keeps it when nothing was.
void keep(const Bytes& bytes, const std::optional<std::string>& password, Found found, bool unless_known = false) {
    try {
        std::promise<Found> known;
        known.set_value(std::move(found));
        Entries& all = entries();
        std::lock_guard hold(all.lock);
        if (unless_known && std::ranges::any_of(all.list, [&](const Entry& e) { return e.file.lock() == bytes && e.password == password; }))
            return;
        std::erase_if(all.list, [&](const Entry& e) { return e.file.expired() || (e.file.lock() == bytes && e.password == password); });
        all.list.push_back({bytes, password, known.get_future().share()});
    } catch (...) {
    }
}

}  // namespace

bool note_object_layer_load(const Bytes& bytes, const std::optional<std::string>& password, const cos::Document& doc) {
    if (!bytes || reads_apart(doc)) return false;  // a copy made now would be dropped before a document reads it
    note_read_alike(bytes, password);
    return true;
}

void note_read_alike(const Bytes& bytes, const std::optional<std::string>& password) {
    if (bytes) keep(bytes, password, {}, true);  // a copy the interpreter's failures called for stays called for
}

Bytes with_object_layer_xref(const Bytes& bytes, const std::optional<std::string>& password, bool rebuilt) {
    if (!bytes || bytes->empty()) return nullptr;
    std::promise<Found> promise;
    std::shared_future<Found> found;
    {
        Entries& all = entries();
        std::lock_guard hold(all.lock);
        std::erase_if(all.list, [](const Entry& e) { return e.file.expired(); });
        for (const Entry& e : all.list)
            if (e.file.lock() == bytes && e.password == password) found = e.found;
        if (!found.valid()) all.list.push_back({bytes, password, promise.get_future().share()});
    }
    if (found.valid()) {
        const Found& known = found.get();
        if (known.indexed)
            if (Bytes copy = known.copy.lock()) return copy;
        if (!known.indexed && !rebuilt) return nullptr;
        // No document holds the copy any more (the bytes needed it, whatever made them), or the
        // object layer read the file as it is and the interpreter rebuilt it (which it does for
        // the same bytes every time).
        Bytes copy = indexed_copy(bytes, password, true);
        if (copy) keep(bytes, password, {true, copy});
        return copy;
    }
    Bytes copy = indexed_copy(bytes, password, rebuilt);
    promise.set_value({copy != nullptr, copy});
    return copy;
}

Bytes with_object_layer_objects(const Bytes& bytes, const std::optional<std::string>& password,
                                std::span<const int> numbers) {
    if (!bytes || bytes->empty() || numbers.empty()) return nullptr;
    try {
        auto loaded = load(bytes, password);
        // Written in the clear, an object of an encrypted file would be decrypted again.
        if (!loaded || loaded->is_encrypted()) return nullptr;
        const bool reads_one = std::ranges::any_of(numbers, [&](int n) { return n > 0 && loaded->try_get(static_cast<std::uint32_t>(n)).has_value(); });
        if (!reads_one) return nullptr;
        Bytes copy = copy_as_read(bytes, *loaded);
        if (copy) keep(bytes, password, {true, copy});
        return copy;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qw::render::detail
