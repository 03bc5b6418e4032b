// The tab's side of the canvas: render results taken into its caches, page steps, zoom to a
// rectangle, the view keys and the text search.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/pool.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "quirewell/ui/host.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"

#include <GLFW/glfw3.h>

namespace qw::ui {

namespace {

void warn(const std::string& text) { std::fprintf(stderr, "quirewell_ui::canvas: warning: %s\n", text.c_str()); }

Texture make_texture(const render::PageTextResult& r) {
    return Texture(icons::make_texture(static_cast<int>(r.width), static_cast<int>(r.height), r.pixels),
                   static_cast<int>(r.width), static_cast<int>(r.height));
}

}  // namespace

bool DocView::needs_page_text(std::uint64_t page) const {
    return !page_text.contains(page) && !text_unavailable.contains(page);
}

std::size_t DocView::take_results(const std::function<std::optional<render::PageTextResult>()>& next,
                                  bool one_per_frame) {
    std::size_t taken = 0;
    while (auto result = next()) {
        ++taken;
        render::PageTextResult& r = *result;
        const std::uint64_t page = r.job.page_index;
        if (r.job.kind == render::JobKind::Text) {
            if (r.text) {
                page_text[page] = std::move(r.text);
                text_unavailable.erase(page);
                search_page(page);
            } else {
                warn(fmt::format("page {} text: {}", page + 1, r.error ? r.error->message : std::string()));
                text_unavailable.insert(page);
                choose_hit();
            }
        } else if (r.error) {
            warn(fmt::format("page {}: {}", page + 1, r.error->message));
            page_error_texts[page] = r.error->message;
        } else if (r.width == 0 || r.height == 0 ||
                   r.pixels.size() != std::uint64_t{r.width} * std::uint64_t{r.height} * 4) {
            // Never read past the buffer: a wrong size is the page's error.
            const std::string error = fmt::format("the image of {} × {} pixels came with {} bytes", r.width, r.height,
                                                  r.pixels.size());
            warn(fmt::format("page {}: {}", page + 1, error));
            page_error_texts[page] = error;
        } else if (r.job.region_flag == 1) {
            tiles[{page, r.job.region_x / canvas::kTileSize, r.job.region_y / canvas::kTileSize}] =
                RenderedTexture{make_texture(r), r.job.request};
        } else if (r.job.request & canvas::kThumbnailKey) {
            thumbnails[page] = make_texture(r);
            stale_thumbnails.erase(page);
        } else {
            textures[page] = RenderedTexture{make_texture(r), r.job.request};
            render_waits.erase(page);
        }
        if (one_per_frame) break;
    }
    return taken;
}

void DocView::take_render_results(Context* context, const engine::OpenDocument& doc) {
    render::WorkerPool& pool = doc.render_handle();
    const std::size_t taken = take_results([&] { return pool.poll(); }, pool.is_inline());
    if (taken > 0 && context) context->request_repaint();
}

void DocView::step_page(bool forward) {
    const std::uint64_t c = current_page;
    std::uint64_t target = c;
    if (layout != PageLayout::TwoUp) {
        target = forward ? c + 1 : (c > 0 ? c - 1 : 0);
    } else if (!cover_page) {
        const std::uint64_t even = c & ~std::uint64_t{1};
        target = forward ? even + 2 : (even >= 2 ? even - 2 : 0);
    } else {
        const std::uint64_t s = c == 0 ? 0 : (c % 2 == 1 ? c : c - 1);
        target = forward ? (c == 0 ? 1 : s + 2) : (s >= 2 ? s - 2 : 0);
    }
    App::go_to_page(*this, target);
}

void DocView::reveal_page(std::uint64_t page) {
    float offset = 0;
    if (find && find->current && *find->current < find->hits.size() && page < page_heights.size()) {
        const FindHit& hit = find->hits[*find->current];
        const auto it = page_text.find(hit.page);
        if (it != page_text.end() && it->second && hit.start < it->second->characters.size()) {
            const float y1 = it->second->characters[hit.start].y1;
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
    if (!hit) return;
    auto relative = [](float at, float lo, float hi) {
        const float f = (at - lo) / (hi - lo);
        return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    };
    const float vw = viewport.x1 - viewport.x0, vh = viewport.y1 - viewport.y0;
    fit = Fit::None;
    anchor_request = AnchorRequest{hit->page, relative(cx, hit->rect.x0, hit->rect.x1),
                                   relative(cy, hit->rect.y0, hit->rect.y1), vw / 2, vh / 2};
    const float a = vw / std::max(r.x1 - r.x0, 1.0f), b = vh / std::max(r.y1 - r.y0, 1.0f);
    float ratio = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
    if (std::isnan(ratio)) ratio = 1;
    zoom = std::clamp(ratio * zoom, kMinZoom, kMaxZoom);
}

void DocView::marquee_zoom(const ScreenRect& r) {
    if (r.x1 - r.x0 < 6 || r.y1 - r.y0 < 6) {
        set_zoom(std::min(zoom * 1.5f, kMaxZoom), {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
        return;
    }
    zoom_to_rect(r);
}

void DocView::open_find() {
    if (!find) find.emplace();
    find->focus_request = true;
}

void DocView::close_find() { find.reset(); }

namespace {

bool hit_before(const FindHit& a, const FindHit& b) { return std::tie(a.page, a.start) < std::tie(b.page, b.start); }

void add_hits(FindState& find, std::uint64_t page, const render::PageText& text) {
    for (const render::CharRange& m : text.find(find.searched_query, find.match_case, find.whole_words))
        find.hits.push_back({page, static_cast<std::size_t>(m.start), static_cast<std::size_t>(m.end)});
}

}  // namespace

// The first hit at or after the page the search started from becomes current, and stays chosen
// once every page between is searched; the first hit of all only once every page is searched.
void DocView::choose_hit() {
    if (!find || !find->from_page) return;
    const std::uint64_t from = *find->from_page;
    const auto searched = [&](std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t p = first; p < last; ++p)
            if (needs_page_text(p)) return false;
        return true;
    };
    const auto at = std::ranges::find_if(find->hits, [&](const FindHit& h) { return h.page >= from; });
    std::size_t chosen = 0;
    if (at != find->hits.end()) {
        chosen = static_cast<std::size_t>(at - find->hits.begin());
        if (searched(from, at->page)) find->from_page.reset();
    } else {
        if (!searched(0, page_count)) return;
        find->from_page.reset();
        if (find->hits.empty()) return;
    }
    if (find->current == chosen) return;
    find->current = chosen;
    reveal_page(find->hits[chosen].page);
}

void DocView::search_page(std::uint64_t page) {
    if (!find) return;
    const auto it = page_text.find(page);
    if (it == page_text.end() || !it->second || cos::trim_white_space(find->searched_query).empty()) return;
    std::optional<FindHit> remembered;
    if (find->current && *find->current < find->hits.size()) remembered = find->hits[*find->current];
    std::erase_if(find->hits, [&](const FindHit& h) { return h.page == page; });
    add_hits(*find, page, *it->second);
    std::ranges::stable_sort(find->hits, hit_before);
    find->current.reset();
    if (remembered)
        if (const auto same = std::ranges::find(find->hits, *remembered); same != find->hits.end())
            find->current = static_cast<std::size_t>(same - find->hits.begin());
    if (!find->current && !find->from_page && !find->hits.empty()) find->from_page = current_page;
    choose_hit();
}

void DocView::start_search() {
    if (!find) return;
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
        const std::size_t i = static_cast<std::size_t>(after - find->hits.begin());
        find->current = forward ? (i < n ? i : 0) : (i > 0 ? i - 1 : n - 1);
    } else {
        const std::size_t c = *find->current;
        find->current = forward ? (c + 1) % n : (c + n - 1) % n;
    }
    find->from_page.reset();
    reveal_page(find->hits[*find->current].page);
}

void DocView::handle_zoom_keys(KeyPresses& keys, Context* context, bool organize_grid) {
    auto code = [](std::string_view name) { return key_code(name).value_or(-1); };
    const Modifiers cmd{.ctrl = true, .command = true};
    const Modifiers cmd_shift{.ctrl = true, .shift = true, .command = true};
    const Modifiers none{};

    if (keys.take(code("F"), cmd)) open_find();
    // F3 steps through the hits from the find field too.
    if (find && keys.take(code("F3"), none)) step_hit(true);
    if (find && keys.take(code("F3"), Modifiers{.shift = true})) step_hit(false);
    if (keys.text_focus()) return;

    // Shift and "=" is how the main row types "+": with Command it zooms, as Command and "+" does.
    // The keypad's minus is a key of its own; it turns and zooms as the main row's does.
    const auto minus = [&](Modifiers m) { return keys.take(code("Minus"), m) | keys.take(GLFW_KEY_KP_SUBTRACT, m); };
    const bool turn_up = keys.take(code("Plus"), cmd_shift);
    const bool turn_down = minus(cmd_shift);
    if (turn_up) rotation = static_cast<std::uint16_t>((rotation + 90) % 360);
    if (turn_down) rotation = static_cast<std::uint16_t>((rotation + 270) % 360);
    if (turn_up || turn_down) scroll_request = ScrollRequest{current_page, 0.0f};

    if (keys.take(code("Equal"), cmd) || keys.take(code("Equal"), cmd_shift) || keys.take(code("Plus"), cmd))
        step_zoom(true);
    if (minus(cmd)) step_zoom(false);

    if (keys.take(code("0"), cmd)) {
        fit = Fit::Page;
        scroll_request = ScrollRequest{current_page, 0.0f};
    }
    if (keys.take(code("1"), cmd)) zoom_at_centre(1.0f);
    if (keys.take(code("2"), cmd)) {
        fit = Fit::Width;
        scroll_request = ScrollRequest{current_page, 0.0f};
    }
    if (keys.take(code("G"), cmd)) step_hit(true);
    if (!organize_grid && keys.take(code("A"), cmd)) {
        const auto it = page_text.find(current_page);
        if (it != page_text.end() && it->second && it->second->size() > 0)
            text_selection = TextSelection{current_page, 0, it->second->size() - 1};
    }
    if (keys.take(code("G"), cmd_shift)) step_hit(false);
    if (!organize_grid && keys.take(code("C"), cmd))
        if (const auto text = selected_text(); text && context) context->set_clipboard_text(*text);
    if (!organize_grid && keys.take(code("Escape"), none)) {
        if (text_selection)
            text_selection.reset();
        else if (find)
            close_find();
    }

    if (keys.take(code("Home"), none)) App::go_to_page(*this, 0);
    if (keys.take(code("End"), none)) App::go_to_page(*this, page_count == 0 ? 0 : page_count - 1);
    // In the scrolling layouts the plain keys belong to the scroll area.
    const bool single = layout == PageLayout::Single;
    auto pressed = [&](std::string_view name) {
        return (single && keys.take(code(name), none)) || keys.take(code(name), cmd);
    };
    const bool forward = pressed("ArrowRight") | pressed("PageDown");
    const bool back = pressed("ArrowLeft") | pressed("PageUp");
    if (forward) step_page(true);
    if (back) step_page(false);
    if (!single) {
        // The scroll area's own keys: a screen less a line, or a line.
        const float line = 40.0f, screen = std::max(viewport_size[1] - line, line);
        const Modifiers shift{.shift = true};
        std::array<float, 2> d{};
        if (keys.take(code("PageDown"), none) || keys.take(code("Space"), none)) d[1] += screen;
        if (keys.take(code("PageUp"), none) || keys.take(code("Space"), shift)) d[1] -= screen;
        if (keys.take(code("ArrowDown"), none)) d[1] += line;
        if (keys.take(code("ArrowUp"), none)) d[1] -= line;
        if (keys.take(code("ArrowRight"), none)) d[0] += line;
        if (keys.take(code("ArrowLeft"), none)) d[0] -= line;
        if (d != std::array<float, 2>{}) scroll_by = d;
    }
    if (keys.take(code("OpenBracket"), cmd)) navigate_history(false);
    if (keys.take(code("CloseBracket"), cmd)) navigate_history(true);
}

}  // namespace qw::ui
