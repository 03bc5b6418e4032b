// The page and file dialogs: page boxes, rotate, number pages, split, extract, replace, combine
// and compare. Each body draws inside the dialog host; the rules they follow are pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/organize/boxes.hpp"
#include "core/files_state.hpp"
#include "dialogs/outcome_state.hpp"
#include "widgets/theme.hpp"
#include <cstddef>

namespace qw::ui {

struct App;
struct ReplaceSource;

namespace dialogs {
struct DialogOutcome;

// The from..to pair of whole-number fields of a page row, each 1..count; true when one changed.
// The one place page dialogs draw a page span.
bool page_span_fields(const char* id, std::uint64_t& from, std::uint64_t& to, std::uint64_t count,
                      bool enabled = true);
}  // namespace dialogs

namespace pageboxes {

struct Unit {
    std::string_view name;
    double factor;  // shown value per point
    float speed;    // shown value per point of mouse travel
};
// 0 pt, 1 in, 2 mm; anything else is inches.
const Unit& unit(std::uint8_t index);
// The dialog's names for the five boxes and the order of its list.
std::string_view box_name(organize::BoxKind kind);
inline constexpr std::array<organize::BoxKind, 5> kBoxList = {
    organize::BoxKind::CropBox, organize::BoxKind::TrimBox, organize::BoxKind::BleedBox, organize::BoxKind::ArtBox,
    organize::BoxKind::MediaBox};

// Left, bottom, right and top of `kind` inward from the MediaBox, none below 0, each to the
// nearest hundredth of a point; all 0 for the MediaBox.
std::array<double, 4> margins_of(const organize::PageBoxes& boxes, organize::BoxKind kind);
// Derives the margins from the current page when nothing is loaded or the box or page changed;
// true when it did.
bool derive_margins(PageBoxesState& state, std::span<const organize::PageBoxes> boxes, std::uint64_t current);
// The edit OK sends: a reset when every margin is 0 and the box is not the MediaBox, else the margins.
engine::SetPageBoxes page_boxes_edit(const PageBoxesState& state, std::uint64_t current, std::uint64_t page_count);

// The diagram inside its 200-point square: the page, and the box when it has an area.
struct Diagram {
    std::array<float, 4> page{};  // x0, y0, x1, y1 from the square's top left
    std::optional<std::array<float, 4>> box;
};
Diagram diagram(const organize::Rect& media, const std::array<double, 4>& margins);

// The dialog body and OK's run, which applies the edit and marks the margins not loaded.
void page_boxes_dialog(App& app, dialogs::DialogOutcome& out);
void apply_page_boxes(App& app);

}  // namespace pageboxes

namespace dialogs {

// ---- number pages ----
// `to` within 1..count, then `from` within 1..`to`.
void clamp_number_range(NumberPagesState& state, std::uint64_t page_count);
// "Labels: {}. Later pages keep their labels."
std::string number_pages_preview(const NumberPagesState& state);
engine::NumberPages number_pages_edit(const NumberPagesState& state);
void number_pages_body(App& app, DialogOutcome& out);
void number_pages_footer(App& app, DialogOutcome& out);

// ---- split ----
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

// ---- extract ----
// "{} page{} selected."
std::string extract_count_line(std::size_t count);
void extract_body(App& app, DialogOutcome& out);

// ---- replace ----
struct ReplaceLimits {
    std::uint64_t count = 1;
    std::uint64_t largest_start = 1;
    bool ok = false;
};
// Clamps the record's fields in place for a document of `page_count` pages.
ReplaceLimits clamp_replace(ReplaceSource& source, std::uint64_t page_count);
void replace_pages_body(App& app, DialogOutcome& out);
// Takes the Replace Pages record and replaces the chosen pages from it.
void run_replace_pages(App& app);

}  // namespace dialogs

namespace combine_ui {

using CombineFile = CombineEntry;

struct RowAction {
    enum class Kind : std::uint8_t { MoveUp, MoveDown, Remove };
    Kind kind = Kind::Remove;
    std::size_t index = 0;
};
// Applies a row action to the list; one out of range does nothing.
void apply_row_action(std::vector<CombineFile>& files, const RowAction& action);
// "{} page{}"
std::string page_count_text(std::uint64_t pages);
void combine_body(App& app, dialogs::DialogOutcome& out);

}  // namespace combine_ui

namespace compare_ui {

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

}  // namespace compare_ui

}  // namespace qw::ui

namespace qw::compare {
struct DiffRun;
enum class DiffKind : std::uint8_t;
}  // namespace qw::compare

namespace qw::ui {
struct Comparison;
struct ComparisonRequest;

namespace compare_ui {

// The highlight colour and label of a change kind; pixel differences are orange.
std::array<std::uint8_t, 4> kind_colour(compare::DiffKind kind);
inline constexpr std::array<std::uint8_t, 4> kVisualColour = {240, 140, 26, 255};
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

}  // namespace compare_ui
}  // namespace qw::ui

namespace qw::engine {
struct SplitPart;
struct BookmarkSplitPoint;
struct PixelDifference;
}  // namespace qw::engine

namespace qw::compare {
struct TextDiff;
}  // namespace qw::compare

namespace qw::ui {
struct DocView;
struct Highlight;
}  // namespace qw::ui

namespace qw::ui::dialogs {
// The selected pages ascending, else the current page.
std::vector<std::uint64_t> chosen_pages(const DocView& tab);
// [from - 1, min(to, count)), a `from` of 0 counting as 1.
std::vector<std::uint64_t> page_range(std::uint64_t from, std::uint64_t to, std::uint64_t count);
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
// The Page Boxes dialog's pages.
std::vector<std::uint64_t> page_box_pages(const pageboxes::PageChoice& choice, std::uint64_t current,
                                          std::uint64_t page_count);
}  // namespace qw::ui::dialogs

namespace qw::ui::combine_ui {
// Combines the Combine list (emptied) into a new tab.
void run_combine(App& app);
}  // namespace qw::ui::combine_ui

namespace qw::ui::compare_ui {
// The highlights of a comparison: the text changes' rectangles on the newer document in their
// kind's colour, then each pixel region that meets no text highlight on its page, in orange.
std::vector<Highlight> comparison_highlights(const compare::TextDiff& text,
                                             const std::vector<engine::PixelDifference>& pixels);
// Compares the chosen older document with the active one: highlights, the Compare panel, a notice.
void run_compare(App& app);
}  // namespace qw::ui::compare_ui
