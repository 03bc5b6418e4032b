// The PDF Optimizer dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/error.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "core/file_names.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::tools {

// The quality choice nearest `quality`, the lower on a tie: 35 "Minimum", 70 "Medium".
std::string_view quality_label(std::uint8_t quality);
// Ticking appends the category; unticking removes every occurrence, keeping the others' order.
void toggle_category(std::vector<redact::HiddenCategory>& discard, redact::HiddenCategory category, bool on);

void optimize_body(App& app, dialogs::DialogOutcome& outcome);
// The reduced copy with the dialog's settings, saved where the person chooses.
void run_optimize(App& app);

// What the Optimize dialog hands to the size reduction.
struct OptimizeSettings {
    optimize::OptimizeOptions options;
    std::vector<engine::HiddenCategory> categories;
};

// "; 1 image optimized, 2 items discarded" from the report; "" when nothing was reduced.
std::string optimize_summary(const engine::ReductionReport& report);

// The reduced copy of a document, its summary as the note after the saving figures.
engine::Result<ReducedCopy> optimized_copy(const engine::Session& session, engine::DocId id,
                                             const OptimizeSettings& settings);

// Reduces the active document's file size and hands the copy to the saver with "optimized".
void run_optimize(App& app, const OptimizeSettings& settings);

}  // namespace qw::ui::tools
