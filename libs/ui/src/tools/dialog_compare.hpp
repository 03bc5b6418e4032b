// The Compare Files dialog: the older version among the other open documents, and the comparison
// it runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/engine/session.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::compare {
struct TextDiff;
enum class DiffKind : std::uint8_t;
}  // namespace qw::compare

namespace qw::engine {
struct PixelDifference;
}

namespace qw::ui {
struct App;
struct Highlight;
}  // namespace qw::ui

namespace qw::ui::compare_ui {

struct CompareCandidate {
    engine::DocId doc = 0;
    std::string name;
};
// The open tabs' documents other than the active one's, in tab order.
std::vector<CompareCandidate> compare_candidates(const App& app);
// Keeps `older` when it names a candidate, else the first candidate, else none.
std::optional<engine::DocId> corrected_older(std::optional<engine::DocId> older,
                                             std::span<const CompareCandidate> candidates);
void compare_files_body(App& app, dialogs::DialogOutcome& out);

// The highlight colour of a change kind; pixel differences are orange.
std::array<std::uint8_t, 4> kind_colour(compare::DiffKind kind);
inline constexpr std::array<std::uint8_t, 4> kVisualColour = {240, 140, 26, 255};
// The highlights of a comparison: the text changes' rectangles on the newer document in their
// kind's colour, then each pixel region that meets no text highlight on its page, in orange.
std::vector<Highlight> comparison_highlights(const compare::TextDiff& text,
                                             const std::vector<engine::PixelDifference>& pixels);
// Compares the chosen older document with the active one: highlights, the Compare panel, a notice.
void run_compare(App& app);

}  // namespace qw::ui::compare_ui
