// Comparing two open documents: words with page-space boxes, the map from the displayed page to
// page space, and the page regions where two renderings differ. The session operations that use
// them (compare_text, compare_pixels, mark_differences, compare_report) are declared in session.hpp.
#pragma once

#include <cstdint>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "quirewell/compare/compare.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/text.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

struct OpenDocument;

// A word: text without white space, 0-based page index and box in page space (y up).
using Word = compare::Token;

// Where a rendering of document B differs from A: 0-based page and rectangle in B's page space.
struct PixelDifference {
    std::uint64_t page = 0;
    compare::Rect rect;
    friend bool operator==(const PixelDifference&, const PixelDifference&) = default;
};

// A page as displayed: its visible box in page space, its displayed size and its rotation.
struct PageGeometry {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width = 1, height = 1;  // displayed points, at least kMinDisplayedSide
    std::uint16_t rotation = 0;    // 0, 90, 180 or 270; anything else counts as 0
};

// Keeps fractions of a degenerate page finite.
inline constexpr double kMinDisplayedSide = 0.001;

// The geometry of a page entry of the structure report.
PageGeometry page_geometry(const render::PageInfo& page);

// A point given as fractions of the displayed page (fx from the left, fy from the top) in page space.
struct PagePoint {
    double x = 0, y = 0;
};
PagePoint display_to_page(const PageGeometry& page, double fx, double fy);
// The other way: a point in page space as fractions of the displayed page. A box side under one
// point counts as one point.
PagePoint page_to_display(const PageGeometry& page, double x, double y);

// A box given in fractions of the displayed page, in page space; well-formed for every rotation.
compare::Rect display_box_to_page(const PageGeometry& page, double fx0, double fy0, double fx1, double fy1);

// The page's words in reading order, each with page index 0 and its box in page space. A blank
// character ends a word; a character on another line, after a visible gap, or changing between
// underscores and other text starts a new one.
std::vector<Word> page_words(const render::PageText& text, const PageGeometry& page);

// Every page's words, first page to last, read in one pass on the text workers; a page whose text
// cannot be extracted has none. Fails with NoSuchDocument, or when the text workers fail.
Result<std::vector<Word>> document_words(const Session& session, DocId id);

// The comments that mark the changes on B, in change order: a highlight over a change's words on
// B, else a note at the top-left corner of the word that follows it there; a change with neither
// gets none.
std::vector<annot::NewComment> difference_comments(const compare::TextDiff& diff);

// Resolutions a pixel comparison renders at, in dots per inch.
inline constexpr float kMinCompareDpi = 18;   // below this, text changes vanish in the cells
inline constexpr float kMaxCompareDpi = 150;  // above this, the renders cost more than they show
// A cell differs when one of its pixels differs by more than this in R, G or B.
inline constexpr std::uint8_t kPixelThreshold = 24;

// The resolution a comparison asked for `dpi` renders at; not-a-number gives 72.
float compare_dpi(float dpi);

// ---- comparing an older open document A with a newer B; positions in B's page space ----
Result<compare::TextDiff> compare_text(const Session& session, DocId a, DocId b);
// Pages both documents have, rendered at `dpi` clamped to 18 ... 150; pages that fail are left out.
Result<std::vector<PixelDifference>> compare_pixels(const Session& session, DocId a, DocId b, float dpi);
// Comments on B for every change, applied as one edit "Mark differences"; the number added.
Result<std::size_t> mark_differences(Session& session, DocId a, DocId b);
// The bytes of a new PDF listing the changes.
Result<cos::SharedBytes> compare_report(const Session& session, DocId a, DocId b);

}  // namespace qw::engine
