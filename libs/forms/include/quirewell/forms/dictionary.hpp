// Small object services of the form operations: patches of one entry of one object, value readers,
// action builders, page and action readers, and name and value lookups over the model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

// ---- patches: copy the object, change one entry, store it; a non-dictionary fails ----

// The common steps: a copy of the object's dictionary (a stream keeps its data) is changed and
// stored under the id; an object that is not a dictionary is refused and nothing is stored.
Result<void> patch(cos::Document& document, cos::ObjectId id, const std::function<void(cos::Dictionary&)>& change);

// A non-empty text sets /V, the empty text removes it; /RV goes in both cases.
Result<void> store_text_value(cos::Document& document, cos::ObjectId field, std::string_view text);
// /Annots becomes a direct array, [] when there are no items.
Result<void> set_page_annots(cos::Document& document, cos::ObjectId page, std::vector<cos::Object> items);
Result<void> remove_page_tabs(cos::Document& document, cos::ObjectId page);
Result<void> set_page_annots_replacing(cos::Document& document, cos::ObjectId page,
                                       std::vector<cos::Object> items, cos::ObjectId old_id, cos::ObjectId new_id);
Result<void> set_parent(cos::Document& document, std::uint32_t number, cos::ObjectId parent);
Result<void> append_kid(cos::Document& document, cos::ObjectId parent, std::uint32_t kid_number);
Result<void> set_appearance_dictionary(cos::Document& document, std::uint32_t number, cos::Dictionary entries);
Result<void> set_partial_name(cos::Document& document, std::uint32_t number, std::string_view text);
Result<void> rename_field(cos::Document& document, cos::ObjectId field, std::string_view text);
// Four Reals in the order given.
Result<void> set_rect(cos::Document& document, cos::ObjectId widget, std::array<double, 4> rect);
// An empty list removes /CO.
Result<void> set_calculation_order(cos::Document& document, cos::ObjectId form, std::vector<cos::Object> items);
// No entries remove /AA.
Result<void> set_additional_actions(cos::Document& document, cos::ObjectId id, cos::Dictionary entries);
// Only where /DA exists; the copy is stored either way.
Result<void> replace_da(cos::Document& document, cos::ObjectId field, std::string_view bytes);
// Drops every reference to `target` from the array under `key` (missing or not an array: []).
Result<void> remove_reference(cos::Document& document, std::uint32_t number, std::uint16_t generation,
                              std::string_view key, cos::ObjectId target);

// ---- value readers; none fails ----

// Resolved; a text string decoded, a name as UTF-8.
std::optional<std::string> text_of(const cos::Document& document, const cos::Object& value);
// Resolved; only a string gives a text.
std::optional<std::string> string_text(const cos::Document& document, const cos::Object& value);
std::optional<std::vector<cos::Object>> array_items(const cos::Object& resolved);
std::optional<std::int64_t> integer_of(const cos::Document& document, const cos::Object& value);
std::optional<cos::Object> annots_entry(const cos::Dictionary& entries);
std::optional<cos::Object> aa_entry(const cos::Dictionary& entries);
std::optional<cos::Object> co_entry(const cos::Dictionary& entries);

// ---- builders ----

// << /S /JavaScript /JS (bytes) >>, the bytes unchanged.
cos::Dictionary javascript_action(std::string_view script_bytes);
// The same with /JS as a text string, added as a new object.
cos::ObjectId add_javascript_action(cos::Document& document, std::string_view script);
inline constexpr std::string_view default_da = "/Helv 0 Tf 0 g";

// ---- pages and actions ----

// The page objects in order; empty when there is no page tree.
std::vector<cos::ObjectId> page_ids(const cos::Document& document);
// The /JS text of an action dictionary (string or stream); none otherwise.
std::optional<std::string> action_script(const cos::Document& document, const cos::Object& action);
// The texts of a /Fields or /T value: a string, or the strings of an array (references to fields
// give nothing).
std::vector<std::string> action_field_names(const cos::Document& document, const cos::Object& value);

// ---- names and values over the model ----

// base + number when no field is named so and none lies below it.
std::optional<std::string> free_field_name(std::span<const FormField> fields, std::string_view base,
                                           std::uint64_t number);
// The first value of every field named `name` or below it, in model order.
std::vector<std::string> field_values_by_name(std::span<const FormField> fields, std::string_view name);

}  // namespace qw::forms
