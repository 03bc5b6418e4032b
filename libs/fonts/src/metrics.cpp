/*
 * Estimates text widths from a built-in advance table, wraps text to a width, and turns text into
 * single-byte strings and escaped PDF literals. The functions that read characters walk the UTF-8
 * through next_char, so malformed bytes are measured and encoded by one rule. Widths stay integer
 * sums in thousandths of an em until width_of scales them by the font size, so adding up words
 * gives the same sum as measuring the joined line. wrap_text cuts the text at line breaks and
 * wrap_paragraph fills lines from each piece; no state is kept between calls.
 */
#include "quirewell/fonts/metrics.hpp"

#include <cstdint>

namespace qw::fonts {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `pos` and advances past it; a malformed sequence is one U+FFFD
// covering its first byte.
char32_t next_char(std::string_view s, std::size_t& pos) {
    // Needs pos below s.size(). Each path below moves pos on by at least one byte, which is what
    // ends the callers' loops.
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len;
    char32_t c;
    char32_t min;
    // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would pass 0x10FFFF, so they
    // end in the last branch together with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + len > s.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<std::uint8_t>(s[pos + i]);
        // Only the first byte is consumed, so the byte that broke the sequence is decoded afresh:
        // E2 41 gives U+FFFD, then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // min catches overlong forms: E0 80 80 assembles to 0, below 0x800. ED A0 80 assembles to
    // 0xD800, a surrogate.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += len;
    return c;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Advance in thousandths of an em.
int advance(char32_t c) {
    switch (c) {
        case ' ': case '!': case '\'': case ',': case '.': case ':': case ';': case 'I': case 'i':
        case 'j': case 'l': case '|':
            return 260;
        case '"': case '(': case ')': case '-': case '/': case '[': case ']': case 'f': case 'r': case 't':
            return 333;
        case 'J': case 'c': case 'k': case 's': case 'v': case 'x': case 'y': case 'z':
            return 500;
        case 'w': return 722;
        case 'M': case 'm': return 833;
        case 'W': return 944;
        case '#': case '$': case '?': case '_': return 556;
        case '@': return 1015;
        default: break;
    }
    // Reached only by characters the switch did not take: 'a' gets 556 here, while 'i' has already
    // returned 260.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) return 556;
    if (c >= 'A' && c <= 'Z') return 680;
    if (is_white_space(c)) return 260;
    return 584;
}

// Sum of advances; widths are additive in it, so wrapping measures candidates without building them.
std::int64_t advance_sum(std::string_view text) {
    std::int64_t sum = 0;
    for (std::size_t pos = 0; pos < text.size();) sum += advance(next_char(text, pos));
    return sum;
}

double width_of(std::int64_t sum, double size) { return size * static_cast<double>(sum) / 1000.0; }

void wrap_paragraph(std::string_view paragraph, double size, double max_width, std::vector<std::string>& lines) {
    const std::int64_t space = advance(' ');
    std::string line;
    std::int64_t line_sum = 0;
    std::size_t start = 0;
    while (true) {
        // Two spaces in a row give an empty word of sum 0. Runs of spaces inside a line are kept
        // that way, while leading ones vanish because an empty line takes no separator.
        const std::size_t end = paragraph.find(' ', start);
        const std::string_view word =
            paragraph.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::int64_t word_sum = advance_sum(word);
        const std::int64_t candidate = line.empty() ? word_sum : line_sum + space + word_sum;
        if (width_of(candidate, size) <= max_width) {
            if (!line.empty()) line += ' ';
            line += word;
            line_sum = candidate;
        } else {
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
                line_sum = 0;
            }
            // The word starts on a fresh line and is split only where it overflows; its tail stays
            // in line, so the next word can still join it.
            for (std::size_t pos = 0; pos < word.size();) {
                const std::size_t char_start = pos;
                const std::int64_t a = advance(next_char(word, pos));
                // The empty check gives a character wider than max_width a line of its own instead
                // of pushing empty lines.
                if (!line.empty() && width_of(line_sum + a, size) > max_width) {
                    lines.push_back(std::move(line));
                    line.clear();
                    line_sum = 0;
                }
                line += word.substr(char_start, pos - char_start);
                line_sum += a;
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Runs for an empty paragraph too, so a blank line in the text stays in the result and
    // wrap_text returns at least one line.
    lines.push_back(std::move(line));
}

}  // namespace

double helvetica_width(std::string_view text, double size) { return width_of(advance_sum(text), size); }

std::vector<std::string> wrap_text(std::string_view text, double size, double max_width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of("\r\n", start);
        wrap_paragraph(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                       size, max_width, lines);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string to_win_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = next_char(text, pos);
        std::uint8_t b = '?';
        // In these ranges the byte equals the code point. The characters placed at 0x80 to 0x9F
        // need the switch, and whatever it lacks, U+FFFD included, becomes '?'.
        if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
            b = static_cast<std::uint8_t>(c);
        } else {
            switch (c) {
                case 0x09: b = 0x20; break;
                case 0x20AC: b = 0x80; break;
                case 0x201A: b = 0x82; break;
                case 0x201E: b = 0x84; break;
                case 0x2026: b = 0x85; break;
                case 0x2018: b = 0x91; break;
                case 0x2019: b = 0x92; break;
                case 0x201C: b = 0x93; break;
                case 0x201D: b = 0x94; break;
                case 0x2022: b = 0x95; break;
                case 0x2013: b = 0x96; break;
                case 0x2014: b = 0x97; break;
                case 0x2122: b = 0x99; break;
                default: break;
            }
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

// Takes bytes already encoded, such as to_win_ansi's result, and passes high bytes through. Line
// ends are spelled as escapes because a PDF reader normalises raw ones inside a literal.
std::string pdf_literal(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('(');
    for (char c : bytes) {
        switch (c) {
            case '(': case ')': case '\\': out.push_back('\\'); out.push_back(c); break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
    out.push_back(')');
    return out;
}

}  // namespace qw::fonts
