/*
 * Recognises the AF calls for formats and ranges in a field's script, turns them into NativeFormat
 * and RangeCheck values, and applies these to field text. parse_format goes through find_call to
 * get the arguments and through format_of to interpret them. The results then feed format_value
 * for display, check_keystroke for accepting input and check_range for limits. Display falls back
 * to the unchanged text where a value does not fit, while check_keystroke returns a message
 * instead.
 */
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms::af {

namespace {

constexpr std::array<std::string_view, 14> kDatePatterns{
    "m/d",        "m/d/yy",      "mm/dd/yy",     "mm/yy",          "d-mmm",          "d-mmm-yy",     "dd-mmm-yy",
    "yy-mm-dd",   "mmm-yy",      "mmmm-yy",      "mmm d, yyyy",    "mmmm d, yyyy",   "m/d/yy h:MM tt", "m/d/yy HH:MM"};
constexpr std::array<std::string_view, 4> kTimePatterns{"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};
constexpr std::array<std::string_view, 4> kSpecialMasks{"99999", "99999-9999", "(999) 999-9999", "999-99-9999"};

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || cos::is_alphabetic(c); }
bool is_letter_or_digit(char32_t c) { return is_letter(c) || is_ascii_digit(c) || cos::is_alphanumeric(c); }

// A number argument for an 8-bit setting: missing or unreadable 0, truncated, saturated to 0..255.
std::uint8_t byte_arg(const std::vector<Argument>& args, std::size_t index) {
    if (index >= args.size()) return 0;
    const double v = std::trunc(args[index].as_number().value_or(0.0));
    // Written as a negated test so that NaN ends up here too. The cast below then gets only values
    // between 0 and 255, as converting a double outside the target's range is undefined.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

std::optional<std::string> text_arg(const std::vector<Argument>& args, std::size_t index) {
    if (index >= args.size()) return std::nullopt;
    return args[index].as_text();
}

// A switch or flag: a number other than 0, true, a non-empty text or list.
bool truthy(const Argument& a) {
    switch (a.kind) {
        case Argument::Kind::Number: return a.number != 0;
        case Argument::Kind::Bool: return a.flag;
        case Argument::Kind::Text: return !a.text.empty();
        case Argument::Kind::Array: return !a.items.empty();
    }
    return false;
}

// name has to be one of the calls listed in parse_format, since whatever the tests do not catch is
// read as AFSpecial_Format.
std::optional<NativeFormat> format_of(std::string_view name, const std::vector<Argument>& args) {
    if (name == "AFNumber_Format") {
        NativeFormat::Number n;
        n.decimals = byte_arg(args, 0);
        n.separator_style = byte_arg(args, 1);
        n.negative_style = byte_arg(args, 2);
        // The fourth argument is passed over. With exactly five arguments the currency goes in
        // front; a sixth decides its side.
        if (args.size() > 4) {
            n.currency = text_arg(args, 4).value_or("");
            n.currency_prepend = args.size() == 5 || truthy(args[5]);
        }
        return NativeFormat{n};
    }
    if (name == "AFPercent_Format") return NativeFormat{NativeFormat::Percent{byte_arg(args, 0), byte_arg(args, 1)}};
    if (name == "AFDate_FormatEx" || name == "AFTime_FormatEx" || name == "AFSpecial_KeystrokeEx") {
        auto text = text_arg(args, 0);
        if (!text) return std::nullopt;
        if (name == "AFDate_FormatEx") return NativeFormat{NativeFormat::Date{*text}};
        if (name == "AFTime_FormatEx") return NativeFormat{NativeFormat::Time{*text}};
        return NativeFormat{NativeFormat::Mask{*text}};
    }
    if (name == "AFDate_Format") {
        const std::uint8_t index = byte_arg(args, 0);
        // An index beyond the table gives no format at all, unlike the special kinds below, which
        // are capped at 3.
        if (index >= kDatePatterns.size()) return std::nullopt;
        return NativeFormat{NativeFormat::Date{std::string(kDatePatterns[index])}};
    }
    if (name == "AFTime_Format") {
        const std::uint8_t index = byte_arg(args, 0);
        if (index >= kTimePatterns.size()) return std::nullopt;
        return NativeFormat{NativeFormat::Time{std::string(kTimePatterns[index])}};
    }
    return NativeFormat{NativeFormat::Special{std::min<std::uint8_t>(byte_arg(args, 0), 3)}};
}

struct Separators {
    std::string_view thousands;
    std::string_view mark;
};

// Style 0 and unknown styles share the default, a comma for thousands and a point for decimals.
Separators separators(std::uint8_t style) {
    switch (style) {
        case 1: return {"", "."};
        case 2: return {".", ","};
        case 3: return {"", ","};
        case 4: return {"'", "."};
        default: return {",", "."};
    }
}

std::string date_rejection(std::string_view field, std::string_view pattern) {
    return fmt::format("Invalid date/time: please ensure that the date/time exists. Field [ {} ] should match format {}",
                       field, pattern);
}

std::string format_rejection(std::string_view field) {
    return fmt::format("The value entered does not match the format of the field [ {} ]", field);
}

// The masked result has the mask's shape, character by character.
bool matches_mask(std::string_view masked, std::string_view mask) {
    const auto got = cos::utf8_codepoints(masked);
    const auto want = cos::utf8_codepoints(mask);
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // 9 wants an ASCII digit, A a letter, O either of them and X anything. Other mask
        // characters stand for themselves.
        switch (want[i]) {
            case U'9': if (!is_ascii_digit(got[i])) return false; break;
            case U'A': if (!is_letter(got[i])) return false; break;
            case U'O': if (!is_letter_or_digit(got[i])) return false; break;
            case U'X': break;
            default: if (got[i] != want[i]) return false;
        }
    }
    return true;
}

}  // namespace

// Finds the first occurrence of the name directly followed by an opening bracket and parses what
// follows up to the closing one. The bracket in the needle keeps AFDate_Format from matching
// inside AFDate_FormatEx.
std::optional<std::vector<Argument>> find_call(std::string_view script, std::string_view name) {
    const std::string needle = std::string(name) + "(";
    const std::size_t at = script.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    if (at > 0) {
        // Steps back over UTF-8 continuation bytes to the start of the preceding character, so
        // that a multi-byte letter is judged as a whole. A letter, digit or underscore there means
        // the name is only the tail of a longer identifier.
        std::size_t start = at - 1;
        while (start > 0 && (static_cast<unsigned char>(script[start]) & 0xC0) == 0x80) --start;
        const auto before = cos::utf8_codepoints(script.substr(start, at - start));
        const char32_t c = before.empty() ? 0 : before.back();
        if (c == U'_' || is_letter_or_digit(c)) return std::nullopt;
    }
    Cursor cursor{script, at + needle.size()};
    return parse_arguments(cursor, ')');
}

std::optional<NativeFormat> parse_format(std::string_view script) {
    static constexpr std::string_view kCalls[] = {"AFNumber_Format", "AFPercent_Format", "AFDate_FormatEx",
                                                  "AFDate_Format",   "AFTime_FormatEx",  "AFTime_Format",
                                                  "AFSpecial_Format", "AFSpecial_KeystrokeEx"};
    // When a script holds several of these calls, the order of this list decides, not their order
    // in the script. The first call found also ends the search if format_of returns null for it.
    for (std::string_view name : kCalls)
        if (auto args = find_call(script, name)) return format_of(name, *args);
    return std::nullopt;
}

std::optional<RangeCheck> parse_range(std::string_view script) {
    auto args = find_call(script, "AFRange_Validate");
    if (!args) return std::nullopt;
    // The arguments come in pairs of switch and bound. A bound stays open if its switch is off,
    // its argument is missing or it is not a number, and the check is still returned with both
    // ends open.
    RangeCheck check;
    if (args->size() >= 2 && truthy((*args)[0])) check.min = (*args)[1].as_number();
    if (args->size() >= 4 && truthy((*args)[2])) check.max = (*args)[3].as_number();
    return check;
}

// Prints the magnitude only, and callers add the sign themselves. 1234.5 with 2 decimals and style
// 2 becomes "1234.50" first and then "1.234,50".
std::string format_number(double value, std::uint8_t decimals, std::uint8_t separator_style) {
    double magnitude = std::fabs(value);
    // Infinities and NaN print as zero.
    if (!std::isfinite(magnitude)) magnitude = 0;
    const double scale = std::pow(10.0, decimals);
    // decimals can be as large as 255, where a magnitude above about 1.8e53 already overflows. In
    // the normal case std::round takes halves away from zero, so 2.5 with 0 decimals prints as 3.
    const double scaled = magnitude * scale;
    // Where scaling overflows, the value's own digits are exact enough.
    const std::string fixed = std::isfinite(scaled) ? fmt::format("{:.{}f}", std::round(scaled) / scale, decimals)
                                                    : fmt::format("{:.{}f}", magnitude, decimals);
    const std::size_t point = fixed.find('.');
    // Without decimals there is no point, and substr with npos takes the whole number.
    const std::string_view integer = std::string_view(fixed).substr(0, point);
    const Separators sep = separators(separator_style);
    std::string out;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // A separator goes in wherever a multiple of three digits is left: 1234567 gets one before
        // the 2 and one before the 5.
        if (i > 0 && (integer.size() - i) % 3 == 0) out += sep.thousands;
        out.push_back(integer[i]);
    }
    if (point != std::string::npos) {
        out += sep.mark;
        out += fixed.substr(point + 1);
    }
    return out;
}

