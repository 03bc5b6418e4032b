/*
 * Converts hidden-information categories to names and back by position in HIDDEN_INFO_CATEGORIES,
 * so the table's order has to follow the values of redact::HiddenCategory.
 */
#include "quirewell/automation/hidden_info.hpp"

#include <cstddef>

namespace qw::automation {

std::optional<redact::HiddenCategory> hidden_info_category(std::string_view name) {
    for (std::size_t i = 0; i < HIDDEN_INFO_CATEGORIES.size(); ++i)
        if (HIDDEN_INFO_CATEGORIES[i] == name) return static_cast<redact::HiddenCategory>(i);
    return std::nullopt;
}

std::string_view hidden_info_name(redact::HiddenCategory category) {
    const auto i = static_cast<std::size_t>(category);
    // A value beyond the table gives "unknown" instead of an out-of-range read.
    return i < HIDDEN_INFO_CATEGORIES.size() ? HIDDEN_INFO_CATEGORIES[i] : std::string_view("unknown");
}

}  // namespace qw::automation
