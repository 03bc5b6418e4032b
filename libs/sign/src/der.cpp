/*
 * Reads and writes ASN.1 elements in DER, and rewrites BER as DER. Parsing rests on read_element,
 * which splits one element off the front of a view; read_one and read_children repeat or restrict
 * that step, and the typed readers then interpret an element's tag and content. An Element holds
 * views into the caller's buffer, so that buffer must outlive it. Writing goes from the inside
 * out: content is built first, then encode puts the tag and length in front, because the length
 * must be known by then.
 */
#include "quirewell/sign/der.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"

namespace qw::sign::der {

namespace {

std::unexpected<Error> bad(std::string text) { return std::unexpected(Error::malformed(std::move(text))); }

// Ends the process when OID text given to oid() does not parse. That text must therefore be a
// constant of the program and not something read from a document.
[[noreturn]] void invalid_constant() {
    std::fputs("valid OID constant\n", stderr);
    std::abort();
}

void append(Bytes& out, BytesView part) { out.insert(out.end(), part.begin(), part.end()); }

}  // namespace

// Returns the first element together with the bytes that follow it, so a caller can go on from
// there. A low tag part of 0x1F would announce further tag bytes, which are refused, so the tag is
// one byte and the length starts at b[1].
Result<std::pair<Element, BytesView>> read_element(BytesView b) {
    if (b.empty()) return bad("truncated DER");
    if ((b[0] & 0x1F) == 0x1F) return std::unexpected(Error::unsupported("multi-byte DER tags"));
    if (b.size() < 2) return bad("truncated DER length");
    std::size_t header = 2;
    std::uint64_t length = b[1];
    if (b[1] >= 0x80) {
        const std::size_t k = b[1] & 0x7F;
        // k counts the length bytes that follow. Zero is the indefinite form, which DER does not
        // have, and the limit of four keeps the length within 32 bits. For example, 82 01 00 gives
        // k = 2, length 256 and a header of 4 bytes.
        if (k == 0 || k >= 5 || b.size() - 2 < k) return bad("unsupported DER length");
        length = 0;
        for (std::size_t i = 0; i < k; ++i) length = (length << 8) | b[2 + i];
        header = 2 + k;
    }
    // The checks above ensure header is at most b.size(), so this subtraction cannot wrap, and
    // total below cannot exceed the buffer.
    if (b.size() - header < length) return bad("DER element runs past the end");
    const std::size_t total = header + static_cast<std::size_t>(length);
    Element e{b[0], b.subspan(header, static_cast<std::size_t>(length)), b.first(total)};
    return std::pair{e, b.subspan(total)};
}

Result<Element> read_one(BytesView bytes) {
    auto r = read_element(bytes);
    if (!r) return std::unexpected(r.error());
    if (!r->second.empty()) return bad("trailing bytes after DER element");
    return r->first;
}

Result<Element> read_inner(const Element& element) { return read_one(element.content); }

// Splits the content into consecutive elements, without descending into them. Empty content gives
// an empty list, and one bad child fails the whole call. The loop ends because read_element takes
// at least two bytes each time.
Result<std::vector<Element>> read_children(const Element& element) {
    std::vector<Element> out;
    BytesView rest = element.content;
    while (!rest.empty()) {
        auto r = read_element(rest);
        if (!r) return std::unexpected(r.error());
        out.push_back(r->first);
        rest = r->second;
    }
    return out;
}

Result<Element> expect_tag(const Element& element, std::uint8_t tag, std::string_view label) {
    if (element.tag != tag) return bad(fmt::format("{}: expected tag 0x{:02x}, found 0x{:02x}", label, tag, element.tag));
    return element;
}

// Seven bits of each byte are gathered into value until a byte without the high bit ends the arc.
// For example, 2A 86 48 gives 42, read as 1.2, then 6 * 128 + 72 = 840, so the text is 1.2.840.
Result<std::string> read_oid(const Element& element) {
    if (element.tag != 0x06) return bad("expected an OID");
    std::string text;
    std::uint64_t value = 0;
    bool first = true;
    const auto c = element.content;
    for (std::size_t i = 0; i < c.size(); ++i) {
        value = value * 128 + (c[i] & 0x7F);
        if (c[i] & 0x80) {
            if (i + 1 == c.size()) return bad("truncated OID");
            // Another byte will follow, and it multiplies value by 128. Staying below 2^57 here
            // leaves room for those seven bits in 64.
            if (value > (std::uint64_t{1} << 57) - 1) return bad("OID arc too large");
            continue;
        }
        if (first) {
            // The first number packs two arcs as 40 * a + b. The cap at 2 matters because b may
            // exceed 39 under arc 2: 120 is 2.40, not 3.0.
            const std::uint64_t a = std::min<std::uint64_t>(value / 40, 2);
            text = fmt::format("{}.{}", a, value - 40 * a);
            first = false;
        } else {
            text += fmt::format(".{}", value);
        }
        value = 0;
    }
    return text;
}

Result<std::uint64_t> read_small_uint(const Element& element) {
    const auto c = element.content;
    // A first byte of 0x80 or more would make the INTEGER negative. Nine bytes pass when the first
    // is the zero sign byte, as in 00 FF .. FF for the largest 64-bit value.
    if (element.tag != 0x02 || c.empty() || c.size() > 9 || c[0] >= 0x80 || (c.size() == 9 && c[0] != 0))
        return bad("expected a small non-negative INTEGER");
    std::uint64_t v = 0;
    for (auto byte : c) v = (v << 8) | byte;
    return v;
}

// The first content byte counts the unused bits at the end. It must be zero here, and it is cut
// off, so the result holds just the data bytes.
Result<BytesView> read_bit_string(const Element& element) {
    if (element.tag != 0x03 || element.content.empty() || element.content[0] != 0)
        return bad("expected a whole-byte BIT STRING");
    return element.content.subspan(1);
}

// Converts the supported string types to UTF-8 and gives nullopt for other tags, so a caller can
// tell an unsupported type from an empty string.
std::optional<std::string> read_string(const Element& element) {
    const auto c = element.content;
    std::string out;
    switch (element.tag) {
    case 0x0C:
    case 0x13:
    case 0x16: return cos::utf8_lossy(std::string_view(reinterpret_cast<const char*>(c.data()), c.size()));
    case 0x14:
        // Each byte is taken as the code point of the same number, so 0xE9 becomes U+00E9 in two
        // UTF-8 bytes.
        for (auto byte : c) cos::append_utf8(out, byte);
        return out;
    case 0x1E: {
        // Text with this tag is in two-byte big-endian units. An odd byte at the end is dropped by
        // the division.
        const std::size_t units = c.size() / 2;
        for (std::size_t i = 0; i < units; ++i) {
            char32_t u = (char32_t{c[2 * i]} << 8) | c[2 * i + 1];
            if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
                char32_t lo = (char32_t{c[2 * i + 2]} << 8) | c[2 * i + 3];
                if (lo >= 0xDC00 && lo < 0xE000) {
                    // A high and a low surrogate join into one character: D83D DE00 gives 0x10000
                    // + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the low half, which
                    // would otherwise be read again as a unit of its own.
                    cos::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                    ++i;
                    continue;
                }
            }
            // A surrogate that found no partner is not a character, so the replacement character
            // takes its place.
            if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
            cos::append_utf8(out, u);
        }
        return out;
    }
    default: return std::nullopt;
    }
}

