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

void write_unsigned(std::uint64_t value, ByteBuffer& out) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.insert(out.end(), buf, end);
}

bool is_text_byte(std::uint8_t b) { return (b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0D; }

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

}  // namespace

void append(ByteBuffer& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void write_integer(std::int64_t value, ByteBuffer& out) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.insert(out.end(), buf, end);
}

namespace {

constexpr int kShortPlaces = 6;       // decimal places the short form tries
constexpr double kShortBelow = 1e6;   // magnitudes the short form takes
constexpr double kTens[kShortPlaces + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// Most reals in files have a few decimals: the decimal of fewest places (six at most) that reads
// back as x, made of integers. Below a million neighbouring doubles lie far closer than a sixth
// place, so that decimal is the only one of its places to read back, and the shortest digits give it.
bool write_short_real(double x, ByteBuffer& out) {
    if (!(std::fabs(x) < kShortBelow)) return false;
    for (int places = 1; places <= kShortPlaces; ++places) {
        const double scaled = std::nearbyint(x * kTens[places]);
        if (scaled / kTens[places] != x) continue;
        const auto digits = static_cast<std::uint64_t>(std::fabs(scaled));
        const auto unit = static_cast<std::uint64_t>(kTens[places]);
        if (x < 0) put(out, '-');
        write_unsigned(digits / unit, out);
        put(out, '.');
        char fraction[kShortPlaces];
        std::uint64_t rest = digits % unit;
        for (int i = places - 1; i >= 0; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
        out.insert(out.end(), fraction, fraction + places);
        return true;
    }
    return false;
}

}  // namespace

void write_real(double x, ByteBuffer& out) {
    if (!std::isfinite(x)) {
        put(out, '0');
        return;
    }
    if (std::trunc(x) == x && std::fabs(x) < 1e15) {
        write_integer(static_cast<std::int64_t>(x), out);  // -0.0 becomes 0
        return;
    }
    if (write_short_real(x, out)) return;
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx
    char buf[64];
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

    if (negative) put(out, '-');
    if (exponent < 0) {
        append(out, "0.");
        out.insert(out.end(), static_cast<std::size_t>(-exponent - 1), '0');
        append(out, digits);
        return;
    }
    const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
        append(out, digits);
        out.insert(out.end(), int_len - digits.size(), '0');
        return;
    }
    append(out, std::string_view(digits).substr(0, int_len));
    put(out, '.');
    append(out, std::string_view(digits).substr(int_len));
}

void write_string(const String& s, ByteBuffer& out) { write_string(s.bytes, s.hex, out); }

void write_string(BytesView bytes, bool hex, ByteBuffer& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t non_text = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!is_text_byte(p[i])) ++non_text;
    if (hex || 4 * non_text > std::max<std::size_t>(n, 1)) {
        out.reserve(out.size() + 2 * n + 2);
        put(out, '<');
        for (std::size_t i = 0; i < n; ++i) {
            put(out, kHexDigits[p[i] >> 4]);
            put(out, kHexDigits[p[i] & 0x0F]);
        }
        put(out, '>');
        return;
    }
    put(out, '(');
    // a string of bytes written as they are is copied whole
    auto plain = [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E && b != '(' && b != ')' && b != '\\'; };
    if (std::all_of(p, p + n, plain)) {
        out.insert(out.end(), p, p + n);
        put(out, ')');
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        switch (b) {
            case 0x08: append(out, "\\b"); break;
            case 0x09: append(out, "\\t"); break;
            case 0x0A: append(out, "\\n"); break;
            case 0x0C: append(out, "\\f"); break;
            case 0x0D: append(out, "\\r"); break;
            case '(': case ')': case '\\':
                put(out, '\\');
                put(out, static_cast<char>(b));
                break;
            default:
                if (b >= 0x20 && b <= 0x7E) {
                    put(out, static_cast<char>(b));
                } else {
                    put(out, '\\');
                    put(out, static_cast<char>('0' + (b >> 6)));
                    put(out, static_cast<char>('0' + ((b >> 3) & 7)));
                    put(out, static_cast<char>('0' + (b & 7)));
                }
        }
    }
    put(out, ')');
}

void write_name(BytesView name, ByteBuffer& out) {
    // a name without bytes to escape is copied whole, with its slash
    auto escaped = [](char c) { return name_byte_needs_escape(static_cast<std::uint8_t>(c)); };
    if (std::none_of(name.begin(), name.end(), escaped)) {
        const std::size_t at = out.size();
        out.resize(at + 1 + name.size());
        out[at] = '/';
        if (!name.empty()) std::memcpy(out.data() + at + 1, name.data(), name.size());
        return;
    }
    put(out, '/');
    for (char c : name) {
        const auto b = static_cast<std::uint8_t>(c);
        if (name_byte_needs_escape(b)) {
            put(out, '#');
            put(out, kHexDigits[b >> 4]);
            put(out, kHexDigits[b & 0x0F]);
        } else {
            put(out, c);
        }
    }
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
    append(out, "\nstream\n");
    out.insert(out.end(), data.begin(), data.end());
    append(out, "\nendstream");
}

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

void write_object(const Object& object, const std::function<std::optional<ObjectId>(ObjectId)>& renumbered,
                  ByteBuffer& out) {
    write_value(object, [&](ObjectId id, ByteBuffer& o) {
        if (const auto to = renumbered(id))
            write_reference(*to, o);
        else
            append(o, "null");
    }, out);
}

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
    const std::string year_text = t.year < 0 ? fmt::format("-{:04}", -t.year) : fmt::format("{:04}", t.year);
    return fmt::format("D:{}{:02}{:02}{:02}{:02}{:02}Z", year_text, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace qw::cos
