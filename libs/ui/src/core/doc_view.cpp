/*
 * Changes the view state of a document tab between frames: cached images and text, selection, zoom
 * and page position. Invalidation empties the list of submitted jobs, and poll_page_work accepts a
 * result only while its job is still on that list, so work begun before a change cannot refill a
 * cache with old content. Zooming and jumping do not scroll by themselves; they leave a
 * scroll_request or anchor_request behind. Jumps set current_page and page_number_text together,
 * and go_to_page and navigate_history share the two history lists.
 */
#include "core/doc_view.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "quirewell/ui/host.hpp"
#include "widgets/icons.hpp"

namespace qw::ui {

// The names are indexed by the enumerator's number, so their order has to follow the enum; a value
// past the table gives "Unknown" rather than reading outside it.
std::string_view to_string(Fit fit) {
    static constexpr std::array<std::string_view, 4> kNames = {"Width", "Page", "Height", "None"};
    const auto i = static_cast<std::size_t>(fit);
    return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

std::string_view to_string(PageLayout layout) {
    static constexpr std::array<std::string_view, 3> kNames = {"Continuous", "TwoUp", "Single"};
    const auto i = static_cast<std::size_t>(layout);
    return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

// The texture held so far is released before its id is overwritten, since nothing else here would
// remember it. The source is left with id 0, so its destructor does not release the texture that
// now belongs to this object. Self-assignment is skipped, as it would release the texture and then
// keep its id.
Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        icons::release_texture(id_);
        id_ = std::exchange(other.id_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

Texture::~Texture() { icons::release_texture(id_); }

namespace {

std::vector<float> heights_of(std::span<const render::PageInfo> pages) {
    std::vector<float> out;
    out.reserve(pages.size());
    for (const render::PageInfo& p : pages) out.push_back(p.size[1]);
    return out;
}

}  // namespace

DocView::DocView(engine::DocId id, std::span<const render::PageInfo> pages)
    : doc(id), page_count(pages.size()), page_heights(heights_of(pages)) {}

// The page's texture and thumbnail are only marked stale, so there is still an image to show until
// a new one arrives, while tiles, text and errors are dropped at once.
void DocView::invalidate_page(std::uint64_t page) {
    if (auto it = textures.find(page); it != textures.end()) it->second.key = kStaleRenderKey;
    if (thumbnails.contains(page)) stale_thumbnails.insert(page);
    std::erase_if(tiles, [&](const auto& entry) { return std::get<0>(entry.first) == page; });
    page_text.erase(page);
    text_unavailable.erase(page);
    page_error_texts.erase(page);
    // Clears the jobs of every page, not just this one: results still on their way for other pages
    // are then discarded by poll_page_work as well.
    submitted_requests.clear();
    if (text_selection && text_selection->page == page) text_selection.reset();
    if (find) {
        std::erase_if(find->hits, [&](const FindHit& h) { return h.page == page; });
        // The current hit is an index into hits, so erasing entries may leave it pointing at a
        // different hit or past the end.
        find->current.reset();
    }
}

void DocView::invalidate_pages() {
    for (auto& [page, entry] : textures) entry.key = kStaleRenderKey;
    for (const auto& [page, texture] : thumbnails) stale_thumbnails.insert(page);
    tiles.clear();
    page_text.clear();
    text_unavailable.clear();
    page_error_texts.clear();
    render_waits.clear();
    submitted_requests.clear();
    text_selection.reset();
    if (find) {
        find->hits.clear();
        find->current.reset();
    }
}

// Text jobs stay listed so that their results are still accepted when they arrive; image results
// for the dropped jobs no longer match and are skipped. With jobs {text 3, image 3} the list
// becomes {text 3} and the result is true; with text jobs alone it is left as it was and the
// result is false.
bool DocView::drop_images() {
    std::vector<render::PageJob> text_only;
    for (const render::PageJob& job : submitted_requests)
        if (job.kind == render::JobKind::Text) text_only.push_back(job);
    const bool changed = text_only.size() != submitted_requests.size();
    textures.clear();
    tiles.clear();
    thumbnails.clear();
    stale_thumbnails.clear();
    render_waits.clear();
    if (changed) submitted_requests = std::move(text_only);
    return changed;
}

void DocView::reload_layout(std::span<const render::PageInfo> pages) {
    invalidate_pages();
    page_count = pages.size();
    page_heights = heights_of(pages);
    // An empty document gives 0 instead of letting the subtraction wrap round, so the current page
    // becomes 0 and the page box reads "1".
    const std::uint64_t last = page_count == 0 ? 0 : page_count - 1;
    current_page = std::min(current_page, last);
    page_number_text = std::to_string(current_page + 1);
    std::erase_if(selected_pages, [&](std::uint64_t p) { return p > last; });
    if (selection_anchor && *selection_anchor > last) selection_anchor.reset();
    scroll_request.reset();
    anchor_request.reset();
    flash.reset();
}

std::vector<std::pair<std::uint64_t, std::string>> DocView::page_errors() const {
    // The map is ordered by page already.
    return {page_error_texts.begin(), page_error_texts.end()};
}

// The set does the sorting and removes duplicates: {7, 2, 2, 90} in a document of 10 pages selects
// {2, 7} and makes 2 current. If nothing valid is left, the selection is emptied and the current
// page stays.
void DocView::select_pages(std::span<const std::uint64_t> pages) {
    std::set<std::uint64_t> chosen;
    for (std::uint64_t p : pages)
        if (p < page_count) chosen.insert(p);
    selected_pages = std::move(chosen);
    if (!selected_pages.empty()) current_page = *selected_pages.begin();
}

std::optional<std::string> DocView::selected_text() const {
    if (!text_selection) return std::nullopt;
    const auto it = page_text.find(text_selection->page);
    if (it == page_text.end() || !it->second) return std::nullopt;
    const std::size_t first = std::min(text_selection->anchor, text_selection->cursor);
    const std::size_t last = std::max(text_selection->anchor, text_selection->cursor);
    // Both ends of the selection are inclusive while range_text takes an exclusive end, so anchor
    // 7 and cursor 3 ask for 3 to 8. The largest index is refused because adding one would wrap to
    // 0.
    if (last == std::numeric_limits<std::size_t>::max()) return std::nullopt;
    std::string text = it->second->range_text(first, last + 1);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<PageQuads> DocView::selection_rects(std::span<const render::PageInfo> pages) const {
    if (!text_selection || text_selection->page >= pages.size()) return std::nullopt;
    const auto it = page_text.find(text_selection->page);
    if (it == page_text.end() || !it->second) return std::nullopt;
    const std::size_t first = std::min(text_selection->anchor, text_selection->cursor);
    const std::size_t last = std::max(text_selection->anchor, text_selection->cursor);
    // A start past the text ends here, which also guarantees that size() is at least 1 for the
    // subtraction below. An end past the text is cut back: 4 to 20 in a text of 10 characters
    // covers 4 up to, not including, 10.
    if (first >= it->second->size()) return std::nullopt;
    const std::vector<render::Rect> rects = it->second->range_rects(first, std::min(last, it->second->size() - 1) + 1);
    if (rects.empty()) return std::nullopt;
    const render::PageInfo& info = pages[text_selection->page];
    PageQuads out{text_selection->page, {}};
    for (const render::Rect& r : rects)
        out.quads.push_back(render::view_rect_to_quad({info.box[0], info.box[1], info.box[2], info.box[3]},
                                                      info.size[0], info.size[1], info.rotation, r));
    return out;
}

// Takes results until none is waiting. Each accepted one removes its job from the list and goes
// either to the text caches, where an open search continues with it, or to the image caches.
void DocView::poll_page_work(Context& context, const engine::OpenDocument& document) {
    if (submitted_requests.empty()) return;
    bool arrived = false;
    while (std::optional<render::PageTextResult> result = document.render_handle().poll()) {
        const auto it = std::find(submitted_requests.begin(), submitted_requests.end(), result->job);
        if (it == submitted_requests.end()) continue;  // asked for before the caches were dropped
        submitted_requests.erase(it);
        arrived = true;
        const render::PageJob& job = result->job;
        const std::uint64_t page = job.page_index;
        if (job.kind == render::JobKind::Text) {
            if (result->error || !result->text) {
                text_unavailable.insert(page);
            } else {
                page_text[page] = std::move(result->text);
                text_unavailable.erase(page);
                search_page(page);
            }
            if (find) choose_hit();  // a page without text may complete the search
            continue;
        }
        render_waits.erase(page);
        if (result->error) {
            // The page's earlier texture or tile is left in place; only the error text is
            // recorded, and the next successful render of the page removes it.
            page_error_texts[page] = result->error->message;
            continue;
        }
        page_error_texts.erase(page);
        const int w = static_cast<int>(result->width), h = static_cast<int>(result->height);
        // The job's request value is stored as the image's key, replacing a stale key left by an
        // invalidation.
        RenderedTexture made{Texture(icons::create_texture(w, h, result->pixels), w, h), job.request};
        if (job.region_flag != 0)
            tiles[{page, job.region_x, job.region_y}] = std::move(made);
        else
            textures[page] = std::move(made);
    }
    if (arrived) context.request_repaint();
}

std::optional<float> zoom_step(float zoom, bool up) {
    if (up) {
        const float s = zoom * 1.01f;
        if (s >= kZoomSteps.back()) return std::nullopt;
        return *std::ranges::upper_bound(kZoomSteps, s);
    }
    const float s = zoom * 0.99f;
    if (s <= kZoomSteps.front()) return std::nullopt;
    return *std::prev(std::ranges::lower_bound(kZoomSteps, s));
}

void DocView::step_zoom(bool up) {
    if (const auto next = zoom_step(zoom, up)) zoom_at_centre(*next);
}

void DocView::set_zoom(float z, std::array<float, 2> anchor) {
    // A zoom that is not a number, infinite or not above zero would never show: the view stays.
    if (!std::isfinite(z) || z <= 0) return;
    const float clamped = std::clamp(z, kMinZoom, kMaxZoom);
    // Widens each page's rectangle on all sides, so an anchor in the narrow gap beside a page
    // still holds on to that page; the first match wins.
    constexpr float kReach = 14.0f;
    const VisiblePage* hit = nullptr;
    for (const VisiblePage& v : visible_pages) {
        if (anchor[0] >= v.rect.x0 - kReach && anchor[0] <= v.rect.x1 + kReach && anchor[1] >= v.rect.y0 - kReach &&
            anchor[1] <= v.rect.y1 + kReach) {
            hit = &v;
            break;
        }
    }
    zoom = clamped;
    fit = Fit::None;
    if (!hit) {
        scroll_request = ScrollRequest{current_page, 0.0f};
        return;
    }
    // Gives the anchor's position as a fraction of the page, clamped to its edges: 150 on a page
    // from 100 to 300 is 0.25. A rectangle without extent divides by zero, and the result then
    // becomes 0.
    auto relative = [](float at, float lo, float hi) {
        const float r = (at - lo) / (hi - lo);
        return std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
    };
    anchor_request = AnchorRequest{hit->page,
                                   relative(anchor[0], hit->rect.x0, hit->rect.x1),
                                   relative(anchor[1], hit->rect.y0, hit->rect.y1),
                                   anchor[0] - viewport.x0,
                                   anchor[1] - viewport.y0};
}

void DocView::zoom_at_centre(float z) {
    set_zoom(z, {(viewport.x0 + viewport.x1) / 2, (viewport.y0 + viewport.y1) / 2});
}

// Does not go through go_to_page, which would record a new jump and clear the forward list. On
// page 8 with back history {2, 5}, going back shows 5, leaves {2} and puts 8 on the forward list.
bool DocView::navigate_history(bool forward) {
    std::vector<std::uint64_t>& source = forward ? forward_history : back_history;
    std::vector<std::uint64_t>& other = forward ? back_history : forward_history;
    if (source.empty()) return false;
    std::uint64_t destination = source.back();
    source.pop_back();
    other.push_back(current_page);
    // reload_layout leaves the history lists alone, so an entry may lie past the end of a document
    // that has become shorter.
    destination = page_count == 0 ? 0 : std::min(destination, page_count - 1);
    scroll_request = ScrollRequest{destination, 0.0f};
    current_page = destination;
    page_number_text = std::to_string(destination + 1);
    return true;
}

// Labels come before numbers: if the fifth page is labelled "1", typing 1 goes there and not to
// the first page. Among equal labels the first wins, and empty labels are passed over.
bool DocView::go_to_page_text(std::string_view typed, std::span<const std::string> labels) {
    const std::string text = cos::trim_white_space(typed);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    auto same = [&](std::string_view label) {
        return !label.empty() && std::ranges::equal(label, text, {}, lower, lower);
    };
    if (const auto it = std::ranges::find_if(labels, same); it != labels.end()) {
        const auto page = static_cast<std::uint64_t>(it - labels.begin());
        if (page >= page_count) return false;
        go_to_page(page);
        return true;
    }
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return false;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Rejects a number too large for 64 bits, which from_chars reports as an error.
    if (error != std::errc{} || end != digits.data() + digits.size()) return false;
    if (number == 0 || number - 1 >= page_count) return false;
    go_to_page(number - 1);
    return true;
}

// The result may lie past the last page; go_to_page clamps such a target. Without a cover page the
// spreads start at even indexes, so page 5 belongs to 4–5 and steps to 6 or 2. With a cover page,
// page 4 belongs to 3–4 and steps to 5 or 1.
std::uint64_t DocView::step_target(bool forward) const {
    const std::uint64_t p = current_page;
    if (layout != PageLayout::TwoUp) return forward ? p + 1 : (p == 0 ? 0 : p - 1);
    if (!cover_page) {
        const std::uint64_t even = p - p % 2;
        return forward ? even + 2 : (even >= 2 ? even - 2 : 0);
    }
    // With a cover page the spreads are 0, 1–2, 3–4, …
    const std::uint64_t first = p == 0 ? 0 : (p % 2 == 1 ? p : p - 1);
    if (forward) return p == 0 ? 1 : first + 2;
    return first >= 2 ? first - 2 : 0;
}

FieldRef DocView::remove_selected_field(std::size_t index) {
    if (index >= selected_fields.size()) throw std::out_of_range("remove_selected_field: index past the end");
    FieldRef removed = std::move(selected_fields[index]);
    selected_fields.erase(selected_fields.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

// Two widgets of one field share its name, so the name is deleted once: a selected A with A and B
// in the list gives a batch for A and B. Both selections are emptied in the process.
std::optional<engine::EditOp> DocView::take_selected_names() {
    if (!selected_field) return std::nullopt;
    std::vector<std::string> names{std::exchange(selected_field, std::nullopt)->name};
    for (const FieldRef& f : std::exchange(selected_fields, {}))
        if (std::ranges::find(names, f.name) == names.end()) names.push_back(f.name);
    if (names.size() == 1) return engine::EditOp{engine::DeleteField{names.front()}};
    engine::Batch batch{fmt::format("Delete {} fields", names.size()), {}};
    for (std::string& name : names) batch.edits.push_back(engine::DeleteField{std::move(name)});
    return engine::EditOp{std::move(batch)};
}

void DocView::go_to_page(std::uint64_t page) {
    const std::uint64_t target = page_count == 0 ? 0 : std::min(page, page_count - 1);
    // Compared after clamping, so a jump that ends on the current page leaves both history lists
    // as they are but still asks to scroll to its top. A real jump drops the forward list, and
    // past kMaxBackHistory the oldest entry goes.
    if (target != current_page) {
        if (back_history.empty() || back_history.back() != current_page) {
            back_history.push_back(current_page);
            if (back_history.size() > kMaxBackHistory) back_history.erase(back_history.begin());
        }
        forward_history.clear();
    }
    scroll_request = ScrollRequest{target, 0.0f};
    current_page = target;
    page_number_text = std::to_string(target + 1);
}

}  // namespace qw::ui
