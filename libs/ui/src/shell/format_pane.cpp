/*
 * Draws the text style controls and the paragraph spacing controls afresh each frame, reporting
 * edits by value instead of keeping state between frames. format_text_pane lets its controls write
 * to a copy of the incoming style, while the highlights come from the incoming one, and compares
 * the two at the end. paragraph_spacing_rows instead writes straight into the caller's struct.
 * Both combo previews and rows take their wording from the same label functions, so the closed and
 * open forms agree.
 */
#include "shell/format_pane.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "widgets/registry.hpp"
#include "shell/side_panel.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::panels {

namespace {

// The position in this list is the numeric value of edit::ItemFont, which format_text_pane casts
// in both directions, so the order must follow that enum.
constexpr std::array<const char*, 3> kFonts = {"Helvetica", "Times", "Courier"};
constexpr std::array<double, 14> kSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};
constexpr std::array<double, 4> kLineSpacings = {1.0, 1.15, 1.5, 2.0};

constexpr float kToggleSize = 26;

// A toggle showing its letter in the face it switches: "B" strong, "I" slanted.
bool face_toggle(const char* letter, const char* hover_text, bool on, bool slanted) {
    const theme::Palette p = theme::palette();
    Node node;
    node.role = Role::Button;
    node.label = letter;
    node.selected = on;
    // The widget id is built from the letter, so two toggles in one window need different letters.
    const widgets::Response r =
        widgets::clickable(std::string("##face_") + letter, kToggleSize, kToggleSize, node, hover_text);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (on || r.hovered || r.held)
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1},
                            theme::to_u32(on ? p.selection : r.held ? p.pressed : p.hover), p.radius);
    const theme::Family family = slanted ? theme::Family::Medium : theme::Family::SemiBold;
    constexpr float kSize = 14;
    const float w = widgets::text_width(letter, family, kSize);
    const float x = r.x0 + (kToggleSize - w) / 2, y = r.y0 + (kToggleSize - kSize) / 2;
    // Remembers where the glyph's vertices will begin, so that the shear leaves the background and
    // anything drawn earlier alone.
    const int first = draw->VtxBuffer.Size;
    widgets::draw_text(x, y, letter, family, kSize, on ? p.accent_strong : p.text);
    if (slanted) {
        // A synthetic oblique: the glyph's vertices sheared about its baseline.
        const float baseline = y + kSize * 0.8f;
        // With the baseline at y + 11.2, a vertex at y moves 2.24 to the right, one on the
        // baseline stays, and one below it moves left.
        for (int i = first; i < draw->VtxBuffer.Size; ++i)
            draw->VtxBuffer[i].pos.x += (baseline - draw->VtxBuffer[i].pos.y) * 0.2f;
    }
    return r.clicked;
}

}  // namespace

std::string font_size_label(double size) { return fmt::format("{} pt", size); }

std::string line_spacing_label(double spacing) {
    if (spacing == 0) return "Line spacing";
    return fmt::format("{:.2f}\u00D7", spacing);
}

std::optional<edit::TextItem> format_text_pane(theme::Colour note, const edit::TextItem& style) {
    edit::TextItem out = style;
    widgets::section_heading("Format text");

    // A font value past the list gives an empty preview and no marked row instead of reading
    // beyond kFonts.
    const auto font = static_cast<std::size_t>(out.font);
    ImGui::SetNextItemWidth(110);
    if (widgets::begin_combo("##format_font", font < kFonts.size() ? kFonts[font] : "")) {
        for (std::size_t i = 0; i < kFonts.size(); ++i)
            if (widgets::row(kFonts[i], i == font)) out.font = static_cast<edit::ItemFont>(i);
        widgets::end_combo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70);
    if (widgets::begin_combo("##format_size", font_size_label(out.size).c_str())) {
        // Marks the row by the incoming size, so a pick does not move the mark while the list is
        // still being drawn. A size outside the list, such as 10.5, shows in the preview with no
        // row marked.
        for (const double size : kSizes)
            if (widgets::row(font_size_label(size).c_str(), size == style.size)) out.size = size;
        widgets::end_combo();
    }

    if (face_toggle("B", "Bold", out.bold, false)) out.bold = !out.bold;
    ImGui::SameLine();
    if (face_toggle("I", "Italic", out.italic, true)) out.italic = !out.italic;
    static constexpr std::array<std::pair<const char*, const char*>, 4> kAlign = {{
        {"align-left", "Align left"},
        {"align-center", "Centre"},
        {"align-right", "Align right"},
        {"align-justify", "Justify"},
    }};
    for (std::size_t i = 0; i < kAlign.size(); ++i) {
        ImGui::SameLine();
        if (widgets::icon_button(kAlign[i].first, style.align == i, kAlign[i].second, 26).clicked)
            out.align = static_cast<std::uint8_t>(i);
    }

    if (const auto picked = widgets::colour_swatches(out.color)) out.color = *picked;
    ImGui::PushTextWrapPos(0);
    styled_label("Standard fonts; text outside Windows-1252 isn't supported yet.", theme::Family::Proportional, 13,
                 note);
    ImGui::PopTextWrapPos();

    // Picking the value already set leaves the copy equal, so it does not count as a change.
    if (out == style) return std::nullopt;
    return out;
}

void paragraph_spacing_rows(ParagraphSpacing& spacing) {
    if (widgets::icon_button("underline", spacing.underline, "Underline", 26).clicked)
        spacing.underline = !spacing.underline;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    if (widgets::begin_combo("##line_spacing", line_spacing_label(spacing.line_spacing).c_str())) {
        // The list has no 0, so once a spacing is chosen these rows cannot bring back the unset
        // state.
        for (const double value : kLineSpacings)
            if (widgets::row(line_spacing_label(value).c_str(), value == spacing.line_spacing))
                spacing.line_spacing = value;
        widgets::end_combo();
    }

    widgets::label("Character spacing");
    ImGui::SameLine();
    // The widget edits a float copy that is written back only on a change; otherwise an untouched
    // 0.1 would return from float as a slightly different double.
    auto chars = static_cast<float>(spacing.char_spacing);
    if (widgets::drag_float("##char_spacing", chars, 0.1f, -5, 50, "%.1f pt"))
        spacing.char_spacing = std::clamp(static_cast<double>(chars), -5.0, 50.0);

    widgets::label("Horizontal scale");
    ImGui::SameLine();
    auto scale = static_cast<float>(spacing.scale);
    // The clamp keeps the stored percentage within 10 to 400 whatever number the widget hands
    // back.
    if (widgets::drag_float("##horizontal_scale", scale, 1, 10, 400, "%.0f %%"))
        spacing.scale = std::clamp(static_cast<double>(scale), 10.0, 400.0);
}

}  // namespace qw::ui::panels
