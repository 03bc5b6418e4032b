// PDF syntax: the lexer, direct objects and indirect objects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::cos {

constexpr unsigned kMaxNesting = 129;  // arrays and dictionaries nest at most this deep

constexpr bool is_whitespace(std::uint8_t c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
constexpr bool is_delimiter(std::uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}
constexpr bool is_regular(std::uint8_t c) { return !is_whitespace(c) && !is_delimiter(c); }
// The same as tables, for readers' inner loops: regular bytes, and white space with the '%' that
// begins a comment.
inline constexpr auto kRegularBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = is_regular(static_cast<std::uint8_t>(c));
    return table;
}();
inline constexpr auto kSpaceOrCommentBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = is_whitespace(static_cast<std::uint8_t>(c)) || c == '%';
    return table;
}();
// A hexadecimal digit's value, or -1.
constexpr int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a hex string's text between its brackets: white space is skipped and an odd last
// digit is followed by 0. None when the text holds any other byte.
std::optional<Bytes> decode_hex(std::span<const std::uint8_t> text);

// A cursor over borrowed bytes; operations advance `pos` past what they consume.
class Lexer {
public:
    explicit Lexer(std::span<const std::uint8_t> data, std::size_t pos = 0)
        : data_(data), pos(pos < data.size() ? pos : data.size()) {}

    std::span<const std::uint8_t> data() const { return data_; }
    std::size_t end() const { return data_.size(); }
    bool at_end() const { return pos >= data_.size(); }
    std::uint8_t peek(std::size_t ahead = 0) const {
        return pos + ahead < data_.size() ? data_[pos + ahead] : 0;
    }

    void skip_whitespace();
    // Matches a keyword followed by whitespace, a delimiter or the end.
    bool keyword(std::string_view word);
    std::span<const std::uint8_t> regular_token();
    Bytes name();

private:
    std::span<const std::uint8_t> data_;

public:
    std::size_t pos;
    // Set while reading from a file's body: a dictionary body then ends, unterminated, at the keywords
    // "endobj", "trailer" and "startxref" instead of swallowing the objects after it.
    bool stop_at_file_keywords = false;
    // Set where reading follows the page interpreter past the end of a broken object: an integer
    // as a dictionary's value then takes a file keyword after it as its own, as the interpreter
    // does, where otherwise the dictionary stops there.
    bool integer_takes_file_keywords = false;
    // Set while reading page content: a hex string takes every byte but white space and '>' as a
    // digit, one that is no hex digit as 0, as the page interpreter reads it.
    bool other_hex_bytes_as_zero = false;
    // Set once a dictionary's body held something other than a name where a key must be: the
    // reading dropped it and went on. `dropped_at` is where the first such thing stood.
    bool dropped = false;
    std::size_t dropped_at = 0;
};

// A token begun as a number is (a sign, a digit or a point) that the page interpreter reads as a
// word instead: it holds a byte other than digits, signs and points, or a second point.
bool number_token_is_word(std::string_view token);