Result<CivilDateTime> read_time(const Element& element) {
    const std::string_view raw(reinterpret_cast<const char*>(element.content.data()), element.content.size());
    if (cos::utf8_lossy(raw) != raw) return bad("time");
    if (raw.empty() || raw.back() != 'Z') return bad("times must be in UTC (Z)");
    const std::string_view t = raw.substr(0, raw.size() - 1);
    std::size_t p = 0;
    if (element.tag != 0x17 && element.tag != 0x18) return bad("expected a time");
    // Reads width decimal digits at a position in t, or gives nullopt if t is too short or holds
    // something other than digits there.
    auto field = [&](std::size_t at, std::size_t width) -> std::optional<std::uint32_t> {
        if (t.size() < at + width) return std::nullopt;
        std::uint32_t v = 0;
        for (char ch : t.substr(at, width)) {
            if (ch < '0' || ch > '9') return std::nullopt;
            v = v * 10 + static_cast<std::uint32_t>(ch - '0');
        }
        return v;
    };
    CivilDateTime out;
    if (element.tag == 0x17) {
        auto yy = field(0, 2);
        if (!yy) return bad("time");
        // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
        out.year = static_cast<std::int32_t>(*yy < 50 ? 2000 + *yy : 1900 + *yy);
        p = 2;
    } else {
        auto yyyy = field(0, 4);
        if (!yyyy) return bad("time");
        out.year = static_cast<std::int32_t>(*yyyy);
        p = 4;
    }
    std::uint32_t* fields[] = {&out.month, &out.day, &out.hour, &out.minute};
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = field(p + 2 * i, 2);
        if (!v) return bad("time");
        *fields[i] = *v;
    }
    out.second = 0;
    // Seconds may be absent. With a two-digit year p is 2, so 2401021530Z leaves ten characters
    // where twelve are needed, and second stays 0.
    if (t.size() >= p + 10) {
        auto v = field(p + 8, 2);
        if (!v) return bad("time");
        out.second = *v;
    }
    return out;
}

