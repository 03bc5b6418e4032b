/*
 * Turns COS objects into PDF syntax at the end of a byte buffer. write_value switches on an
 * object's kind and calls itself for what arrays, dictionaries and streams hold, down to the
 * scalar writers. The put_ functions that take a pointer store bytes there without a bounds check
 * and return the new end, so the caller must have made enough room; their write_ partners make it,
 * on the stack for numbers and by growing the buffer for strings and names. References go through
 * a callable handed down the recursion, so one set of writers serves both plain and renumbering
 * output.
 */
#include "quirewell/cos/serialize.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "quirewell/cos/date.hpp"

namespace qw::cos {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void put(ByteBuffer& out, char c) { out.push_back(static_cast<std::uint8_t>(c)); }

// The decimal digits of `value` at `at`; returns their end.
std::uint8_t* put_unsigned(std::uint8_t* at, std::uint64_t value) {
    // The digits are counted first, because division yields the last one first and they are stored
    // backwards from `end`. For 507, n is 3 and the bytes are stored as 7, 0, 5; for 0, n stays 1
    // and one digit is written.
    unsigned n = 1;
    // 10^19 still fits 64 bits and 10^20 does not, so the limit of 20 keeps a wrapped product out
    // of the comparison.
    for (std::uint64_t ten = 10; n < 20 && value >= ten; ten *= 10) ++n;
    std::uint8_t* const end = at + n;
    for (std::uint8_t* p = end; p != at; value /= 10) *--p = static_cast<std::uint8_t>('0' + value % 10);
    return end;
}

std::uint8_t* put_text(std::uint8_t* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

void write_unsigned(std::uint64_t value, ByteBuffer& out) {
    std::uint8_t buf[kIntegerRoom];
    out.insert(out.end(), buf, put_unsigned(buf, value));
}

bool is_text_byte(std::uint8_t b) { return (b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0D; }

// White space and delimiters would end the name early, and '#' would be read as the start of an
// escape. Everything outside printable ASCII is escaped too.
constexpr bool name_byte_escaped(std::uint8_t b) {
    if (b <= 0x20 || b >= 0x7F) return true;
    switch (b) {
        case '#': case '%': case '(': case ')': case '/': case '<': case '>':
        case '[': case ']': case '{': case '}':
            return true;
        default:
            return false;
    }
}

// Names are written for every key of every object saved: one look-up a byte.
constexpr auto kNameEscapes = [] {
    std::array<bool, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = name_byte_escaped(static_cast<std::uint8_t>(b));
    return table;
}();

bool name_byte_needs_escape(std::uint8_t b) { return kNameEscapes[b]; }

constexpr int kShortPlaces = 6;       // decimal places the short form tries
constexpr double kShortBelow = 1e6;   // magnitudes the short form takes
constexpr double kTens[kShortPlaces + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// Most reals in files have a few decimals: the decimal of fewest places (six at most) that reads
// back as x, made of integers. Below a million neighbouring doubles lie far closer than a sixth
// place, so that decimal is the only one of its places to read back, and the shortest digits give it.
// A decimal of fewer places reads back at six places too, scaled to the same integer: x is tried
// at six places once and the zeros the integer ends in are dropped. None when no decimal does.
std::uint8_t* put_short_real(std::uint8_t* at, double x) {
    // The negated test refuses NaN as well. Scaled values stay at or below 10^12, where a double
    // holds whole numbers exactly.
    if (!(std::fabs(x) < kShortBelow)) return nullptr;
    const double scaled = std::nearbyint(x * kTens[kShortPlaces]);
    // Both operands are exact, so the quotient is the double nearest to the decimal, which is what
    // a correctly rounding reader gets. 0.1 passes; 0.30000000000000004 scales to 300000, divides
    // back to 0.3 and is refused.
    if (scaled / kTens[kShortPlaces] != x) return nullptr;
    auto digits = static_cast<std::uint64_t>(std::fabs(scaled));
    int places = kShortPlaces;
    // At least one place is kept so that a digit follows the point. 12.5 scales to 12500000 and is
    // cut to 125 with one place; unit is then 10, and the two halves are 12 and 5.
    while (places > 1 && digits % 10 == 0) {
        digits /= 10;
        --places;
    }
    const auto unit = static_cast<std::uint64_t>(kTens[places]);
    if (x < 0) *at++ = '-';
    at = put_unsigned(at, digits / unit);
    *at++ = '.';
    std::uint64_t rest = digits % unit;
    // Filled from the right over a fixed number of places, which keeps the fraction's leading
    // zeros: 1.05 leaves a rest of 5 in two places and gives 05.
    for (int i = places - 1; i >= 0; --i, rest /= 10) at[i] = static_cast<std::uint8_t>('0' + rest % 10);
    return at + places;
}

}  // namespace

void append(ByteBuffer& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

std::uint8_t* put_integer(std::uint8_t* at, std::int64_t value) {
    if (value < 0) {
        *at++ = '-';
        return put_unsigned(at, 0 - static_cast<std::uint64_t>(value));  // the most negative has no positive
    }
    return put_unsigned(at, static_cast<std::uint64_t>(value));
}

void write_integer(std::int64_t value, ByteBuffer& out) {
    std::uint8_t buf[kIntegerRoom];
    out.insert(out.end(), buf, put_integer(buf, value));
}

std::uint8_t* put_real(std::uint8_t* at, double x) {
    // PDF has no syntax for infinity or NaN; both are written as 0.
    if (!std::isfinite(x)) {
        *at++ = '0';
        return at;
    }
    if (std::trunc(x) == x && std::fabs(x) < 1e15) return put_integer(at, static_cast<std::int64_t>(x));  // -0.0 becomes 0
    if (std::uint8_t* end = put_short_real(at, x)) return end;
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx
    char buf[64];
    // PDF numbers have no exponent, so the parts are taken out of this text and laid out again in
    // positional form. The longest result is 24 characters, so the buffer cannot run out.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    bool negative = false;
    if (!sci.empty() && sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    const std::size_t e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_at + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (negative) *at++ = '-';
    if (exponent < 0) {
        at = put_text(at, "0.");
        // The first digit stands at decimal place -exponent, with zeros before it: 1.5e-7 has the
        // digits 15 and six zeros and becomes 0.00000015.
        const auto zeros = static_cast<std::size_t>(-exponent - 1);
        std::memset(at, '0', zeros);
        return put_text(at + zeros, digits);
    }
    const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
    // No digit falls after the point, so zeros fill up the integer part: 1.5e20 has the digits 15
    // and int_len 21, which takes 19 zeros.
    if (digits.size() <= int_len) {
        at = put_text(at, digits);
        std::memset(at, '0', int_len - digits.size());
        return at + (int_len - digits.size());
    }
    at = put_text(at, std::string_view(digits).substr(0, int_len));
    *at++ = '.';
    return put_text(at, std::string_view(digits).substr(int_len));
}

void write_real(double x, ByteBuffer& out) {
    // Tiny values need the most room, since no exponent is written: 5e-324 takes "0.", 323 zeros
    // and a digit.
    std::uint8_t buf[kRealRoom];
    out.insert(out.end(), buf, put_real(buf, x));
}

void write_string(const String& s, ByteBuffer& out) { write_string(s.bytes, s.hex, out); }

std::uint8_t* put_string(std::uint8_t* at, BytesView bytes, bool hex) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t non_text = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!is_text_byte(p[i])) ++non_text;
    // Hex costs two characters a byte, an octal escape four. Unless hex is asked for, it is taken
    // once more than a quarter of the bytes are not text: of 8 bytes, 2 such stay literal and 3 go
    // to hex.
    if (hex || 4 * non_text > std::max<std::size_t>(n, 1)) {
        *at++ = '<';
        for (std::size_t i = 0; i < n; ++i) {
            *at++ = static_cast<std::uint8_t>(kHexDigits[p[i] >> 4]);
            *at++ = static_cast<std::uint8_t>(kHexDigits[p[i] & 0x0F]);
        }
        *at++ = '>';
        return at;
    }
    *at++ = '(';
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        // Every parenthesis is escaped, so balanced pairs need no tracking. A raw carriage return
        // in a literal string would be read back as a line feed, so it must be escaped too.
        switch (b) {
            case 0x08: at = put_text(at, "\\b"); break;
            case 0x09: at = put_text(at, "\\t"); break;
            case 0x0A: at = put_text(at, "\\n"); break;
            case 0x0C: at = put_text(at, "\\f"); break;
            case 0x0D: at = put_text(at, "\\r"); break;
            case '(': case ')': case '\\':
                *at++ = '\\';
                *at++ = b;
                break;
            default:
                // Three octal digits even for small values, so that a digit that follows is not
                // taken into the escape: 0x01 before '2' gives \0012. 0xE9 gives \351.
                if (b >= 0x20 && b <= 0x7E) {
                    *at++ = b;
                } else {
                    *at++ = '\\';
                    *at++ = static_cast<std::uint8_t>('0' + (b >> 6));
                    *at++ = static_cast<std::uint8_t>('0' + ((b >> 3) & 7));
                    *at++ = static_cast<std::uint8_t>('0' + (b & 7));
                }
        }
    }
    *at++ = ')';
    return at;
}

void write_string(BytesView bytes, bool hex, ByteBuffer& out) {
    const std::size_t at = out.size();
    // Grown to the bound from string_room, written in place, then cut back to the end put_string
    // returns. Growing may move the storage, so the pointer is taken afterwards and `bytes` must
    // not view `out` itself.
    out.resize(at + string_room(bytes));
    out.resize(static_cast<std::size_t>(put_string(out.data() + at, bytes, hex) - out.data()));
}

// The slash is added here, so `name` comes without it: the bytes "A B" become /A#20B.
std::uint8_t* put_name(std::uint8_t* at, BytesView name) {
    *at++ = '/';
    for (const char c : name) {
        const auto b = static_cast<std::uint8_t>(c);
        if (name_byte_needs_escape(b)) {
            *at++ = '#';
            *at++ = static_cast<std::uint8_t>(kHexDigits[b >> 4]);
            *at++ = static_cast<std::uint8_t>(kHexDigits[b & 0x0F]);
        } else {
            *at++ = b;
        }
    }
    return at;
}

void write_name(BytesView name, ByteBuffer& out) {
    const std::size_t at = out.size();
    out.resize(at + name_room(name));
    out.resize(static_cast<std::size_t>(put_name(out.data() + at, name) - out.data()));
}

namespace {

void write_reference(ObjectId id, ByteBuffer& out) {
    write_unsigned(id.number, out);
    put(out, ' ');
    write_unsigned(id.generation, out);
    append(out, " R");
}

// The writers below take how a reference is written, so that a renumbering save writes each
// object once instead of copying it first.
template <class Refs>
void write_value(const Object& object, const Refs& refs, ByteBuffer& out);

template <class Refs>
void write_entries(const Dictionary& dictionary, const Refs& refs, ByteBuffer& out) {
    append(out, "<<");
    for (const auto& entry : dictionary.entries()) {
        write_name(entry.key, out);
        put(out, ' ');
        write_value(entry.value, refs, out);
    }
    append(out, ">>");
}

// The first /Length entry is replaced whatever it held, so one stored as a reference becomes a
// direct number and that reference never reaches `refs`.
template <class Refs>
void write_stream(const Stream& stream, const Refs& refs, ByteBuffer& out) {
    const auto data = stream.bytes();
    const auto length = static_cast<std::int64_t>(data.size());
    // the dictionary with /Length set to the data's size, in its place or last, without a copy
    append(out, "<<");
    bool length_written = false;
    for (const auto& entry : stream.dict.entries()) {
        write_name(entry.key, out);
        put(out, ' ');
        if (!length_written && entry.key == "Length") {
            write_integer(length, out);
            length_written = true;
        } else {
            write_value(entry.value, refs, out);
        }
    }
    if (!length_written) {
        write_name("Length", out);
        put(out, ' ');
        write_integer(length, out);
    }
    append(out, ">>");
    // The line breaks around the data are not counted in /Length.
    append(out, "\nstream\n");
    out.insert(out.end(), data.begin(), data.end());
    append(out, "\nendstream");
}

// Each accessor is dereferenced under the kind it belongs to, so labels and accessors must stay
// paired. Recursion goes as deep as the object nests.
template <class Refs>
void write_value(const Object& object, const Refs& refs, ByteBuffer& out) {
    switch (object.kind()) {
        case Object::Kind::Null: append(out, "null"); break;
        case Object::Kind::Boolean: append(out, *object.as_bool() ? "true" : "false"); break;
        case Object::Kind::Integer: write_integer(*object.as_integer(), out); break;
        case Object::Kind::Real: write_real(*object.as_real(), out); break;
        case Object::Kind::String: write_string(*object.as_string(), out); break;
        case Object::Kind::Name: write_name(object.as_name()->bytes, out); break;
        case Object::Kind::Array: {
            put(out, '[');
            bool first = true;
            for (const auto& item : *object.as_array()) {
                // Without the space neighbouring numbers would run together: 1 and 2 would read as
                // 12.
                if (!first) put(out, ' ');
                first = false;
                write_value(item, refs, out);
            }
            put(out, ']');
            break;
        }
        case Object::Kind::Dictionary: write_entries(*object.as_dictionary(), refs, out); break;
        case Object::Kind::Stream: write_stream(*object.as_stream(), refs, out); break;
        case Object::Kind::Reference: refs(*object.as_reference(), out); break;
    }
}

constexpr auto kAsStored = [](ObjectId id, ByteBuffer& out) { write_reference(id, out); };

}  // namespace

void write_dictionary(const Dictionary& dictionary, ByteBuffer& out) { write_entries(dictionary, kAsStored, out); }

void write_object(const Object& object, ByteBuffer& out) { write_value(object, kAsStored, out); }

// A reference for which `renumbered` returns nothing becomes null, so the output does not point at
// an object that has no new number.
void write_object(const Object& object, const std::function<std::optional<ObjectId>(ObjectId)>& renumbered,
                  ByteBuffer& out) {
    write_value(object, [&](ObjectId id, ByteBuffer& o) {
        if (const auto to = renumbered(id))
            write_reference(*to, o);
        else
            append(o, "null");
    }, out);
}

// References inside the object are written as stored; `number` and `generation` affect the header
// line alone.
void write_indirect_object(std::uint32_t number, std::uint16_t generation, const Object& object, ByteBuffer& out) {
    write_unsigned(number, out);
    put(out, ' ');
    write_unsigned(generation, out);
    append(out, " obj\n");
    write_object(object, out);
    append(out, "\nendobj\n");
}

std::string pdf_date(std::int64_t seconds) {
    const CivilTime t = civil_from_unix(seconds);
    // The sign is written apart from the digits because the width of 4 would count it: -5 gives
    // -0005, not -005.
    const std::string year_text = t.year < 0 ? fmt::format("-{:04}", -t.year) : fmt::format("{:04}", t.year);
    return fmt::format("D:{}{:02}{:02}{:02}{:02}{:02}Z", year_text, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace qw::cos
