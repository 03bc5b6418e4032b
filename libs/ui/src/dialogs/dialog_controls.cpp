/*
 * Draws ImGui controls and layout helpers for dialogs, and reports the interactive ones to the
 * widget registry. The slider, text box and colour button draw first and then describe the item
 * just drawn, reading ImGui's last-item data, so nothing may be drawn between the two steps. The
 * text box and the selectable also ask the registry for a click queued for their id and treat it
 * like one from the mouse. The layout helpers below keep no state of their own: they move the
 * cursor, push a font or colour, draw through widgets::label and restore what they pushed.
 */
#include "dialogs/dialog_controls.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::widgets {

namespace {

// Records the item just drawn; its id, or 0 while nothing records.
std::uint64_t record(Role role, std::string_view label, std::optional<std::string> value = {},
                     std::optional<Toggled> toggled = {}, ImGuiID id = 0) {
    // The registry is off in ordinary frames at no cost: no node is built and no string copied.
    // Callers must accept 0 as "not recorded".
    if (!registry().enabled()) return 0;
    ImGuiContext& g = *GImGui;
    Node n;
    // Prefers the caller's id, then the last item's, then one hashed from the label, so that an
    // item without an ImGui id still gets a node.
    n.id = id ? id : g.LastItemData.ID ? g.LastItemData.ID : ImGui::GetID(label.data(), label.data() + label.size());
    n.role = role;
    // ImGui hides everything from "##" on, so the node is named by the visible part: "Width##left"
    // is recorded as "Width". Without "##" the find gives npos and the whole label is kept.
    n.label = std::string(label.substr(0, label.find("##")));
    n.value = std::move(value);
    n.toggled = toggled;
    const ImRect& r = g.LastItemData.Rect;
    n.rect = Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y};
    n.disabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    n.clickable = true;
    n.focused = role == Role::TextInput && (ImGui::IsItemActive() || (id && g.ActiveId == id));
    return registry().record(std::move(n));
}

bool disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

}  // namespace

bool slider_double(const char* label, double& value, double min, double max, const char* format,
                   std::string_view name) {
    // AlwaysClamp also holds typed values (Ctrl+click) within min..max, which a plain slider would
    // let through. The value is recorded after the slider ran, so the tree shows this frame's
    // result.
    const bool changed =
        ImGui::SliderScalar(label, ImGuiDataType_Double, &value, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
    record(Role::Slider, name.empty() ? std::string_view(label) : name, fmt::format("{}", value));
    return changed;
}

bool text_box(const char* label, std::string& text, float width, float height, const char* hint) {
    // Drawn without its label beside it; the label names it in the widget tree.
    ImGui::PushID(label);
    // Computed inside the PushID scope, so it equals the id the input gets below. The same id
    // serves the queued click and the recorded node.
    const ImGuiID id = ImGui::GetID("##text");
    // SetKeyboardFocusHere applies to the next widget, so this has to come directly before the
    // input.
    if (registry().take_click(id)) ImGui::SetKeyboardFocusHere();
    // Taken before the box is drawn, because the cursor has moved below it by the time the hint is
    // painted.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool changed = ImGui::InputTextMultiline("##text", &text, {width, height});
    theme::note_text(text);
    const bool active = ImGui::IsItemActive();
    record(Role::TextInput, label, text, {}, id);
    ImGui::PopID();
    // The hint is painted over the empty box and is not part of `text`. It goes away as soon as
    // the box is active, before anything is typed.
    if (hint && text.empty() && !active) {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::GetWindowDrawList()->AddText({at.x + style.FramePadding.x, at.y + style.FramePadding.y},
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), hint);
    }
    return changed;
}

bool selectable(const char* label, bool selected, float width) {
    const ImGuiID id = ImGui::GetID(label);
    bool clicked = ImGui::Selectable(label, selected, 0, {width, 0});
    Node n;
    if (registry().enabled()) {
        ImGuiContext& g = *GImGui;
        n.id = g.LastItemData.ID ? g.LastItemData.ID : id;
        n.role = Role::Row;
        n.label = std::string(std::string_view(label).substr(0, std::string_view(label).find("##")));
        n.selected = selected;
        const ImRect& r = g.LastItemData.Rect;
        n.rect = Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y};
        n.disabled = disabled();
        n.clickable = true;
        // The node must be recorded first, since record returns the id under which a click may be
        // queued. The click is taken even when the row is disabled, but then it has no effect.
        if (registry().take_click(registry().record(std::move(n))) && !disabled()) clicked = true;
    }
    return clicked;
}