// Fills the mask's slots from the letters and digits of the text and writes the mask's own
// characters in between. 123456789 and 12345-6789 both give 12345-6789 under 99999-9999. Null
// means that the text has too few or too many characters, or one of the wrong kind.
std::optional<std::string> apply_mask(std::string_view mask, std::string_view text) {
    const auto input = cos::utf8_codepoints(text);
    std::size_t next = 0;
    std::string out;
    for (char32_t m : cos::utf8_codepoints(mask)) {
        if (m != U'9' && m != U'A' && m != U'O' && m != U'X') {
            cos::append_utf8(out, m);
            continue;
        }
        while (next < input.size() && !is_letter_or_digit(input[next])) ++next;
        if (next >= input.size()) return std::nullopt;
        const char32_t c = input[next++];
        if (m == U'9' && !is_ascii_digit(c)) return std::nullopt;
        if (m == U'A' && !is_letter(c)) return std::nullopt;
        cos::append_utf8(out, c);
    }
    // Trailing punctuation and blanks are ignored, but a letter or digit too many fails.
    for (; next < input.size(); ++next)
        if (is_letter_or_digit(input[next])) return std::nullopt;
    return out;
}

std::string_view special_mask(std::uint8_t kind) { return kSpecialMasks[std::min<std::size_t>(kind, 3)]; }

