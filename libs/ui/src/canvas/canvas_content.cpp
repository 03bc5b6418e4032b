// The edit-text mode on the page: the paragraphs and placed images of a page as boxes that are
// moved, resized, deleted and opened in the paragraph editor, each gesture one edit.
#include <algorithm>
#include <cmath>

#include "quirewell/engine/session.hpp"
#include "canvas/canvas_content.hpp"

namespace qw::ui::canvas {

namespace {

ScreenRect shifted(const ScreenRect& r, float dx, float dy) { return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }

// A stroke of `width` drawn outside the rectangle.
void stroke_outside(Painter& painter, const ScreenRect& r, Rgba colour, float width) {
    painter.outline_rect(grown(r, width), colour, width);
}

void handle_square(Painter& painter, std::array<float, 2> centre, float w, float h) {
    const ScreenRect r{centre[0] - w / 2, centre[1] - h / 2, centre[0] + w / 2, centre[1] + h / 2};
    painter.fill_rect(r, {255, 255, 255, 255}, 0);
    painter.outline_rect(r, kContentStrong, 1);
}

// None when the page cannot be mapped to the screen.
std::optional<ScreenRect> box_on_screen(const ContentPage& page, const edit::Box& b) {
    return page_to_screen(page.geometry, page.pages, page.page,
                          {static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]),
                           static_cast<float>(b[3])});
}

}  // namespace

// Maps two opposite corners and sorts them: screen y runs down while PDF y runs up, and a rotated
// page can swap either axis. None when either corner cannot be mapped.
std::optional<std::array<double, 4>> screen_rect_to_page(const PageScreenGeometry& geometry,
                                                         std::span<const render::PageInfo> pages, std::size_t page,
                                                         const ScreenRect& rect) {
    const auto a = screen_to_page_point(geometry, pages, page, rect.x0, rect.y0);
    const auto b = screen_to_page_point(geometry, pages, page, rect.x1, rect.y1);
    if (!a || !b) return std::nullopt;
    return std::array<double, 4>{std::min((*a)[0], (*b)[0]), std::min((*a)[1], (*b)[1]), std::max((*a)[0], (*b)[0]),
                                 std::max((*a)[1], (*b)[1])};
}

// Top left, top right, bottom left, bottom right. Corner i lies opposite corner 3 - i, and
// image_press relies on this order.
std::array<std::array<float, 2>, 4> corners(const ScreenRect& r) {
    return {{{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}}};
}

// Keeps the image's proportions by applying the larger of the two scales, at least 0.05, with the
// anchor corner fixed. A 100 by 50 image anchored at (0, 0) with the pointer at (150, 60) has
// scales 1.5 and 1.2, so it becomes 150 by 75.
ScreenRect image_resize_preview(const ScreenRect& image, std::array<float, 2> anchor, std::array<float, 2> pointer) {
    // At least 1 each, so that an image of no width or height does not divide by zero.
    const float w = std::max(image.x1 - image.x0, 1.0f), h = std::max(image.y1 - image.y0, 1.0f);
    const float dx = std::abs(pointer[0] - anchor[0]), dy = std::abs(pointer[1] - anchor[1]);
    const float scale = std::max(std::max(dx / w, dy / h), 0.05f);
    const float nw = w * scale, nh = h * scale;
    // A pointer left of or above the anchor makes the rectangle extend to that side, so dragging
    // across the anchor turns it over to the other side instead of giving a negative size.
    const float x0 = pointer[0] < anchor[0] ? anchor[0] - nw : anchor[0];
    const float y0 = pointer[1] < anchor[1] ? anchor[1] - nh : anchor[1];
    return {x0, y0, x0 + nw, y0 + nh};
}

// Corners are tried before the inside, because part of each corner's reach lies within the image.
// A resize returns the opposite corner, the point that stays fixed; on a very small image the
// first corner within reach wins.
std::pair<ImageDrag::Gesture, std::array<float, 2>> image_press(const ScreenRect& image, std::array<float, 2> origin) {
    const auto c = corners(image);
    for (std::size_t i = 0; i < c.size(); ++i)
        if (std::hypot(c[i][0] - origin[0], c[i][1] - origin[1]) < kImageHandleReach)
            return {ImageDrag::Gesture::Resize, c[3 - i]};
    if (contains(image, origin)) return {ImageDrag::Gesture::Move, {}};
    return {ImageDrag::Gesture::None, {}};
}

