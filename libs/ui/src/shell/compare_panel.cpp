// The Compare panel: the legend, the action row and the list of text differences.
#include "shell/compare_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "quirewell/compare/compare.hpp"
#include "core/app.hpp"
#include "tools/dialog_compare.hpp"
#include "widgets/fitted.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::compare_ui {

namespace {

using compare::DiffKind;

ImU32 packed(const std::array<std::uint8_t, 4>& c) { return IM_COL32(c[0], c[1], c[2], c[3]); }

// Text colour and wrap position are separate ImGui stacks; each push needs its pop here, or the
// widgets drawn next would inherit the setting.
void wrapped(theme::Colour colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(colour));
    widgets::push_wrap_at_clip();
    widgets::label(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// The legend's entries in one row that wraps when the panel is narrow.
void legend(const std::vector<LegendEntry>& entries) {
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    bool first = true;
    for (const LegendEntry& e : entries) {
        // The 14 is the 10 px swatch and the 4 px gap before the label.
        const float w = 14 + widgets::text_width(e.label, theme::Family::Proportional, 13);
        if (!first) {
            ImGui::SameLine(0, 12);
            // The cursor is already on the old line, past the gap, when the entry is measured.
            // With the edge at 200, the cursor at 150 and a width of 60, the entry would end at
            // 210, so it moves to the next line. The first entry skips the test, so a very narrow
            // panel does not start with an empty line.
            if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
        }
        first = false;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float mid = at.y + ImGui::GetTextLineHeight() / 2;
        ImGui::GetWindowDrawList()->AddRectFilled({at.x, mid - 5}, {at.x + 10, mid + 5}, packed(e.colour), 2.0f);
        // Drawing on the draw list does not move the layout cursor; this item reserves the
        // swatch's room.
        ImGui::Dummy({10, ImGui::GetTextLineHeight()});
        ImGui::SameLine(0, 4);
        widgets::label(e.label);
    }
}

}  // namespace

// Replaced leaves the switch and shares the final return, which also serves any value outside the
// enum.
std::string_view kind_label(DiffKind kind) {
    switch (kind) {
        case DiffKind::Inserted: return "Inserted";
        case DiffKind::Deleted: return "Deleted";
        case DiffKind::Replaced: break;
    }
    return "Replaced";
}

// The texts go in at full length; result_row cuts the line to the panel's width.
std::string change_text(const compare::DiffRun& change) {
    switch (change.kind) {
        case DiffKind::Inserted: return fmt::format("+ \"{}\"", change.new_side.text);
        case DiffKind::Deleted: return fmt::format("\u2212 \"{}\"", change.old_side.text);
        case DiffKind::Replaced: break;
    }
    return fmt::format("\"{}\" \u2192 \"{}\"", change.old_side.text, change.new_side.text);
}

std::vector<LegendEntry> legend_entries(const Comparison& result) {
    std::vector<LegendEntry> out;
    // This order is the legend's order. A kind without changes still gets an entry: three
    // replacements and one deletion give "3 Replaced", "0 Inserted", "1 Deleted".
    for (DiffKind kind : {DiffKind::Replaced, DiffKind::Inserted, DiffKind::Deleted}) {
        const auto n = std::ranges::count_if(result.text_changes.changes,
                                             [&](const compare::DiffRun& c) { return c.kind == kind; });
        out.push_back({fmt::format("{} {}", n, kind_label(kind)), kind_colour(kind)});
    }
    out.push_back({fmt::format("{} Visual", result.pixel_rects.size()), kVisualColour});
    return out;
}

// The index serves as the row's identity and must be its place in the whole list of changes. The
// 34 px bar height is repeated in the clipper's step in results_panel, so change both together.
bool result_row(const compare::DiffRun& change, std::string_view text, const theme::Palette& palette, bool selected,
                std::size_t index) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + 4, at.y + 34}, packed(kind_colour(change.kind)), 2.0f);
    ImGui::Dummy({4, 34});
    ImGui::SameLine(0, 8);
    ImGui::BeginGroup();
    // Pages are counted from zero, so page 0 reads "page 1". The newer file's page is shown for
    // deletions too.
    wrapped(palette.text_muted, fmt::format("{} \u00B7 page {}", kind_label(change.kind), change.new_side.page + 1));
    // Cut to the panel with "…", the whole text in the hover text; the id is the row's, whatever is shown.
    // A row's box reaches half the item spacing past its width.
    const float reach = std::ceil(ImGui::GetStyle().ItemSpacing.x * 0.5f);
    const float width = std::max(widgets::shown_right() - ImGui::GetCursorScreenPos().x - reach, 1.0f);
    const float padding = 2 * ImGui::GetStyle().FramePadding.x;
    const std::string shown =
        widgets::fitted_text(text, theme::Family::Proportional, ImGui::GetFontSize(), width - padding);
    // With "###" ImGui takes the id from that mark onwards, so the row stays the same item when a
    // resized panel changes the shown text.
    const bool clicked = widgets::row(fmt::format("{}###change{}", shown, index).c_str(), selected, 0, width);
    if (shown != text) widgets::hover_text(text);
    ImGui::EndGroup();
    return clicked;
}

std::optional<ComparisonRequest> results_panel(const std::optional<Comparison>& result,
                                               std::optional<engine::DocId> active_doc, const theme::Palette& p) {
    // The results belong to the newer file's tab. With no document active the comparison is
    // unequal as well, so the hint appears instead.
    if (!result || active_doc != result->newer) {
        wrapped(p.text_secondary, "Compare this file with an older version: Compare files\u2026 in All tools.");
        return std::nullopt;
    }
    std::optional<ComparisonRequest> request;
    using K = ComparisonRequest::Kind;
    const std::vector<compare::DiffRun>& changes = result->text_changes.changes;
    // The legend and buttons still follow, because the result may hold visual differences without
    // any in the text.
    if (changes.empty()) widgets::label("No differences in the text.");
    legend(legend_entries(*result));
    ImGui::Dummy({0, 6});
    // The row goes on below when the narrowest panel has no room left for a button.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const std::array<std::pair<std::string_view, K>, 3> actions{
        {{"Mark as comments", K::Mark}, {"Report\u2026", K::Report}, {"Clear", K::Close}}};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (i > 0) {
            ImGui::SameLine(0, 8);
            const float w = widgets::text_width(actions[i].first, theme::Family::Medium, 12.5f) + 26;
            if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
        }
        if (widgets::dialog_button(actions[i].first, false).clicked) request = ComparisonRequest{actions[i].second};
    }
    ImGui::Separator();
    // The cap limits the list but not the legend: with 2500 changes the legend counts them all and
    // the list stops after 2000.
    const int shown = static_cast<int>(std::min(changes.size(), kMaxResultRows));
    ImGuiListClipper clipper;
    // The clipper is given this height and does not measure each row, so it has to match what
    // result_row takes up; otherwise rows would drift from their scroll positions.
    clipper.Begin(shown, 34 + ImGui::GetStyle().ItemSpacing.y);
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto index = static_cast<std::size_t>(i);
            // The index counts from the start of the list, not from the first visible row, so it
            // can be compared with the stored selection and sent with GoTo.
            if (result_row(changes[index], change_text(changes[index]), p, result->selected == index, index))
                request = ComparisonRequest{K::GoTo, index};
        }
    return request;
}

}  // namespace qw::ui::compare_ui
