#include "quirewell/cos/parser.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale.h>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"

namespace qw::cos {

namespace {

// The bytes of a name's run without escapes: regular bytes but '#'.
constexpr auto kPlainNameBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = is_regular(static_cast<std::uint8_t>(c)) && c != '#';
    return table;
}();

constexpr auto kWhitespaceBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = is_whitespace(static_cast<std::uint8_t>(c));
    return table;
}();

// The bytes a literal string's reader treats other than by copying them.
constexpr auto kStringSpecialBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'(', ')', '\\', '\r'}) table[c] = true;
    return table;
}();

// The bytes skim_literal_string stops at.
constexpr auto kStringSkimBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'(', ')', '\\'}) table[c] = true;
    return table;
}();

// Where white space and comments from `p` end.
[[gnu::always_inline]] inline std::size_t space_end(const std::uint8_t* d, std::size_t n, std::size_t p) {
    while (p < n && kSpaceOrCommentBytes[d[p]]) {
        if (d[p] == '%') {
            while (p < n && d[p] != '\n' && d[p] != '\r') ++p;
        } else {
            ++p;
        }
    }
    return p;
}

std::size_t regular_end(const std::uint8_t* d, std::size_t n, std::size_t p) {
    while (p < n && kRegularBytes[d[p]]) ++p;
    return p;
}

}  // namespace

void Lexer::skip_whitespace() { pos = space_end(data_.data(), data_.size(), pos); }

namespace {

// skip_whitespace, inlined in the reader's loops.
[[gnu::always_inline]] inline void skip_space(Lexer& lx) { lx.pos = space_end(lx.data().data(), lx.end(), lx.pos); }

}  // namespace

bool Lexer::keyword(std::string_view word) {
    skip_whitespace();
    if (data_.size() - pos < word.size()) return false;
    // Byte by byte: the words are a few bytes long, shorter than a call to memcmp.
    for (std::size_t i = 0; i < word.size(); ++i)
        if (data_[pos + i] != static_cast<std::uint8_t>(word[i])) return false;
    std::size_t after = pos + word.size();
    if (after < data_.size() && is_regular(data_[after])) return false;
    pos = after;
    return true;
}

std::span<const std::uint8_t> Lexer::regular_token() {
    std::size_t start = pos;
    pos = regular_end(data_.data(), data_.size(), pos);
    return data_.subspan(start, pos - start);
}

std::optional<Bytes> decode_hex(std::span<const std::uint8_t> text) {
    Bytes out;
    out.reserve(text.size() / 2);
    int pending = -1;
    for (std::uint8_t c : text) {
        if (is_whitespace(c)) continue;
        const int v = hex_value(c);
        if (v < 0) return std::nullopt;
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<char>(pending << 4 | v));
            pending = -1;
        }
    }
    if (pending >= 0) out.push_back(static_cast<char>(pending << 4));
    return out;
}