namespace {

constexpr int kMaxBerDepth = 64;  // far deeper than any CMS; bounds the recursion on hostile input

// The result of converting one element. der owns its bytes, while rest is a view of the input
// after the element, from which the caller continues.
struct Converted {
    Bytes der;
    bool changed = false;  // the DER differs from the input bytes
    BytesView rest;
};

// Declared early because convert and convert_children call each other, one level of depth at a
// time.
Result<Converted> convert(BytesView b, int depth);

// The children of a constructed element up to the end of `content` (definite) or to the
// end-of-contents marker (indefinite, `rest` is what follows the marker).
Result<Converted> convert_children(BytesView content, bool indefinite, int depth, std::uint8_t tag) {
    Converted out;
    Bytes inner;
    while (true) {
        if (indefinite) {
            // Nested indefinite elements consume their own markers inside convert, so two zero
            // bytes seen here close this level.
            if (content.size() >= 2 && content[0] == 0 && content[1] == 0) {
                content = content.subspan(2);
                break;
            }
            if (content.empty()) return bad("truncated DER");
        } else if (content.empty()) {
            break;
        }
        auto child = convert(content, depth + 1);
        if (!child) return std::unexpected(child.error());
        out.changed = out.changed || child->changed;
        if (tag == 0x24) {
            // A segment of a constructed OCTET STRING: only its content is kept.
            auto e = read_one(child->der);
            // The child has been converted already, so a segment that was itself constructed
            // arrives as a plain 0x04 element and nested segments flatten into one string.
            if (!e || (e->tag != 0x04)) return bad("constructed OCTET STRING with a part of another type");
            append(inner, e->content);
        } else {
            append(inner, child->der);
        }
        content = child->rest;
    }
    out.rest = content;
    out.der = encode(tag == 0x24 ? std::uint8_t{0x04} : tag, inner);
    // The segments were joined and the tag became 0x04, so the original bytes no longer serve even
    // if the children were unchanged.
    if (tag == 0x24) out.changed = true;
    return out;
}

Result<Converted> convert(BytesView b, int depth) {
    if (depth > kMaxBerDepth) return bad("BER nested too deeply");
    if (b.empty()) return bad("truncated DER");
    if ((b[0] & 0x1F) == 0x1F) return std::unexpected(Error::unsupported("multi-byte DER tags"));
    if (b.size() < 2) return bad("truncated DER length");
    const std::uint8_t tag = b[0];
    const bool constructed = tag & 0x20;
    if (b[1] == 0x80) {
        // Without children there is no end marker to look for, so a primitive element needs a
        // definite length.
        if (!constructed) return bad("unsupported DER length");
        auto r = convert_children(b.subspan(2), true, depth, tag);
        // The indefinite header is replaced by a definite one, which is a change even when the
        // children stay the same. It also makes the enclosing elements take their new encoding.
        if (r) r->changed = true;
        return r;
    }
    auto e = read_element(b);
    if (!e) return std::unexpected(e.error());
    if (!constructed) return Converted{Bytes(e->first.encoding.begin(), e->first.encoding.end()), false, e->second};
    auto r = convert_children(e->first.content, false, depth, tag);
    if (!r) return r;
    // If nothing below changed, the element is copied byte for byte instead of being kept as
    // re-encoded, so its own header bytes survive too.
    if (!r->changed) r->der.assign(e->first.encoding.begin(), e->first.encoding.end());
    // convert_children measured rest inside this element's content, so it must be replaced by what
    // follows the element itself.
    r->rest = e->second;
    return r;
}

}  // namespace

// Converts the first element of the input; bytes after it do not appear in the result.
Result<Bytes> ber_to_der(BytesView bytes) {
    auto r = convert(bytes, 0);
    if (!r) return std::unexpected(r.error());
    return std::move(r->der);
}

// Builds the tag and the shortest length form. Below 128 the length is a single byte; 300 is
// 0x012C, so k is 2 and the length bytes are 82 01 2C.
Bytes header(std::uint8_t tag, std::uint64_t length) {
    Bytes out{tag};
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return out;
    }
    int k = 0;
    for (std::uint64_t v = length; v; v >>= 8) ++k;
    out.push_back(static_cast<std::uint8_t>(0x80 + k));
    for (int i = k - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    return out;
}

