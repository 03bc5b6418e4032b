#include <imgui.h>

#include <array>

#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "dialogs/output_dialogs.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

void summarize_dialog(App& app, DialogOutcome& out) {
    static constexpr std::array<const char*, 4> kSorts{"Page", "Author", "Date", "Type"};
    title("Summarize Options");
    widgets::label("Choose a layout:");
    widgets::radio_button("Comments only", true);
    ImGui::Dummy({0, 6});
    widgets::label("Sort comments by:");
    ImGui::SameLine();
    const auto at = static_cast<std::size_t>(app.comments.summary_sort);
    ImGui::SetNextItemWidth(160);
    if (widgets::begin_combo("##summary_sort", at < kSorts.size() ? kSorts[at] : "")) {
        for (std::size_t i = 0; i < kSorts.size(); ++i)
            if (widgets::row(kSorts[i], i == at)) app.comments.summary_sort = static_cast<engine::SummarySort>(i);
        widgets::end_combo();
    }
    ImGui::Dummy({0, 12});
    switch (primary_cancel_row("Create PDF Comment Summary", true)) {
        case RowClick::Primary: out.summarize = out.close = true; break;
        case RowClick::Cancel: out.close = true; break;
        case RowClick::None: break;
    }
}

}  // namespace qw::ui::dialogs
