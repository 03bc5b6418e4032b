#include "quirewell/cos/xref.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "quirewell/cos/parser.hpp"

namespace qw::cos {

namespace {

std::string_view as_view(std::span<const std::uint8_t> s) {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// Unsigned decimal with an optional leading "+"; nothing else, no overflow.
template <typename T>
bool parse_unsigned(std::string_view tok, T& out) {
    if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
    if (tok.empty() || !std::ranges::all_of(tok, [](char c) { return c >= '0' && c <= '9'; })) return false;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    return ec == std::errc() && p == tok.data() + tok.size();
}

std::string_view next_token(Lexer& lx) {
    lx.skip_whitespace();
    return as_view(lx.regular_token());
}

// An Integer, or a finite Real without fractional part (saturating).
std::optional<std::int64_t> integral(const Object& o) {
    if (auto i = o.as_integer()) return *i;
    if (auto r = o.as_real()) {
        double d = *r;
        if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
        if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A table row in its usual form: ten digits, a space, five digits, a space, n or f, and then no
// byte that would lengthen that last word.
constexpr std::size_t kUsualRow = 18;

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// Whether the eight bytes at `p` are all decimal digits.
bool eight_digits(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Each byte 0x30 to 0x3F, and none past 0x39 once six is added (no byte carries into the next).
    constexpr std::uint64_t kHigh = 0xF0 * kEveryByte, kThree = 0x30 * kEveryByte;
    return (word & kHigh) == kThree && ((word + 6 * kEveryByte) & kHigh) == kThree;
}

// The value of the eight decimal digits at `p`, the first the most significant.
std::uint64_t eight_digits_value(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // Pairs, then fours, then all eight: each step joins neighbours as tens and ones.
    word = (word & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    word = (word & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return (word & 0x0000FFFF0000FFFFull) * 42949672960001 >> 32;
}

[[gnu::always_inline]] inline const std::uint8_t* usual_row(const Lexer& lx) {
    if (lx.end() - lx.pos < kUsualRow) return nullptr;
    const std::uint8_t* row = lx.data().data() + lx.pos;
    if (row[10] != ' ' || row[16] != ' ' || (row[17] != 'n' && row[17] != 'f')) return nullptr;
    if (lx.end() - lx.pos > kUsualRow && kRegularBytes[row[kUsualRow]]) return nullptr;
    // Bytes 0-7, then 8-15 with a zero in place of the space at 10.
    std::uint64_t rest;
    std::memcpy(&rest, row + 8, sizeof rest);
    constexpr unsigned kSpaceShift = std::endian::native == std::endian::little ? 16 : 40;
    rest = (rest & ~(std::uint64_t{0xFF} << kSpaceShift)) | (std::uint64_t{'0'} << kSpaceShift);
    std::uint8_t second[8];
    std::memcpy(second, &rest, sizeof second);
    return eight_digits(row) && eight_digits(second) ? row : nullptr;
}

// A usual row's offset and generation, the generation as the reader keeps it.
std::uint64_t usual_offset(const std::uint8_t* row) {
    return ((row[0] - '0') * 10 + (row[1] - '0')) * std::uint64_t{100000000} + eight_digits_value(row + 2);
}
std::uint16_t usual_generation(const std::uint8_t* row) {
    if (row[11] == '0' && row[12] == '0' && row[13] == '0' && row[14] == '0' && row[15] == '0') return 0;
    std::uint32_t gen32 = 0;
    for (int k = 11; k < 16; ++k) gen32 = gen32 * 10 + (row[k] - '0');
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(gen32, 65535));
}

template <class Add, class Reserve>
Result<XrefSection> read_table(Lexer& lx, const Add& add, const Reserve& reserve) {
    for (;;) {
        lx.skip_whitespace();
        if (lx.keyword("trailer")) {
            auto trailer = parse_object(lx);
            if (!trailer) return std::unexpected(trailer.error());
            if (const Dictionary* d = trailer->as_dictionary()) return XrefSection{*d, false};
            if (const Stream* s = trailer->as_stream()) return XrefSection{s->dict, false};
            return std::unexpected(Error::syntax("trailer is not a dictionary", lx.pos));
        }

        auto first = parse_object(lx);
        auto count = first ? parse_object(lx) : first;
        if (!first || !count || !first->is_integer() || !count->is_integer())
            return std::unexpected(Error::syntax("bad xref subsection header", lx.pos));
        const std::int64_t start = *first->as_integer(), n = *count->as_integer();
        if (start < 0 || n > kMaxSubsectionCount)
            return std::unexpected(Error::syntax("implausible xref subsection", lx.pos));
        // Room for the rows the bytes left can hold at 20 bytes a row, so a forged count reserves no more.
        reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)),
                                                                 (lx.pos < lx.end() ? lx.end() - lx.pos : 0) / 20)));

        for (std::int64_t i = 0; i < n; ++i) {
            auto number = static_cast<std::uint32_t>(static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(i));
            if (lx.pos >= lx.end() || kSpaceOrCommentBytes[lx.data()[lx.pos]]) lx.skip_whitespace();
            if (const std::uint8_t* row = usual_row(lx)) {
                // The three words the lexer would read, read in place.
                const std::uint64_t offset = usual_offset(row);
                const std::uint16_t gen = usual_generation(row);
                lx.pos += kUsualRow;
                // An end of line of two bytes before the next word: the next row's white space skipped here.
                if (lx.end() - lx.pos > 2 && is_whitespace(row[18]) && is_whitespace(row[19]) &&
                    !kSpaceOrCommentBytes[row[20]])
                    lx.pos += 2;
                if (row[17] == 'f')
                    add(number, XrefEntry::free(gen));
                else if (offset != 0)
                    add(number, XrefEntry::in_use(offset, gen));
                continue;
            }
            std::string_view offset_tok = next_token(lx);
            std::string_view gen_tok = next_token(lx);
            std::string_view type_tok = next_token(lx);

            std::uint64_t offset = 0;
            bool offset_ok = parse_unsigned(offset_tok, offset);
            std::uint32_t gen32 = 0;
            if (!parse_unsigned(gen_tok, gen32)) gen32 = 0;
            auto gen = static_cast<std::uint16_t>(std::min<std::uint32_t>(gen32, 65535));

            if (type_tok.size() != 1 || (type_tok[0] != 'n' && type_tok[0] != 'f') ||
                (type_tok[0] == 'n' && !offset_ok))
                return std::unexpected(Error::syntax("bad xref entry", lx.pos));

            if (type_tok[0] == 'f')
                add(number, XrefEntry::free(gen));
            else if (offset != 0)
                add(number, XrefEntry::in_use(offset, gen));
        }
    }
}

std::uint64_t read_field(const std::uint8_t* p, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

// The big-endian field of 1 to 8 bytes at `p`, read as one word: eight bytes must follow `p`.
std::uint64_t read_field_in_word(const std::uint8_t* p, unsigned width) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return __builtin_bswap64(word) >> (64 - 8 * width);
}

// `reserve(n)` is told how many rows the decoded data holds before they are added: a count the
// data bounds, unlike a table's subsection headers.
template <class Add, class Reserve>
Result<XrefSection> read_stream(std::span<const std::uint8_t> file, std::uint64_t offset, const Add& add,
                                const Reserve& reserve, const StreamDecoder& decode) {
    auto parsed = parse_indirect_object(file, offset, [](std::uint32_t, std::uint16_t) -> std::optional<std::int64_t> {
        return std::nullopt;
    });
    if (!parsed) return std::unexpected(parsed.error());
    const Stream* stream = parsed->object.as_stream();
    if (!stream) return std::unexpected(Error::syntax("expected xref table or stream", offset));
    const Dictionary& dict = stream->dict;

    const Object* type = dict.get("Type");
    if (!type || !type->is_name("XRef"))
        return std::unexpected(Error::syntax("stream at startxref is not /Type /XRef", offset));

    const Object* w = dict.get("W");
    const Array* wa = w ? w->as_array() : nullptr;
    if (!wa || wa->size() < 3) return std::unexpected(Error::syntax("xref stream /W invalid", offset));
    unsigned widths[3];
    for (int i = 0; i < 3; ++i) widths[i] = static_cast<unsigned>(std::clamp<std::int64_t>(integral((*wa)[i]).value_or(0), 0, 8));
    const unsigned row = widths[0] + widths[1] + widths[2];
    if (row == 0) return std::unexpected(Error::syntax("xref stream row width 0", offset));

    std::int64_t size = std::max<std::int64_t>(dict.get_integer("Size").value_or(0), 0);
    std::vector<std::int64_t> index;
    const Object* idx = dict.get("Index");
    if (const Array* ia = idx ? idx->as_array() : nullptr) {
        for (const Object& e : *ia)
            if (auto v = integral(e)) index.push_back(*v);
    } else {
        index = {0, size};
    }

    if (!decode) return std::unexpected(Error::decode("no stream decoder"));
    auto data = decode(*stream, std::uint64_t{row} * kMaxXrefStreamRows);
    if (!data) return std::unexpected(data.error());

    const std::size_t rows = data->size() / row;
    reserve(rows);
    const std::uint8_t* p = data->data();
    // Rows whose fields all have eight bytes after them, each field read as one word.
    const std::size_t word_rows = data->size() >= row + 8 ? (data->size() - 8) / row : 0;
    const bool in_words = widths[1] != 0 && widths[2] != 0;
    std::size_t used = 0;
    for (std::size_t pair = 0; pair + 1 < index.size() && used < rows; pair += 2) {
        const std::int64_t first = index[pair], count = index[pair + 1];
        for (std::int64_t k = 0; k < count && used < rows; ++k, ++used) {
            const std::uint8_t* r = p + used * row;
            std::uint64_t t, f2, f3;
            if (in_words && used < word_rows) {
                t = widths[0] ? read_field_in_word(r, widths[0]) : 1;
                f2 = read_field_in_word(r + widths[0], widths[1]);
                f3 = read_field_in_word(r + widths[0] + widths[1], widths[2]);
            } else {
                t = widths[0] ? read_field(r, widths[0]) : 1;
                f2 = read_field(r + widths[0], widths[1]);
                f3 = read_field(r + widths[0] + widths[1], widths[2]);
            }

            std::int64_t num = 0;
            if (__builtin_add_overflow(first, k, &num)) num = std::numeric_limits<std::int64_t>::max();
            auto number = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(num, 0)));
            constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
            const auto gen3 = static_cast<std::uint16_t>(std::min<std::uint64_t>(f3, 65535));
            switch (t) {
                case 0:
                    add(number, XrefEntry::free(gen3));
                    break;
                case 1:
                    if (f2 != 0) add(number, XrefEntry::in_use(f2, gen3));
                    break;
                case 2:
                    add(number, XrefEntry::compressed(static_cast<std::uint32_t>(std::min(f2, kMax32)),
                                                      static_cast<std::uint32_t>(std::min(f3, kMax32))));
                    break;
                default:
                    break;
            }
        }
    }
    return XrefSection{dict, true};
}