Bytes encode(std::uint8_t tag, BytesView content) {
    Bytes out = header(tag, content.size());
    append(out, content);
    return out;
}

Bytes sequence(std::initializer_list<BytesView> parts) {
    Bytes content;
    for (auto p : parts) append(content, p);
    return encode(0x30, content);
}

Bytes sequence(const std::vector<Bytes>& parts) {
    Bytes content;
    for (const auto& p : parts) append(content, p);
    return encode(0x30, content);
}

// DER orders the members of a SET OF by their encoded bytes, so the result does not depend on the
// order of parts. Pointers are sorted to avoid moving the data, and duplicates are kept.
Bytes set_of(const std::vector<Bytes>& parts) {
    std::vector<const Bytes*> sorted;
    for (const auto& p : parts) sorted.push_back(&p);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Bytes* a, const Bytes* b) {
        return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end());
    });
    Bytes content;
    for (const auto* p : sorted) append(content, *p);
    return encode(0x31, content);
}

// Takes an unsigned big-endian number of any length. Leading zeros are dropped, and one is put
// back if the high bit is set, since the value would otherwise read as negative: 80 becomes 02 02
// 00 80. Empty or all-zero input gives 02 01 00.
Bytes integer(BytesView magnitude) {
    std::size_t i = 0;
    while (i < magnitude.size() && magnitude[i] == 0) ++i;
    Bytes content;
    if (i == magnitude.size()) {
        content.push_back(0);
    } else {
        if (magnitude[i] >= 0x80) content.push_back(0);
        content.insert(content.end(), magnitude.begin() + static_cast<std::ptrdiff_t>(i), magnitude.end());
    }
    return encode(0x02, content);
}

Bytes small_integer(std::uint64_t value) {
    std::uint8_t be[8];
    for (int i = 0; i < 8; ++i) be[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    return integer(be);
}

Bytes bit_string(BytesView bytes) {
    Bytes content{0};
    append(content, bytes);
    return encode(0x03, content);
}

Bytes octet_string(BytesView bytes) { return encode(0x04, bytes); }

Bytes null() { return {0x05, 0x00}; }

// Hands out one arc per call and nullopt after the last. A trailing dot leaves an empty piece for
// the next call, which counts as an invalid constant.
std::optional<std::uint64_t> OidArcs::next() {
    if (done_) return std::nullopt;
    const auto dot = rest_.find('.');
    std::string_view piece = rest_.substr(0, dot);
    if (dot == std::string_view::npos) {
        done_ = true;
    } else {
        rest_.remove_prefix(dot + 1);
    }
    if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
    if (piece.empty()) invalid_constant();
    std::uint64_t v = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') invalid_constant();
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests whether v * 10 + d would pass the 64-bit limit before computing it.
        if (v > (UINT64_MAX - d) / 10) invalid_constant();
        v = v * 10 + d;
    }
    return v;
}

Bytes oid(std::string_view dotted) {
    OidArcs arcs(dotted);
    auto first = arcs.next();
    auto second = arcs.next();
    if (!first || !second) invalid_constant();
    Bytes content;
    // Seven-bit groups are collected lowest first and written in reverse, with the high bit set on
    // all but the final byte: 840 gives 86 48. Ten groups are enough for 64 bits.
    auto base128 = [&](std::uint64_t v) {
        std::uint8_t tmp[10];
        int n = 0;
        do {
            tmp[n++] = static_cast<std::uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v);
        for (int i = n - 1; i >= 0; --i) content.push_back(static_cast<std::uint8_t>(tmp[i] | (i ? 0x80 : 0)));
    };
    base128(40 * *first + *second);
    while (auto arc = arcs.next()) base128(*arc);
    return encode(0x06, content);
}

// The value must already be an encoded element; it becomes the sole member of the SET.
Bytes attribute(std::string_view oid_text, BytesView value) {
    return sequence({oid(oid_text), set_of({Bytes(value.begin(), value.end())})});
}

// Leaving parameters out differs from passing null(): the first omits the field, the second writes
// an explicit NULL.
Bytes algorithm_identifier(std::string_view oid_text, std::optional<BytesView> parameters) {
    if (parameters) return sequence({oid(oid_text), *parameters});
    return sequence({oid(oid_text)});
}

// The critical flag is written just when true, because DER leaves out a field that equals its
// default, here false.
Bytes extension(std::string_view oid_text, bool critical, BytesView value) {
    static const Bytes kTrue{0x01, 0x01, 0xFF};
    if (critical) return sequence({oid(oid_text), kTrue, octet_string(value)});
    return sequence({oid(oid_text), octet_string(value)});
}

}  // namespace qw::sign::der
