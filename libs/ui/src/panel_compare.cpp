// The Compare body of the side panel: the last comparison's counts, its actions and differences.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>

#include <fmt/format.h>

#include "quirewell/compare/compare.hpp"
#include "quirewell/ui/outcomes.hpp"
#include "quirewell/ui/side_panel_lists.hpp"
#include "quirewell/ui/widgets.hpp"

namespace qw::ui::panels {

namespace {
using theme::Family;
}  // namespace

// Inserted leaves the switch and shares the final return, so a kind outside the three named ones
// would also read as an insertion. With old text cat and new text dog, Deleted gives − "cat",
// Replaced gives "cat" → "dog" and Inserted gives + "dog".
std::string compare_row_text(const compare::DiffRun& change) {
    switch (change.kind) {
        case compare::DiffKind::Deleted: return fmt::format("\u2212 \"{}\"", change.old_side.text);
        case compare::DiffKind::Replaced:
            return fmt::format("\"{}\" \u2192 \"{}\"", change.old_side.text, change.new_side.text);
        case compare::DiffKind::Inserted: break;
    }
    return fmt::format("+ \"{}\"", change.new_side.text);
}

// Counts with a separate pass over the changes for each kind, and shows a kind even when its count
// is 0. The order of kKinds is the order on screen.
void compare_summary_row(const Comparison& result) {
    static constexpr std::array<std::pair<compare::DiffKind, std::string_view>, 3> kKinds = {{
        {compare::DiffKind::Replaced, "Replaced"},
        {compare::DiffKind::Inserted, "Inserted"},
        {compare::DiffKind::Deleted, "Deleted"},
    }};
    const theme::Palette p = theme::palette();
    bool first = true;
    for (const auto& [kind, name] : kKinds) {
        const auto count = std::ranges::count_if(result.text_changes.changes,
                                                 [&](const compare::DiffRun& c) { return c.kind == kind; });
        if (!first) ImGui::SameLine(0, 12);
        first = false;
        // The enum's own number goes in, so the swatch colour depends on how DiffKind is numbered,
        // not on the order of kKinds.
        const auto [r, g, b, a] = compare_ui::difference_colour(static_cast<std::uint8_t>(kind));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Draw list shapes take no room in the layout. The 10 by 16 Dummy below reserves the
        // space, so that the label lands 5 pixels to the right of the swatch instead of on top of
        // it.
        ImGui::GetWindowDrawList()->AddRectFilled({at.x, at.y + 3}, {at.x + 10, at.y + 13},
                                                  theme::to_u32(theme::Colour{r, g, b, a}), 2);
        ImGui::Dummy({10, 16});
        ImGui::SameLine(0, 5);
        styled_label(fmt::format("{} {}", count, name), Family::Proportional, 12, p.text_secondary);
    }
}

// Writes to the slot only on a click, so a request already in it survives a frame without one. The
// 0 fills the place where compare_panel puts the row index for GoTo.
void compare_actions_row(std::optional<ComparisonRequest>& slot) {
    using K = ComparisonRequest::Kind;
    static constexpr std::array<std::pair<std::string_view, K>, 3> kButtons = {{
        {"Mark as comments", K::Mark},
        {"Report\u2026", K::Report},
        {"Clear", K::Close},
    }};
    bool first = true;
    for (const auto& [label, kind] : kButtons) {
        if (!first) ImGui::SameLine(0, 6);
        first = false;
        if (widgets::dialog_button(label, false).clicked) slot = ComparisonRequest{kind, 0};
    }
}

bool compare_row(std::string_view text, bool selected, const theme::Palette& p, std::size_t index) {
    constexpr float kSize = 12.5f, kPad = 5;
    const float width = ImGui::GetContentRegionAvail().x;
    // The wrap width here must equal the one given to AddText below, or the text would break at
    // other points than the measured height allows for. A 200 pixel row wraps at 190; the floor of
    // 20 keeps a very narrow panel from producing a zero or negative wrap width. Without a font
    // the row keeps the height of one line and no text is drawn.
    const ImVec2 size = theme::font(Family::Proportional, kSize)
                            ? theme::font(Family::Proportional, kSize)
                                  ->CalcTextSizeA(kSize, FLT_MAX, std::max(width - 2 * kPad, 20.0f), text.data(),
                                                  text.data() + text.size())
                            : ImVec2{0, kSize};
    Node node;
    node.role = Role::Row;
    node.label = std::string(text);
    node.selected = selected;
    // The index makes the widget id unique, since two differences can have the same text.
    const widgets::Response r =
        widgets::clickable(fmt::format("##difference{}", index), width, size.y + 2 * kPad, std::move(node));
    // This test comes after the clickable has taken its height, so rows scrolled out of view still
    // count towards the scroll range but skip the drawing.
    if (!ImGui::IsRectVisible({r.x0, r.y0}, {r.x1, r.y1})) return r.clicked;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (selected || r.hovered)
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(selected ? p.selection : p.hover), 6);
    if (ImFont* f = theme::font(Family::Proportional, kSize))
        draw->AddText(f, kSize, {r.x0 + kPad, r.y0 + kPad}, theme::to_u32(p.text), text.data(), text.data() + text.size(),
                      std::max(width - 2 * kPad, 20.0f));
    theme::note_text(text);
    return r.clicked;
}

void compare_panel(const std::optional<Comparison>& result, engine::DocId doc, std::optional<ComparisonRequest>& slot) {
    const theme::Palette p = theme::palette();
    // A comparison is shown only beside its newer document; with another document in front, the
    // panel falls back to the hint.
    if (!result || result->newer != doc) {
        ImGui::PushTextWrapPos(0);
        styled_label("Compare this file with an older version: Compare files\u2026 in All tools.", Family::Proportional,
                     13, p.text_secondary);
        ImGui::PopTextWrapPos();
        return;
    }
    const std::vector<compare::DiffRun>& changes = result->text_changes.changes;
    // No early return here: with no changes the three zero counts and the buttons still appear, so
    // Clear stays within reach.
    if (changes.empty()) styled_label("No differences in the text.", Family::Proportional, 13, p.text);
    compare_summary_row(*result);
    ImGui::Dummy({0, 6});
    compare_actions_row(slot);
    ImGui::Separator();
    // The list stops at the cap, while the summary above counts every change.
    const std::size_t shown = std::min(changes.size(), kListRowCap);
    for (std::size_t i = 0; i < shown; ++i)
        if (compare_row(compare_row_text(changes[i]), result->selected == i, p, i))
            slot = ComparisonRequest{ComparisonRequest::Kind::GoTo, i};
}

}  // namespace qw::ui::panels
