// The field properties dialog's frame, tabs and bodies.
#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "quirewell/forms/scripts.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "forms/field_props.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::prepare {

namespace {

using forms::FieldKind;
using forms::af::NativeFormat;

using forms::flag::kComb;

// True when the widget drawn just before was left by pressing Enter. IsItemDeactivated alone also
// fires on Tab or a click elsewhere, so the key is checked as well. It reads ImGui's last item, so
// call it directly after the field it asks about, before another widget is drawn.
bool entered() {
    if (!ImGui::IsItemDeactivated()) return false;
    for (const std::string_view name : {"Enter", "KeypadEnter"})
        if (const auto key = key_code(name); key && ImGui::IsKeyPressed(*key, false)) return true;
    return false;
}

// A grid of two or four columns with the given spacing; `rows` draws its rows.
void grid(const char* id, int columns, ImVec2 spacing, const std::function<void()>& rows) {
    // ImGui pads both sides of a cell, so half the spacing goes to each side: {12, 10} gives a
    // padding of {6, 5}, and two neighbouring cells add up to 12 and 10 again.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {spacing.x / 2, spacing.y / 2});
    // EndTable may only be called when BeginTable returned true, so it stays inside the branch
    // with the rows.
    if (ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit)) {
        rows();
        ImGui::EndTable();
    }
    // The push above was unconditional, so the pop must run even when the table was not drawn.
    ImGui::PopStyleVar();
}

void semibold(std::string_view text, float size) {
    dialogs::in_font(theme::Family::SemiBold, size, [&] { widgets::label(text); });
}

// A combo over fixed labels; `current` the selected index (none selected when out of range).
template <typename Chosen>
void combo(const char* id, float width, std::string_view closed, std::span<const std::string_view> labels,
           std::size_t current, Chosen chosen) {
    // `closed` is copied into a string before the list opens and is not read again, so `chosen`
    // may change the text it points to. `chosen` runs before combo returns, which is why callers
    // can capture locals by reference.
    ImGui::SetNextItemWidth(width);
    if (!widgets::begin_combo(id, std::string(closed).c_str())) return;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (widgets::row(std::string(labels[i]).c_str(), i == current)) chosen(i);
    widgets::end_combo();
}

// ---- General and Position ----

void general_tab(FieldPropsState& s, bool& apply) {
    // Edits go straight into the state as they are typed. Only Enter in the name field asks the
    // dialog to apply; Enter in the tooltip field does not.
    grid("##fp_general", 2, {12, 10}, [&] {
        dialogs::label_cell("Name:");
        ImGui::SetNextItemWidth(340);
        widgets::text_field("##fp_name", s.name);
        // Must stay directly after the name field, since entered() looks at the last item drawn.
        if (entered()) apply = true;
        dialogs::label_cell("Tooltip:");
        ImGui::SetNextItemWidth(340);
        widgets::text_field("##fp_tooltip", s.tooltip);
    });
    ImGui::Dummy({0, 12});
    widgets::section_heading("Common Properties");
    widgets::check_box("Read Only", s.read_only);
    widgets::check_box("Required", s.required);
}

// Edits the rectangle as left, bottom, width and height, in that index order, not as two corners.
// Left and bottom may be negative, while the two sides cannot be dragged below kMinFieldSide.
void position_tab(FieldPropsState& s, const theme::Palette& p) {
    auto drag = [](const char* id, double& v, double min) {
        ImGui::SetNextItemWidth(120);
        widgets::drag_double(id, v, 0.5f, min, 14400, "%.2f pt");
    };
    grid("##fp_position", 4, {12, 10}, [&] {
        dialogs::label_cell("Left:");
        drag("##fp_left", s.rect[0], -14400);
        // The second label and value of a row step to their cells with TableNextColumn, which
        // fills columns three and four of the same row.
        ImGui::TableNextColumn();
        widgets::label("Bottom:");
        ImGui::TableNextColumn();
        drag("##fp_bottom", s.rect[1], -14400);
        dialogs::label_cell("Width:");
        drag("##fp_width", s.rect[2], kMinFieldSide);
        ImGui::TableNextColumn();
        widgets::label("Height:");
        ImGui::TableNextColumn();
        drag("##fp_height", s.rect[3], kMinFieldSide);
    });
    dialogs::coloured_label(p.text_muted, "Points from the page's bottom-left corner.");
}

// ---- Appearance ----