namespace {

std::string_view as_view(std::span<const std::uint8_t> s) {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

}  // namespace

Bytes Lexer::name() {
    const std::size_t n = data_.size();
    // Most names have no #xx escape: take the run in one piece.
    std::size_t end = pos;
    while (end < n && kPlainNameBytes[data_[end]]) ++end;
    Bytes out(reinterpret_cast<const char*>(data_.data()) + pos, end - pos);
    pos = end;
    while (pos < n && is_regular(data_[pos])) {
        std::uint8_t c = data_[pos];
        if (c == '#' && pos + 2 < n) {
            int hi = hex_value(data_[pos + 1]), lo = hex_value(data_[pos + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                pos += 3;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
        ++pos;
    }
    return out;
}

namespace {

Error syntax(std::string msg, std::uint64_t at) { return Error::syntax(std::move(msg), at); }

// A parsed value, made in its result's place rather than moved there.
template <class... Args>
Result<Object> built(Args&&... args) {
    return Result<Object>(std::in_place, std::forward<Args>(args)...);
}

// Length of the longest prefix of s that is a decimal floating-point literal:
// optional sign, digits with at most one point, optional exponent; or inf, infinity, nan.
std::size_t float_prefix(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    auto word_at = [&](std::string_view w) {
        if (s.size() - i < w.size()) return false;
        for (std::size_t k = 0; k < w.size(); ++k)
            if ((s[i + k] | 0x20) != w[k]) return false;
        return true;
    };
    if (word_at("infinity")) return i + 8;
    if (word_at("inf") || word_at("nan")) return i + 3;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    std::size_t mantissa_end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp_digits = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exp_digits;
        if (exp_digits > 0) return j;
    }
    return mantissa_end;
}

// Converts a literal accepted by float_prefix.
double to_double(std::string_view lit) {
    bool neg = false;
    std::string_view body = lit;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    double v = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow without a value; strtod in the C locale gives them.
        static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
        std::string copy(body);
        v = strtod_l(copy.c_str(), nullptr, c_locale);
    }
    return neg ? -v : v;
}

bool parse_i64(std::string_view s, std::int64_t& out) {
    if (s.empty()) return false;
    std::size_t i = (s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool valid_utf8(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return utf8_lossy(s) == s;
    return true;
}

constexpr std::size_t kFailed = std::numeric_limits<std::size_t>::max();

constexpr bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A number token as parse_number reads it, in its plain form: an integer of up to 18 digits with
// an optional minus sign and, where it can be an object number, the " G R" that makes it a
// reference. Kept flat, without nested optionals, so that it stays in registers.
struct PlainNumber {
    std::size_t end = 0;  // 0: the token is not in the plain form
    std::int64_t value = 0;
    bool reference = false;
    bool real = false;  // only from plain_number_or_real: a real, of value real_value
    std::uint16_t generation = 0;
    double real_value = 0;
    explicit operator bool() const { return end != 0; }
};

// Where " G R" after an integer ends, setting `generation`; 0 where it does not follow.
inline std::size_t reference_tail(const std::uint8_t* d, std::size_t n, std::size_t p, std::uint16_t& generation) {
    // Nearly every reference a file holds ends so, as the reading below finds it.
    if (n - p >= 4 && d[p] == ' ' && d[p + 1] == '0' && d[p + 2] == ' ' && d[p + 3] == 'R' &&
        (n - p == 4 || !kRegularBytes[d[p + 4]])) {
        generation = 0;
        return p + 4;
    }
    const std::size_t first = space_end(d, n, p);
    std::size_t q = first;
    while (q < n && is_digit(d[q])) ++q;
    if (q == first || (q < n && kRegularBytes[d[q]])) return 0;
    const std::size_t r = space_end(d, n, q);
    if (r >= n || d[r] != 'R' || (r + 1 < n && kRegularBytes[d[r + 1]])) return 0;
    // As from_chars into 32 bits gives it: 0 where the digits overflow, else at most 65535.
    std::uint64_t g = 0;
    for (std::size_t i = first; i < q && g <= 0xFFFFFFFFull; ++i) g = g * 10 + (d[i] - '0');
    generation = g > 0xFFFFFFFFull ? std::uint16_t{0} : static_cast<std::uint16_t>(std::min<std::uint64_t>(g, 65535));
    return r + 1;
}

// The integer of `digits` digits whose value is `value`, ending at d[p], and the " G R" after it:
// none where it has no digits, more than 18 or a regular byte after them.
[[gnu::always_inline]] inline PlainNumber plain_integer(const std::uint8_t* d, std::size_t n, std::size_t p, bool negative,
                                                       std::uint64_t value, std::size_t digits) {
    PlainNumber out;
    if (digits == 0 || digits > 18 || (p < n && kRegularBytes[d[p]])) return out;
    const auto magnitude = static_cast<std::int64_t>(value);
    out.value = negative ? -magnitude : magnitude;
    out.end = p;
    if (out.value < 0 || out.value > 0xFFFFFFFFll) return out;
    if (const std::size_t tail = reference_tail(d, n, p, out.generation)) {
        out.end = tail;
        out.reference = true;
    }
    return out;
}

// An integer, or a reference, in its plain form.
[[gnu::always_inline]] inline PlainNumber plain_number(const std::uint8_t* d, std::size_t n, std::size_t start) {
    const bool negative = start < n && d[start] == '-';
    std::size_t p = negative ? start + 1 : start;
    std::uint64_t value = 0;  // wraps harmlessly past 18 digits, which are refused below
    for (; p < n && is_digit(d[p]); ++p) value = value * 10 + (d[p] - '0');
    const std::size_t digits = p - start - (negative ? 1 : 0);
    return plain_integer(d, n, p, negative, value, digits);
}

// A real's value from its digits as an integer and how many of them follow the point, as
// from_chars gives it from the token at d[start, end). Where that integer is at most 2^53 and at most
// 22 digits follow the point, it and the power of ten are exact doubles and one division rounds
// correctly.
inline double decimal_value(bool negative, std::uint64_t digits_value, std::size_t digits, std::size_t after_point,
                            const std::uint8_t* d, std::size_t start, std::size_t end) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits <= 19 && digits_value <= (std::uint64_t{1} << 53) && after_point <= 22) {
        const double v = static_cast<double>(digits_value) / kPowersOfTen[after_point];
        return negative ? -v : v;
    }
    double v = 0;
    std::from_chars(reinterpret_cast<const char*>(d + start), reinterpret_cast<const char*>(d + end), v);
    return v;
}

// plain_number, or else a real in its plain form: an optional minus, digits or none, a point and
// digits, short enough that its value is neither too large nor too small for a double. One pass
// over the digits reads either.
[[gnu::always_inline]] inline PlainNumber plain_number_or_real(const std::uint8_t* d, std::size_t n, std::size_t start) {
    constexpr std::size_t kLongestReal = 32;
    PlainNumber out;
    const bool negative = start < n && d[start] == '-';
    std::size_t p = negative ? start + 1 : start;
    std::uint64_t value = 0;  // wraps harmlessly past 18 digits, which are refused below
    for (; p < n && is_digit(d[p]); ++p) value = value * 10 + (d[p] - '0');
    const std::size_t digits = p - start - (negative ? 1 : 0);
    if (p < n && d[p] == '.') {
        const std::size_t fraction = ++p;
        for (; p < n && is_digit(d[p]); ++p) value = value * 10 + (d[p] - '0');
        if (p == fraction || p - start > kLongestReal || (p < n && kRegularBytes[d[p]])) return out;
        out.end = p;
        out.real = true;
        out.real_value = decimal_value(negative, value, digits + (p - fraction), p - fraction, d, start, p);
        return out;
    }
    return plain_integer(d, n, p, negative, value, digits);
}

// Appends the plain number's value to `items`, made in its place; `args` come before it.
template <class Items, class... Args>
void emplace_plain(Items& items, const PlainNumber& plain, Args&&... args) {
    if (plain.real) items.emplace_back(std::forward<Args>(args)..., plain.real_value);
    else if (plain.reference) items.emplace_back(std::forward<Args>(args)..., ObjectId{static_cast<std::uint32_t>(plain.value), plain.generation});
    else items.emplace_back(std::forward<Args>(args)..., plain.value);
}

}  // namespace

bool number_token_is_word(std::string_view token) {
    std::size_t points = 0;
    for (const char c : token) {
        if (c == '.') {
            if (++points > 1) return true;
        } else if (c != '+' && c != '-' && !is_digit(static_cast<std::uint8_t>(c))) {
            return true;
        }
    }
    return false;
}

namespace {

// `skip`: the value is not wanted, so a real is not converted (a real never fails). `inside`: an
// item of an array or a dictionary's value, where a token the page interpreter reads as a word is
// null, as such a word is there.
Result<Object> parse_number(Lexer& lx, bool skip, bool inside) {
    const std::uint8_t* d = lx.data().data();
    if (const PlainNumber plain = plain_number_or_real(d, lx.end(), lx.pos)) {
        lx.pos = plain.end;
        if (plain.real) return built(skip ? 0.0 : plain.real_value);
        if (!plain.reference) return built(plain.value);
        return built(ObjectId{static_cast<std::uint32_t>(plain.value), plain.generation});
    }
    std::size_t start = lx.pos;
    std::string_view tok = as_view(lx.regular_token());
    if (inside && number_token_is_word(tok)) return built();
    if (!valid_utf8(tok)) return std::unexpected(syntax("bad number", lx.pos));
    if (tok.find('.') != std::string_view::npos) {
        if (skip) return built(0.0);
        std::string_view t = tok;
        while (!t.empty() && t[0] == '+') t.remove_prefix(1);
        std::string fixed;
        if (auto mm = t.find("--"); mm != std::string_view::npos) {
            fixed.assign(t);
            fixed.erase(mm, 1);
            t = fixed;
        }
        std::size_t len = float_prefix(t);
        return built(len == 0 ? 0.0 : to_double(t.substr(0, len)));
    }
    std::string_view t = tok;
    while (!t.empty() && t[0] == '+') t.remove_prefix(1);
    std::int64_t value = 0;
    if (!parse_i64(t, value)) {
        if (!tok.empty() && float_prefix(tok) == tok.size()) return built(to_double(tok));
        return std::unexpected(syntax(fmt::format("bad number {}", quoted(tok)), start));
    }
    if (value < 0 || value > 0xFFFFFFFFll) return built(value);

    // Maybe "N G R".
    std::size_t after_first = lx.pos;
    skip_space(lx);
    if (lx.at_end()) {
        lx.pos = after_first;
        return built(value);
    }
    std::uint8_t c = lx.peek();
    if (c >= '0' && c <= '9') {
        std::string_view gen = as_view(lx.regular_token());
        if (all_digits(gen) && lx.keyword("R")) {
            std::uint32_t g32 = 0;
            auto [p, ec] = std::from_chars(gen.data(), gen.data() + gen.size(), g32);
            std::uint16_t g = (ec == std::errc()) ? static_cast<std::uint16_t>(std::min<std::uint32_t>(g32, 65535)) : 0;
            return built(ObjectId{static_cast<std::uint32_t>(value), g});
        }
    }
    lx.pos = after_first;
    return built(value);
}

// The literal string at the cursor into `out`; false, the cursor at the end, where it is unterminated.
bool read_literal_string(Lexer& lx, Bytes& out) {
    const auto d = lx.data();
    const std::size_t n = d.size();
    std::size_t i = lx.pos + 1;
    int depth = 1;
    while (i < n) {
        std::uint8_t c = d[i];
        if (c == '(') {
            ++depth;
            out.push_back('(');
            ++i;
        } else if (c == ')') {
            if (--depth == 0) {
                lx.pos = i + 1;
                return true;
            }
            out.push_back(')');
            ++i;
        } else if (c == '\r') {
            out.push_back('\n');
            ++i;
            if (i < n && d[i] == '\n') ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= n) break;
            std::uint8_t e = d[i];
            switch (e) {
                case 'n': out.push_back('\n'); ++i; break;
                case 'r': out.push_back('\r'); ++i; break;
                case 't': out.push_back('\t'); ++i; break;
                case 'b': out.push_back('\b'); ++i; break;
                case 'f': out.push_back('\f'); ++i; break;
                case '\n': ++i; break;
                case '\r':
                    ++i;
                    if (i < n && d[i] == '\n') ++i;
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned v = 0;
                        for (int k = 0; k < 3 && i < n && d[i] >= '0' && d[i] <= '7'; ++k, ++i) v = v * 8 + (d[i] - '0');
                        out.push_back(static_cast<char>(v & 0xFF));
                    } else {
                        out.push_back(static_cast<char>(e));
                        ++i;
                    }
            }
        } else {
            // A run of ordinary bytes is copied in one piece.
            std::size_t run = i + 1;
            while (run < n && !kStringSpecialBytes[d[run]]) ++run;
            out.append(reinterpret_cast<const char*>(d.data()) + i, run - i);
            i = run;
        }
    }
    lx.pos = n;
    return false;
}

Result<Object> parse_literal_string(Lexer& lx) {
    Bytes out;
    if (!read_literal_string(lx, out)) return std::unexpected(syntax("unterminated string", lx.end()));
    return built(String{std::move(out), false});
}

Result<Object> parse_hex_string(Lexer& lx) {
    const auto d = lx.data();
    const std::size_t n = d.size();
    std::size_t i = lx.pos + 1;
    Bytes out;
    int pending = -1;
    while (i < n) {
        std::uint8_t c = d[i];
        if (is_whitespace(c)) {
            ++i;
            continue;
        }
        if (c == '>') {
            if (pending >= 0) out.push_back(static_cast<char>(pending << 4));
            lx.pos = i + 1;
            return built(String{std::move(out), true});
        }
        int v = hex_value(c);
        if (v < 0 && lx.other_hex_bytes_as_zero) v = 0;
        if (v < 0) {
            lx.pos = i + 1;
            return std::unexpected(syntax("invalid hex digit", i + 1));
        }
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<char>(pending << 4 | v));
            pending = -1;
        }
        ++i;
    }
    lx.pos = n;
    return std::unexpected(syntax("unterminated hex string", n));
}

// Which values a parse builds. A skipped value is read exactly as it would be built (so the
// cursor ends in the same place and the same inputs fail) but comes out as null.
struct Keep {
    const std::span<const std::string_view>* keys = nullptr;  // a dictionary here keeps only these
    bool skip = false;                                        // nothing below here is built
    bool skim = true;  // a skipped value is first tried by skim(); false once it has failed there
    // Where set, a dictionary here hands its kept values to it instead of being built.
    const EntryVisit* sink = nullptr;

    // A bit for the length and first byte of each of `keys`: most keys not listed miss it.
    std::uint64_t signatures = ~std::uint64_t{0};

