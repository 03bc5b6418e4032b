/*
 * Translates hidden-content categories to their keys and labels and back, through one table
 * indexed by the enum's numeric value.
 */
#include <array>

#include "quirewell/redact/sanitize.hpp"

namespace qw::redact {

namespace {

// Position carries the meaning: row 4 belongs to HiddenText = 4, so reordering rows or enum values
// separately would mislabel categories.
struct CategoryName {
    std::string_view key;
    std::string_view label;
};

// In category order.
constexpr std::array<CategoryName, kHiddenCategoryCount> kCategoryNames{{
    {"metadata", "Metadata"},
    {"attachments", "File attachments"},
    {"comments", "Comments and markups"},
    {"form-fields", "Form fields"},
    {"hidden-text", "Hidden text"},
    {"hidden-layers", "Hidden layers"},
    {"bookmarks", "Bookmarks"},
    {"links-actions-scripts", "Links, actions and JavaScripts"},
    {"private-data", "Private data of other applications"},
}};

}  // namespace

// A value outside the enum, such as 9, gives an empty view instead of reading past the table.
std::string_view category_key(HiddenCategory category) {
    const auto i = static_cast<std::size_t>(category);
    return i < kCategoryNames.size() ? kCategoryNames[i].key : std::string_view{};
}

std::string_view category_label(HiddenCategory category) {
    const auto i = static_cast<std::size_t>(category);
    return i < kCategoryNames.size() ? kCategoryNames[i].label : std::string_view{};
}

// The match is case-sensitive, so "Metadata" finds nothing.
std::optional<HiddenCategory> category_from_key(std::string_view key) {
    for (std::size_t i = 0; i < kCategoryNames.size(); ++i)
        if (kCategoryNames[i].key == key) return static_cast<HiddenCategory>(i);
    return std::nullopt;
}

}  // namespace qw::redact
