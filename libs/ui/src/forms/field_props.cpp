// The field properties record and its rules; opening and confirming the dialog.
#include "forms/field_props.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/checks.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/forms/appearance.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"

namespace qw::ui::prepare {

namespace {

using forms::FieldKind;
using forms::af::NativeFormat;

using forms::flag::kComb;
using forms::flag::kPassword;
// Cleared by force_comb together with kPassword.
constexpr std::uint32_t kFileSelect = 0x100000;

}  // namespace

// Flattens a form field into the values the tabs edit. It fills only what the field itself holds;
// open_field_properties adds what has to be asked of the document.
FieldPropsState FieldPropsState::make(const forms::FormField& field, std::size_t widget) {
    FieldPropsState s;
    s.kind = field.kind;
    s.full_name = field.name;
    s.widget = widget;
    // Only the last part of the name is editable: "form.address.city" gives "city", and a name
    // without a dot is taken whole.
    const std::size_t dot = field.name.rfind('.');
    s.name = dot == std::string::npos ? field.name : field.name.substr(dot + 1);
    s.tooltip = field.tooltip.value_or("");
    s.flags = field.flags;
    s.read_only = (field.flags & forms::flag::kReadOnly) != 0;
    s.required = (field.flags & forms::flag::kRequired) != 0;
    s.multiline = (field.flags & forms::flag::kMultiline) != 0;
    // One locked widget is enough to show the whole field as locked.
    s.locked = std::ranges::any_of(field.widgets, [](const forms::Widget& w) { return w.locked; });
    s.font_size = forms::appearance::parse_da(field.default_appearance).size;
    // A widget index out of range leaves the rectangle and export value at their defaults.
    if (widget < field.widgets.size()) {
        const auto& r = field.widgets[widget].rect;
        // Corners become position and size: {10, 20, 110, 40} gives {10, 20, 100, 20}.
        s.rect = {r[0], r[1], r[2] - r[0], r[3] - r[1]};
        s.export_value = field.widgets[widget].on_state.value_or("");
    }
    s.alignment = field.alignment;
    s.default_value = field.default_value.empty() ? std::string() : field.default_value.front();
    s.limit_length = field.max_length.has_value();
    s.max_length = field.max_length.value_or(0);
    for (const forms::ChoiceOption& o : field.options) s.items.push_back(o.display);
    s.format = field.scripts.format;
    s.range_on = field.scripts.validate.has_value();
    if (field.scripts.validate) {
        s.range_min = field.scripts.validate->min;
        s.range_max = field.scripts.validate->max;
    }
    // A recognized calculation wins; otherwise a calculation script is carried as notation text,
    // so calculation_choice reports 2 for it.
    if (field.scripts.calculate) {
        s.calculation = field.scripts.calculate;
    } else if (field.scripts.calculate_script) {
        s.calculation = forms::af::Calculation{forms::af::Calculation::Notation{*field.scripts.calculate_script}};
    }
    // The copy is made before the assignment, so the snapshot's own initial stays empty and
    // snapshots don't chain.
    s.initial = std::make_shared<const FieldPropsState>(s);
    return s;
}

std::string_view field_props_title(forms::FieldKind kind) {
    switch (kind) {
        case FieldKind::Text: return "Text Field Properties";
        case FieldKind::CheckBox: return "Check Box Properties";
        case FieldKind::Radio: return "Radio Button Properties";
        case FieldKind::PushButton: return "Button Properties";
        case FieldKind::Combo: return "Dropdown Properties";
        case FieldKind::List: return "List Box Properties";
        case FieldKind::Signature: return "Digital Signature Properties";
    }
    return "Text Field Properties";
}

// The arrays are static, so the returned span stays valid after the call. Its entries are FieldTab
// values, not positions, which matters for the shorter lists: Actions comes fourth for a button
// but keeps the value 7.
std::span<const std::uint8_t> field_props_tabs(forms::FieldKind kind) {
    static constexpr std::uint8_t kAll[] = {General, Appearance, Position, Options, Format, Validate, Calculate, Actions};
    static constexpr std::uint8_t kChoice[] = {General, Appearance, Position, Options, Actions};
    static constexpr std::uint8_t kButton[] = {General, Appearance, Position, Actions};
    switch (kind) {
        case FieldKind::Text:
        case FieldKind::Combo: return kAll;
        case FieldKind::CheckBox:
        case FieldKind::Radio:
        case FieldKind::List: return kChoice;
        case FieldKind::PushButton:
        case FieldKind::Signature: return kButton;
    }
    return kButton;
}

// Looks at both the opening snapshot and the current box: unticking the lock enables the body at
// once, and locking a field that opened unlocked doesn't dim it.
bool field_props_disabled(const FieldPropsState& state) { return state.initial && state.initial->locked && state.locked; }

// "form.city" renamed to " town " gives "form.town"; without a dot the trimmed name is the whole
// result.
std::string renamed_full_name(std::string_view full_name, std::string_view name) {
    const std::string trimmed = cos::trim_white_space(name);
    const std::size_t dot = full_name.rfind('.');
    if (dot == std::string_view::npos) return trimmed;
    return std::string(full_name.substr(0, dot + 1)) + trimmed;
}

// The upper bounds are inclusive, so 1 is Thin, 1.5 and 2 are Medium, and anything above is Thick.
std::string_view line_thickness_label(double width) {
    if (width <= 1) return "Thin";
    if (width <= 2) return "Medium";
    return "Thick";
}

std::string_view alignment_label(std::int64_t alignment) {
    static constexpr std::string_view kNames[] = {"Left", "Center", "Right"};
    // The clamp keeps the index inside the table: -1 reads as Left and 7 as Right.
    return kNames[std::clamp<std::int64_t>(alignment, 0, 2)];
}

bool flag_shown(std::uint32_t flags, std::uint32_t mask, bool inverted) { return ((flags & mask) != 0) != inverted; }

// The counterpart of flag_shown: reading the flag back with the same mask and inversion gives
// `shown`. For an inverted box, ticking it clears the bit and unticking it sets the bit.
void set_flag_shown(std::uint32_t& flags, std::uint32_t mask, bool inverted, bool shown) {
    if (shown == inverted) flags &= ~mask;
    else flags |= mask;
}

// Does nothing unless Comb is set, and never clears Comb itself. A length already entered is kept;
// only 0 is replaced by 10.
void force_comb(FieldPropsState& s) {
    if ((s.flags & kComb) == 0) return;
    s.multiline = false;
    s.limit_length = true;
    s.flags &= ~(kPassword | kFileSelect);
    if (s.max_length == 0) s.max_length = 10;
}

bool add_item(std::vector<std::string>& items, std::string& new_item) {
    std::string item = cos::trim_white_space(new_item);
    // Blank input is refused without touching what was typed. Duplicates of existing items are
    // accepted.
    if (item.empty()) return false;
    items.push_back(std::move(item));
    new_item.clear();
    return true;
}

// The deletion goes first, so `up` counts rows in the shortened list: from A, B, C, D, removing 0
// and moving up 2 leaves B, C, D and then B, D, C. Indices out of range are ignored, as is moving
// up the first row.
void carry_out_item_requests(std::vector<std::string>& items, std::optional<std::size_t> remove,
                             std::optional<std::size_t> up) {
    if (remove && *remove < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(*remove));
    if (up && *up > 0 && *up < items.size()) std::swap(items[*up - 1], items[*up]);
}

void pick_field(std::vector<std::string>& picked, const std::string& name, bool checked) {
    if (checked) picked.push_back(name);
    else std::erase(picked, name);
}

// Without the test for an empty default, a field with neither a default nor an export value would
// count as checked.
bool checked_by_default(const FieldPropsState& s) { return !s.default_value.empty() && s.default_value == s.export_value; }

std::uint8_t format_category(const std::optional<NativeFormat>& format) {
    if (!format) return 0;
    const std::size_t index = format->value.index();  // Number, Percent, Date, Time, Special, Mask
    // Categories are the variant index plus one, with 0 kept for no format. Number (index 0) gives
    // 1, Special (4) gives 5, and Mask (5) is capped to 4 and also gives 5, as masks are edited
    // under Special. Reordering the variant would break this.
    return static_cast<std::uint8_t>(std::min<std::size_t>(index, 4) + 1);
}

std::optional<NativeFormat> category_start(std::uint8_t category) {
    switch (category) {
        case 1: return NativeFormat{NativeFormat::Number{2, 0, 0, "", true}};
        case 2: return NativeFormat{NativeFormat::Percent{2, 0}};
        case 3: return NativeFormat{NativeFormat::Date{"mm/dd/yyyy"}};
        case 4: return NativeFormat{NativeFormat::Time{"HH:MM"}};
        case 5: return NativeFormat{NativeFormat::Special{0}};
        default: return std::nullopt;
    }
}

// Picking the current category again keeps the settings already made in it. A mask counts as
// Special here, so picking Special doesn't discard it.
void choose_category(std::optional<NativeFormat>& format, std::uint8_t category) {
    if (category != format_category(format)) format = category_start(category);
}

// Kinds above 3 are shown as 3. Whatever isn't a Special gives 4, the mask entry.
std::uint8_t special_choice(const NativeFormat& format) {
    if (const auto* s = std::get_if<NativeFormat::Special>(&format.value)) return std::min<std::uint8_t>(s->kind, 3);
    return 4;
}

void choose_special(std::optional<NativeFormat>& format, std::uint8_t choice) {
    if (choice >= 4) {
        // Choosing the mask entry again keeps the mask already typed; the starting mask is set
        // only when coming from another format.
        if (!format || !std::holds_alternative<NativeFormat::Mask>(format->value))
            format = NativeFormat{NativeFormat::Mask{"999-999"}};
        return;
    }
    format = NativeFormat{NativeFormat::Special{choice}};
}

// Formats a fixed sample with the same forms::af::format_value call for every category, and
// returns the result alone with no label in front. The sample has to suit the format: a negative
// number with a fraction for numbers and percentages, an afternoon time for times, ten digits for
// special kind 2 and nine for the other kinds.
std::optional<std::string> format_example(const NativeFormat& format) {
    std::string_view sample;
    switch (format.value.index()) {
        case 0:
        case 1: sample = "-1234.5"; break;
        case 2: sample = "10/1/2026"; break;
        case 3: sample = "14:05"; break;
        case 4:
            sample = std::get<NativeFormat::Special>(format.value).kind == 2 ? "5551234567" : "123456789";
            break;
        default: return std::nullopt;
    }
    return forms::af::format_value(format, sample);
}

void set_range(FieldPropsState& s, bool on) {
    // Tests the old state before it is overwritten, so switching on a range that is already on
    // keeps its bounds. Switching off drops them, and a later switch on starts again from 0 to
    // 100.
    if (on && !s.range_on) {
        s.range_min = 0.0;
        s.range_max = 100.0;
    }
    if (!on) s.range_min = s.range_max = std::nullopt;
    s.range_on = on;
}

std::uint8_t calculation_choice(const std::optional<forms::af::Calculation>& c) {
    if (!c) return 0;
    return std::holds_alternative<forms::af::Calculation::Simple>(c->value) ? 1 : 2;
}

void choose_calculation(std::optional<forms::af::Calculation>& c, std::uint8_t choice) {
    // Choosing the current kind again returns early, because the cases below would replace its
    // fields or notation with an empty one.
    if (choice == calculation_choice(c)) return;
    switch (choice) {
        case 0: c.reset(); break;
        case 1: c = forms::af::Calculation{forms::af::Calculation::Simple{}}; break;
        default: c = forms::af::Calculation{forms::af::Calculation::Notation{}}; break;
    }
}

std::vector<std::string> split_field_names(std::string_view text) { return forms::af::split_field_list(text); }

namespace {

// An optional plus, then digits only, at least 1 and within 64 bits.
std::optional<std::uint64_t> page_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // Empty text needs its own test, since all_of holds for an empty range. The digit check leaves
    // from_chars nothing to stop at.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // A number too large for 64 bits reports an error here. Zero is refused too, so that the
    // caller can subtract 1 without wrapping around.
    if (error != std::errc() || end != text.data() + text.size() || n == 0) return std::nullopt;
    return n;
}

}  // namespace

