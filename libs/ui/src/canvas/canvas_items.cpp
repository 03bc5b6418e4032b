// The program's own text boxes and pictures on the page: selected, moved and resized by the
// pointer, opened in the text box editor, and new boxes started with the add-text tool.
#include <algorithm>
#include <cmath>

#include "quirewell/cos/unicode.hpp"
#include "canvas/canvas_content.hpp"
#include "core/blank_text.hpp"

namespace qw::ui::canvas {

namespace {

ScreenRect normalised(float x0, float y0, float x1, float y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The explicit return type makes the visitor hand back a reference into the item instead of a
// copy, so the result lives no longer than the item. Each alternative of the variant needs a
// `rect` of this type.
const std::array<double, 4>& rect_of(const edit::Item& item) {
    return std::visit([](const auto& i) -> const std::array<double, 4>& { return i.rect; }, item.value);
}

// The handle of the selected item's rectangle within reach of the point: (left, top) flags.
std::optional<std::pair<bool, bool>> handle_at(const ScreenRect& r, std::array<float, 2> at) {
    const auto c = corners(r);
    // Read by the same index as corners(r), so both must keep one order: left-top, right-top,
    // left-bottom, right-bottom.
    constexpr std::array<std::pair<bool, bool>, 4> kFlags{{{true, true}, {false, true}, {true, false}, {false, false}}};
    for (std::size_t i = 0; i < c.size(); ++i)
        if (std::hypot(c[i][0] - at[0], c[i][1] - at[1]) <= kItemHandleReach) return kFlags[i];
    return std::nullopt;
}

Cursor handle_cursor(std::pair<bool, bool> handle) {
    return handle.first == handle.second ? Cursor::ResizeDiagonal : Cursor::ResizeAntiDiagonal;
}

}  // namespace

// The index counts the items of this page alone, and selections and edits use that number. With
// items on pages 0, 1, 0, page 0 yields indexes 0 and 1 for the first and third entries. The
// pointers refer into `items`, which must outlive the result.
std::vector<std::pair<std::size_t, const edit::Item*>> page_items(std::span<const edit::ListedItem> items,
                                                                 std::uint64_t page) {
    std::vector<std::pair<std::size_t, const edit::Item*>> out;
    for (const edit::ListedItem& listed : items)
        if (listed.page == page) out.emplace_back(out.size(), &listed.item);
    return out;
}

// Item rectangles are measured in points from the bottom-left of the displayed page, so y is
// flipped and just the view's turn applies. On a page 800 high, y = 800 lands on the top edge.
ScreenRect item_screen_rect(const PageScreenGeometry& g, const std::array<double, 4>& rect) {
    const double pw = std::max(g.page_width, 1.0f), ph = std::max(g.page_height, 1.0f);
    auto corner = [&](double x, double y) {
        const auto [u, v] = rotate_forward(g.view_rotation, x / pw, (ph - y) / ph);
        return std::array<float, 2>{static_cast<float>(g.min_x + u * (g.max_x - g.min_x)),
                                    static_cast<float>(g.min_y + v * (g.max_y - g.min_y))};
    };
    const auto a = corner(rect[0], rect[1]), b = corner(rect[2], rect[3]);
    return normalised(a[0], a[1], b[0], b[1]);
}

// The inverse of item_screen_rect. The flip of y and the view's turn can swap the corners, so they
// are sorted again.
std::array<double, 4> item_page_rect(const PageScreenGeometry& g, const ScreenRect& r) {
    const auto a = screen_to_displayed_point(g, r.x0, r.y0), b = screen_to_displayed_point(g, r.x1, r.y1);
    const double ay = g.page_height - a[1], by = g.page_height - b[1];
    return {std::min(a[0], b[0]), std::min(ay, by), std::max(a[0], b[0]), std::max(ay, by)};
}

ScreenRect dragged_item_rect(const ScreenRect& r, const ItemDrag& drag, bool image, float dx, float dy) {
    if (drag.move) return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
    // From here dx and dy mean growth: dragging a left handle 10 to the left gives dx = 10.
    if (drag.left) dx = -dx;
    if (drag.top) dy = -dy;
    if (image) {
        const float w = std::max(r.x1 - r.x0, 1e-3f), h = std::max(r.y1 - r.y0, 1e-3f);
        // A picture keeps its proportions by following the axis that grew more. At 100 × 50,
        // growth of 20 and 30 gives scales 1.2 and 1.6, so it becomes 160 × 80. The negated test
        // below also catches NaN, and the floor stops a picture from collapsing or turning over.
        float scale = std::max((w + dx) / w, (h + dy) / h);
        if (!(scale > 0.05f)) scale = 0.05f;
        dx = w * scale - w;
        dy = h * scale - h;
    }
    ScreenRect out = r;
    (drag.left ? out.x0 : out.x1) += drag.left ? -dx : dx;
    (drag.top ? out.y0 : out.y1) += drag.top ? -dy : dy;
    // A text box dragged past its opposite edge comes out with its sides swapped, so they are put
    // back in order.
    return normalised(out.x0, out.y0, out.x1, out.y1);
}

// Turns the closed editor into at most one edit. An existing item is deleted when its text is
// blank and updated when the text differs; an index no longer on the page, or an item that is not
// text, gives none. A new box with blank text leaves nothing behind.
FinishedTextBox finish_text_box(const TextBoxEditorState& state, std::span<const edit::ListedItem> items) {
    FinishedTextBox out;
    const bool empty = blank(state.text);
    if (state.item) {
        if (empty) {
            out.edit = engine::DeleteItem{state.page, *state.item};
            return out;
        }
        const auto on_page = page_items(items, state.page);
        if (*state.item >= on_page.size()) return out;
        const edit::Item& item = *on_page[*state.item].second;
        const auto* text = std::get_if<edit::TextItem>(&item.value);
        if (!text || text->text == state.text) return out;
        edit::TextItem changed = *text;
        changed.text = state.text;
        out.edit = engine::UpdateItem{state.page, *state.item, edit::Item{changed}};
        return out;
    }
    if (empty) return out;
    edit::TextItem item = state.style;
    item.text = state.text;
    item.rect = state.rect;
    item.size = state.size;
    item.color = state.colour;
    out.edit = engine::AddTextItem{state.page, item};
    // The count before the edit is the index the new box gets once it is listed last on its page.
    out.select = std::pair{state.page, page_items(items, state.page).size()};
    return out;
}

// Runs one page's frame: frames are painted first, then a running drag, the cursor, an add-text
// click, a double click, a drag start and a plain click are tried in that order. The early returns
// keep one gesture from being handled twice.
SectionOutcome items_section(ContentEditing& state, std::optional<std::pair<std::uint64_t, std::size_t>>& selected,
                           std::span<const edit::ListedItem> items, const ItemsPage& page, const ItemsInput& input,
                           Painter& painter) {
    SectionOutcome out;
    const PageScreenGeometry& g = page.geometry;
    const PageInput& in = input.pointer;
    const auto list = page_items(items, page.page);
    std::vector<ScreenRect> rects;
    rects.reserve(list.size());
    for (const auto& [index, item] : list) rects.push_back(item_screen_rect(g, rect_of(*item)));
    // A selection whose index is past the end of the list, for instance after a deletion, counts
    // as none here.
    const std::optional<std::size_t> chosen =
        selected && selected->first == page.page && selected->second < list.size() ? std::optional(selected->second)
                                                                                   : std::nullopt;
    auto item_at = [&](std::array<float, 2> at) -> std::optional<std::size_t> {
        // Searched from the end so that the later of two overlapping items wins.
        for (std::size_t i = rects.size(); i-- > 0;)
            if (contains(grown(rects[i], 2), at)) return i;
        return std::nullopt;
    };
    const bool open_here = state.text_box && state.text_box->page == page.page;

    // The frames: the selected item (as dragged) with its corner handles, the one under the pointer.
    std::optional<std::size_t> hovered = in.pointer ? item_at(*in.pointer) : std::nullopt;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (open_here && state.text_box->item == i) continue;
        ScreenRect r = rects[i];
        if (chosen == i) {
            // The preview starts from the stored rectangle and the whole distance since the press,
            // so nothing accumulates from frame to frame.
            if (state.item_drag && state.item_drag->page == page.page && in.pointer)
                r = dragged_item_rect(r, *state.item_drag, std::holds_alternative<edit::ImageItem>(list[i].second->value),
                                      (*in.pointer)[0] - state.item_drag->origin[0],
                                      (*in.pointer)[1] - state.item_drag->origin[1]);
            const ScreenRect frame = grown(r, 1);
            painter.outline_rect(grown(frame, 1.5f), kContentStrong, 1.5f);
            for (const auto& c : corners(frame)) {
                const ScreenRect h{c[0] - 3.5f, c[1] - 3.5f, c[0] + 3.5f, c[1] + 3.5f};
                painter.fill_rect(h, {255, 255, 255, 255}, 3.5f);
                painter.outline_rect(h, kContentStrong, 1.5f);
            }
        } else if (hovered == i) {
            painter.outline_rect(grown(r, 2), kContentHover, 1);
        }
    }

