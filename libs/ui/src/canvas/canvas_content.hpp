// Editing the page contents on the canvas: the paragraphs and images of a page, the program's own
// added items, the paragraph editor and the typing popups, and the keys on selections. The rules
// are pure; the sections take the pointer as one input record and draw through a painter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/edit/items.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "canvas/canvas_geometry.hpp"
#include "canvas/canvas_text.hpp"
#include "canvas/content_state.hpp"
#include "quirewell/ui/host.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::edit_text_ui {

// The editor's family for a PDF font name: monospaced, sans or serif by its words.
edit::ItemFont font_family(std::string_view font_name);
// To one decimal, halves away from zero.
double round_size(double size);
// The style record the paragraph editor and the tools pane work on.
edit::TextItem editor_style(const edit::Paragraph& paragraph);

}  // namespace qw::ui::edit_text_ui

namespace qw::ui::canvas {

inline constexpr Rgba kContentOutline{7, 40, 81, 89}, kContentHover{14, 81, 161, 179},
    kContentStrong{20, 115, 230, 255}, kImageTint{1, 5, 9, 10}, kParagraphTint{2, 9, 18, 20};
inline constexpr float kImageHandleReach = 8, kItemHandleReach = 6, kMinParagraphWidth = 12;

// A screen rectangle in page `page`'s PDF space, corner by corner; none for a page outside `pages`.
std::optional<std::array<double, 4>> screen_rect_to_page(const PageScreenGeometry& geometry,
                                                         std::span<const render::PageInfo> pages, std::size_t page,
                                                         const ScreenRect& rect);

// ---- page images and paragraphs ----

// The preview of an image resized from `anchor` (the fixed corner) towards `pointer`, keeping its
// aspect: at least 0.05 of its size.
ScreenRect image_resize_preview(const ScreenRect& image, std::array<float, 2> anchor, std::array<float, 2> pointer);
// The corners in test order: top-left, top-right, bottom-left, bottom-right.
std::array<std::array<float, 2>, 4> corners(const ScreenRect& r);
// The gesture a press at `origin` starts on the selected image, and its anchor.
std::pair<ImageDrag::Gesture, std::array<float, 2>> image_press(const ScreenRect& image, std::array<float, 2> origin);
// The paragraph editor's display size: the type at the paragraph's screen scale, 8 to 72 points.
float paragraph_display_size(double font_size, float screen_width, double pdf_width);
// The widest the editor may grow: its box, or for one line up to 6 points before the visible edge.
float paragraph_max_width(bool multi_line, const ScreenRect& box, float canvas_right, float page_right);
// The editor's width for the widest line of its text.
float paragraph_editor_width(float box_width, float max_width, float widest_line);
// The width handle: 7 × 14 on the middle of the box's right edge.
ScreenRect width_handle(const ScreenRect& box);
// The drag preview of a paragraph box.
ScreenRect paragraph_preview(const ScreenRect& box, ParagraphDrag::Gesture gesture, std::array<float, 2> origin,
                             std::array<float, 2> pointer);

// What differs between the values last applied and the working ones; none when nothing does.
std::optional<edit::ParagraphChange> paragraph_change(const edit::TextItem& reference,
                                                      const panels::ParagraphSpacing& reference_spacing,
                                                      const edit::TextItem& working,
                                                      const panels::ParagraphSpacing& working_spacing);
// The paragraph editor's commit: none when neither the text nor anything of the style changed.
std::optional<engine::EditParagraph> commit_paragraph(const ParagraphEdit& edit);
// The editor opened on a paragraph drawn in `box` on the screen.
ParagraphEdit open_paragraph(std::uint64_t page, std::size_t index, const edit::Paragraph& paragraph,
                             const ScreenRect& box, float canvas_right, float page_right);

// The page's paragraphs and images at the document's change counter, read again when it moved.
struct PageContents {
    std::span<const edit::Paragraph> paragraphs;
    std::span<const edit::PlacedImage> images;
};
PageContents page_contents(ContentEditing& state, const engine::OpenDocument& doc, std::uint64_t page);

struct ContentInput {
    PageInput pointer;
    bool secondary_clicked = false;
    bool delete_pressed = false;  // Delete or Backspace with no widget holding the keyboard
    bool any_button_down = false;
};
// What a section leaves for the canvas: the cursor, the edit, and whether it used the pointer.
struct SectionOutcome {
    std::optional<Cursor> cursor;
    std::optional<engine::EditOp> edit;
    bool pointer_taken = false;
};
struct ContentPage {
    PageScreenGeometry geometry;
    std::span<const render::PageInfo> pages;
    std::uint64_t page = 0;
    std::uint16_t own_rotation = 0;
    float canvas_right = 0;
};
// The edit-text mode's overlay on one page.
SectionOutcome content_section(ContentEditing& state, const PageContents& contents, const ContentPage& page,
                               const ContentInput& input, Painter& painter);

// ---- added items ----

// The document's items on one page: (index on the page, item) in document order.
std::vector<std::pair<std::size_t, const edit::Item*>> page_items(std::span<const edit::ListedItem> items,
                                                                 std::uint64_t page);
// An item's rectangle (page points, y up) on the screen.
ScreenRect item_screen_rect(const PageScreenGeometry& geometry, const std::array<double, 4>& rect);
// A screen rectangle back in page points.
std::array<double, 4> item_page_rect(const PageScreenGeometry& geometry, const ScreenRect& rect);
// The item's screen rectangle after a drag by (dx, dy): a move, or a resize by the handle whose
// left and top flags say which edges move; images keep their aspect, at least 0.05 of their size.
ScreenRect dragged_item_rect(const ScreenRect& r, const ItemDrag& drag, bool image, float dx, float dy);

struct FinishedTextBox {
    std::optional<engine::EditOp> edit;
    std::optional<std::pair<std::uint64_t, std::size_t>> select;  // the new item: page, index
};
// The text box editor closed: an added, changed or deleted text item, or nothing.
FinishedTextBox finish_text_box(const TextBoxEditorState& state, std::span<const edit::ListedItem> items);

struct ItemsInput {
    PageInput pointer;
    bool add_text = false;  // the tool is add-text
    edit::TextItem new_style;
};
struct ItemsPage {
    PageScreenGeometry geometry;
    std::uint64_t page = 0;
};
// The added items of one page: select, move, resize, open a text item, start a text box.
SectionOutcome items_section(ContentEditing& state, std::optional<std::pair<std::uint64_t, std::size_t>>& selected,
                           std::span<const edit::ListedItem> items, const ItemsPage& page, const ItemsInput& input,
                           Painter& painter);

// ---- typing popups ----

// The page scale: screen width over width in points (at least 1).
float page_scale(const PageScreenGeometry& geometry);
// The Fill & Sign text field's width for a text of `bytes` bytes.
float fill_text_width(std::size_t bytes, float scale);
// The Fill & Sign text's comment, as the engine makes it for every front end: 10 points, its box's
// top-left at the anchor.
std::optional<engine::EditOp> fill_text_mark(const engine::Session& session, std::uint64_t page,
                                             std::array<double, 2> anchor, std::string_view text,
                                             std::string_view author);

// ---- keys on selections ----

struct SelectionKeys {
    bool escape = false, erase = false;  // Escape; Delete or Backspace
};
struct SelectionContext {
    bool comments_allowed = false;
    bool preparing_forms = false;
    bool items_editable = false;
    bool comment_tool = false;
    bool link_tool = false;
};
struct SelectionOutcome {
    std::optional<engine::EditOp> edit;
    bool to_select = false;  // the tool becomes Select
};
// Delete, Backspace and Escape on the tab's selections, run only while no widget has the keyboard.
SelectionOutcome selection_keys(DocView& tab, const SelectionContext& context, const SelectionKeys& keys,
                                std::optional<std::pair<std::uint64_t, std::size_t>>& selected_link);


// ---- the canvas's calls ----

// The document may have its contents changed: editable, and an encrypted one grants bit 4.
bool contents_modifiable(const engine::OpenDocument& doc);
// Added items are editable in this view: the add-text tool, or the tools pane on "edit".
bool items_editable(const App& app);

struct PageSectionInput {
    const engine::OpenDocument& doc;
    PageScreenGeometry geometry;
    std::span<const render::PageInfo> pages;
    std::uint64_t page = 0;
    PageInput pointer;
    bool secondary_clicked = false;
};
// The edit-text overlay and the added items of one page in the page pass.
SectionOutcome edit_text_page(App& app, DocView& tab, const PageSectionInput& input, Painter& painter);
SectionOutcome added_items_page(App& app, DocView& tab, const PageSectionInput& input, Painter& painter);

// After the pages: the paragraph editor, the Fill & Sign text and the text box editor, each
// leaving its edit in `pending`.
void content_popups(App& app, DocView& tab, std::optional<engine::EditOp>& pending);
// After the popups: Delete, Backspace and Escape on the tab's selections; the tool goes back to
// Select when `to_select` or the text box's "check" asks for it.
void selection_keys_step(App& app, DocView& tab, std::optional<engine::EditOp>& pending, bool to_select);
// After the pending edit was applied (or not): the new text box's item becomes selected.
void settle_item_selection(App& app, DocView& tab, bool applied);

}  // namespace qw::ui::canvas
