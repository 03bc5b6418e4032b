// The accessibility checker panel: the results tree with its context menu, explanations and
// findings; and the check it runs.
#include "tools/a11y_checker.hpp"

#include "tools/dialog_a11y_options.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/icons.hpp"
#include "shell/side_panel.hpp"
#include "widgets/widgets.hpp"
#include "quirewell/engine/checks.hpp"
#include "core/files.hpp"
#include "core/jobs.hpp"

namespace qw::ui::a11y_ui {

namespace {

using a11y::RuleStatus;
using theme::Family;
using Kind = AccessibilityRequest::Kind;

constexpr theme::Colour kRed{0xD7, 0x37, 0x3F, 255};
constexpr theme::Colour kGreen{0x2D, 0x9D, 0x4F, 255};
constexpr theme::Colour kAmber{0xD9, 0x8E, 0x04, 255};

// A rule number past the table gives category 0 instead of reading beyond RULES; rule_row draws
// nothing for such a rule.
std::uint8_t category_of(std::uint8_t rule) {
    return rule < a11y::RULE_COUNT ? static_cast<std::uint8_t>(a11y::RULES[rule].category) : 0;
}

// erase returns how many values it removed, so zero means the value was absent and has to be
// added.
void toggle(std::set<std::uint8_t>& set, std::uint8_t value) {
    if (!set.erase(value)) set.insert(value);
}

// Shown when there are no results for the active document. Each item is centred by moving the
// cursor half the spare width: with 300 available and a text of 240 it moves 30. The max with 0
// keeps an item wider than the panel at the left edge instead of pushing it out of view.
void unchecked_view(const theme::Palette& p, std::optional<AccessibilityRequest>& action) {
    ImGui::Dummy({0, 24});
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    icons::icon_image(at.x + width / 2 - 16, at.y, at.x + width / 2 + 16, at.y + 32, "accessibility", p.text_muted, 32);
    // Takes up the icon's 32 points in the layout, and a gap of 6 below it.
    ImGui::Dummy({width, 32 + 6});
    constexpr std::string_view kMessage = "This document hasn't been checked yet.";
    const float text_w = widgets::text_width(kMessage, Family::Proportional, 13);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - text_w) / 2));
    panels::styled_label(kMessage, Family::Proportional, 13, p.text_secondary);
    ImGui::Dummy({0, 6});
    constexpr std::string_view kButton = "Check for accessibility";
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - dialogs::button_width(kButton)) / 2));
    // Asks for the options first; the check itself isn't requested from this view.
    if (widgets::dialog_button(kButton, true).clicked) action = AccessibilityRequest{Kind::Options};
}

// Places the two buttons from the right edge inwards. With the edge at 300, "Check again" 90 wide
// and "Report" 60 wide, "Report" starts at 300 - 90 - 6 - 60 = 144 and the other follows after a
// gap of 6.
void header(const theme::Palette& p, std::size_t failed, std::optional<AccessibilityRequest>& action) {
    const float y = ImGui::GetCursorPosY();
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // The text sits 4 lower than the buttons' top, which is why y was saved before it was drawn.
    ImGui::SetCursorPosY(y + 4);
    panels::styled_label(issues_text(failed), Family::Proportional, 13, p.text_secondary);
    const float check_w = dialogs::button_width("Check again"), report_w = dialogs::button_width("Report");
    ImGui::SetCursorPos({right - check_w - 6 - report_w, y});
    const widgets::Response report = widgets::dialog_button("Report", false);
    if (report.hovered) ImGui::SetTooltip("Show the accessibility report");
    if (report.clicked) action = AccessibilityRequest{Kind::SaveReport};
    ImGui::SameLine(0, 6);
    if (widgets::dialog_button("Check again", false).clicked) action = AccessibilityRequest{Kind::RunCheck};
    ImGui::Dummy({0, 6});
}

