// The desktop library: the font atlas, a frame of many widgets with the registry on and off, and
// the icons rasterised.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "quirewell/render/svg.hpp"
#include "widgets/icons.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace {

using namespace qw::ui;

// Each iteration has its own context, and with it a new atlas, so no fonts or pixels carry over
// from the one before. The pixels belong to the atlas and must be used before DestroyContext.
void BM_AtlasBuild(benchmark::State& state) {
    int w = 0, h = 0;
    for (auto _ : state) {
        ImGuiContext* context = ImGui::CreateContext();
        theme::install_fonts(*ImGui::GetIO().Fonts);
        unsigned char* pixels = nullptr;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        benchmark::DoNotOptimize(pixels);
        ImGui::DestroyContext(context);
    }
    state.counters["texture_width"] = w;
    state.counters["texture_height"] = h;
}
BENCHMARK(BM_AtlasBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// 2,000 buttons in one window, with the registry recording (1) or not (0).
void BM_Frame2000Widgets(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing its settings file, so window state saved by another run
    // cannot change the layout.
    io.IniFilename = nullptr;
    io.DisplaySize = {2400, 3600};  // every widget on screen, so none is clipped away
    // With 16-bit indices a draw call reaches 65,536 vertices at most; this flag lets ImGui go
    // past that in one window by using vertex offsets.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the OpenGL 3 renderer declares
    theme::install_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Called for its effect: it builds the atlas before the first NewFrame, so that the cost stays
    // out of the loop.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    Registry registry;
    registry.set_enabled(state.range(0) != 0);
    set_registry(&registry);
    // The longest label, "Button 1999", takes 12 bytes with its terminator. The labels differ
    // because ImGui derives widget IDs from them.
    char labels[2000][16];
    for (int i = 0; i < 2000; ++i) std::snprintf(labels[i], sizeof labels[i], "Button %d", i);
    for (auto _ : state) {
        // No platform backend runs here to set the time step, so each frame gets a fixed one.
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        registry.begin_frame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        widgets::begin_window("Many", nullptr, ImGuiWindowFlags_NoDecoration);
        for (int i = 0; i < 2000; ++i) {
            // Starts a new row at every multiple of 20, which gives 100 rows of 20 buttons.
            if (i % 20 != 0) ImGui::SameLine();
            widgets::dialog_button(labels[i], i % 7 == 0);
        }
        widgets::end_window();
        registry.end_frame();
        ImGui::Render();
    }
    state.counters["nodes"] = static_cast<double>(registry.nodes().size());
    // The registry is a local variable, so it is detached before it goes out of scope; otherwise
    // the library would keep a dangling pointer.
    set_registry(nullptr);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_Frame2000Widgets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AllIconsAt16(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [name, svg] : icons::icon_map()) {
            auto image = qw::render::rasterize_svg(
                std::span(reinterpret_cast<const std::uint8_t*>(svg->data()), svg->size()), 16);
            benchmark::DoNotOptimize(image);
        }
    }
    // An iteration covers the whole set, so its time grows with the number of icons; dividing by
    // this counter gives the time per icon.
    state.counters["icons"] = static_cast<double>(icons::icon_map().size());
}
BENCHMARK(BM_AllIconsAt16)->Unit(benchmark::kMillisecond);

}  // namespace
