// The Duplicate Field dialog: the field, all pages or a range, and the edit its "OK" hands over.
#include "forms/dialog_duplicate_field.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "forms/field_props.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::prepare {

// Turns an inclusive range counted from 1 into 0-based indices with an exclusive end: first 2,
// last 4 of 10 pages gives start 1, end 4 and the pages 1, 2, 3. A first of 0 is read as 1, since
// subtracting from it would wrap around. A first page past the end gives an empty list.
engine::PageList duplicate_pages(bool all_pages, std::uint64_t first, std::uint64_t last, std::uint64_t count) {
    engine::PageList pages;
    const std::uint64_t start = all_pages ? 0 : std::max<std::uint64_t>(first, 1) - 1;
    const std::uint64_t end = all_pages ? count : std::min(last, count);
    for (std::uint64_t i = start; i < end; ++i) pages.push_back(i);
    return pages;
}

void duplicate_page_range_row(std::uint8_t& all_pages, std::uint64_t& first, std::uint64_t& last, std::uint64_t count) {
    // Without pages the drags would get the range 1 to 0, so the upper bound is at least 1.
    const std::uint64_t top = std::max<std::uint64_t>(count, 1);
    if (widgets::radio_button("From", all_pages == 0)) all_pages = 0;
    ImGui::SameLine();
    // With all pages chosen the numbers stay visible but can't be dragged; EndDisabled must follow
    // on every path.
    ImGui::BeginDisabled(all_pages != 0);
    ImGui::SetNextItemWidth(70);
    widgets::drag_uint("##dup_first", first, 1, top, 1.0f);
    ImGui::SameLine();
    widgets::label("to");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70);
    widgets::drag_uint("##dup_last", last, 1, top, 1.0f);
    ImGui::EndDisabled();
    ImGui::SameLine();
    widgets::label(fmt::format("of {}", count));
}

}  // namespace qw::ui::prepare

namespace qw::ui::forms_ui {

// The record is looked up by its type; an empty optional means the dialog has nothing to show.
std::optional<DuplicateFieldValues>& duplicate_field(App& app) {
    return app.dialog_records.get<std::optional<DuplicateFieldValues>>();
}
const std::optional<DuplicateFieldValues>& duplicate_field(const App& app) {
    return app.dialog_records.get<std::optional<DuplicateFieldValues>>();
}

void open_duplicate_field(App& app, std::string_view full_name) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc || !field_named(*doc, full_name)) return;
    // The range starts as the whole document, or as 1 to 1 when it has no pages.
    const std::uint64_t count = std::max<std::uint64_t>(doc->pages().size(), 1);
    duplicate_field(app) = DuplicateFieldValues{std::string(full_name), 1, 1, count};
    app.dialog = Dialog{Dialog::Kind::DuplicateField};
}

// Needs a record to be present, as it is dereferenced unchecked; duplicate_field_host tests that
// first.
void duplicate_field_buttons(App& app, dialogs::DialogOutcome& out, std::uint64_t count) {
    const DuplicateFieldValues& v = *duplicate_field(app);
    const float total = dialogs::button_width("OK") + dialogs::button_width("Cancel") + 8;
    // Pushes the buttons to the right edge. The 8 in the total is the gap given to SameLine, and
    // the lower bound of 0 stops a narrow dialog from moving them left.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
    if (widgets::dialog_button("Cancel", false).clicked) out.close = true;
    ImGui::SameLine(0, 8);
    if (widgets::dialog_button("OK", true).clicked) {
        out.duplicate_field_edit =
            engine::EditOp{engine::DuplicateField{v.field, prepare::duplicate_pages(v.all_pages == 1, v.first, v.last, count)}};
        out.close = true;
    }
}

void duplicate_field_host(App& app, dialogs::DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    // The document can go away while the dialog is up, so both are tested each frame before
    // anything is drawn.
    if (!duplicate_field(app) || !doc) {
        out.close = true;
        return;
    }
    DuplicateFieldValues& v = *duplicate_field(app);
    const std::uint64_t count = doc->pages().size();
    widgets::label(fmt::format("Duplicate \"{}\" onto:", v.field));
    if (widgets::radio_button("All pages", v.all_pages == 1)) v.all_pages = 1;
    prepare::duplicate_page_range_row(v.all_pages, v.first, v.last, count);
    // Keeps the range from running backwards: first 7 with last 3 becomes 7 to 7. It runs before
    // the buttons so that "OK" reads the corrected range.
    v.last = std::max(v.last, v.first);
    ImGui::Dummy({0, 12});
    duplicate_field_buttons(app, out, count);
}

}  // namespace qw::ui::forms_ui
