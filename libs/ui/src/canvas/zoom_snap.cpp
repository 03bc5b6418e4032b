/*
 * Zooms the view so that the printed part of the current page, without its blank margins, fills
 * the width. fit_visible renders the page at a modest size, content_box finds the printed area as
 * fractions of the page, and fit_to_box turns those into a zoom and a scroll anchor on the tab.
 * Since fractions link the steps, the size of the render doesn't affect the units. A blank page,
 * or one not laid out, falls back to fitting the width.
 */
#include "canvas/zoom_snap.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "quirewell/render/document.hpp"
#include "core/app.hpp"

namespace qw::ui::zoom_snap {

// Pixels with alpha under 17 or all three channels at 240 or more count as background. The right
// and bottom edges are exclusive: in an image 100 wide, ink in columns 10 to 89 gives 0.1 and 0.9.
std::optional<std::array<double, 4>> content_box(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return std::nullopt;
    std::uint32_t left = width, right = 0, top = height, bottom = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
            if (p[3] < 17 || (p[0] >= 240 && p[1] >= 240 && p[2] >= 240)) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    if (left >= right) return std::nullopt;
    return std::array<double, 4>{double(left) / width, double(top) / height, double(right) / width,
                                 double(bottom) / height};
}

void fit_to_box(DocView& tab, std::array<double, 4> box) {
    auto [x0, y0, x1, y1] = box;
    // Into the displayed orientation.
    switch (tab.rotation) {
        // At 90 degrees, (0.1, 0.2, 0.5, 0.6) becomes (0.8, 0.1, 0.4, 0.5), and the swaps below
        // put x back in order. The tuple copies the old values before any is overwritten.
        case 90: std::tie(x0, y0, x1, y1) = std::tuple(1 - y0, x0, 1 - y1, x1); break;
        case 180: std::tie(x0, y0, x1, y1) = std::tuple(1 - x0, 1 - y0, 1 - x1, 1 - y1); break;
        case 270: std::tie(x0, y0, x1, y1) = std::tuple(y0, 1 - x0, y1, 1 - x1); break;
        default: break;
    }
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const auto laid_out = std::ranges::find(tab.visible_pages, tab.current_page, &VisiblePage::page);
    if (laid_out == tab.visible_pages.end()) {
        tab.fit = Fit::Width;
        return;
    }
    const double w = std::max(x1 - x0, 0.01);
    const double page_width = double(laid_out->rect.x1) - laid_out->rect.x0;
    const double view = tab.viewport.empty() ? tab.viewport_size[0] : double(tab.viewport.x1) - tab.viewport.x0;
    // The content fills the width right of the annotation tool bar, so that the bar covers none of it.
    const double reach = std::max(double(tab.annotation_bar_reach), 0.0);
    const double view_width = std::max(view - 32 - reach, 50.0);
    // page_width already includes the current zoom, hence the last factor. With 968 available, a
    // page 600 wide at zoom 1 and content over 0.8 of it, the zoom is 968 / 480, about 2.02.
    const double zoom = view_width / std::max(page_width * w, 1.0) * tab.zoom;
    tab.zoom = static_cast<float>(std::clamp(zoom, double(kMinZoom), double(kMaxZoom)));
    tab.fit = Fit::None;
    tab.anchor_request = AnchorRequest{tab.current_page, static_cast<float>(std::clamp(x0, 0.0, 1.0)),
                                       static_cast<float>(std::clamp(y0, 0.0, 1.0)), static_cast<float>(16 + reach),
                                       28};
}

// Returns an error message, or nothing on success; a blank page counts as success.
std::optional<std::string> fit_visible(App& app, std::size_t index) {
    if (index >= app.tabs.size()) return "no document";
    DocView& tab = app.tabs[index];
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    if (!doc) return "no document";
    render::TextDocument handle = doc->default_render_handle();
    const auto& pages = doc->pages();
    const double size = tab.current_page < pages.size()
                            ? std::max(pages[tab.current_page].size[0], pages[tab.current_page].size[1])
                            : 792.0;
    render::PageJob job;
    job.page_index = tab.current_page;
    job.kind = render::JobKind::Render;
    // Aims for 800 pixels on the longer side, within a scale of 0.1 to 4: a side of 1600 gives
    // 0.5, and one of 100 is held at 4.
    job.scale = static_cast<float>(std::clamp(800.0 / std::max(size, 1e-6), 0.1, 4.0));
    const render::PageTextResult rendered = handle.page_text(job);
    if (rendered.error) return rendered.error->message;
    const auto box = content_box(rendered.pixels, rendered.width, rendered.height);
    if (!box) {
        tab.fit = Fit::Width;
        return std::nullopt;
    }
    fit_to_box(tab, *box);
    return std::nullopt;
}

}  // namespace qw::ui::zoom_snap
