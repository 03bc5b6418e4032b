/*
 * Turns pointer input on a page into finished paths, finished paths into comment geometry, and
 * geometry into styled comments. Two input handlers share one optional path: draw_section grows it
 * during a drag, click_shape_section adds a vertex per click, and each moves it into the outcome
 * when the gesture ends. Path points are kept in PDF space and mapped back to the screen for
 * distance tests and for draw_preview. shape_from_drag then decides whether a path is large enough
 * to become a shape, and comment_from_shape adds style, author and page. Text markup skips the
 * path and builds its comment from quadrilaterals.
 */
#include "canvas/canvas_shapes.hpp"

#include <algorithm>
#include <cmath>

#include "comments/comment_tool_style.hpp"
#include "core/tool_vocabulary.hpp"

namespace qw::ui::canvas {

namespace {

annot::Point point(const PdfPoint& p) { return {p[0], p[1]}; }

// Polygon, polyline and cloud are left out because click_shape_section handles them, so
// draw_section must not touch their path.
bool one_drag_tool(CommentTool t) {
    switch (t) {
        case CommentTool::Ink:
        case CommentTool::Line:
        case CommentTool::Arrow:
        case CommentTool::Square:
        case CommentTool::Circle:
        case CommentTool::Eraser: return true;
        default: return false;
    }
}

}  // namespace

// Each tool has its own minimum: two points for ink and polyline, three for polygon and cloud, a
// length of kMinShape for line and arrow, and kMinShape on both sides for square and circle. A
// tool without a case, the eraser among them, gives none.
std::optional<annot::CommentKind> shape_from_drag(CommentTool tool, std::span<const PdfPoint> points) {
    if (points.empty()) return std::nullopt;
    const PdfPoint a = points.front(), b = points.back();
    // Taking the minimum and maximum makes the drag's direction irrelevant: from (30, 80) to (10,
    // 20) the box is (10, 20) to (30, 80). Points between the first and the last have no influence
    // on it.
    const annot::RectCorners box{{std::min(a[0], b[0]), std::min(a[1], b[1])}, {std::max(a[0], b[0]), std::max(a[1], b[1])}};
    // Both sides must reach the minimum, so a drag 40 wide and 1 high makes no rectangle, while
    // the same drag with the line tool is long enough.
    const bool big_box = box.b.x - box.a.x >= kMinShape && box.b.y - box.a.y >= kMinShape;
    std::vector<annot::Point> all;
    for (const PdfPoint& p : points) all.push_back(point(p));
    switch (tool) {
        case CommentTool::Ink:
            if (points.size() < 2) return std::nullopt;
            return annot::CommentKind{annot::Pencil{{std::move(all)}}};
        case CommentTool::Line:
        case CommentTool::Arrow:
            if (std::hypot(b[0] - a[0], b[1] - a[1]) < kMinShape) return std::nullopt;
            return annot::CommentKind{annot::Line{tool == CommentTool::Arrow, point(a), point(b)}};
        case CommentTool::Square:
            if (!big_box) return std::nullopt;
            return annot::CommentKind{annot::Rectangle{box}};
        case CommentTool::Circle:
            if (!big_box) return std::nullopt;
            return annot::CommentKind{annot::Oval{box}};
        case CommentTool::Polygon:
        case CommentTool::Cloud:
            if (points.size() < 3) return std::nullopt;
            return annot::CommentKind{annot::Polygon{tool == CommentTool::Cloud, std::move(all)}};
        case CommentTool::Polyline:
            if (points.size() < 2) return std::nullopt;
            return annot::CommentKind{annot::PolyLine{std::move(all)}};
        default: return std::nullopt;
    }
}

annot::NewComment comment_from_shape(const App& app, CommentTool tool, annot::CommentKind shape, std::uint64_t page,
                                     std::string contents) {
    annot::NewComment comment;
    // The style goes on first, so the author, contents, kind and page set below hold whatever the
    // styling writes.
    comments::apply_tool_style(comment, app.comments.comment_styles, tool);
    comment.author = app.settings.author;
    comment.contents = std::move(contents);
    comment.kind = std::move(shape);
    comment.page = page;
    return comment;
}

double eraser_tolerance(float screen_width, float page_width) {
    // Screen points per PDF point. A page 612 wide shown over 1224 gives 2 and so a tolerance of
    // 3; at a scale of 10 the result 0.6 is raised to 1. The lower bound on the page width
    // prevents a division by zero.
    const double s = screen_width / std::max(page_width, 1.0f);
    return std::max(6.0 / s, 1.0);
}

// Compares bounding boxes and not strokes, so an ink comment is chosen when its rectangle meets
// the path's box, even if the path crosses none of its lines. Touching edges count as meeting.
std::vector<std::uint64_t> erased_inks(const comments::PageComments& c, std::span<const PdfPoint> path,
                                       double tolerance) {
    std::vector<std::uint64_t> out;
    if (c.hidden || path.empty()) return out;
    // Reading the first point relies on the empty check above.
    double x0 = path[0][0], y0 = path[0][1], x1 = x0, y1 = y0;
    for (const PdfPoint& p : path) {
        x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]);
        x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
    }
    x0 -= tolerance, y0 -= tolerance, x1 += tolerance, y1 += tolerance;
    for (const render::AnnotationInfo& a : c.comments)
        if (a.page == c.page && !a.in_reply_to && a.subtype == "Ink" && !a.locked && a.rect[0] <= x1 &&
            x0 <= a.rect[2] && a.rect[1] <= y1 && y0 <= a.rect[3])
            out.push_back(a.index);
    std::ranges::sort(out);
    return out;
}

