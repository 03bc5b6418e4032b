/*
 * Asks how comments should be sorted, then builds a PDF summary of the active document's comments
 * and opens it. The dialog writes the chosen order straight into the application record, where
 * run_comment_summary reads it. Cancel therefore skips the summary but doesn't undo a changed
 * order.
 */
#include "comments/dialog_summary.hpp"

#include <imgui.h>

#include <array>

#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"
#include "comments/dialog_comment_props.hpp"
#include "core/files.hpp"
#include <fmt/format.h>

namespace qw::ui::comments {

void summarize_dialog(App& app, dialogs::DialogOutcome& out) {
    // Positions are cast to and from engine::SummarySort, so the names must stay in the order of
    // its values.
    static constexpr std::array<const char*, 4> kSorts{"Page", "Author", "Date", "Type"};
    widgets::label("Choose a layout:");
    widgets::radio_button("Comments only", true);
    ImGui::Dummy({0, 6});
    widgets::label("Sort comments by:");
    ImGui::SameLine();
    const auto at = static_cast<std::size_t>(app.comments.summary_sort);
    ImGui::SetNextItemWidth(160);
    // A stored value beyond the names shows blank text instead of reading past the array.
    if (widgets::begin_combo("##summary_sort", at < kSorts.size() ? kSorts[at] : "")) {
        for (std::size_t i = 0; i < kSorts.size(); ++i)
            if (widgets::row(kSorts[i], i == at)) app.comments.summary_sort = static_cast<engine::SummarySort>(i);
        widgets::end_combo();
    }
    ImGui::Dummy({0, 12});
    switch (dialogs::primary_cancel_row("Create PDF Comment Summary", true)) {
        case dialogs::RowClick::Primary: out.summarize = out.close = true; break;
        case dialogs::RowClick::Cancel: out.close = true; break;
        case dialogs::RowClick::None: break;
    }
}

}  // namespace qw::ui::comments

namespace qw::ui {

// For example, "docs/report.final.pdf/" gives "report.final", ".notes" stays whole and "/" gives
// empty text.
std::string comments::summary_stem(std::string_view name) {
    while (name.ends_with('/')) name.remove_suffix(1);
    const auto slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == ".") return {};
    // Without this case the last dot would cut ".." down to ".".
    if (last == "..") return std::string(last);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(last);
    return std::string(last.substr(0, dot));
}

void comments::run_comment_summary(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    const std::string stem = doc ? summary_stem(doc->name()) : "";
    auto summary = engine::comment_summary_pdf(app.session, tab->doc, app.comments.summary_sort);
    // On failure the reason is posted and no result is opened.
    if (!summary) return app.post(fmt::format("Couldn't summarize comments: {}", engine::to_string(summary.error())));
    files::open_result(app, fmt::format("Summary of comments on {}.pdf", stem), std::move(*summary),
                       "Created a comment summary");
}

}  // namespace qw::ui
