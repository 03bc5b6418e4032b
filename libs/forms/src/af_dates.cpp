/*
 * Reads typed dates and times against a picture pattern such as m/d/yy, and writes them back
 * through such a pattern. parse_date pulls the numbers and a month name out of the text without
 * regard to separators, then hands the numbers out in the order in which the pattern names its
 * fields. format_date walks the pattern run by run and takes weekday names by way of weekday.
 * Letter case matters in both: M is minutes, m is month.
 */
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "quirewell/cos/date.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms::af {

namespace {

// parse_date lower-cases just the first letter of a name before comparing, so the rest has to stay
// lower case here.
constexpr std::array<std::string_view, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first because weekday returns 0 for it.
constexpr std::array<std::string_view, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_word_char(char32_t c) { return is_ascii_digit(c) || is_ascii_letter(c) || cos::is_alphanumeric(c); }

enum class Field { Hour, Minute, Second, Day, Month, Year };

// h and H fill the same field, since am or pm is settled from the text later on.
std::optional<Field> field_of(char c) {
    switch (c) {
        case 'H': case 'h': return Field::Hour;
        case 'M': return Field::Minute;
        case 's': return Field::Second;
        case 'd': return Field::Day;
        case 'm': return Field::Month;
        case 'y': return Field::Year;
        default: return std::nullopt;
    }
}

// The search resumes after the inserted text, so a replacement is not scanned again. The needle
// must not be empty, since an empty one is found at every position.
std::string replace_all(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Rounds towards minus infinity where plain division rounds towards zero: -1 / 4 gives -1 here,
// not 0. weekday needs that once y drops below zero, as it does for January of year 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Sakamoto's method in 64 bits; 0 is Sunday.
int weekday(const DateTime& d) {
    static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    std::int64_t y = d.year;
    // January and February count with the year before, which puts the leap day at the end of the
    // counted year. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 =
    // 5, a Friday.
    if (d.month == 1 || d.month == 2) --y;
    const std::int64_t offset = d.month >= 1 && d.month <= 12 ? kOffsets[d.month - 1] : 0;
    const std::int64_t sum = y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) + offset + d.day;
    // The second modulo lifts a negative remainder into 0..6, as format_date indexes kWeekdays
    // with the result.
    return static_cast<int>(((sum % 7) + 7) % 7);
}

}  // namespace

