// The page tools that place one thing per click or drag (stamps, marquee, signature field, crop,
// fill-and-sign marks, links), the page's context menu and image popup entries, and the
// organise-pages grid: their rules, free of the toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/annot/links.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/render/inspect.hpp"
#include "core/app.hpp"
#include "canvas/canvas_geometry.hpp"
#include "canvas/canvas_text.hpp"
#include "core/doc_view.hpp"

namespace qw::ui::canvas {

inline constexpr Rgba kToolOutline{20, 115, 230, 255};
inline constexpr Rgba kSignatureFill{2, 13, 25, 28};
inline constexpr Rgba kCropShade{0, 0, 0, 70};
inline constexpr Rgba kLinkDimmed{12, 69, 138, 153};
inline constexpr Rgba kLinkDragFill{2, 9, 18, 20};
inline constexpr float kMinSignatureSide = 8, kMinCropSide = 4, kMinLinkSide = 4;
inline constexpr double kLinkDoubleClickSeconds = 0.5;

// One page of the page pass as the tools see it; `cursor` and `pointer_taken` are theirs to set.
struct ToolPage {
    App& app;
    DocView& tab;
    const engine::OpenDocument& doc;
    std::uint64_t page = 0;
    PageScreenGeometry geometry;
    std::span<const render::PageInfo> pages;
    const PageInput& input;
    bool comments_allowed = false, page_changes_allowed = false, modify_allowed = false;
    double now = 0;
    Painter& painter;
    std::optional<Cursor> cursor;
    bool pointer_taken = false;
};
void stamp_section(ToolPage& page);
void custom_stamp_section(ToolPage& page);
void signature_field_section(ToolPage& page);
void fill_sign_section(ToolPage& page);
void crop_section(ToolPage& page);
void links_section(ToolPage& page);
// Carries out what the tools asked for in the pass: the Sign dialog for a new
// field, the page-boxes dialog, the signature set-up, back to Select after a stamp, a followed link.
void finish_page_tools(App& app, DocView& tab);

// ---- stamps and the signature field ----
// A built-in stamp centred on a click, lying level on the page as displayed before the view's
// turn; dynamic stamps carry `caption`.
engine::AddComment stamp_comment(const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                                 std::uint64_t page, ScreenPoint click, std::uint8_t stamp, const std::string& author,
                                 const std::string& caption);
// The rectangle spanned by a press origin and the pointer held inside the page.
ScreenRect clamped_drag(const PageScreenGeometry& geometry, ScreenPoint origin, ScreenPoint pointer);
// A screen rectangle in PDF space, ordered; none for a page outside `pages`.
std::optional<PageArea> screen_area_to_page(const PageScreenGeometry& geometry,
                                            std::span<const render::PageInfo> pages, std::uint64_t page,
                                            const ScreenRect& rect);
// The signature field of a finished drag; none under 8 × 8 points.
std::optional<PageArea> signature_area(const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                                       std::uint64_t page, const ScreenRect& rect);
// The crop of a finished drag; none under 4 × 4 points.
std::optional<engine::SetPageBoxes> crop_edit(const PageScreenGeometry& geometry,
                                              std::span<const render::PageInfo> pages, std::uint64_t page,
                                              const ScreenRect& rect);

// ---- fill and sign ----
namespace fill_sign {
enum class Tool : std::uint8_t { Text = 0, Check, Cross, Dot, Line, Date, Signature, Initials };
// An AddComment of the geometry in its kind's default look.
engine::AddComment mark_comment_op(std::uint64_t page, annot::CommentKind geometry, std::string contents,
                                   const std::string& author);
// A free-text comment with the anchor as its top-left corner.
engine::AddComment text_mark_op(const engine::Session& session, std::uint64_t page, PdfPoint anchor,
                                std::string_view text, const std::string& author);
// Strokes drawn on the signature pad, scaled 150 points per unit from the point; none without a point.
std::optional<engine::AddComment> ink_signature_op(std::uint64_t page, PdfPoint point,
                                                   std::span<const std::vector<std::array<float, 2>>> strokes,
                                                   const std::string& author);
// A typed or drawn signature (or initials) at the point; none when nothing can be drawn.
std::optional<engine::AddComment> signature_op(const engine::Session& session, std::uint64_t page, PdfPoint point,
                                               const SignatureKind& setting, bool initials, const std::string& author);

// What one click with a fill-and-sign tool leaves.
struct ClickOutcome {
    std::optional<engine::AddComment> edit;
    std::optional<canvas::FillTextEntry> text_entry;
    bool signature_setup = false, initials_setup = false;
};
ClickOutcome click(const engine::Session& session, Tool tool, std::uint64_t page, PdfPoint point,
                   const std::optional<SignatureKind>& signature, const std::optional<SignatureKind>& initials,
                   const std::string& author);
}  // namespace fill_sign

// ---- links ----
// "Go to page {}" (the label, or "?" for a page not in the list), the address, or "{} action".
std::string link_tooltip(const render::LinkTarget& target, std::span<const render::PageInfo> pages);
// The numbers of the list's entries on `page`, in list order, from `index`, which is built again
// when the list, its document's change counter or the page count is not the one it was built for.
// Entries on pages past `pages` are on none.
std::span<const std::size_t> page_entries(PageIndex& index, std::span<const annot::Link> list, std::uint64_t changes,
                                          std::size_t pages, std::uint64_t page);
std::span<const std::size_t> page_entries(PageIndex& index, std::span<const render::LinkInfo> list,
                                          std::uint64_t changes, std::size_t pages, std::uint64_t page);
// Whether the pointer lies over one of the page's link targets.
bool over_link_target(const engine::OpenDocument& doc, PageIndex& targets, const PageScreenGeometry& geometry,
                      std::span<const render::PageInfo> pages, std::uint64_t page, std::optional<ScreenPoint> pointer);
// A click in the link mode on a link (or on empty page space) at `now` seconds; true when it asks
// for the link's properties.
bool link_click(LinkState& state, std::optional<LinkRef> link, bool double_click, double now);
// The new link of a finished drag, clamped to the page; none under 4 × 4 points.
std::optional<PageArea> new_link_area(const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                                      std::uint64_t page, ScreenPoint start, ScreenPoint pointer);

// ---- the page's context menu ----
enum class MenuSet : std::uint8_t { Fields, Comment, Page };
MenuSet menu_set(const DocView& tab, bool preparing, std::span<const render::AnnotationInfo> comments);
// The checkmark entry: true for "Mark with checkmark" (marks), false for "Remove checkmark".
bool checkmark_marks(const render::AnnotationInfo& comment, std::span<const render::AnnotationInfo> comments);

struct FieldMenuRequest {
    enum class Kind : std::uint8_t { Properties, Duplicate };
    Kind kind = Kind::Properties;
    std::string field;  // Duplicate
};
struct PageMenuResult {
    enum class Kind : std::uint8_t { ApplyEdit, ShowComments, CommentProperties };
    Kind kind = Kind::ShowComments;
    std::optional<engine::EditOp> edit;
    CommentRef comment;
};
struct MenuContext {
    bool preparing = false;
    DocView& tab;
    bool modify_allowed = false;
    std::optional<FieldMenuRequest>& field_request;
    std::optional<PageMenuResult>& result;
    std::span<const render::AnnotationInfo> comments;
    const std::string& author;
    bool comments_allowed = false;
    Context* context = nullptr;  // the clipboard
    std::uint64_t change_counter = 0;  // the document's, for an edited comment's text
    std::span<const forms::FormField> fields;  // for the arrangement entries
};
// The menu's entries for what the secondary click chose; acts on a click in the same frame.
void page_context_menu(MenuContext& menu);

struct ImageRequest {
    enum class Kind : std::uint8_t { Replace, Save };
    Kind kind = Kind::Replace;
    std::uint64_t page = 0, image = 0;
};
void image_actions_popup(DocView& tab, std::uint64_t page, std::uint64_t image, std::optional<ImageRequest>& request);
// Opens the page's menu (or the selected image's popup in the edit-text mode) on a secondary
// click, draws it while open and carries out what it asked for.
void context_menus(App& app, DocView& tab, const engine::OpenDocument& doc, bool secondary_clicked);

// ---- the image popup ----
enum class ImageEntry : std::uint8_t { RotateClockwise, RotateCounterclockwise, FlipHorizontal, FlipVertical, Delete };
engine::EditImage image_edit(std::uint64_t page, std::uint64_t image, ImageEntry entry);
// "Image page {} #{}.{}", both numbers from 1.
std::string saved_image_name(std::uint64_t page, std::uint64_t image, std::string_view extension);
// Replaces a page image with a file: the preset path is taken once (used only when it ends in
// ".png" or ".jpg"), else the file dialog asks.
void replace_image(App& app, std::uint64_t page, std::uint64_t image);
// Offers a page image's bytes through the folder dialog.
void save_image(App& app, std::uint64_t page, std::uint64_t image);

// ---- the organise grid ----
inline constexpr float kCellWidth = 190, kCellHeight = 250;
struct GridLayout {
    std::uint64_t columns = 1, rows = 0;
    float margin = 0;  // left offset of the first column
    friend bool operator==(const GridLayout&, const GridLayout&) = default;
};
GridLayout grid_layout(float width, std::uint64_t pages);
// The thumbnail's width and height inside a cell for a page of this size.
std::array<float, 2> thumbnail_size(std::array<float, 2> page_size);

struct ThumbnailSlot {
    std::uint64_t page = 0;
    ScreenRect rect;
};
// Where dragged pages go when let go at `point`: before the nearest slot's page, or after it when
// the point is on or right of its centre line.
std::optional<std::uint64_t> drop_index(std::span<const ThumbnailSlot> slots, ScreenPoint point);
// Page i's cell in a grid of `layout` whose first row starts at `origin`, rows `step` apart.
ThumbnailSlot grid_slot(const GridLayout& layout, ScreenPoint origin, float step, std::uint64_t i);
// drop_index over the grid's `pages` cells, found from the few cells nearest the point.
std::optional<std::uint64_t> grid_drop_index(const GridLayout& layout, ScreenPoint origin, float step,
                                             std::uint64_t pages, ScreenPoint point);
// The move of dragged pages (ascending) inserted at index k; none when they would not move.
std::optional<engine::MovePages> drop_move(std::span<const std::uint64_t> dragged, std::uint64_t k);

// The selected pages ascending, or the current page when none is selected.
std::vector<std::uint64_t> target_pages(const DocView& tab);
// "Page {} of {}", "1 page selected", "{} pages selected".
std::string selection_text(const DocView& tab, std::uint64_t pages);
// A click on thumbnail i with Shift or the command key held.
void click_thumbnail(DocView& tab, std::uint64_t page, bool shift, bool command);
// Drag start on thumbnail i: the pages it drags.
void start_page_drag(DocView& tab, std::uint64_t page);

struct OrganizeKeys {
    bool remove = false, select_all = false, escape = false, copy = false, cut = false, paste = false;
};
void organize_keys(DocView& tab, std::uint64_t pages, const OrganizeKeys& keys);

enum class OrganizeTool : std::uint8_t {
    RotateCounterclockwise, RotateClockwise, Delete, InsertBlank, InsertFile, Extract, Split, MoveEarlier, MoveLater,
};
bool organize_tool_enabled(OrganizeTool tool, std::span<const std::uint64_t> targets, std::uint64_t pages,
                           bool allowed);
// Leaves the tool's edit or page action on the tab.
void run_organize_tool(DocView& tab, OrganizeTool tool, std::span<const std::uint64_t> targets,
                       std::span<const render::PageInfo> pages);

enum class PageChoice : std::uint8_t { All, Odd, Even, Landscape, Portrait, None };
void select_by(DocView& tab, PageChoice choice, std::span<const render::PageInfo> pages);

// The document may be edited and its permissions allow assembling it or modifying its contents.
bool page_changes_allowed(const engine::OpenDocument& doc);
// The view in place of the pages while the tab's `organize` is set: header, keys, grid.
void draw_organize(App& app, DocView& tab, const engine::OpenDocument& doc, const ScreenRect& area);
void organize_header(DocView& tab, std::span<const render::PageInfo> pages, std::span<const std::uint64_t> targets,
                     bool allowed, const ScreenRect& row);
void organize_tools(DocView& tab, std::span<const render::PageInfo> pages, std::span<const std::uint64_t> targets,
                    bool allowed);
void select_pages_menu(DocView& tab, std::span<const render::PageInfo> pages);

}  // namespace qw::ui::canvas
