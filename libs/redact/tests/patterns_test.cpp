/*
 * Checks the finders that locate phone numbers, email addresses, card numbers, social security
 * numbers and dates, first on plain strings and then on a page's characters. Strings are decoded
 * to code points, searched, and the matched ranges turned back into UTF-8 for comparison. The page
 * test instead compares ranges directly, since there the positions must refer to the page's own
 * characters.
 */
#include <gtest/gtest.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/redact/patterns.hpp"
#include "quirewell/render/text.hpp"

namespace qw::redact::patterns {
namespace {

// Finders work on code points, so match positions count characters, not UTF-8 bytes.
std::u32string text_of(std::string_view utf8) {
    auto points = cos::utf8_codepoints(utf8);
    return {points.begin(), points.end()};
}

// Each case: a finder, a text, and the text of every match the search over it finds.
struct Case {
    PatternKind kind;
    std::string text;
    std::vector<std::string> matches;
};

std::vector<std::string> matches_of(PatternKind kind, const std::string& utf8) {
    const auto text = text_of(utf8);
    std::vector<std::string> out;
    for (const auto& r : find_in(text, finder(kind))) {
        std::string m;
        // The end of a range is exclusive.
        for (auto i = r.start; i < r.end; ++i) cos::append_utf8(m, text[i]);
        out.push_back(m);
    }
    return out;
}

TEST(Finders, MatchWhatTheyShouldAndNothingElse) {
    using enum PatternKind;
    // Near misses matter as much as matches. A card number must pass its check digit, so ending in
    // 1112 instead of 1111 fails. A date needs the same separator twice, while a social security
    // number may mix hyphen and space. A match may not be cut out of a longer run of digits, which
    // is why 2024/3/123 gives nothing.
    const Case cases[] = {
        {Phone, "call (555) 123-4567 now", {"(555) 123-4567"}},
        {Phone, "call +1 555 123 4567", {"+1 555 123 4567"}},
        {Phone, "5551234567", {}},
        {Phone, "(555) 123-4567)", {"(555) 123-4567"}},
        {Phone, "555-1234", {}},
        {Phone, "555-123-456789", {}},
        {Phone, "x555.123.4567", {}},
        {Email, "mail jane.doe+x@mail.example.com.", {"jane.doe+x@mail.example.com"}},
        {Email, "a@b.c a@b.c0 x@host", {}},
        {Email, ".joe@example.org", {}},
        {Email, "ab2joe@example.org", {"ab2joe@example.org"}},
        {CreditCard, "card 4111-1111-1111-1111 ok", {"4111-1111-1111-1111"}},
        {CreditCard, "card 4111-1111-1111-1112 ok", {}},
        {CreditCard, "41111111111111111111", {}},
        {CreditCard, "4111 1111 1111 1111", {"4111 1111 1111 1111"}},
        {Ssn, "ssn 123-45-6789", {"123-45-6789"}},
        {Ssn, "123 45-6789 and 123-45 6789", {"123 45-6789", "123-45 6789"}},
        {Ssn, "000-12-3456 666-12-3456 900-12-3456 999-12-3456", {}},
        {Ssn, "123-45-67890", {}},
        {Date, "on 2024-03-05.", {"2024-03-05"}},
        {Date, "March 5, 2024", {"March 5, 2024"}},
        {Date, "5 March 2024", {"5 March 2024"}},
        {Date, "Mar. 5 2024 and MAY. 1 2020", {"Mar. 5 2024", "MAY. 1 2020"}},
        {Date, "3/4/24 and 05.06.2024", {"3/4/24", "05.06.2024"}},
        {Date, "2024/3/5 and 2024/3/123", {"2024/3/5"}},
        {Date, "1.2.3.4", {}},
        {Date, "Sept 5 2024", {}},
        {Date, "March 2024", {}},
        {Date, "Marches 5 2024 Mayday 5 2024", {}},
        {Date, "2024-03/05 123-4-56", {}},
        {Date, " ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches_of(c.kind, c.text), c.matches) << label(c.kind) << ": " << c.text;
}

TEST(Finders, MonthNames) {
    // The length includes a period after an abbreviation, and 0 stands for no match. A digit may
    // follow the name directly, as in "May5", but a letter may not: "Mayo" fails, and so does
    // "Sept", where "Sep" runs on into a "t".
    const std::pair<std::string, std::size_t> cases[] = {
        {"january", 7}, {"Jan", 3}, {"Jan.", 4}, {"MAY.", 4}, {"May5", 3}, {"Mayo", 0}, {"Sept", 0}, {"Dec 1", 3},
    };
    for (const auto& [text, length] : cases) {
        const auto chars = text_of(text);
        const auto m = month_at(chars, 0);
        // The length is read only when a month was found.
        EXPECT_EQ(m.found ? m.length : 0, length) << text;
    }
    // The whole text is passed with a start index so that the finder can look back: the "x" before
    // index 1 rules the month out.
    const auto after_letter = text_of("xMarch");
    EXPECT_FALSE(month_at(after_letter, 1).found);
}

TEST(Finders, Labels) {
    EXPECT_EQ(label(PatternKind::Phone), "Phone Numbers");
    EXPECT_EQ(label(PatternKind::Email), "Email Addresses");
    EXPECT_EQ(label(PatternKind::CreditCard), "Credit Cards");
    EXPECT_EQ(label(PatternKind::Ssn), "Social Security Numbers");
    EXPECT_EQ(label(PatternKind::Date), "Dates");
    for (char c : std::string("._%+-")) EXPECT_TRUE(is_email_symbol(static_cast<char32_t>(c)));
    // The "@" divides the name from the host, so it must not count as part of either.
    EXPECT_FALSE(is_email_symbol(U'@'));
}

TEST(Finders, PageSearchJoinsLinesAndGapsWithOneSpace) {
    render::PageText page;
    // The three lists run in parallel, one entry per character, so they have to grow together.
    auto add = [&](std::string_view s, std::uint32_t line, bool gap) {
        page.characters.push_back({std::string(s)});
        page.line_ids.push_back(line);
        page.gap_flags.push_back(gap);
    };
    // "Due 2024-03-05" on line 0, "5" "March" split over a gap and a line break, then "2024".
    for (char c : std::string("Due")) add(std::string(1, c), 0, false);
    // Only the first character of a word carries the gap flag, which marks space before it.
    bool first = true;
    for (char c : std::string("2024-03-05")) {
        add(std::string(1, c), 0, first);
        first = false;
    }
    // The line change alone has to separate this "5" from the date before it; run together they
    // would read "2024-03-055", which is no date.
    add("5", 1, false);
    first = true;
    for (char c : std::string("March")) {
        add(std::string(1, c), 1, first);
        first = false;
    }
    for (char c : std::string("2024")) add(std::string(1, c), 2, false);
    // The search sees "Due 2024-03-05 5 March 2024", though the page holds none of those spaces as
    // characters.
    const auto ranges = find_pattern(page, find_date);
    // Stops the test here on a wrong count, as the lines below index both ranges.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (render::CharRange{3, 13}));
    // In the joined text this match covers 15 to 27; without the four added spaces it is
    // characters 13 to 23 of the page.
    EXPECT_EQ(ranges[1], (render::CharRange{13, 23}));
}

}  // namespace
}  // namespace qw::redact::patterns
