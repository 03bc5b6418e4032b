/*
 * Finds phone numbers, e-mail addresses, card numbers, social security numbers and dates in page
 * text. Each finder tests one start position and reports the length of a match there, and find_in
 * moves a finder along the text. find_pattern first flattens a page into code points, with spaces
 * put in at line breaks and gaps, and afterwards maps the matches back to page characters. Finders
 * look at the character before the start, so they need the whole text and a position, not a
 * cut-off tail.
 */
#include "quirewell/redact/patterns.hpp"

#include <array>
#include <string>
#include <utility>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/text.hpp"

namespace qw::redact::patterns {

namespace {

constexpr std::size_t kPhoneWindow = 20;  // characters scanned after a leading plus sign
constexpr std::size_t kCardWindow = 23;   // 19 digits with four separators
constexpr std::size_t kMonthWindow = 10;  // longer than "september" plus the character after it

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
bool is_ascii_alnum(char32_t c) { return is_digit(c) || is_ascii_letter(c); }
// No letter lies between the ASCII ones and U+00AA, so the Unicode lookup is skipped below it. The
// 0xB2 bound in is_alnum does the same for number characters, the first being superscript two.
bool is_alpha(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && cos::is_alphabetic(c)); }
bool is_alnum(char32_t c) { return is_digit(c) || is_alpha(c) || (c >= 0xB2 && cos::is_number_category(c)); }

// The character at i, or none past the end; a missing character passes every test on it.
template <typename Test>
bool at_is(std::span<const char32_t> text, std::size_t i, Test test) {
    return i < text.size() && test(text[i]);
}

// False at the start of the text, so the beginning counts as a boundary. The test is a plain
// function pointer, so a lambda passed here cannot capture.
bool before_is(std::span<const char32_t> text, std::size_t start, bool (*test)(char32_t)) {
    return start > 0 && start - 1 < text.size() && test(text[start - 1]);
}

std::size_t digit_run(std::span<const char32_t> text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - from;
}

std::size_t skip_spaces(std::span<const char32_t> text, std::size_t i) {
    while (i < text.size() && text[i] == U' ') ++i;
    return i;
}

// Four digits not followed by a fifth: the position after them.
std::optional<std::size_t> year_at(std::span<const char32_t> text, std::size_t i) {
    if (digit_run(text, i) != 4) return std::nullopt;
    return i + 4;
}

constexpr std::array<std::u32string_view, 12> kMonths{U"january", U"february", U"march",     U"april",
                                                      U"may",     U"june",     U"july",      U"august",
                                                      U"september", U"october", U"november", U"december"};

}  // namespace