// Returns whether the category is open after this frame's clicks.
bool category_heading(const theme::Palette& p, std::uint8_t category, std::size_t failed, CheckerView& view) {
    // The set names the closed categories, so one that was never touched is open.
    const bool open = !view.collapsed_categories.contains(category);
    const std::string title =
        category_title(a11y::category_label(static_cast<a11y::Category>(category)), failed);
    bool clicked = widgets::icon_button(open ? "chevron-down" : "chevron-right", false, open ? "Collapse" : "Expand", 20)
                       .clicked;
    ImGui::SameLine(0, 4);
    const float w = widgets::text_width(title, Family::SemiBold, 13);
    Node node;
    node.role = Role::Heading;
    node.label = title;
    node.toggled = open ? Toggled::True : Toggled::False;
    // The category number makes the ID unique, while the text after ## stays out of sight; the
    // title is drawn separately, into the rectangle returned here.
    const widgets::Response r = widgets::clickable(fmt::format("##category{}", category), w, 20, std::move(node));
    widgets::draw_text(r.x0, r.y0 + 3, title, Family::SemiBold, 13, failed > 0 ? kRed : p.text);
    // The arrow and the title are two separate targets, and either of them toggles the category.
    if (clicked || r.clicked) toggle(view.collapsed_categories, category);
    return open;
}

// Draws the inside of a rule's open popup. "Explain" changes the view directly, while the other
// entries only fill in `action`, which checker_panel returns to its caller to carry out.
void context_menu(const a11y::RuleResult& result, CheckerView& view, std::optional<AccessibilityRequest>& action) {
    // An empty item 170 wide sets the least width of the menu.
    ImGui::Dummy({170, 0});
    auto item = [](const char* label, bool enabled) {
        if (!widgets::menu_item(label, nullptr, false, enabled)) return false;
        ImGui::CloseCurrentPopup();
        return true;
    };
    if (item("Fix", fix_enabled(result.rule, result.status))) action = AccessibilityRequest{Kind::Fix, result.rule};
    if (item("Skip Rule", result.status != RuleStatus::Skipped))
        action = AccessibilityRequest{Kind::Skip, result.rule};
    // A single field holds the explained rule, so explaining one hides another, and choosing
    // "Explain" again on the same rule hides its text.
    if (item("Explain", true)) view.explained_rule = view.explained_rule == result.rule ? kNoRule : result.rule;
    ImGui::Separator();
    if (item("Check Again", true)) action = AccessibilityRequest{Kind::RunCheck};
    if (item("Show Report", true)) action = AccessibilityRequest{Kind::SaveReport};
    if (item("Options\u2026", true)) action = AccessibilityRequest{Kind::Options};
}

// A frame indented under a row: 46 points on the left, 4 on the right, 6 below.
void indented(const std::function<void()>& contents) {
    constexpr float kLeft = 46, kRight = 4, kBelow = 6;
    ImGui::Indent(kLeft);
    // Measured after the indent, so the available width is already 46 less: with 200 left, text
    // wraps at 196 from the cursor. A very narrow panel still gets 20 points.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(20.0f, ImGui::GetContentRegionAvail().x - kRight));
    ImGui::BeginGroup();
    contents();
    ImGui::EndGroup();
    ImGui::PopTextWrapPos();
    ImGui::Unindent(kLeft);
    ImGui::Dummy({0, kBelow});
}

