// The page canvas: one frame of a 2,000-page document whose images have all arrived, far out and
// far in, and the layout alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "widgets/icons.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw::ui;

using bench::NumberedTextures;

// Zoom in hundredths: 10 (0.1) or 6400 (64).
void BM_CanvasFrame2000Pages(benchmark::State& state) {
    ImGuiContext* context = bench::create_context();
    ImGuiIO& io = ImGui::GetIO();
    NumberedTextures sink;
    icons::set_texture_sink(&sink);
    {
        // The inner scope ends the app, with the tab and the textures it holds, while the sink and
        // the toolkit context still exist; both are taken down only after it.
        App app;
        if (!app.open_bytes("many.pdf", std::nullopt, qw::testing::shared(qw::testing::PdfBuilder::letter_pages(2000).build()))) {
            state.SkipWithError("the document did not open");
            return;
        }
        DocView& tab = app.tabs[0];
        tab.zoom = static_cast<float>(state.range(0)) / 100.0f;
        tab.fit = Fit::None;
        const float scale = canvas::render_scale(tab.zoom, 1);
        // The key that marks each page image as rendered for this scale, so it must come from the
        // same page size and scale as the tiles below.
        const std::uint64_t key = canvas::image_choice({612, 792}, scale, canvas::render_key(scale)).key;
        // Every page image and every tile of the current page in already.
        for (std::uint64_t p = 0; p < 2000; ++p) tab.textures[p] = RenderedTexture{Texture(icons::make_texture(1, 1, std::span<const std::uint8_t>{}), 1, 1), key};
        // The rectangle {0, 0, 1, 1} spans the whole page, so the list holds every tile of page 0
        // and not just those in view. Tiles carry render_key(scale) itself, while page images
        // carry the key image_choice picked, which need not be the same.
        for (const canvas::Tile& t : canvas::visible_tiles({612, 792}, scale, {0, 0, 1, 1}))
            tab.tiles[{0, t.column, t.row}] = RenderedTexture{Texture(icons::make_texture(1, 1, std::span<const std::uint8_t>{}), 1, 1), canvas::render_key(scale)};
        auto frame = [&] {
            // No platform backend runs here, so the time step is set by hand; ImGui needs a
            // positive one for each frame after the first.
            io.DeltaTime = 1.0f / 60;
            ImGui::NewFrame();
            // Position and size apply to the next window begun, so both calls must stay ahead of
            // begin_window.
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize(io.DisplaySize);
            widgets::begin_window("Canvas", nullptr, ImGuiWindowFlags_NoDecoration);
            canvas::draw_pages(app, 0, {0, 0, 1440, 920});
            widgets::end_window();
            ImGui::Render();
        };
        // One frame outside the timing, so that first-frame set-up of the window is not counted in
        // the iterations.
        frame();
        for (auto _ : state) frame();
        state.counters["pages_on_screen"] = static_cast<double>(tab.pages_on_screen.size());
        // Read after the last frame: how many requests the tab has on record although its images
        // were filled in beforehand.
        state.counters["jobs"] = static_cast<double>(tab.submitted_requests.size());
    }
    icons::set_texture_sink(nullptr);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_CanvasFrame2000Pages)->Arg(10)->Arg(6400)->Unit(benchmark::kMicrosecond);

void BM_Layout2000Pages(benchmark::State& state) {
    std::vector<qw::render::PageInfo> pages(2000);
    for (qw::render::PageInfo& p : pages) p.size = {612, 792};
    for (auto _ : state) {
        // Each iteration builds a new layout and frees it again, so allocation is part of the
        // measured time.
        auto layout = canvas::layout_pages(pages, PageLayout::TwoUp, true, 0.1f, 0, 1200, 0);
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_Layout2000Pages)->Unit(benchmark::kMicrosecond);

}  // namespace
