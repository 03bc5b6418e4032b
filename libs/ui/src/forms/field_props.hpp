// The form field properties dialog: its record, its tabs and their rules as pure functions, the
// frame and bodies drawn by the dialog host, opening and confirming.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/forms/model.hpp"
#include "core/property_edits.hpp"
#include "widgets/theme.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}
namespace qw::engine {
class OpenDocument;
}
namespace qw::ui::prepare {

enum FieldTab : std::uint8_t { General = 0, Appearance, Position, Options, Format, Validate, Calculate, Actions };
inline constexpr std::array<std::string_view, 8> kFieldTabLabels{"General", "Appearance", "Position", "Options",
                                                                  "Format",  "Validate",   "Calculate", "Actions"};

// "Text Field Properties", "Dropdown Properties", ...
std::string_view field_props_title(forms::FieldKind kind);
// The tabs the kind shows, in order.
std::span<const std::uint8_t> field_props_tabs(forms::FieldKind kind);
// Locked at opening and still locked: the body is dimmed.
bool field_props_disabled(const FieldPropsState& state);
// The name the field has after a rename to `name` (trimmed), keeping the parents of `full_name`.
std::string renamed_full_name(std::string_view full_name, std::string_view name);

// ---- appearance ----
std::string_view line_thickness_label(double width);  // Thin, Medium or Thick
std::string_view alignment_label(std::int64_t alignment);  // clamped to Left..Right

// ---- options ----
// The box shows (bit set) xor inverted; a change clears the bit when the new state equals inverted.
bool flag_shown(std::uint32_t flags, std::uint32_t mask, bool inverted);
void set_flag_shown(std::uint32_t& flags, std::uint32_t mask, bool inverted, bool shown);
// While Comb is set: no multi-line, a limit (10 for none), no Password or file selection.
void force_comb(FieldPropsState& state);
// Trims `new_item`; a non-empty result is appended and `new_item` emptied. True when added.
bool add_item(std::vector<std::string>& items, std::string& new_item);
// The item list's requests of one frame: delete row i, then move row j up one place.
void carry_out_item_requests(std::vector<std::string>& items, std::optional<std::size_t> remove,
                             std::optional<std::size_t> up);
// A checked name is appended; an unchecked one is removed wherever it is.
void pick_field(std::vector<std::string>& picked, const std::string& name, bool checked);
// "Check box is checked by default": a non-empty default equal to the export value.
bool checked_by_default(const FieldPropsState& state);

// ---- format ----
inline constexpr std::array<std::string_view, 6> kFormatCategories{"None", "Number", "Percentage",
                                                                   "Date", "Time",   "Special"};
std::uint8_t format_category(const std::optional<forms::af::NativeFormat>& format);
// The starting value of a category; none for "None".
std::optional<forms::af::NativeFormat> category_start(std::uint8_t category);
// Picking a category: another one replaces the format by its start; the same one keeps it.
void choose_category(std::optional<forms::af::NativeFormat>& format, std::uint8_t category);
// The special list's entry: 0..3 the kinds, 4 "Arbitrary Mask"; a mask shows 4.
std::uint8_t special_choice(const forms::af::NativeFormat& format);
void choose_special(std::optional<forms::af::NativeFormat>& format, std::uint8_t choice);
// "Example: {}" for the format's sample; none for an arbitrary mask.
std::optional<std::string> format_example(const forms::af::NativeFormat& format);

// ---- validate, calculate ----
// Turning the range on gives 0 to 100 when it was off; off drops it.
void set_range(FieldPropsState& state, bool on);
// 0 none, 1 an operation over fields, 2 simplified field notation.
std::uint8_t calculation_choice(const std::optional<forms::af::Calculation>& calculation);
void choose_calculation(std::optional<forms::af::Calculation>& calculation, std::uint8_t choice);

// ---- actions ----
inline constexpr std::array<std::string_view, 8> kActionKinds{
    "Run a JavaScript",   "Open a web link", "Reset a form", "Execute a menu item",
    "Go to a page view", "Show a field",    "Hide a field", "Submit a form"};
// Cut at commas, each piece trimmed, empty ones dropped.
std::vector<std::string> split_field_names(std::string_view text);
// The add row's action, or the message that says what is missing.
std::expected<forms::FieldAction, std::string> build_field_action(std::uint8_t kind, std::string_view text);
// Replaces the trigger's action and keeps the list sorted by trigger.
void add_field_action(std::vector<forms::TriggerAction>& actions, forms::Trigger trigger, forms::FieldAction action);

// ---- drawing (the dialog host calls these each frame) ----
bool flag_checkbox(std::uint32_t& flags, std::uint32_t mask, bool inverted, const char* label);
// Draws the tab header and writes the clicked tab.
void field_properties_tabs(FieldPropsState& state);
void field_properties_body(FieldPropsState& state, bool disabled, bool& apply, const theme::Palette& palette);
// The whole dialog; (apply, close).
std::pair<bool, bool> field_properties_dialog(FieldPropsState& state, const theme::Palette& palette);

}  // namespace qw::ui::prepare

namespace qw::ui::forms_ui {

// The dialog's record while it is open.
std::shared_ptr<prepare::FieldPropsState>& field_props(App& app);
const std::shared_ptr<prepare::FieldPropsState>& field_props(const App& app);
// The active document's field of that full name; none without the field list.
const forms::FormField* field_named(const engine::OpenDocument& doc, std::string_view name);

// Opens the dialog on the active document's field, replacing an open record; nothing happens
// without the tab, document or field.
void open_field_properties(App& app, std::string_view full_name, std::size_t widget);
// Confirm: the changes as one edit; a refused edit puts the record back. True when it was refused.
bool run_field_props(App& app);
// Opens the Duplicate Field dialog on the active document's field (its pair defines it; the canvas's
// field menu opens both dialogs).
void open_duplicate_field(App& app, std::string_view full_name);

void field_props_host(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::forms_ui