std::string format_value(const NativeFormat& format, std::string_view value) {
    // An empty field stays empty, so a number format does not show it as zero.
    if (value.empty()) return {};
    const std::string unchanged(value);
    if (const auto* n = std::get_if<NativeFormat::Number>(&format.value)) {
        auto number = parse_number(value);
        if (!number) return unchanged;
        std::string text = format_number(*number, n->decimals, n->separator_style);
        if (!n->currency.empty())
            text = n->currency_prepend ? fmt::format("{}{}", n->currency, text) : fmt::format("{}{}", text, n->currency);
        // The sign wraps the currency as well: -5 with 2 decimals and a leading $ gives ($5.00)
        // for styles 2 and 3, and -$5.00 for the others.
        if (*number < 0) text = n->negative_style == 2 || n->negative_style == 3 ? fmt::format("({})", text)
                                                                                 : fmt::format("-{}", text);
        return text;
    }
    if (const auto* p = std::get_if<NativeFormat::Percent>(&format.value)) {
        auto number = parse_number(value);
        if (!number) return unchanged;
        // The stored value is a fraction, so 0.25 shows as 25%.
        std::string text = format_number(*number * 100, p->decimals, p->separator_style);
        if (*number < 0) text = fmt::format("-{}", text);
        return fmt::format("{}%", text);
    }
    if (const auto* s = std::get_if<NativeFormat::Special>(&format.value))
        return apply_mask(special_mask(s->kind), value).value_or(unchanged);
    if (const auto* m = std::get_if<NativeFormat::Mask>(&format.value))
        return apply_mask(m->pattern, value).value_or(unchanged);
    // Date and Time are the alternatives left at this point. A new one has to be handled above, as
    // std::get throws when the variant holds something else.
    const std::string& pattern = std::holds_alternative<NativeFormat::Date>(format.value)
                                     ? std::get<NativeFormat::Date>(format.value).pattern
                                     : std::get<NativeFormat::Time>(format.value).pattern;
    auto date = parse_date(value, pattern);
    return date ? format_date(*date, pattern) : unchanged;
}

