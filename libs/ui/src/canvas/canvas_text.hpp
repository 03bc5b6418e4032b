// The page's text on the canvas: find hits and the selection painted, text selected by dragging
// or double-clicking, and areas dragged outside the text; free of the toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "quirewell/render/inspect.hpp"
#include "quirewell/render/text.hpp"
#include "canvas/canvas_geometry.hpp"
#include "core/doc_view.hpp"
#include "quirewell/ui/host.hpp"

namespace qw::ui {
struct Mode;
}

namespace qw::ui::canvas {

using ScreenPoint = std::array<float, 2>;
using Rgba = std::array<std::uint8_t, 4>;

inline constexpr Rgba kFindHitColour{90, 76, 0, 90};
inline constexpr Rgba kCurrentHitColour{110, 60, 0, 110};
inline constexpr Rgba kSelectionColour{16, 34, 66, 70};
inline constexpr Rgba kAreaFillColour{27, 4, 4, 31};
inline constexpr Rgba kAreaOutlineColour{227, 34, 34, 255};
inline constexpr float kMinArea = 3.0f;

// The pointer on the page surface in one frame (primary button unless said otherwise).
struct PageInput {
    std::optional<ScreenPoint> pointer;
    std::optional<ScreenPoint> press_origin;
    bool drag_started = false;  // the drag passed its threshold in this frame
    bool dragging = false;      // the drag is under way (its first frame included)
    bool drag_stopped = false;  // the drag ended in this frame
    bool primary_down = false;
    bool clicked = false;  // a click that was no drag; a synthetic click too
    bool double_clicked = false;
};

// Whether the point lies on the page's screen rectangle, edges included.
inline bool on_page(const PageScreenGeometry& g, ScreenPoint p) {
    return p[0] >= g.min_x && p[0] <= g.max_x && p[1] >= g.min_y && p[1] <= g.max_y;
}

// What a page section draws, in screen points.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void fill_rect(const ScreenRect& rect, Rgba colour, float rounding) = 0;
    // A stroke of `thickness` drawn inside the rectangle.
    virtual void outline_rect(const ScreenRect& rect, Rgba colour, float thickness) = 0;
    virtual void line(ScreenPoint from, ScreenPoint to, Rgba colour, float thickness) = 0;
};

// What the mode asks of the text on the page.
struct TextTool {
    bool select = false;  // text can be selected
    bool area = false;    // a drag outside the text marks an area
    bool markup = false;  // a finished selection becomes the tool's markup comment
    bool redact = false;  // a finished selection becomes redaction marks
};
// The tool for `mode`: `modify` allows contents changes, `comments` comments, `preparing` is
// the form-preparation flag.
TextTool text_tool(const Mode& mode, bool modify, bool comments, bool preparing);

// What the page's text section leaves for the canvas.
struct TextOutcome {
    std::optional<Cursor> cursor;
    std::optional<PageQuads> markup;  // the used selection, due as the tool's markup comment
    std::optional<PageQuads> redact;  // the used selection, due as redaction marks
};

// A page-text rectangle on the screen under the view's turn.
ScreenRect text_rect_to_screen(const PageScreenGeometry& geometry, const render::Rect& rect);
// The word around character `index`: blanks, gaps and line changes end it. Inclusive.
std::pair<std::size_t, std::size_t> word_around(const render::PageText& text, std::size_t index);

struct PageTextContext {
    DocView& tab;
    std::uint64_t page = 0;
    PageScreenGeometry geometry;
    std::span<const render::PageInfo> pages;
    bool on_link = false;         // the pointer lies over one of the page's link targets
    bool pointer_taken = false;   // a comment tool used the pointer on this page
};

// Paints the find hits and the selection, selects text and drags areas on one page.
TextOutcome page_text_section(PageTextContext& page, const PageInput& input, const TextTool& tool,
                              Painter& painter);

}  // namespace qw::ui::canvas
