/*
 * Handles the text of one page for one frame: it paints find hits and the selection, and turns
 * drags and double clicks into text selections or marked areas. text_tool translates the mode and
 * permissions into flags, and page_text_section acts on them in a fixed order: area drag,
 * painting, selecting, then handing over a finished selection. The selection and the area drag
 * live in the tab, so they persist between frames and are seen by every page, which is why each
 * step compares page numbers. An area drag blocks selecting while it runs and in the frame it
 * ends.
 */
#include "canvas/canvas_text.hpp"

#include <algorithm>
#include <cctype>

#include "core/app.hpp"

namespace qw::ui::canvas {

// Starts with every flag off and raises what the mode allows. Selecting does not depend on the
// comment or change permission: without them text can still be selected in the comment and redact
// modes, but a finished selection is not used.
TextTool text_tool(const Mode& mode, bool modify, bool comments, bool preparing) {
    TextTool tool;
    switch (mode.kind) {
        case Mode::Kind::Select: tool.select = !preparing; break;
        case Mode::Kind::Comment: {
            const auto kind = static_cast<CommentTool>(mode.sub);
            const bool markup = kind == CommentTool::Highlight || kind == CommentTool::Underline ||
                                kind == CommentTool::Strikeout || kind == CommentTool::Squiggly;
            // Replace selects text but raises no markup flag, so its selection stays in the tab
            // when the drag ends.
            tool.select = markup || kind == CommentTool::Replace;
            tool.markup = markup && comments;
            tool.area = kind == CommentTool::Highlight && comments;
            break;
        }
        case Mode::Kind::Redact:
            tool.select = true;
            tool.redact = modify;
            tool.area = modify;
            break;
        default: break;
    }
    return tool;
}

// Scales the corners to fractions of the page, turns those, then stretches them over the page's
// screen rectangle. Without a turn, x = 100 on a page 600 wide shown over 300 screen points lands
// 50 right of min_x. A turn can swap the corners, hence the final ordering.
ScreenRect text_rect_to_screen(const PageScreenGeometry& g, const render::Rect& rect) {
    const double w = std::max(g.page_width, 0.001f), h = std::max(g.page_height, 0.001f);
    const auto a = rotate_forward(g.view_rotation, rect.x0 / w, rect.y0 / h);
    const auto b = rotate_forward(g.view_rotation, rect.x1 / w, rect.y1 / h);
    const float sw = g.max_x - g.min_x, sh = g.max_y - g.min_y;
    const float ax = g.min_x + float(a[0]) * sw, ay = g.min_y + float(a[1]) * sh;
    const float bx = g.min_x + float(b[0]) * sw, by = g.min_y + float(b[1]) * sh;
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

namespace {

// An empty string counts as blank. The parameter is an unsigned char because std::isspace is
// undefined for negative values.
bool blank(const std::string& text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

// Tests each character's own box, so the space between lines counts as outside the text and an
// area drag may begin there.
bool over_character(const render::PageText& text, const PageScreenGeometry& g, ScreenPoint p) {
    const auto [x, y] = screen_to_displayed_point(g, p[0], p[1]);
    return std::ranges::any_of(text.characters,
                               [&](const render::TextChar& c) { return x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1; });
}

std::optional<std::size_t> char_at(const render::PageText& text, const PageScreenGeometry& g, ScreenPoint p) {
    const auto [x, y] = screen_to_displayed_point(g, p[0], p[1]);
    return text.char_at(float(x), float(y));
}

ScreenRect ordered(ScreenPoint a, ScreenPoint b) {
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

// The area's quadrilateral in the page's PDF space; none for a page outside the list.
std::optional<std::array<double, 8>> area_quad(const PageTextContext& c, const ScreenRect& r) {
    if (c.page >= c.pages.size()) return std::nullopt;
    const render::PageInfo& info = c.pages[c.page];
    const auto a = screen_to_displayed_point(c.geometry, r.x0, r.y0);
    const auto b = screen_to_displayed_point(c.geometry, r.x1, r.y1);
    const render::Rect shown{float(std::min(a[0], b[0])), float(std::min(a[1], b[1])), float(std::max(a[0], b[0])),
                             float(std::max(a[1], b[1]))};
    return render::view_rect_to_quad({info.box[0], info.box[1], info.box[2], info.box[3]}, info.size[0],
                                     info.size[1], info.rotation, shown);
}

// The selection's quadrilaterals when they lie on this page; the selection is then cleared.
std::optional<PageQuads> take_selection(PageTextContext& c) {
    auto quads = c.tab.selection_rects(c.pages);
    // A selection held by another page is left alone, so it is still there when that page's
    // section runs.
    if (!quads || quads->page != c.page) return std::nullopt;
    c.tab.text_selection.reset();
    return quads;
}

}  // namespace

// The index must be below text.size(). A gap flag marks a break before its own character, so the
// walk left tests the present character's flag and the walk right the next one's. In "to be",
// index 4 moves to 3, meets the blank at 2 and stops, giving {3, 4}.
std::pair<std::size_t, std::size_t> word_around(const render::PageText& text, std::size_t index) {
    std::size_t first = index, last = index;
    while (first > 0 && text.line_ids[first - 1] == text.line_ids[first] && !text.gap_flags[first] &&
           !blank(text.characters[first - 1].text))
        --first;
    while (last + 1 < text.size() && text.line_ids[last + 1] == text.line_ids[last] && !text.gap_flags[last + 1] &&
           !blank(text.characters[last + 1].text))
        ++last;
    return {first, last};
}

TextOutcome page_text_section(PageTextContext& c, const PageInput& in, const TextTool& tool, Painter& painter) {
    TextOutcome out;
    DocView& tab = c.tab;
    const PageScreenGeometry& g = c.geometry;
    const render::PageText* text = nullptr;
    // Text stays null when the page has none stored yet; areas can be dragged all the same, but
    // nothing is painted for hits or selected.
    if (const auto it = tab.page_text.find(c.page); it != tab.page_text.end()) text = it->second.get();
    const bool pointer_in = in.pointer && on_page(g, *in.pointer);

    // The area drag, outside the text.
    bool area_here = false, area_ended = false;
    if (tool.area) {
        if (!tab.tools.area_drag && pointer_in && !(text && over_character(*text, g, *in.pointer)))
            out.cursor = Cursor::Crosshair;
        if (in.drag_started && !tab.tools.area_drag) {
            // The press position decides whether the drag began outside the text, since the
            // pointer may have moved over a character by now.
            const std::optional<ScreenPoint> start = in.press_origin ? in.press_origin : in.pointer;
            if (start && on_page(g, *start) && !(text && over_character(*text, g, *start)))
                tab.tools.area_drag = AreaDrag{c.page, *start};
        }
        if (tab.tools.area_drag && tab.tools.area_drag->page == c.page) {
            area_here = true;
            // A released button ends the drag too, so one whose stop never arrived does not
            // linger.
            if (in.drag_stopped || !in.primary_down) {
                const ScreenPoint start = tab.tools.area_drag->start;
                tab.tools.area_drag.reset();
                area_ended = true;
                // With no pointer the box collapses to the start point and fails the size test
                // below, so no mark is made.
                ScreenRect r = ordered(start, in.pointer.value_or(start));
                // The box is cut to the page before it is measured, so what lies beyond the edge
                // does not count towards kMinArea.
                r = {std::max(r.x0, g.min_x), std::max(r.y0, g.min_y), std::min(r.x1, g.max_x),
                     std::min(r.y1, g.max_y)};
                if (r.x1 - r.x0 >= kMinArea && r.y1 - r.y0 >= kMinArea)
                    if (const auto quad = area_quad(c, r)) tab.tools.pending_marks = PageQuads{c.page, {*quad}};
            }
        }
    }
    // Includes the frame in which the area ended, so the same drag stop is not also taken as the
    // end of a text selection. A drag held by another page blocks this one as well.
    const bool area_busy = area_here || area_ended || (tab.tools.area_drag && tab.tools.area_drag->page != c.page);

    // Find hits and the selection.
    if (text && tab.find) {
        for (std::size_t i = 0; i < tab.find->hits.size(); ++i) {
            const FindHit& hit = tab.find->hits[i];
            // A hit whose start is past the text is skipped, and an end past it is cut below, so
            // hits that no longer fit the text read nothing out of range.
            if (hit.page != c.page || hit.start >= text->size()) continue;
            const Rgba colour = tab.find->current == i ? kCurrentHitColour : kFindHitColour;
            for (const render::Rect& r : text->range_rects(hit.start, std::min(hit.end, text->size()))) {
                const ScreenRect s = text_rect_to_screen(g, r);
                painter.fill_rect({s.x0 - 1, s.y0 - 1, s.x1 + 1, s.y1 + 1}, colour, 2);
            }
        }
    }
    if (text && tab.text_selection && tab.text_selection->page == c.page) {
        // The cursor may lie before the anchor. Both ends are included while range_rects takes an
        // exclusive end: anchor 9 and cursor 4 paint characters 4 to 9 as the range 4 to 10.
        const std::size_t first = std::min(tab.text_selection->anchor, tab.text_selection->cursor);
        const std::size_t last = std::max(tab.text_selection->anchor, tab.text_selection->cursor);
        if (first < text->size())
            for (const render::Rect& r : text->range_rects(first, std::min(last, text->size() - 1) + 1))
                painter.fill_rect(text_rect_to_screen(g, r), kSelectionColour, 1);
    }

    // Selecting.
    if (tool.select && !c.pointer_taken && text && pointer_in) {
        if (!c.on_link && over_character(*text, g, *in.pointer)) out.cursor = Cursor::Text;
        if (in.drag_started && !area_busy && in.press_origin && on_page(g, *in.press_origin) && !c.on_link) {
            // The anchor comes from where the button went down; a press that finds no character
            // drops the old selection.
            if (const auto at = char_at(*text, g, *in.press_origin))
                tab.text_selection = TextSelection{c.page, *at, *at};
            else
                tab.text_selection.reset();
        }
        // Moves the cursor and leaves the anchor, so dragging back past the start turns the
        // selection round.
        if (in.dragging && !area_busy && tab.text_selection && tab.text_selection->page == c.page)
            if (const auto at = char_at(*text, g, *in.pointer)) tab.text_selection->cursor = *at;
        // Tested before the plain click, because a frame that reports both would otherwise clear
        // the word just selected.
        if (in.double_clicked) {
            if (const auto at = char_at(*text, g, *in.pointer)) {
                const auto [first, last] = word_around(*text, *at);
                tab.text_selection = TextSelection{c.page, first, last};
            }
        } else if (in.clicked && !c.on_link) {
            tab.text_selection.reset();
        }
    }

    // A finished selection used.
    const bool finished = in.drag_stopped || in.double_clicked;
    // Comes after selecting, so the cursor position of the last frame is part of what is handed
    // over. text_tool raises at most one of the two flags, and the first taker clears the
    // selection.
    if (finished && !area_busy && tool.markup) out.markup = take_selection(c);
    if (finished && !area_busy && tool.redact) out.redact = take_selection(c);

    // The area's preview.
    if (area_here && tab.tools.area_drag && in.pointer) {
        const ScreenRect r = ordered(tab.tools.area_drag->start, *in.pointer);
        painter.fill_rect(r, kAreaFillColour, 0);
        painter.outline_rect(r, kAreaOutlineColour, 1.5f);
    }
    return out;
}

}  // namespace qw::ui::canvas
