// The view state of one document tab: everything the page canvas keeps between two frames, and
// the operations that keep its caches consistent with the document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quirewell/engine/session_fwd.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/page.hpp"
#include "quirewell/render/text.hpp"
#include "canvas/content_state.hpp"
#include "canvas/canvas_tools_state.hpp"
#include "canvas/composer_state.hpp"
#include "comments/comments_panel_state.hpp"
#include "core/screen_rect.hpp"
#include "core/texture_state.hpp"

namespace qw::ui {

class Context;

enum class Fit : std::uint8_t { Width = 0, Page, Height, None };
enum class PageLayout : std::uint8_t { Continuous = 0, TwoUp, Single };
std::string_view to_string(Fit fit);
std::string_view to_string(PageLayout layout);

struct ScrollRequest {
    std::uint64_t page = 0;
    float fraction = 0;  // of the page's height, 0..1
    friend bool operator==(const ScrollRequest&, const ScrollRequest&) = default;
};

// Keep the point at (rel_x, rel_y) of the page's screen rectangle at (offset_x, offset_y) from
// the viewport's top-left corner.
struct AnchorRequest {
    std::uint64_t page = 0;
    float rel_x = 0, rel_y = 0;
    float offset_x = 0, offset_y = 0;
    friend bool operator==(const AnchorRequest&, const AnchorRequest&) = default;
};

// Where the pages area was left: its scroll, the content size it was drawn for, the point at its
// top-left corner (a page and fractions of it) and the frame; -1: never drawn. A tab shown again,
// or laid out anew, gets that point back.
struct ViewPlace {
    std::array<float, 2> scroll{};
    std::array<float, 2> content{};
    AnchorRequest anchor;
    int frame = -1;
};

// The side panels' scroll by panel, and the panel and frame last drawn.
struct PanelPlace {
    std::map<std::uint8_t, float> scroll;
    std::uint8_t panel = 255;
    int frame = -1;
};

// A place to outline briefly: a rectangle in PDF user space; started 0 means not started yet.
struct Flash {
    std::uint64_t page = 0;
    std::array<float, 4> rect{};
    double started = 0;
};

struct FindHit {
    std::uint64_t page = 0;
    std::size_t start = 0, end = 0;  // characters, end exclusive
    friend bool operator==(const FindHit&, const FindHit&) = default;
};

namespace panels {
struct SearchRows;
struct BookmarkRows;
}

// The open find bar; closing it drops the whole record.
struct FindState {
    std::string query;
    std::string searched_query;
    std::vector<FindHit> hits;  // by page, then start
    std::optional<std::size_t> current;
    // The page a search started from while its first hit after that page is not known yet: every
    // page from there to the hit chosen so far has to be searched first.
    std::optional<std::uint64_t> from_page;
    bool focus_request = false;
    // Frames left while the field is being given the keyboard back (after Enter): an Escape then
    // still closes the bar.
    int refocusing = 0;
    bool match_case = false;
    bool whole_words = false;
    bool in_side_panel = false;
    std::shared_ptr<panels::SearchRows> rows;  // the Search panel's laid-out hits
};

struct TextSelection {
    std::uint64_t page = 0;
    std::size_t anchor = 0, cursor = 0;  // inclusive, in either order
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct FieldRef {
    std::string name;
    std::size_t widget = 0;
    friend bool operator==(const FieldRef&, const FieldRef&) = default;
};

// A rectangle in a page's PDF space, x0 <= x1 and y0 <= y1.
struct PageArea {
    std::uint64_t page = 0;
    std::array<double, 4> rect{};
    friend bool operator==(const PageArea&, const PageArea&) = default;
};

// A link annotation: its page and its index among the page's links.
struct LinkRef {
    std::uint64_t page = 0;
    std::size_t index = 0;
    friend bool operator==(const LinkRef&, const LinkRef&) = default;
};

// The link mode's state between frames.
// A document-wide list's entry numbers grouped by page, each page's in list order: page p's are
// order[starts[p]] .. order[starts[p + 1] - 1]. The rest names the list it was built from.
struct PageIndex {
    const void* list = nullptr;
    std::size_t entries = 0, pages = 0;
    std::uint64_t changes = 0;
    std::vector<std::size_t> starts, order;
};

struct LinkState {
    // The document's link annotations and link targets by page, built when their lists change.
    PageIndex annotation_pages, target_pages;
    std::optional<PageDrag> drag;
    std::optional<LinkRef> selected;
    double last_click_time = 0;  // the toolkit's clock
    std::optional<LinkRef> last_click;
    std::optional<LinkRef> open_properties;  // a request for the canvas
    std::optional<PageArea> new_link;        // a request for the canvas
};

// What the page pass leaves for other screens to open; the frame carries it out after the pass,
// in field order.
struct CanvasRequests {
    std::optional<CommentRef> comment_properties;  // the page menu's Properties of a comment
    std::optional<PageArea> signature_field;       // the Sign dialog for a new field over this area
    bool certify = false;                          // with it: a certifying signature
    std::optional<LinkRef> link_properties;        // Link Properties of an existing link
    std::optional<PageArea> new_link;              // else Create Link over the dragged area
    std::optional<bool> signature_pad;             // the Signature dialog, for the initials when true
};

// What the page tools asked of the canvas in one pass, carried out after it.
struct ToolRequests {
    bool stamp_placed = false, crop_page_picked = false, signature_setup = false, initials_setup = false;
    bool link_dialog = false;  // a new link or a link's properties were asked for
    bool signature_field = false;  // a new signature field's rectangle was drawn
    std::optional<render::LinkTarget> follow;
    std::optional<std::pair<std::array<float, 2>, std::string>> tooltip;  // pointer, text
};

namespace canvas {
// The in-place editor of a text field, combo box or list box on the page.
struct FieldEditorState {
    std::string field;                 // full name
    std::string text;                  // the text being edited
    std::vector<std::string> choices;  // the selected export values (multi-select lists)
    std::size_t widget = 0;
    std::optional<std::pair<std::int32_t, std::uint32_t>> shown_month;  // the date picker's year and month
    std::optional<ScreenRect> picker_rect;  // the date picker as drawn in the last frame
    bool focus_request = true;
    bool select_all = false;
    friend bool operator==(const FieldEditorState&, const FieldEditorState&) = default;
};
}  // namespace canvas

// A render key with every bit set: the texture is shown but a new render is due.
inline constexpr std::uint64_t kStaleRenderKey = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint8_t kNoPageAction = 255;
inline constexpr std::size_t kMaxBackHistory = 200;
inline constexpr float kMinZoom = 0.08f;
inline constexpr float kMaxZoom = 64.0f;
// The zoom-in and zoom-out stops.
inline constexpr std::array<float, 17> kZoomSteps = {0.1f, 0.25f, 0.33f, 0.5f, 0.66f, 0.75f, 1.0f, 1.25f, 1.5f,
                                                     2.0f, 3.0f, 4.0f,  6.0f,  8.0f, 12.0f, 16.0f, 32.0f};
// The next stop above zoom × 1.01 (up) or below zoom × 0.99 (down); none past the last stop.
std::optional<float> zoom_step(float zoom, bool up);

struct RenderedTexture {
    Texture texture;
    std::uint64_t key = 0;
};

struct VisiblePage {
    std::uint64_t page = 0;
    ScreenRect rect;
};

struct PageOnScreen {
    std::uint64_t page = 0;
    ScreenRect rect;
    std::array<float, 2> size{};  // the page's width and height in points
    std::uint16_t rotation = 0;
};

// A coloured rectangle over a page: x0, y0, x1, y1 in page space; red, green, blue, alpha.
struct Highlight {
    std::array<float, 4> rect{};
    std::uint64_t page = 0;
    std::array<std::uint8_t, 4> colour{};
    friend bool operator==(const Highlight&, const Highlight&) = default;
};

// One document tab's view.
struct DocView {
    // Identity and page geometry.
    engine::DocId doc = 0;
    bool caches_bounded = false;  // its document's object caches hold only kSettledCaches
    std::uint64_t page_count = 0;
    std::vector<float> page_heights;
    std::uint64_t current_page = 0;
    std::string page_number_text = "1";
    std::optional<std::uint64_t> page_number_page;  // the page the box was last set to show

