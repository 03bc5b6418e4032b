// The canvas's layout, zoom fitting, render requests and caches, without the toolkit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/pool.hpp"
#include "canvas/canvas.hpp"

namespace qw::ui::canvas {

// Works out where pages lie, how far they are scrolled and which images and texts to request.
// layout_pages gives every page a rectangle in one column, and the scroll functions use these with
// column_offset to turn a place on a page into a scroll position. place_of records the view with
// its frame number, and kept_place compares that record with the next layout to hold the view
// still. The job builders fill in render jobs, submit_jobs passes a list to the pool when it
// differs from the last one, and the trim functions limit what the tab keeps.
std::array<float, 2> visual_size(const render::PageInfo& page, std::uint16_t rotation) {
    const float w = std::max(page.size[0], 1.0f), h = std::max(page.size[1], 1.0f);
    // A quarter turn swaps the sides: a 612 by 792 page at 90 is 792 wide. Any other rotation
    // value leaves them as they are.
    if (rotation == 90 || rotation == 270) return {h, w};
    return {w, h};
}

namespace {

// Starts at 1, so an empty document still gives a width that fit_zoom can divide by.
float widest(std::span<const render::PageInfo> pages, std::uint16_t rotation) {
    float out = 1;
    for (const render::PageInfo& p : pages) out = std::max(out, visual_size(p, rotation)[0]);
    return out;
}

// For a count of 0 the result is 0, which is no valid index, so callers check for an empty list
// first.
std::uint64_t clamp_page(std::uint64_t page, std::size_t count) {
    return count == 0 ? 0 : std::min<std::uint64_t>(page, count - 1);
}

}  // namespace

// Width fits the widest page of the document, so the zoom stays the same from page to page; Page
// and Height fit the current page. The result is held between kMinZoom and kMaxZoom.
float fit_zoom(Fit fit, PageLayout layout, std::span<const render::PageInfo> pages, std::uint64_t current,
               std::uint16_t rotation, float width, float height, float stored) {
    const float c = layout == PageLayout::TwoUp ? 2.0f : 1.0f;
    const float k = kScreenPerPoint;
    // The 140 matches what layout_pages adds around the pages: a width of 1000 leaves 860 for a
    // single column, and 860 + 140 fills the view again. The lower bound of 100 keeps the zoom
    // positive in a narrow window.
    const float wa = std::max(width - 140.0f, 100.0f);
    std::array<float, 2> size{1, 1};
    if (!pages.empty()) size = visual_size(pages[clamp_page(current, pages.size())], rotation);
    float zoom = stored;
    switch (fit) {
        case Fit::Width: zoom = (wa - kPageGap * (c - 1)) / (widest(pages, rotation) * k * c); break;
        case Fit::Page:
            // The smaller of the two zooms is taken, so that the page fits in both directions.
            zoom = std::min((wa - kPageGap * (c - 1)) / (c * size[0] * k), (height - 56) / (size[1] * k));
            break;
        case Fit::Height: zoom = (height - 56) / (size[1] * k); break;
        case Fit::None: break;
    }
    // Needed before the clamp, which would let a NaN through, for example from the stored zoom
    // when nothing is fitted.
    if (!std::isfinite(zoom)) zoom = 1.0f;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

// The rectangles are indexed by page number and cover the whole document, even when a single page
// is shown; order lists the pages to draw.
Layout layout_pages(std::span<const render::PageInfo> pages, PageLayout layout, bool cover, float zoom,
                    std::uint16_t rotation, float width, std::uint64_t current) {
    Layout out;
    const float k = zoom * kScreenPerPoint;
    const bool two_up = layout == PageLayout::TwoUp;
    out.width = std::max(widest(pages, rotation) * k * (two_up ? 2.0f : 1.0f) + 140.0f, width);
    out.rects.reserve(pages.size());
    auto size_of = [&](std::size_t i) {
        const auto v = visual_size(pages[i], rotation);
        return std::array<float, 2>{v[0] * k, v[1] * k};
    };
    if (!two_up) {
        float y = kTopMargin;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto [w, h] = size_of(i);
            const float x = std::max((out.width - w) / 2, kColumnMargin);
            out.rects.push_back({x, y, x + w, y + h});
            y += h + kPageGap;
        }
    } else {
        out.rects.resize(pages.size());
        float y = kTopMargin;
        std::size_t i = 0;
        bool first_row = true;
        while (i < pages.size()) {
            // With a cover the first row holds one page, so five pages fall into rows of 1, 2, 2;
            // without it, 2, 2, 1.
            const std::size_t n = (cover && first_row) ? 1 : std::min<std::size_t>(2, pages.size() - i);
            float row_width = 0, row_height = 0;
            for (std::size_t j = i; j < i + n; ++j) {
                const auto [w, h] = size_of(j);
                row_width += w + (j > i ? kPageGap : 0);
                row_height = std::max(row_height, h);
            }
            // The cover starts just right of the centre, as a right-hand page would: at 507 for a
            // width of 1000. Other rows are centred as a whole.
            float x = (cover && first_row) ? std::max(out.width / 2 + 7, kColumnMargin)
                                           : std::max((out.width - row_width) / 2, kColumnMargin);
            for (std::size_t j = i; j < i + n; ++j) {
                const auto [w, h] = size_of(j);
                // A page shorter than its neighbour is centred in the row: 600 in a row of 800
                // starts 100 lower.
                const float top = y + (row_height - h) / 2;
                out.rects[j] = {x, top, x + w, top + h};
                x += w + kPageGap;
            }
            y += row_height + kPageGap;
            i += n;
            first_row = false;
        }
    }
    if (layout == PageLayout::Single && !pages.empty()) {
        const std::uint64_t page = clamp_page(current, pages.size());
        out.order = {page};
        const ScreenRect& r = out.rects[page];
        out.height = (r.y1 - r.y0) + 56;
        // The page keeps its place in the column; subtracting this offset brings its top to
        // kTopMargin, wherever it stands in the document.
        out.column_offset = r.y0 - kTopMargin;
    } else {
        out.order.resize(pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) out.order[i] = i;
        out.height = out.rects.empty() ? 0 : out.rects.back().y1 + kTopMargin;
        // The last page isn't always the lowest: in a row of two it may be the shorter one,
        // centred beside a taller page.
        for (const ScreenRect& r : out.rects) out.height = std::max(out.height, r.y1 + kTopMargin);
    }
    return out;
}

// A request is taken off the tab when it is used. With no pages yet it stays for a later call, and
// when both kinds wait the anchor goes first and the other remains.
std::optional<ScrollTarget> take_scroll_request(DocView& tab, const Layout& layout) {
    if (layout.rects.empty()) return std::nullopt;
    if (tab.anchor_request) {
        const AnchorRequest a = *std::exchange(tab.anchor_request, std::nullopt);
        const ScreenRect& r = layout.rects[clamp_page(a.page, layout.rects.size())];
        // Puts a point of the page at an offset within the view: half way across a page from 100
        // to 700 is 400, and an offset of 300 gives a scroll of 100.
        return ScrollTarget{std::max(r.x0 + a.rel_x * (r.x1 - r.x0) - a.offset_x, 0.0f),
                            std::max(r.y0 - layout.column_offset + a.rel_y * (r.y1 - r.y0) - a.offset_y, 0.0f)};
    }
    if (tab.scroll_request) {
        const ScrollRequest s = *std::exchange(tab.scroll_request, std::nullopt);
        const ScreenRect& r = layout.rects[clamp_page(s.page, layout.rects.size())];
        // The horizontal scroll is left alone, and one page gap is kept visible above the target;
        // fraction 0 is the page's top.
        return ScrollTarget{std::nullopt, std::max(r.y0 - layout.column_offset - kPageGap + s.fraction * (r.y1 - r.y0), 0.0f)};
    }
    return std::nullopt;
}

// The step is taken before the early return, so it is dropped, not saved up, when a waiting
// request decides the position.
std::optional<ScrollTarget> kept_place(DocView& tab, const Layout& layout, int frame) {
    const std::optional<std::array<float, 2>> step = std::exchange(tab.scroll_by, std::nullopt);
    if (layout.rects.empty() || tab.anchor_request || tab.scroll_request) return std::nullopt;
    const ViewPlace& p = tab.place;
    // A negative frame marks a tab with no recorded place, which starts at the top left.
    if (p.frame < 0) return ScrollTarget{0.0f, 0.0f};
    const bool same = p.content == std::array<float, 2>{layout.width, layout.height};
    // A changed content size makes the old scroll numbers meaningless, so the place is found again
    // through the anchor. Single is left out because its content height follows the page shown and
    // can change with a page turn.
    if (!same && tab.layout != PageLayout::Single) {
        const AnchorRequest& a = p.anchor;
        const ScreenRect& r = layout.rects[clamp_page(a.page, layout.rects.size())];
        return ScrollTarget{std::max(r.x0 + a.rel_x * (r.x1 - r.x0), 0.0f),
                            std::max(r.y0 - layout.column_offset + a.rel_y * (r.y1 - r.y0), 0.0f)};
    }
    // A gap in the frame numbers means the place wasn't recorded in the previous frame, so the
    // scroll is set again. Recorded at 41 and asked at 42, with no step, nothing needs doing.
    const bool moved = p.frame != frame - 1;
    if (!moved && !step) return std::nullopt;
    const std::array<float, 2> d = step.value_or(std::array<float, 2>{});
    return ScrollTarget{std::max(p.scroll[0] + d[0], 0.0f), std::max(p.scroll[1] + d[1], 0.0f)};
}

// Anchors the view to the first listed page whose bottom lies below the view's top. The fraction
// may be negative in the gap above a page: for a page from 100 to 900 and a top of 80 it is
// -0.025, which kept_place turns back into 80.
ViewPlace place_of(const Layout& layout, std::array<float, 2> scroll, int frame) {
    ViewPlace out{scroll, {layout.width, layout.height}, {}, frame};
    const float top = scroll[1] + layout.column_offset;
    for (std::uint64_t page : layout.order) {
        if (page >= layout.rects.size()) continue;
        const ScreenRect& r = layout.rects[page];
        if (r.y1 <= top) continue;
        const float w = std::max(r.x1 - r.x0, 0.001f), h = std::max(r.y1 - r.y0, 0.001f);
        out.anchor = AnchorRequest{page, (scroll[0] - r.x0) / w, (top - r.y0) / h, 0, 0};
        break;
    }
    return out;
}

// The key is the scale in whole thousandths, cut off: 1.5 gives 1500. Zero, negative and NaN
// scales give 0, and huge ones the largest value, since casting them would be undefined.
std::uint64_t render_key(double scale) {
    const double v = scale * 1000.0;
    if (!(v > 0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Rounding to 64ths lets nearly equal zooms share one scale, and so one key: 1.33 becomes 85/64,
// or 1.328125.
float render_scale(float zoom, float pixels_per_point) {
    return std::round(zoom * kScreenPerPoint * pixels_per_point * 64.0f) / 64.0f;
}

// Past 4096 pixels on the longer side the whole-page image is capped at 2048, and the last field
// says so. A side of 792 at scale 6 would be 4752, so the scale drops to about 2.586 and the key
// to 2585; at scale 5 it is 3960 and nothing changes.
ImageChoice image_choice(std::array<float, 2> page_size, float scale, std::uint64_t key) {
    const float longer = std::max({page_size[0], page_size[1], 1.0f});
    if (longer * scale > 4096.0f) {
        const float capped = 2048.0f / longer;
        return {capped, render_key(static_cast<double>(capped)), true};
    }
    return {scale, key, false};
}

std::vector<Tile> visible_tiles(std::array<float, 2> page_size, float scale, std::array<float, 4> f) {
    std::vector<Tile> out;
    const double wd = std::round(static_cast<double>(std::max(page_size[0], 1.0f)) * scale);
    const double hd = std::round(static_cast<double>(std::max(page_size[1], 1.0f)) * scale);
    // The negated comparisons also reject NaN, and the upper bound keeps the pixel positions
    // within 32 bits.
    if (!(wd >= 1) || !(hd >= 1) || wd > 1e9 || hd > 1e9) return out;
    const auto w = static_cast<std::int64_t>(wd), h = static_cast<std::int64_t>(hd);
    for (float& v : f) v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    // Signed: an empty part (a fraction of 0 at the far edge) gives a last index of −1, no tile.
    auto span = [](float lo, float hi, std::int64_t n) {
        const std::int64_t first = static_cast<std::int64_t>(std::floor(lo * n)) / kTileSize;
        // This is the last visible pixel, not one past it, so a view that ends exactly on a tile
        // border doesn't ask for the next tile.
        const std::int64_t last = (std::min(static_cast<std::int64_t>(std::ceil(hi * n)), n) - 1);
        return std::pair{first, last < 0 ? std::int64_t{-1} : last / kTileSize};
    };
    const auto [c0, c1] = span(f[0], f[2], w);
    const auto [r0, r1] = span(f[1], f[3], h);
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            const std::int64_t x = c * kTileSize, y = r * kTileSize;
            out.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(x),
                           static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(std::min<std::int64_t>(kTileSize, w - x)),
                           static_cast<std::uint32_t>(std::min<std::int64_t>(kTileSize, h - y))});
        }
    return out;
}

std::string_view waiting_text(double waited) {
    return waited > 6.0 ? "Still rendering — this page is unusually complex…" : "Rendering…";
}

std::string page_error_text(std::string_view error) {
    return fmt::format("This page couldn't be displayed.\n{}", error);
}

namespace {

// The larger number comes first because an unsigned difference would wrap below zero.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Three limits apply in turn: from 25 textures on, those 9 or more pages away go; then the
// farthest go until the budget holds; then tiles go by key and distance.
void trim_caches(DocView& tab, std::uint64_t key) {
    if (tab.textures.size() >= 25)
        std::erase_if(tab.textures, [&](const auto& e) { return distance(e.first, tab.current_page) >= 9; });
    // Then the budget, never taking a page on screen.
    auto bytes = [](const RenderedTexture& t) {
        // Four bytes a pixel. A negative size counts as 0, as converting it to size_t would give a
        // huge number.
        return std::size_t(std::max(t.texture.width(), 0)) * std::size_t(std::max(t.texture.height(), 0)) * 4;
    };
    std::size_t kept = 0;
    std::vector<std::uint64_t> farthest_first;
    for (const auto& [page, t] : tab.textures) {
        // Visible pages count towards the total although they can't be dropped, so the total may
        // stay above the budget.
        kept += bytes(t);
        if (std::ranges::none_of(tab.visible_pages, [&](const VisiblePage& v) { return v.page == page; }))
            farthest_first.push_back(page);
    }
    std::ranges::sort(farthest_first, [&](std::uint64_t a, std::uint64_t b) {
        const std::uint64_t da = distance(a, tab.current_page), db = distance(b, tab.current_page);
        // At equal distance the higher page goes first: with page 10 current, 13 goes before 7.
        // This makes the order definite.
        return da != db ? da > db : a > b;
    });
    for (std::uint64_t page : farthest_first) {
        if (kept <= kPageImageBudget) break;
        const auto found = tab.textures.find(page);
        kept -= bytes(found->second);
        tab.textures.erase(found);
    }
    // Tiles drawn for another key don't match the present scale, so they go even when their page
    // is near.
    std::erase_if(tab.tiles, [&](const auto& e) {
        return e.second.key != key || distance(std::get<0>(e.first), tab.current_page) >= 3;
    });
}

render::PageJob image_job(const RenderRequest& r) {
    render::PageJob job;
    job.page_index = r.page;
    job.request = r.key;
    job.region_flag = r.tile;
    // The region is filled in for tiles alone, so leftover region values in a whole-page request
    // don't reach the job.
    if (r.tile) {
        job.region_x = r.x;
        job.region_y = r.y;
        job.region_width = r.width;
        job.region_height = r.height;
    }
    job.scale = r.scale;
    job.kind = render::JobKind::Render;
    return job;
}

render::PageJob text_job(std::uint64_t page) {
    render::PageJob job;
    job.page_index = page;
    job.request = kTextKey;
    job.scale = 1.0f;
    job.kind = render::JobKind::Text;
    return job;
}

// Visible pages come first unless the hand flag is set; a search with a query that isn't blank
// then adds the whole document. The set keeps a page from being listed twice.
std::vector<render::PageJob> text_jobs(const DocView& tab, std::span<const std::uint64_t> visible, bool hand) {
    std::vector<render::PageJob> out;
    std::set<std::uint64_t> listed;
    auto add = [&](std::uint64_t page) {
        if (!tab.needs_page_text(page) || !listed.insert(page).second) return;
        out.push_back(text_job(page));
    };
    if (!hand)
        for (std::uint64_t page : visible) add(page);
    // The page count is tested because with 0 the subtraction below would wrap and the remainder
    // would divide by zero.
    if (tab.find && !cos::trim_white_space(tab.find->query).empty() && tab.page_count > 0) {
        // From the page a search started at while its first hit after that page is open.
        const std::uint64_t start = std::min(tab.find->from_page.value_or(tab.current_page), tab.page_count - 1);
        // Wraps round the end: with 5 pages and a start of 3 the order is 3, 4, 0, 1, 2.
        for (std::uint64_t i = 0; i < tab.page_count; ++i) add((start + i) % tab.page_count);
    }
    return out;
}

// The widest page, unrotated, comes out 132 wide before pixels_per_point: a width of 612 at 2
// pixels per point gives 264 / 612, about 0.43. Narrower pages get narrower thumbnails.
float thumbnail_scale(std::span<const render::PageInfo> pages, float pixels_per_point) {
    float widest_page = 1;
    for (const render::PageInfo& p : pages) widest_page = std::max(widest_page, p.size[0]);
    return 132.0f * pixels_per_point / widest_page;
}

// Gives one job at a time, for the lowest page in need; last is exclusive.
std::optional<render::PageJob> next_thumbnail_job(const DocView& tab, std::uint64_t first, std::uint64_t last,
                                                  float scale) {
    for (std::uint64_t page = first; page < std::min(last, tab.page_count); ++page) {
        // A page with an error is passed over, as it would otherwise be picked again and again and
        // hold up those after it.
        if (tab.page_error_texts.contains(page)) continue;
        if (tab.thumbnails.contains(page) && !tab.stale_thumbnails.contains(page)) continue;
        render::PageJob job;
        job.page_index = page;
        job.request = kThumbnailKey;
        job.scale = scale;
        job.kind = render::JobKind::Render;
        return job;
    }
    return std::nullopt;
}

std::pair<std::uint64_t, std::uint64_t> thumbnail_pages(const DocView& tab) {
    if (tab.thumbnail_range)
        return {std::min(tab.thumbnail_range->first, tab.page_count), std::min(tab.thumbnail_range->second, tab.page_count)};
    // Compared before subtracting, since near the start of the document the unsigned result would
    // wrap.
    const std::uint64_t first = tab.current_page > kThumbnailReach ? tab.current_page - kThumbnailReach : 0;
    return {first, std::min(tab.current_page + kThumbnailReach + 1, tab.page_count)};
}

void trim_thumbnails(DocView& tab) {
    // Away from the pages a panel shows, else from the current page.
    auto away = [&](std::uint64_t page) {
        if (!tab.thumbnail_range) return distance(page, tab.current_page);
        const auto [first, last] = *tab.thumbnail_range;
        // Pages inside the range are 0 away, and the end is exclusive: for 10 to 20, both page 9
        // and page 20 are 1 away.
        return page < first ? first - page : page >= last ? page + 1 - last : 0;
    };
    while (tab.thumbnails.size() > kMaxThumbnails) {
        const auto farthest = std::max_element(tab.thumbnails.begin(), tab.thumbnails.end(),
                                               [&](const auto& a, const auto& b) { return away(a.first) < away(b.first); });
        // The mark is erased first because the page number is read from the entry that the next
        // line destroys.
        tab.stale_thumbnails.erase(farthest->first);
        tab.thumbnails.erase(farthest);
    }
}

bool submit_jobs(DocView& tab, std::vector<render::PageJob> jobs, render::WorkerPool& pool) {
    // The order of the jobs counts too, so the same jobs in another order are submitted again.
    if (jobs == tab.submitted_requests) return false;
    // Submitted before the move below, which empties the local list.
    pool.submit(jobs);
    tab.submitted_requests = std::move(jobs);
    return true;
}

// Tries three shapes in turn: floating beside the annotation bar, docked in one row, docked in two
// rows.
FindBarFit find_bar_fit(float width, float reach, float status) {
    // Margins of 10 on either side, the icon and 6 after it, 8 either side of the status, four
    // buttons of 26 with 2 between them.
    constexpr float kFixed = 20 + 16 + 6 + 8 + 8 + 4 * 26 + 3 * 2;
    constexpr float kRow = 26, kPadding = 6;
    FindBarFit out;
    out.status = status;
    // Floating: 18 from the right and 8 right of the annotation bar (or the canvas's edge).
    const float floating = width - 18 - std::max(reach, 0.0f) - 8;
    if (floating >= kFixed + kFindFieldMin + status) {
        // The fixed parts add up to 168. A width of 1000 with a reach of 200 leaves 774 floating,
        // and a status of 80 then leaves 526 for the field, cut to kFindFieldWidth if that is
        // less.
        out.field = std::min(kFindFieldWidth, floating - kFixed - status);
        return out;
    }
    out.docked = true;
    if (width >= kFixed + kFindFieldMin + status) {
        // Docked, the field takes all the remaining width, without the upper limit it has when
        // floating.
        out.field = width - kFixed - status;
        out.height = kRow + 2 * kPadding;
        return out;
    }
    // The icon, the field and Close; below them the status, Next and the options.
    out.two_rows = true;
    // Both widths stop at 0, so a very narrow canvas doesn't produce negative sizes.
    out.field = std::max(width - (20 + 16 + 6 + 8 + 26), 0.0f);
    out.status = std::max(width - (20 + 8 + 2 * 26 + 2), 0.0f);
    out.height = 2 * kRow + 4 + 2 * kPadding;
    return out;
}

// A blank query gives an empty status. While texts are still missing the count is provisional and
// carries a plus: current index 2 among 7 hits reads "3 of 7+".
std::string find_status(const FindState& find, std::uint64_t texts_in, std::uint64_t page_count) {
    if (cos::trim_white_space(find.query).empty()) return {};
    const bool missing = texts_in < page_count;
    if (find.hits.empty()) return missing ? fmt::format("Searching… {}/{}", texts_in, page_count) : "No matches";
    // Shown counting from 1; 0 stands for no current hit, or for an index past the end of the
    // hits.
    const std::size_t current = find.current && *find.current < find.hits.size() ? *find.current + 1 : 0;
    return fmt::format("{} of {}{}", current, find.hits.size(), missing ? "+" : "");
}

}  // namespace qw::ui::canvas
