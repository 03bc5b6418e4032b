// The document canvas: the active tab's pages laid out, drawn and requested from the render
// workers, and the rules behind them (kept free of the toolkit so they are tested without a window).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/render/inspect.hpp"
#include "quirewell/render/page.hpp"
#include "core/doc_view.hpp"
#include "core/key_presses.hpp"
#include "widgets/theme.hpp"

namespace qw::sign {
struct SignatureStatus;
}
namespace qw::engine {
struct OpenDocument;
struct SecuritySummary;
}  // namespace qw::engine
namespace qw::render {
class WorkerPool;
}

namespace qw::ui {
struct App;
}

namespace qw::ui::canvas {

// Takes the render workers' finished results into the view's caches: all that are ready, or one
// when `one_per_frame`. Returns how many were taken.
std::size_t take_results(DocView& view, const std::function<std::optional<render::PageTextResult>()>& next,
                         bool one_per_frame);
// take_results from the document's workers; asks for a repaint when any arrived.
void take_render_results(DocView& view, Context* context, const engine::OpenDocument& doc);
// The view keys of the frame: find, turn, zoom, hit steps, select all, copy, Escape and the
// page keys. Keys the command shortcuts took are gone already.
void handle_zoom_keys(DocView& view, KeyPresses& keys, Context* context, bool organize_grid);

// Screen points per page point at zoom 1.
inline constexpr float kScreenPerPoint = 4.0f / 3.0f;
inline constexpr std::uint64_t kTextKey = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kThumbnailKey = std::uint64_t{1} << 63;
inline constexpr std::uint32_t kTileSize = 1024;
inline constexpr float kPageGap = 14, kColumnMargin = 70, kTopMargin = 28;
// Bytes of whole-page images kept for the shown tab beyond its visible pages: a small ring
// around them (about six pages of a window's width); the farthest from the current page go first.
inline constexpr std::size_t kPageImageBudget = std::size_t{32} << 20;
// Thumbnails kept per tab; the farthest from the current page go first.
inline constexpr std::size_t kMaxThumbnails = 240;
// Thumbnails requested either side of the current page when no panel says which it shows.
inline constexpr std::uint64_t kThumbnailReach = 24;

// One missing or stale page image or tile.
struct RenderRequest {
    std::uint64_t page = 0;
    std::uint64_t key = 0;
    float scale = 1;
    std::uint32_t tile = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

// The page as shown under the view's turn (sides swapped at 90 and 270), each side at least 1.
std::array<float, 2> visual_size(const render::PageInfo& page, std::uint16_t rotation);

// The zoom the fit mode asks for in an area of width × height points, clamped; `stored` for None.
float fit_zoom(Fit fit, PageLayout layout, std::span<const render::PageInfo> pages, std::uint64_t current,
               std::uint16_t rotation, float width, float height, float stored);

struct Layout {
    std::vector<ScreenRect> rects;      // per page, relative to the content's top-left
    std::vector<std::uint64_t> order;   // the pages the pass walks
    float width = 0, height = 0;        // the content
    float column_offset = 0;
};
Layout layout_pages(std::span<const render::PageInfo> pages, PageLayout layout, bool cover, float zoom,
                    std::uint16_t rotation, float width, std::uint64_t current);

// The scroll offsets of the tab's pending anchor or scroll request (taken and cleared); the
// horizontal one only for an anchor.
struct ScrollTarget {
    std::optional<float> x;
    float y = 0;
};
std::optional<ScrollTarget> take_scroll_request(DocView& tab, const Layout& layout);
// Where a tab's pages area goes in frame `frame` without a request: the top of a tab never drawn,
// its own scroll when it was not drawn in the frame before (another tab was), its kept top-left
// point when the layout changed size (scrolling layouts), or its scroll moved by a key's step.
std::optional<ScrollTarget> kept_place(DocView& tab, const Layout& layout, int frame);
// The place of a pages area scrolled to `scroll` over this layout.
ViewPlace place_of(const Layout& layout, std::array<float, 2> scroll, int frame);

// Device pixels per page point, quantised to 1/64, and the key images are filed under.
float render_scale(float zoom, float pixels_per_point);
std::uint64_t render_key(double scale);

// How a whole page image is asked for: at the render scale, or capped at 2048 pixels (large).
struct ImageChoice {
    float scale = 1;
    std::uint64_t key = 0;
    bool large = false;
};
ImageChoice image_choice(std::array<float, 2> page_size, float scale, std::uint64_t key);

struct Tile {
    std::uint32_t column = 0, row = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Tile&, const Tile&) = default;
};
// The tiles covering fractions (left, top, right, bottom) of the upright page at this scale.
std::vector<Tile> visible_tiles(std::array<float, 2> page_size, float scale, std::array<float, 4> fractions);

// The placeholder text of a page still without an image after `waited` seconds.
std::string_view waiting_text(double waited);
std::string page_error_text(std::string_view error);

// Drops images far from the current page once many are kept, and tiles of another key or far away.
void trim_caches(DocView& tab, std::uint64_t key);

render::PageJob image_job(const RenderRequest& request);
render::PageJob text_job(std::uint64_t page);
// Text jobs: the visible pages (unless hand), then with an open non-blank find every page from the
// current one round.
std::vector<render::PageJob> text_jobs(const DocView& tab, std::span<const std::uint64_t> visible, bool hand);
// The thumbnail scale that makes the widest page 132 points wide.
float thumbnail_scale(std::span<const render::PageInfo> pages, float pixels_per_point);
// The next page in [first, last) that wants a thumbnail, as its job.
std::optional<render::PageJob> next_thumbnail_job(const DocView& tab, std::uint64_t first, std::uint64_t last,
                                                  float scale);
// The pages whose thumbnails are wanted: the range a panel reports, else around the current page.
std::pair<std::uint64_t, std::uint64_t> thumbnail_pages(const DocView& tab);
// Keeps at most kMaxThumbnails, dropping those farthest from the range a panel shows, else from the current page.
void trim_thumbnails(DocView& tab);
// Sends `jobs` unless they equal the last submitted list; true when sent.
bool submit_jobs(DocView& tab, std::vector<render::PageJob> jobs, render::WorkerPool& pool);

// ---- find ----
// The find bar's status: empty for a blank query.
std::string find_status(const FindState& find, std::uint64_t texts_in, std::uint64_t page_count);

// How the find bar fits a canvas `width` points wide whose left `reach` points the annotation tool
// bar covers, with `status` points for its status text: floating at the top-right corner, its field
// narrowed down to kFindFieldMin where needed; else docked in a strip across the pages' top, in one
// row or, narrower still, in two with "Previous" moved into the options menu.
inline constexpr float kFindFieldWidth = 220, kFindFieldMin = 120;
struct FindBarFit {
    bool docked = false;
    bool two_rows = false;
    float field = kFindFieldWidth;
    float status = 0;  // the status text's room
    float height = 0;  // docked: the strip's height
    friend bool operator==(const FindBarFit&, const FindBarFit&) = default;
};
FindBarFit find_bar_fit(float width, float reach, float status);

// ---- banners ----
struct Banner {
    enum class Kind : std::uint8_t { Signature, Notice };
    Kind kind = Kind::Notice;
    std::string message;
    std::string_view icon;
    theme::Colour icon_colour;
    bool highlight_toggle = false;
    bool security_button = false;
    bool details_button = false;
};
// The document facts a banner is chosen from.
struct BannerFacts {
    std::span<const sign::SignatureStatus> signatures;
    bool restricted = false;
    std::optional<bool> xfa;  // true dynamic, false static
    std::size_t field_count = 0;
    bool repaired = false;
    std::optional<std::string> first_note;
};
// Secured and without the right to modify the contents.
bool restricted(const std::optional<engine::SecuritySummary>& security);
BannerFacts banner_facts(const engine::OpenDocument& doc);
std::optional<Banner> choose_banner(const BannerFacts& facts, bool dismissed);

// ---- drawing ----
// Draws the tab's canvas into the area (screen points).
void draw_pages(App& app, std::size_t tab, const ScreenRect& area);

}  // namespace qw::ui::canvas