    // View settings.
    float zoom = 1.0f;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Continuous;
    bool cover_page = false;
    std::uint16_t rotation = 0;
    bool organize = false;
    bool highlight_fields = false;
    bool banner_dismissed = false;
    ScreenRect viewport;
    std::array<float, 2> viewport_size{800.0f, 600.0f};
    // How far into the viewport from its left the floating annotation tool bar reached when last
    // drawn (0 without it): what is fitted or floated there keeps clear of it.
    float annotation_bar_reach = 0;

    // Navigation.
    std::optional<ScrollRequest> scroll_request;
    std::optional<AnchorRequest> anchor_request;
    std::optional<std::array<float, 2>> scroll_by;  // a scroll key's step in points, taken by the canvas
    ViewPlace place;
    PanelPlace panel_place;
    std::optional<Flash> flash;
    std::vector<std::uint64_t> back_history;     // most recent last
    std::vector<std::uint64_t> forward_history;  // most recent last

    // Selections.
    std::set<std::uint64_t> selected_pages;
    std::optional<std::uint64_t> selection_anchor;
    std::optional<std::vector<std::uint64_t>> page_drag;
    std::uint8_t page_action = kNoPageAction;
    std::optional<TextSelection> text_selection;
    std::optional<CommentRef> selected_comment;
    bool scroll_to_comment = false;
    std::optional<std::string> comment_search;  // the Comments panel's search text, when open
    bool focus_comment_search = false;
    comments_panel::PanelState comments;  // the Comments panel's other state
    std::optional<std::pair<std::uint64_t, std::size_t>> selected_item;  // page, index among its added items
    std::optional<FieldRef> selected_field;
    std::vector<FieldRef> selected_fields;
    // Form filling and preparation on the page: the open field editor, the field count when a
    // field was added, and the requests the canvas takes after the pass.
    std::optional<canvas::FieldEditorState> field_editor;
    std::optional<std::size_t> new_field_count;
    std::optional<std::string> pending_button;           // a push button's full name
    std::optional<std::string> pending_signature_field;  // a signature field's full name
    bool open_field_properties = false;

