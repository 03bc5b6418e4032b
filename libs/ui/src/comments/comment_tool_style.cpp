/*
 * Draws the tool bar controls for a comment tool's look and keeps the rules for reading and
 * storing that look. appearance_popup finds the tool's entry in the caller's style vector, and its
 * buttons open menus that write straight back into that entry. apply_tool_style copies an entry
 * into a new comment, so a change in a menu shows in comments made afterwards. A tool without an
 * entry is shown with kFallback, and the menus then write nothing. default_author builds a vector
 * with one entry per listed tool.
 */
#include "comments/comment_tool_style.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "shell/side_panel.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::comments {

namespace {

constexpr float kButton = 32;
// Stands in when a tool has no entry in the style vector. It is const and shared, so callers read
// from it or copy it.
const CommentToolStyle kFallback{CommentTool::Note, std::nullopt, {1.0, 0.82, 0.0}, 1.0, 1.0};

// NaN and infinities become 0 before rounding, because lround has no defined result for them. For
// example 0.82 gives 209.1, stored as 209.
std::uint8_t channel(double c) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 1.0) * 255),
                                                0L, 255L));
}

// Reads the id and rectangle of the last submitted ImGui item, so it must be called directly after
// the slider, before another widget.
void record_slider(const char* label, std::string value) {
    if (!registry().enabled()) return;
    Node n;
    n.id = ImGui::GetItemID();
    n.role = Role::Slider;
    n.label = label;
    n.value = std::move(value);
    n.rect = Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                  ImGui::GetItemRectMax().y};
    registry().record(std::move(n));
}

// Opens or closes the popup under the button's rectangle.
void toggle_popup(const char* popup, const widgets::Response& r) {
    if (!r.clicked) return;
    if (ImGui::IsPopupOpen(popup)) {
        // Closes down to the popups that are being drawn right now, so a menu opened from inside
        // another popup closes without taking its parent along.
        ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
        return;
    }
    ImGui::OpenPopup(popup);
    // ImGui hands this position to the next window begun, so the caller's begin_popup has to
    // follow with no other window in between.
    ImGui::SetNextWindowPos({r.x1 + 6, r.y0});
}

// An environment value that is set, valid text and not blank.
std::optional<std::string> acceptable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    const std::string_view text(v);
    // The lossy conversion replaces invalid UTF-8, so a difference means the bytes were not valid
    // text. Trimming serves the blank test alone; the value is returned with its spaces.
    if (cos::utf8_lossy(text) != text || cos::trim_white_space(text).empty()) return std::nullopt;
    return std::string(text);
}

CommentToolStyle style(CommentTool tool, double r, double g, double b, double width) {
    return {tool, std::nullopt, {r, g, b}, 1.0, width};
}

}  // namespace

DefaultAuthor default_author() {
    DefaultAuthor out;
    // A later name is looked up only when the earlier one was refused, so a blank USER falls
    // through to USERNAME in the same way as an unset one.
    out.author = acceptable("USER").or_else([] { return acceptable("USERNAME"); }).or_else([] {
        return acceptable("LOGNAME");
    }).value_or("Guest");
    using T = CommentTool;
    constexpr double kRed[3] = {0.89, 0.13, 0.13};
    out.styles = {
        style(T::Eraser, 0.0, 0.4, 0.87, 2),     style(T::Replace, 0.89, 0.13, 0.13, 1),
        style(T::Attach, 0.0, 0.47, 0.84, 1),    style(T::Polygon, kRed[0], kRed[1], kRed[2], 2),
        style(T::Polyline, kRed[0], kRed[1], kRed[2], 2), style(T::Cloud, kRed[0], kRed[1], kRed[2], 2),
        style(T::Callout, 0.0, 0.0, 0.0, 1),     style(T::Caret, 0.0, 0.47, 0.84, 1),
        style(T::Note, 1.0, 0.82, 0.0, 1),       style(T::Freetext, 0.0, 0.0, 0.0, 0),
        style(T::Highlight, 1.0, 0.94, 0.0, 1),  style(T::Underline, 0.0, 0.47, 0.84, 1),
        style(T::Strikeout, 0.89, 0.13, 0.13, 1), style(T::Squiggly, 0.18, 0.62, 0.36, 1),
        style(T::Ink, 0.0, 0.4, 0.87, 2),        style(T::Line, kRed[0], kRed[1], kRed[2], 2),
        style(T::Arrow, kRed[0], kRed[1], kRed[2], 2), style(T::Square, kRed[0], kRed[1], kRed[2], 2),
        style(T::Circle, kRed[0], kRed[1], kRed[2], 2),
    };
    return out;
}

bool drawing_kind(CommentTool kind) {
    using T = CommentTool;
    return kind == T::Ink || kind == T::Line || kind == T::Arrow || kind == T::Square || kind == T::Circle ||
           kind == T::Polygon || kind == T::Polyline || kind == T::Cloud;
}

// The pointer goes into the vector itself, so adding or removing styles can leave it dangling;
// look it up again after such a change.
CommentToolStyle* style_of(std::vector<CommentToolStyle>& styles, CommentTool kind) {
    const auto found = std::ranges::find(styles, kind, &CommentToolStyle::tool);
    return found == styles.end() ? nullptr : &*found;
}

int opacity_percent(double opacity) { return static_cast<int>(std::lround(opacity * 100)); }