    static std::uint64_t signature(BytesView key) {
        const unsigned first = key.empty() ? 0u : static_cast<std::uint8_t>(key[0]);
        return std::uint64_t{1} << ((key.size() * 7 + first) & 63);
    }
    static std::uint64_t signatures_of(std::span<const std::string_view> keys) {
        std::uint64_t bits = 0;
        for (const std::string_view k : keys) bits |= signature(k);
        return bits;
    }

    static constexpr std::size_t kAny = static_cast<std::size_t>(-1);
    // The key's place among `keys`, or keys->size() where it is not listed; kAny without keys.
    std::size_t place(BytesView key) const {
        if (!keys) return kAny;
        if (!(signatures & signature(key))) return keys->size();
        // Keys differ mostly in length or first byte: those are compared before the bytes.
        for (std::size_t i = 0; i < keys->size(); ++i) {
            const std::string_view k = (*keys)[i];
            if (k.size() == key.size() && (k.empty() || (k[0] == key[0] && std::memcmp(k.data(), key.data(), k.size()) == 0)))
                return i;
        }
        return keys->size();
    }
};
constexpr Keep kKeepAll{};
constexpr Keep kSkip{nullptr, true};

// Where parse_number ends, for the plain forms: a real, or a plain integer.
[[gnu::always_inline]] inline std::size_t skim_number(const std::uint8_t* d, std::size_t n, std::size_t start) {
    if (const PlainNumber plain = plain_number(d, n, start)) return plain.end;
    std::size_t p = start;
    bool point = false;
    for (; p < n && kRegularBytes[d[p]]; ++p) {
        if (d[p] >= 0x80) return kFailed;
        if (d[p] == '.') point = true;
    }
    return point ? p : kFailed;
}

std::size_t skim_literal_string(const std::uint8_t* d, std::size_t n, std::size_t p) {
    int nested = 1;
    for (++p; p < n; ++p) {
        while (p < n && !kStringSkimBytes[d[p]]) ++p;  // the bytes between brackets and escapes
        if (p >= n) break;
        const std::uint8_t c = d[p];
        if (c == '(') {
            ++nested;
        } else if (c == ')') {
            if (--nested == 0) return p + 1;
        } else if (c == '\\') {
            ++p;  // the escaped byte; the bytes of a longer escape are neither brackets nor a backslash
        }
    }
    return kFailed;
}

std::size_t skim_hex_string(const std::uint8_t* d, std::size_t n, std::size_t p) {
    for (++p; p < n; ++p) {
        if (d[p] == '>') return p + 1;
        if (!kWhitespaceBytes[d[p]] && hex_value(d[p]) < 0) return kFailed;
    }
    return kFailed;
}

bool is_word(const std::uint8_t* d, std::size_t from, std::size_t to, std::string_view word) {
    return to - from == word.size() && std::memcmp(d + from, word.data(), word.size()) == 0;
}

std::size_t skim(const std::uint8_t* d, std::size_t n, std::size_t p, unsigned depth);

// skim of an item of an array or a dictionary at depth `depth`, from `p` past white space: numbers
// and names, the usual items, read without the call.
[[gnu::always_inline]] inline std::size_t skim_item(const std::uint8_t* d, std::size_t n, std::size_t p, unsigned depth) {
    if (depth < kMaxNesting && p < n) {
        const std::uint8_t c = d[p];
        if (is_digit(c) || c == '-' || c == '.') return skim_number(d, n, p);
        if (c == '/') return regular_end(d, n, p + 1);
        if (c == '(') return skim_literal_string(d, n, p);
    }
    return skim(d, n, p, depth);
}

// Where the array at d[p] ends, skimmed as the loop of skim() reads it, but with each integer's
// " G R" left to the "R": an R after two integers, the first an object number and the second bare
// digits, ends the reference they make, as reference_tail would have found it from the first.
// Each integer is read once, not again as the generation of the one before. kFailed for anything
// the plain loop reads otherwise (or fails on), and for a nested array or dictionary: the plain
// loop then reads the array.
std::size_t skim_array_integers_once(const std::uint8_t* d, std::size_t n, std::size_t p, unsigned depth) {
    if (depth + 1 >= kMaxNesting) return kFailed;
    // The last two items, where they were plain integers: each may begin a reference, the last may
    // be its generation.
    bool number_before = false, number_last = false, generation_last = false;
    for (++p;;) {
        p = space_end(d, n, p);
        if (p >= n) return kFailed;
        const std::uint8_t c = d[p];
        if (c == ']') return p + 1;
        if (is_digit(c) || c == '-' || c == '.') {
            const bool negative = c == '-';
            std::size_t q = negative ? p + 1 : p;
            std::uint64_t value = 0;  // wraps harmlessly past 18 digits, which are refused below
            for (; q < n && is_digit(d[q]); ++q) value = value * 10 + (d[q] - '0');
            const std::size_t digits = q - p - (negative ? 1 : 0);
            if (digits == 0 || digits > 18 || (q < n && kRegularBytes[d[q]])) {  // a real, as skim_number reads it
                bool point = false;
                for (q = p; q < n && kRegularBytes[d[q]]; ++q) {
                    if (d[q] >= 0x80) return kFailed;
                    if (d[q] == '.') point = true;
                }
                if (!point) return kFailed;
                number_before = number_last = generation_last = false;
                p = q;
                continue;
            }
            const auto magnitude = static_cast<std::int64_t>(value);
            const std::int64_t signed_value = negative ? -magnitude : magnitude;
            number_before = number_last;
            number_last = signed_value >= 0 && signed_value <= 0xFFFFFFFFll;
            generation_last = !negative;
            p = q;
            continue;
        }
        if (c == 'R' && number_before && generation_last && (p + 1 >= n || !kRegularBytes[d[p + 1]])) {
            number_before = number_last = generation_last = false;
            ++p;
            continue;
        }
        // Names, strings and words only: a nested array or dictionary is left to the plain loop,
        // so that no part is skimmed more than twice.
        number_before = number_last = generation_last = false;
        if (c == '/') {
            p = regular_end(d, n, p + 1);
        } else if (c == '(') {
            p = skim_literal_string(d, n, p);
            if (p == kFailed) return kFailed;
        } else {
            const std::size_t end = regular_end(d, n, p);
            if (!is_word(d, p, end, "true") && !is_word(d, p, end, "false") && !is_word(d, p, end, "null")) return kFailed;
            p = end;
        }
    }
}

// Where a skipped value parse_value reads from `p` ends, found without building anything, for
// what is well formed; kFailed for what it would fail on or read other than straight through,
// which is then read the ordinary way.
std::size_t skim(const std::uint8_t* d, std::size_t n, std::size_t p, unsigned depth) {
    if (depth >= kMaxNesting) return kFailed;
    p = space_end(d, n, p);
    if (p >= n) return kFailed;
    switch (d[p]) {
        case '(': return skim_literal_string(d, n, p);
        case '<':
            if (p + 1 >= n || d[p + 1] != '<') return skim_hex_string(d, n, p);
            for (p += 2;;) {
                p = space_end(d, n, p);
                if (p >= n) return kFailed;
                if (d[p] != '/') return d[p] == '>' && p + 1 < n && d[p + 1] == '>' ? p + 2 : kFailed;
                p = space_end(d, n, regular_end(d, n, p + 1));  // an escape's digits are regular too
                if (p + 1 < n && d[p] == '>' && d[p + 1] == '>') {  // a key without a value
                    if (const std::size_t next = space_end(d, n, p + 2); next < n && d[next] == '/') p = next;
                    continue;
                }
                p = skim_item(d, n, p, depth + 1);
                if (p == kFailed) return kFailed;
            }
        case '[':
            if (const std::size_t end = skim_array_integers_once(d, n, p, depth); end != kFailed) return end;
            for (++p;;) {
                p = space_end(d, n, p);
                if (p >= n) return kFailed;
                if (d[p] == ']') return p + 1;
                p = skim_item(d, n, p, depth + 1);
                if (p == kFailed) return kFailed;
            }
        case '/': return regular_end(d, n, p + 1);
        case '-': case '.': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        case '8': case '9':
            return skim_number(d, n, p);
        default: break;
    }
    const std::size_t end = regular_end(d, n, p);
    return is_word(d, p, end, "true") || is_word(d, p, end, "false") || is_word(d, p, end, "null") ? end : kFailed;
}

// `inside`: an item of an array or a dictionary's value, where a stray keyword reads as null.
Result<Object> parse_value(Lexer& lx, unsigned depth, Keep keep, bool inside = false);

