// PDF values: objects, dictionaries, streams and references.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quirewell/cos/byte_block.hpp"

namespace qw::cos {

// Raw bytes of a string, a name or a dictionary key (not text).
using Bytes = std::string;
using BytesView = std::string_view;

// An immutable, reference-counted buffer (a loaded file, decoded data).
using SharedBytes = std::shared_ptr<const ByteBlock>;

SharedBytes make_shared_bytes(std::span<const std::uint8_t> data);
SharedBytes make_shared_bytes(std::vector<std::uint8_t>&& data);

// Immutable bytes that keep their owner alive: a whole shared buffer, or a slice of one (stream data
// read from a file points into the file's buffer instead of being copied). Copies share the bytes.
class SharedSlice {
public:
    SharedSlice() = default;
    SharedSlice(SharedBytes whole)  // NOLINT: a whole buffer is a slice of itself
        : span_(whole ? whole->span() : std::span<const std::uint8_t>()),
          owner_(std::move(whole)) {}
    SharedSlice(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
        : span_(owner ? bytes : std::span<const std::uint8_t>()), owner_(std::move(owner)) {}

    const std::span<const std::uint8_t>& operator*() const { return span_; }
    const std::span<const std::uint8_t>* operator->() const { return &span_; }
    explicit operator bool() const { return owner_ != nullptr; }
    long use_count() const { return owner_.use_count(); }
    const std::shared_ptr<const void>& owner() const { return owner_; }

private:
    std::span<const std::uint8_t> span_;
    std::shared_ptr<const void> owner_;
};

struct ObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;

    friend bool operator==(const ObjectId&, const ObjectId&) = default;
    friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

// "12 0 R"
std::string to_string(ObjectId id);

struct ObjectIdHash {
    std::size_t operator()(ObjectId id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
    }
};

struct Null {
    friend bool operator==(Null, Null) = default;
};

struct String {
    Bytes bytes;
    bool hex = false;
    friend bool operator==(const String&, const String&) = default;
};

struct Name {
    Bytes bytes;
    friend bool operator==(const Name&, const Name&) = default;
};

class Object;
struct DictEntry;

// Ordered entries; a key set twice keeps its first position.
class Dictionary {
public:
    // Special members are defined below, once DictEntry is complete.
    Dictionary();
    Dictionary(const Dictionary&);
    Dictionary(Dictionary&&) noexcept;
    Dictionary& operator=(const Dictionary&);
    Dictionary& operator=(Dictionary&&) noexcept;
    ~Dictionary();
    Dictionary(std::initializer_list<DictEntry> entries);

    const Object* get(BytesView key) const;
    Object* get_mut(BytesView key);
    std::optional<std::int64_t> get_integer(BytesView key) const;
    std::optional<Bytes> get_name(BytesView key) const;
    std::optional<ObjectId> get_reference(BytesView key) const;
    bool contains_key(BytesView key) const;
    void set(BytesView key, Object value);
    std::optional<Object> remove(BytesView key);

    std::size_t size() const;
    bool empty() const;
    const std::vector<DictEntry>& entries() const { return entries_; }
    std::vector<DictEntry>& entries() { return entries_; }

    friend bool operator==(const Dictionary&, const Dictionary&);

private:
    std::vector<DictEntry> entries_;
};

struct Stream {
    Dictionary dict;
    SharedSlice data;  // as stored in the file, still encoded

    std::span<const std::uint8_t> bytes() const { return *data; }
    friend bool operator==(const Stream&, const Stream&);
};

using Array = std::vector<Object>;

// A stream kept out of line, so that objects of the other kinds stay small. Copies are deep (the
// data stays shared); only a moved-from box is empty.
class StreamBox {
public:
    explicit StreamBox(Stream s) : stream_(std::make_unique<Stream>(std::move(s))) {}
    StreamBox(const StreamBox& other) : stream_(other.stream_ ? std::make_unique<Stream>(*other.stream_) : nullptr) {}
    StreamBox(StreamBox&&) noexcept = default;
    StreamBox& operator=(const StreamBox& other) {
        if (this != &other) stream_ = other.stream_ ? std::make_unique<Stream>(*other.stream_) : nullptr;
        return *this;
    }
    StreamBox& operator=(StreamBox&&) noexcept = default;
    ~StreamBox() = default;