double opacity_from_percent(int percent) {
    // Counts steps of 5 from 10. For 37, 27 / 5.0 is 5.4, which rounds to 5 steps and gives 35; 38
    // gives 5.6, so 6 steps and 40.
    const int snapped = 10 + static_cast<int>(std::lround((percent - 10) / 5.0)) * 5;
    const double value = std::clamp(snapped / 100.0, 0.1, 1.0);
    return std::isfinite(value) ? value : 1.0;
}

void apply_tool_style(annot::NewComment& comment, std::span<const CommentToolStyle> styles, CommentTool tool) {
    const auto found = std::ranges::find(styles, tool, &CommentToolStyle::tool);
    const CommentToolStyle& style = found != styles.end() ? *found : kFallback;
    // A style without an interior leaves the comment's fill as it was, while colour, opacity and
    // width are always overwritten.
    if (style.interior) comment.fill = annot::Rgb{style.interior->r, style.interior->g, style.interior->b};
    comment.color = {style.colour.r, style.colour.g, style.colour.b};
    comment.opacity = style.opacity;
    comment.width = style.width;
}

// NaN and infinities become 1 rather than an end of the range, since clamp cannot order NaN.
double clamp_line_width(double width) { return std::isfinite(width) ? std::clamp(width, 0.5, 12.0) : 1.0; }

void appearance_colour_menu(CommentTool kind, std::vector<CommentToolStyle>& styles) {
    CommentToolStyle* style = style_of(styles, kind);
    // A copy, so the swatches keep showing the old colour while the entry is being changed.
    const CommentToolStyle shown = style ? *style : kFallback;
    if (const auto picked = widgets::colour_swatches(std::array<double, 3>{shown.colour.r, shown.colour.g, shown.colour.b})) {
        if (style) style->colour = {(*picked)[0], (*picked)[1], (*picked)[2]};
        ImGui::CloseCurrentPopup();
    }
}

void appearance_opacity_menu(CommentTool kind, std::vector<CommentToolStyle>& styles) {
    CommentToolStyle* style = style_of(styles, kind);
    ImGui::Dummy({180, 0});
    panels::styled_label("Opacity", theme::Family::SemiBold, 12, theme::palette().text);
    int percent = opacity_percent((style ? *style : kFallback).opacity);
    ImGui::SetNextItemWidth(180);
    const bool changed = ImGui::SliderInt("##opacity", &percent, 10, 100, "%d %%");
    record_slider("Opacity", fmt::format("{} %", percent));
    // The snapped value is stored and read back in the next frame, so dragging to 37 leaves the
    // slider at 35. The value recorded above is the one before snapping.
    if (changed && style) style->opacity = opacity_from_percent(percent);
}

void appearance_thickness_menu(CommentTool kind, std::vector<CommentToolStyle>& styles) {
    CommentToolStyle* style = style_of(styles, kind);
    ImGui::Dummy({180, 0});
    panels::styled_label("Line thickness", theme::Family::SemiBold, 12, theme::palette().text);
    float width = static_cast<float>((style ? *style : kFallback).width);
    ImGui::SetNextItemWidth(180);
    const bool changed = ImGui::SliderFloat("##thickness", &width, 0.5f, 12.0f, "%.1f pt");
    record_slider("Line thickness", fmt::format("{:.1f} pt", width));
    // Rounds to half points: 2.3 doubles to 4.6, rounds to 5 and is stored as 2.5.
    if (changed && style) style->width = clamp_line_width(std::round(width * 2) / 2);
}

void appearance_popup(CommentTool kind, std::vector<CommentToolStyle>& styles, bool& keep_tool_selected) {
    // ImGui moves the cursor back to the window's own start after a widget, so the column's x is
    // saved and set again before each button.
    const float x = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(x);
    if (widgets::icon_button("pin", keep_tool_selected,
                             keep_tool_selected ? "Keep tool selected: on" : "Keep tool selected", kButton)
            .clicked)
        keep_tool_selected = !keep_tool_selected;

    const CommentToolStyle* style = style_of(styles, kind);
    const Rgb c = (style ? *style : kFallback).colour;
    ImGui::SetCursorPosX(x);
    Node n;
    n.role = Role::Button;
    n.label = "Colour";
    const widgets::Response colour = widgets::clickable("##tool_colour", kButton, kButton, std::move(n), "Colour");
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre{(colour.x0 + colour.x1) / 2, (colour.y0 + colour.y1) / 2};
    draw->AddCircleFilled(centre, 9, theme::to_u32({channel(c.r), channel(c.g), channel(c.b), 255}));
    draw->AddCircle(centre, 9, theme::to_u32({0, 0, 0, 50}), 0, 1);
    // Must come before begin_popup, as it both opens the popup and sets the position that
    // begin_popup uses up.
    toggle_popup("##tool_colour_menu", colour);
    if (widgets::begin_popup("##tool_colour_menu")) {
        appearance_colour_menu(kind, styles);
        widgets::end_popup();
    }

    ImGui::SetCursorPosX(x);
    toggle_popup("##tool_opacity_menu", widgets::icon_button("blend", false, "Opacity", kButton));
    if (widgets::begin_popup("##tool_opacity_menu")) {
        appearance_opacity_menu(kind, styles);
        widgets::end_popup();
    }
    // Text markup and notes get no thickness button, although their styles carry a width too.
    if (drawing_kind(kind)) {
        ImGui::SetCursorPosX(x);
        toggle_popup("##tool_thickness_menu", widgets::icon_button("sliders-horizontal", false, "Line thickness", kButton));
        if (widgets::begin_popup("##tool_thickness_menu")) {
            appearance_thickness_menu(kind, styles);
            widgets::end_popup();
        }
    }
}

}  // namespace qw::ui::comments
