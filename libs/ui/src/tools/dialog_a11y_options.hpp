// The Accessibility Checker Options dialog: the rules and pages of the next check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "quirewell/a11y/check.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;

// The dialog's record, kept for the program's run; the check reads it too.
struct A11yOptions {
    a11y::CheckOptions checks = a11y::default_checks();
    std::uint64_t first_page = 1, last_page = 1;  // from 1
    bool all_pages = true;
    bool create_report = false;
    std::uint8_t category = 0;  // the category the options dialog shows
    bool show_on_check = true;  // "a11y.check" opens the options dialog first
};

}  // namespace qw::ui

namespace qw::ui::a11y_ui {

A11yOptions& a11y_options(App& app);

// Keeps 1 <= first <= last <= pages (pages at least 1).
void clamp_range(A11yOptions& options, std::uint64_t pages);
// "Select All" or "Clear All" of one category, leaving the others.
void select_category(std::set<std::uint8_t>& rules, std::uint8_t category, bool on);
// "Checking Options ({n} of 32 in all categories)".
std::string checking_options_title(std::size_t selected);

// The "a11y.check" command: the options dialog first when asked for, else the check at once.
void start_check(App& app);
void options_dialog(App& app, dialogs::DialogOutcome& out);
// "Start Checking": the rules skipped before count again, then the check.
void start_checking(App& app);

}  // namespace qw::ui::a11y_ui
