// The Split dialog: the plan of this frame, how many files it makes, and the split it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dialogs/split_rule_state.hpp"

namespace qw::engine {
struct SplitPart;
struct BookmarkSplitPoint;
}  // namespace qw::engine

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

// The dialog's record, kept between openings.
struct SplitState {
    std::uint64_t pages_per_file = 1;
    double max_megabytes = 2.0;
    std::uint8_t mode = 0;  // 0 pages, 1 before selected pages, 2 size, 3 top-level bookmarks
};

SplitState& split_settings(App& app);

// What the dialog would split by this frame, and how many files that gives (none for a size plan).
struct SplitPreview {
    std::optional<SplitChoice> plan;  // present only when it can be confirmed
    std::optional<std::size_t> files;
};
// `selected` ascending and 0-based; `bookmark_pages` the top-level bookmarks' pages. Falls back
// from mode 1 without a selection.
SplitPreview split_preview(SplitState& state, std::uint64_t page_count, std::span<const std::uint64_t> selected,
                           std::span<const std::size_t> bookmark_pages);
std::string split_summary(const SplitPreview& preview, std::uint64_t page_count);
// Megabytes to bytes: negative or not a number 0, beyond the range the largest count.
std::uint64_t megabytes_to_bytes(double megabytes);
void split_body(App& app, DialogOutcome& out);
// "Split", enabled while the settings give a plan, and "Cancel".
void split_footer(App& app, DialogOutcome& out);

// The parts' file names: a part starting at a bookmark "{base} - {title}.pdf" with the title
// cleaned, else "{base} (page {n}).pdf" or "{base} (pages {a}-{b}).pdf"; a repeated name gets
// " (2)", " (3)", … before ".pdf".
std::vector<std::string> split_file_names(const std::string& base, const std::vector<engine::SplitPart>& parts,
                                          const std::vector<engine::BookmarkSplitPoint>& points);
// Splits the active document into files in a chosen folder; the number written.
std::size_t run_split(App& app, const SplitChoice& choice);

}  // namespace qw::ui::dialogs
