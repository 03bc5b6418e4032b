// The accessibility checker: 32 rules over a loaded document, and its HTML report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"

namespace qw::a11y {

enum class RuleStatus : std::uint8_t { Passed = 0, Failed = 1, Manual = 2, Skipped = 3 };
enum class Category : std::uint8_t { Document, PageContent, Forms, AlternateText, Tables, Lists, Headings };

constexpr std::size_t RULE_COUNT = 32;

struct Rule {
    std::string_view id;  // the word arguments and results use, e.g. "tagged-pdf"
    Category category;
    std::string_view name;
    std::string_view description;
    std::string_view help;
};

extern const std::array<Rule, RULE_COUNT> RULES;

std::string_view status_label(RuleStatus status);
std::string_view status_class(RuleStatus status);
std::string_view category_label(Category category);
// "document", "page_content", "forms", "alternate_text", "tables", "lists" or "headings".
std::string_view category_id(Category category);

// The rule or category an id names, compared exactly; none for anything else.
std::optional<std::uint8_t> rule_from_id(std::string_view id);
std::optional<Category> category_from_id(std::string_view id);

struct Finding {
    std::optional<std::size_t> page;
    std::string text;
    friend bool operator==(const Finding&, const Finding&) = default;
};

struct RuleResult {
    std::vector<Finding> findings;
    RuleStatus status = RuleStatus::Skipped;
    std::uint8_t rule = 0;
};

using Report = std::vector<RuleResult>;

struct CheckOptions {
    std::optional<std::vector<std::size_t>> pages;  // absent: every page
    std::set<std::uint8_t> rules;
};

// Never fails; always 32 results in rule order.
Report check(const cos::Document& document, const CheckOptions& options);

// Every rule but the colour contrast one, all pages.
CheckOptions default_checks();

std::string html_escape(std::string_view text);
std::string report_html(const Report& report, std::string_view file_name, std::string_view date);

// A String entry decoded as text and trimmed; none when missing, ill-typed or blank.
std::optional<std::string> text_entry(const cos::Document& document, const cos::Dictionary& dict,
                                      cos::BytesView key);
bool has_text_entry(const cos::Dictionary& dict, const cos::Document& document, cos::BytesView key);

// The accumulated result of scanning page content.
struct PageScan {
    std::map<std::size_t, std::uint64_t> untagged;
    std::map<std::size_t, std::set<cos::ObjectId>> fonts;
    bool has_text = false;
    bool has_image = false;
};

}  // namespace qw::a11y
