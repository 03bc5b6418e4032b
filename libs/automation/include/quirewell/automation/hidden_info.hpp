// The names by which tools read and print the categories of hidden information.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "quirewell/redact/sanitize.hpp"

namespace qw::automation {

// By category number.
inline constexpr std::array<std::string_view, redact::kHiddenCategoryCount> HIDDEN_INFO_CATEGORIES{
    "metadata",    "attachments",   "comments",  "form-fields",         "hidden-text",
    "hidden-layers", "bookmarks", "links-actions-scripts", "private-data"};

// The category of an exact (case-sensitive) name.
std::optional<redact::HiddenCategory> hidden_info_category(std::string_view name);

// The name of a category.
std::string_view hidden_info_name(redact::HiddenCategory category);

}  // namespace qw::automation