// Collects the items of one array or dictionary: the first N on the stack, so that a short one is
// allocated once, at its final size. The stack slots are raw storage: only the items gathered
// are ever constructed or destroyed.
template <class T, std::size_t N>
class Gathered {
public:
    Gathered() = default;
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    ~Gathered() {
        for (std::size_t i = 0; i < count_; ++i) std::destroy_at(slot(i));
    }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (count_ < N && spilled_.empty()) {
            T* const at = std::construct_at(slot(count_), std::forward<Args>(args)...);
            ++count_;
            return *at;
        }
        if (spilled_.empty()) {
            spilled_.reserve(2 * N);
            for (std::size_t i = 0; i < count_; ++i) spilled_.push_back(std::move(*slot(i)));
        }
        return spilled_.emplace_back(std::forward<Args>(args)...);
    }
    std::vector<T> take() {
        if (!spilled_.empty()) {
            // Without, every long array or dictionary the document keeps would keep the slack of
            // its doubling too, up to as much again as its items.
            if (spilled_.capacity() - spilled_.size() > spilled_.size() / 8) spilled_.shrink_to_fit();
            return std::move(spilled_);
        }
        if (count_ == 0) return {};
        T* const first = slot(0);
        return std::vector<T>(std::make_move_iterator(first), std::make_move_iterator(first + count_));
    }

private:
    T* slot(std::size_t i) { return std::launder(reinterpret_cast<T*>(storage_) + i); }

    alignas(T) std::byte storage_[N * sizeof(T)];
    std::size_t count_ = 0;
    std::vector<T> spilled_;
};

bool structural_keyword(std::string_view tok);

Result<Object> parse_array(Lexer& lx, unsigned depth, Keep keep) {
    ++lx.pos;
    Gathered<Object, 6> items;
    const Keep inner = keep.skip ? keep : kKeepAll;
    for (;;) {
        skip_space(lx);
        if (lx.at_end()) return std::unexpected(syntax("unterminated array", lx.end()));
        if (lx.peek() == ']') {
            ++lx.pos;
            return built(items.take());
        }
        // The common items in one read, as parse_value reads them: a plain number or reference, a name.
        if (depth + 1 < kMaxNesting) {
            const std::uint8_t* d = lx.data().data();
            const std::size_t n = lx.end();
            const std::uint8_t c = d[lx.pos];
            if (c == '/') {
                if (keep.skip) lx.pos = regular_end(d, n, lx.pos + 1);
                else ++lx.pos, items.emplace_back(Name{lx.name()});
                continue;
            }
            if (c == '-' || c == '.' || is_digit(c)) {
                if (const PlainNumber plain = plain_number_or_real(d, n, lx.pos)) {
                    lx.pos = plain.end;
                    if (!keep.skip) emplace_plain(items, plain);
                    continue;
                }
            }
            if (c == 'n' || c == 't' || c == 'f') {  // null, true and false, as parse_value reads them
                const std::size_t end = regular_end(d, n, lx.pos);
                const bool is_null = is_word(d, lx.pos, end, "null");
                if (is_null || is_word(d, lx.pos, end, "true") || is_word(d, lx.pos, end, "false")) {
                    if (!keep.skip) {
                        if (is_null) items.emplace_back();
                        else items.emplace_back(c == 't');
                    }
                    lx.pos = end;
                    continue;
                }
            }
            if (c == '(' && !keep.skip) {  // read in the item's place
                Bytes& text = std::get<String>(items.emplace_back(String{}).variant()).bytes;
                if (!read_literal_string(lx, text)) return std::unexpected(syntax("unterminated string", lx.end()));
                continue;
            }
        }
        std::size_t before = lx.pos;
        // The page interpreter reads a stray delimiter, and any word but R and a reference's R,
        // in an array as null: a header or a file keyword there is part of the array.
        if (const std::uint8_t c = lx.peek(); c == ')' || c == '>' || c == '{' || c == '}') {
            lx.pos += c == '>' && lx.peek(1) == '>' && lx.pos + 1 < lx.end() ? 2 : 1;
            if (!keep.skip) items.emplace_back();
            continue;
        }
        if (is_regular(lx.peek()) && !is_digit(lx.peek())) {
            Lexer probe = lx;
            const std::string_view word = as_view(probe.regular_token());
            if (word != "R" && structural_keyword(word)) {
                lx.pos = probe.pos;
                if (!keep.skip) items.emplace_back();
                continue;
            }
        }
        auto item = parse_value(lx, depth + 1, inner, true);
        if (item) {
            if (!keep.skip) items.emplace_back(std::move(*item));
        } else if (lx.pos != before) {
            return item;
        } else {
            lx.pos = before + 1;
        }
    }
}

// Collapses repeated keys in place: each key keeps its first position and takes its last value.
void merge_repeated_keys(std::vector<DictEntry>& entries) {
    constexpr std::size_t kSmall = 16;  // below this, comparing pairs beats building a hash map
    std::size_t kept = 0;
    if (entries.size() <= kSmall) {
        // Keys whose lengths, first and last bytes all differ need no comparing.
        std::uint64_t seen = 0;
        bool maybe_repeated = false;
        for (const DictEntry& e : entries) {
            const std::uint64_t sign = e.key.size() << 16 | (e.key.empty() ? 0u : static_cast<std::uint8_t>(e.key.front()) << 8 |
                                                                                     static_cast<std::uint8_t>(e.key.back()));
            const std::uint64_t bit = std::uint64_t{1} << ((sign * 0x9E3779B97F4A7C15ull) >> 58);
            maybe_repeated |= (seen & bit) != 0;
            seen |= bit;
        }
        if (!maybe_repeated) return;
        // Keys differ mostly in length or first byte: those are compared before the bytes.
        auto differ = [](const Bytes& a, const Bytes& b) {
            return a.size() != b.size() || (!a.empty() && a[0] != b[0]) || std::memcmp(a.data(), b.data(), a.size()) != 0;
        };
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::size_t j = 0;
            while (j < kept && differ(entries[j].key, entries[i].key)) ++j;
            if (j < kept) {
                entries[j].value = std::move(entries[i].value);
            } else if (kept != i) {
                entries[kept++] = std::move(entries[i]);
            } else {
                ++kept;
            }
        }
    } else {
        std::unordered_map<std::string_view, std::size_t> first;
        first.reserve(entries.size());
        std::vector<std::pair<std::size_t, std::size_t>> moves;  // later duplicate -> first slot
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto [it, fresh] = first.try_emplace(entries[i].key, i);
            if (!fresh) moves.emplace_back(i, it->second);
        }
        if (moves.empty()) return;
        std::vector<bool> dropped(entries.size(), false);
        for (auto [from, to] : moves) {
            entries[to].value = std::move(entries[from].value);
            dropped[from] = true;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (dropped[i]) continue;
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
    }
    entries.resize(kept, DictEntry{});
}

bool at_file_keyword(const Lexer& lx) {
    const std::uint8_t c = lx.peek();
    if (c != 'e' && c != 't' && c != 's') return false;
    for (std::string_view word : {"endobj", "trailer", "startxref"}) {
        Lexer probe = lx;
        if (probe.keyword(word)) return true;
    }
    return false;
}

// A token the page interpreter reads as an integer: an optional '+', then digits and minus signs.
bool integer_token(std::string_view tok) {
    if (tok.empty()) return false;
    if (tok[0] == '+') tok.remove_prefix(1);
    return std::ranges::all_of(tok, [](char c) { return is_digit(static_cast<std::uint8_t>(c)) || c == '-'; });
}

// Past the one token at the cursor, as the page interpreter's lexer takes it.
void skip_token(Lexer& lx) {
    skip_space(lx);
    if (lx.at_end()) return;
    const std::uint8_t c = lx.peek();
    if (c == '(') {
        (void)parse_literal_string(lx);
    } else if ((c == '<' || c == '>') && lx.peek(1) == c && lx.pos + 1 < lx.end()) {
        lx.pos += 2;
    } else if (c == '<') {  // a hex string runs to its '>', whatever stands before it
        const auto d = lx.data();
        const void* close = std::memchr(d.data() + lx.pos, '>', d.size() - lx.pos);
        lx.pos = close ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - d.data()) + 1 : d.size();
    } else if (c == '/') {
        ++lx.pos;
        (void)lx.name();
    } else if (!is_regular(c)) {
        ++lx.pos;
    } else {
        (void)lx.regular_token();
    }
}

// An integer as a dictionary's value, as the page interpreter reads it: it looks at the token
// after it. A key, the dictionary's end or ID leave the integer as it is; an integer and R make a
// reference; any other token, or an integer and any other token, is taken with it, all as null.
struct IntegerValueRun {
    std::size_t end = 0;  // 0: the value is read as parse_value reads it
    bool reference = false;
    std::optional<ObjectId> id;  // the reference's target, where the numbers make one
};

