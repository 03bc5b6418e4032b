// The from..to pair of page fields the page dialogs draw.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "dialogs/dialog_page_span.hpp"

#include "core/doc_view.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

bool page_span_fields(const char* id, std::uint64_t& from, std::uint64_t& to, std::uint64_t count, bool enabled) {
    const std::uint64_t last = std::max<std::uint64_t>(count, 1);
    const std::string name(id);
    ImGui::BeginDisabled(!enabled);
    ImGui::SetNextItemWidth(70);
    bool changed = widgets::drag_uint(("##from" + name).c_str(), from, 1, last);
    ImGui::SameLine(0, 6);
    ImGui::AlignTextToFramePadding();
    widgets::label("to");
    ImGui::SameLine(0, 6);
    ImGui::SetNextItemWidth(70);
    changed |= widgets::drag_uint(("##to" + name).c_str(), to, 1, last);
    ImGui::EndDisabled();
    return changed;
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

// The selected pages ascending, else the current page.
std::vector<std::uint64_t> dialogs::chosen_pages(const DocView& tab) {
    if (tab.selected_pages.empty()) return {tab.current_page};
    return {tab.selected_pages.begin(), tab.selected_pages.end()};
}

// [from - 1, min(to, count)), a `from` of 0 counting as 1.
std::vector<std::uint64_t> dialogs::page_range(std::uint64_t from, std::uint64_t to, std::uint64_t count) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t p = from == 0 ? 0 : from - 1; p < std::min(to, count); ++p) out.push_back(p);
    return out;
}

}  // namespace qw::ui
