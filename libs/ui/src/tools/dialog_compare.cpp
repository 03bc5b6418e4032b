// The Compare Files dialog: the older version among the other open documents.
#include <imgui.h>

#include <algorithm>

#include "dialogs/page_dialogs_common.hpp"
#include "dialogs/page_dialogs.hpp"

namespace qw::ui::compare_ui {

std::vector<CompareCandidate> compare_candidates(const App& app) {
    std::vector<CompareCandidate> out;
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return out;
    const engine::DocId active = app.active_view()->doc;
    for (const DocView& tab : app.tabs) {
        if (tab.doc == active) continue;
        if (const engine::OpenDocument* doc = app.session.find(tab.doc)) out.push_back({tab.doc, doc->name()});
    }
    return out;
}

std::optional<engine::DocId> corrected_older(std::optional<engine::DocId> older,
                                             std::span<const CompareCandidate> candidates) {
    if (older && std::ranges::any_of(candidates, [&](const CompareCandidate& c) { return c.doc == *older; }))
        return older;
    if (candidates.empty()) return std::nullopt;
    return candidates.front().doc;
}

void compare_files_body(App& app, dialogs::DialogOutcome& out) {
    dialogs::title("Compare Files");
    const DocView* tab = app.active_view();
    if (!tab) {
        out.close = true;
        return;
    }
    const std::vector<CompareCandidate> candidates = compare_candidates(app);
    app.tools.compare_older = corrected_older(app.tools.compare_older, candidates);
    const auto chosen = std::ranges::find_if(
        candidates, [&](const CompareCandidate& c) { return app.tools.compare_older && c.doc == *app.tools.compare_older; });
    if (ImGui::BeginTable("compare-files", 2, ImGuiTableFlags_SizingFixedFit)) {
        dialogs::detail::grid_row("Old file");
        ImGui::SetNextItemWidth(320);
        if (widgets::begin_combo("##old_file",
                                 chosen == candidates.end() ? "Open the older version first" : chosen->name.c_str())) {
            for (const CompareCandidate& c : candidates) {
                ImGui::PushID(static_cast<int>(c.doc));
                if (widgets::row(c.name.c_str(), app.tools.compare_older == c.doc)) app.tools.compare_older = c.doc;
                ImGui::PopID();
            }
            widgets::end_combo();
        }
        dialogs::detail::grid_row("New file");
        const engine::OpenDocument* doc = app.session.find(tab->doc);
        widgets::label(doc ? doc->name() : std::string());
        ImGui::EndTable();
    }
    ImGui::Dummy({0, 4});
    widgets::label("Text is compared word by word; the differences are shown on the new file.");
    ImGui::Dummy({0, 10});
    const auto clicked =
        dialogs::detail::buttons_to_right({{"Cancel"}, {"Compare", true, app.tools.compare_older.has_value()}});
    if (clicked == 1u) out.compare = out.close = true;
    if (clicked == 0u) out.close = true;
}

}  // namespace qw::ui::compare_ui