// Draws one rule as a clickable row with its menu, then, below it, the explanation and the
// findings if they are open. A left click opens or closes the findings, and a right click opens
// the menu.
void rule_row(const theme::Palette& p, const a11y::RuleResult& result, CheckerView& view,
              std::optional<AccessibilityRequest>& action) {
    if (result.rule >= a11y::RULE_COUNT) return;
    // Rows share the names "##rule" and "##rule_menu"; the rule number in the ID stack keeps their
    // state and popups apart.
    ImGui::PushID(result.rule);
    const StatusLook look = status_look(result.status, p);
    const std::string text = fmt::format("{} - {}", a11y::RULES[result.rule].name, look.text);
    Node node;
    node.role = Role::Row;
    node.label = text;
    if (!result.findings.empty())
        node.toggled = view.expanded_rules.contains(result.rule) ? Toggled::True : Toggled::False;
    const float width = ImGui::GetContentRegionAvail().x;
    const widgets::Response r = widgets::clickable("##rule", width, 22, std::move(node));
    // Acts on the item submitted last, so it has to come right after the row's clickable.
    ImGui::OpenPopupOnItemClick("##rule_menu", ImGuiPopupFlags_MouseButtonRight);
    if (r.hovered) ImGui::GetWindowDrawList()->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(p.hover), 4);
    icons::icon_image(r.x0 + 24, r.y0 + 3.5f, r.x0 + 39, r.y0 + 18.5f, look.icon, look.colour, 15);
    widgets::draw_text(r.x0 + 45, r.y0 + 4, text, Family::Proportional, 12.5f, p.text);
    if (r.clicked && !result.findings.empty()) toggle(view.expanded_rules, result.rule);
    if (widgets::begin_popup("##rule_menu")) {
        context_menu(result, view, action);
        widgets::end_popup();
    }
    if (view.explained_rule == result.rule)
        indented([&] { panels::styled_label(a11y::RULES[result.rule].help, Family::Proportional, 12.5f, p.text_secondary); });
    // A rule stays in expanded_rules when a later check finds nothing for it, so the findings are
    // tested again here.
    if (view.expanded_rules.contains(result.rule) && !result.findings.empty())
        indented([&] {
            for (std::size_t i = 0; i < result.findings.size(); ++i) {
                const a11y::Finding& f = result.findings[i];
                // A finding without a page leads nowhere, so it is plain text and not a row to
                // click.
                if (!f.page) {
                    widgets::label(f.text);
                    continue;
                }
                // The index keeps two findings with the same text from sharing an ID.
                const bool clicked = widgets::row(fmt::format("{}##finding{}", f.text, i).c_str(), false);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Go to the page");
                if (clicked) action = AccessibilityRequest{Kind::GoToPage, result.rule, *f.page};
            }
        });
    ImGui::PopID();
}

}  // namespace

// Skipped leaves the switch and uses the final return, which also covers a value outside the enum.
// There is no default case, so a compiler that checks switches can point out a newly added status.
StatusLook status_look(RuleStatus status, const theme::Palette& palette) {
    switch (status) {
        case RuleStatus::Passed: return {"Passed", "circle-check", kGreen};
        case RuleStatus::Failed: return {"Failed", "circle-x", kRed};
        case RuleStatus::Manual: return {"Needs manual check", "circle-help", kAmber};
        case RuleStatus::Skipped: break;
    }
    return {"Skipped", "circle-dashed", palette.text_secondary};
}

std::string issues_text(std::size_t failed) {
    return failed == 0 ? std::string("No issues found") : fmt::format("{} issue{}", failed, plural(failed));
}

std::string category_title(std::string_view name, std::size_t failed) {
    if (failed == 0) return std::string(name);
    return fmt::format("{} ({} issue{})", name, failed, plural(failed));
}

// The numbers are positions in a11y::RULES; if that table is reordered, they have to change with
// it.
bool fix_enabled(std::uint8_t rule, RuleStatus status) {
    return status == RuleStatus::Failed && (rule == 4 || rule == 5 || rule == 10);
}

std::set<std::uint8_t> category_rules(std::uint8_t category) {
    std::set<std::uint8_t> out;
    for (std::uint8_t r = 0; r < a11y::RULE_COUNT; ++r)
        if (category_of(r) == category) out.insert(r);
    return out;
}

// Returns what the user asked for in this frame and leaves the work to the caller. All widgets
// share the one `action`, so a later one in drawing order would replace an earlier one.
std::optional<AccessibilityRequest> checker_panel(const theme::Palette& p, const std::optional<a11y::Report>& results,
                                                  engine::DocId results_doc, CheckerView& view,
                                                  std::optional<engine::DocId> active_doc) {
    std::optional<AccessibilityRequest> action;
    // An empty active_doc never equals results_doc, so having no document open also leads to the
    // unchecked view.
    if (!results || active_doc != results_doc) {
        unchecked_view(p, action);
        return action;
    }
    // Counts only Failed; rules that were skipped or need a manual check don't add to the number
    // of issues.
    const auto failed = static_cast<std::size_t>(
        std::ranges::count(*results, RuleStatus::Failed, &a11y::RuleResult::status));
    header(p, failed, action);
    // Goes through the whole report once per category, so rows keep the report's order within
    // their category, and a category without rows still gets its heading.
    for (std::uint8_t category = 0; category < kCategories; ++category) {
        std::vector<const a11y::RuleResult*> rows;
        for (const a11y::RuleResult& r : *results)
            if (category_of(r.rule) == category) rows.push_back(&r);
        const auto category_failed = static_cast<std::size_t>(std::ranges::count_if(
            rows, [](const a11y::RuleResult* r) { return r->status == RuleStatus::Failed; }));
        // The arrow button is created with the same arguments under each heading, so the category
        // number has to tell them apart.
        ImGui::PushID(category);
        if (category_heading(p, category, category_failed, view))
            for (const a11y::RuleResult* r : rows) rule_row(p, *r, view, action);
        ImGui::PopID();
    }
    return action;
}

}  // namespace qw::ui::a11y_ui