// Handles start, growth and end in that order within one call, so a drag that starts and stops in
// the same frame still yields a path. A path that began on another page is neither extended nor
// finished here.
DrawOutcome draw_section(std::optional<DrawDrag>& path, const comments::PageComments& c, const PageInput& in,
                         CommentTool tool) {
    DrawOutcome out;
    if (!one_drag_tool(tool)) return out;
    const PageScreenGeometry& g = c.geometry;
    if (in.pointer && on_page(g, *in.pointer)) out.cursor = Cursor::Crosshair;
    if (in.drag_started && in.press_origin && on_page(g, *in.press_origin)) {
        // The path begins where the button went down, since the pointer has already moved by the
        // time the drag is recognised. A path left from before is replaced.
        const PdfPoint start = comments::screen_to_page(c, (*in.press_origin)[0], (*in.press_origin)[1]);
        path = DrawDrag{c.page, static_cast<std::uint8_t>(tool), {start}};
    }
    if (path && path->page == c.page && in.pointer) {
        // A pointer beyond the page is held at its edge, so the shape cannot leave the page.
        const float x = std::clamp((*in.pointer)[0], g.min_x, g.max_x);
        const float y = std::clamp((*in.pointer)[1], g.min_y, g.max_y);
        const PdfPoint at = comments::screen_to_page(c, x, y);
        // The path's own tool decides how it grows, so a switch between one-drag tools during the
        // drag does not change its kind.
        const auto tool_of_path = static_cast<CommentTool>(path->tool);
        if (tool_of_path == CommentTool::Ink || tool_of_path == CommentTool::Eraser) {
            const PdfPoint& last = path->points.back();
            const ScreenPoint shown = comments::annotation_point_in_rotated_page(c, last[0], last[1]);
            // The step is measured on the screen, which keeps the spacing of the points even to
            // the eye at every zoom; a pointer that moves less than kInkStep adds nothing.
            if (std::hypot(x - shown[0], y - shown[1]) >= kInkStep) path->points.push_back(at);
        } else {
            // These shapes need just their two ends: everything after the start is dropped and
            // replaced by the present position.
            path->points.resize(1);
            path->points.push_back(at);
        }
    }
    if (in.drag_stopped && path && path->page == c.page) {
        out.finished = std::move(path);
        // Moving out of an optional leaves it engaged with an emptied value, so the reset is what
        // really ends the path.
        path.reset();
    }
    return out;
}

DrawOutcome click_shape_section(std::optional<DrawDrag>& path, const comments::PageComments& c,
                                const PageInput& in, bool enter, CommentTool tool) {
    DrawOutcome out;
    if (tool != CommentTool::Polygon && tool != CommentTool::Polyline && tool != CommentTool::Cloud) return out;
    const auto kind = static_cast<std::uint8_t>(tool);
    // A path of another page or another tool is not continued; the next click on this page
    // replaces it.
    const bool own = path && path->page == c.page && path->tool == kind;
    if (in.pointer && on_page(c.geometry, *in.pointer)) {
        out.cursor = Cursor::Crosshair;
        const auto [x, y] = *in.pointer;
        if (in.clicked || in.double_clicked) {
            const PdfPoint p = comments::screen_to_page(c, x, y);
            const auto distance = [&](const PdfPoint& q) {
                // Measured on the screen, so the reach for closing and the gap between vertices
                // feel the same at every zoom.
                const ScreenPoint s = comments::annotation_point_in_rotated_page(c, q[0], q[1]);
                return std::hypot(x - s[0], y - s[1]);
            };
            if (!own) {
                path = DrawDrag{c.page, kind, {p}};
                return out;
            }
            // With fewer than three vertices there is no area to close. The closing click adds no
            // vertex of its own, as the polygon joins its last point to the first.
            if (path->points.size() >= 3 && tool != CommentTool::Polyline &&
                distance(path->points.front()) <= kCloseReach) {
                out.finished = std::move(path);
                path.reset();
                return out;
            }
            // The second press of a double click falls on the vertex the first one placed, so the
            // gap test keeps a duplicate out before the path is finished below.
            if (distance(path->points.back()) >= kMinVertexGap) path->points.push_back(p);
        }
    }
    // Stands outside the pointer test so that Enter works with the pointer off the page. The
    // vertex count is not checked here; shape_from_drag returns none for a path that is too short.
    if (own && (in.double_clicked || enter) && path) {
        out.finished = std::move(path);
        path.reset();
    }
    return out;
}