IntegerValueRun integer_value_run(const Lexer& at) {
    Lexer lx = at;
    skip_space(lx);
    const std::string_view first = as_view(lx.regular_token());
    if (!integer_token(first)) return {};
    skip_space(lx);
    if (lx.at_end() || lx.peek() == '/' || (lx.peek() == '>' && lx.peek(1) == '>' && lx.pos + 1 < lx.end()))
        return {};
    if (Lexer probe = lx; probe.keyword("ID")) return {};
    // Read from a file, a dictionary stops at a file keyword instead of swallowing the objects after it.
    const bool stop = at.stop_at_file_keywords && !at.integer_takes_file_keywords;
    if (stop && at_file_keyword(lx)) return {};
    const std::size_t second_at = lx.pos;
    const std::string_view second = as_view(lx.regular_token());
    if (integer_token(second)) {
        skip_space(lx);
        if (stop && at_file_keyword(lx)) return {};
        if (lx.keyword("R")) {
            IntegerValueRun run{lx.pos, true, std::nullopt};
            auto value = [](std::string_view t, std::int64_t& out) {
                if (t.starts_with('+')) t.remove_prefix(1);
                return parse_i64(t, out);
            };
            std::int64_t number = 0, generation = 0;
            if (value(first, number) && value(second, generation) && number >= 0 && number <= 0xFFFFFFFFll &&
                generation >= 0 && generation <= 65535)
                run.id = ObjectId{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)};
            return run;
        }
    } else {
        lx.pos = second_at;
    }
    skip_token(lx);
    return {lx.pos, false, std::nullopt};
}

// Entries are appended as read and repeated keys merged once at the end, so a dictionary with
// many keys parses in linear time.
Result<Object> parse_dictionary_body(Lexer& lx, unsigned depth, Keep keep) {
    Gathered<DictEntry, 8> entries;
    const EntryVisit* const sink = keep.sink;
    keep.sink = nullptr;  // for this dictionary alone
    std::size_t place = 0;  // the kept key's place among the keys, for the sink
    // A kept entry: into the dictionary, or to the sink.
    auto keep_entry = [&](Bytes&& key, Object&& value) {
        if (sink) (*sink)(place, value);
        else entries.emplace_back(std::move(key), std::move(value));
    };
    for (;;) {
        skip_space(lx);
        if (lx.at_end()) return std::unexpected(syntax("unterminated dictionary", lx.end()));
        if (lx.peek() != '/') {
            if (lx.peek() == '>' && lx.peek(1) == '>') {
                lx.pos += 2;
                if (sink) return built();
                Dictionary dict;
                dict.entries() = entries.take();
                merge_repeated_keys(dict.entries());
                return built(std::move(dict));
            }
            if (lx.stop_at_file_keywords && at_file_keyword(lx))
                return std::unexpected(syntax("unterminated dictionary", lx.pos));
            if (!lx.dropped) lx.dropped_at = lx.pos;
            lx.dropped = true;
            std::size_t before = lx.pos;
            (void)parse_value(lx, depth + 1, keep.skip ? keep : kSkip);
            if (lx.pos == before) ++lx.pos;
            continue;
        }
        ++lx.pos;
        // A key without #xx escapes is matched in place, and built only when kept.
        bool wanted = false;
        Bytes key = [&]() -> Bytes {
            const std::uint8_t* d = lx.data().data();
            const std::size_t n = lx.end();
            std::size_t end = lx.pos;
            while (end < n && kPlainNameBytes[d[end]]) ++end;
            if (end < n && d[end] == '#') {
                Bytes escaped = lx.name();
                place = keep.place(escaped);
                wanted = !keep.skip && (!keep.keys || place < keep.keys->size());
                return escaped;
            }
            const BytesView plain(reinterpret_cast<const char*>(d) + lx.pos, end - lx.pos);
            place = keep.place(plain);
            wanted = !keep.skip && (!keep.keys || place < keep.keys->size());
            lx.pos = end;
            return wanted && !sink ? Bytes(plain) : Bytes();
        }();
        // A key the sink only notes: its value read as one left out, handed over as null.
        const bool noted = wanted && sink && sink->noted_only(place);
        if (noted) wanted = false;
        lx.pos = space_end(lx.data().data(), lx.end(), lx.pos);
        if (lx.peek() == '>' && lx.peek(1) == '>' && lx.pos + 1 < lx.end()) {
            // A key without a value. Where another key follows the ">>", the page interpreter reads
            // that ">>" as the value, null, and the dictionary goes on.
            if (wanted || noted) keep_entry(std::move(key), Object());
            if (const std::size_t next = space_end(lx.data().data(), lx.end(), lx.pos + 2); lx.peek(next - lx.pos) == '/')
                lx.pos = next;
            continue;
        }
        if (const std::uint8_t c = lx.peek(); c == '+' || c == '-' || c == '.' || is_digit(c)) {
            // The common forms in one read: a plain reference, a plain integer before a key or the
            // end, a plain real.
            const std::uint8_t* d = lx.data().data();
            const std::size_t n = lx.end();
            if (const PlainNumber plain = plain_number_or_real(d, n, lx.pos); plain && depth + 1 < kMaxNesting) {
                // A real takes nothing after it.
                const std::size_t q = space_end(d, n, plain.end);
                if (plain.real || plain.reference || q >= n || d[q] == '/' || (d[q] == '>' && q + 1 < n && d[q + 1] == '>')) {
                    lx.pos = plain.end;
                    if (wanted && sink) keep_entry(std::move(key), plain.real        ? Object(plain.real_value)
                                                                   : plain.reference ? Object(ObjectId{static_cast<std::uint32_t>(plain.value), plain.generation})
                                                                                     : Object(plain.value));
                    else if (wanted) emplace_plain(entries, plain, std::move(key));
                    else if (noted) keep_entry(std::move(key), Object());
                    continue;
                }
            }
        }
        if (const std::uint8_t c = lx.peek(); !wanted && !keep.skip && depth + 1 < kMaxNesting && c != '+' && c != '-' && c != '.' && !is_digit(c)) {
            // A value left out, as parse_value would first try it, without the call.
            if (const std::size_t end = skim(lx.data().data(), lx.end(), lx.pos, depth + 1); end != kFailed) {
                lx.pos = end;
                if (noted) keep_entry(std::move(key), Object());
                continue;
            }
        }
        if (lx.peek() == '/' && depth + 1 < kMaxNesting) {
            if (!wanted) {
                lx.pos = regular_end(lx.data().data(), lx.end(), lx.pos + 1);
                if (noted) keep_entry(std::move(key), Object());
                continue;
            }
            ++lx.pos;
            if (sink) keep_entry(std::move(key), Object(Name{lx.name()}));
            else entries.emplace_back(std::move(key), Name{lx.name()});
            continue;
        }
        if (wanted && lx.peek() == '(' && depth + 1 < kMaxNesting) {  // read in the entry's place
            if (sink) {
                Object text{String{}};
                if (!read_literal_string(lx, std::get<String>(text.variant()).bytes))
                    return std::unexpected(syntax("unterminated string", lx.end()));
                keep_entry(Bytes(), std::move(text));
                continue;
            }
            Bytes& text = std::get<String>(entries.emplace_back(std::move(key), String{}).value.variant()).bytes;
            if (!read_literal_string(lx, text)) return std::unexpected(syntax("unterminated string", lx.end()));
            continue;
        }
        // Only a token begun by a sign or a digit can be an integer to the page interpreter.
        const std::uint8_t first = lx.peek();
        const bool may_be_integer = first == '+' || first == '-' || is_digit(first);
        if (const IntegerValueRun run = may_be_integer && depth + 1 < kMaxNesting ? integer_value_run(lx) : IntegerValueRun{}; run.end) {
            // A reference parse_value reads stands; one it does not, or any other run, is read here.
            Object value;
            if (run.reference) {
                Lexer ordinary = lx;
                auto read = parse_value(ordinary, depth + 1, kKeepAll, true);
                if (read && read->as_reference() && ordinary.pos == run.end) value = std::move(*read);
                else if (run.id) value = Object(*run.id);
            }
            lx.pos = run.end;
            if (wanted) keep_entry(std::move(key), std::move(value));
            else if (noted) keep_entry(std::move(key), Object());
            continue;
        }
        Keep value_keep = wanted ? kKeepAll : keep.skip ? keep : kSkip;
        if (wanted && sink && sink->trimmed(place)) {  // a dictionary here keeps only the sink's inner keys
            value_keep.keys = &sink->inner_keys();
            value_keep.signatures = Keep::signatures_of(sink->inner_keys());
            if (sink->inner_in_place() && lx.peek() == '<' && lx.peek(1) == '<' && lx.pos + 1 < lx.end()) {
                // Its kept entries handed on as they are read, after an empty dictionary in its place.
                Object in_place{Dictionary{}};
                keep_entry(Bytes(), std::move(in_place));
                auto inner = [sink](std::size_t k, Object& v) { (*sink)(EntryVisit::kInnerKey + k, v); };
                const EntryVisit inner_visit(inner);
                value_keep.sink = &inner_visit;
                auto read = parse_value(lx, depth + 1, value_keep, true);
                if (!read) return read;
                continue;
            }
        }
        auto value = parse_value(lx, depth + 1, value_keep, true);
        if (!value) return value;
        if (wanted) keep_entry(std::move(key), std::move(*value));
        else if (noted) keep_entry(std::move(key), Object());
    }
}

