/*
 * Draws the text formatting controls with ImGui and reports what the user changed. The two drawing
 * functions hand results back differently: format_text_pane edits a copy and returns it when
 * something changed, while paragraph_spacing_rows writes straight into the caller's record.
 * Nothing is kept here between calls, so the caller passes the current values each frame. The two
 * label functions supply both a combo's closed text and its rows, so the two read alike.
 */
#include "quirewell/ui/format_pane.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "quirewell/ui/side_panel.hpp"
#include "quirewell/ui/widgets.hpp"

namespace qw::ui::panels {

namespace {

// The order must match the values of edit::ItemFont, because a row's index is cast straight to
// that type.
constexpr std::array<const char*, 3> kFonts = {"Helvetica", "Times", "Courier"};
constexpr std::array<double, 14> kSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};
constexpr std::array<double, 4> kLineSpacings = {1.0, 1.15, 1.5, 2.0};

}  // namespace

std::string font_size_label(double size) { return fmt::format("{} pt", size); }

std::string line_spacing_label(double spacing) {
    // Zero stands for no spacing chosen, so the box shows its caption; 1.15 gives "1.15×".
    if (spacing == 0) return "Line spacing";
    return fmt::format("{:.2f}\u00D7", spacing);
}

std::optional<edit::TextItem> format_text_pane(theme::Colour note, const edit::TextItem& style) {
    edit::TextItem out = style;
    widgets::section_heading("Format text");

    const auto font = static_cast<std::size_t>(out.font);
    ImGui::SetNextItemWidth(110);
    // A font value outside the table gives an empty preview instead of an out-of-range read.
    if (widgets::begin_combo("##format_font", font < kFonts.size() ? kFonts[font] : "")) {
        for (std::size_t i = 0; i < kFonts.size(); ++i)
            if (widgets::row(kFonts[i], i == font)) out.font = static_cast<edit::ItemFont>(i);
        widgets::end_combo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70);
    if (widgets::begin_combo("##format_size", font_size_label(out.size).c_str())) {
        for (const double size : kSizes)
            if (widgets::row(font_size_label(size).c_str(), size == style.size)) out.size = size;
        widgets::end_combo();
    }

    const widgets::Response bold = widgets::dialog_button("B", out.bold);
    if (bold.hovered) ImGui::SetTooltip("Bold");
    if (bold.clicked) out.bold = !out.bold;
    ImGui::SameLine();
    const widgets::Response italic = widgets::dialog_button("I", out.italic);
    if (italic.hovered) ImGui::SetTooltip("Italic");
    if (italic.clicked) out.italic = !out.italic;
    // The position in this table is the value stored in the style's align, so reordering the rows
    // would change what existing items mean.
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

    // Comparing the whole item means that clicking the font, size or alignment already in use
    // returns nothing, so the caller sees no edit.
    if (out == style) return std::nullopt;
    return out;
}

void paragraph_spacing_rows(ParagraphSpacing& spacing) {
    if (widgets::icon_button("underline", spacing.underline, "Underline", 26).clicked)
        spacing.underline = !spacing.underline;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    if (widgets::begin_combo("##line_spacing", line_spacing_label(spacing.line_spacing).c_str())) {
        for (const double value : kLineSpacings)
            if (widgets::row(line_spacing_label(value).c_str(), value == spacing.line_spacing))
                spacing.line_spacing = value;
        widgets::end_combo();
    }

    widgets::label("Character spacing");
    ImGui::SameLine();
    auto chars = static_cast<float>(spacing.char_spacing);
    // The float copy is written back only when the drag reports a change, so merely showing a
    // value never rounds it. The clamp keeps the stored number within -5 to 50 whatever the widget
    // returns.
    if (widgets::drag_float("##char_spacing", chars, 0.1f, -5, 50))
        spacing.char_spacing = std::clamp(static_cast<double>(chars), -5.0, 50.0);

    widgets::label("Horizontal scale");
    ImGui::SameLine();
    auto scale = static_cast<float>(spacing.scale);
    // Same scheme as the character spacing, with the scale held within 10 to 400.
    if (widgets::drag_float("##horizontal_scale", scale, 1, 10, 400))
        spacing.scale = std::clamp(static_cast<double>(scale), 10.0, 400.0);
}

}  // namespace qw::ui::panels