    if (state.item_drag && state.item_drag->page == page.page) {
        out.pointer_taken = true;
        // A button that is no longer down also ends the drag, even without drag_stopped. The drag
        // is then cleared before the checks below, so it ends even when no edit follows.
        if (!in.drag_stopped && in.primary_down) return out;
        const ItemDrag drag = *state.item_drag;
        state.item_drag.reset();
        if (!chosen || !in.pointer) return out;
        const float dx = (*in.pointer)[0] - drag.origin[0], dy = (*in.pointer)[1] - drag.origin[1];
        if (std::hypot(dx, dy) < 1) return out;
        const edit::Item& item = *list[*chosen].second;
        const bool image = std::holds_alternative<edit::ImageItem>(item.value);
        std::array<double, 4> rect = item_page_rect(g, dragged_item_rect(rects[*chosen], drag, image, dx, dy));
        if (drag.move && !image) {
            const std::array<double, 4>& old = rect_of(item);
            // Moving text keeps the new top edge and takes the height from the stored rectangle,
            // not from the float round trip through the screen.
            rect[1] = rect[3] - (old[3] - old[1]);
        }
        out.edit = engine::UpdateItem{page.page, *chosen, item.with_rect(rect)};
        return out;
    }

    std::optional<std::pair<bool, bool>> handle;
    if (chosen && in.pointer) handle = handle_at(rects[*chosen], *in.pointer);
    if (handle) out.cursor = handle_cursor(*handle);
    else if (hovered) out.cursor = Cursor::Move;
    else if (input.add_text && in.pointer && on_page(g, *in.pointer)) out.cursor = Cursor::Text;
    if (handle || hovered) out.pointer_taken = true;

