// What a finished page, redaction, comparison, protection or checker dialog asks for: runs on
// the interface thread that change documents only through App::apply_edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "dialogs/outcome_state.hpp"

namespace qw::engine {
struct SplitPart;
struct BookmarkSplitPoint;
struct PixelDifference;
}  // namespace qw::engine

namespace qw::compare {
struct TextDiff;
}  // namespace qw::compare

namespace qw::ui {

struct App;
struct A11yOptions;
struct Highlight;

namespace files {

// The file choices of "page.insert" and "page.replace"; "Open a document first" without a tab.
void choose_file_to_insert(App& app);
void choose_replacement_file(App& app);

}  // namespace files

namespace combine_ui {
// Combines the Combine list (emptied) into a new tab.
void run_combine(App& app);
}  // namespace combine_ui

namespace dialogs {

// `name` without one final ".pdf" or ".PDF".
std::string base_name(std::string_view name);
// The last component of `name` up to its last ".", unless that "." leads it.
std::string summary_stem(std::string_view name);
// The parts' file names: a part starting at a bookmark "{base} - {title}.pdf" with the title
// cleaned, else "{base} (page {n}).pdf" or "{base} (pages {a}-{b}).pdf"; a repeated name gets
// " (2)", " (3)", … before ".pdf".
std::vector<std::string> split_file_names(const std::string& base, const std::vector<engine::SplitPart>& parts,
                                          const std::vector<engine::BookmarkSplitPoint>& points);

// Splits the active document into files in a chosen folder; the number written.
std::size_t run_split(App& app, const SplitChoice& choice);
// Extracts the selected pages (else the current page) into a new tab or one file each, then
// deletes them when asked, once the extract opened or was written.
void run_extract(App& app);
void run_rotate_pages(App& app);
void run_comment_summary(App& app);
void open_revision(App& app, std::uint32_t n);
// The Page Boxes dialog's pages.
std::vector<std::uint64_t> page_box_pages(const pageboxes::PageChoice& choice, std::uint64_t current,
                                          std::uint64_t page_count);
// The Protect dialog's state as the protect edit.
engine::ProtectWithPassword protect_edit(const ProtectState& state);

}  // namespace dialogs

namespace commands {
// One redaction mark over `quads` on `page` with the marks' look.
engine::AddComment add_comment_op(const redact_ui::RedactionAppearance& look, std::size_t page,
                                  std::vector<annot::Quad> quads, const std::string& author);
}  // namespace commands

namespace redact_ui {
// Marks the current page, or the pages from..to, for redaction.
void mark_pages(App& app);
// Marks every match of the query or pattern as one step; the number of marks.
std::size_t mark_matches(App& app);
}  // namespace redact_ui

namespace compare_ui {
// The highlights of a comparison: the text changes' rectangles on the newer document in their
// kind's colour, then each pixel region that meets no text highlight on its page, in orange.
std::vector<Highlight> comparison_highlights(const compare::TextDiff& text,
                                             const std::vector<engine::PixelDifference>& pixels);
// Compares the chosen older document with the active one: highlights, the Compare panel, a notice.
void run_compare(App& app);
}  // namespace compare_ui

namespace a11y_ui {
// The page indices a check covers: none for all pages, else first - 1 (not below 0) up to the
// larger of first and last.
std::optional<std::vector<std::size_t>> checked_pages(const A11yOptions& options);
void run_check(App& app);
// Writes the active document's report into a chosen folder, checking it first when needed.
void save_report(App& app);
}  // namespace a11y_ui

}  // namespace qw::ui