    Stream* get() const { return stream_.get(); }
    friend bool operator==(const StreamBox& a, const StreamBox& b) {
        return a.stream_ && b.stream_ ? *a.stream_ == *b.stream_ : a.stream_ == b.stream_;
    }

private:
    std::unique_ptr<Stream> stream_;
};

class Object {
public:
    enum class Kind { Null, Boolean, Integer, Real, String, Name, Array, Dictionary, Stream, Reference };
    using Variant = std::variant<Null, bool, std::int64_t, double, String, Name, Array, Dictionary,
                                 StreamBox, ObjectId>;

    Object() = default;
    Object(Null) {}
    Object(bool b) : v_(b) {}
    Object(const char*) = delete;  // would silently become a Boolean
    Object(int i) : v_(std::int64_t{i}) {}
    Object(std::int64_t i) : v_(i) {}
    Object(double d) : v_(d) {}
    Object(String s) : v_(std::move(s)) {}
    Object(Name n) : v_(std::move(n)) {}
    Object(Array a) : v_(std::move(a)) {}
    Object(Dictionary d) : v_(std::move(d)) {}
    Object(Stream s) : v_(StreamBox(std::move(s))) {}
    Object(ObjectId r) : v_(r) {}

    static Object name(BytesView bytes) { return Object(Name{Bytes(bytes)}); }
    static Object string(BytesView bytes, bool hex = false) { return Object(String{Bytes(bytes), hex}); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    const Variant& variant() const { return v_; }
    Variant& variant() { return v_; }

    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Boolean; }
    bool is_integer() const { return kind() == Kind::Integer; }
    bool is_real() const { return kind() == Kind::Real; }
    bool is_number() const { return is_integer() || is_real(); }
    bool is_string() const { return kind() == Kind::String; }
    bool is_name() const { return kind() == Kind::Name; }
    bool is_name(BytesView n) const { return is_name() && std::get<Name>(v_).bytes == n; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_dictionary() const { return kind() == Kind::Dictionary; }
    bool is_stream() const { return kind() == Kind::Stream; }
    bool is_reference() const { return kind() == Kind::Reference; }

    // Borrowing accessors: nullptr when the object is of another kind.
    const bool* as_bool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&v_); }
    const double* as_real() const { return std::get_if<double>(&v_); }
    const String* as_string() const { return std::get_if<String>(&v_); }
    const Name* as_name() const { return std::get_if<Name>(&v_); }
    const Array* as_array() const { return std::get_if<Array>(&v_); }
    Array* as_array() { return std::get_if<Array>(&v_); }
    const Dictionary* as_dictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* as_dictionary() { return std::get_if<Dictionary>(&v_); }
    const Stream* as_stream() const {
        const StreamBox* box = std::get_if<StreamBox>(&v_);
        return box ? box->get() : nullptr;
    }
    Stream* as_stream() {
        const StreamBox* box = std::get_if<StreamBox>(&v_);
        return box ? box->get() : nullptr;
    }
    const ObjectId* as_reference() const { return std::get_if<ObjectId>(&v_); }

    // The number as a double for Integer or Real.
    std::optional<double> number() const;

    // The dictionary of a Dictionary or of a Stream.
    const Dictionary* dict() const;
    Dictionary* dict();

    // An equal, independent object; stream data stays shared.
    Object clone() const { return *this; }

    // Appends every Reference, depth first in order of appearance.
    void collect_references(std::vector<ObjectId>& out) const;

    friend bool operator==(const Object& a, const Object& b) { return a.v_ == b.v_; }

private:
    Variant v_;
};

struct DictEntry {
    Bytes key;
    Object value;
    friend bool operator==(const DictEntry&, const DictEntry&) = default;
};

inline Dictionary::Dictionary() = default;
inline Dictionary::Dictionary(const Dictionary&) = default;
inline Dictionary::Dictionary(Dictionary&&) noexcept = default;
inline Dictionary& Dictionary::operator=(const Dictionary&) = default;
inline Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
inline Dictionary::~Dictionary() = default;
inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline bool operator==(const Dictionary& a, const Dictionary& b) { return a.entries_ == b.entries_; }
inline bool operator==(const Stream& a, const Stream& b) {
    return a.dict == b.dict && std::ranges::equal(a.bytes(), b.bytes());
}

// An Integer, or a finite Real without fractional part converted with saturation.
std::optional<std::int64_t> integer_value(const Object& object);

// The dictionary of a Dictionary or a Stream, as a copy.
std::optional<Dictionary> dictionary_of(const Object& object);

// PDF text strings: UTF-16BE with a byte order mark, UTF-8 with a mark, or PDFDocEncoding.
std::string decode_text_string(BytesView bytes);  // to UTF-8
Bytes encode_text_string(std::string_view utf8);

}  // namespace qw::cos
