/*
 * Supplies the lookups and conversions of PDF object values, the text string codec and the texts
 * of errors. A dictionary is a flat list of entries in insertion order: lookups scan it through
 * get() or get_mut(), and the typed getters build on them, giving none for an absent key or
 * another kind of value. References are not followed here, so an indirect value reads as none in
 * get_integer(). Text strings decode from UTF-16BE, UTF-8 or PDFDocEncoding by their leading
 * bytes, and encode to plain ASCII or UTF-16BE.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::cos {

SharedBytes make_shared_bytes(std::span<const std::uint8_t> data) {
    return std::make_shared<const ByteBlock>(std::vector<std::uint8_t>(data.begin(), data.end()));
}

SharedBytes make_shared_bytes(std::vector<std::uint8_t>&& data) {
    return std::make_shared<const ByteBlock>(std::move(data));
}

std::string to_string(ObjectId id) { return fmt::format("{} {} R", id.number, id.generation); }

namespace {

// A key's bytes equal `key`: the length and the first byte settle most misses without a call.
bool same_key(const Bytes& a, BytesView key) {
    return a.size() == key.size() && (key.empty() || (a[0] == key[0] && std::memcmp(a.data(), key.data(), key.size()) == 0));
}

}  // namespace

// Going through set() means a key listed twice keeps its first place and takes its last value.
Dictionary::Dictionary(std::initializer_list<DictEntry> entries) {
    for (const auto& e : entries) set(e.key, e.value);
}

// The pointer leads into the entry list, so adding or removing an entry can leave it dangling.
const Object* Dictionary::get(BytesView key) const {
    for (const auto& e : entries_)
        if (same_key(e.key, key)) return &e.value;
    return nullptr;
}

Object* Dictionary::get_mut(BytesView key) {
    for (auto& e : entries_)
        if (same_key(e.key, key)) return &e.value;
    return nullptr;
}

std::optional<std::int64_t> Dictionary::get_integer(BytesView key) const {
    const Object* v = get(key);
    if (!v) return std::nullopt;
    return integer_value(*v);
}

// Accepts a real only when it has no fraction: 3.0 gives 3, 2.5 gives none, and so do NaN and the
// infinities.
std::optional<std::int64_t> integer_value(const Object& object) {
    const Object* v = &object;
    if (auto i = v->as_integer()) return *i;
    if (auto r = v->as_real()) {
        double d = *r;
        if (!std::isfinite(d) || d - std::trunc(d) != 0.0) return std::nullopt;
        // Casting a double outside the int64 range is undefined, so such values are clamped first:
        // 1e300 gives the maximum. The bound is 2^63, which a double holds exactly while it cannot
        // hold 2^63 - 1; hence >= here and a strict < below, as -2^63 itself is a valid result.
        if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<Bytes> Dictionary::get_name(BytesView key) const {
    const Object* v = get(key);
    if (v)
        if (auto n = v->as_name()) return n->bytes;
    return std::nullopt;
}

std::optional<ObjectId> Dictionary::get_reference(BytesView key) const {
    const Object* v = get(key);
    if (v)
        if (auto r = v->as_reference()) return *r;
    return std::nullopt;
}

bool Dictionary::contains_key(BytesView key) const { return get(key) != nullptr; }

// Replacing in place keeps the entry's position; a new key goes to the end.
void Dictionary::set(BytesView key, Object value) {
    if (Object* v = get_mut(key)) {
        *v = std::move(value);
        return;
    }
    entries_.push_back(DictEntry{Bytes(key), std::move(value)});
}

std::optional<Object> Dictionary::remove(BytesView key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            // The value is moved out before erase() destroys or overwrites the entry; later
            // entries shift down and keep their order.
            Object v = std::move(it->value);
            entries_.erase(it);
            return v;
        }
    }
    return std::nullopt;
}

std::optional<double> Object::number() const {
    if (auto i = as_integer()) return static_cast<double>(*i);
    if (auto r = as_real()) return *r;
    return std::nullopt;
}

const Dictionary* Object::dict() const {
    if (auto d = as_dictionary()) return d;
    if (auto s = as_stream()) return &s->dict;
    return nullptr;
}

Dictionary* Object::dict() {
    if (auto d = as_dictionary()) return d;
    if (auto s = as_stream()) return &s->dict;
    return nullptr;
}

// Walks the value depth first, appending to what out already holds. An id met twice is added
// twice, and the referenced objects are not entered, so cycles between objects cannot loop. The
// recursion goes as deep as the value nests.
void Object::collect_references(std::vector<ObjectId>& out) const {
    switch (kind()) {
        case Kind::Reference: out.push_back(*as_reference()); break;
        case Kind::Array:
            for (const auto& o : *as_array()) o.collect_references(out);
            break;
        case Kind::Dictionary:
        case Kind::Stream:
            for (const auto& e : dict()->entries()) e.value.collect_references(out);
            break;
        default: break;
    }
}

std::optional<Dictionary> dictionary_of(const Object& object) {
    if (const Dictionary* d = object.dict()) return *d;
    return std::nullopt;
}

namespace {

// PDFDocEncoding where it differs from Latin-1: 0x18..0x1F and 0x80..0xA0.
constexpr char32_t kDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kDoc80[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

}  // namespace

// Bytes outside the two tables map to themselves, as in Latin-1: 0x41 gives U+0041, while 0x80
// gives U+2022.
char32_t pdfdoc_to_unicode(std::uint8_t b) {
    if (b >= 0x18 && b <= 0x1F) return kDoc18[b - 0x18];
    if (b >= 0x80 && b <= 0xA0) return kDoc80[b - 0x80];
    return b;
}

std::string decode_text_string(BytesView bytes) {
    std::string out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        out.reserve(n);
        // Rounds down, so an odd last byte is dropped: 9 bytes hold 3 units after the mark.
        std::size_t units = (n - 2) / 2;
        auto unit = [&](std::size_t i) -> char32_t { return (char32_t{p[2 + 2 * i]} << 8) | p[3 + 2 * i]; };
        for (std::size_t i = 0; i < units;) {
            char32_t u = unit(i);
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 < units) {
                    char32_t lo = unit(i + 1);
                    if (lo >= 0xDC00 && lo <= 0xDFFF) {
                        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                        i += 2;
                        continue;
                    }
                }
                // Only the lone high surrogate is replaced; the unit after it is decoded afresh,
                // so a valid character there is kept.
                append_utf8(out, 0xFFFD);
                ++i;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(out, 0xFFFD);
                ++i;
            } else {
                append_utf8(out, u);
                ++i;
            }
        }
        return out;
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return utf8_lossy(bytes.substr(3));
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) append_utf8(out, pdfdoc_to_unicode(p[i]));
    return out;
}

// Text of printable ASCII, tab, newline and carriage return is stored as it is, since
// decode_text_string() reads those bytes back unchanged. One other character, such as é, turns the
// whole string to UTF-16BE behind its byte order mark.
Bytes encode_text_string(std::string_view utf8) {
    bool plain = true;
    for (unsigned char c : utf8)
        if (!((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r')) plain = false;
    if (plain) return Bytes(utf8);
    Bytes out = "\xFE\xFF";
    for (char32_t c : utf8_codepoints(utf8)) {
        auto put = [&](char32_t u) {
            out.push_back(static_cast<char>(u >> 8));
            out.push_back(static_cast<char>(u & 0xFF));
        };
        if (c > 0xFFFF) {
            // U+1F600 leaves 0xF600: its top ten bits give D83D, its low ten DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::string to_string(const Error& e) {
    switch (e.kind) {
        case Error::Kind::NotPdf: return "not a PDF file (no %PDF- header)";
        case Error::Kind::Syntax: return fmt::format("syntax error at byte {}: {}", e.offset, e.message);
        case Error::Kind::MissingObject: return fmt::format("object {} is missing", e.id.number);
        case Error::Kind::NotDictionary: return fmt::format("object {} is not a dictionary", to_string(e.id));
        case Error::Kind::Decode: return fmt::format("stream data could not be decoded: {}", e.message);
        case Error::Kind::PasswordRequired: return "the document is protected by a password";
        case Error::Kind::WrongPassword: return "the password is incorrect";
        case Error::Kind::UnsupportedSecurity: return fmt::format("unsupported security: {}", e.message);
        case Error::Kind::NoUpdate: return fmt::format("no incremental update can be appended: {}", e.message);
    }
    return "unknown error";
}

std::string_view failure_name(Failure f) {
    switch (f) {
        case Failure::NotFound: return "not-found";
        case Failure::Damaged: return "damaged";
        case Failure::TimeOut: return "time-out";
        case Failure::Cancelled: return "cancelled";
        case Failure::Crashed: return "crashed";
        case Failure::Limit: return "limit-exceeded";
        case Failure::Unsupported: return "unsupported";
    }
    // A value outside the cases reads as damaged.
    return "damaged";
}

}  // namespace qw::cos
