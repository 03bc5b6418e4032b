// The Extract Pages dialog: how many pages, and the two options.
#include <imgui.h>

#include <fmt/format.h>

#include "dialogs/dialog_extract.hpp"
#include "dialogs/dialog_page_span.hpp"
#include "dialogs/page_dialogs_common.hpp"
#include "quirewell/engine/files.hpp"
#include "core/files.hpp"

namespace qw::ui::dialogs {

// One record per application, read by both extract_body and run_extract, so the options chosen in
// the dialog are still there when the extraction runs after it.
ExtractState& extract_settings(App& app) { return app.dialog_records.get<ExtractState>(); }

std::string extract_count_line(std::size_t count) {
    // Only a count of 1 drops the "s", so zero reads "0 pages selected."
    return fmt::format("{} page{} selected.", count, count == 1 ? "" : "s");
}

void extract_body(App& app, DialogOutcome& out) {
    const DocView* tab = app.active_view();
    // Without a tab or its document there is nothing to extract. An empty selection counts as 1,
    // because the current page is then extracted.
    const std::size_t count = !tab || !app.session.find(tab->doc) ? 0
                              : tab->selected_pages.empty()      ? 1
                                                                 : tab->selected_pages.size();
    widgets::label(extract_count_line(count));
    widgets::check_box("Delete pages after extracting", extract_settings(app).delete_after);
    widgets::check_box("Extract pages as separate files", extract_settings(app).separate_files);
    ImGui::Dummy({0, 12});
    const auto clicked = detail::buttons_to_right({{"Cancel"}, {"Extract", true}});
    // `clicked` is the button's index in the list: 0 is Cancel, 1 is Extract. Either one closes
    // the dialog, but with no page to extract no request is made.
    if (clicked == 1u) out.extract = count > 0;
    if (clicked) out.close = true;
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

void dialogs::run_extract(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    // The source tab, document id and pages are copied out now. Opening the result can change the
    // tab list and the active tab, so `tab` must not be used after that.
    const std::size_t source = *app.active_tab;
    const engine::DocId id = tab->doc;
    const std::vector<std::uint64_t> pages = dialogs::chosen_pages(*tab);
    const engine::OpenDocument* doc = app.session.find(id);
    const std::string base = doc ? files::base_name(doc->name()) : "";

    if (dialogs::extract_settings(app).separate_files) {
        std::vector<files::NamedOutput> outputs;
        for (const std::uint64_t p : pages) {
            // Each file is made from a one-page span. All are built in memory first, so an error
            // on a later page ends the run before the folder dialog appears. Page numbers count
            // from 0, hence `p + 1` in the name.
            auto bytes = engine::extract_pages(app.session, id, std::span(&p, 1));
            if (!bytes) return app.post(fmt::format("Couldn't extract pages: {}", engine::to_string(bytes.error())));
            outputs.push_back({fmt::format("{} (page {}).pdf", base, p + 1), std::move(*bytes)});
        }
        if (files::save_bytes_with_dialog(app, outputs, "Choose a folder for the extracted pages") == 0) return;
    } else {
        auto bytes = engine::extract_pages(app.session, id, pages);
        if (!bytes) return app.post(fmt::format("Couldn't extract pages: {}", engine::to_string(bytes.error())));
        // Pages go only once their copy is somewhere.
        if (!files::open_result(app, fmt::format("{} (extract).pdf", base), std::move(*bytes),
                                fmt::format("Extracted {} page(s)", pages.size())))
            return;
    }
    // The index alone is not enough, since another document may by now sit at that position; the
    // id has to match too.
    if (!dialogs::extract_settings(app).delete_after || source >= app.tabs.size() || app.tabs[source].doc != id) return;
    // DeletePages names no document, so the source tab is made active again first. Otherwise the
    // edit would go to the newly opened extract.
    app.active_tab = source;
    app.apply_edit(engine::DeletePages{pages});
}

}  // namespace qw::ui