std::optional<DateTime> parse_date(std::string_view text, std::string_view pattern) {
    const std::vector<char32_t> points = cos::utf8_codepoints(cos::trim_white_space(text));
    const std::u32string lower = cos::to_lower(std::u32string(points.begin(), points.end()));
    std::string lower_utf8;
    for (char32_t c : lower) cos::append_utf8(lower_utf8, c);
    const bool afternoon = lower_utf8.find("pm") != std::string::npos || (!lower.empty() && lower.back() == U'p');
    const bool morning = lower_utf8.find("am") != std::string::npos;

    std::vector<std::uint32_t> numbers;
    std::optional<std::uint32_t> named_month;
    std::size_t i = 0;
    while (i < lower.size()) {
        if (!is_word_char(lower[i])) {
            ++i;
            continue;
        }
        // A token is either all ASCII digits or free of them, so 5Mar24 splits into 5, mar and 24.
        const bool digits = is_ascii_digit(lower[i]);
        std::size_t end = i;
        while (end < lower.size() && is_word_char(lower[end]) && is_ascii_digit(lower[end]) == digits) ++end;
        std::string token;
        for (std::size_t k = i; k < end; ++k) cos::append_utf8(token, lower[k]);
        if (digits) {
            std::uint32_t value = 0;
            auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
            if (ec == std::errc()) numbers.push_back(value);
        } else if (end - i >= 3) {
            // Three letters are enough to tell the months apart, and longer prefixes such as sept
            // match too. Other words are passed over without an error.
            for (std::size_t m = 0; m < kMonths.size(); ++m) {
                std::string name(kMonths[m]);
                name[0] = static_cast<char>(name[0] - 'A' + 'a');
                if (name.starts_with(token)) {
                    named_month = static_cast<std::uint32_t>(m + 1);
                    break;
                }
            }
        }
        i = end;
    }

    // Weekday names take no number from the text, so they leave the pattern first. dddd goes
    // before ddd, or a single d would remain and count as a day.
    const std::string fields_pattern = replace_all(replace_all(std::string(pattern), "dddd", " "), "ddd", " ");
    std::vector<Field> fields;
    for (char c : fields_pattern)
        if (auto f = field_of(c); f && (fields.empty() || fields.back() != *f)) fields.push_back(*f);

    DateTime out;
    std::size_t next = 0;
    auto take = [&]() -> std::optional<std::uint32_t> {
        if (next >= numbers.size()) return std::nullopt;
        return numbers[next++];
    };
    // With d-mmm-yy and 5-Mar-24 the numbers are 5 and 24: the day takes 5, the month comes from
    // its name and uses up no number, and the year takes 24. Missing time parts become 0, while a
    // missing date part fails.
    for (Field f : fields) {
        switch (f) {
            case Field::Hour: out.hour = take().value_or(0); break;
            case Field::Minute: out.minute = take().value_or(0); break;
            case Field::Second: out.second = take().value_or(0); break;
            case Field::Day: {
                auto v = take();
                if (!v) return std::nullopt;
                out.day = *v;
                break;
            }
            case Field::Year: {
                auto v = take();
                if (!v) return std::nullopt;
                std::uint32_t year = *v;
                // Two-digit years fall into 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
                if (year <= 49) year += 2000;
                else if (year <= 99) year += 1900;
                if (year > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
                out.year = static_cast<std::int32_t>(year);
                break;
            }
            case Field::Month: {
                if (named_month) {
                    out.month = *named_month;
                    break;
                }
                auto v = take();
                if (!v) return std::nullopt;
                out.month = *v;
                break;
            }
        }
    }
    // Numbers left over mean the text holds more than the pattern asks for, as 1/2/3 does for m/d.
    if (next != numbers.size()) return std::nullopt;
    if (afternoon && out.hour < 12) out.hour += 12;
    if (morning && out.hour == 12) out.hour = 0;
    // Pure time patterns skip this check, as they hold none of these letters. Otherwise day, month
    // and year are all tested, with DateTime's defaults standing in for parts the pattern lacks.
    // The month is tested first because the day limit depends on it.
    if (pattern.find_first_of("dmy") != std::string_view::npos) {
        if (out.month < 1 || out.month > 12) return std::nullopt;
        if (out.day < 1 || out.day > cos::days_in_month(out.year, out.month)) return std::nullopt;
    }
    if (out.hour > 23 || out.minute > 59 || out.second > 59) return std::nullopt;
    return out;
}

std::string format_date(const DateTime& date, std::string_view pattern) {
    std::string out;
    auto digits = [&](std::uint32_t v, std::size_t n) {
        // Only a run of exactly two letters pads with a zero.
        out += n == 2 ? fmt::format("{:02}", v) : fmt::format("{}", v);
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        switch (c) {
            case 'H': digits(date.hour, n); break;
            // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
            case 'h': digits(date.hour % 12 == 0 ? 12 : date.hour % 12, n); break;
            case 'M': digits(date.minute, n); break;
            case 's': digits(date.second, n); break;
            case 'd':
                if (n <= 2) digits(date.day, n);
                else out += n == 3 ? kWeekdays[weekday(date)].substr(0, 3) : kWeekdays[weekday(date)];
                break;
            case 'm':
                // A month outside 1..12 is printed as a number, which keeps it from indexing
                // kMonths.
                if (n <= 2 || date.month < 1 || date.month > 12) digits(date.month, n);
                else out += n == 3 ? kMonths[date.month - 1].substr(0, 3) : kMonths[date.month - 1];
                break;
            case 'y':
                // Adding 100 before the second modulo keeps negative years in 0..99: -1 prints as
                // 99.
                if (n <= 3) out += fmt::format("{:02}", ((std::int64_t{date.year} % 100) + 100) % 100);
                else out += fmt::format("{:04}", date.year);
                break;
            case 't':
                if (n == 2) out += date.hour < 12 ? "am" : "pm";
                else out += date.hour < 12 ? "a" : "p";
                break;
            default: out.append(n, c);
        }
        i += n;
    }
    return out;
}

}  // namespace qw::forms::af