// A keyword that could end or start a part of the file, or a reference's R without its numbers,
// is no stray word in a value: the object around it is broken.
bool structural_keyword(std::string_view tok) {
    for (std::string_view word : {"R", "obj", "endobj", "stream", "endstream", "xref", "trailer", "startxref"})
        if (tok == word) return true;
    return false;
}

Result<Object> parse_value(Lexer& lx, unsigned depth, Keep keep, bool inside) {
    if (keep.skip && keep.skim) {
        const std::size_t end = skim(lx.data().data(), lx.end(), lx.pos, depth);
        if (end != kFailed) {
            lx.pos = end;
            return built();
        }
        keep.skim = false;  // its parts too: each byte is skimmed once at most
    }
    if (depth >= kMaxNesting) return std::unexpected(syntax("nesting too deep", lx.pos));
    skip_space(lx);
    if (lx.at_end()) return std::unexpected(syntax("unexpected end of data", lx.pos));
    std::uint8_t c = lx.peek();
    switch (c) {
        case '(': return parse_literal_string(lx);
        case '<':
            if (lx.peek(1) == '<' && lx.pos + 1 < lx.end()) {
                lx.pos += 2;
                return parse_dictionary_body(lx, depth, keep);
            }
            return parse_hex_string(lx);
        case '[': return parse_array(lx, depth, keep);
        case '/': ++lx.pos; return built(Name{lx.name()});
        case ')': case '>': case ']': case '{': case '}': {
            std::size_t at = lx.pos++;
            return std::unexpected(syntax(fmt::format("unexpected byte 0x{:02x}", c), at));
        }
        default: break;
    }
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return parse_number(lx, keep.skip, inside);
    std::size_t start = lx.pos;
    std::string_view tok = as_view(lx.regular_token());
    if (tok == "true") return built(true);
    if (tok == "false") return built(false);
    if (tok == "null") return built();
    // The page interpreter reads any other word inside an array or as a value as null; reading the
    // whole object as broken would lose what the interpreter shows from it.
    if (inside && !structural_keyword(tok)) return built();
    return std::unexpected(syntax(fmt::format("unexpected keyword {}", quoted(tok)), start));
}

}  // namespace

Result<Object> parse_object(Lexer& lx, unsigned depth) { return parse_value(lx, depth, kKeepAll); }

Result<Object> parse_object_keys(Lexer& lx, std::span<const std::string_view> keys) {
    Keep keep{&keys, false};
    keep.signatures = Keep::signatures_of(keys);
    return parse_value(lx, 0, keep);
}

namespace {

// The items of the array whose '[' is at `p`, as parse_array reads them, handed to `visit` with
// `key`; where the array ends, or kFailed where an item is not in the plain form
// visit_dictionary_arrays reads. `text` holds each literal string's bytes.
std::size_t visit_plain_items(Lexer& lx, std::size_t p, std::size_t k, const ArrayItemVisit& visit, Object& text) {
    const std::uint8_t* d = lx.data().data();
    const std::size_t n = lx.end();
    Bytes& text_bytes = std::get<String>(text.variant()).bytes;
    for (++p;;) {
        p = space_end(d, n, p);
        if (p >= n) return kFailed;
        const std::uint8_t c = d[p];
        if (c == ']') return p + 1;
        if (c == '(') {
            text_bytes.clear();
            lx.pos = p;
            if (!read_literal_string(lx, text_bytes)) return kFailed;
            p = lx.pos;
            visit(k, text);
        } else if (c == '/') {
            lx.pos = p + 1;
            const Object name{Name{lx.name()}};
            p = lx.pos;
            visit(k, name);
        } else if (c == '-' || c == '.' || is_digit(c)) {
            const PlainNumber plain = plain_number_or_real(d, n, p);
            if (!plain) return kFailed;
            p = plain.end;
            if (plain.real) visit(k, Object(plain.real_value));
            else if (plain.reference) visit(k, Object(ObjectId{static_cast<std::uint32_t>(plain.value), plain.generation}));
            else visit(k, Object(plain.value));
        } else if (c == '<' && (p + 1 >= n || d[p + 1] != '<')) {
            lx.pos = p;
            auto hex = parse_hex_string(lx);
            if (!hex) return kFailed;
            p = lx.pos;
            visit(k, *hex);
        } else {
            const std::size_t end = regular_end(d, n, p);
            if (is_word(d, p, end, "null")) visit(k, Object());
            else if (is_word(d, p, end, "true")) visit(k, Object(true));
            else if (is_word(d, p, end, "false")) visit(k, Object(false));
            else return kFailed;
            p = end;
        }
    }
}

// The plain key at `at` (on its '/'), `at` set past it and the white space after; none where it
// has an escape or no value follows.
std::optional<BytesView> plain_key(const std::uint8_t* d, std::size_t n, std::size_t& at) {
    const std::size_t start = ++at;
    while (at < n && kPlainNameBytes[d[at]]) ++at;
    if (at < n && d[at] == '#') return std::nullopt;
    const BytesView key(reinterpret_cast<const char*>(d) + start, at - start);
    at = space_end(d, n, at);
    if (at >= n || (d[at] == '>' && at + 1 < n && d[at + 1] == '>')) return std::nullopt;
    return key;
}

// The place of `key` among `keys`; keys.size() where it is none of them.
std::size_t key_index(std::span<const std::string_view> keys, BytesView key) {
    std::size_t k = 0;
    while (k < keys.size() && (keys[k].size() != key.size() || std::memcmp(keys[k].data(), key.data(), key.size()) != 0))
        ++k;
    return k;
}

}  // namespace

bool visit_dictionary_arrays(Lexer& lx, std::span<const std::string_view> keys, const ArrayItemVisit& visit) {
    const std::uint8_t* d = lx.data().data();
    const std::size_t n = lx.end();
    if (keys.size() > 64) return false;
    std::size_t p = space_end(d, n, lx.pos);
    if (p + 1 >= n || d[p] != '<' || d[p + 1] != '<') return false;
    std::uint64_t seen = 0;
    Object text{String{}};  // each literal string's bytes, in one buffer
    for (p += 2;;) {
        p = space_end(d, n, p);
        if (p >= n) return false;
        if (d[p] != '/') {
            if (d[p] != '>' || p + 1 >= n || d[p + 1] != '>') return false;
            lx.pos = p + 2;
            return true;
        }
        const std::optional<BytesView> key = plain_key(d, n, p);
        if (!key) return false;
        const std::size_t k = key_index(keys, *key);
        if (k == keys.size()) {
            // Skipped as parse_dictionary_body skips a value, where that is one skim and a key or
            // the end follows.
            p = skim(d, n, p, 1);
            if (p == kFailed) return false;
            continue;
        }
        // A key set twice takes its last value in its first place.
        if (seen & std::uint64_t{1} << k) return false;
        seen |= std::uint64_t{1} << k;
        if (d[p] != '[') return false;
        // The items as parse_array reads them at depth 1.
        p = visit_plain_items(lx, p, k, visit, text);
        if (p == kFailed) return false;
    }
}

bool visit_dictionary_references(Lexer& lx, std::span<const std::string_view> keys, const ReferenceEntryVisit& visit) {
    const std::uint8_t* d = lx.data().data();
    const std::size_t n = lx.end();
    if (keys.size() > 64) return false;
    std::size_t p = space_end(d, n, lx.pos);
    if (p + 1 >= n || d[p] != '<' || d[p + 1] != '<') return false;
    std::uint64_t seen = 0;
    std::vector<BytesView> inner;  // the keys of the dictionary being read, none to be set twice
    for (p += 2;;) {
        p = space_end(d, n, p);
        if (p >= n) return false;
        if (d[p] != '/') {
            if (d[p] != '>' || p + 1 >= n || d[p + 1] != '>') return false;
            lx.pos = p + 2;
            return true;
        }
        const std::optional<BytesView> key = plain_key(d, n, p);
        if (!key) return false;
        const std::size_t k = key_index(keys, *key);
        if (k == keys.size()) {
            p = skim(d, n, p, 1);  // as visit_dictionary_arrays skips it
            if (p == kFailed) return false;
            continue;
        }
        if (seen & std::uint64_t{1} << k) return false;
        seen |= std::uint64_t{1} << k;
        if (p + 1 >= n || d[p] != '<' || d[p + 1] != '<') return false;
        inner.clear();
        for (p += 2;;) {
            p = space_end(d, n, p);
            if (p >= n) return false;
            if (d[p] != '/') {
                if (d[p] != '>' || p + 1 >= n || d[p + 1] != '>') return false;
                p += 2;
                break;
            }
            const std::optional<BytesView> name = plain_key(d, n, p);
            if (!name || std::ranges::find(inner, *name) != inner.end()) return false;
            // A reference as parse_dictionary_body reads one at depth 2.
            const PlainNumber plain = plain_number_or_real(d, n, p);
            if (!plain || !plain.reference) return false;
            p = plain.end;
            inner.push_back(*name);
            visit(k, *name, ObjectId{static_cast<std::uint32_t>(plain.value), plain.generation});
        }
    }
}

