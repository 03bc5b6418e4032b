/*
 * Judges a dictionary by its own entries, following no reference, to tell action objects from
 * others that merely have an S entry.
 */
#include "objects.hpp"

#include "quirewell/preflight/pdfa.hpp"

namespace qw::preflight::detail {

std::optional<std::string_view> forbidden_action_type(const cos::Dictionary& dict) {
    const auto action = name_of(dict, "S");
    if (!action || !listed(FORBIDDEN_ACTIONS, *action)) return std::nullopt;
    const auto type = name_of(dict, "Type");
    // Both keys are required; one alone does not exempt an untyped dictionary.
    const bool structure_element = dict.contains_key("P") && dict.contains_key("K");
    if (type == "Action" || (!type && !structure_element)) return action;
    return std::nullopt;
}

}  // namespace qw::preflight::detail
