// Comments drawn on the page with one drag: ink, lines, arrows, rectangles and ovals, and the
// eraser's choice of ink comments; free of the toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "core/app.hpp"
#include "canvas/canvas_comments.hpp"

namespace qw::ui::canvas {

inline constexpr double kMinShape = 2.0;
inline constexpr float kInkStep = 1.5f;

// The comment a drag along `points` (PDF space) makes with the tool; none when too short.
std::optional<annot::CommentKind> shape_from_drag(CommentTool tool, std::span<const PdfPoint> points);
// The new comment of `shape` on the page in the tool's saved look, by the author.
annot::NewComment comment_from_shape(const App& app, CommentTool tool, annot::CommentKind shape, std::uint64_t page,
                                     std::string contents);
// Six screen points in PDF points at this page width on the screen, never under one.
double eraser_tolerance(float screen_width, float page_width);
// The unlocked top-level ink comments of the page whose rectangles meet the path's box enlarged
// by the tolerance, by index ascending; none while comments are hidden.
std::vector<std::uint64_t> erased_inks(const comments::PageComments& context, std::span<const PdfPoint> path,
                                       double tolerance);

// The section's finished path, due as the tool's comment or erasure.
struct DrawOutcome {
    std::optional<Cursor> cursor;
    std::optional<DrawDrag> finished;
};

// Draws with the one-drag tools on the page; `path` is the tab's path under way.
DrawOutcome draw_section(std::optional<DrawDrag>& path, const comments::PageComments& context, const PageInput& input,
                         CommentTool tool);
inline constexpr float kCloseReach = 6.0f, kMinVertexGap = 2.0f;
// Polygon, polyline and cloud, placed by clicks: a click starts or extends the path, a click near
// the first point closes a polygon or cloud, a double click or Enter finishes it.
DrawOutcome click_shape_section(std::optional<DrawDrag>& path, const comments::PageComments& context,
                                const PageInput& input, bool enter, CommentTool tool);
inline constexpr float kCloseTargetRadius = 5.0f, kEraserTrailWidth = 12.0f;
inline constexpr Rgba kEraserTrail{45, 45, 45, 89};
// Draws the path under way: its strokes (a clicked shape's on to the `pointer`), an arrow's head
// for `line_width`, a callout's box, or the box of a rectangle or oval.
void draw_preview(const DrawDrag& path, const comments::PageComments& context, Painter& painter, Rgba colour,
                  double line_width = 1, std::optional<ScreenPoint> pointer = std::nullopt);

// One markup comment of the tool over the quadrilaterals, in the tool's look, by the author: the
// edit (none when the tool marks no text), or it applied.
std::optional<engine::EditOp> text_markup_edit(App& app, CommentTool tool, const PageQuads& quads);
bool add_text_markup(App& app, CommentTool tool, const PageQuads& quads);

}  // namespace qw::ui::canvas