void colour_row(const char* id, std::optional<forms::Rgb>& colour) {
    // The border and fill rows sit in one table and both draw a "No color" box, so each needs its
    // own id scope; otherwise ImGui would take the two boxes for one widget.
    ImGui::PushID(id);
    bool none = !colour;
    // An empty optional stands for no colour. Unticking the box has to store some colour, and that
    // is black; a swatch picked in the same frame is written after it and wins.
    if (widgets::check_box("No color", none)) colour = none ? std::nullopt : std::optional<forms::Rgb>(forms::Rgb{0, 0, 0});
    ImGui::SameLine();
    if (const auto picked = widgets::colour_swatches(colour)) colour = *picked;
    ImGui::PopID();
}

void appearance_tab(FieldPropsState& s) {
    static constexpr std::array<std::string_view, 3> kFonts{"Helvetica", "Times Roman", "Courier"};
    static constexpr std::array<std::string_view, 3> kWidths{"Thin", "Medium", "Thick"};
    static constexpr std::array<std::string_view, 5> kStyles{"Solid", "Dashed", "Beveled", "Inset", "Underline"};
    grid("##fp_appearance", 2, {12, 10}, [&] {
        dialogs::label_cell("Font Size:");
        // A font size of 0 means automatic, so there is no separate flag. Ticking Auto stores 0,
        // and unticking it starts again at 12 because the earlier size was not kept.
        bool automatic = s.font_size == 0;
        if (widgets::check_box("Auto", automatic)) s.font_size = automatic ? 0 : 12;
        ImGui::SameLine();
        ImGui::BeginDisabled(automatic);
        ImGui::SetNextItemWidth(110);
        // The drag works on a copy and writes back only when Auto is off. Its range starts at 2,
        // so writing back while Auto is on could replace the 0 that means automatic.
        double size = s.font_size;
        if (widgets::drag_double("##fp_font_size", size, 0.25f, 2, 100, "%.2f pt") && !automatic) s.font_size = size;
        ImGui::EndDisabled();
        // This return leaves only the lambda, so grid() still closes its table. That is why the
        // same test is repeated after the grid, before the border section.
        if (!s.appearance) return;
        forms::FieldAppearance& a = *s.appearance;
        dialogs::label_cell("Font:");
        const auto font = static_cast<std::size_t>(a.font);
        // The row index is cast straight to FieldFont, so kFonts must keep the order of that enum.
        // The clamp protects only the lookup of the closed label: a value of 5 reads entry 2,
        // while the unclamped index marks no row.
        combo("##fp_font", 200, kFonts[std::min<std::size_t>(font, 2)], kFonts, font,
              [&](std::size_t i) { a.font = static_cast<forms::FieldFont>(i); });
        dialogs::label_cell("Text Color:");
        if (const auto picked = widgets::colour_swatches(a.text_colour)) a.text_colour = *picked;
    });
    if (!s.appearance) return;
    forms::FieldAppearance& a = *s.appearance;
    widgets::section_heading("Borders and Colors");
    grid("##fp_borders", 2, {12, 8}, [&] {
        dialogs::label_cell("Border Color:");
        colour_row("##fp_border", a.border_colour);
        dialogs::label_cell("Fill Color:");
        colour_row("##fp_fill", a.fill_colour);
        dialogs::label_cell("Line Thickness:");
        // Finds the row whose width matches exactly; 3 lies past the end of kWidths and marks
        // none. A width of 2 gives row 1, while 1.5 gives 3 and is described by
        // line_thickness_label alone. Choosing row i stores i + 1, the reverse of this mapping.
        const std::size_t exact = a.border_width == 1 ? 0 : a.border_width == 2 ? 1 : a.border_width == 3 ? 2 : 3;
        combo("##fp_thickness", 200, line_thickness_label(a.border_width), kWidths, exact,
              [&](std::size_t i) { a.border_width = static_cast<double>(i + 1); });
        dialogs::label_cell("Line Style:");
        const auto style = static_cast<std::size_t>(a.border_style);
        // Works like the font combo: kStyles must follow the order of BorderStyle, and only the
        // label lookup is clamped.
        combo("##fp_line_style", 200, kStyles[std::min<std::size_t>(style, 4)], kStyles, style,
              [&](std::size_t i) { a.border_style = static_cast<forms::BorderStyle>(i); });
    });
}

// ---- Options ----

