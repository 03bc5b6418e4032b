// Comments on the drawn page: where they cover the screen, which one lies under the pointer, and
// selecting, moving and resizing them there; free of the toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quirewell/render/inspect.hpp"
#include "canvas/canvas_geometry.hpp"
#include "canvas/canvas_text.hpp"
#include "core/doc_view.hpp"

namespace qw::ui::comments {

// One drawn page and the document's comments.
struct PageComments {
    canvas::PageScreenGeometry geometry;
    std::span<const render::PageInfo> pages;
    std::uint64_t page = 0;
    std::span<const render::AnnotationInfo> comments;
    bool hidden = false;
};

// The screen areas the comment covers: one per quadrilateral of a text markup, else its rectangle.
std::vector<ScreenRect> markup_rects(const PageComments& context, const render::AnnotationInfo& comment);
// The topmost top-level, non-Popup comment of the page within 3 points of the point.
const render::AnnotationInfo* comment_at(const PageComments& context, float x, float y);
// A screen point in the page's PDF space.
canvas::PdfPoint screen_to_page(const PageComments& context, float x, float y);
// Where a PDF point of the page is drawn.
canvas::ScreenPoint annotation_point_in_rotated_page(const PageComments& context, double x, double y);

}  // namespace qw::ui::comments

namespace qw::ui::canvas {

inline constexpr float kHitMargin = 3.0f, kHandleReach = 7.0f, kMinMove = 2.0f, kMinResize = 4.0f;

// A box comment's handle: sides −1, 0 or +1 (top is −1).
struct Handle {
    int horizontal = 0, vertical = 0;
    friend bool operator==(const Handle&, const Handle&) = default;
};
bool resizable(const render::AnnotationInfo& comment);
// The selected comment's handle within 7 points of the point; none when it is not resizable.
std::optional<Handle> comment_handle_at(const render::AnnotationInfo* selected, const comments::PageComments& context,
                                        bool allowed, float x, float y);

// What the comment section leaves for the canvas.
struct CommentOutcome {
    std::optional<Cursor> cursor;
    std::optional<std::array<double, 2>> move_by;    // MoveComment of `target`
    std::optional<std::array<double, 4>> resize_to;  // ResizeComment of `target`
    CommentRef target;
    // The comment's text is due in the composer (a double click).
    const render::AnnotationInfo* compose = nullptr;
};

struct CommentInput {
    PageInput pointer;
    bool secondary_clicked = false;
    bool select_mode = false;
    bool allowed = false;          // comments may be changed
    std::uint64_t change_counter = 0;  // the document's, to drop a gesture an edit overtook
};

inline constexpr Rgba kSelectionBlue{20, 115, 230, 255}, kHoverOutline{14, 81, 161, 179};

// The outlines of the comment under the pointer and of the selected comment (its gesture under
// way shown), and the selected box comment's handle centres.
struct CommentOutlines {
    std::vector<ScreenRect> hover;     // enlarged by 2
    std::vector<ScreenRect> selected;  // enlarged by 2
    std::vector<ScreenPoint> handles;
};
CommentOutlines comment_outlines(const DocView& tab, const comments::PageComments& context,
                                 std::optional<ScreenPoint> pointer, bool select_mode, bool allowed);

// Selects, moves and resizes the page's comments.
CommentOutcome comment_section(DocView& tab, const comments::PageComments& context, const CommentInput& input);

}  // namespace qw::ui::canvas
