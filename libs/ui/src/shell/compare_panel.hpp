// The Compare panel: the legend, the action row and the list of text differences.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/session.hpp"
#include "widgets/theme.hpp"
#include "core/panel_requests.hpp"

namespace qw::compare {
struct DiffRun;
enum class DiffKind : std::uint8_t;
}  // namespace qw::compare

namespace qw::ui {
struct Comparison;
struct ComparisonRequest;
}  // namespace qw::ui

namespace qw::ui::compare_ui {

std::string_view kind_label(compare::DiffKind kind);
// + "new", − "old" or "old" → "new".
std::string change_text(const compare::DiffRun& change);

struct LegendEntry {
    std::string label;  // "{} Replaced"
    std::array<std::uint8_t, 4> colour{};
};
// Replaced, Inserted, Deleted, then the pixel regions as Visual.
std::vector<LegendEntry> legend_entries(const Comparison& result);
inline constexpr std::size_t kMaxResultRows = 2000;

// One listed difference; true when clicked.
bool result_row(const compare::DiffRun& change, std::string_view text, const theme::Palette& palette, bool selected,
                std::size_t index);
// The Compare panel's contents for the active document; what it asks for.
std::optional<ComparisonRequest> results_panel(const std::optional<Comparison>& result,
                                               std::optional<engine::DocId> active_doc, const theme::Palette& palette);

}  // namespace qw::ui::compare_ui
