#include "quirewell/cos/packed.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "quirewell/cos/serialize.hpp"

namespace qw::cos {

namespace {

// The references first, apart: the length of their run, then each as its number and generation,
// in the order the value holds them, so that they are read without walking the value. Then the
// value: one tag byte a value, then its body: numbers and lengths as base-128 varints (integers
// zigzag-coded first), a real as its 8 bytes, strings, names and keys as a length and their bytes,
// arrays and dictionaries as a count and their items, a reference as its tag alone (the next of
// the run).
enum Tag : std::uint8_t { kNull, kFalse, kTrue, kInteger, kReal, kString, kHexString, kName, kArray, kDictionary, kReference };

void put_varint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

std::size_t varint_size(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

std::uint64_t zigzag(std::int64_t value) {
    const auto v = static_cast<std::uint64_t>(value);
    return (v << 1) ^ (0 - (v >> 63));
}

// The bytes put() writes of the value; none when it is or holds a stream. Its references'
// run is added to `refs`.
std::optional<std::size_t> packed_size(const Object& object, std::size_t& refs) {
    switch (object.kind()) {
        case Object::Kind::Null:
        case Object::Kind::Boolean: return 1;
        case Object::Kind::Integer: return 1 + varint_size(zigzag(*object.as_integer()));
        case Object::Kind::Real: return 9;
        case Object::Kind::String: return 1 + varint_size(object.as_string()->bytes.size()) + object.as_string()->bytes.size();
        case Object::Kind::Name: return 1 + varint_size(object.as_name()->bytes.size()) + object.as_name()->bytes.size();
        case Object::Kind::Array: {
            std::size_t n = 1 + varint_size(object.as_array()->size());
            for (const Object& e : *object.as_array()) {
                const auto size = packed_size(e, refs);
                if (!size) return std::nullopt;
                n += *size;
            }
            return n;
        }
        case Object::Kind::Dictionary: {
            std::size_t n = 1 + varint_size(object.as_dictionary()->size());
            for (const DictEntry& e : object.as_dictionary()->entries()) {
                const auto size = packed_size(e.value, refs);
                if (!size) return std::nullopt;
                n += varint_size(e.key.size()) + e.key.size() + *size;
            }
            return n;
        }
        case Object::Kind::Stream: return std::nullopt;
        case Object::Kind::Reference:
            refs += varint_size(object.as_reference()->number) + varint_size(object.as_reference()->generation);
            return 1;
    }
    return std::nullopt;
}

std::uint8_t* put_varint(std::uint8_t* out, std::uint64_t v) {
    while (v >= 0x80) {
        *out++ = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(v);
    return out;
}

std::uint8_t* put_bytes(std::uint8_t* out, BytesView bytes) {
    out = put_varint(out, bytes.size());
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

// Writes a value packed_size() measured, into room for that many bytes; returns the end. Its
// references go to `refs`, which is moved past them.
std::uint8_t* put(std::uint8_t* out, std::uint8_t*& refs, const Object& object) {
    switch (object.kind()) {
        case Object::Kind::Null: *out++ = kNull; return out;
        case Object::Kind::Boolean: *out++ = *object.as_bool() ? kTrue : kFalse; return out;
        case Object::Kind::Integer: *out++ = kInteger; return put_varint(out, zigzag(*object.as_integer()));
        case Object::Kind::Real: {
            *out++ = kReal;
            const auto bits = std::bit_cast<std::uint64_t>(*object.as_real());
            for (int i = 0; i < 8; ++i) *out++ = static_cast<std::uint8_t>(bits >> (8 * i));
            return out;
        }
        case Object::Kind::String:
            *out++ = object.as_string()->hex ? kHexString : kString;
            return put_bytes(out, object.as_string()->bytes);
        case Object::Kind::Name: *out++ = kName; return put_bytes(out, object.as_name()->bytes);
        case Object::Kind::Array:
            *out++ = kArray;
            out = put_varint(out, object.as_array()->size());
            for (const Object& e : *object.as_array()) out = put(out, refs, e);
            return out;
        case Object::Kind::Dictionary:
            *out++ = kDictionary;
            out = put_varint(out, object.as_dictionary()->size());
            for (const DictEntry& e : object.as_dictionary()->entries()) out = put(put_bytes(out, e.key), refs, e.value);
            return out;
        case Object::Kind::Stream: return out;  // measured as none: never reached
        case Object::Kind::Reference:
            *out++ = kReference;
            refs = put_varint(refs, object.as_reference()->number);
            refs = put_varint(refs, object.as_reference()->generation);
            return out;
    }
    return out;
}

// Appends to a buffer through a pointer: room is made before each value is written, and the
// buffer is cut to what was written when the cursor goes.
class Cursor {
public:
    // Room for about `expected` bytes is made at once.
    Cursor(std::vector<std::uint8_t>& out, std::size_t expected) : out_(out), step_(expected) {
        const std::size_t used = out_.size();
        out_.resize(used + expected);
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

    // Where the next `n` bytes go: write them there, then call moved_to() with their end.
    std::uint8_t* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
        return at_;
    }
    void moved_to(std::uint8_t* end) { at_ = end; }
    void put(char c) { *room(1) = static_cast<std::uint8_t>(c), ++at_; }
    void text(std::string_view word) {
        std::uint8_t* at = room(word.size());
        std::memcpy(at, word.data(), word.size());
        at_ = at + word.size();
    }

private:
    void grow(std::size_t n) {
        const auto used = static_cast<std::size_t>(at_ - out_.data());
        out_.resize(used + std::max(n, step_));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    std::vector<std::uint8_t>& out_;
    std::uint8_t* at_;   // the end of what was written
    std::uint8_t* end_;  // of the room made
    std::size_t step_;   // room made at the least when more is needed
};

// put() into fixed room, the references into room of their own: false where the value does not
// fit or is or holds a stream, what was written then to be let go.
struct Room {
    std::uint8_t* out;
    std::uint8_t* end;
    std::uint8_t* refs;
    std::uint8_t* refs_end;
    bool has(std::size_t bytes) const { return static_cast<std::size_t>(end - out) >= bytes; }
};
constexpr std::size_t kVarintAtMost = 10;  // bytes of a 64-bit varint

bool put_within(Room& room, const Object& object) {
    switch (object.kind()) {
        case Object::Kind::Null:
        case Object::Kind::Boolean:
        case Object::Kind::Integer:
        case Object::Kind::Real:
            if (!room.has(1 + kVarintAtMost)) return false;
            room.out = put(room.out, room.refs, object);
            return true;
        case Object::Kind::String:
        case Object::Kind::Name: {
            const std::size_t size = object.is_string() ? object.as_string()->bytes.size() : object.as_name()->bytes.size();
            if (!room.has(1 + kVarintAtMost + size)) return false;
            room.out = put(room.out, room.refs, object);
            return true;
        }
        case Object::Kind::Array:
            if (!room.has(1 + kVarintAtMost)) return false;
            *room.out++ = kArray;
            room.out = put_varint(room.out, object.as_array()->size());
            for (const Object& e : *object.as_array())
                if (!put_within(room, e)) return false;
            return true;
        case Object::Kind::Dictionary:
            if (!room.has(1 + kVarintAtMost)) return false;
            *room.out++ = kDictionary;
            room.out = put_varint(room.out, object.as_dictionary()->size());
            for (const DictEntry& e : object.as_dictionary()->entries()) {
                if (!room.has(kVarintAtMost + e.key.size())) return false;
                room.out = put_bytes(room.out, e.key);
                if (!put_within(room, e.value)) return false;
            }
            return true;
        case Object::Kind::Stream: return false;
        case Object::Kind::Reference:
            // A number takes five bytes at most, a generation three.
            if (!room.has(1) || static_cast<std::size_t>(room.refs_end - room.refs) < 8) return false;
            room.out = put(room.out, room.refs, object);
            return true;
    }
    return false;
}

// Reads what put() wrote; past the end every value reads as null, so a reader never runs off.
class Reader {
public:
    // References are read through `renumbering` when there is one.
    Reader(std::span<const std::uint8_t> bytes, const Renumbering* renumbering)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()), renumbering_(renumbering) {
        const std::uint64_t run = count();
        refs_ = p_;
        refs_end_ = p_ + run;
        p_ = refs_end_;
    }

    Object value() {
        switch (byte()) {
            case kFalse: return Object(false);
            case kTrue: return Object(true);
            case kInteger: {
                const std::uint64_t z = varint();
                return Object(static_cast<std::int64_t>((z >> 1) ^ (0 - (z & 1))));
            }
            case kReal: {
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits |= std::uint64_t{byte()} << (8 * i);
                return Object(std::bit_cast<double>(bits));
            }
            case kString: return Object(String{bytes(), false});
            case kHexString: return Object(String{bytes(), true});
            case kName: return Object(Name{bytes()});
            case kArray: {
                const std::uint64_t n = count();
                Array a;
                a.reserve(n);
                for (std::uint64_t i = 0; i < n; ++i) a.push_back(value());
                return Object(std::move(a));
            }
            case kDictionary: {
                const std::uint64_t n = count();
                Dictionary d;
                d.entries().reserve(n);
                for (std::uint64_t i = 0; i < n; ++i) {
                    Bytes key = bytes();
                    d.entries().push_back(DictEntry{std::move(key), value()});
                }
                return Object(std::move(d));
            }
            case kReference: return Object(reference());
            default: return Object();
        }
    }

    // The references of the value, without reading it.
    void references(std::vector<ObjectId>& out) {
        while (refs_ < refs_end_) out.push_back(reference());
    }

    // Writes one value as write_object writes what value() builds, references through `to`.
    void write(Cursor& out, const std::function<std::optional<ObjectId>(ObjectId)>& to) {
        switch (byte()) {
            case kFalse: out.text("false"); return;
            case kTrue: out.text("true"); return;
            case kInteger: {
                const std::uint64_t z = varint();
                out.moved_to(put_integer(out.room(kIntegerRoom), static_cast<std::int64_t>((z >> 1) ^ (0 - (z & 1)))));
                return;
            }
            case kReal: {
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits |= std::uint64_t{byte()} << (8 * i);
                out.moved_to(put_real(out.room(kRealRoom), std::bit_cast<double>(bits)));
                return;
            }
            case kString: string(out, false); return;
            case kHexString: string(out, true); return;
            case kName: name(out); return;
            case kArray: {
                const std::uint64_t n = count();
                out.put('[');
                for (std::uint64_t i = 0; i < n; ++i) {
                    if (i > 0) out.put(' ');
                    write(out, to);
                }
                out.put(']');
                return;
            }
            case kDictionary: {
                const std::uint64_t n = count();
                out.text("<<");
                for (std::uint64_t i = 0; i < n; ++i) {
                    name(out);
                    out.put(' ');
                    write(out, to);
                }
                out.text(">>");
                return;
            }
            case kReference: {
                const std::optional<ObjectId> id = to(reference());
                if (!id) {
                    out.text("null");
                    return;
                }
                std::uint8_t* at = put_integer(out.room(2 * kIntegerRoom + 3), id->number);
                *at++ = ' ';
                at = put_integer(at, id->generation);
                *at++ = ' ';
                *at++ = 'R';
                out.moved_to(at);
                return;
            }
            default: out.text("null"); return;
        }
    }

    // Copies the value to `out` with its references replaced by what `to` gives: the references'
    // run anew, the rest as it is.
    void renumbered(std::vector<std::uint8_t>& out, const std::function<ObjectId(ObjectId)>& to) {
        std::vector<std::uint8_t> refs;
        refs.reserve(static_cast<std::size_t>(refs_end_ - refs_) + 8);
        while (refs_ < refs_end_) {
            const ObjectId id = to(reference());
            put_varint(refs, id.number);
            put_varint(refs, id.generation);
        }
        put_varint(out, refs.size());
        out.insert(out.end(), refs.begin(), refs.end());
        // A value past the end reads as null, and is written so.
        if (p_ == end_) out.push_back(kNull);
        else out.insert(out.end(), p_, end_);
        p_ = end_;
    }

    // Words to look for, told apart first by their lengths: most of an object's keys and names
    // have a length none of them has.
    class Words {
    public:
        explicit Words(std::span<const std::string_view> words) : words_(words) {
            for (std::string_view w : words) lengths_ |= w.size() < 64 ? std::uint64_t{1} << w.size() : kLong;
        }
        bool holds(BytesView word) const {
            const std::uint64_t bit = word.size() < 64 ? std::uint64_t{1} << word.size() : kLong;
            return (lengths_ & bit) != 0 && std::ranges::find(words_, word) != words_.end();
        }

    private:
        static constexpr std::uint64_t kLong = std::uint64_t{1} << 63;  // 63 bytes or more
        std::span<const std::string_view> words_;
        std::uint64_t lengths_ = 0;
    };

    // Whether a key of one value's dictionaries is among `keys` or one of its names among `names`.
    bool has_key_or_name(const Words& keys, const Words& names) {
        switch (byte()) {
            case kInteger: varint(); return false;
            case kReal: skip(8); return false;
            case kString: case kHexString: skip(varint()); return false;
            case kName: return names.holds(view());
            case kArray: {
                const std::uint64_t n = count();
                for (std::uint64_t i = 0; i < n; ++i)
                    if (has_key_or_name(keys, names)) return true;
                return false;
            }
            case kDictionary: {
                const std::uint64_t n = count();
                for (std::uint64_t i = 0; i < n; ++i)
                    if (keys.holds(view()) || has_key_or_name(keys, names)) return true;
                return false;
            }
            default: return false;
        }
    }

    // The entries of a dictionary whose keys are among `keys`, in its order; none when the value is
    // no dictionary. The values passed over move the references' run past theirs.
    std::optional<Dictionary> entries_among(std::span<const std::string_view> keys) {
        if (byte() != kDictionary) return std::nullopt;
        const std::uint64_t n = count();
        Dictionary d;
        for (std::uint64_t i = 0; i < n; ++i) {
            const BytesView key = view();
            if (std::ranges::find(keys, key) != keys.end()) d.entries().push_back(DictEntry{Bytes(key), value()});
            else pass_over();
        }
        return d;
    }

private:
    void pass_over() {
        switch (byte()) {
            case kInteger: varint(); return;
            case kReal: skip(8); return;
            case kString: case kHexString: case kName: skip(varint()); return;
            case kArray: {
                const std::uint64_t n = count();
                for (std::uint64_t i = 0; i < n; ++i) pass_over();
                return;
            }
            case kDictionary: {
                const std::uint64_t n = count();
                for (std::uint64_t i = 0; i < n; ++i) {
                    skip(varint());
                    pass_over();
                }
                return;
            }
            case kReference: (void)reference(); return;
            default: return;
        }
    }
    void string(Cursor& out, bool hex) {
        const BytesView bytes = view();
        out.moved_to(put_string(out.room(string_room(bytes)), bytes, hex));
    }
    void name(Cursor& out) {
        const BytesView name = view();
        out.moved_to(put_name(out.room(name_room(name)), name));
    }
    // The next of the references' run.
    ObjectId reference() {
        const auto number = static_cast<std::uint32_t>(varint(refs_, refs_end_));
        const auto generation = static_cast<std::uint16_t>(varint(refs_, refs_end_));
        const ObjectId id{number, generation};
        return renumbering_ ? (*renumbering_)(id) : id;
    }
    std::uint8_t byte() { return p_ < end_ ? *p_++ : kNull; }
    std::uint64_t varint() { return varint(p_, end_); }
    static std::uint64_t varint(const std::uint8_t*& p, const std::uint8_t* end) {
        std::uint64_t v = 0;
        for (unsigned shift = 0; shift < 64 && p < end; shift += 7) {
            const std::uint8_t b = *p++;
            v |= std::uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    }
    // A count of items, each at least a byte: never more than the bytes left.
    std::uint64_t count() { return std::min<std::uint64_t>(varint(), static_cast<std::uint64_t>(end_ - p_)); }
    void skip(std::uint64_t n) { p_ += std::min<std::uint64_t>(n, static_cast<std::uint64_t>(end_ - p_)); }
    Bytes bytes() { return Bytes(view()); }
    BytesView view() {
        const std::uint64_t n = std::min<std::uint64_t>(varint(), static_cast<std::uint64_t>(end_ - p_));
        const BytesView out(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(n));
        p_ += n;
        return out;
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    const std::uint8_t* refs_ = nullptr;      // the next reference of the run
    const std::uint8_t* refs_end_ = nullptr;  // where the run ends and the value begins
    const Renumbering* renumbering_;
};

}  // namespace

struct PackedObject::Copy {
    PackedObject original;  // never a copy itself
    const Renumbering* renumbering;
};

struct PackedObject::Copies {
    std::shared_ptr<const Renumbering> renumbering;
    std::vector<Copy> copies;
};

const PackedObject::Copy* PackedObject::copy() const {
    return size_ & kCopy ? reinterpret_cast<const Copy*>(bytes_.get()) : nullptr;
}

std::span<const std::uint8_t> PackedObject::span() const {
    if (const Copy* c = copy()) return c->original.span();
    return {bytes_.get(), size_};
}

const Renumbering* PackedObject::renumbering() const {
    const Copy* c = copy();
    return c ? c->renumbering : nullptr;
}

std::vector<PackedObject> PackedObject::renumbered_copies(std::vector<PackedObject> originals,
                                                          const std::shared_ptr<const Renumbering>& renumbering) {
    auto table = std::make_shared<Copies>();
    table->renumbering = renumbering;
    table->copies.reserve(originals.size());
    std::vector<PackedObject> out(originals.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        PackedObject& original = originals[k];
        if (!original) continue;
        // A copy of a copy would read through two renumberings: it is made whole instead.
        if (original.copy()) {
            out[k] = original.renumbered([&](ObjectId id) { return (*renumbering)(id); });
            continue;
        }
        const Copy& c = table->copies.emplace_back(Copy{std::move(original), renumbering.get()});
        out[k].bytes_ = std::shared_ptr<const std::uint8_t[]>(table, reinterpret_cast<const std::uint8_t*>(&c));
        out[k].size_ = c.original.size_ | kCopy;
    }
    return out;
}

PackedObject PackedObject::of_bytes(const std::vector<std::uint8_t>& out) {
    PackedObject packed;
    auto bytes = std::make_shared_for_overwrite<std::uint8_t[]>(out.size());
    std::memcpy(bytes.get(), out.data(), out.size());
    packed.bytes_ = std::move(bytes);
    packed.size_ = out.size();
    return packed;
}

std::optional<PackedObject> PackedObject::pack(const Object& object) {
    // Most objects fit this room, written in one pass and copied into bytes of their own.
    std::uint8_t body[2048], room_refs[512];
    if (Room room{body, body + sizeof body, room_refs, room_refs + sizeof room_refs}; put_within(room, object)) {
        const auto refs = static_cast<std::size_t>(room.refs - room_refs);
        const auto size = static_cast<std::size_t>(room.out - body);
        const std::size_t total = varint_size(refs) + refs + size;
        PackedObject packed;
        auto bytes = std::make_shared_for_overwrite<std::uint8_t[]>(total);
        std::uint8_t* at = put_varint(bytes.get(), refs);
        std::memcpy(at, room_refs, refs);
        std::memcpy(at + refs, body, size);
        packed.bytes_ = std::move(bytes);
        packed.size_ = total;
        return packed;
    }
    // Larger ones are measured first, then written straight into bytes of their own.
    std::size_t refs = 0;
    const auto size = packed_size(object, refs);
    if (!size) return std::nullopt;
    const std::size_t total = varint_size(refs) + refs + *size;
    PackedObject packed;
    auto bytes = std::make_shared_for_overwrite<std::uint8_t[]>(total);
    std::uint8_t* run = put_varint(bytes.get(), refs);
    put(run + refs, run, object);
    packed.bytes_ = std::move(bytes);
    packed.size_ = total;
    return packed;
}

PackedObject PackedObject::renumbered(const std::function<ObjectId(ObjectId)>& to) const {
    std::vector<std::uint8_t> out;
    out.reserve(size() + 8);
    Reader r(span(), renumbering());
    r.renumbered(out, to);
    return of_bytes(out);
}

Object PackedObject::unpack() const {
    Reader r(span(), renumbering());
    return r.value();
}

void PackedObject::write(const std::function<std::optional<ObjectId>(ObjectId)>& renumbered,
                         std::vector<std::uint8_t>& out) const {
    // A written object is most often about as long as its packed bytes.
    Cursor cursor(out, 2 * size() + 64);
    Reader r(span(), renumbering());
    r.write(cursor, renumbered);
}

bool PackedObject::has_key_or_name(std::span<const std::string_view> keys, std::span<const std::string_view> names) const {
    Reader r(span(), nullptr);
    return r.has_key_or_name(Reader::Words(keys), Reader::Words(names));
}

std::optional<Dictionary> PackedObject::entries_among(std::span<const std::string_view> keys) const {
    Reader r(span(), renumbering());
    return r.entries_among(keys);
}

bool PackedObject::is_null() const {
    // A value that holds a reference is no null; one that holds none has an empty run first.
    const std::span<const std::uint8_t> bytes = span();
    return bytes.size() < 2 || (bytes[0] == 0 && bytes[1] == kNull);
}

void PackedObject::collect_references(std::vector<ObjectId>& out) const {
    Reader r(span(), renumbering());
    r.references(out);
}

}  // namespace qw::cos