bool is_email_symbol(char32_t c) { return c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-'; }

Match find_phone(std::span<const char32_t> text, std::size_t start) {
    if (start >= text.size()) return {};
    const char32_t first = text[start];
    const bool opener = first == U'+' || first == U'(';
    if (!is_digit(first) && !(opener && at_is(text, start + 1, is_digit))) return {};
    // Refuses a start inside a word or a longer number. The plus test stops a number that was
    // refused at its plus sign from being tried again at the digit after it.
    if (before_is(text, start, is_alnum) || before_is(text, start, [](char32_t c) { return c == U'+'; })) return {};
    const std::size_t body = first == U'+' ? start + 1 : start;
    const std::size_t limit = std::min(text.size(), body + kPhoneWindow);
    std::size_t end = body;
    while (end < limit) {
        const char32_t c = text[end];
        // Parentheses are taken freely, but a space, hyphen or dot only directly before a digit,
        // so a dot that ends a sentence stops the scan.
        if (is_digit(c) || c == U'(' || c == U')') {
            ++end;
        } else if ((c == U' ' || c == U'-' || c == U'.') && at_is(text, end + 1, is_digit)) {
            ++end;
        } else {
            break;
        }
    }
    while (end > body && !is_digit(text[end - 1])) --end;
    std::size_t digits = 0;
    for (std::size_t i = body; i < end; ++i) digits += is_digit(text[i]) ? 1 : 0;
    // A plain run of ten digits is refused: something other than a digit must lie within the
    // number. "(555) 123-4567" has 10 digits in 14 characters and passes. A leading plus lies
    // before body and does not count as a separator.
    const bool separated = digits < end - body;
    if ((digits != 10 && digits != 11) || !separated || at_is(text, end, is_digit)) return {};
    return {true, end - start};
}

Match find_email(std::span<const char32_t> text, std::size_t start) {
    if (!at_is(text, start, is_ascii_alnum)) return {};
    // A start in the middle of a local part is refused, so the tail of a longer address is not
    // reported as a match.
    if (before_is(text, start, is_ascii_alnum) || before_is(text, start, is_email_symbol)) return {};
    std::size_t i = start;
    while (i < text.size() && (is_ascii_alnum(text[i]) || is_email_symbol(text[i]))) ++i;
    if (i >= text.size() || text[i] != U'@') return {};
    const std::size_t domain = i + 1;
    std::size_t end = domain;
    std::size_t last_dot = text.size();
    while (end < text.size()) {
        const char32_t c = text[end];
        if (is_ascii_alnum(c) || c == U'-') {
            ++end;
        } else if (c == U'.' && at_is(text, end + 1, is_ascii_alnum)) {
            last_dot = end;
            ++end;
        } else {
            break;
        }
    }
    if (last_dot == text.size()) return {};
    if (end - (last_dot + 1) < 2) return {};
    for (std::size_t k = last_dot + 1; k < end; ++k)
        if (!is_ascii_letter(text[k])) return {};
    return {true, end - start};
}

Match find_card_number(std::span<const char32_t> text, std::size_t start) {
    if (!at_is(text, start, is_digit) || before_is(text, start, is_digit)) return {};
    const std::size_t limit = std::min(text.size(), start + kCardWindow);
    std::size_t end = start;
    while (end < limit) {
        const char32_t c = text[end];
        if (is_digit(c)) {
            ++end;
        } else if ((c == U' ' || c == U'-') && at_is(text, end + 1, is_digit)) {
            ++end;
        } else {
            break;
        }
    }
    while (end > start && !is_digit(text[end - 1])) --end;
    std::vector<int> digits;
    for (std::size_t i = start; i < end; ++i)
        if (is_digit(text[i])) digits.push_back(static_cast<int>(text[i] - U'0'));
    if (digits.size() < 13 || digits.size() > 19 || at_is(text, end, is_digit)) return {};
    // Luhn check: from the right, every second digit is doubled, and a result above 9 loses 9,
    // which equals adding its two digits: 7 gives 14, then 5. The sum must be a multiple of ten.
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it;
        if (doubled) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    if (sum % 10 != 0) return {};
    return {true, end - start};
}

Match find_ssn(std::span<const char32_t> text, std::size_t start) {
    constexpr std::size_t kLength = 11;
    if (before_is(text, start, is_digit)) return {};
    // The comparison with the size comes first because the subtraction is unsigned and would wrap
    // for a start past the end. Together they let the loop read eleven characters without further
    // checks.
    if (start >= text.size() || text.size() - start < kLength) return {};
    static constexpr std::string_view kShape = "ddd-dd-dddd";
    for (std::size_t k = 0; k < kLength; ++k) {
        const char32_t c = text[start + k];
        const bool ok = kShape[k] == 'd' ? is_digit(c) : (c == U'-' || c == U' ');
        if (!ok) return {};
    }
    if (at_is(text, start + kLength, is_digit)) return {};
    // Area numbers 000, 666 and those from 900 up are refused; 660 passes because its digits
    // differ.
    const char32_t a = text[start], b = text[start + 1], c = text[start + 2];
    if (a == U'9') return {};
    if (a == b && b == c && (a == U'0' || a == U'6')) return {};
    return {true, kLength};
}

Match month_at(std::span<const char32_t> text, std::size_t start) {
    if (start >= text.size() || before_is(text, start, is_alnum)) return {};
    // Only ASCII letters lower-case to the initial of a month name: skip the case mapping for others.
    if (const char32_t first = text[start]; first < 0x80) {
        const char32_t lower = first >= U'A' && first <= U'Z' ? first + 32 : first;
        if (std::u32string_view(U"jfmasond").find(lower) == std::u32string_view::npos) return {};
    }
    const std::size_t take = std::min(kMonthWindow, text.size() - start);
    const std::u32string lower = cos::to_lower(std::u32string_view(text.data() + start, take));
    const std::u32string_view view = lower;
    std::size_t length = 0;
    for (const auto month : kMonths) {
        // The character after the name must not be a letter, so "mayor" is not May and "marching"
        // fails both the full and the short form. The window is longer than the names, so a
        // missing next character means the text has ended.
        if (view.starts_with(month) && !(view.size() > month.size() && is_alpha(view[month.size()]))) {
            length = month.size();
            break;
        }
        if (view.starts_with(month.substr(0, 3)) && !(view.size() > 3 && is_alpha(view[3]))) {
            length = 3;
            break;
        }
    }
    if (length == 0) return {};
    // The dot of "Jan." joins the match, so that the caller looks for the day or year after it.
    if (length == 3 && at_is(text, start + 3, [](char32_t c) { return c == U'.'; })) length = 4;
    return {true, length};
}

Match find_date(std::span<const char32_t> text, std::size_t start) {
    if (start >= text.size() || before_is(text, start, is_alnum)) return {};
    // Month name or day, spaces, the year: the end of the match.
    auto named_year = [&](std::size_t at) -> Match {
        auto year = year_at(text, skip_spaces(text, at));
        if (!year) return {};
        return {true, *year - start};
    };
    if (!is_digit(text[start])) {
        // Month first, as in "March 5, 2024", which gives a length of 13. The day is required:
        // "March 2024" is refused because its digit run is four long.
        const Match month = month_at(text, start);
        if (!month.found) return {};
        std::size_t i = skip_spaces(text, start + month.length);
        const std::size_t day = digit_run(text, i);
        if (day < 1 || day > 2) return {};
        i += day;
        if (at_is(text, i, [](char32_t c) { return c == U','; })) ++i;
        return named_year(i);
    }
    const std::size_t d = digit_run(text, start);
    if (d > 4) return {};
    // Numeric form, with the same separator twice. "2024-03-15" has runs of 4, 2 and 2 and gives
    // length 10; "3/5/24" gives 6. The runs are judged by their digit counts, not by their values.
    const auto numeric = [&]() -> Match {
        std::size_t i = start + d;
        if (!at_is(text, i, [](char32_t c) { return c == U'-' || c == U'.' || c == U'/'; })) return {};
        const char32_t separator = text[i++];
        const std::size_t second = digit_run(text, i);
        if (second < 1 || second > 2) return {};
        i += second;
        if (!at_is(text, i, [&](char32_t c) { return c == separator; })) return {};
        ++i;
        const std::size_t last = digit_run(text, i);
        const bool fits = d == 4 ? (last >= 1 && last <= 2) : (last >= 2 && last <= 4);
        if (!fits || d == 3) return {};
        return {true, d + second + last + 2};
    }();
    if (numeric.found) return numeric;
    // Day first, as in "15 March 2024": one or two digits, then at least one space before the
    // month.
    if (d > 2) return {};
    std::size_t i = start + d;
    if (!at_is(text, i, [](char32_t c) { return c == U' '; })) return {};
    i = skip_spaces(text, i);
    const Match month = month_at(text, i);
    if (!month.found) return {};
    return named_year(i + month.length);
}

Finder finder(PatternKind kind) {
    switch (kind) {
    case PatternKind::Phone: return find_phone;
    case PatternKind::Email: return find_email;
    case PatternKind::CreditCard: return find_card_number;
    case PatternKind::Ssn: return find_ssn;
    case PatternKind::Date: return find_date;
    }
    return find_phone;
}

// The comparison is exact, so "Email" with a capital yields none.
std::optional<PatternKind> kind_from_name(std::string_view name) {
    constexpr std::pair<std::string_view, PatternKind> kNames[] = {
        {"phone", PatternKind::Phone}, {"email", PatternKind::Email}, {"credit-card", PatternKind::CreditCard},
        {"ssn", PatternKind::Ssn},     {"date", PatternKind::Date},
    };
    for (const auto& [key, kind] : kNames)
        if (key == name) return kind;
    return std::nullopt;
}

std::string_view label(PatternKind kind) {
    switch (kind) {
    case PatternKind::Phone: return "Phone Numbers";
    case PatternKind::Email: return "Email Addresses";
    case PatternKind::CreditCard: return "Credit Cards";
    case PatternKind::Ssn: return "Social Security Numbers";
    case PatternKind::Date: return "Dates";
    }
    return {};
}

std::vector<render::CharRange> find_in(std::span<const char32_t> text, Finder finder) {
    std::vector<render::CharRange> out;
    std::size_t position = 0;
    while (position < text.size()) {
        const Match m = finder(text, position);
        // A zero-length match is treated as none, since position would otherwise stay put and the
        // loop would never end.
        if (m.found && m.length > 0) {
            const std::size_t end = std::min(text.size(), position + m.length);
            out.push_back({position, end});
            // Resuming at the end keeps the ranges in ascending order and free of overlap.
            position = end;
        } else {
            ++position;
        }
    }
    return out;
}

}  // namespace qw::redact::patterns

