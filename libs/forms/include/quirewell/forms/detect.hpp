// Proposing fields for a flat form: the boxes and horizontal rules a page paints, and text fields and
// check boxes placed on fill-in lines, underscore runs and boxes, named after the words beside them.
// Everything is in page space, y up. Nothing here changes the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::forms {

using PageRect = content::Rect;  // x0 <= x1, y0 <= y1

struct FormRules {
    std::vector<PageRect> boxes;  // painted rectangles that are not thin
    std::vector<PageRect> rules;  // horizontal rules, y0 == y1
    friend bool operator==(const FormRules&, const FormRules&) = default;
};

// One word of the page's text; underscore runs printed as blanks come as words of their own.
struct Word {
    std::string text;
    PageRect rect;
};

enum class CandidateKind : std::uint8_t { Text = 0, CheckBox = 1 };

struct FieldCandidate {
    std::string name;
    PageRect rect;
    CandidateKind kind = CandidateKind::Text;
    friend bool operator==(const FieldCandidate&, const FieldCandidate&) = default;
};

// The page's content streams decoded and joined, each followed by a line feed, with at most `limit`
// decoded bytes in all: a stream that would pass what is left contributes only its line feed.
std::vector<std::uint8_t> joined_page_content(const cos::Document& document, const cos::Dictionary& page,
                                              std::uint64_t limit = cos::kMaxDecodedStream);

// The rectangles and rules the page's content paints; never fails.
FormRules find_form_rules(const cos::Document& document, std::size_t page);
// The same for a page dictionary already listed (the page tree is then not walked again).
FormRules find_form_rules(const cos::Document& document, const cos::Dictionary& page);

// Field names in use, for naming the candidates of many pages one page after another.
class FieldNames {
public:
    FieldNames() = default;
    explicit FieldNames(std::span<const std::string> names) : names_(names.begin(), names.end()) {}
    // `base` when `bare` and free, else `base` with the smallest number from 2 (from 1 when not
    // `bare`) that is free; the name returned is in use from then on.
    std::string take(const std::string& base, bool bare);

private:
    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, std::uint64_t> numbered_;  // base -> its highest number taken
};

// Candidates in reading order, named uniquely against `names_in_use`.
std::vector<FieldCandidate> detect_fields(std::span<const Word> words, const FormRules& rules,
                                          std::span<const PageRect> widgets, std::span<const std::string> names_in_use);
// The same, against `names`, which then holds the candidates' names too.
std::vector<FieldCandidate> detect_fields(std::span<const Word> words, const FormRules& rules,
                                          std::span<const PageRect> widgets, FieldNames& names);

// The name the labels beside the rectangle suggest, or "".
std::string find_label(std::span<const Word> labels, const PageRect& rect, CandidateKind kind);

// Letters, digits, "-" and "/" kept, words joined by single spaces, at most 40 characters.
std::string field_name_from_label(std::string_view text);

// Appends the candidate (its name still to be made unique) unless it overlaps a widget or an earlier candidate.
void add_candidate(std::span<const PageRect> widgets, CandidateKind kind, const PageRect& rect, std::string name,
                   std::vector<FieldCandidate>& candidates);

}  // namespace qw::forms