void item_list(std::vector<std::string>& items, const theme::Palette& p) {
    widgets::section_heading("Item List");
    // Clicks are noted here and carried out after the loop, so the vector does not change while
    // its rows are being drawn.
    std::optional<std::size_t> remove, up;
    const float row_h = ImGui::GetFrameHeightWithSpacing();
    // The list grows with its items up to 140 pixels and scrolls beyond that.
    const float height = std::min(140.0f, row_h * static_cast<float>(items.size()) + 4);
    // The child window is opened only for a list with items. The test on `items` comes first, so
    // with an empty list BeginChild is not called at all.
    if (!items.empty() && ImGui::BeginChild("##fp_items", {0, height}, false)) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The buttons have the same labels on every row, so the row index keeps their ids
            // apart.
            ImGui::PushID(static_cast<int>(i));
            widgets::label(items[i]);
            const float right = ImGui::GetWindowContentRegionMax().x;
            const float del = dialogs::button_width("Delete");
            // SameLine takes an offset from the window's left side, so subtracting the button's
            // width places Delete against the right edge whatever the length of the item's text.
            ImGui::SameLine(right - del);
            const widgets::Response d = widgets::dialog_button("Delete", false);
            if (d.hovered) ImGui::SetTooltip("Delete %s", items[i].c_str());
            if (d.clicked) remove = i;
            // The first item has nowhere to move up to, so it gets no Up button. On the other rows
            // Up stands 8 pixels to the left of Delete.
            if (i > 0) {
                ImGui::SameLine(right - del - 8 - dialogs::button_width("Up"));
                if (widgets::dialog_button("Up", false).clicked) up = i;
            }
            ImGui::PopID();
        }
    }
    // ImGui wants EndChild after each BeginChild, even one that returned false, so this repeats
    // only the emptiness test. Nothing may change `items` between the two tests, or the calls
    // would no longer pair up.
    if (!items.empty()) ImGui::EndChild();
    // Comes after EndChild because it may change the list, and before the hint below so that the
    // hint judges the updated list.
    carry_out_item_requests(items, remove, up);
    if (items.empty()) dialogs::coloured_label(p.text_secondary, "Add the choices people pick from.");
}

// The character limit, written only when dragged: the drag shows its value clamped to its range.
void limit_drag(const char* id, std::uint64_t& limit, std::uint64_t min, std::uint64_t max) {
    // The drag gets a copy so that merely showing a clamped value does not change the field. With
    // a range of 1 to 500, a stored 10000 is displayed as 500 and stays 10000 here until someone
    // drags it.
    std::uint64_t shown = limit;
    ImGui::SetNextItemWidth(90);
    if (widgets::drag_uint(id, shown, min, max)) limit = shown;
}

// The length limit and the comb count are two views of one value, s.max_length, with different
// ranges: 0 to 10000 for the limit and 1 to 500 for the comb. Changing one changes the number
// shown by the other.
void text_options(FieldPropsState& s) {
    static constexpr std::array<std::string_view, 3> kAlign{"Left", "Center", "Right"};
    grid("##fp_text_options", 2, {12, 8}, [&] {
        dialogs::label_cell("Alignment:");
        // A negative alignment becomes a huge index in the cast and so marks no row, while the
        // closed label comes from alignment_label instead of from kAlign.
        combo("##fp_alignment", 200, alignment_label(s.alignment), kAlign, static_cast<std::size_t>(s.alignment),
              [&](std::size_t i) { s.alignment = static_cast<std::int64_t>(i); });
        dialogs::label_cell("Default Value:");
        ImGui::SetNextItemWidth(260);
        widgets::text_field("##fp_default", s.default_value);
    });
    ImGui::Dummy({0, 6});
    widgets::check_box("Multi-line", s.multiline);
    // `inverted` is true here because the label says the opposite of the bit: the box is ticked
    // while the bit is clear. The spelling box below works the same way.
    flag_checkbox(s.flags, 0x800000, true, "Scroll long text");
    flag_checkbox(s.flags, 0x2000000, false, "Allow Rich Text Formatting");
    widgets::check_box("Limit of", s.limit_length);
    ImGui::SameLine();
    ImGui::BeginDisabled(!s.limit_length);
    limit_drag("##fp_limit", s.max_length, 0, 10000);
    ImGui::EndDisabled();
    ImGui::SameLine();
    widgets::label("characters");
    flag_checkbox(s.flags, forms::flag::kPassword, false, "Password");
    flag_checkbox(s.flags, 0x100000, false, "Field is used for file selection");
    flag_checkbox(s.flags, 0x400000, true, "Check spelling");
    flag_checkbox(s.flags, kComb, false, "Comb of");
    ImGui::SameLine();
    // Read after the Comb box is drawn, so a click enables or disables the drag in the same frame.
    const bool comb = (s.flags & kComb) != 0;
    ImGui::BeginDisabled(!comb);
    limit_drag("##fp_comb", s.max_length, 1, 500);
    ImGui::EndDisabled();
    ImGui::SameLine();
    widgets::label("characters");
    // Runs last, so that it sees every change made to the flags and the length in this frame.
    force_comb(s);
}

