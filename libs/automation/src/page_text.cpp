#include "page_text.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quirewell/automation/server.hpp"

namespace qw::automation {

namespace {

float round2(float value) {
    return static_cast<float>(std::round(static_cast<double>(value) * 100.0) / 100.0);
}

}  // namespace

ViewBox view_box(const engine::OpenDocument& document, std::size_t page) {
    if (page >= document.report.pages.size()) return {};
    const render::PageInfo& info = document.report.pages[page];
    return ViewBox{info.box[0], info.box[1], info.box[2], info.box[3], info.size[0], info.size[1], info.rotation};
}

std::array<float, 4> displayed_rect_exact(const ViewBox& view, const Rect4& pdf_box) {
    const float bw = std::max(view.x1 - view.x0, 0.001f);
    const float bh = std::max(view.y1 - view.y0, 0.001f);
    auto map = [&](double px, double py) -> std::array<float, 2> {
        const float fx = (static_cast<float>(px) - view.x0) / bw;
        const float fy = (view.y1 - static_cast<float>(py)) / bh;
        switch (view.rotation) {
            case 90: return {view.width * (1 - fy), view.height * fx};
            case 180: return {view.width * (1 - fx), view.height * (1 - fy)};
            case 270: return {view.width * fy, view.height * (1 - fx)};
            default: return {view.width * fx, view.height * fy};
        }
    };
    const auto a = map(pdf_box[0], pdf_box[1]);
    const auto b = map(pdf_box[2], pdf_box[3]);
    return {std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[0], b[0]), std::fmax(a[1], b[1])};
}

std::array<float, 4> displayed_rect(const ViewBox& view, const Rect4& pdf_box) {
    const auto r = displayed_rect_exact(view, pdf_box);
    return {round2(r[0]), round2(r[1]), round2(r[2]), round2(r[3])};
}

std::vector<std::array<double, 2>> page_sizes(const engine::OpenDocument& document) {
    std::vector<std::array<double, 2>> out;
    out.reserve(document.report.pages.size());
    for (const render::PageInfo& page : document.report.pages) out.push_back({page.size[0], page.size[1]});
    return out;
}

Result<std::vector<SharedPageText>> extract_page_texts(Server& server, engine::DocId id,
                                                       std::span<const std::size_t> pages) {
    auto texts = server.session.page_texts(id, pages);
    if (!texts) return std::unexpected(ToolError::from_engine(texts.error()));
    return std::move(*texts);
}

}  // namespace qw::automation
