/*
 * Draws one row of controls that edits the caller's page range in place each frame, keeping no
 * state of its own and leaving from greater than to uncorrected.
 */
#include "dialogs/page_range_row.hpp"

#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "dialogs/dialog_controls.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

std::string_view subset_label(engine::PageParity subset) {
    switch (subset) {
        case engine::PageParity::EvenNumbered: return "Even pages only";
        case engine::PageParity::OddNumbered: return "Odd pages only";
        case engine::PageParity::All: break;
    }
    // Reached by All and by any value outside the enumerators, so a label is always returned.
    return "All pages in range";
}

void page_range_row(PageRangeChoice& range, std::size_t page_count) {
    // At least 1, so an empty document still gives the fields the range 1..1.
    const std::uint64_t last = std::max<std::uint64_t>(page_count, 1);
    ImGui::PushID("page_range_row");
    if (widgets::radio_button("All pages", range.all_pages)) range.all_pages = true;
    ImGui::SameLine();
    if (widgets::radio_button("Pages from", !range.all_pages)) range.all_pages = false;
    ImGui::SameLine();
    ImGui::BeginDisabled(range.all_pages);
    ImGui::SetNextItemWidth(52);
    // The row never cuts a number; choosing the pages does.
    widgets::drag_uint("##from", range.from, 1, std::max(last, range.from));
    ImGui::SameLine();
    widgets::label("to");
    ImGui::SameLine();
    // A range of 1 to 1 counts as not yet chosen and widens to the whole document: with 10 pages
    // it becomes 1 to 10. Done before the field is drawn, so that it shows the new end in the same
    // frame.
    if (range.from == 1 && range.to == 1) range.to = last;
    ImGui::SetNextItemWidth(52);
    widgets::drag_uint("##to", range.to, 1, std::max(last, range.to));
    ImGui::EndDisabled();
    ImGui::SameLine(0, 12);
    widgets::label("Subset");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::min(140.0f, ImGui::GetContentRegionAvail().x));
    // Copied because a string_view does not promise the terminating null that c_str gives.
    const std::string shown(subset_label(range.subset));
    if (widgets::begin_combo("##subset", shown.c_str())) {
        for (const engine::PageParity each :
             {engine::PageParity::All, engine::PageParity::EvenNumbered, engine::PageParity::OddNumbered})
            if (widgets::row(std::string(subset_label(each)).c_str(), each == range.subset)) range.subset = each;
        widgets::end_combo();
    }
    ImGui::PopID();
}

}  // namespace qw::ui::dialogs
