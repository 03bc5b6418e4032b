/*
 * Finds the comment under the pointer on one page, works out its outlines and handles, and turns
 * pointer input into a selection and a CommentOutcome. Hit testing and text markup outlines share
 * each_markup_rect, so both follow the same areas. comment_section stores a drag in the tab when
 * it starts and turns it into a move or a new rectangle at release. In between, comment_outlines
 * reads the same drag to preview the change. The comments themselves aren't edited here; the
 * outcome only describes the change.
 */
#include "canvas/canvas_comments.hpp"

#include <algorithm>
#include <cmath>

#include "quirewell/engine/compare.hpp"

namespace qw::ui {

namespace {

// These kinds follow the text they mark. They are hit and outlined by their separate quads, and
// can be selected but not dragged.
bool text_markup(const render::AnnotationInfo& c) {
    return c.subtype == "Highlight" || c.subtype == "Underline" || c.subtype == "Squiggly" ||
           c.subtype == "StrikeOut";
}

}  // namespace

namespace comments {

namespace {

// The margin widens the rectangle on all sides and the edges count as inside: 10 to 20 with a
// margin of 3 accepts 7 to 23.
bool within(const ScreenRect& r, float x, float y, float margin) {
    return r.x0 - margin <= x && x <= r.x1 + margin && r.y0 - margin <= y && y <= r.y1 + margin;
}

}  // namespace

namespace {

// Calls `f` with each screen area of the comment until it returns true.
template <typename F>
void each_markup_rect(const PageComments& c, const render::AnnotationInfo& comment, F&& f) {
    // Returns true when `f` wants to stop. An area that can't be placed on the screen is skipped,
    // and the walk goes on to the next quad.
    const auto add = [&](const std::array<float, 4>& rect) {
        const auto r = canvas::page_to_screen(c.geometry, c.pages, c.page, rect);
        return r && f(*r);
    };
    // Markup without quads falls back to its plain rectangle, and other kinds use theirs even when
    // they carry quads.
    if (!comment.quad_points.empty() && text_markup(comment)) {
        for (const std::array<float, 8>& q : comment.quad_points) {
            // fmin and fmax pass over a coordinate that is not a number.
            std::array<float, 4> box{NAN, NAN, NAN, NAN};
            // A quad is four x, y pairs, and taking the extremes makes their order irrelevant: 10,
            // 50, 90, 50, 10, 40, 90, 40 gives the box 10, 40, 90, 50. Starting from NaN lets the
            // first real coordinate replace it without a special case.
            for (std::size_t i = 0; i < 8; i += 2) {
                box[0] = std::fmin(box[0], q[i]);
                box[1] = std::fmin(box[1], q[i + 1]);
                box[2] = std::fmax(box[2], q[i]);
                box[3] = std::fmax(box[3], q[i + 1]);
            }
            if (add(box)) return;
        }
    } else {
        add(comment.rect);
    }
}

}  // namespace

// The callback returns false to keep the walk going through every area. The result is empty when
// no area can be placed on the screen.
std::vector<ScreenRect> markup_rects(const PageComments& c, const render::AnnotationInfo& comment) {
    std::vector<ScreenRect> out;
    out.reserve(std::max<std::size_t>(comment.quad_points.size(), 1));
    each_markup_rect(c, comment, [&](const ScreenRect& r) {
        out.push_back(r);
        return false;
    });
    return out;
}

// The loop doesn't stop at a hit, so where comments overlap the last one in the list wins.
// Returning true from the callback ends only the current comment's areas. The pointer refers into
// the page's comment list.
const render::AnnotationInfo* comment_at(const PageComments& c, float x, float y) {
    if (c.hidden) return nullptr;
    const render::AnnotationInfo* hit = nullptr;
    for (const render::AnnotationInfo& comment : c.comments) {
        // Replies and popups can't be hit; find_comment applies the same filter, so a comment
        // found here can be found again by its index.
        if (comment.page != c.page || comment.in_reply_to || comment.subtype == "Popup") continue;
        each_markup_rect(c, comment, [&](const ScreenRect& r) {
            if (!within(r, x, y, canvas::kHitMargin)) return false;
            hit = &comment;
            return true;
        });
    }
    return hit;
}

// Gives the page point 0, 0 when the position can't be converted.
canvas::PdfPoint screen_to_page(const PageComments& c, float x, float y) {
    return canvas::screen_to_page_point(c.geometry, c.pages, c.page, x, y).value_or(canvas::PdfPoint{0, 0});
}

// A page number beyond the list gives the page's upper left corner on the screen. Otherwise the
// point is passed as a rectangle of no size, whose corners coincide, so the first one is the
// answer.
canvas::ScreenPoint annotation_point_in_rotated_page(const PageComments& c, double x, double y) {
    if (c.page >= c.pages.size()) return {c.geometry.min_x, c.geometry.min_y};
    const engine::PagePoint f = engine::page_to_display(engine::page_geometry(c.pages[c.page]), x, y);
    const auto corner = canvas::image_corners(c.geometry, float(f.x), float(f.y), float(f.x), float(f.y))[0];
    return {corner[0], corner[1]};
}

}  // namespace comments

namespace canvas {

namespace {

const render::AnnotationInfo* find_comment(const comments::PageComments& c, std::uint64_t index) {
    for (const render::AnnotationInfo& comment : c.comments)
        if (comment.page == c.page && comment.index == index && !comment.in_reply_to && comment.subtype != "Popup")
            return &comment;
    return nullptr;
}

}  // namespace

// A text box without an intent counts as resizable; only the callout form is left out.
bool resizable(const render::AnnotationInfo& c) {
    return c.subtype == "Square" || c.subtype == "Circle" ||
           (c.subtype == "FreeText" && c.intent.value_or("") != "FreeTextCallout");
}

std::optional<Handle> comment_handle_at(const render::AnnotationInfo* selected, const comments::PageComments& c,
                                        bool allowed, float x, float y) {
    if (!selected || !allowed || !resizable(*selected)) return std::nullopt;
    const auto r = page_to_screen(c.geometry, c.pages, c.page, selected->rect);
    if (!r) return std::nullopt;
    const float mx = (r->x0 + r->x1) / 2, my = (r->y0 + r->y1) / 2;
    struct Spot {
        float x, y;
        Handle handle;
    };
    // Clockwise from the upper left. Each pair tells which edges the handle moves: {1, 0} moves
    // the right edge alone, {-1, -1} the left and top ones. On a small comment several spots can
    // be within reach, and then the first in this list wins, not the nearest.
    const Spot spots[] = {{r->x0, r->y0, {-1, -1}}, {mx, r->y0, {0, -1}},    {r->x1, r->y0, {1, -1}},
                          {r->x1, my, {1, 0}},      {r->x1, r->y1, {1, 1}}, {mx, r->y1, {0, 1}},
                          {r->x0, r->y1, {-1, 1}},  {r->x0, my, {-1, 0}}};
    for (const Spot& s : spots)
        if (std::hypot(x - s.x, y - s.y) <= kHandleReach) return s.handle;
    return std::nullopt;
}

CommentOutlines comment_outlines(const DocView& tab, const comments::PageComments& c,
                                 std::optional<ScreenPoint> pointer, bool select_mode, bool allowed) {
    CommentOutlines out;
    const auto grown = [](ScreenRect r) { return ScreenRect{r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y1 + 2}; };
    const render::AnnotationInfo* selected = nullptr;
    if (tab.selected_comment && tab.selected_comment->page == c.page && !c.hidden)
        selected = find_comment(c, tab.selected_comment->index);
    // Hover outlines stop during a drag, so comments passed on the way don't light up.
    const bool resting = !tab.tools.draw_drag && !tab.tools.comment_drag;
    if (select_mode && resting && pointer)
        if (const render::AnnotationInfo* hit = comments::comment_at(c, (*pointer)[0], (*pointer)[1]); hit && hit != selected)
            for (const ScreenRect& r : comments::markup_rects(c, *hit)) out.hover.push_back(grown(r));
    if (!selected) return out;
    // Text markup gets an outline per area and returns here, as it has neither handles nor a drag
    // to preview.
    if (text_markup(*selected)) {
        for (const ScreenRect& r : comments::markup_rects(c, *selected)) out.selected.push_back(grown(r));
        return out;
    }
    auto r = page_to_screen(c.geometry, c.pages, c.page, selected->rect);
    if (!r) return out;
    // A drag belonging to another comment must not shift this outline. `selected` was found
    // through tab.selected_comment, so that value is set here.
    const CommentDrag* drag = tab.tools.comment_drag && tab.tools.comment_drag->comment == *tab.selected_comment
                                  ? &*tab.tools.comment_drag
                                  : nullptr;
    if (drag && pointer) {
        const float dx = (*pointer)[0] - drag->origin[0], dy = (*pointer)[1] - drag->origin[1];
        if (drag->kind == CommentDrag::Kind::Move) {
            *r = {r->x0 + dx, r->y0 + dy, r->x1 + dx, r->y1 + dy};
        } else {
            // Only the edges named by the handle move. Sorting afterwards lets an edge cross its
            // opposite: with x from 10 to 50 and the right edge dragged by -60, the outline runs
            // from -10 to 10.
            if (drag->horizontal > 0) r->x1 += dx;
            if (drag->horizontal < 0) r->x0 += dx;
            if (drag->vertical > 0) r->y1 += dy;
            if (drag->vertical < 0) r->y0 += dy;
            *r = {std::min(r->x0, r->x1), std::min(r->y0, r->y1), std::max(r->x0, r->x1), std::max(r->y0, r->y1)};
        }
    }
    const ScreenRect o = grown(*r);
    out.selected.push_back(o);
    // The same eight places as in comment_handle_at, here on the outline that lies 2 outside the
    // comment.
    if (allowed && resizable(*selected)) {
        const float mx = (o.x0 + o.x1) / 2, my = (o.y0 + o.y1) / 2;
        out.handles = {{o.x0, o.y0}, {mx, o.y0}, {o.x1, o.y0}, {o.x1, my},
                       {o.x1, o.y1}, {mx, o.y1}, {o.x0, o.y1}, {o.x0, my}};
    }
    return out;
}

CommentOutcome comment_section(DocView& tab, const comments::PageComments& c, const CommentInput& input) {
    CommentOutcome out;
    const PageInput& in = input.pointer;
    const PageScreenGeometry& g = c.geometry;
    const bool pointer_in = in.pointer && on_page(g, *in.pointer);
    const auto select_hit = [&](const render::AnnotationInfo* hit) {
        if (hit) {
            tab.selected_comment = CommentRef{c.page, hit->index};
            tab.scroll_to_comment = true;
        } else {
            tab.selected_comment.reset();
        }
    };

    // Comes before the select mode test, so the context target is set in other modes as well.
    // Unlike select_hit, this selection doesn't ask for a scroll.
    if (input.secondary_clicked && pointer_in) {
        tab.tools.context_target = ContextTarget{c.page, comments::screen_to_page(c, (*in.pointer)[0], (*in.pointer)[1])};
        const render::AnnotationInfo* hit = comments::comment_at(c, (*in.pointer)[0], (*in.pointer)[1]);
        tab.selected_comment = hit ? std::optional{CommentRef{c.page, hit->index}} : std::nullopt;
    }
    if (!input.select_mode) return out;

    // Looked up after the secondary click, so that it reflects a selection made just above.
    const render::AnnotationInfo* selected = nullptr;
    if (tab.selected_comment && tab.selected_comment->page == c.page && !c.hidden)
        selected = find_comment(c, tab.selected_comment->index);

    if (pointer_in) {
        const auto [x, y] = *in.pointer;
        // Handles are tried before comment bodies, in the same order as at the drag start below,
        // so the cursor agrees with what a press would do. Equal signs such as {-1, -1} and {1, 1}
        // lie on one diagonal, {1, -1} on the other.
        if (const auto handle = comment_handle_at(selected, c, input.allowed, x, y))
            out.cursor = handle->horizontal == 0                        ? Cursor::ResizeVertical
                         : handle->vertical == 0                        ? Cursor::ResizeHorizontal
                         : (handle->horizontal > 0) == (handle->vertical > 0) ? Cursor::ResizeDiagonal
                                                                        : Cursor::ResizeAntiDiagonal;
        else if (const render::AnnotationInfo* hit = comments::comment_at(c, x, y))
            out.cursor = input.allowed && !text_markup(*hit) ? Cursor::Move : Cursor::Hand;
    }

    if (in.drag_started && in.press_origin && on_page(g, *in.press_origin)) {
        const auto [x, y] = *in.press_origin;
        // A handle is found only for a non-null `selected`, which makes its index usable here. The
        // change counter is kept with the drag for the comparison at release.
        if (const auto handle = comment_handle_at(selected, c, input.allowed, x, y)) {
            tab.tools.comment_drag = CommentDrag{CommentDrag::Kind::Resize, {c.page, selected->index}, *in.press_origin,
                                           handle->horizontal, handle->vertical, input.change_counter};
        } else if (const render::AnnotationInfo* hit = comments::comment_at(c, x, y); hit && !text_markup(*hit)) {
            // Dragging a comment selects it even where moving isn't allowed; only the drag itself
            // needs the permission.
            select_hit(hit);
            if (input.allowed)
                tab.tools.comment_drag = CommentDrag{CommentDrag::Kind::Move, {c.page, hit->index}, *in.press_origin, 0, 0,
                                               input.change_counter};
        }
    }

    if (in.drag_stopped && in.pointer && tab.tools.comment_drag && tab.tools.comment_drag->comment.page == c.page) {
        const CommentDrag drag = *tab.tools.comment_drag;
        // Cleared before the checks that follow, so a drag that leads to nothing is over as well.
        tab.tools.comment_drag.reset();
        // An edit between the press and the release may have renumbered the page's comments.
        if (drag.change_counter != input.change_counter) return out;
        const auto [px, py] = *in.pointer;
        const float dx = px - drag.origin[0], dy = py - drag.origin[1];
        // Set even when the movement turns out too small, so a target alone doesn't mean a change;
        // move_by or resize_to has to be present too.
        out.target = drag.comment;
        if (drag.kind == CommentDrag::Kind::Move) {
            if (std::hypot(dx, dy) >= kMinMove) {
                // Both ends are converted and then subtracted, because the screen distance on its
                // own knows nothing of the page's scale and rotation.
                const PdfPoint to = comments::screen_to_page(c, px, py);
                const PdfPoint from = comments::screen_to_page(c, drag.origin[0], drag.origin[1]);
                out.move_by = std::array{to[0] - from[0], to[1] - from[1]};
            }
        } else if (const render::AnnotationInfo* comment = find_comment(c, drag.comment.index)) {
            // Starts from the comment's stored rectangle and applies the whole drag distance once,
            // with the same edge rules as the preview.
            if (auto r = page_to_screen(g, c.pages, c.page, comment->rect)) {
                if (drag.horizontal > 0) r->x1 += dx;
                if (drag.horizontal < 0) r->x0 += dx;
                if (drag.vertical > 0) r->y1 += dy;
                if (drag.vertical < 0) r->y0 += dy;
                const ScreenRect n{std::min(r->x0, r->x1), std::min(r->y0, r->y1), std::max(r->x0, r->x1),
                                   std::max(r->y0, r->y1)};
                // A result too small in either direction is dropped and the comment keeps its
                // size.
                if (n.x1 - n.x0 >= kMinResize && n.y1 - n.y0 >= kMinResize) {
                    const PdfPoint a = comments::screen_to_page(c, n.x0, n.y0);
                    const PdfPoint b = comments::screen_to_page(c, n.x1, n.y1);
                    // Sorted again after conversion, since the screen's upper left corner need not
                    // have the smaller page coordinates: in PDF space y grows upwards.
                    out.resize_to = std::array{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]),
                                               std::max(a[1], b[1])};
                }
            }
        }
        // A release that ends a drag must not also count as a click, which could change the
        // selection.
        return out;
    }

    if (pointer_in && (in.clicked || in.double_clicked)) {
        const render::AnnotationInfo* hit = comments::comment_at(c, (*in.pointer)[0], (*in.pointer)[1]);
        // A click on empty page clears the selection, while a double click alone acts only on a
        // comment.
        if (in.clicked) select_hit(hit);
        if (in.double_clicked && input.allowed && hit) {
            select_hit(hit);
            // Points into the page's comment list and is valid only as long as that list is.
            out.compose = hit;
        }
    }
    return out;
}

}  // namespace canvas

}  // namespace qw::ui