// Screen pixels per PDF point times the font size: size 12 in a paragraph 200 points wide, drawn
// 300 pixels wide, gives 18. The result is held between 8 and 72.
float paragraph_display_size(double font_size, float screen_width, double pdf_width) {
    const double scale = std::max(screen_width / std::max(pdf_width, 1.0), 0.01);
    const double size = font_size * scale;
    // std::clamp would let NaN through, since its comparisons are all false.
    if (std::isnan(size)) return 8;
    return static_cast<float>(std::clamp(size, 8.0, 72.0));
}

// A paragraph of several lines keeps its width, which its wrapping depends on. A single line may
// grow to 6 pixels before the nearer right edge: a box from 100 to 180 with edges at 800 and 600
// may reach 494. The result is never below the box's own width.
float paragraph_max_width(bool multi_line, const ScreenRect& box, float canvas_right, float page_right) {
    const float width = box.x1 - box.x0;
    if (multi_line) return width;
    return std::max(width, std::min(canvas_right, page_right) - 6 - box.x0);
}

float paragraph_editor_width(float box_width, float max_width, float widest_line) {
    const float w = std::max(120.0f, box_width);
    if (w < max_width) return std::min(std::max(w, widest_line + 8), max_width);
    return w;
}

// A 7 by 14 area centred on the right edge. Half of it lies outside the box, so hit tests must ask
// for it separately.
ScreenRect width_handle(const ScreenRect& box) {
    const float y = (box.y0 + box.y1) / 2;
    return {box.x1 - 3.5f, y - 7, box.x1 + 3.5f, y + 7};
}

// A width gesture moves the right edge alone and stops at kMinParagraphWidth from the left one; a
// move shifts the whole box. Both measure from the press, not from the last frame, so nothing
// accumulates.
ScreenRect paragraph_preview(const ScreenRect& box, ParagraphDrag::Gesture gesture, std::array<float, 2> origin,
                             std::array<float, 2> pointer) {
    const float dx = pointer[0] - origin[0], dy = pointer[1] - origin[1];
    if (gesture == ParagraphDrag::Gesture::Width)
        return {box.x0, box.y0, std::max(box.x1 + dx, box.x0 + kMinParagraphWidth), box.y1};
    return shifted(box, dx, dy);
}

// Sets just the properties in which the working style differs from the reference and leaves the
// others unset; none when nothing differs.
std::optional<edit::ParagraphChange> paragraph_change(const edit::TextItem& reference,
                                                      const panels::ParagraphSpacing& reference_spacing,
                                                      const edit::TextItem& working,
                                                      const panels::ParagraphSpacing& working_spacing) {
    edit::ParagraphChange c;
    bool any = false;
    if (working.size != reference.size) c.size = working.size, any = true;
    // The colour is sent whole as soon as one component differs.
    bool colour = false;
    for (std::size_t i = 0; i < 3; ++i)
        colour = colour || std::isnan(working.color[i]) || working.color[i] != reference.color[i];
    if (colour) c.color = working.color, any = true;
    // Weight, slant and family share one FontChoice, so a change to one sends all three. The cast
    // needs working.font to be a value of StandardFamily.
    if (working.bold != reference.bold || working.italic != reference.italic || working.font != reference.font) {
        c.font = edit::FontChoice{working.bold, static_cast<edit::StandardFamily>(working.font), working.italic};
        any = true;
    }
    if (working.align != reference.align) c.align = static_cast<edit::ParagraphAlign>(working.align), any = true;
    if (working_spacing.underline != reference_spacing.underline) c.underline = working_spacing.underline, any = true;
    // A line spacing of zero or less is not sent, even when it differs.
    if (working_spacing.line_spacing != reference_spacing.line_spacing && working_spacing.line_spacing > 0)
        c.line_spacing = working_spacing.line_spacing, any = true;
    if (working_spacing.char_spacing != reference_spacing.char_spacing)
        c.char_spacing = working_spacing.char_spacing, any = true;
    if (working_spacing.scale != reference_spacing.scale) c.scale = working_spacing.scale, any = true;
    if (!any) return std::nullopt;
    return c;
}

// None when neither style nor text changed, so closing an untouched editor makes no edit.
// Otherwise the text always goes along, with an empty change when only the text differs.
std::optional<engine::EditParagraph> commit_paragraph(const ParagraphEdit& edit) {
    const auto change = paragraph_change(edit.reference, edit.reference_spacing, edit.style, edit.spacing);
    if (!change && edit.text == edit.reference_text) return std::nullopt;
    return engine::EditParagraph{edit.page, edit.paragraph, edit.text, change.value_or(edit::ParagraphChange{})};
}