// Serves check boxes and radio buttons alike; only the labels and the final box differ. The
// checked state is not stored as a flag of its own: ticking copies the export value into the
// default value, and unticking empties it.
void button_options(FieldPropsState& s) {
    static constexpr std::array<std::string_view, 6> kStyles{"Check", "Circle", "Cross", "Diamond", "Square", "Star"};
    const bool radio = s.kind == FieldKind::Radio;
    widgets::label(fmt::format("Export Value: {}", s.export_value));
    bool on = checked_by_default(s);
    if (widgets::check_box(radio ? "Button is checked by default" : "Check box is checked by default", on))
        s.default_value = on ? s.export_value : std::string();
    // kNoCheckStyle marks a field without a style from this list, and the combo is left out so
    // that no choice can overwrite that mark.
    if (s.check_style != kNoCheckStyle) {
        widgets::label(radio ? "Button Style:" : "Check Box Style:");
        ImGui::SameLine();
        combo("##fp_check_style", 160, kStyles[std::min<std::size_t>(s.check_style, 5)], kStyles, s.check_style,
              [&](std::size_t i) { s.check_style = static_cast<std::uint8_t>(i); });
    }
    // The same bit serves the rich text box in text_options. What it means depends on the field's
    // kind, so this box must stay limited to radio buttons.
    if (radio) flag_checkbox(s.flags, 0x2000000, false, "Buttons with the same name and value are selected in unison");
}