namespace {

// A circle as a closed path of short segments.
void circle(Painter& painter, ScreenPoint centre, float rx, float ry, Rgba colour, float width) {
    constexpr int kSegments = 48;
    ScreenPoint previous{centre[0] + rx, centre[1]};
    // Runs up to and including kSegments, so the last segment ends at the full turn and closes the
    // outline.
    for (int i = 1; i <= kSegments; ++i) {
        const double t = 2 * M_PI * i / kSegments;
        const ScreenPoint next{centre[0] + rx * float(std::cos(t)), centre[1] + ry * float(std::sin(t))};
        painter.line(previous, next, colour, width);
        previous = next;
    }
}

}  // namespace

void draw_preview(const DrawDrag& path, const comments::PageComments& c, Painter& painter, Rgba colour,
                  double line_width, std::optional<ScreenPoint> pointer) {
    if (path.page != c.page || path.points.empty()) return;
    const auto tool = static_cast<CommentTool>(path.tool);
    std::vector<ScreenPoint> shown;
    for (const PdfPoint& p : path.points) shown.push_back(comments::annotation_point_in_rotated_page(c, p[0], p[1]));
    const ScreenPoint a = shown.front(), b = shown.back();
    // Screen points per PDF point, which scales the stroke, the arrow head and the callout's box
    // with the page.
    const float zoom = (c.geometry.max_x - c.geometry.min_x) / std::max(c.geometry.page_width, 1e-3f);
    // The style's stroke as it will be drawn, never thinner than a hairline.
    const float stroke = std::max(float(line_width) * zoom, 1.0f);
    if (tool == CommentTool::Square) {
        painter.outline_rect({std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])},
                             colour, stroke);
        return;
    }
    if (tool == CommentTool::Circle) {
        circle(painter, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}, std::abs(b[0] - a[0]) / 2, std::abs(b[1] - a[1]) / 2,
               colour, stroke);
        return;
    }
    if (tool == CommentTool::Eraser) {
        // The trail keeps its width at every zoom: 12 screen points, or 6 to each side, which is
        // the reach eraser_tolerance starts from.
        for (std::size_t i = 1; i < shown.size(); ++i) painter.line(shown[i - 1], shown[i], kEraserTrail, kEraserTrailWidth);
        return;
    }
    for (std::size_t i = 1; i < shown.size(); ++i) painter.line(shown[i - 1], shown[i], colour, stroke);
    const bool clicked = tool == CommentTool::Polygon || tool == CommentTool::Polyline || tool == CommentTool::Cloud;
    // Shows the edge the next click would add, from the last vertex to the pointer.
    if (clicked && pointer) painter.line(b, *pointer, colour, stroke);
    if ((tool == CommentTool::Polygon || tool == CommentTool::Cloud) && shown.size() >= 3)
        circle(painter, a, kCloseTargetRadius, kCloseTargetRadius, kSelectionBlue, 1.0f);  // a click near closes it
    if (tool == CommentTool::Arrow && shown.size() == 2) {
        // Two head strokes at ±0.52 rad from the direction back to the start.
        const float dx = a[0] - b[0], dy = a[1] - b[1], length = std::hypot(dx, dy);
        // Start and end on the same spot give a zero direction instead of a division by zero, and
        // the head shrinks to nothing.
        const float ux = length > 0 ? dx / length : 0, uy = length > 0 ? dy / length : 0;
        // A line width of 1 gives a head 9 PDF points long, or 18 on the screen at a zoom of 2.
        const float head = zoom * float(3 * line_width + 6);
        constexpr float kSin = 0.4968801f, kCos = 0.8678192f;
        for (const float s : {kSin, -kSin})
            painter.line(b, {b[0] + head * (ux * kCos - uy * s), b[1] + head * (ux * s + uy * kCos)}, colour, stroke);
    }
    if (tool == CommentTool::Callout && shown.size() == 2)
        painter.outline_rect({b[0], b[1], b[0] + zoom * 160, b[1] + zoom * 40}, colour, stroke);
}

std::optional<engine::EditOp> text_markup_edit(App& app, CommentTool tool, const PageQuads& quads) {
    const auto style_code = commands::markup_style(tool);
    if (!style_code || quads.quads.empty()) return std::nullopt;
    // Indexed by the code from commands::markup_style, so the order here must follow those codes.
    static constexpr std::array<annot::MarkupStyle, 4> kStyles{annot::MarkupStyle::Highlight,
                                                               annot::MarkupStyle::Underline,
                                                               annot::MarkupStyle::StrikeOut,
                                                               annot::MarkupStyle::Squiggly};
    annot::NewComment comment = comment_from_shape(
        app, tool, annot::CommentKind{annot::TextMarkup{kStyles[*style_code], quads.quads}}, quads.page, {});
    return engine::EditOp{engine::AddComment{std::move(comment)}};
}

bool add_text_markup(App& app, CommentTool tool, const PageQuads& quads) {
    auto edit = text_markup_edit(app, tool, quads);
    // False when there was nothing to mark as well as when the edit was not applied.
    return edit && app.apply_edit(std::move(*edit));
}

}  // namespace qw::ui::canvas