bool colour_button(const char* label, std::array<double, 3>& colour) {
    float edit[3] = {static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2])};
    const bool changed = ImGui::ColorEdit3(label, edit, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel);
    record(Role::Button, label, fmt::format("{:.3f} {:.3f} {:.3f}", edit[0], edit[1], edit[2]));
    // ImGui edits floats while the colour is kept in doubles. Writing back on every frame would
    // turn 0.1 into 0.10000000149 without anyone touching the control.
    if (changed)
        for (std::size_t i = 0; i < 3; ++i) colour[i] = edit[i];
    return changed;
}

}  // namespace qw::ui::widgets

namespace qw::ui::dialogs {

bool choice_box(const char* id, std::span<const std::string_view> labels, std::uint8_t& value, float width,
                std::string_view preview, std::span<const std::uint8_t> order) {
    // Also protects the clamp below, where size() - 1 would wrap around for an empty list.
    if (labels.empty()) return false;
    ImGui::SetNextItemWidth(width);
    // A value past the end shows the last label; `value` itself is not corrected until an entry is
    // chosen.
    const std::string shown(preview.empty() ? labels[std::min<std::size_t>(value, labels.size() - 1)] : preview);
    if (!widgets::begin_combo(id, shown.c_str())) return false;
    bool chosen = false;
    auto entry = [&](std::size_t i) {
        // Entries of `order` that lie outside `labels` are skipped. The copy into a string
        // supplies the terminating null that a string_view lacks. Choosing the entry that is
        // already current counts as a choice too.
        if (i >= labels.size() || !widgets::row(std::string(labels[i]).c_str(), value == i)) return;
        value = static_cast<std::uint8_t>(i);
        chosen = true;
    };
    if (order.empty())
        for (std::size_t i = 0; i < labels.size(); ++i) entry(i);
    else
        for (const std::uint8_t i : order) entry(i);
    widgets::end_combo();
    return chosen;
}

namespace {

// The label drawn lower by half of what the control is taller than its text.
void centred_label(std::string_view text, float height, std::optional<theme::Colour> colour) {
    const float control = height > 0 ? height : ImGui::GetFrameHeight();
    // A 30 high control beside 14 high text moves the label down by 8. A control lower than the
    // text would give a negative shift, so it is held at 0.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (control - ImGui::GetTextLineHeight()) / 2));
    if (colour)
        coloured_label(*colour, text);
    else
        widgets::label(text);
}

}  // namespace

void label_beside(std::string_view text, float height, std::optional<theme::Colour> colour) {
    const float y = ImGui::GetCursorPosY();
    centred_label(text, height, colour);
    ImGui::SameLine(0, 8);
    // centred_label moved the cursor down; going back to `y` places the control at the top of the
    // row instead of at the label's height.
    ImGui::SetCursorPosY(y);
}

void label_cell(std::string_view text, float height) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    centred_label(text, height, std::nullopt);
    ImGui::TableNextColumn();
}

void label_cell(std::string_view text, theme::Colour colour, float height) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    centred_label(text, height, colour);
    ImGui::TableNextColumn();
}

void in_font(theme::Family family, float size, const std::function<void()>& draw) {
    ImFont* f = theme::font(family, size);
    // The font can be null, and then the current one stays. Push and pop test the same pointer, so
    // the font stack stays balanced.
    if (f) ImGui::PushFont(f);
    draw();
    if (f) ImGui::PopFont();
}

void coloured_text(theme::Colour colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(colour));
    // Position 0 makes ImGui wrap at the right edge of the window's content; coloured_label pushes
    // no wrap position.
    ImGui::PushTextWrapPos(0);
    widgets::label(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void ok_button(bool& flag) {
    if (widgets::dialog_button("OK", true).clicked) flag = true;
}

void sized_text(theme::Colour colour, float size, std::string_view text) {
    in_font(theme::Family::Proportional, size, [&] { coloured_text(colour, text); });
}

void coloured_label(theme::Colour colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(colour));
    widgets::label(text);
    ImGui::PopStyleColor();
}

RowClick primary_cancel_row(std::string_view primary, bool enabled) {
    static constexpr std::array<std::string_view, 1> kCancel = {"Cancel"};
    // button_row answers with the label that was clicked, so a primary button must not itself be
    // called "Cancel": it would be taken for the cancel button.
    const std::optional<std::string> clicked = button_row(primary, kCancel, enabled);
    if (clicked == "Cancel") return RowClick::Cancel;
    return clicked ? RowClick::Primary : RowClick::None;
}

}  // namespace qw::ui::dialogs