namespace qw::ui {

// Turns page numbers counted from 1 into indices counted from 0: first 3 and last 5 give 2, 3 and
// 4. When last is below first, only the first page is covered: 5 and 2 give 4. The document's page
// count isn't consulted here.
std::optional<std::vector<std::size_t>> a11y_ui::checked_pages(const A11yOptions& options) {
    if (options.all_pages) return std::nullopt;
    std::vector<std::size_t> pages;
    for (std::uint64_t p = options.first_page == 0 ? 0 : options.first_page - 1;
         p < std::max(options.first_page, options.last_page); ++p)
        pages.push_back(p);
    return pages;
}

// Checks the active document, applies the user's skipped rules, stores the report and shows the
// panel. Each early return comes before the report is stored, so a check that can't run leaves the
// previous results as they were.
void a11y_ui::run_check(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    const A11yOptions& chosen = a11y_options(app);
    a11y::CheckOptions options;
    options.rules = chosen.checks.rules;
    options.pages = checked_pages(chosen);
    std::optional<a11y::Report> report = engine::check_accessibility(*doc, options);
    if (!report) return app.post("This document can't be checked: it couldn't be read for editing");
    std::size_t failed = 0;
    for (a11y::RuleResult& result : *report) {
        // Skipped rules are applied to the finished report. Their findings are dropped too, so the
        // row has nothing to expand, and the changed status keeps them out of the count below.
        if (app.tools.accessibility.skipped_rules.contains(result.rule)) {
            result.status = a11y::RuleStatus::Skipped;
            result.findings.clear();
        }
        if (result.status == a11y::RuleStatus::Failed) ++failed;
    }
    // The report and its document id are set together, because checker_panel and save_report use
    // the id to decide whether the report belongs to the active document.
    app.tools.accessibility.report = std::move(report);
    app.tools.accessibility.results_doc = tab->doc;
    app.shell.side_panel = SidePanel::Accessibility;
    app.post(failed == 0 ? std::string("The checker found no problems in this document.")
                          : fmt::format("The checker found {} problem{} which may prevent the document from being "
                                        "fully accessible.",
                                        failed, plural(failed)));
    // Comes last because save_report reads the stored report; finding it there for this document,
    // it doesn't start another check.
    if (chosen.create_report) save_report(app);
}

void a11y_ui::save_report(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::DocId id = tab->doc;
    if (!app.tools.accessibility.report || app.tools.accessibility.results_doc != id) {
        // run_check calls save_report itself when create_report is on, which would ask for a place
        // to save twice. The option is therefore off during this inner check and gets its old
        // value back afterwards.
        const bool create = std::exchange(a11y_options(app).create_report, false);
        run_check(app);
        a11y_options(app).create_report = create;
        // The check may have stopped early, leaving no report or one for another document, so the
        // same test is made again.
        if (!app.tools.accessibility.report || app.tools.accessibility.results_doc != id) return;
    }
    const engine::OpenDocument* doc = app.session.find(id);
    if (!doc) return;
    const engine::CalendarDate today = app.session.now();
    const std::string date = fmt::format("{:04}-{:02}-{:02}", today.year, today.month, today.day);
    const std::string page = a11y::report_html(*app.tools.accessibility.report, doc->name(), date);
    std::string_view stem = doc->name();
    // A document named "notes.pdf" gives "notes Accessibility Report.html".
    if (stem.ends_with(".pdf")) stem.remove_suffix(4);
    if (stem.ends_with(".PDF")) stem.remove_suffix(4);
    const files::NamedOutput report{fmt::format("{} Accessibility Report.html", stem),
                                    cos::make_shared_bytes(std::vector<std::uint8_t>(page.begin(), page.end()))};
    files::save_bytes_with_dialog(app, std::span<const files::NamedOutput>(&report, 1), "Save the accessibility report");
}

}  // namespace qw::ui