// Returns the text to store, or a message for the user as the error. Numbers are stored in the
// plain form of number_text, without currency or grouping. Masked texts and dates are only tested
// and stay as typed apart from the trimming, because the display form is made later by
// format_value.
Checked check_keystroke(const std::optional<NativeFormat>& format, std::string_view field_name, std::string_view text) {
    const std::string trimmed = cos::trim_white_space(text);
    // Clearing a field is accepted under every format.
    if (trimmed.empty()) return std::string();
    if (!format) return std::string(text);
    const auto& v = format->value;
    if (std::holds_alternative<NativeFormat::Number>(v) || std::holds_alternative<NativeFormat::Percent>(v)) {
        auto number = parse_number(text);
        if (!number) return std::unexpected(format_rejection(field_name));
        return number_text(*number);
    }
    if (const auto* s = std::get_if<NativeFormat::Special>(&v)) {
        auto masked = apply_mask(special_mask(s->kind), text);
        if (!masked || !matches_mask(*masked, special_mask(s->kind))) return std::unexpected(format_rejection(field_name));
        return trimmed;
    }
    if (const auto* m = std::get_if<NativeFormat::Mask>(&v)) {
        if (!apply_mask(m->pattern, text)) return std::unexpected(format_rejection(field_name));
        return trimmed;
    }
    const std::string& pattern = std::holds_alternative<NativeFormat::Date>(v) ? std::get<NativeFormat::Date>(v).pattern
                                                                               : std::get<NativeFormat::Time>(v).pattern;
    if (!parse_date(text, pattern)) return std::unexpected(date_rejection(field_name, pattern));
    return trimmed;
}

// Null means there is nothing to report. Both bounds are inclusive.
std::optional<std::string> check_range(const std::optional<RangeCheck>& range, std::string_view text) {
    if (!range || cos::trim_white_space(text).empty()) return std::nullopt;
    auto number = parse_number(text);
    // Text that is no number passes here, as judging its form is up to check_keystroke.
    if (!number) return std::nullopt;
    const bool below = range->min && *number < *range->min;
    const bool above = range->max && *number > *range->max;
    if (!below && !above) return std::nullopt;
    // The message names both limits whenever both are set, whichever one was broken.
    if (range->min && range->max)
        return fmt::format("Invalid value: must be greater than or equal to {} and less than or equal to {}.",
                           number_text(*range->min), number_text(*range->max));
    if (range->min) return fmt::format("Invalid value: must be greater than or equal to {}.", number_text(*range->min));
    // Only max can be set here, since one bound was broken and min is absent.
    return fmt::format("Invalid value: must be less than or equal to {}.", number_text(*range->max));
}

}  // namespace qw::forms::af
