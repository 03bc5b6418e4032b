/*
 * Reads and writes UTF-8 that may be malformed, and classifies or lower-cases characters with ICU.
 * utf8_step decodes one character, and the functions that read text build on it, directly or
 * through next_scalar; it consumes at least one byte even on bad input, so their loops move
 * forward. Bad sequences turn into U+FFFD where text is decoded, while trimming leaves the bytes
 * it keeps untouched. append_utf8 is the way back from code points to bytes.
 */
#include "quirewell/cos/unicode.hpp"

#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <fmt/format.h>

namespace qw::cos {

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the output
    // well-formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// `at` must lie inside `s`: the first byte is read unchecked. With `surrogates` set, D800 to DFFF
// decode as valid values.
Utf8Step utf8_step(std::string_view s, std::size_t at, bool surrogates) {
    auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t c = b(at);
    if (c < 0x80) return {c, 1, true};
    int len;
    char32_t cp;
    // Bounds for the second byte, narrowed below for four lead bytes: after E0 and F0 they shut
    // out overlong forms, after ED surrogates, after F4 values past U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED && !surrogates) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1, which could start nothing but overlong forms, and
        // F5 upward.
        return {0xFFFD, 1, false};
    }
    for (int k = 1; k < len; ++k) {
        const std::size_t j = at + static_cast<std::size_t>(k);
        if (j >= s.size()) return {0xFFFD, static_cast<std::size_t>(k), false};
        const std::uint8_t t = b(j);
        // A bad sequence ends before the byte that broke it, so that byte is decoded afresh next:
        // E2 82 41 gives U+FFFD of length 2, then the letter A.
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return {0xFFFD, static_cast<std::size_t>(k), false};
        cp = (cp << 6) | (t & 0x3F);
    }
    return {cp, static_cast<std::size_t>(len), true};
}

namespace {

char32_t next_scalar(std::string_view s, std::size_t& i) {
    const Utf8Step step = utf8_step(s, i);
    i += step.length;
    return step.value;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Well-formed runs are copied as they stand (they encode back to the same bytes); each bad
    // sequence becomes U+FFFD.
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = i;
        // Outlives the inner loop: when that stops at a bad sequence, step.length tells how far to
        // skip.
        Utf8Step step{};
        while (end < bytes.size()) {
            // ASCII eight bytes at a time
            std::uint64_t word;
            // A byte with its top bit set is not ASCII, so a word that passes the mask holds eight
            // complete characters. memcpy reads it at any alignment.
            while (bytes.size() - end >= sizeof word &&
                   (std::memcpy(&word, bytes.data() + end, sizeof word), (word & 0x8080808080808080u) == 0))
                end += sizeof word;
            if (end == bytes.size()) break;
            if (static_cast<std::uint8_t>(bytes[end]) < 0x80) {
                ++end;
                continue;
            }
            step = utf8_step(bytes, end);
            if (!step.valid) break;
            end += step.length;
        }
        out.append(bytes.substr(i, end - i));
        if (end == bytes.size()) break;
        append_utf8(out, 0xFFFD);
        i = end + step.length;
    }
    return out;
}

std::vector<char32_t> utf8_codepoints(std::string_view bytes) {
    std::vector<char32_t> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) out.push_back(next_scalar(bytes, i));
    return out;
}

std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (char32_t c : utf8_codepoints(bytes)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                else
                    append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_numeric(char32_t c) {
    // Wider than is_number_category: a letter with a numeric value, such as the ideograph for one,
    // counts here though its category is not a number.
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_number_category(char32_t c) {
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::u32string to_lower(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Full mapping per code point through UTF-16 (root locale, no context rules).
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(c);
            continue;
        }
        UChar src[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
        UChar dst[8];
        UErrorCode err = U_ZERO_ERROR;
        // The result may be longer than one character: U+0130 becomes i followed by U+0307. As
        // characters are mapped one at a time, a capital sigma at a word's end gets the ordinary
        // small sigma, not the final one.
        int32_t m = u_strToLower(dst, 8, src, n, "", &err);
        if (U_FAILURE(err) || m > 8) {
            out.push_back(simple_lower(c));
            continue;
        }
        for (int32_t i = 0; i < m;) {
            UChar32 cp;
            U16_NEXT(dst, i, m, cp);
            out.push_back(static_cast<char32_t>(cp));
        }
    }
    return out;
}

std::string to_lower(std::string_view utf8) {
    // Malformed bytes come out as U+FFFD.
    const std::vector<char32_t> points = utf8_codepoints(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : to_lower(std::u32string_view(points.data(), points.size()))) append_utf8(out, c);
    return out;
}

char32_t simple_lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

namespace {

// Where the text ends once trailing White_Space from `begin` on is dropped.
std::size_t end_without_white_space(std::string_view utf8, std::size_t begin) {
    std::size_t end = utf8.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(utf8[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        // Decoding forward must end exactly at `end`; otherwise the tail is malformed and stays.
        // For an "a" followed by E2 80 83, start goes back to 1, the three bytes decode to U+2003
        // and are dropped, and the "a" ends the loop.
        std::size_t next = start;
        char32_t c = next_scalar(utf8, next);
        if (next != end || c == 0xFFFD || !is_white_space(c)) break;
        end = start;
    }
    return end;
}

}  // namespace

std::string trim_white_space(std::string_view utf8) {
    // Find the first and last characters that are not White_Space, decoding only at the ends.
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        char32_t c = next_scalar(utf8, next);
        if (c == 0xFFFD || !is_white_space(c)) break;
        begin = next;
    }
    // `begin` is the floor for the backward scan, so text of nothing but white space gives an
    // empty result.
    const std::size_t end = end_without_white_space(utf8, begin);
    return std::string(utf8.substr(begin, end - begin));
}

std::string_view trim_trailing_white_space(std::string_view utf8) {
    return utf8.substr(0, end_without_white_space(utf8, 0));
}

std::string escape_xml(std::string_view text, XmlEscape how) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = utf8_step(text, at);
        const char32_t c = step.value;
        switch (c) {
            case U'&': out += "&amp;"; break;
            case U'<': out += "&lt;"; break;
            case U'>': out += "&gt;"; break;
            case U'"': out += "&quot;"; break;
            case U'\r':
                // An XML reader turns a raw carriage return into a line feed; the reference
                // survives.
                if (how.carriage_return_reference)
                    out += "&#13;";
                else
                    out += '\r';
                break;
            case U'\t':
            case U'\n': out += static_cast<char>(c); break;
            default:
                // XML 1.0 cannot carry these, so they are dropped; delete is allowed there and
                // goes on request. The break leaves the switch, not the loop, so `at` still moves
                // on.
                if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c == 0x7F && how.drop_delete)) break;
                if (step.valid)
                    out.append(text.substr(at, step.length));
                else
                    append_utf8(out, c);
        }
        at += step.length;
    }
    return out;
}

}  // namespace qw::cos
