// The PDF Optimizer dialog and the Space Audit it leads to.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/optimize/audit.hpp"
#include "quirewell/redact/sanitize.hpp"

namespace qw::ui {
struct App;
namespace theme {
struct Palette;
}
}  // namespace qw::ui

namespace qw::ui::dialogs {

struct DialogOutcome;

// The quality choice nearest `quality`, the lower on a tie: 35 "Minimum", 70 "Medium".
std::string_view quality_label(std::uint8_t quality);
// Ticking appends the category; unticking removes every occurrence, keeping the others' order.
void toggle_category(std::vector<redact::HiddenCategory>& discard, redact::HiddenCategory category, bool on);

void optimize_body(App& app, DialogOutcome& outcome);
// The reduced copy with the dialog's settings, saved where the person chooses.
void run_optimize(App& app);

// The audit's rows without the empty ones, then the total, inside a three-column table.
void space_table(const theme::Palette& palette, std::span<const optimize::SpaceUsage> entries);
// The right-aligned primary "OK"; a click sets `flag`.
void space_table_buttons(bool& flag);
void audit_space_body(App& app, DialogOutcome& outcome);

}  // namespace qw::ui::dialogs