void choice_options(FieldPropsState& s, const theme::Palette& p) {
    widgets::label("Item:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(240);
    widgets::text_field("##fp_new_item", s.new_item);
    // Kept in a variable because the Add button becomes the last item once it is drawn, and
    // entered() would then ask about the wrong widget.
    const bool enter = entered();
    ImGui::SameLine();
    // The button stands on the left of `||` so that it is drawn every frame. With `enter` first,
    // short-circuiting would skip the button in the frame where Enter is pressed.
    if (widgets::dialog_button("Add", false).clicked || enter) add_item(s.items, s.new_item);
    ImGui::Dummy({0, 6});
    item_list(s.items, p);
    ImGui::Dummy({0, 6});
    widgets::label("Default:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(240);
    // The default is kept as text, not as an index, so moving items up does not change it. An
    // empty string means no default and is shown as "(none)".
    if (widgets::begin_combo("##fp_default_item", s.default_value.empty() ? "(none)" : s.default_value.c_str())) {
        if (widgets::row("(none)", s.default_value.empty())) s.default_value.clear();
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            // Items may have the same text, so the index keeps their rows apart. Rows equal to the
            // default are all marked as selected.
            ImGui::PushID(static_cast<int>(i));
            if (widgets::row(s.items[i].c_str(), s.items[i] == s.default_value)) s.default_value = s.items[i];
            ImGui::PopID();
        }
        widgets::end_combo();
    }
    flag_checkbox(s.flags, 0x80000, false, "Sort items");
    // options_tab sends only Combo and List fields here, so the other branch means a combo. Custom
    // text and spelling are offered for combos, multiple selection for lists.
    if (s.kind == FieldKind::List) {
        flag_checkbox(s.flags, forms::flag::kMultiSelect, false, "Multiple selection");
    } else {
        flag_checkbox(s.flags, forms::flag::kEdit, false, "Allow user to enter custom text");
        flag_checkbox(s.flags, 0x400000, true, "Check spelling");
    }
    flag_checkbox(s.flags, 0x4000000, false, "Commit selected value immediately");
}

// Other kinds of field have no options and leave the tab empty.
void options_tab(FieldPropsState& s, const theme::Palette& p) {
    switch (s.kind) {
        case FieldKind::Text: text_options(s); break;
        case FieldKind::CheckBox:
        case FieldKind::Radio: button_options(s); break;
        case FieldKind::Combo:
        case FieldKind::List: choice_options(s, p); break;
        default: break;
    }
}

// ---- Format ----

constexpr std::array<std::string_view, 5> kSeparators{"1,234.56", "1234.56", "1.234,56", "1234,56", "1'234.56"};
// The position of an entry is the number stored in the format, as it is for the separator styles,
// so reordering either table would change what existing fields show.
constexpr std::array<std::string_view, 4> kNegatives{"-1,234.01", "1,234.01 (red)", "(1,234.01)", "(1,234.01) (red)"};
// The positions here are the numbers exchanged with special_choice and choose_special and must
// stay in step with them.
constexpr std::array<std::string_view, 5> kSpecials{"Zip Code", "Zip Code + 4", "Phone Number", "Social Security Number",
                                                    "Arbitrary Mask"};
// The stored and shown currency tables share their indexes: a row is picked from the shown table
// and its text is taken from this one. They differ only in the first entry, where an empty string
// is displayed as "None". The space after CHF is part of the symbol.
constexpr std::array<std::string_view, 6> kCurrencyStored{"", "$", "\u20AC", "\u00A3", "\u00A5", "CHF "};
constexpr std::array<std::string_view, 6> kCurrencyShown{"None", "$", "\u20AC", "\u00A3", "\u00A5", "CHF "};
// Date and time patterns are stored as their text, not their position, so these two tables can be
// reordered or extended without changing existing fields.
constexpr std::array<std::string_view, 18> kDatePatterns{
    "m/d",          "m/d/yy",       "mm/dd/yy",       "mm/yy",         "d-mmm",    "d-mmm-yy",
    "dd-mmm-yy",    "yy-mm-dd",     "mmm-yy",         "mmmm-yy",       "mmm d, yyyy", "mmmm d, yyyy",
    "m/d/yy h:MM tt", "m/d/yy HH:MM", "m/d/yyyy",     "mm/dd/yyyy",    "yyyy-mm-dd", "dd/mm/yyyy"};
constexpr std::array<std::string_view, 4> kTimePatterns{"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};

// drag_uint works on 64 bits, so the value goes through a wider copy. The range of 0 to 10 makes
// the cast back to one byte lossless.
void decimals_row(std::uint8_t& decimals) {
    dialogs::label_cell("Decimal places:");
    std::uint64_t d = decimals;
    ImGui::SetNextItemWidth(90);
    if (widgets::drag_uint("##fp_decimals", d, 0, 10)) decimals = static_cast<std::uint8_t>(d);
}

void separator_row(std::uint8_t& style) {
    dialogs::label_cell("Separator style:");
    combo("##fp_separator", 160, kSeparators[std::min<std::size_t>(style, 4)], kSeparators, style,
          [&](std::size_t i) { style = static_cast<std::uint8_t>(i); });
}

// The combo and the custom field edit the same string. A pattern missing from the table gives an
// index equal to the table's size, so no row is marked, though the closed combo still shows the
// text. Typing a listed pattern by hand marks its row in the next frame.
void pattern_row(std::string& pattern, std::span<const std::string_view> patterns) {
    widgets::label("Format:");
    ImGui::SameLine();
    const auto at = std::ranges::find(patterns, pattern);
    combo("##fp_pattern", 170, pattern, patterns, static_cast<std::size_t>(at - patterns.begin()),
          [&](std::size_t i) { pattern = std::string(patterns[i]); });
    ImGui::SameLine();
    widgets::label("Custom:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    widgets::text_field("##fp_custom_pattern", pattern);
}

// The category combo can replace or clear s.format, so the format is examined only after it. The
// rest of the tab follows the alternative held by the variant, and the controls write directly
// into it.
void format_tab(FieldPropsState& s, const theme::Palette& p) {
    widgets::label("Select format category:");
    ImGui::SameLine();
    const std::uint8_t category = format_category(s.format);
    combo("##fp_category", 160, kFormatCategories[category], kFormatCategories, category,
          [&](std::size_t i) { choose_category(s.format, static_cast<std::uint8_t>(i)); });
    ImGui::Dummy({0, 8});
    if (!s.format) {
        dialogs::coloured_label(p.text_secondary, "The value is shown as typed.");
        return;
    }
    NativeFormat& f = *s.format;
    if (auto* n = std::get_if<NativeFormat::Number>(&f.value)) {
        grid("fmt-number", 2, {12, 8}, [&] {
            decimals_row(n->decimals);
            separator_row(n->separator_style);
            dialogs::label_cell("Currency symbol:");
            // An unknown symbol yields index 6, one past the table, so it is displayed as it is
            // and stays in the format until a listed one is chosen.
            const auto at = std::ranges::find(kCurrencyStored, n->currency);
            const auto index = static_cast<std::size_t>(at - kCurrencyStored.begin());
            combo("##fp_currency", 70, n->currency.empty() ? "None" : n->currency, kCurrencyShown, index,
                  [&](std::size_t i) { n->currency = std::string(kCurrencyStored[i]); });
            ImGui::SameLine();
            widgets::check_box("Before the number", n->currency_prepend);
            dialogs::label_cell("Negative number style:");
            combo("##fp_negative", 160, kNegatives[std::min<std::size_t>(n->negative_style, 3)], kNegatives,
                  n->negative_style, [&](std::size_t i) { n->negative_style = static_cast<std::uint8_t>(i); });
        });
    } else if (auto* pc = std::get_if<NativeFormat::Percent>(&f.value)) {
        grid("fmt-pct", 2, {12, 8}, [&] {
            decimals_row(pc->decimals);
            separator_row(pc->separator_style);
        });
    } else if (auto* d = std::get_if<NativeFormat::Date>(&f.value)) {
        pattern_row(d->pattern, kDatePatterns);
    } else if (auto* t = std::get_if<NativeFormat::Time>(&f.value)) {
        pattern_row(t->pattern, kTimePatterns);
    } else {
        // All alternatives other than number, percent, date and time end up here, masks included.
        const std::uint8_t choice = special_choice(f);
        combo("##fp_special", 220, kSpecials[choice], kSpecials, choice,
              [&](std::size_t i) { choose_special(s.format, static_cast<std::uint8_t>(i)); });
        // choose_special may just have put another alternative into the format, so it is read
        // again from s.format instead of using what was found before the combo. The mask field
        // therefore appears in the same frame as the choice.
        if (auto* m = std::get_if<NativeFormat::Mask>(&s.format->value)) {
            widgets::label("Mask:");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(160);
            widgets::text_field("##fp_mask", m->pattern);
            dialogs::coloured_label(p.text_muted, "9 digit, A letter, O letter or digit, X any character");
        }
    }
    // Computed after the controls, so the example reflects this frame's edits. When no example can
    // be given, nothing is drawn.
    if (const auto example = format_example(*s.format)) {
        ImGui::Dummy({0, 6});
        dialogs::coloured_label(p.text_secondary, fmt::format("Example: {}", *example));
    }
}

// ---- Validate, Calculate, Actions ----

void bound_row(const char* label, const char* id, std::optional<double>& bound, double shown) {
    // An empty bound means that side of the range is open. Ticking the box stores `shown`, so
    // "To:" starts at 100, and unticking drops the number instead of remembering it.
    bool on = bound.has_value();
    if (widgets::check_box(label, on)) bound = on ? std::optional<double>(shown) : std::nullopt;
    ImGui::SameLine();
    ImGui::BeginDisabled(!bound);
    double v = bound.value_or(shown);
    ImGui::SetNextItemWidth(110);
    if (widgets::drag_double(id, v, 1.0f, 0, 0, "%.2f") && bound) bound = v;  // no limits
    ImGui::EndDisabled();
}

void validate_tab(FieldPropsState& s) {
    if (widgets::radio_button("Field value is not validated", !s.range_on)) set_range(s, false);
    if (widgets::radio_button("Field value is in range:", s.range_on)) set_range(s, true);
    // Tested after both radio buttons, so a call to set_range has already had its effect when the
    // bounds are drawn or left out.
    if (!s.range_on) return;
    bound_row("From:", "##fp_range_min", s.range_min, 0);
    ImGui::SameLine(0, 16);
    bound_row("To:", "##fp_range_max", s.range_max, 100);
}

// The choices are 0 for none, 1 for a simple operation over picked fields and 2 for notation. Each
// set of controls is drawn only if the variant holds its alternative, which is looked up after the
// radio buttons because they can replace it.
void calculate_tab(FieldPropsState& s, const theme::Palette& p) {
    static constexpr std::array<std::string_view, 5> kOps{"sum (+)", "product (x)", "average", "minimum", "maximum"};
    const std::uint8_t choice = calculation_choice(s.calculation);
    if (widgets::radio_button("Value is not calculated", choice == 0)) choose_calculation(s.calculation, 0);
    if (widgets::radio_button("Value is the", choice == 1)) choose_calculation(s.calculation, 1);
    if (s.calculation) {
        if (auto* simple = std::get_if<forms::af::Calculation::Simple>(&s.calculation->value)) {
            ImGui::Indent(24);
            const auto op = static_cast<std::size_t>(simple->operation);
            // kOps must keep the order of SimpleOp, since the row index is cast to it.
            combo("##fp_operation", 160, kOps[std::min<std::size_t>(op, 4)], kOps, op,
                  [&](std::size_t i) { simple->operation = static_cast<forms::af::SimpleOp>(i); });
            ImGui::SameLine();
            widgets::label("of the following fields:");
            const float row_h = ImGui::GetFrameHeightWithSpacing();
            const float height = std::min(110.0f, row_h * static_cast<float>(s.other_fields.size()) + 4);
            // ImGui reads a child height of 0 as all the space that is left, so the height is kept
            // at 4 or more.
            if (ImGui::BeginChild("##fp_picker", {0, std::max(height, 4.0f)}, false)) {
                for (std::size_t i = 0; i < s.other_fields.size(); ++i) {
                    ImGui::PushID(static_cast<int>(i));
                    const std::string& name = s.other_fields[i];
                    // The tick is derived from the calculation's own list of names each frame;
                    // pick_field receives the new state and updates that list.
                    bool on = std::ranges::find(simple->fields, name) != simple->fields.end();
                    if (widgets::check_box(name.c_str(), on)) pick_field(simple->fields, name, on);
                    ImGui::PopID();
                }
            }
            // Outside the branch on purpose: EndChild is due even when BeginChild returned false.
            ImGui::EndChild();
            ImGui::Unindent(24);
        }
    }
    // The choice is worked out again because a click on one of the buttons above may have replaced
    // the calculation since `choice` was read.
    if (widgets::radio_button("Simplified field notation:", calculation_choice(s.calculation) == 2))
        choose_calculation(s.calculation, 2);
    if (s.calculation)
        if (auto* notation = std::get_if<forms::af::Calculation::Notation>(&s.calculation->value)) {
            ImGui::SetNextItemWidth(420);
            widgets::text_field("##fp_notation", notation->expression, "Price * Quantity");
            dialogs::coloured_label(p.text_muted, "Field names with + - * / and parentheses; put \\ before spaces in names.");
        }
}

// The new_action_ members hold a draft that joins s.actions only when Add succeeds. Changing the
// trigger, the kind or the text clears the error, since it belonged to the earlier draft.
void actions_tab(FieldPropsState& s, const theme::Palette& p) {
    static constexpr std::array<std::string_view, 6> kTriggers{"Mouse Up", "Mouse Down", "Mouse Enter",
                                                               "Mouse Exit", "On Focus", "On Blur"};
    // Indexed by action kind, so the entries must stay in step with kActionKinds.
    static constexpr std::array<const char*, 8> kHints{
        "JavaScript", "https://\u2026", "Fields to reset (comma-separated; empty: all)",
        "Print, NextPage, PrevPage, FirstPage or LastPage", "Page number", "Field names (comma-separated)",
        "Field names (comma-separated)", "URL to submit to"};
    semibold("Add an Action", 13);
    // Taken once at the top, so after a new kind is chosen the label, the hint and the type of
    // input follow in the next frame.
    const std::size_t kind = std::min<std::size_t>(s.new_action_kind, 7);
    grid("##fp_add_action", 2, {12, 8}, [&] {
        dialogs::label_cell("Select Trigger:");
        const std::size_t trigger = std::min<std::size_t>(s.new_action_trigger, 5);
        combo("##fp_trigger", 220, kTriggers[trigger], kTriggers, trigger,
              [&](std::size_t i) { s.new_action_trigger = i; s.new_action_error.clear(); });
        dialogs::label_cell("Select Action:");
        combo("##fp_action_kind", 220, kActionKinds[kind], kActionKinds, kind,
              [&](std::size_t i) { s.new_action_kind = static_cast<std::uint8_t>(i); s.new_action_error.clear(); });
        dialogs::label_cell(kind == 0 ? "Script:" : "Value:");
        bool typed = false;
        // Kind 0, a script, gets a multi-line area and the others a single line. Both edit the
        // same text, so switching kinds keeps what was typed.
        if (kind == 0) {
            typed = widgets::text_area("##fp_action_text", s.new_action_text, 340, 80, kHints[kind]);
        } else {
            ImGui::SetNextItemWidth(340);
            typed = widgets::text_field("##fp_action_text", s.new_action_text, kHints[kind]);
        }
        if (typed) s.new_action_error.clear();
    });
    // A failed build keeps the typed text so that it can be corrected. A successful one clears the
    // text and the error but keeps the trigger and kind for the next action.
    if (widgets::dialog_button("Add", false).clicked) {
        auto built = build_field_action(s.new_action_kind, s.new_action_text);
        if (!built) {
            s.new_action_error = built.error();
        } else {
            // The trigger index is cast to forms::Trigger, so kTriggers must follow the order of
            // that enum.
            add_field_action(s.actions, static_cast<forms::Trigger>(std::min<std::size_t>(s.new_action_trigger, 5)),
                             std::move(*built));
            s.new_action_text.clear();
            s.new_action_error.clear();
        }
    }
    if (!s.new_action_error.empty()) dialogs::coloured_label(p.text_secondary, s.new_action_error);
    ImGui::Dummy({0, 8});
    semibold("Actions", 13);
    if (s.actions.empty()) {
        widgets::label("No actions");
        return;
    }
    // The deletion waits until the loop is over, since erasing inside it would shift the rows
    // still to be drawn.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < s.actions.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        widgets::label(fmt::format("{}  {}", forms::trigger_label(s.actions[i].first), s.actions[i].second.describe()));
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - dialogs::button_width("Delete"));
        if (widgets::dialog_button("Delete", false).clicked) remove = i;
        ImGui::PopID();
    }
    if (remove) s.actions.erase(s.actions.begin() + static_cast<std::ptrdiff_t>(*remove));
}

}  // namespace