// `kind` is an index into kActionKinds. The error text is meant for the user and tells what to
// enter.
std::expected<forms::FieldAction, std::string> build_field_action(std::uint8_t kind, std::string_view text) {
    using A = forms::FieldAction;
    const std::string trimmed = cos::trim_white_space(text);
    switch (kind) {
        // The script is kept exactly as typed, while the other kinds work on the trimmed text.
        case 0: return A{A::JavaScript{std::string(text)}};
        case 1:
            if (trimmed.empty()) return std::unexpected("Enter a URL");
            return A{A::Uri{trimmed}};
        // Blank text is accepted and gives an empty list of names.
        case 2: return A{A::ResetForm{split_field_names(trimmed)}};
        // Blank text falls back to the menu item "Print".
        case 3: return A{A::Named{trimmed.empty() ? std::string("Print") : trimmed}};
        case 4: {
            const auto n = page_number(trimmed);
            if (!n) return std::unexpected("Enter a page number");
            // Pages are typed from 1 and stored from 0: "3" becomes 2, and "+1" becomes 0.
            return A{A::GoTo{static_cast<std::size_t>(*n - 1)}};
        }
        case 5:
        case 6:
            if (trimmed.empty()) return std::unexpected("Enter the field names");
            // Show (5) and hide (6) share one action type; the flag is true for hide.
            return A{A::HideShow{split_field_names(trimmed), kind == 6}};
        case 7:
            if (trimmed.empty()) return std::unexpected("Enter a URL");
            return A{A::Submit{trimmed}};
        default: return std::unexpected("Enter the field names");
    }
}

