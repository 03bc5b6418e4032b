/*
 * Turns clicks, drags and menu choices on the canvas into edits for the engine, or into requests
 * left in the tab. Positions arrive in screen points and pass through page geometry into PDF space
 * before an edit is built; drags too small for their purpose give none. The organise grid has two
 * halves: layout arithmetic that finds slots and drop positions, and selection state in the tab
 * that the page tools read. Most functions return their edit or store it as pending, while
 * replacing an image applies it at once. Page and image numbers count from zero, and one is added
 * for display.
 */
#include "canvas/canvas_tools.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "quirewell/create/extract.hpp"
#include "quirewell/engine/comment_defaults.hpp"
#include "quirewell/engine/compare.hpp"
#include "quirewell/engine/select.hpp"
#include "quirewell/engine/session.hpp"
#include "core/files.hpp"

namespace qw::ui::canvas {

namespace {

// Works through fractions of the displayed page, which display_to_page turns back into the
// unturned page. The tiny lower bound keeps an empty page from dividing by zero.
annot::Point pdf_of_displayed(const engine::PageGeometry& shown, double x, double y) {
    const engine::PagePoint p = engine::display_to_page(shown, x / std::max(shown.width, 1e-9),
                                                        y / std::max(shown.height, 1e-9));
    return {p.x, p.y};
}

annot::RectCorners ordered(annot::Point a, annot::Point b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Picks the second key for the default style, next to the comment's tag; kinds other than stamps
// and text markup use 0.
std::uint8_t sub_kind_of(const annot::CommentKind& kind) {
    if (const auto* stamp = kind.get<annot::Stamp>()) return static_cast<std::uint8_t>(stamp->stamp.value);
    if (const auto* markup = kind.get<annot::TextMarkup>()) return static_cast<std::uint8_t>(markup->style);
    return 0;
}

}  // namespace

// ---- stamps and the signature field ----

engine::AddComment stamp_comment(const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                 std::uint64_t page, ScreenPoint click, std::uint8_t stamp, const std::string& author,
                                 const std::string& caption) {
    // A number past the last stamp becomes the last one, so the cast yields a value within the
    // enumeration's count.
    const annot::StampKind kind{static_cast<annot::StampKind::Value>(
        std::min<std::size_t>(stamp, annot::StampKind::kCount - 1))};
    const auto [w, h] = annot::stamp_size(kind);
    const auto d = screen_to_displayed_point(g, click[0], click[1]);
    annot::RectCorners rect{};
    if (page < pages.size()) {
        const engine::PageGeometry shown = engine::page_geometry(pages[page]);
        // The size is laid out on the displayed page, so the stamp sits upright for the reader:
        // 100 by 40 at (200, 300) spans (150, 280) to (250, 320). Mapping to PDF space can swap
        // the corners, so they are ordered afterwards.
        rect = ordered(pdf_of_displayed(shown, d[0] - w / 2, d[1] - h / 2),
                       pdf_of_displayed(shown, d[0] + w / 2, d[1] + h / 2));
    }
    std::optional<std::string> by_line;
    // The caption is passed on for dynamic stamps and dropped for the others.
    if (kind.is_dynamic()) by_line = caption;
    return fill_sign::mark_comment_op(page, annot::Stamp{kind, rect, std::move(by_line)}, {}, author);
}

// Limits the pointer but takes the origin as it is, so the origin must already lie on the page for
// the result to stay inside it.
ScreenRect clamped_drag(const PageScreenGeometry& g, ScreenPoint origin, ScreenPoint pointer) {
    const float x = std::clamp(pointer[0], g.min_x, g.max_x), y = std::clamp(pointer[1], g.min_y, g.max_y);
    return {std::min(origin[0], x), std::min(origin[1], y), std::max(origin[0], x), std::max(origin[1], y)};
}

// Gives none unless both corners can be mapped. They are ordered again because PDF y grows
// upwards: the upper screen corner has the larger y.
std::optional<PageArea> screen_area_to_page(const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                            std::uint64_t page, const ScreenRect& r) {
    const auto a = screen_to_page_point(g, pages, page, r.x0, r.y0);
    const auto b = screen_to_page_point(g, pages, page, r.x1, r.y1);
    if (!a || !b) return std::nullopt;
    return PageArea{page,
                    {std::min((*a)[0], (*b)[0]), std::min((*a)[1], (*b)[1]), std::max((*a)[0], (*b)[0]),
                     std::max((*a)[1], (*b)[1])}};
}

std::optional<PageArea> signature_area(const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                       std::uint64_t page, const ScreenRect& r) {
    // Measured on the screen before mapping, so the minimum is the same at every zoom. The negated
    // form also turns away a NaN side, which a plain less-than test would let through.
    if (!(r.x1 - r.x0 >= kMinSignatureSide) || !(r.y1 - r.y0 >= kMinSignatureSide)) return std::nullopt;
    return screen_area_to_page(g, pages, page, r);
}

std::optional<engine::SetPageBoxes> crop_edit(const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                              std::uint64_t page, const ScreenRect& r) {
    if (!(r.x1 - r.x0 >= kMinCropSide) || !(r.y1 - r.y0 >= kMinCropSide)) return std::nullopt;
    const auto area = screen_area_to_page(g, pages, page, r);
    if (!area) return std::nullopt;
    const auto& a = area->rect;
    // The list holds one page, so the other pages keep their boxes.
    return engine::SetPageBoxes{{page}, organize::BoxKind::CropBox,
                                organize::BoxChange::rectangle(a[0], a[1], a[2], a[3])};
}

// ---- fill and sign ----

namespace fill_sign {

engine::AddComment mark_comment_op(std::uint64_t page, annot::CommentKind geometry, std::string contents,
                                   const std::string& author) {
    // The style is looked up from the geometry first, because the geometry is moved into the
    // comment further down.
    const annot::CommentStyle style = engine::default_comment_style(geometry.tag(), sub_kind_of(geometry));
    annot::NewComment c;
    c.fill = style.fill;
    c.color = style.colour;
    c.opacity = style.opacity;
    c.width = style.width;
    c.contents = std::move(contents);
    c.author = author;
    c.kind = std::move(geometry);
    c.page = page;
    return {std::move(c)};
}

namespace {

// The engine's Fill & Sign item, placed on the page; none when it has nothing to draw.
std::optional<engine::AddComment> engine_item(const engine::Session& session, engine::FillSignItem item,
                                              std::uint64_t page, PdfPoint at, std::string_view text,
                                              const std::string& author) {
    auto comment = engine::fill_sign_comment(session, item, at[0], at[1], text, author);
    if (!comment) return std::nullopt;
    // The engine is given the position but no page, so the page is filled in here.
    comment->page = page;
    return engine::AddComment{std::move(*comment)};
}

}  // namespace

engine::AddComment text_mark_op(const engine::Session& session, std::uint64_t page, PdfPoint anchor,
                                std::string_view text, const std::string& author) {
    return *engine_item(session, engine::FillSignItem::Text, page, anchor, text, author);
}

std::optional<engine::AddComment> ink_signature_op(std::uint64_t page, PdfPoint point,
                                                   std::span<const std::vector<std::array<float, 2>>> strokes,
                                                   const std::string& author) {
    // The bounds start crossed over; without a single point they stay so, and the test below
    // returns none.
    float lowest = std::numeric_limits<float>::infinity(), highest = -lowest;
    for (const auto& stroke : strokes)
        for (const auto& p : stroke) {
            lowest = std::min(lowest, p[1]);
            highest = std::max(highest, p[1]);
        }
    if (!(lowest <= highest)) return std::nullopt;
    // Stroke coordinates are scaled by 150, and a flat stroke still counts as 0.05 high, or 7.5
    // points. Ink from 0.2 to 0.6 is 60 high.
    const double h = std::max(static_cast<double>(highest) - lowest, 0.05) * 150;
    annot::DrawnSignature ink;
    for (const auto& stroke : strokes) {
        // A stroke without points is left out, so the signature holds no empty strokes.
        if (stroke.empty()) continue;
        annot::Stroke& out = ink.strokes.emplace_back();
        // The ink is centred on the click vertically and runs right from it. For the 60 high
        // example and a click at y = 400, the lowest point lands at 370 and the highest at 430.
        // Widths use the same factor, so the proportions hold.
        for (const auto& p : stroke)
            out.push_back({point[0] + 150.0 * p[0], (point[1] - h / 2) + 150.0 * (p[1] - lowest)});
    }
    return mark_comment_op(page, std::move(ink), {}, author);
}

// The initials flag matters for typed settings alone, where it chooses the engine's item; a drawn
// one is placed as ink either way.
std::optional<engine::AddComment> signature_op(const engine::Session& session, std::uint64_t page, PdfPoint point,
                                               const SignatureKind& setting, bool initials, const std::string& author) {
    if (const auto* typed = std::get_if<Typed>(&setting))
        return engine_item(session, initials ? engine::FillSignItem::Initials : engine::FillSignItem::Signature, page,
                           point, typed->text, author);
    return ink_signature_op(page, point, std::get<Drawn>(setting).strokes, author);
}

// A click ends in one of three ways: an edit, a text entry to be filled in, or a request to set up
// a signature or initials. The edit can also be empty when the engine has nothing to draw.
ClickOutcome click(const engine::Session& session, Tool tool, std::uint64_t page, PdfPoint p,
                   const std::optional<SignatureKind>& signature, const std::optional<SignatureKind>& initials,
                   const std::string& author) {
    ClickOutcome out;
    // Text and dates are anchored 6 points above the click; the marks and signatures use the click
    // itself.
    const PdfPoint above{p[0], p[1] + 6};
    switch (tool) {
        case Tool::Text: out.text_entry = canvas::FillTextEntry{{}, page, above, true}; break;
        case Tool::Check: out.edit = engine_item(session, engine::FillSignItem::Check, page, p, {}, author); break;
        case Tool::Cross: out.edit = engine_item(session, engine::FillSignItem::Cross, page, p, {}, author); break;
        case Tool::Dot: out.edit = engine_item(session, engine::FillSignItem::Dot, page, p, {}, author); break;
        case Tool::Line: out.edit = engine_item(session, engine::FillSignItem::Line, page, p, {}, author); break;
        case Tool::Date: out.edit = engine_item(session, engine::FillSignItem::Date, page, above, {}, author); break;
        case Tool::Signature:
        case Tool::Initials: {
            const bool is_initials = tool == Tool::Initials;
            const auto& setting = is_initials ? initials : signature;
            // Without a saved setting nothing is placed; the flag asks for the matching setup, and
            // it takes another click to sign.
            if (!setting) {
                (is_initials ? out.initials_setup : out.signature_setup) = true;
                break;
            }
            out.edit = signature_op(session, page, p, *setting, is_initials, author);
            break;
        }
    }
    return out;
}

}  // namespace fill_sign

// ---- links ----

std::string link_tooltip(const render::LinkTarget& target, std::span<const render::PageInfo> pages) {
    switch (target.kind) {
        case render::LinkTarget::Kind::Uri: return target.text;
        case render::LinkTarget::Kind::Action: return fmt::format("{} action", target.text);
        case render::LinkTarget::Kind::Page: break;
    }
    // Shows the page's label, which need not be its position, and a question mark when the target
    // lies outside the document.
    return fmt::format("Go to page {}", target.page < pages.size() ? pages[target.page].label : std::string("?"));
}

// Returns true when the click opens the link's properties. Two clicks on the same link within the
// time limit count as a double click, even if no double click was reported; clicks on two
// different links do not.
bool link_click(LinkState& state, std::optional<LinkRef> link, bool double_click, double now) {
    if (!link) {
        // A click beside the links also forgets the last click, so it cannot form a pair with a
        // later one.
        state.selected.reset();
        state.last_click.reset();
        return false;
    }
    state.selected = link;
    if (double_click || (state.last_click == link && now - state.last_click_time < kLinkDoubleClickSeconds)) {
        state.open_properties = link;
        // Without this a third quick click would pair with the second and open the properties
        // again.
        state.last_click.reset();
        return true;
    }
    state.last_click = link;
    state.last_click_time = now;
    return false;
}

std::optional<PageArea> new_link_area(const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                      std::uint64_t page, ScreenPoint start, ScreenPoint pointer) {
    // Both ends are limited to the page here, so either may lie outside, unlike in clamped_drag. A
    // drag wholly beside the page collapses to no width or height and is refused below.
    const ScreenRect r{std::clamp(std::min(start[0], pointer[0]), g.min_x, g.max_x),
                       std::clamp(std::min(start[1], pointer[1]), g.min_y, g.max_y),
                       std::clamp(std::max(start[0], pointer[0]), g.min_x, g.max_x),
                       std::clamp(std::max(start[1], pointer[1]), g.min_y, g.max_y)};
    if (!(r.x1 - r.x0 >= kMinLinkSide) || !(r.y1 - r.y0 >= kMinLinkSide)) return std::nullopt;
    return screen_area_to_page(g, pages, page, r);
}

// ---- the page's context menu ----

MenuSet menu_set(const DocView& tab, bool preparing, std::span<const render::AnnotationInfo> comments) {
    // While a form is being prepared, a selected field goes before a selected comment.
    if (preparing && tab.selected_field) return MenuSet::Fields;
    if (const auto& c = tab.selected_comment) {
        // The selection is looked up in the present list, so one whose comment is gone falls
        // through to the page menu, as does a reply.
        const auto found = std::ranges::find_if(comments, [&](const render::AnnotationInfo& x) {
            return x.page == c->page && x.index == c->index;
        });
        if (found != comments.end() && !found->in_reply_to) return MenuSet::Comment;
    }
    return MenuSet::Page;
}

// Tells whether the checkmark would mark the comment, which is so unless it is marked now. The
// last reply in the list with a Marked or Unmarked state decides; other states are passed over.
// Marked followed by Unmarked gives true.
bool checkmark_marks(const render::AnnotationInfo& comment, std::span<const render::AnnotationInfo> comments) {
    // Replies refer to a comment by its name, so one without a name cannot have a state reply.
    if (!comment.name) return true;
    for (auto it = comments.rbegin(); it != comments.rend(); ++it) {
        if (it->in_reply_to != comment.name || !it->state) continue;
        if (*it->state == "Marked") return false;
        if (*it->state == "Unmarked") return true;
    }
    return true;
}

}  // namespace qw::ui::canvas

namespace qw::ui {

}  // namespace qw::ui

namespace qw::ui::canvas {

// ---- the image popup ----

engine::EditImage image_edit(std::uint64_t page, std::uint64_t image, ImageEntry entry) {
    engine::ImageAction action;
    switch (entry) {
        case ImageEntry::RotateClockwise: action.value = engine::ImageAction::Rotate{1}; break;
        // Three turns in the clockwise direction equal one counterclockwise.
        case ImageEntry::RotateCounterclockwise: action.value = engine::ImageAction::Rotate{3}; break;
        case ImageEntry::FlipHorizontal: action.value = engine::ImageAction::Flip{true}; break;
        case ImageEntry::FlipVertical: action.value = engine::ImageAction::Flip{false}; break;
        case ImageEntry::Delete: action.value = engine::ImageAction::Delete{}; break;
    }
    return {page, image, std::move(action)};
}

// Page 0 and image 2 with "jpg" give "Image page 1 #3.jpg".
std::string saved_image_name(std::uint64_t page, std::uint64_t image, std::string_view extension) {
    return fmt::format("Image page {} #{}.{}", page + 1, image + 1, extension);
}

// ---- the organise grid ----

GridLayout grid_layout(float width, std::uint64_t pages) {
    GridLayout g;
    const float fit = std::floor((width - 40) / kCellWidth);
    // The cast to an integer is undefined for NaN and infinity, so those fall back to one column,
    // as does a width too small for a cell. At least one column also keeps the division below
    // valid.
    g.columns = fit >= 1 && std::isfinite(fit) ? static_cast<std::uint64_t>(fit) : 1;
    // Rounds up: 10 pages in 4 columns need 3 rows.
    g.rows = (pages + g.columns - 1) / g.columns;
    // Splits the width left over by the cells evenly, which centres the grid.
    g.margin = (width - static_cast<float>(g.columns) * kCellWidth) / 2;
    return g;
}

std::array<float, 2> thumbnail_size(std::array<float, 2> size) {
    // Scales to a width of 146. A page of 612 by 792 becomes about 146 by 189; one of 100 by 300
    // would be 438 high and is cut to 194, without narrowing it to match.
    const float s = 146 / std::max(size[0], 1.0f);
    return {std::min(size[0] * s, 146.0f), std::min(size[1] * s, 194.0f)};
}

// Finds the slot nearest to the point and returns the position before or after its page. Distances
// stay squared, since they are just compared, and are zero inside a slot. On a tie the earlier
// slot wins.
std::optional<std::uint64_t> drop_index(std::span<const ThumbnailSlot> slots, ScreenPoint p) {
    const ThumbnailSlot* best = nullptr;
    float best_distance = 0;
    for (const ThumbnailSlot& s : slots) {
        const ScreenRect& r = s.rect;
        float d = std::numeric_limits<float>::infinity();
        // A rectangle with crossed edges keeps an infinite distance, so it loses to every slot
        // with a finite one.
        if (!(r.x0 > r.x1) && !(r.y0 > r.y1)) {
            const float dx = p[0] < r.x0 ? r.x0 - p[0] : p[0] > r.x1 ? p[0] - r.x1 : 0;
            const float dy = p[1] < r.y0 ? r.y0 - p[1] : p[1] > r.y1 ? p[1] - r.y1 : 0;
            d = dx * dx + dy * dy;
        }
        // The total order of floats: a NaN distance sorts last.
        if (!best || std::strong_order(d, best_distance) < 0) {
            best = &s;
            best_distance = d;
        }
    }
    if (!best) return std::nullopt;
    // The right half of a slot means after its page: over page 4 the result is 4 on the left and 5
    // from the middle on.
    return best->page + (p[0] >= (best->rect.x0 + best->rect.x1) / 2 ? 1 : 0);
}

// The step is the distance between row tops and is separate from the cell height. With 4 columns,
// page 9 sits in column 1 of row 2.
ThumbnailSlot grid_slot(const GridLayout& layout, ScreenPoint origin, float step, std::uint64_t i) {
    const std::uint64_t columns = std::max<std::uint64_t>(layout.columns, 1);
    const float x0 = origin[0] + layout.margin + static_cast<float>(i % columns) * kCellWidth;
    const float y0 = origin[1] + static_cast<float>(i / columns) * step;
    return {i, {x0, y0, x0 + kCellWidth, y0 + kCellHeight}};
}

// Gives drop_index at most ten candidates, the cells around the point and the last page, so the
// work does not grow with the number of pages.
std::optional<std::uint64_t> grid_drop_index(const GridLayout& layout, ScreenPoint origin, float step,
                                             std::uint64_t pages, ScreenPoint p) {
    if (pages == 0) return std::nullopt;
    const std::uint64_t columns = std::max<std::uint64_t>(layout.columns, 1);
    const std::uint64_t rows = (pages + columns - 1) / columns;
    const auto clamped = [](double v, std::uint64_t count) -> std::uint64_t {
        // Negative and NaN values become 0, and large ones the last index, before the cast to an
        // unsigned number could go wrong. The count must be at least 1.
        if (!(v > 0)) return 0;
        return v >= static_cast<double>(count - 1) ? count - 1 : static_cast<std::uint64_t>(v);
    };
    // The cell the arithmetic puts the point in, give or take one for rounding; past the end of a
    // short last row the last page competes with the row above.
    const std::uint64_t r = clamped(std::floor((double(p[1]) - origin[1]) / step), rows);
    const std::uint64_t c = clamped(std::floor((double(p[0]) - origin[0] - layout.margin) / kCellWidth), columns);
    std::vector<ThumbnailSlot> near;
    // The tests against 0 keep the unsigned subtraction from wrapping round at the first row and
    // column.
    for (std::uint64_t row = r > 0 ? r - 1 : 0; row <= std::min(r + 1, rows - 1); ++row)
        for (std::uint64_t column = c > 0 ? c - 1 : 0; column <= std::min(c + 1, columns - 1); ++column)
            if (const std::uint64_t i = row * columns + column; i < pages) near.push_back(grid_slot(layout, origin, step, i));
    // Slots are added in ascending page order, so looking at the last one is enough to avoid a
    // duplicate. With 10 pages in 4 columns and a point at row 2, column 3, the cells give pages 6
    // and 7, and page 9 is added here.
    if (near.empty() || near.back().page != pages - 1) near.push_back(grid_slot(layout, origin, step, pages - 1));
    return drop_index(near, p);
}

// The drop position k counts in the present order, while the move wants the position among the
// pages that remain. Dragging {2, 3} to 5 gives 3, because two dragged pages lie before it. The
// pages must be in ascending order for the test below to recognise a block.
std::optional<engine::MovePages> drop_move(std::span<const std::uint64_t> dragged, std::uint64_t k) {
    if (dragged.empty()) return std::nullopt;
    const auto before = static_cast<std::uint64_t>(std::ranges::count_if(dragged, [&](std::uint64_t p) { return p < k; }));
    const std::uint64_t t = k - before;
    bool consecutive = true;
    for (std::size_t i = 1; i < dragged.size(); ++i) consecutive = consecutive && dragged[i] == dragged[i - 1] + 1;
    // A block dropped where it stands changes nothing, so {2, 3} at 2, 3 or 4 gives none.
    // Scattered pages are still moved, since the drop gathers them.
    if (consecutive && t == dragged.front()) return std::nullopt;
    return engine::MovePages{{dragged.begin(), dragged.end()}, t};
}

// With nothing selected the current page stands in, so the result is never empty.
std::vector<std::uint64_t> target_pages(const DocView& tab) {
    if (tab.selected_pages.empty()) return {tab.current_page};
    return {tab.selected_pages.begin(), tab.selected_pages.end()};
}

std::string selection_text(const DocView& tab, std::uint64_t pages) {
    const std::size_t n = tab.selected_pages.size();
    if (n == 0) return fmt::format("Page {} of {}", tab.current_page + 1, pages);
    if (n == 1) return "1 page selected";
    return fmt::format("{} pages selected", n);
}

void click_thumbnail(DocView& tab, std::uint64_t i, bool shift, bool command) {
    if (shift) {
        // The anchor is not moved by a shift click, so the next one measures from the same page:
        // with anchor 3, clicks on 6 and then 1 select 3 to 6 and then 1 to 3. Without an anchor
        // the range starts at the current page, read before it changes below.
        const std::uint64_t end = tab.selection_anchor.value_or(tab.current_page);
        tab.selected_pages.clear();
        for (std::uint64_t p = std::min(end, i); p <= std::max(end, i); ++p) tab.selected_pages.insert(p);
    } else if (command) {
        // Erasing reports whether the page was selected, so one test serves both directions of the
        // toggle.
        if (!tab.selected_pages.erase(i)) tab.selected_pages.insert(i);
        tab.selection_anchor = i;
    } else {
        tab.selected_pages = {i};
        tab.selection_anchor = i;
    }
    tab.current_page = i;
}

void start_page_drag(DocView& tab, std::uint64_t i) {
    // Dragging a page outside the selection selects it alone; dragging one inside takes the whole
    // selection along.
    if (!tab.selected_pages.contains(i)) {
        tab.selected_pages = {i};
        tab.selection_anchor = i;
    }
    tab.page_drag = std::vector<std::uint64_t>(tab.selected_pages.begin(), tab.selected_pages.end());
}

// The order settles what happens when several keys arrive together: removal uses the selection
// from before select all, escape clears what select all chose, and paste overrides cut, which
// overrides copy.
void organize_keys(DocView& tab, std::uint64_t pages, const OrganizeKeys& keys) {
    if (keys.remove) {
        const std::vector<std::uint64_t> targets = target_pages(tab);
        // Removal is ignored when it would take every page.
        if (targets.size() < pages) tab.pending_edit = std::make_shared<engine::EditOp>(engine::DeletePages{targets});
    }
    if (keys.select_all) {
        tab.selected_pages.clear();
        for (std::uint64_t p = 0; p < pages; ++p) tab.selected_pages.insert(tab.selected_pages.end(), p);
    }
    if (keys.escape) tab.selected_pages.clear();
    if (keys.copy) tab.page_action = 0;
    if (keys.cut) tab.page_action = 1;
    if (keys.paste) tab.page_action = 6;
}

// Expects the targets in ascending order, as it reads the first and the last for the lowest and
// highest page. Targets {0, 2} cannot move earlier, though page 2 alone could.
bool organize_tool_enabled(OrganizeTool tool, std::span<const std::uint64_t> targets, std::uint64_t pages,
                           bool allowed) {
    if (!allowed || targets.empty()) return false;
    switch (tool) {
        case OrganizeTool::Delete: return targets.size() < pages;
        case OrganizeTool::MoveEarlier: return targets.front() != 0;
        case OrganizeTool::MoveLater: return targets.back() + 1 < pages;
        default: return true;
    }
}

// Leaves its result in the tab, either as a pending edit or as an action number; nothing is
// applied here. Choosing a tool again before the edit is taken replaces it.
void run_organize_tool(DocView& tab, OrganizeTool tool, std::span<const std::uint64_t> targets,
                       std::span<const render::PageInfo> pages) {
    if (targets.empty()) return;
    const engine::PageList list(targets.begin(), targets.end());
    auto edit = [&](engine::EditOp op) { tab.pending_edit = std::make_shared<engine::EditOp>(std::move(op)); };
    switch (tool) {
        case OrganizeTool::RotateCounterclockwise: edit(engine::RotatePages{list, -90}); break;
        case OrganizeTool::RotateClockwise: edit(engine::RotatePages{list, 90}); break;
        case OrganizeTool::Delete: edit(engine::DeletePages{list}); break;
        case OrganizeTool::InsertBlank: {
            double w = 612, h = 792;
            if (targets.back() < pages.size()) {
                const auto& box = pages[targets.back()].box;
                // The new page copies the size of the last target. The absolute value allows for
                // box corners in either order, and the lower bound of 1 keeps an empty box from
                // making an empty page.
                w = std::max(std::abs(static_cast<double>(box[2]) - box[0]), 1.0);
                h = std::max(std::abs(static_cast<double>(box[3]) - box[1]), 1.0);
            }
            edit(engine::InsertBlankPage{targets.back() + 1, w, h});
            break;
        }
        case OrganizeTool::InsertFile: tab.page_action = 2; break;
        case OrganizeTool::Extract: tab.page_action = 3; break;
        case OrganizeTool::Split: tab.page_action = 4; break;
        // Positions count among the remaining pages, as in drop_move: {3, 4} moves earlier to 2
        // and later to 4, which is just past the old page 5. The first target must be above 0, as
        // organize_tool_enabled requires.
        case OrganizeTool::MoveEarlier: edit(engine::MovePages{list, targets.front() - 1}); break;
        case OrganizeTool::MoveLater: edit(engine::MovePages{list, targets.front() + 1}); break;
    }
}

void select_by(DocView& tab, PageChoice choice, std::span<const render::PageInfo> pages) {
    if (choice == PageChoice::None) {
        tab.select_pages({});
        return;
    }
    std::vector<engine::PageSize> sizes;
    std::vector<std::uint64_t> all;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        sizes.push_back(pages[i].size);
        all.push_back(i);
    }
    // Each choice narrows one of the two filters; a choice not named below leaves both open and
    // selects every page.
    auto parity = engine::PageParity::All;
    auto orientation = engine::PageOrientation::Any;
    if (choice == PageChoice::Odd) parity = engine::PageParity::OddNumbered;
    if (choice == PageChoice::Even) parity = engine::PageParity::EvenNumbered;
    if (choice == PageChoice::Landscape) orientation = engine::PageOrientation::Landscape;
    if (choice == PageChoice::Portrait) orientation = engine::PageOrientation::Portrait;
    tab.select_pages(engine::select_pages(sizes, all, parity, orientation));
}

}  // namespace qw::ui::canvas