// Returns true only in the frame in which the box is clicked; until then the flags are left
// untouched. check_box changes a local copy, which set_flag_shown then translates back into the
// bit.
bool flag_checkbox(std::uint32_t& flags, std::uint32_t mask, bool inverted, const char* label) {
    bool shown = flag_shown(flags, mask, inverted);
    if (!widgets::check_box(label, shown)) return false;
    set_flag_shown(flags, mask, inverted, shown);
    return true;
}

// The field's kind decides which tabs appear. A click changes s.tab before the body is drawn, so
// the new tab's contents show in the same frame.
void field_properties_tabs(FieldPropsState& s) {
    bool first = true;
    for (const std::uint8_t tab : field_props_tabs(s.kind)) {
        // SameLine goes before each button except the first; otherwise the first would be pulled
        // up onto the line of whatever was drawn before.
        if (!first) ImGui::SameLine();
        first = false;
        if (widgets::tab_button(kFieldTabLabels[tab], s.tab == tab).clicked) s.tab = tab;
    }
}

// `apply` is only ever set to true here, never reset, so the caller must initialise it. A tab
// number without a case of its own shows the actions.
void field_properties_body(FieldPropsState& s, bool disabled, bool& apply, const theme::Palette& p) {
    ImGui::BeginDisabled(disabled);
    switch (s.tab) {
        case General: general_tab(s, apply); break;
        case Appearance: appearance_tab(s); break;
        case Position: position_tab(s, p); break;
        case Options: options_tab(s, p); break;
        case Format: format_tab(s, p); break;
        case Validate: validate_tab(s); break;
        case Calculate: calculate_tab(s, p); break;
        default: actions_tab(s, p); break;
    }
    ImGui::EndDisabled();
}