template <class Add, class Reserve>
Result<XrefSection> read_section(std::span<const std::uint8_t> file, std::uint64_t offset, const Add& add,
                                 const Reserve& reserve, const StreamDecoder& decode) {
    Lexer lx(file, static_cast<std::size_t>(std::min<std::uint64_t>(offset, file.size())));
    if (lx.keyword("xref")) return read_table(lx, add, reserve);
    return read_stream(file, offset, add, reserve, decode);
}

}  // namespace

Result<XrefSection> read_xref_section(std::span<const std::uint8_t> file, std::uint64_t offset, XrefMap& map,
                                      const StreamDecoder& decode) {
    // Sections list their numbers in ascending order: the end is the place to insert.
    return read_section(
        file, offset, [&](std::uint32_t number, XrefEntry entry) { map.try_emplace(map.end(), number, entry); },
        [](std::size_t) {}, decode);
}

Result<XrefSection> read_xref_entries(std::span<const std::uint8_t> file, std::uint64_t offset,
                                      std::vector<XrefIndex::value_type>& entries, const StreamDecoder& decode) {
    return read_section(
        file, offset, [&](std::uint32_t number, XrefEntry entry) { entries.emplace_back(number, entry); },
        [&](std::size_t rows) {
            // Grown at least twofold, so that many small subsections do not copy the entries each time.
            if (entries.capacity() - entries.size() < rows)
                entries.reserve(std::max(entries.size() + rows, entries.capacity() * 2));
        },
        decode);
}

XrefIndex XrefIndex::from_listed(std::vector<value_type> entries) {
    auto by_number = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    if (!std::is_sorted(entries.begin(), entries.end(), by_number))
        std::stable_sort(entries.begin(), entries.end(), by_number);
    // The first of each number stays, as a map that never replaces keeps it.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                  entries.end());
    XrefIndex index;
    index.entries_ = std::move(entries);
    return index;
}

}  // namespace qw::cos
