// The tab view's find, page steps and zoom to a rectangle: what the canvas, the find bar and the
// keys ask of a view.
#include "core/doc_view.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"

namespace qw::ui {

// Keeps a tab's search and its position together: find results live in one optional find state,
// and without it the search methods do nothing. start_search searches the page text already
// stored, search_page adds one page at a time later, and both hand over to choose_hit, which
// settles the current hit and scrolls to it through reveal_page. Hits stay sorted by page and
// start, since the current hit is an index into them and the choice depends on that order. Page
// steps and rectangle zoom don't touch the find state.
bool DocView::needs_page_text(std::uint64_t page) const {
    return !page_text.contains(page) && !text_unavailable.contains(page);
}

// No upper bound is applied here, so go_to_page can receive an index past the last page; backward
// steps stop at 0.
void DocView::step_page(bool forward) {
    const std::uint64_t c = current_page;
    std::uint64_t target = c;
    if (layout != PageLayout::TwoUp) {
        target = forward ? c + 1 : (c > 0 ? c - 1 : 0);
    } else if (!cover_page) {
        // Spreads begin on even pages: from page 5 the spread is 4, so the step goes to 6 or to 2.
        const std::uint64_t even = c & ~std::uint64_t{1};
        target = forward ? even + 2 : (even >= 2 ? even - 2 : 0);
    } else {
        // Page 0 stands alone and spreads begin on odd pages: page 4 belongs to spread 3, so the
        // step goes to 5 or to 1. From spread 1 the way back is page 0.
        const std::uint64_t s = c == 0 ? 0 : (c % 2 == 1 ? c : c - 1);
        target = forward ? (c == 0 ? 1 : s + 2) : (s >= 2 ? s - 2 : 0);
    }
    go_to_page(target);
}

void DocView::reveal_page(std::uint64_t page) {
    float offset = 0;
    // The current hit supplies the offset, so a caller sets find->current before calling and
    // passes that hit's page. If its text or height isn't there, the scroll goes to offset 0.
    if (find && find->current && *find->current < find->hits.size() && page < page_heights.size()) {
        const FindHit& hit = find->hits[*find->current];
        const auto it = page_text.find(hit.page);
        if (it != page_text.end() && it->second && hit.start < it->second->characters.size()) {
            const float y1 = it->second->characters[hit.start].y1;
            // Leaves 60 units before the hit: y1 of 360 on a page 800 high gives 0.375. A y1 below
            // 60 clamps to 0, and a zero height, which isn't finite, gives 0 too.
            const float r = (y1 - 60.0f) / page_heights[page];
            offset = std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
        }
    }
    scroll_request = ScrollRequest{page, offset};
    current_page = page;
}

void DocView::zoom_to_rect(const ScreenRect& r) {
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    const VisiblePage* hit = nullptr;
    for (const VisiblePage& v : visible_pages)
        if (cx >= v.rect.x0 && cx <= v.rect.x1 && cy >= v.rect.y0 && cy <= v.rect.y1) {
            hit = &v;
            break;
        }
    // A rectangle centred between pages changes nothing, neither fit nor zoom.
    if (!hit) return;
    auto relative = [](float at, float lo, float hi) {
        // A page rectangle without width or height divides by zero; the result is then 0 rather
        // than infinity or NaN.
        const float f = (at - lo) / (hi - lo);
        return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    };
    const float vw = viewport.x1 - viewport.x0, vh = viewport.y1 - viewport.y0;
    fit = Fit::None;
    // Pins the page point under the rectangle's centre to the middle of the viewport.
    anchor_request = AnchorRequest{hit->page, relative(cx, hit->rect.x0, hit->rect.x1),
                                   relative(cy, hit->rect.y0, hit->rect.y1), vw / 2, vh / 2};
    // The smaller ratio wins so the whole rectangle fits: 200 by 100 in a 1000 by 800 viewport
    // gives 5 and 8, so zoom grows five times. The floor of 1 keeps an empty side from dividing by
    // zero.
    const float a = vw / std::max(r.x1 - r.x0, 1.0f), b = vh / std::max(r.y1 - r.y0, 1.0f);
    // NaN is sorted out first, because std::min compares with it and could return it.
    float ratio = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
    if (std::isnan(ratio)) ratio = 1;
    zoom = std::clamp(ratio * zoom, kMinZoom, kMaxZoom);
}

void DocView::marquee_zoom(const ScreenRect& r) {
    // Under 6 in either direction counts as a click, even a drag of 200 by 4, and zooms by half
    // again around its middle. The corners must come ordered, since a negative size would land
    // here too.
    if (r.x1 - r.x0 < 6 || r.y1 - r.y0 < 6) {
        set_zoom(std::min(zoom * 1.5f, kMaxZoom), {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
        return;
    }
    zoom_to_rect(r);
}

void DocView::open_find() {
    // An open find keeps its query and hits; just the focus is asked for again.
    if (!find) find.emplace();
    find->focus_request = true;
}

void DocView::close_find() { find.reset(); }

namespace {

bool hit_before(const FindHit& a, const FindHit& b) { return std::tie(a.page, a.start) < std::tie(b.page, b.start); }

// Appends unsorted and without looking for duplicates, so callers clear the old hits before and
// sort after.
void add_hits(FindState& find, std::uint64_t page, const render::PageText& text) {
    for (const render::CharRange& m : text.find(find.searched_query, find.match_case, find.whole_words))
        find.hits.push_back({page, static_cast<std::size_t>(m.start), static_cast<std::size_t>(m.end)});
}

}  // namespace

// The first hit at or after the page the search started from becomes current, and stays chosen
// once every page between is searched; the first hit of all only once every page is searched.
void DocView::choose_hit() {
    // from_page marks a choice still open; once it is reset, hits arriving later no longer move
    // the current one.
    if (!find || !find->from_page) return;
    const std::uint64_t from = *find->from_page;
    // Covers first up to but not including last. A page whose text is unavailable counts as
    // searched, or the choice could never end.
    const auto searched = [&](std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t p = first; p < last; ++p)
            if (needs_page_text(p)) return false;
        return true;
    };
    const auto at = std::ranges::find_if(find->hits, [&](const FindHit& h) { return h.page >= from; });
    std::size_t chosen = 0;
    if (at != find->hits.end()) {
        chosen = static_cast<std::size_t>(at - find->hits.begin());
        // With a start at page 5 and a hit on 9, a page 7 still without text keeps the choice
        // open: 9 is shown for now, and a hit on 7 would replace it.
        if (searched(from, at->page)) find->from_page.reset();
    } else {
        if (!searched(0, page_count)) return;
        find->from_page.reset();
        if (find->hits.empty()) return;
    }
    // The same hit again must not scroll the view back to it.
    if (find->current == chosen) return;
    find->current = chosen;
    reveal_page(find->hits[chosen].page);
}

void DocView::search_page(std::uint64_t page) {
    if (!find) return;
    const auto it = page_text.find(page);
    if (it == page_text.end() || !it->second || cos::trim_white_space(find->searched_query).empty()) return;
    // Remembered by value, because adding or removing hits on earlier pages shifts the indexes.
    std::optional<FindHit> remembered;
    if (find->current && *find->current < find->hits.size()) remembered = find->hits[*find->current];
    // Searching a page again replaces its hits instead of doubling them.
    std::erase_if(find->hits, [&](const FindHit& h) { return h.page == page; });
    add_hits(*find, page, *it->second);
    std::ranges::stable_sort(find->hits, hit_before);
    find->current.reset();
    if (remembered)
        if (const auto same = std::ranges::find(find->hits, *remembered); same != find->hits.end())
            find->current = static_cast<std::size_t>(same - find->hits.begin());
    // The current hit is gone or there was none: a new choice starts from the page now in view.
    if (!find->current && !find->from_page && !find->hits.empty()) find->from_page = current_page;
    choose_hit();
}

void DocView::start_search() {
    if (!find) return;
    // Pages searched later use this copy, so typing on in the query doesn't mix two searches.
    find->searched_query = find->query;
    find->hits.clear();
    find->current.reset();
    find->from_page.reset();
    if (cos::trim_white_space(find->searched_query).empty()) return;
    // Every stored page first, then one choice, so the store's order never picks the hit.
    for (const auto& [page, text] : page_text)
        if (text) add_hits(*find, page, *text);
    std::ranges::stable_sort(find->hits, hit_before);
    find->from_page = current_page;
    choose_hit();
}

void DocView::step_hit(bool forward) {
    if (!find || find->hits.empty()) return;
    const std::size_t n = find->hits.size();
    if (!find->current || *find->current >= n) {
        // No hit chosen yet: the first after the view's page, or the last before it.
        const auto after = std::ranges::find_if(find->hits, [&](const FindHit& h) { return h.page >= current_page; });
        // Equals n when no hit lies at or after the page; forward then wraps to the first hit and
        // back takes the last.
        const std::size_t i = static_cast<std::size_t>(after - find->hits.begin());
        find->current = forward ? (i < n ? i : 0) : (i > 0 ? i - 1 : n - 1);
    } else {
        const std::size_t c = *find->current;
        // Adding n first keeps the unsigned value from wrapping: with 3 hits, back from 0 gives 2.
        find->current = forward ? (c + 1) % n : (c + n - 1) % n;
    }
    // A step settles the choice, so choose_hit won't pull the view elsewhere as more pages are
    // searched.
    find->from_page.reset();
    reveal_page(find->hits[*find->current].page);
}

}  // namespace qw::ui