// Erasing before appending leaves one action for the given trigger, the new one. The sort then
// moves it from the end to its trigger's place, and being stable it leaves entries with equal
// triggers in their order.
void add_field_action(std::vector<forms::TriggerAction>& actions, forms::Trigger trigger, forms::FieldAction action) {
    std::erase_if(actions, [&](const forms::TriggerAction& a) { return a.first == trigger; });
    actions.emplace_back(trigger, std::move(action));
    std::ranges::stable_sort(actions, {}, [](const forms::TriggerAction& a) { return a.first; });
}

}  // namespace qw::ui::prepare

namespace qw::ui::forms_ui {

std::shared_ptr<prepare::FieldPropsState>& field_props(App& app) {
    return app.dialog_records.get<std::shared_ptr<prepare::FieldPropsState>>();
}
const std::shared_ptr<prepare::FieldPropsState>& field_props(const App& app) {
    return app.dialog_records.get<std::shared_ptr<prepare::FieldPropsState>>();
}

// The result points into the document's field list, so it must not be kept longer than that list.
// Null covers both a missing list and an unknown name.
const forms::FormField* field_named(const engine::OpenDocument& doc, std::string_view name) {
    const engine::SharedFields& fields = doc.fields();
    if (!fields) return nullptr;
    const auto it = std::ranges::find_if(*fields, [&](const forms::FormField& f) { return f.name == name; });
    return it == fields->end() ? nullptr : &*it;
}

void open_field_properties(App& app, std::string_view full_name, std::size_t widget) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc || !doc->edit_state()) return;
    const forms::FormField* field = field_named(*doc, full_name);
    if (!field) return;
    // The base record comes from the field; the steps after it add appearance, check style, the
    // other fields' names and the actions, which make can't know.
    prepare::FieldPropsState s = prepare::FieldPropsState::make(*field, widget);
    s.appearance = engine::field_appearance(*doc, full_name);
    if (field->kind == forms::FieldKind::CheckBox || field->kind == forms::FieldKind::Radio)
        if (const auto style = engine::field_check_style(*doc, full_name)) s.check_style = static_cast<std::uint8_t>(*style);
    // The list can be dereferenced without a test because field_named has just found the field in
    // it.
    for (const forms::FormField& f : *doc->fields())
        if (f.name != full_name) s.other_fields.push_back(f.name);
    s.actions = engine::field_actions(*doc, full_name);
    // Takes the snapshot again now that the record is complete; the one from make lacks the values
    // added above, so comparing with it would show them as changed. Its link to that older
    // snapshot is dropped first.
    prepare::FieldPropsState first = s;
    first.initial.reset();
    s.initial = std::make_shared<const prepare::FieldPropsState>(std::move(first));
    field_props(app) = std::make_shared<prepare::FieldPropsState>(std::move(s));
    app.dialog = Dialog{Dialog::Kind::FieldProps};
}

bool run_field_props(App& app) {
    // Takes the record out at the start, so each return leaves the dialog without one unless the
    // refused case puts it back.
    std::shared_ptr<prepare::FieldPropsState> state = std::exchange(field_props(app), nullptr);
    if (!state) return false;
    std::optional<engine::EditOp> edit = prepare::field_properties_edit(*state);
    // An edit whose properties equal the defaults changes nothing, so no step is applied. The
    // std::get relies on field_properties_edit producing a SetFieldProperties and would throw for
    // another kind.
    if (!edit || std::get<engine::SetFieldProperties>(edit->value).properties == forms::FieldProperties{}) return false;
    if (!app.apply_edit(std::move(*edit))) {
        // Nothing of the eight tabs is lost: the dialog opens again on the same record.
        field_props(app) = std::move(state);
        return true;
    }
    // The selection refers to the field by its full name, so after a rename it has to be set to
    // the new one: "form.city" renamed to "town" is selected as "form.town", with the same widget.
    if (DocView* tab = app.active_view())
        tab->selected_field = FieldRef{prepare::renamed_full_name(state->full_name, state->name), state->widget};
    return false;
}

}  // namespace qw::ui::forms_ui
