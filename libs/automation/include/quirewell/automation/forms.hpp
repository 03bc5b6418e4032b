// Form tools: the field report, adding fields, their properties, values, tab order and form data
// files; in `a11y`, field detection, merging form data, and field actions and scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/automation/arguments.hpp"
#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/forms/appearance.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::automation::forms {

// ---- the field report ----

Result<json> form_fields(Server& server, const json& args);
// One field as the report writes it.
json field_json(const engine::OpenDocument& document, const qw::forms::FormField& field);

// ---- adding ----

Result<json> form_add_field(Server& server, const json& args);
// "options" as a list of texts; absent or null: none.
Result<std::vector<std::string>> options_arg(const json& args);
// The field that "group" names exactly, when there is one.
std::optional<std::string> radio_group_field(const json& args, const engine::OpenDocument& document);

// ---- properties ----

Result<json> form_set_props(Server& server, const json& args);
// "check", "circle", ... in any ASCII case.
std::optional<qw::forms::appearance::CheckStyle> parse_check_style(std::string_view text);

// The structured property arguments; each is called only for a present, non-null value.
// None from parse_format, parse_validate and parse_calculate means "remove".
Result<std::optional<qw::forms::af::NativeFormat>> parse_format(const json& value);
Result<std::optional<qw::forms::af::RangeCheck>> parse_validate(const json& value);
Result<std::optional<qw::forms::af::Calculation>> parse_calculate(const json& value);
Result<qw::forms::FieldAppearance> parse_appearance(const json& value, const qw::forms::FieldAppearance& current);

// A colour member of the appearance object: absent, "none" or a colour.
struct AppearanceColour {
    enum class Kind { Absent, None, Colour };
    Kind kind = Kind::Absent;
    Rgb colour{};
    friend bool operator==(const AppearanceColour&, const AppearanceColour&) = default;
};
Result<AppearanceColour> appearance_colour(const json& object, std::string_view key);
// The member's text when it is a string.
std::optional<std::string> object_str(const json& object, std::string_view key);

// ---- values ----

Result<json> form_fill(Server& server, const json& args);
Result<json> form_reset(Server& server, const json& args);
Result<json> form_delete_field(Server& server, const json& args);
// The value a fill gives a field of that kind, or the refusal naming the field.
Result<qw::forms::FieldValue> fill_value(std::string_view field, qw::forms::FieldKind kind, const json& value);

// ---- tab order ----

Result<json> form_tab_order(Server& server, const json& args);
// The names of the document's fields in tab order.
Result<json> tab_order_json(Server& server, const json& args);

// ---- form data files ----

Result<json> doc_export_data(Server& server, const json& args);
Result<json> doc_import_data(Server& server, const json& args);

}  // namespace qw::automation::forms

namespace qw::automation::a11y {

Result<json> form_merge_data(Server& server, const json& args);
Result<json> form_detect_fields(Server& server, const json& args);
Result<json> form_actions(Server& server, const json& args);
Result<json> form_set_actions(Server& server, const json& args);
Result<json> form_set_script(Server& server, const json& args);

// The string elements of an array, in order; anything else gives none.
std::vector<std::string> string_list(const json& value);

}  // namespace qw::automation::a11y
