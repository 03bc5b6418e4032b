// One headless canvas frame of a page with 1,000 form-field widgets, filling (the pointer over a
// widget) and preparing (every box drawn with its name); and the atlas rebuild a new text size
// costs, against one without it.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "widgets/sized_fonts.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw;

ImGuiContext* headless_context() {
    ImGuiContext* context = qw::ui::bench::create_context();
    ui::theme::apply(false);
    return context;
}

// A letter page holding a grid of 25 × 40 text fields.
bool open_form(ui::App& app) {
    if (!app.open_bytes("form.pdf", std::nullopt, testing::shared(testing::PdfBuilder::letter_pages(1).build())))
        return false;
    // All 1,000 fields go into one batch, so they are applied as a single edit.
    engine::Batch batch{"Add fields", {}};
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 25; ++column) {
            // Boxes of 20 × 15 on a pitch of 24 × 19 leave gaps of 4 points. The last, f999,
            // covers x 586 to 606 and y 761 to 776, inside the 612 × 792 page.
            const double x = 10 + column * 24.0, y = 20 + row * 19.0;
            batch.edits.push_back(engine::AddField{0, {x, y, x + 20, y + 15}, {forms::NewField::Text{}},
                                                   "f" + std::to_string(row * 25 + column)});
        }
    return app.apply_edit(std::move(batch));
}

// Draws one whole canvas frame with the pointer at the given place. The position is set before
// NewFrame, which is where ImGui takes in the mouse for the frame.
void frame(ui::App& app, ImVec2 mouse) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1440, 920});
    ui::widgets::begin_window("Canvas", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::canvas::draw_pages(app, 0, {0, 0, 1440, 920});
    ui::widgets::end_window();
    ImGui::Render();
}

void BM_FormFrame(benchmark::State& state, bool preparing) {
    ImGuiContext* context = headless_context();
    {
        ui::App app;
        if (!open_form(app)) {
            // A failed set-up goes through this branch and does not return, so the context is
            // still destroyed at the end.
            state.SkipWithError("the form was not made");
        } else {
            if (preparing) app.shell.tools_page = ui::ToolsPage{"form"};
            app.tabs[0].fit = ui::Fit::Page;
            // Untimed frames with the pointer off the canvas. They must come before the page's
            // place on screen is read below.
            frame(app, {-1, -1});
            frame(app, {-1, -1});
            // Over the last widget in field order, so the hit test walks them all.
            const ui::PageOnScreen page = app.tabs[0].pages_on_screen.at(0);
            // Screen units per page point in each direction, taken from the rectangle the page was
            // actually drawn in.
            const float sx = (page.rect.x1 - page.rect.x0) / 612, sy = (page.rect.y1 - page.rect.y0) / 792;
            // The page point (590, 768), which is inside the last field. Page y runs upwards from
            // the bottom edge and screen y downwards, hence the subtraction from y1.
            const ImVec2 mouse{page.rect.x0 + 590 * sx, page.rect.y1 - 768 * sy};
            for (auto _ : state) frame(app, mouse);
            state.counters["widgets"] = static_cast<double>(app.session.find(app.tabs[0].doc)->fields()->size());
        }
    }
    ImGui::DestroyContext(context);
}
BENCHMARK_CAPTURE(BM_FormFrame, filling, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FormFrame, preparation, true)->Unit(benchmark::kMicrosecond);

// Times a full font installation and atlas build with the given number of extra text sizes
// registered.
void BM_AtlasRebuild(benchmark::State& state, int sizes) {
    ImGuiContext* context = headless_context();
    // Registered sizes outlive a single run, so they are cleared here and again at the end;
    // otherwise one case would add to the atlas of the next.
    ui::sized_fonts::reset_sized_fonts();
    // Sizes go up by half a point: one gives 48, eight give 48 to 51.5. They are registered before
    // the loop, so the timed part is the rebuild.
    for (int i = 0; i < sizes; ++i) ui::sized_fonts::sized_font(48.0f + 0.5f * i);
    ImGuiIO& io = ImGui::GetIO();
    for (auto _ : state) {
        ui::theme::install_fonts(*io.Fonts);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels makes ImGui build the atlas if it is not built yet, so this call
        // brings the rasterising into the measured time.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        state.counters["atlas_px"] = static_cast<double>(w) * h;
    }
    ui::sized_fonts::reset_sized_fonts();
    ImGui::DestroyContext(context);
}
// With no extra size this is the baseline the next two are compared with.
BENCHMARK_CAPTURE(BM_AtlasRebuild, interface_only, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AtlasRebuild, one_48pt_size, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AtlasRebuild, eight_sizes, 8)->Unit(benchmark::kMillisecond);

}  // namespace
