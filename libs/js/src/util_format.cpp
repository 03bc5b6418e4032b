// util.printf and util.printx.
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "host.hpp"

namespace qw::js {

namespace {

// Widths and precisions are built in memory; larger ones are refused rather than exhausting it.
constexpr std::uint64_t kMaxPrintfField = 65535;

// One parsed directive. The defaults describe a plain %s and are also what a percent sign at the
// very end of the format yields.
struct Directive {
    int style = 1;
    bool space = false;
    bool plus = false;
    bool zero = false;
    std::uint64_t width = 0;
    std::optional<std::uint64_t> precision;
    char32_t conversion = U's';
};

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::uint64_t read_number(const std::vector<char32_t>& f, std::size_t& i) {
    std::uint64_t n = 0;
    while (i < f.size() && is_ascii_digit(f[i])) {
        std::uint64_t digit = f[i] - U'0';
        // Stops at the largest value instead of wrapping, so an absurdly long number is still
        // refused by the limit check in util_printf. Without any digits the result is 0, so "%.f"
        // means precision 0.
        n = n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10 ? std::numeric_limits<std::uint64_t>::max()
                                                                          : n * 10 + digit;
        ++i;
    }
    return n;
}

// Reads a directive after the percent sign at f[i - 1]; i ends after it.
Directive read_directive(const std::vector<char32_t>& f, std::size_t& i) {
    Directive directive;
    if (i >= f.size()) return directive;
    if (f[i] == U',') {
        ++i;
        if (i >= f.size()) {
            directive.style = 0;
            return directive;
        }
        // The character after the comma is consumed whether or not it is a digit; a non-digit
        // selects style 0.
        directive.style = is_ascii_digit(f[i]) ? static_cast<int>(f[i] - U'0') : 0;
        ++i;
    }
    // Flags may come in any order and repeat, and # is accepted without effect. Leading zeros are
    // taken here, so "%08.2f" gives the zero flag, width 8 and precision 2.
    for (; i < f.size(); ++i) {
        if (f[i] == U' ') directive.space = true;
        else if (f[i] == U'+') directive.plus = true;
        else if (f[i] == U'0') directive.zero = true;
        else if (f[i] != U'#') break;
    }
    directive.width = read_number(f, i);
    if (i < f.size() && f[i] == U'.') {
        ++i;
        directive.precision = read_number(f, i);
    }
    // Any character is accepted as the conversion; util_printf formats those it does not know as
    // text.
    if (i < f.size()) directive.conversion = f[i++];
    return directive;
}

// Expects a magnitude without a sign; format_number adds the sign after grouping.
std::string fixed_digits(double magnitude, int precision) {
    // The largest double has 309 integer digits.
    std::string buffer(static_cast<std::size_t>(precision) + 330, '\0');
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed,
                                   precision);
    buffer.resize(ec == std::errc{} ? static_cast<std::size_t>(end - buffer.data()) : 0);
    return buffer;
}

std::string format_number(double n, const Directive& directive) {
    bool is_d = directive.conversion == U'd';
    // Truncates toward zero, so -2.7 prints as -2. For -0.5 the result is negative zero, which is
    // not below 0 and so prints without a minus.
    double value = is_d && std::isfinite(n) ? std::trunc(n) : n;
    std::string body;
    if (std::isnan(value)) {
        body = "NaN";
    } else if (std::isinf(value)) {
        body = "inf";
    } else {
        // The cast cannot overflow because util_printf has already refused precisions over 65535.
        // %d ignores a given precision.
        int precision = is_d ? 0 : static_cast<int>(directive.precision.value_or(6));
        std::string digits = fixed_digits(std::fabs(value), precision);
        std::size_t point = digits.find('.');
        std::string_view integer = std::string_view(digits).substr(0, point);
        char separator = 0, mark = '.';
        // With precision 2, 1234567.891 prints as 1,234,567.89 in style 0, 1234567.89 in style 1,
        // 1.234.567,89 in style 2 and 1234567,89 in style 3. Other digits behave like style 1.
        switch (directive.style) {
            case 0: separator = ','; break;
            case 2: separator = '.'; mark = ','; break;
            case 3: mark = ','; break;
            default: break;
        }
        for (std::size_t k = 0; k < integer.size(); ++k) {
            // A separator goes in where the digits still to come are a multiple of three: in
            // "1234" that is before the 2, with three left.
            if (separator && k > 0 && (integer.size() - k) % 3 == 0) body += separator;
            body += integer[k];
        }
        if (point != std::string::npos) {
            body += mark;
            body.append(digits, point + 1);
        }
    }
    // Looks at the value and not at the rounded digits, so -0.001 with two decimals gives "-0.00".
    if (value < 0) return '-' + body;
    if (directive.plus) return '+' + body;
    if (directive.space) return ' ' + body;
    return body;
}

// Truncates and clamps to int64, then prints the bits as unsigned, so -1 becomes sixteen F digits.
// NaN counts as 0.
std::string format_hex(double n) {
    std::int64_t v = 0;
    if (!std::isnan(n)) {
        double t = std::trunc(n);
        if (t >= 9223372036854775808.0) v = std::numeric_limits<std::int64_t>::max();
        else if (t < -9223372036854775808.0) v = std::numeric_limits<std::int64_t>::min();
        else v = static_cast<std::int64_t>(t);
    }
    char buffer[17];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(v), 16);
    // Built from the end pointer because to_chars writes no terminator; 64 bits need at most 16
    // digits.
    std::string out(buffer, end);
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::size_t char_count(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

duk_ret_t util_printf(duk_context* ctx) {
    duk_idx_t top = duk_get_top(ctx);
    std::vector<char32_t> format = code_points(top > 0 ? value_text(ctx, 0) : std::string());
    duk_idx_t cursor = 1;
    std::string result;
    for (std::size_t i = 0; i < format.size();) {
        char32_t c = format[i++];
        if (c != U'%') {
            append_utf8(result, c);
            continue;
        }
        // A doubled percent sign uses up no argument.
        if (i < format.size() && format[i] == U'%') {
            result += '%';
            ++i;
            continue;
        }
        Directive directive = read_directive(format, i);
        // Must come before formatting, which allocates as much memory as the width and precision
        // ask for.
        if (directive.width > kMaxPrintfField || directive.precision.value_or(0) > kMaxPrintfField)
            throw_type_error(ctx, "util.printf width or precision is over 65535");
        // A missing argument is replaced by an undefined pushed at index top. The value >= top
        // test further down recognizes it and pops it again.
        if (cursor >= top) duk_push_undefined(ctx);
        duk_idx_t value = cursor < top ? cursor : duk_get_top_index(ctx);
        ++cursor;

        std::string text;
        bool numeric = directive.conversion == U'd' || directive.conversion == U'f';
        if (numeric) {
            text = format_number(to_number(ctx, value), directive);
        } else if (directive.conversion == U'x') {
            text = format_hex(to_number(ctx, value));
        } else {
            text = value_text(ctx, value);
            if (directive.precision) {
                std::vector<char32_t> cps = code_points(text);
                // Precision cuts text by code points, so a multibyte character is not split.
                if (cps.size() > *directive.precision) {
                    cps.resize(static_cast<std::size_t>(*directive.precision));
                    text = utf8_of(cps);
                }
            }
        }
        if (value >= top) duk_pop(ctx);

        std::size_t chars = char_count(text);
        if (directive.width > chars) {
            std::size_t fill = static_cast<std::size_t>(directive.width) - chars;
            if (directive.zero && numeric) {
                // Zeros go between the sign and the digits: -42 with "%06d" becomes "-00042". Text
                // and %x are padded with spaces even when the zero flag is set.
                std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' ') ? 1 : 0;
                text.insert(at, fill, '0');
            } else {
                text.insert(0, fill, ' ');
            }
        }
        // Checked with the size the result is about to have, before it grows.
        ensure_room(ctx, result.size() + text.size());
        result += text;
    }
    push_text(ctx, result);
    return 1;
}

namespace {

enum class CaseMode { None, Lower, Upper };

// A case mapping may give more than one character, so the output can be longer than the input.
void append_cased(std::vector<char32_t>& out, char32_t c, CaseMode mode) {
    if (mode == CaseMode::None) {
        out.push_back(c);
        return;
    }
    for (char32_t m : mode == CaseMode::Upper ? to_upper_full(c) : to_lower_full(c)) out.push_back(m);
}

}  // namespace

// Walks the format and draws characters from the source as it asks for them. With format ">A-99"
// and source "x1y2", > switches to upper case, A takes x, the dash is copied, 9 takes 1, and the
// last 9 skips y and takes 2, which gives "X-12".
duk_ret_t util_printx(duk_context* ctx) {
    std::vector<char32_t> format = code_points(value_text(ctx, 0));
    std::vector<char32_t> source = code_points(value_text(ctx, 1));
    std::vector<char32_t> out;
    std::size_t s = 0;
    CaseMode mode = CaseMode::None;
    // Source characters that do not match are dropped for good. When the source runs out nothing
    // is added, but literals later in the format are still copied.
    auto take_next = [&](auto&& accept) {
        while (s < source.size() && !accept(source[s])) ++s;
        if (s < source.size()) append_cased(out, source[s++], mode);
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        char32_t c = format[i];
        switch (c) {
            case U'?':
                if (s < source.size()) append_cased(out, source[s++], mode);
                break;
            case U'X': take_next([](char32_t x) { return is_alphanumeric(x); }); break;
            case U'A':
                // std::isalpha is defined only for unsigned char values and EOF, so the range test
                // has to come first.
                take_next([](char32_t x) { return (x < 0x80 && std::isalpha(static_cast<int>(x))) || is_alphabetic(x); });
                break;
            case U'9': take_next([](char32_t x) { return is_ascii_digit(x); }); break;
            // Takes the rest of the source, so later placeholders find nothing.
            case U'*':
                while (s < source.size()) append_cased(out, source[s++], mode);
                break;
            case U'<': mode = CaseMode::Lower; break;
            case U'>': mode = CaseMode::Upper; break;
            case U'=': mode = CaseMode::None; break;
            case U'\\':
                // The escaped character is copied as it stands; like other literals it is not
                // affected by the case mode.
                if (i + 1 < format.size()) out.push_back(format[++i]);
                else out.push_back(c);
                break;
            default: out.push_back(c); break;
        }
    }
    push_text(ctx, utf8_of(out));
    return 1;
}

}  // namespace qw::js
