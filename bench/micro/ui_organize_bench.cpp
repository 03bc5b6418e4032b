// The organise-pages grid: one frame of a 5,000-page document, one frame of a page dragged over a
// 1,000-page one, and the thumbnails it keeps after scrolling from the first row to the last with
// every asked-for thumbnail arriving.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string_view>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "widgets/icons.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw::ui;

using bench::NumberedTextures;

struct Grid {
    ImGuiContext* context = bench::create_context();
    NumberedTextures sink;
    App app;
    bool opened = false;

    explicit Grid(int pages = 5000) {
        icons::set_texture_sink(&sink);
        opened = app.open_bytes("many.pdf", std::nullopt,
                                qw::testing::shared(qw::testing::PdfBuilder::letter_pages(pages).build()))
                     .has_value();
        if (opened) app.tabs[0].organize = true;
    }
    ~Grid() {
        app.tabs.clear();
        icons::set_texture_sink(nullptr);
        ImGui::DestroyContext(context);
    }
    // One frame, scrolled to `scroll` when given; then every thumbnail asked for arrives.
    void frame(std::optional<float> scroll = std::nullopt) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        widgets::begin_window("Canvas", nullptr, ImGuiWindowFlags_NoDecoration);
        if (scroll)
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string_view(w->Name).find("##organize_grid") != std::string_view::npos) ImGui::SetScrollY(w, *scroll);
        canvas::draw_pages(app, 0, {0, 0, 1440, 920});
        widgets::end_window();
        ImGui::Render();
    }
    void arrive() {
        DocView& tab = app.tabs[0];
        for (const qw::render::PageJob& job : tab.submitted_requests) {
            tab.thumbnails[job.page_index] = Texture(icons::make_texture(1, 1, std::span<const std::uint8_t>{}), 132, 171);
            tab.stale_thumbnails.erase(job.page_index);
        }
    }
};

void BM_OrganiseFrame5000Pages(benchmark::State& state) {
    Grid grid;
    if (!grid.opened) {
        state.SkipWithError("the document did not open");
        return;
    }
    grid.frame();
    grid.arrive();
    grid.frame();
    for (auto _ : state) grid.frame();
    state.counters["jobs"] = static_cast<double>(grid.app.tabs[0].submitted_requests.size());
}
BENCHMARK(BM_OrganiseFrame5000Pages)->Unit(benchmark::kMicrosecond);

// The first page held over the middle of the grid with the button down.
void BM_OrganiseDragFrame1000Pages(benchmark::State& state) {
    Grid grid(1000);
    if (!grid.opened) {
        state.SkipWithError("the document did not open");
        return;
    }
    grid.frame();
    grid.arrive();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {700, 500};
    io.MouseDown[ImGuiMouseButton_Left] = true;
    grid.app.tabs[0].page_drag = std::vector<std::uint64_t>{0};
    grid.frame();
    for (auto _ : state) grid.frame();
    if (!grid.app.tabs[0].page_drag) state.SkipWithError("the drag ended");
}
BENCHMARK(BM_OrganiseDragFrame1000Pages)->Unit(benchmark::kMicrosecond);

// Scrolls by one screen a frame from top to bottom; reports the thumbnails kept and their pixels'
// bytes at the grid's scale (the widest page 132 points wide at one pixel per point).
void BM_OrganiseScrollEndToEnd(benchmark::State& state) {
    Grid grid;
    if (!grid.opened) {
        state.SkipWithError("the document did not open");
        return;
    }
    std::size_t most = 0;
    for (auto _ : state) {
        grid.app.tabs[0].thumbnails.clear();
        grid.frame(0.0f);
        for (float y = 0; y < 5000.0f / 7 * 260 + 1000; y += 860) {
            grid.arrive();
            grid.frame(y);
            most = std::max(most, grid.app.tabs[0].thumbnails.size());
        }
        grid.arrive();
    }
    const double kept = static_cast<double>(grid.app.tabs[0].thumbnails.size());
    const double scale = canvas::thumbnail_scale(grid.app.session.find(grid.app.tabs[0].doc)->pages(), 1);
    const double bytes_each = std::round(612 * scale) * std::round(792 * scale) * 4;
    state.counters["thumbnails_kept"] = kept;
    state.counters["thumbnails_most"] = static_cast<double>(most);
    state.counters["kept_MiB"] = kept * bytes_each / (1024.0 * 1024.0);
}
BENCHMARK(BM_OrganiseScrollEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