// Fills each working value and its reference alike; commit_paragraph later compares the two, so a
// new editable property needs both. `box` is expected with its margin of 2 on each side, as
// content_section builds it.
ParagraphEdit open_paragraph(std::uint64_t page, std::size_t index, const edit::Paragraph& paragraph,
                             const ScreenRect& box, float canvas_right, float page_right) {
    ParagraphEdit e;
    e.page = page;
    e.paragraph = index;
    e.text = e.reference_text = paragraph.text;
    e.font = paragraph.font;
    e.pdf_rect = {static_cast<float>(paragraph.bbox[0]), static_cast<float>(paragraph.bbox[1]),
                  static_cast<float>(paragraph.bbox[2]), static_cast<float>(paragraph.bbox[3])};
    e.screen = {box.x0, box.y0, box.x1, box.y1};
    e.multi_line = paragraph.lines.size() >= 2;
    e.max_width = paragraph_max_width(e.multi_line, box, canvas_right, page_right);
    // The type's scale from the paragraph's own box, without the 2-point margins.
    e.display_size = paragraph_display_size(paragraph.size, box.x1 - box.x0 - 4, paragraph.bbox[2] - paragraph.bbox[0]);
    e.style = e.reference = edit_text_ui::editor_style(paragraph);
    // Both sides start from the defaults, not from values read from the paragraph, so just the
    // spacing altered in the editor is committed.
    e.spacing = e.reference_spacing = panels::ParagraphSpacing{};
    e.focus = true;
    return e;
}

// Reads a page's paragraphs and images again only when it is not cached yet or the document's
// change counter has moved on. Indexes into the lists therefore hold for one state of the
// document.
PageContents page_contents(ContentEditing& state, const engine::OpenDocument& doc, std::uint64_t page) {
    const std::uint64_t counter = doc.change_counter();
    // Serves both caches. The read is passed as a callable so that it runs on a miss alone.
    auto fresh = [&](auto& cache, auto&& read) -> auto& {
        auto it = cache.find(page);
        if (it == cache.end() || it->second.change_counter != counter) {
            auto& entry = cache[page];
            entry.change_counter = counter;
            entry.list = read();
            return entry.list;
        }
        return it->second.list;
    };
    const auto& paragraphs = fresh(state.paragraph_cache, [&] { return doc.page_paragraphs(page); });
    const auto& images = fresh(state.image_cache, [&] { return doc.page_images(page); });
    return {paragraphs, images};
}

