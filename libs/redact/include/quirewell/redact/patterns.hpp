// Finders of sensitive data in page text (telephone numbers, e-mail addresses, card numbers, US social
// security numbers, dates) and the search that runs one over a page's characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>


namespace qw::render {
struct CharRange;
struct PageText;
}  // namespace qw::render

namespace qw::redact::patterns {

enum class PatternKind : std::uint8_t { Phone = 0, Email = 1, CreditCard = 2, Ssn = 3, Date = 4 };

// Whether a match starts at `start`, and how many characters it takes.
struct Match {
    bool found = false;
    std::size_t length = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

using Finder = Match (*)(std::span<const char32_t> text, std::size_t start);

Match find_phone(std::span<const char32_t> text, std::size_t start);
Match find_email(std::span<const char32_t> text, std::size_t start);
Match find_card_number(std::span<const char32_t> text, std::size_t start);
Match find_ssn(std::span<const char32_t> text, std::size_t start);
Match find_date(std::span<const char32_t> text, std::size_t start);
// An English month name or its three-letter abbreviation, with a full stop after three letters.
Match month_at(std::span<const char32_t> text, std::size_t start);

bool is_email_symbol(char32_t c);

Finder finder(PatternKind kind);
// The kind by its argument name: "phone", "email", "credit-card", "ssn" or "date" (exact).
std::optional<PatternKind> kind_from_name(std::string_view name);
// "Phone Numbers", "Email Addresses", "Credit Cards", "Social Security Numbers", "Dates".
std::string_view label(PatternKind kind);

// Non-overlapping matches of the finder over a text, as ranges of its characters.
std::vector<render::CharRange> find_in(std::span<const char32_t> text, Finder finder);

}  // namespace qw::redact::patterns

namespace qw::redact {

// The finder's matches on a page, as ranges of the page's characters. White space counts as one
// space, and a line break or word gap puts a space between the characters around it.
std::vector<render::CharRange> find_pattern(const render::PageText& page, patterns::Finder finder);

}  // namespace qw::redact
