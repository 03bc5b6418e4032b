/*
 * Lets the user choose an angle, a set of pages and two filters, then applies the rotation as one
 * edit. Opening presets the page choice from the active tab, and the body edits the same record in
 * place frame by frame. The run step reads that record again, builds 0-based candidate pages,
 * filters them by parity and orientation, and posts a notice instead of editing when none remain.
 */
#include "dialogs/dialog_rotate.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include <fmt/format.h>

#include "dialogs/page_dialogs_common.hpp"
#include "dialogs/dialog_page_span.hpp"

namespace qw::ui::dialogs {

namespace {

// These texts are repeated in `rotate_direction_label`, which supplies the text of the closed
// list, so a change here must be made there too.
constexpr std::array<std::pair<std::uint32_t, const char*>, 3> kDirections = {
    {{90, "Clockwise 90 degrees"}, {270, "Counterclockwise 90 degrees"}, {180, "180 degrees"}}};
// The position of a label is cast straight to the enumeration's value in `choice_list`, so both
// label arrays must follow the order of their enumerations.
constexpr std::array<const char*, 3> kSubsets = {"Even and Odd Pages", "Even Pages Only", "Odd Pages Only"};
constexpr std::array<const char*, 3> kOrientations = {"Landscape and Portrait Pages", "Landscape Pages",
                                                      "Portrait Pages"};

// A drop-down list over an enumeration of three values.
template <typename E>
void choice_list(const char* id, E& value, const std::array<const char*, 3>& labels) {
    const auto current = static_cast<std::size_t>(value);
    ImGui::SetNextItemWidth(260);
    // A value outside the three labels shows the first one but is left unchanged until a row is
    // picked.
    if (widgets::begin_combo(id, labels[current < labels.size() ? current : 0])) {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (widgets::row(labels[i], i == current)) value = static_cast<E>(i);
        widgets::end_combo();
    }
}

}  // namespace

// Any angle other than 180 or 270 reads as clockwise, the record's default.
std::string_view rotate_direction_label(std::uint32_t angle) {
    if (angle == 180) return "180 degrees";
    if (angle == 270) return "Counterclockwise 90 degrees";
    return "Clockwise 90 degrees";
}

RotateSettings& rotate_settings(App& app) { return app.dialog_records.get<RotateSettings>(); }

// Sets the end of the range to the last page and picks the selection if there is one, otherwise
// all pages. The start of the range, angle and filters keep their values. Without an active view
// the record is left alone and the dialog still opens.
void open_rotate_pages(App& app) {
    if (const DocView* tab = app.active_view()) {
        RotateSettings& r = rotate_settings(app);
        const engine::OpenDocument* doc = app.session.find(tab->doc);
        r.to = doc ? doc->pages().size() : 1;
        r.pages = tab->selected_pages.empty() ? 0 : 1;
    }
    app.dialog = Dialog{Dialog::Kind::RotatePages};
}

void rotate_pages_body(App& app, DialogOutcome& out) {
    const std::uint64_t page_count = detail::page_count(app, 1);
    RotateSettings& r = rotate_settings(app);
    if (detail::begin_grid("##rotate_grid")) {
        detail::grid_row("Direction:");
        ImGui::SetNextItemWidth(260);
        // The label is a `string_view`, which doesn't promise a terminating zero, so it is copied
        // to a string that lives through the call.
        if (widgets::begin_combo("##direction", std::string(rotate_direction_label(r.angle)).c_str())) {
            for (const auto& [angle, label] : kDirections)
                if (widgets::row(label, angle == r.angle)) r.angle = angle;
            widgets::end_combo();
        }
        detail::grid_row("Pages:");
        if (widgets::radio_button("All", r.pages == 0)) r.pages = 0;
        if (widgets::radio_button("Selection", r.pages == 1)) r.pages = 1;
        if (widgets::radio_button("From", r.pages == 2)) r.pages = 2;
        ImGui::SameLine(0, 6);
        page_span_fields("##rotate", r.from, r.to, page_count, r.pages == 2);
        ImGui::SameLine(0, 6);
        widgets::label(fmt::format("of {}", page_count));
        detail::grid_row("Rotate:");
        choice_list("##subset", r.subset, kSubsets);
        detail::grid_row("");
        choice_list("##orientation", r.orientation, kOrientations);
        ImGui::EndTable();
    }
    // A reversed range collapses onto its start: 5 to 3 becomes 5 to 5.
    if (r.to < r.from) r.to = r.from;
    ImGui::Dummy({0, 12});
    ok_close_row(out.rotate, out.close);
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

void dialogs::run_rotate_pages(App& app) {
    const dialogs::RotateSettings& r = dialogs::rotate_settings(app);
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    const std::uint64_t count = doc->pages().size();
    std::vector<std::uint64_t> candidates;
    // 1 takes the tab's selection and 2 the typed range, which is handed over with the page count.
    // Any other value means all pages.
    if (r.pages == 1) {
        candidates = dialogs::chosen_pages(*tab);
    } else if (r.pages == 2) {
        candidates = dialogs::page_range(r.from, r.to, count);
    } else {
        for (std::uint64_t p = 0; p < count; ++p) candidates.push_back(p);
    }
    std::vector<engine::PageSize> sizes;
    // Holds one size for each page of the document in page order, not one for each candidate.
    for (const render::PageInfo& page : doc->pages()) sizes.push_back(page.size);
    std::vector<std::uint64_t> pages =
        engine::select_pages(sizes, candidates, r.subset, r.orientation);
    if (pages.empty()) return app.post("No pages match those choices");
    app.apply_edit(engine::RotatePages{std::move(pages), r.angle});
}

}  // namespace qw::ui
