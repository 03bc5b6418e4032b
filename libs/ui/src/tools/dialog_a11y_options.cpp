// The Accessibility Checker Options dialog: the rules and pages of the next check, and its start.
#include "tools/dialog_a11y_options.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "tools/a11y_checker.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::a11y_ui {

// The record lives in the app's dialog records, so the choices outlast the dialog and are shared
// by reference by the functions here.
A11yOptions& a11y_options(App& app) { return app.dialog_records.get<A11yOptions>(); }

// A zero at either end becomes 1. The last page is limited first because the first page is then
// limited by it: with 10 pages, 12 to 40 becomes 10 to 10, and 7 to 3 becomes 3 to 3.
void clamp_range(A11yOptions& o, std::uint64_t pages) {
    pages = std::max<std::uint64_t>(pages, 1);
    o.last_page = o.last_page == 0 ? 1 : std::min(o.last_page, pages);
    o.first_page = o.first_page == 0 ? 1 : std::min(o.first_page, o.last_page);
}

// The rules are a set, so selecting a partly ticked category adds no duplicates and clearing
// absent rules does nothing.
void select_category(std::set<std::uint8_t>& rules, std::uint8_t category, bool on) {
    for (const std::uint8_t r : category_rules(category)) {
        if (on)
            rules.insert(r);
        else
            rules.erase(r);
    }
}

std::string checking_options_title(std::size_t selected) {
    return fmt::format("Checking Options ({} of {} in all categories)", selected, a11y::RULE_COUNT);
}

// When the options dialog opens, this call runs no check; the dialog later asks for one through
// its outcome. The direct path leaves the skipped rules as they are before run_check, which
// start_checking doesn't.
void start_check(App& app) {
    if (a11y_options(app).show_on_check)
        app.dialog = Dialog{Dialog::Kind::AccessibilityOptions};
    else
        run_check(app);
}

void options_dialog(App& app, dialogs::DialogOutcome& out) {
    A11yOptions& o = a11y_options(app);
    const engine::OpenDocument* doc = app.active_document();
    const std::uint64_t pages = std::max<std::uint64_t>(doc ? doc->pages().size() : 1, 1);
    // The record outlives the document, so a range left from a longer one is fitted here before
    // the fields draw. It also puts the ends back in order each frame, as each field below is
    // bounded only by the page count.
    clamp_range(o, pages);
    dialogs::group_box(out.palette, "Report Options", [&] { widgets::check_box("Create accessibility report", o.create_report); });
    dialogs::group_box(out.palette, "Page Range", [&] {
        if (widgets::radio_button("All pages in document", o.all_pages)) o.all_pages = true;
        ImGui::SameLine(0, 12);
        if (widgets::radio_button("Pages from", !o.all_pages)) o.all_pages = false;
        ImGui::BeginDisabled(o.all_pages);
        ImGui::SameLine(0, 8);
        ImGui::SetNextItemWidth(60);
        widgets::drag_uint("##first_page", o.first_page, 1, pages);
        ImGui::SameLine(0, 8);
        widgets::label("to");
        ImGui::SameLine(0, 8);
        ImGui::SetNextItemWidth(60);
        widgets::drag_uint("##last_page", o.last_page, 1, pages);
        ImGui::EndDisabled();
    });
    // A reference to the kept record: ticks take effect at once, and Cancel closes the dialog
    // without restoring them here.
    std::set<std::uint8_t>& rules = o.checks.rules;
    dialogs::group_box(out.palette, checking_options_title(rules.size()), [&] {
        std::array<std::string_view, kCategories> names;
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = a11y::category_label(static_cast<a11y::Category>(i));
        widgets::label("Category:");
        ImGui::SameLine(0, 8);
        // Limits the kept index before it is used to pick a category.
        o.category = std::min<std::uint8_t>(o.category, kCategories - 1);
        dialogs::choice_box("##category", names, o.category, 260);
        ImGui::Dummy({0, 4});
        for (const std::uint8_t r : category_rules(o.category)) {
            bool on = rules.contains(r);
            // The box updates `on` before it returns true, so `on` is already the new state.
            if (widgets::check_box(std::string(a11y::RULES[r].name).c_str(), on)) {
                if (on)
                    rules.insert(r);
                else
                    rules.erase(r);
            }
        }
        if (widgets::dialog_button("Select All", false).clicked) select_category(rules, o.category, true);
        ImGui::SameLine(0, 8);
        if (widgets::dialog_button("Clear All", false).clicked) select_category(rules, o.category, false);
    });
    widgets::check_box("Show this dialog when the Checker starts", o.show_on_check);
    ImGui::Dummy({0, 10});
    const dialogs::Confirmed c = dialogs::confirm_row("Start Checking");
    // Only flags are set here; the caller acts on them after the body is drawn.
    if (c.confirmed) out.accessibility_check = true;
    if (c.confirmed || c.cancelled) out.close = true;
}

void start_checking(App& app) {
    // Must come before run_check, or the new check would still see the earlier skips.
    app.tools.accessibility.skipped_rules.clear();
    run_check(app);
}

}  // namespace qw::ui::a11y_ui