    std::optional<FindState> find;
    std::vector<Highlight> comparison_highlights;  // the last comparison's, drawn over the pages

    // Per-page caches.
    std::map<std::uint64_t, RenderedTexture> textures;
    std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>, RenderedTexture> tiles;
    std::map<std::uint64_t, Texture> thumbnails;
    std::set<std::uint64_t> stale_thumbnails;
    std::map<std::uint64_t, double> render_waits;
    std::map<std::uint64_t, std::shared_ptr<const render::PageText>> page_text;
    std::set<std::uint64_t> text_unavailable;
    std::map<std::uint64_t, std::string> page_error_texts;
    std::vector<render::PageJob> submitted_requests;
    std::vector<VisiblePage> visible_pages;
    std::vector<PageOnScreen> pages_on_screen;
    // The pages [first, last) whose thumbnails a panel or the organise grid shows; none: around
    // the current page.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> thumbnail_range;
    // The Fields panel's rows in order, and the document change counter they were derived at.
    std::optional<std::pair<std::uint64_t, std::vector<std::size_t>>> field_rows;
    std::shared_ptr<panels::BookmarkRows> bookmark_rows;  // the Bookmarks panel's laid-out rows

    canvas::CanvasToolsState tools;  // the canvas tools' states between frames
    canvas::ContentEditing content;  // paragraphs, images, added items and typing popups

    // The placement and link tools; `pending_edit` is applied after the frame and a new one
    // replaces one still waiting.
    std::shared_ptr<engine::EditOp> pending_edit;
    std::optional<PageArea> signature_rect;
    LinkState links;
    std::uint64_t context_menu_page = 0;  // the organise grid's thumbnail whose menu is open
    std::pair<std::uint64_t, std::size_t> image_menu{};  // the image whose popup is open
    ToolRequests tool_requests;
    CanvasRequests canvas_requests;