std::pair<bool, bool> field_properties_dialog(FieldPropsState& s, const theme::Palette& p) {
    semibold(field_props_title(s.kind), 18);
    ImGui::Dummy({0, 6});
    field_properties_tabs(s);
    ImGui::Separator();
    ImGui::Dummy({0, 6});
    // Read before the Locked box is drawn, so a click on that box affects the tabs from the next
    // frame on.
    const bool disabled = field_props_disabled(s);
    if (disabled) dialogs::coloured_label(p.text_secondary, "This field is locked. Unlock it to change its properties.");
    bool apply = false, close = false;
    field_properties_body(s, disabled, apply, p);
    ImGui::Dummy({0, 8});
    // Drawn outside the disabled body so that a locked field can still be unlocked.
    widgets::check_box("Locked", s.locked);
    ImGui::Dummy({0, 6});
    // From the right: OK, then Cancel.
    const float total = dialogs::button_width("OK") + dialogs::button_width("Cancel") + 8;
    // Pushes the buttons to the right edge: with 500 pixels free and a total of 168 the cursor
    // moves by 332. In a window that is too narrow the shift is 0, so the buttons do not start
    // left of the content.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
    if (widgets::dialog_button("Cancel", false).clicked) close = true;
    ImGui::SameLine(0, 8);
    // Sets the same flag as Enter in the name field, so both ways of confirming take one path.
    if (widgets::dialog_button("OK", true).clicked) apply = true;
    return {apply, close};
}

}  // namespace qw::ui::prepare

namespace qw::ui::forms_ui {

// Draws the dialog for the state kept by the app and turns its answer into an outcome. Without
// such a state there is nothing to edit, so the dialog closes without asking for changes to be
// applied.
void field_props_host(App& app, dialogs::DialogOutcome& out) {
    if (!forms_ui::field_props(app)) {
        out.close = true;
        return;
    }
    const auto [apply, close] = prepare::field_properties_dialog(*forms_ui::field_props(app), out.palette);
    // Only requests the change; the field itself is not written here. Applying also closes the
    // dialog, while Cancel closes it with this flag untouched.
    if (apply) out.field_props = true;
    if (apply || close) out.close = true;
}

}  // namespace qw::ui::forms_ui