Result<Object> parse_object(Lexer& lexer, unsigned depth = 0);
// parse_object, but a dictionary at the top keeps only the entries whose keys are listed; the others
// are read the same way (so the same inputs fail and the cursor ends in the same place) and dropped.
Result<Object> parse_object_keys(Lexer& lexer, std::span<const std::string_view> keys);
// Called with each item of an array read in place: the index of its key in the keys asked for,
// and the item as parse_object would build it (valid for the call only).
class ArrayItemVisit {
public:
    template <class F>
    ArrayItemVisit(F& f)  // NOLINT: a borrowed callable, as a function reference takes it
        : context_(&f), call_([](void* c, std::size_t key, const Object& item) { (*static_cast<F*>(c))(key, item); }) {}
    void operator()(std::size_t key, const Object& item) const { call_(context_, key, item); }

private:
    void* context_;
    void (*call_)(void*, std::size_t, const Object&);
};
// parse_object_keys of a dictionary whose listed keys hold arrays, but the items of those arrays
// are handed to `visit` as they are read and nothing is built. True where the dictionary was read
// so, the cursor where parse_object_keys leaves it. False, the cursor anywhere, where it is not in
// the plain form this reads: a key with an escape or without a value, a listed key twice or holding
// anything but a direct array, an item other than a string, a name, a plain number or reference,
// a boolean or null, or another value that a skim does not read straight through. The items
// visited then are to be let go and the dictionary read with parse_object_keys.
bool visit_dictionary_arrays(Lexer& lexer, std::span<const std::string_view> keys, const ArrayItemVisit& visit);
// The items of the array at the cursor handed to `visit` (with key 0) as visit_dictionary_arrays
// reads a listed key's array, nothing built. True where it was read so, the cursor past it; false,
// the cursor anywhere, where there is no array or it is not in that plain form.
bool visit_array_items(Lexer& lexer, const ArrayItemVisit& visit);
// Called with each entry of a dictionary of references read in place: the index of its key in the
// keys asked for, the entry's key (valid for the call only) and the reference.
class ReferenceEntryVisit {
public:
    template <class F>
    ReferenceEntryVisit(F& f)  // NOLINT: a borrowed callable, as a function reference takes it
        : context_(&f), call_([](void* c, std::size_t key, BytesView name, ObjectId ref) {
              (*static_cast<F*>(c))(key, name, ref);
          }) {}
    void operator()(std::size_t key, BytesView name, ObjectId ref) const { call_(context_, key, name, ref); }

private:
    void* context_;
    void (*call_)(void*, std::size_t, BytesView, ObjectId);
};
// parse_object_keys of a dictionary whose listed keys hold dictionaries of references (a page's
// font list), but the entries of those are handed to `visit` in order as they are read and nothing
// is built. True, the cursor where parse_object_keys leaves it, where it was read so; false, the
// cursor anywhere, where it is not in the plain form this reads: as visit_dictionary_arrays reads
// it, but a listed key holding anything but a direct dictionary whose values are all plain
// references under keys without escapes, none twice. What was visited then is to be let go.
bool visit_dictionary_references(Lexer& lexer, std::span<const std::string_view> keys, const ReferenceEntryVisit& visit);
// Called with each value a dictionary read in place keeps: the index of its key in the keys asked
// for, and the value as parse_object_keys builds it, the callee's to take. The keys of
// `noted_only` (a bit for each index below 64) have their values read as those of keys not asked
// for are, nothing built, and handed over as null: for a caller that asks only whether they are
// there. A direct dictionary under a key of `trimmed` keeps only the entries of `inner_keys`, as
// parse_object_keys keeps them at the top. With `inner_in_place`, such a dictionary is not built
// either: the key is handed an empty dictionary, then each kept inner value follows, as the
// dictionary's own are handed over, under kInnerKey plus its index among `inner_keys`.
class EntryVisit {
public:
    static constexpr std::size_t kInnerKey = 64;

    template <class F>
    EntryVisit(F& f, std::uint64_t noted_only = 0, std::uint64_t trimmed = 0,  // NOLINT: a borrowed callable
               std::span<const std::string_view> inner_keys = {}, bool inner_in_place = false)
        : context_(&f),
          call_([](void* c, std::size_t key, Object& value) { (*static_cast<F*>(c))(key, value); }),
          noted_only_(noted_only),
          trimmed_(trimmed),
          inner_keys_(inner_keys),
          inner_in_place_(inner_in_place) {}
    void operator()(std::size_t key, Object& value) const { call_(context_, key, value); }
    bool noted_only(std::size_t key) const { return key < 64 && (noted_only_ >> key & 1) != 0; }
    bool trimmed(std::size_t key) const { return key < 64 && (trimmed_ >> key & 1) != 0; }
    const std::span<const std::string_view>& inner_keys() const { return inner_keys_; }
    bool inner_in_place() const { return inner_in_place_; }

private:
    void* context_;
    void (*call_)(void*, std::size_t, Object&);
    std::uint64_t noted_only_;
    std::uint64_t trimmed_;
    std::span<const std::string_view> inner_keys_;
    bool inner_in_place_;
};
// parse_object_keys of a dictionary, its kept values handed to `visit` in the order read (a key set
// twice is handed over twice) and the dictionary itself not built. False, the cursor past white
// space, where no dictionary is at the cursor; an error where parse_object_keys fails, what was
// handed over then to be let go.
Result<bool> visit_dictionary_entries(Lexer& lexer, std::span<const std::string_view> keys, const EntryVisit& visit);
// The integer parse_object reads at the cursor, which ends where parse_object leaves it; nothing
// where parse_object fails or reads any other value. Plain integers are read without building an
// object.
std::optional<std::int64_t> parse_integer(Lexer& lexer);
// Integers read one after another into `out` as parse_integer reads each, up to its size; stops at
// the first that is none. Gives how many were read; the lexer ends where those calls leave it.
std::size_t parse_integers(Lexer& lexer, std::span<std::int64_t> out);

