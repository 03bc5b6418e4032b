// The software rasteriser on a typical 1280 × 800 desktop frame: a page image filling the canvas
// at its drawn size (and, apart, scaled), the toolbar's icons and buttons, the side panel's text.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/soft_draw.hpp"
#include "widgets/theme.hpp"

namespace {

namespace soft = qw::ui::soft;

constexpr int kWidth = 1280, kHeight = 800;
constexpr float kToolbar = 44, kPanel = 260, kStatus = 24;

// Premultiplied pixels: a white page with grey lines of "text", or a small round icon.
std::vector<std::uint8_t> page_pixels(int w, int h) {
    // Filling every byte with 255 gives opaque white. The text below changes only the colours, so
    // alpha stays 255 and premultiplying changes nothing.
    std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4, 255);
    // Each line of text is 10 pixels high and starts 18 below the last. Across it, five of every
    // six 7-pixel cells are inked, which makes words of 35 pixels with gaps of 7. Only every other
    // row is inked, so light and dark rows alternate.
    for (int y = 40; y + 10 < h - 40; y += 18)
        for (int x = 50; x < w - 50; ++x)
            if ((x / 7) % 6 != 5)
                for (int k = 0; k < 10; k += 2) {
                    std::uint8_t* p = &rgba[(std::size_t(y + k) * std::size_t(w) + std::size_t(x)) * 4];
                    // The grey lies between 60 and 179 and changes from pixel to pixel: x = 50, k
                    // = 0 gives 60 + 350 % 120 = 170.
                    p[0] = p[1] = p[2] = std::uint8_t(60 + (x * 7 + k * 13) % 120);
                }
    return rgba;
}

std::vector<std::uint8_t> icon_pixels(int size) {
    std::vector<std::uint8_t> rgba(std::size_t(size * size * 4), 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The half pixel measures from pixel centres, so the shape is symmetrical: in 20
            // pixels dx runs from −9.5 to 9.5.
            const float dx = float(x) - float(size) / 2 + 0.5f, dy = float(y) - float(size) / 2 + 0.5f;
            // Coverage falls with the squared distance. In a 20-pixel icon a corner gives 9 −
            // 180.5 / 20, just below 0, and is clear. The pixel beside it on the edge gives 9 −
            // 162.5 / 20 = 0.875, alpha 223. Pixels further from the corners are opaque.
            const float edge = float(size) / 2 - 1 - (dx * dx + dy * dy) / float(size);
            const int a = edge >= 1 ? 255 : edge <= 0 ? 0 : int(edge * 255);
            std::uint8_t* p = &rgba[std::size_t((y * size + x) * 4)];
            // Colours are multiplied by alpha, as premultiplied pixels need: at alpha 223 the blue
            // is 200 × 223 / 255 = 174.
            p[0] = std::uint8_t(40 * a / 255), p[1] = std::uint8_t(90 * a / 255), p[2] = std::uint8_t(200 * a / 255);
            p[3] = std::uint8_t(a);
        }
    return rgba;
}

// One finished ImGui frame and the textures it refers to. The draw data belongs to the context, so
// a Frame must stay alive for as long as its data is being drawn.
struct Frame {
    ImGuiContext* context = nullptr;
    soft::TextureStore textures;
    std::uintptr_t page = 0, icon = 0;
    ImVec2 page_size;

    bool turned = false;

