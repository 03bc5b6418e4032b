// The accessibility checker panel and the check it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "quirewell/a11y/check.hpp"
#include "core/app.hpp"
#include "widgets/theme.hpp"
#include "core/panel_requests.hpp"
#include <vector>

namespace qw::ui {
struct A11yOptions;
}

namespace qw::ui::a11y_ui {

inline constexpr std::uint8_t kNoRule = 255;
inline constexpr std::size_t kCategories = 7;

struct StatusLook {
    std::string_view text;
    std::string_view icon;
    theme::Colour colour;
};
StatusLook status_look(a11y::RuleStatus status, const theme::Palette& palette);

// The header's "{n} issue{s}", or "No issues found".
std::string issues_text(std::size_t failed);
// The category name, with " ({f} issue{s})" when some of its rules failed.
std::string category_title(std::string_view name, std::size_t failed);
// Only the language, title and tab order rules have a fix, and only once they failed.
bool fix_enabled(std::uint8_t rule, a11y::RuleStatus status);
// The rules of a category in rule order.
std::set<std::uint8_t> category_rules(std::uint8_t category);

// The panel over the stored results; at most one request a frame. Writes only `view`.
std::optional<AccessibilityRequest> checker_panel(const theme::Palette& palette, const std::optional<a11y::Report>& results,
                                                  engine::DocId results_doc, CheckerView& view,
                                                  std::optional<engine::DocId> active_doc);

}  // namespace qw::ui::a11y_ui

namespace qw::ui::a11y_ui {
// The page indices a check covers: none for all pages, else first - 1 (not below 0) up to the
// larger of first and last.
std::optional<std::vector<std::size_t>> checked_pages(const A11yOptions& options);
void run_check(App& app);
// Writes the active document's report into a chosen folder, checking it first when needed.
void save_report(App& app);
}  // namespace qw::ui::a11y_ui