// Answers the value of an indirect /Length, or nothing to make the reader search for endstream.
using LengthResolver = std::function<std::optional<std::int64_t>(std::uint32_t number, std::uint16_t generation)>;

struct IndirectObject {
    ObjectId id;
    Object object;
    bool holds_xref_stream = false;  // a stream whose data ran on past a cross-reference stream inside it
    bool dropped = false;            // Lexer::dropped: something where a dictionary key must be was left out
};

// Stream data is copied out of `data`, or, when `owner` keeps `data` alive, refers into it.
Result<IndirectObject> parse_indirect_object(std::span<const std::uint8_t> data, std::uint64_t offset,
                                             const LengthResolver& resolve_length = nullptr,
                                             std::shared_ptr<const void> owner = nullptr);

// An indirect object read with parse_object_keys. Fails for a stream, and where
// parse_indirect_object would fail or give null for an unreadable body.
Result<IndirectObject> parse_indirect_object_keys(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                  std::span<const std::string_view> keys);

// visit_dictionary_entries of the body of the indirect object whose header is at `offset`; its id,
// or none where parse_indirect_object_keys would fail or give no dictionary, or where it is a
// stream (what was handed over then to be let go).
std::optional<ObjectId> visit_indirect_dictionary_entries(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                          std::span<const std::string_view> keys,
                                                          const EntryVisit& visit);
// visit_dictionary_arrays of the body of the indirect object whose header is at `offset`; its id,
// or none where parse_indirect_object_keys would fail or read it otherwise (a stream, say).
std::optional<ObjectId> visit_indirect_dictionary_arrays(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                         std::span<const std::string_view> keys,
                                                         const ArrayItemVisit& visit);
// visit_dictionary_references of the body of the indirect object whose header is at `offset`; its
// id, or none where parse_indirect_object_keys would fail or read it otherwise (a stream, say).
std::optional<ObjectId> visit_indirect_dictionary_references(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                             std::span<const std::string_view> keys,
                                                             const ReferenceEntryVisit& visit);
// visit_array_items of the body of the indirect object whose header is at `offset`; its id, or
// none where that body is not read so.
std::optional<ObjectId> visit_indirect_array_items(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                   const ArrayItemVisit& visit);

// The "N G obj" header at `offset`, as parse_indirect_object reads it; nothing after it is read.
Result<ObjectId> parse_object_header(std::span<const std::uint8_t> data, std::uint64_t offset);

// Where the page interpreter, rebuilding a file's index, resumes after the object whose header is at
// `offset`: past a dictionary body and its stream data, or, where that body breaks off (a word where
// a key or value must be, a file keyword before its ">>"), past the word after the one it broke off
// at; after a string, past it; after any other body, just after the header, as the interpreter reads
// its words on. A trailer keyword before that point is no trailer to it. `offset` itself when no
// header is there.
std::size_t object_resume_offset(std::span<const std::uint8_t> data, std::size_t offset);

// Where the stream data of the object whose header is at `offset` ends, read as
// parse_indirect_object reads it; `offset` when no stream object is there.
std::size_t stream_data_end(std::span<const std::uint8_t> data, std::size_t offset);

// Convenience for tests and callers holding text.
inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace qw::cos
