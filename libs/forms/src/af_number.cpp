/*
 * Turns text into numbers and back. read_decimal takes a strict decimal syntax, while parse_number
 * first strips currency signs, blanks, brackets and grouping from what a user typed and then
 * passes the rest to read_decimal.
 */
#include <charconv>
#include <cmath>

#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms::af {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// The syntax is checked by hand first because from_chars would also take words such as inf and
// nan, and would stop quietly at trailing text.
std::optional<double> read_decimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    // Digits on either side of the point count, so 5. and .5 pass while a lone point does not.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars takes no leading plus
    std::string_view body = text.substr(text[0] == '+' ? 1 : 0);
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Values beyond the range of double are refused.
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    const std::string trimmed = cos::trim_white_space(text);
    std::string s;
    for (char32_t c : cos::utf8_codepoints(trimmed)) {
        if (cos::is_white_space(c)) continue;
        if (c == U'$' || c == U'%' || c == U'\'' || c == U'£' || c == U'¥' || c == U'€') continue;
        cos::append_utf8(s, c);
    }
    // Brackets around the whole text mean a negative number, so (5) reads as -5. Unpaired brackets
    // are stripped below without changing the sign.
    const bool negative = !s.empty() && s.front() == '(' && s.back() == ')';
    std::size_t first = s.find_first_not_of('(');
    if (first == std::string::npos) return std::nullopt;
    s.erase(0, first);
    while (!s.empty() && s.back() == ')') s.pop_back();

    const std::size_t comma = s.rfind(',');
    const std::size_t dot = s.rfind('.');
    std::string out;
    // The last separator is taken as the decimal mark, so 1.234,5 and 1,234.5 both give 1234.5.
    // With commas alone, three digits after the last one make it a grouping mark: 1,234 is 1234,
    // but 1,5 is 1.5.
    if (dot != std::string::npos && comma != std::string::npos && dot < comma) {
        for (char c : s)
            if (c != '.') out.push_back(c == ',' ? '.' : c);
    } else if (dot != std::string::npos) {
        for (char c : s)
            if (c != ',') out.push_back(c);
    } else if (comma != std::string::npos && s.size() - comma - 1 != 3) {
        for (char c : s) out.push_back(c == ',' ? '.' : c);
    } else {
        for (char c : s)
            if (c != ',') out.push_back(c);
    }
    auto value = read_decimal(out);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

std::string number_text(double value) {
    cos::ByteBuffer out;
    cos::write_real(value, out);
    return std::string(out.begin(), out.end());
}

}  // namespace qw::forms::af