namespace qw::redact {

std::vector<render::CharRange> find_pattern(const render::PageText& page, patterns::Finder finder) {
    std::vector<char32_t> text;
    // For each listed character, the page character it came from; an inserted space takes the
    // index of the character after it and is marked so that a range ending on it stops before that.
    std::vector<std::uint64_t> origin;
    std::vector<bool> inserted;
    for (std::size_t i = 0; i < page.characters.size(); ++i) {
        const bool new_line = i > 0 && i < page.line_ids.size() && page.line_ids[i] != page.line_ids[i - 1];
        const bool gap = i < page.gap_flags.size() && page.gap_flags[i];
        // Without this space, words on two lines or across a gap would run together: "555" above
        // "123-4567" becomes "555 123-4567". An existing space is not doubled.
        if ((new_line || gap) && !text.empty() && text.back() != U' ') {
            text.push_back(U' ');
            origin.push_back(i);
            inserted.push_back(true);
        }
        // One page character may hold several code points, as a ligature can; all share its index,
        // so a match on part of it covers the whole character. White space becomes a plain space
        // because the finders test only for that.
        for (char32_t c : cos::utf8_codepoints(page.characters[i].text)) {
            text.push_back(cos::is_white_space(c) ? U' ' : c);
            origin.push_back(i);
            inserted.push_back(false);
        }
    }
    std::vector<render::CharRange> out;
    for (const auto& range : patterns::find_in(text, finder)) {
        const std::size_t last = range.end - 1;
        // With characters 0 to 2, an inserted space and characters 3 to 5, origin holds 0 1 2 3 3
        // 4 5. A match over all of it ends at 6; one whose last element is the inserted space ends
        // at 3.
        const std::uint64_t end = inserted[last] ? origin[last] : origin[last] + 1;
        out.push_back({origin[range.start], std::max(end, origin[range.start])});
    }
    return out;
}

}  // namespace qw::redact