    if (input.add_text && !hovered && !handle && in.clicked && in.pointer && on_page(g, *in.pointer)) {
        out.pointer_taken = true;
        // The box still open is finished first, since its state is about to be replaced. Its
        // `select` is dropped because the selection is cleared here.
        if (state.text_box) out.edit = finish_text_box(*state.text_box, items).edit;
        selected.reset();
        state.select_request.reset();
        const auto shown = screen_to_displayed_point(g, (*in.pointer)[0], (*in.pointer)[1]);
        const double x = shown[0], y = g.page_height - shown[1];
        TextBoxEditorState box;
        box.page = page.page;
        box.size = input.new_style.size;
        box.colour = input.new_style.color;
        box.style = input.new_style;
        box.style.text.clear();
        // The clicked point becomes the box's top-left corner. A click at (100, 700) with size 10
        // gives {100, 688, 300, 700}. `item` stays empty, which makes finish_text_box add a new
        // item.
        box.rect = {x, y - 1.2 * box.size, x + 200, y};
        state.text_box = std::move(box);
        return out;
    }
    // A double click on a picture falls through to the steps below.
    if (in.double_clicked && hovered)
        if (const auto* text = std::get_if<edit::TextItem>(&list[*hovered].second->value)) {
            TextBoxEditorState box;
            box.item = *hovered;
            box.page = page.page;
            box.text = text->text;
            box.rect = text->rect;
            box.size = text->size;
            box.colour = text->color;
            box.style = *text;
            box.style.text.clear();
            state.text_box = std::move(box);
            selected = {page.page, *hovered};
            return out;
        }
    if (in.drag_started && in.press_origin) {
        // The press origin is tested because the pointer has already moved when a drag is
        // recognised. Handles come before items, as a corner's reach overlaps the item itself.
        if (chosen)
            if (const auto h = handle_at(rects[*chosen], *in.press_origin)) {
                state.item_drag = ItemDrag{page.page, false, h->first, h->second, *in.press_origin};
                out.pointer_taken = true;
                return out;
            }
        if (const auto hit = item_at(*in.press_origin)) {
            // ItemDrag holds no item index; the frames that follow apply it to the selected item,
            // so the selection has to be set here.
            selected = {page.page, *hit};
            state.item_drag = ItemDrag{page.page, true, false, false, *in.press_origin};
            out.pointer_taken = true;
        }
        return out;
    }
    if (in.clicked && in.pointer && on_page(g, *in.pointer)) {
        if (hovered) selected = {page.page, *hovered};
        else if (!handle) selected.reset();
    }
    return out;
}

}  // namespace qw::ui::canvas