// ---- the image popup's requests ----

namespace qw::ui::canvas {

void replace_image(App& app, std::uint64_t page, std::uint64_t image) {
    std::string path;
    // The preset path serves one request, then is gone.
    if (std::optional<std::string> preset = std::exchange(app.files.preset_image_path, std::nullopt)) {
        // A preset with another ending is dropped without a message, and it is already used up by
        // then. The endings are matched in lower case.
        if (!preset->ends_with(".png") && !preset->ends_with(".jpg")) return;
        path = std::move(*preset);
    } else {
        if (!app.context) return;
        FileDialogOptions options;
        options.title = "Replace image";
        options.filter_name = "Images";
        options.extensions = {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"};
        auto chosen = app.context->pick_file(options);
        if (!chosen) return;
        path = std::move(*chosen);
    }
    auto bytes = read_whole_file(path);
    if (!bytes) {
        // A file that can't be read is reported and the image stays as it is; a cancelled dialog
        // above ends without a message.
        app.post(fmt::format("Couldn't read {}: {}", path, bytes.error()));
        return;
    }
    const std::size_t slash = path.find_last_of('/');
    // Keeps the part after the last slash, or the whole path when it has none.
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    engine::ImageAction action;
    action.value = engine::ImageAction::Replace{std::move(name), cos::make_shared_bytes(std::move(*bytes))};
    app.apply_edit(engine::EditImage{page, image, std::move(action)});
}

void save_image(App& app, std::uint64_t page, std::uint64_t image) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    auto saved = doc->save_page_image(page, image);
    if (!saved) {
        app.post(fmt::format("Couldn't save the image: {}", saved.error()));
        return;
    }
    // The extension comes with the saved image, so the suggested name fits the format of its
    // bytes.
    const files::NamedOutput output{saved_image_name(page, image, saved->extension),
                                    cos::make_shared_bytes(std::move(saved->bytes))};
    files::save_bytes_with_dialog(app, std::span(&output, 1), "Save image");
}

}  // namespace qw::ui::canvas