    explicit Frame(bool scaled_page, bool turned_page = false) : turned(turned_page) {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a settings file, no window state from an earlier run can change the layout, and
        // none is written.
        io.IniFilename = nullptr;
        io.DisplaySize = {kWidth, kHeight};
        io.DeltaTime = 1.0f / 60;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        // Fonts have to be added before the atlas pixels are asked for, since that call builds the
        // atlas.
        qw::ui::theme::install_fonts(*io.Fonts);
        qw::ui::theme::apply(false);
        unsigned char* alpha = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
        const std::uintptr_t font = textures.reserve();
        // The pixels are copied because the atlas owns the buffer. The font has one byte per
        // pixel, where the page and icon have four; the flag is true for it and false for them.
        textures.fill(font, {w, h, true, std::vector<std::uint8_t>(alpha, alpha + std::size_t(w) * std::size_t(h))});
        // The store's own handle serves as ImGui's texture id, so a draw command leads straight
        // back to its entry in the store. It must be set before the first frame is built.
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(font));
        // This gives 1280 − 260 − 40 = 980 by 800 − 44 − 24 − 30 = 702 pixels. The 40 and 30 are
        // the margins of 20 and 15 on both sides that build leaves.
        page_size = {kWidth - kPanel - 40, kHeight - kToolbar - kStatus - 30};
        // A scaled page is drawn from an image 1.6 times smaller than its place.
        const float shrink = scaled_page ? 1.6f : 1;
        // Unscaled, the image is 980 × 702, one pixel for each on screen. Scaled, it is 612 × 438.
        // A turned image swaps its sides to 702 × 980, so that it still fits its place exactly.
        int pw = int(page_size.x / shrink), ph = int(page_size.y / shrink);
        if (turned) std::swap(pw, ph);
        page = textures.reserve();
        textures.fill(page, {pw, ph, false, page_pixels(pw, ph)});
        icon = textures.reserve();
        textures.fill(icon, {20, 20, false, icon_pixels(20)});
        // Windows are new in the first build and may still settle in the next. Only the draw data
        // of the last one is timed.
        for (int i = 0; i < 3; ++i) build();
    }
    ~Frame() { ImGui::DestroyContext(context); }

    void build() {
        constexpr ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({kWidth, kToolbar});
        ImGui::Begin("toolbar", nullptr, fixed);
        for (int i = 0; i < 14; ++i) {
            ImGui::Image(reinterpret_cast<ImTextureID>(icon), {20, 20});
            ImGui::SameLine();
            // Buttons follow icons 3, 7 and 11; the one after 7 is the zoom button.
            if (i % 4 == 3) {
                ImGui::Button(i % 8 == 3 ? "Annotate" : "Zoom 100%");
                ImGui::SameLine();
            }
        }
        ImGui::End();

        ImGui::SetNextWindowPos({0, kToolbar});
        ImGui::SetNextWindowSize({kPanel, kHeight - kToolbar - kStatus});
        ImGui::Begin("panel", nullptr, fixed);
        for (int i = 0; i < 34; ++i) {
            const std::string label = "Chapter " + std::to_string(i + 1) + ": a heading of the outline";
            ImGui::Selectable(label.c_str(), i == 3);
        }
        ImGui::End();

        ImGui::SetNextWindowPos({kPanel, kToolbar});
        ImGui::SetNextWindowSize({kWidth - kPanel, kHeight - kToolbar - kStatus});
        ImGui::Begin("canvas", nullptr, fixed);
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Draw lists take screen coordinates, not window ones, so the panel and toolbar are added
        // in. The page runs from (280, 59) to (1260, 761).
        const ImVec2 at{kPanel + 20, kToolbar + 15};
        list->AddRect({at.x - 2, at.y - 2}, {at.x + page_size.x + 2, at.y + page_size.y + 2}, IM_COL32(0, 0, 0, 40),
                      3, 0, 4);
        const ImVec2 end{at.x + page_size.x, at.y + page_size.y};
        // The corners are given in the image's order, its top left first, and that one lands at
        // the screen's top right.
        if (turned)  // a page turned a quarter: its image's rows run down the screen
            list->AddImageQuad(reinterpret_cast<ImTextureID>(page), {end.x, at.y}, end, {at.x, end.y}, at);
        else
            list->AddImage(reinterpret_cast<ImTextureID>(page), at, end);
        ImGui::End();

        ImGui::SetNextWindowPos({0, kHeight - kStatus});
        ImGui::SetNextWindowSize({kWidth, kStatus});
        ImGui::Begin("status", nullptr, fixed);
        // Text reads its argument as a format, so the percent sign is doubled; the button label
        // above is plain and has a single one.
        ImGui::Text("Page 3 of 120    100%%    A4, 210 x 297 mm");
        ImGui::End();
        ImGui::Render();
    }
};

void BM_SoftDrawFrame(benchmark::State& state, bool scaled_page, int bands, bool turned_page = false) {
    Frame frame(scaled_page, turned_page);
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    const soft::Target target{pixels.data(), kWidth, kHeight, std::size_t(kWidth)};
    // The frame is built once, before the loop, so the loop times the rasteriser alone.
    const ImDrawData& data = *ImGui::GetDrawData();
    for (auto _ : state) {
        soft::draw(data, frame.textures, target, bands);
        // These two make the compiler treat the pixels as read, so it cannot drop the drawing.
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(data.TotalVtxCount);
}
BENCHMARK_CAPTURE(BM_SoftDrawFrame, page_one_to_one, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoftDrawFrame, page_scaled, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoftDrawFrame, page_turned, false, 1, true)->Unit(benchmark::kMillisecond);
// Run on two processors (taskset -c 4,5) to see what two bands gain.
BENCHMARK_CAPTURE(BM_SoftDrawFrame, page_one_to_one_two_bands, false, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time, because CPU time counts only the main thread by default and would hide work done on
// another.
BENCHMARK_CAPTURE(BM_SoftDrawFrame, page_scaled_two_bands, true, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
