// The PDF Optimizer dialog.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quirewell/redact/sanitize.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {

struct DialogOutcome;

// The quality choice nearest `quality`, the lower on a tie: 35 "Minimum", 70 "Medium".
std::string_view quality_label(std::uint8_t quality);
// Ticking appends the category; unticking removes every occurrence, keeping the others' order.
void toggle_category(std::vector<redact::HiddenCategory>& discard, redact::HiddenCategory category, bool on);

void optimize_body(App& app, DialogOutcome& outcome);
// The reduced copy with the dialog's settings, saved where the person chooses.
void run_optimize(App& app);

}  // namespace qw::ui::dialogs
