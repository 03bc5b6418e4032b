// The Pages side panel: one frame of its body on a 5,000-page document, at the top and scrolled
// to the middle, with every thumbnail it shows already in.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "app/panel_router.hpp"
#include "core/app.hpp"
#include "shell/document_panels.hpp"
#include "widgets/icons.hpp"
#include "widgets/registry.hpp"
#include "shell/side_panel.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw::ui;

// The argument: the scroll position as a fraction of the list, in hundredths.
void BM_PagesPanelFrame5000Pages(benchmark::State& state) {
    ImGuiContext* context = qw::ui::bench::create_context();
    ImGuiIO& io = ImGui::GetIO();
    theme::apply(false);
    qw::ui::bench::NumberedTextures sink;
    icons::set_texture_sink(&sink);
    {
        App app;
        if (!app.open_bytes("many.pdf", std::nullopt, qw::testing::shared(qw::testing::PdfBuilder::letter_pages(5000).build()))) {
            state.SkipWithError("the document did not open");
            return;
        }
        DocView& tab = app.tabs[0];
        const qw::engine::OpenDocument& doc = *app.session.find(tab.doc);
        panels::SidePanelInputs in;
        in.panel = SidePanel::Pages;
        in.doc = &doc;
        in.view = &tab;
        in.comparison = &app.tools.compare.result;
        const float fraction = static_cast<float>(state.range(0)) / 100.0f;
        auto frame = [&] {
            io.DeltaTime = 1.0f / 60;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos({1080, 0});
            ImGui::SetNextWindowSize({360, 920});
            widgets::begin_window("right_panel", nullptr, ImGuiWindowFlags_NoDecoration);
            PanelRequests requests;
            panels::side_panel(in, requests, side_panel_contents);
            widgets::end_window();
            ImGui::Render();
        };
        frame();
        frame();
        // Scroll the body once its height is known, then put in every thumbnail the panel asks for.
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->ParentWindow && std::string_view(window->Name).find("side_panel_body") != std::string_view::npos)
                window->Scroll.y = fraction * window->ScrollMax.y;
        frame();
        frame();
        for (std::uint64_t p = tab.thumbnail_range->first; p < tab.thumbnail_range->second; ++p)
            tab.thumbnails[p] = Texture(icons::make_texture(1, 1, std::span<const std::uint8_t>{}), 1, 1);
        frame();
        for (auto _ : state) frame();
        state.counters["rows_drawn"] = static_cast<double>(tab.thumbnail_range->second - tab.thumbnail_range->first);
        state.counters["first_row"] = static_cast<double>(tab.thumbnail_range->first);
    }
    icons::set_texture_sink(nullptr);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_PagesPanelFrame5000Pages)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