    DocView() = default;
    // A new tab's view of the document with these pages.
    DocView(engine::DocId id, std::span<const render::PageInfo> pages);

    // After a change confined to one page.
    void invalidate_page(std::uint64_t page);
    // After a change that can touch every page's rendering.
    void invalidate_pages();
    // While the tab is not shown: its page images, tiles and thumbnails go, and of its submitted
    // jobs only the text work stays. True when that changed the jobs, which are then submitted again.
    bool drop_images();
    // After the document changed as a whole.
    void reload_layout(std::span<const render::PageInfo> pages);
    // The pages that could not be shown, by page ascending.
    std::vector<std::pair<std::uint64_t, std::string>> page_errors() const;
    // Pages past the end dropped, sorted, duplicates removed; the smallest becomes current.
    void select_pages(std::span<const std::uint64_t> pages);
    // The selected text; none when nothing (or nothing but an empty text) is selected.
    std::optional<std::string> selected_text() const;
    // Takes entry `index` out of the selected fields; an index past the end is an internal error.
    FieldRef remove_selected_field(std::size_t index);
    // Takes the field selection out as one "Delete field" or a batch "Delete {} fields" over the
    // distinct names, the selected field's first; none, keeping the selection, without a selected field.
    std::optional<engine::EditOp> take_selected_names();
    // The selection's line rectangles as quadrilaterals on its page, in order; none without a
    // selection, without the page's text, for a page outside `pages` or when nothing is covered.
    std::optional<PageQuads> selection_rects(std::span<const render::PageInfo> pages) const;

    // Ignores a zoom that is not finite or not above zero. Clamps to kMinZoom..kMaxZoom and switches fit off, keeping the page point under `anchor`
    // in place when a visible page lies near it, else scrolling to the top of the current page.
    void set_zoom(float zoom, std::array<float, 2> anchor);
    // set_zoom anchored at the viewport's centre.
    void zoom_at_centre(float zoom);
    // Zoom in or out to the next stop, at the centre.
    void step_zoom(bool up);
    // Takes the finished results of the submitted page requests from the document's page workers
    // into the caches; asks for a frame when one arrived.
    void poll_page_work(Context& context, const engine::OpenDocument& document);

    // Jumps to a page (clamped to the last), leaving the page it left in the back history.
    void go_to_page(std::uint64_t page);
    // "Previous view" (false) and "Next view" (true): back to the page the last jump left, moving
    // the current page onto the other list; false with nothing to go to.
    bool navigate_history(bool forward);
    // The page-number field's Enter: a page label (ASCII letters in any case), else a 1-based page
    // number; false when neither names a page.
    bool go_to_page_text(std::string_view text, std::span<const std::string> labels);
    // The page one page, or one two-page spread, forward or back.
    std::uint64_t step_target(bool forward) const;

    // ---- the pages ----
    // The page has neither text nor a failed text extraction.
    bool needs_page_text(std::uint64_t page) const;
    // One page or one spread forward or back, as a jump.
    void step_page(bool forward);
    // Makes a page current without history, scrolled to the current find hit when it lies there.
    void reveal_page(std::uint64_t page);
    // Zooms so the screen rectangle fills the view, its centre in the middle.
    void zoom_to_rect(const ScreenRect& rect);
    // A marquee of the marquee-zoom tool: a small one zooms in by half around its centre.
    void marquee_zoom(const ScreenRect& rect);

    // ---- find ----
    // Opens the find state (empty query, options off) unless open; the field takes the focus.
    void open_find();
    // Closes the find bar: its query, hits and options go.
    void close_find();
    // Searches every stored page again for the query; the first hit at or after the current page
    // becomes current once the pages up to it are searched.
    void start_search();
    // Searches one page's stored text; the current hit stays, or the choice above goes on.
    void search_page(std::uint64_t page);
    void choose_hit();
    // Moves the current hit to the next or previous one and reveals it.
    void step_hit(bool forward);
};

}  // namespace qw::ui
