// The tools' records: recognition and accessibility choices, the checker's view, the Action
// Wizard's editor and a comparison's outcome.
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

struct A11yOptions {
    a11y::CheckOptions checks;
    std::uint64_t first_page = 1, last_page = 1;  // from 1
    bool all_pages = true;
    bool create_report = false;
    std::uint8_t category = 0;  // the category the options dialog shows
    bool show_on_check = true;  // "a11y.check" opens the options dialog first
};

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

}  // namespace qw::ui