// Handles one page for one frame, images before paragraphs, so an image under the pointer wins
// over a paragraph there. Selections, gestures and the open paragraph live in `state` between
// frames; the boxes are rebuilt on each call. A gesture draws a preview while it lasts and gives
// its edit on release.
SectionOutcome content_section(ContentEditing& state, const PageContents& contents, const ContentPage& page,
                               const ContentInput& input, Painter& painter) {
    SectionOutcome out;
    const PageInput& in = input.pointer;
    const std::uint64_t p = page.page;

    // Images.
    std::vector<ScreenRect> images;
    images.reserve(contents.images.size());
    // An image that cannot be mapped gets an empty rectangle instead of being left out, so
    // positions here stay equal to the indexes that EditImage takes.
    for (const edit::PlacedImage& image : contents.images) images.push_back(box_on_screen(page, image.rect).value_or(ScreenRect{}));
    std::optional<std::size_t> selected;
    // The bound check ignores a selection whose index no longer exists after an edit shortened the
    // list.
    if (state.selected_image && state.selected_image->first == p && state.selected_image->second < images.size())
        selected = state.selected_image->second;
    // Searched from the end, so where images overlap the later one is found, the one whose outline
    // is painted last.
    std::optional<std::size_t> hovered;
    if (in.pointer)
        for (std::size_t i = images.size(); i-- > 0;)
            if (contains(images[i], *in.pointer)) {
                hovered = i;
                break;
            }
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (images[i].empty()) continue;
        if (selected == i) {
            painter.fill_rect(images[i], kImageTint, 0);
            stroke_outside(painter, images[i], kContentStrong, 1.5f);
        } else if (hovered == i) {
            stroke_outside(painter, images[i], kContentHover, 1.5f);
        } else {
            stroke_outside(painter, images[i], kContentOutline, 0.75f);
        }
    }
    // Drawn after all the outlines, so a neighbour's outline does not cross the handles.
    if (selected)
        for (const auto& c : corners(images[*selected])) handle_square(painter, c, 8, 8);

    ImageDrag& drag = state.image_drag;
    // Only an image that is already selected can be dragged; the first click selects it. A press
    // that misses it stores None.
    if (in.drag_started && in.press_origin && selected) {
        const auto [gesture, anchor] = image_press(images[*selected], *in.press_origin);
        drag = {*in.press_origin, gesture, anchor};
    }
    // Taken once and kept: on the release frame it stays true after the gesture is cleared, so the
    // same frame does not treat the pointer as hovering.
    const bool image_gesture = drag.gesture == ImageDrag::Gesture::Move || drag.gesture == ImageDrag::Gesture::Resize;
    if (image_gesture && !selected) drag.gesture = ImageDrag::Gesture::None;
    if (image_gesture && selected) {
        out.pointer_taken = true;
        const ScreenRect& image = images[*selected];
        // Stays empty without a pointer position, and a release then commits nothing.
        std::optional<ScreenRect> preview;
        if (in.pointer)
            preview = drag.gesture == ImageDrag::Gesture::Move
                          ? shifted(image, (*in.pointer)[0] - drag.origin[0], (*in.pointer)[1] - drag.origin[1])
                          : image_resize_preview(image, drag.anchor, *in.pointer);
        if (preview) painter.outline_rect(*preview, kContentStrong, 1);
        // The button state is checked too, so a gesture ends even if its stop was not reported. An
        // unchanged preview makes no edit.
        if (in.drag_stopped || !input.any_button_down) {
            drag.gesture = ImageDrag::Gesture::None;
            if (preview && !(*preview == image))
                if (const auto rect = screen_rect_to_page(page.geometry, page.pages, p, *preview))
                    out.edit = engine::EditImage{p, *selected, engine::ImageAction{engine::ImageAction::Move{*rect}}};
        }
    } else if (selected && input.delete_pressed) {
        // Reached only when no image gesture is under way. The selection is cleared because its
        // index would mean another image after the deletion; `selected` is a copy and still names
        // the right one for the edit.
        drag.gesture = ImageDrag::Gesture::None;
        state.selected_image.reset();
        out.edit = engine::EditImage{p, *selected, engine::ImageAction{engine::ImageAction::Delete{}}};
        return out;
    }
    bool image_hit = false;
    // Setting image_hit keeps the paragraph code below from reacting to the same pointer.
    if (hovered && !image_gesture) {
        image_hit = out.pointer_taken = true;
        out.cursor = hovered == selected ? Cursor::Move : Cursor::Hand;
        // A secondary click selects as well, so whatever acts on the selection next finds the
        // image that was clicked.
        if (in.clicked || input.secondary_clicked) {
            state.selected_image = {p, *hovered};
            drag.gesture = ImageDrag::Gesture::None;
        }
    }
    // An image gesture holds the pointer: the paragraphs are only drawn.
    const bool image_busy = image_gesture || (in.drag_started && drag.gesture != ImageDrag::Gesture::None);

    // Paragraphs.
    std::vector<ScreenRect> boxes;
    boxes.reserve(contents.paragraphs.size());
    for (const edit::Paragraph& para : contents.paragraphs)
        boxes.push_back(grown(box_on_screen(page, para.bbox).value_or(ScreenRect{}), 2));
    // The handle moves a vertical edge, and a paragraph's width runs across the screen only when
    // the page is upright or upside down.
    const bool handles = page.own_rotation == 0 || page.own_rotation == 180;
    // An open editor on another page, or with an index past the list, does not count here.
    const std::optional<std::size_t> editing =
        state.paragraph_edit && state.paragraph_edit->page == p && state.paragraph_edit->paragraph < boxes.size()
            ? std::optional(state.paragraph_edit->paragraph)
            : std::nullopt;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].empty()) continue;
        if (editing == i) {
            painter.fill_rect(grown(boxes[i], 1), kParagraphTint, 2);
            stroke_outside(painter, boxes[i], kContentStrong, 1.5f);
        } else {
            stroke_outside(painter, boxes[i], kContentOutline, 0.75f);
        }
    }
    // The last paragraph in the list wins an overlap. The handle is tested as well because it
    // sticks out of the box.
    auto paragraph_at = [&](std::array<float, 2> at) -> std::optional<std::size_t> {
        for (std::size_t i = boxes.size(); i-- > 0;)
            if (contains(boxes[i], at) || (handles && contains(width_handle(boxes[i]), at))) return i;
        return std::nullopt;
    };

    ParagraphDrag& pdrag = state.paragraph_drag;
    const bool dragging_here = pdrag.gesture != ParagraphDrag::Gesture::None && pdrag.page == p;
    if (!dragging_here && in.pointer && !image_hit && !image_busy)
        if (const auto h = paragraph_at(*in.pointer)) {
            out.pointer_taken = true;
            if (editing != h) stroke_outside(painter, boxes[*h], kContentStrong, 1.5f);
            out.cursor = Cursor::Text;
            // Hidden while a paragraph of this page is open, since no drag can start then.
            if (!editing && handles) {
                const ScreenRect handle = width_handle(boxes[*h]);
                handle_square(painter, {(handle.x0 + handle.x1) / 2, (handle.y0 + handle.y1) / 2}, 7, 14);
                if (contains(handle, *in.pointer)) out.cursor = Cursor::ResizeHorizontal;
            }
            // Replaces whatever paragraph was open before; no edit is made here for that one.
            if (in.clicked) {
                const float page_right = page.geometry.max_x;
                state.paragraph_edit =
                    open_paragraph(p, *h, contents.paragraphs[*h], boxes[*h], page.canvas_right, page_right);
                return out;
            }
        }
    // Tests the press position: by the time a drag is recognised the pointer may have left the
    // narrow handle.
    if (!editing && in.drag_started && in.press_origin && !dragging_here && !image_busy)
        if (const auto h = paragraph_at(*in.press_origin)) {
            const bool width = handles && contains(width_handle(boxes[*h]), *in.press_origin);
            pdrag = {p, *h, *in.press_origin, width ? ParagraphDrag::Gesture::Width : ParagraphDrag::Gesture::Move};
        }
    if (pdrag.gesture == ParagraphDrag::Gesture::None || pdrag.page != p) return out;
    // The list may have become shorter since the drag began, so the index is checked before it is
    // used.
    if (pdrag.paragraph >= boxes.size()) {
        pdrag.gesture = ParagraphDrag::Gesture::None;
        return out;
    }
    out.pointer_taken = true;
    const ScreenRect& box = boxes[pdrag.paragraph];
    // Without a pointer the press position stands in, which makes the shift zero.
    const ScreenRect preview = paragraph_preview(box, pdrag.gesture, pdrag.origin, in.pointer.value_or(pdrag.origin));
    out.cursor = pdrag.gesture == ParagraphDrag::Gesture::Width ? Cursor::ResizeHorizontal : Cursor::Grabbing;
    stroke_outside(painter, preview, kContentStrong, 1.5f);
    if (!in.drag_stopped && input.any_button_down) return out;
    // Cleared before the returns below, so every release ends the drag, while the local copy still
    // tells which change to build.
    const ParagraphDrag::Gesture gesture = std::exchange(pdrag.gesture, ParagraphDrag::Gesture::None);
    // Both boxes go through the same conversion, so the margin cancels out in the differences
    // below and an unmoved box compares exactly equal.
    const auto before = screen_rect_to_page(page.geometry, page.pages, p, box);
    const auto after = screen_rect_to_page(page.geometry, page.pages, p, preview);
    if (!before || !after || *before == *after) return out;
    const edit::Paragraph& para = contents.paragraphs[pdrag.paragraph];
    edit::ParagraphChange change;
    // The width grows by the difference of the two boxes, not to the size of the preview, which
    // includes the margin: a paragraph 200 wide whose box goes from 204 to 254 becomes 250. A move
    // is an offset in PDF units, so dragging down on an upright page gives a negative y.
    if (gesture == ParagraphDrag::Gesture::Width)
        change.width = (para.bbox[2] - para.bbox[0]) + ((*after)[2] - (*after)[0]) - ((*before)[2] - (*before)[0]);
    else
        change.offset = std::pair{(*after)[0] - (*before)[0], (*after)[1] - (*before)[1]};
    // The text is passed on as it stands; only the width or the offset changes.
    out.edit = engine::EditParagraph{p, pdrag.paragraph, para.text, change};
    return out;
}

}  // namespace qw::ui::canvas