bool visit_array_items(Lexer& lx, const ArrayItemVisit& visit) {
    const std::uint8_t* d = lx.data().data();
    const std::size_t n = lx.end();
    const std::size_t p = space_end(d, n, lx.pos);
    if (p >= n || d[p] != '[') return false;
    Object text{String{}};
    const std::size_t end = visit_plain_items(lx, p, 0, visit, text);
    if (end == kFailed) return false;
    lx.pos = end;
    return true;
}

Result<bool> visit_dictionary_entries(Lexer& lx, std::span<const std::string_view> keys, const EntryVisit& visit) {
    skip_space(lx);
    if (lx.peek() != '<' || lx.peek(1) != '<' || lx.pos + 1 >= lx.end()) return false;
    Keep keep{&keys, false};
    keep.signatures = Keep::signatures_of(keys);
    keep.sink = &visit;
    auto read = parse_value(lx, 0, keep);
    if (!read) return std::unexpected(read.error());
    return true;
}

std::optional<std::int64_t> parse_integer(Lexer& lx) {
    skip_space(lx);
    // What parse_number reads first, and only where parse_value would call it.
    if (const PlainNumber plain = plain_number(lx.data().data(), lx.end(), lx.pos)) {
        lx.pos = plain.end;
        if (plain.reference) return std::nullopt;
        return plain.value;
    }
    auto object = parse_object(lx);
    if (!object) return std::nullopt;
    if (const std::int64_t* value = object->as_integer()) return *value;
    return std::nullopt;
}

std::size_t parse_integers(Lexer& lx, std::span<std::int64_t> out) {
    const std::uint8_t* d = lx.data().data();
    const std::size_t n = lx.end();
    // Where the unsigned integer of 1 to 18 digits after the white space at `p` ends, setting
    // `value`; 0 for any other token.
    auto unsigned_plain = [&](std::size_t p, std::int64_t& value) -> std::size_t {
        p = space_end(d, n, p);
        // Fewer than eight digits (an object stream's numbers and offsets), read as one word.
        if (n - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, d + p, sizeof w);
            const std::uint64_t a = w ^ 0x3030303030303030ull;  // a digit's byte becomes its value
            // A byte's high half set where it is no digit (the first one's is exact: no carry reaches it).
            const std::uint64_t other = (a | (a + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull;
            if (other != 0) {
                const auto digits = static_cast<std::size_t>(std::countr_zero(other)) / 8;
                const std::size_t q = p + digits;
                if (digits == 0 || kRegularBytes[d[q]]) return 0;
                // The digits at the top, zeros before them, summed in pairs, fours and eights.
                std::uint64_t v = a << (8 * (8 - digits));
                v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
                v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
                v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
                value = static_cast<std::int64_t>(v);
                return q;
            }
        }
        const std::size_t limit = std::min(n, p + 19);
        std::uint64_t v = 0;
        std::size_t q = p;
        for (; q < limit && is_digit(d[q]); ++q) v = v * 10 + (d[q] - '0');
        if (q == p || q - p > 18 || (q < n && kRegularBytes[d[q]])) return 0;
        value = static_cast<std::int64_t>(v);
        return q;
    };
    // Such an integer followed by two more is no reference (its third token is no R): it is taken
    // as it is once the two after it are read.
    std::int64_t value[2]{};
    std::size_t end[2]{};
    std::size_t got = 0, pending = 0, p = lx.pos;
    while (got < out.size()) {
        std::int64_t v = 0;
        const std::size_t e = unsigned_plain(p, v);
        if (e == 0) break;
        p = e;
        if (pending < 2) {
            value[pending] = v;
            end[pending++] = e;
            continue;
        }
        out[got++] = value[0];
        lx.pos = end[0];
        value[0] = value[1], end[0] = end[1];
        value[1] = v, end[1] = e;
    }
    // The last ones, and any other form, the ordinary way.
    for (; got < out.size(); ++got) {
        const std::optional<std::int64_t> v = parse_integer(lx);
        if (!v) break;
        out[got] = *v;
    }
    return got;
}

namespace {

bool parse_header_number(std::string_view tok, std::uint64_t& out) {
    if (!tok.empty() && tok[0] == '+') tok.remove_prefix(1);
    if (!all_digits(tok)) return false;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), out);
    return ec == std::errc() && p == tok.data() + tok.size();
}

constexpr std::string_view kEndstream = "endstream";

// Where a word of 1 to 19 digits at `p` ends, setting `out` to its value; 0 for any other word.
// parse_header_number reads such a word the same, and it cannot overflow.
std::size_t plain_header_number(const std::uint8_t* d, std::size_t n, std::size_t p, std::uint64_t& out) {
    std::size_t q = p;
    std::uint64_t v = 0;
    for (; q < n && q - p < 19 && is_digit(d[q]); ++q) v = v * 10 + (d[q] - '0');
    if (q == p || (q < n && kRegularBytes[d[q]])) return 0;
    out = v;
    return q;
}

// "N G obj" at `offset`; leaves the lexer after it, set to stop at the file's keywords.
Result<ObjectId> read_object_header(Lexer& lx, std::uint64_t offset) {
    skip_space(lx);
    std::uint64_t num = 0, gen = 0;
    const std::uint8_t* d = lx.data().data();
    const std::size_t n = lx.end();
    const std::size_t first_end = plain_header_number(d, n, lx.pos, num);
    const std::size_t second_end = first_end ? plain_header_number(d, n, space_end(d, n, first_end), gen) : 0;
    if (second_end) {
        lx.pos = second_end;
    } else {
        std::string_view t1 = as_view(lx.regular_token());
        skip_space(lx);
        std::string_view t2 = as_view(lx.regular_token());
        if (!parse_header_number(t1, num) || !parse_header_number(t2, gen))
            return std::unexpected(syntax("expected object header", offset));
    }
    skip_space(lx);
    if (!lx.keyword("obj")) return std::unexpected(syntax("expected 'obj'", lx.pos));
    lx.stop_at_file_keywords = true;
    return ObjectId{static_cast<std::uint32_t>(std::min<std::uint64_t>(num, 0xFFFFFFFFu)),
                    static_cast<std::uint16_t>(std::min<std::uint64_t>(gen, 65535))};
}

// Whether a cross-reference stream, header and "stream" keyword included, begins in
// data[from, to): the endstream at `to` then closes it, and not a stream that holds it. Headers are
// tried from the last one back, a few at most, each read within a bounded window: data full of
// "obj" costs no more than a few reads.
bool xref_stream_opens_in(std::span<const std::uint8_t> data, std::size_t from, std::size_t to) {
    constexpr std::size_t kMaxHeaders = 8;
    constexpr std::size_t kWindow = 4096;
    auto is_digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    std::size_t tried = 0;
    for (std::size_t end = to; end - from >= 3 && tried < kMaxHeaders;) {
        const void* o = memrchr(data.data() + from, 'o', end - 2 - from);
        if (!o) return false;
        const std::size_t obj = static_cast<const std::uint8_t*>(o) - data.data();
        end = obj + 2;  // the next search looks before this "o"
        if (data[obj + 1] != 'b' || data[obj + 2] != 'j') continue;
        // Back over "N G " to where the header starts.
        std::size_t p = obj;
        auto back_over = [&](auto&& in_class) {
            const std::size_t stop = p;
            while (p > from && in_class(data[p - 1])) --p;
            return p != stop;
        };
        if (!back_over(is_whitespace) || !back_over(is_digit) || !back_over(is_whitespace) || !back_over(is_digit))
            continue;
        ++tried;
        Lexer lx(data.first(std::min(to, p + kWindow)), p);
        if (!read_object_header(lx, p)) continue;
        auto dict = parse_object(lx, 0);
        if (!dict || !dict->is_dictionary()) continue;
        const Object* type = dict->as_dictionary()->get("Type");
        if (type && type->is_name("XRef") && lx.keyword("stream")) return true;
    }
    return false;
}

// Whether the data a /Length gives is followed by a damaged endstream ("endstrea.") and endobj.
bool damaged_endstream_before_endobj(std::span<const std::uint8_t> data, std::size_t at) {
    Lexer check(data, at);
    check.skip_whitespace();
    const std::string_view word = as_view(check.regular_token());
    return word.size() > 3 && word.starts_with("end") && word != "endobj" && check.keyword("endobj");
}

// Cross-reference streams one stream's data may hold before its own endstream is taken as the first.
constexpr std::size_t kMaxHeldXrefStreams = 16;

}  // namespace

