// The tools' records: recognition choices, the checker's view, the Action Wizard's editor, a
// comparison's outcome, the optimizer's settings and the tools part of the application record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quirewell/a11y/check.hpp"
#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/optimize/optimize.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "core/settings_state.hpp"

namespace qw::ui {

namespace actions_ui {
// The Action Wizard's editor of one user action: the name it had (none for a new one) and a
// working copy.
struct ActionEditor {
    std::optional<std::string> edited_name;
    SavedAction action;
};
}  // namespace actions_ui

namespace ocr_ui {
enum class PageChoice : std::uint8_t { All = 0, Current, Range };
// The Recognize Text dialog's choices, kept while the program runs and never saved.
struct RecognitionSettings {
    std::string language = "en";
    std::uint64_t from_page = 1, to_page = 1;  // from 1
    std::uint32_t dpi = 300;
    PageChoice pages = PageChoice::All;
};
}  // namespace ocr_ui

// What the checker panel shows open: categories folded away, rules with their findings listed and
// the one rule explained (255 none).
struct CheckerView {
    std::set<std::uint8_t> collapsed_categories;
    std::set<std::uint8_t> expanded_rules;
    std::uint8_t explained_rule = 255;
};

// One difference of a comparison: its page on the newer document and where it lies there.
struct CompareDifference {
    std::uint64_t page = 0;
    std::vector<std::array<float, 4>> rects;
    std::optional<std::array<float, 4>> alternative;
};
// The two compared documents, the older first, and what differs: the text changes (one
// difference each) and the regions whose pixels differ, as the comparison gave them.
struct Comparison {
    engine::DocId older = 0, newer = 0;
    std::vector<CompareDifference> differences;
    std::optional<std::size_t> selected;
    compare::TextDiff text_changes;
    std::vector<engine::PixelDifference> pixel_rects;
};

namespace tools {

// The PDF Optimizer's settings, kept for the program's run.
struct OptimizeDialogState {
    std::vector<redact::HiddenCategory> discard;  // in the order they were ticked
    optimize::OptimizeOptions options;
    bool audit_requested = false;
    std::uint8_t tab = 0;  // Images, Discard Objects, Discard User Data, Clean Up
};

}  // namespace tools

// The tools: recognition, accessibility, comparison, the Action Wizard, JavaScript and optimizing.
// The Compare tool: the dialog's older document and the last comparison.
struct CompareToolState {
    std::optional<engine::DocId> older;  // the Compare dialog's older document
    std::optional<Comparison> result;
};

// The Accessibility checker: its last report, the document it belongs to, the rules skipped and
// the checker panel's view.
struct AccessibilityToolState {
    std::optional<a11y::Report> report;
    engine::DocId results_doc = 0;  // the document `report` belongs to
    std::set<std::uint8_t> skipped_rules;
    CheckerView checker_view;
};

// The Action Wizard: the selected action's name, the editor while it shows, the "Add Step" kind.
struct ActionWizardState {
    std::optional<std::string> selected;
    std::optional<actions_ui::ActionEditor> editor;
    std::size_t add_kind = 0;
};

struct ToolsState {
    ocr_ui::RecognitionSettings ocr_options;
    CompareToolState compare;
    AccessibilityToolState accessibility;
    ActionWizardState actions;
    tools::OptimizeDialogState optimizer;
};

}  // namespace qw::ui