Result<ObjectId> parse_object_header(std::span<const std::uint8_t> data, std::uint64_t offset) {
    Lexer lx(data, offset > data.size() ? data.size() : static_cast<std::size_t>(offset));
    return read_object_header(lx, offset);
}

std::size_t object_resume_offset(std::span<const std::uint8_t> data, std::size_t offset) {
    if (offset >= data.size()) return offset;
    Lexer lx(data, offset);
    if (!read_object_header(lx, offset)) return offset;
    skip_space(lx);
    const bool dictionary = lx.peek() == '<' && lx.peek(1) == '<';
    if (!dictionary) {
        // The interpreter reads the words of any other body on, a string whole.
        if (lx.peek() != '(' && lx.peek() != '<') return lx.pos;
        auto string = parse_object(lx, 0);
        return string ? lx.pos : std::min<std::size_t>(string.error().offset, data.size());
    }
    lx.integer_takes_file_keywords = true;
    auto body = parse_object(lx, 0);
    if (!body || lx.dropped) {
        // A dictionary breaks off at the first word that is no name where a key must be, though this
        // reading drops it and goes on, and takes the word after it with it.
        std::size_t failed = body ? data.size() : std::min<std::size_t>(body.error().offset, data.size());
        if (lx.dropped) failed = std::min(failed, lx.dropped_at);
        Lexer after(data, failed);
        after.skip_whitespace();
        (void)after.regular_token();
        after.skip_whitespace();
        (void)after.regular_token();
        return after.pos;
    }
    if (!lx.keyword("stream")) return lx.pos;
    return std::max(lx.pos, stream_data_end(data, offset));
}

std::size_t stream_data_end(std::span<const std::uint8_t> data, std::size_t offset) {
    if (offset >= data.size()) return offset;
    {
        // Only a dictionary followed by "stream" is worth a whole read.
        Lexer lx(data, offset);
        if (!read_object_header(lx, offset)) return offset;
        skip_space(lx);
        if (lx.peek() != '<' || lx.peek(1) != '<') return offset;
        if (auto dict = parse_object(lx, 0); !dict || !lx.keyword("stream")) return offset;
    }
    // Read as parse_indirect_object reads it, referring into `data`.
    const auto whole = parse_indirect_object(data, offset, nullptr, std::shared_ptr<const void>(data.data(), [](const void*) {}));
    if (!whole) return offset;
    const Stream* s = whole->object.as_stream();
    if (!s) return offset;
    const auto bytes = s->bytes();
    if (bytes.data() < data.data() || bytes.data() + bytes.size() > data.data() + data.size()) return offset;
    return static_cast<std::size_t>(bytes.data() + bytes.size() - data.data());
}

Result<IndirectObject> parse_indirect_object_keys(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                  std::span<const std::string_view> keys) {
    Lexer lx(data, offset > data.size() ? data.size() : static_cast<std::size_t>(offset));
    auto id = read_object_header(lx, offset);
    if (!id) return std::unexpected(id.error());
    auto parsed = parse_object_keys(lx, keys);
    if (!parsed) return std::unexpected(parsed.error());
    if (parsed->is_dictionary() && lx.keyword("stream")) return std::unexpected(syntax("a stream dictionary", lx.pos));
    return IndirectObject{*id, std::move(*parsed)};
}

std::optional<ObjectId> visit_indirect_dictionary_entries(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                          std::span<const std::string_view> keys,
                                                          const EntryVisit& visit) {
    Lexer lx(data, offset > data.size() ? data.size() : static_cast<std::size_t>(offset));
    auto id = read_object_header(lx, offset);
    if (!id) return std::nullopt;
    auto read = visit_dictionary_entries(lx, keys, visit);
    if (!read || !*read || lx.keyword("stream")) return std::nullopt;
    return *id;
}

std::optional<ObjectId> visit_indirect_dictionary_arrays(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                         std::span<const std::string_view> keys,
                                                         const ArrayItemVisit& visit) {
    Lexer lx(data, offset > data.size() ? data.size() : static_cast<std::size_t>(offset));
    auto id = read_object_header(lx, offset);
    if (!id || !visit_dictionary_arrays(lx, keys, visit) || lx.keyword("stream")) return std::nullopt;
    return *id;
}

std::optional<ObjectId> visit_indirect_dictionary_references(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                             std::span<const std::string_view> keys,
                                                             const ReferenceEntryVisit& visit) {
    Lexer lx(data, offset > data.size() ? data.size() : static_cast<std::size_t>(offset));
    auto id = read_object_header(lx, offset);
    if (!id || !visit_dictionary_references(lx, keys, visit) || lx.keyword("stream")) return std::nullopt;
    return *id;
}

std::optional<ObjectId> visit_indirect_array_items(std::span<const std::uint8_t> data, std::uint64_t offset,
                                                   const ArrayItemVisit& visit) {
    Lexer lx(data, offset > data.size() ? data.size() : static_cast<std::size_t>(offset));
    auto id = read_object_header(lx, offset);
    if (!id || !visit_array_items(lx, visit)) return std::nullopt;
    return *id;
}

Result<IndirectObject> parse_indirect_object(std::span<const std::uint8_t> data, std::uint64_t offset,
                                             const LengthResolver& resolve_length, std::shared_ptr<const void> owner) {
    Lexer lx(data, offset > data.size() ? data.size() : static_cast<std::size_t>(offset));
    auto header = read_object_header(lx, offset);
    if (!header) return std::unexpected(header.error());
    const ObjectId id = *header;

    auto parsed = parse_object(lx, 0);
    if (!parsed) {
        if (lx.keyword("endobj")) return IndirectObject{id, Object()};
        return std::unexpected(parsed.error());
    }
    Object obj = std::move(*parsed);
    if (!obj.is_dictionary() || !lx.keyword("stream")) return IndirectObject{id, std::move(obj), false, lx.dropped};

    std::size_t start = lx.pos;
    if (start < data.size() && data[start] == '\r') {
        ++start;
        if (start < data.size() && data[start] == '\n') ++start;
    } else if (start < data.size() && data[start] == '\n') {
        ++start;
    }
    Dictionary& dict = *obj.as_dictionary();

    std::optional<std::int64_t> length;
    if (const Object* l = dict.get("Length")) {
        if (auto i = l->as_integer())
            length = *i;
        else if (auto r = l->as_reference(); r && resolve_length)
            length = resolve_length(r->number, r->generation);
    }
    std::size_t data_end = 0;
    bool found = false;
    const bool length_fits = length && *length >= 0 && static_cast<std::uint64_t>(*length) <= data.size() - start;
    if (length_fits) {
        // Only white space may stand between the data and its endstream, as the page interpreter
        // reads it: after a comment the data runs on to the endstream found, the '%' perhaps a byte
        // of a string in it.
        std::size_t after = start + static_cast<std::size_t>(*length);
        while (after < data.size() && is_whitespace(data[after])) ++after;
        Lexer check(data, after);
        if (check.peek() != '%' && (check.keyword(kEndstream) || damaged_endstream_before_endobj(data, after))) {
            data_end = start + static_cast<std::size_t>(*length);
            found = true;
        }
    }
    bool holds_xref_stream = false;
    if (!found) {
        if (data.size() - start < kEndstream.size()) return std::unexpected(syntax("stream without endstream", start));
        const void* hit = memmem(data.data() + start, data.size() - start, kEndstream.data(), kEndstream.size());
        if (!hit) return std::unexpected(syntax("stream without endstream", start));
        data_end = static_cast<const std::uint8_t*>(hit) - data.data();
        // An endstream that closes a cross-reference stream written inside this stream's data is
        // not this stream's: its data runs on to the next one, when there is one.
        for (std::size_t from = start, held = 0; held < kMaxHeldXrefStreams && xref_stream_opens_in(data, from, data_end); ++held) {
            from = data_end + kEndstream.size();
            const void* next = memmem(data.data() + from, data.size() - from, kEndstream.data(), kEndstream.size());
            if (!next) {
                data_end = static_cast<const std::uint8_t*>(hit) - data.data();
                holds_xref_stream = false;
                break;
            }
            data_end = static_cast<const std::uint8_t*>(next) - data.data();
            holds_xref_stream = true;
        }
        if (data_end > start && data[data_end - 1] == '\n') --data_end;
        if (data_end > start && data[data_end - 1] == '\r') --data_end;
    }
    Stream stream;
    const auto body = data.subspan(start, data_end - start);
    stream.data = owner ? SharedSlice(std::move(owner), body) : SharedSlice(make_shared_bytes(body));
    dict.set("Length", Object(static_cast<std::int64_t>(data_end - start)));
    stream.dict = std::move(dict);
    return IndirectObject{id, Object(std::move(stream)), holds_xref_stream, lx.dropped};
}

}  // namespace qw::cos
