// One frame of the Print dialog on a 500-page document: the conversion, the layout plan and the
// preview, for the Size tab, 16 pages per sheet, and a poster of 968 sheets.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "dialogs/dialogs.hpp"
#include "dialogs/dialog_print.hpp"
#include "widgets/theme.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw::ui;

void BM_PrintFrame500Pages(benchmark::State& state) {
    ImGuiContext* context = qw::ui::bench::create_context();
    {
        App app;
        if (!app.open_bytes("many.pdf", std::nullopt, qw::testing::shared(qw::testing::PdfBuilder::letter_pages(500).build()))) {
            state.SkipWithError("the document did not open");
            return;
        }
        // The record is changed after the dialog is opened, so nothing that opening does to it can
        // come after a case's choices.
        print_ui::open_print_dialog(app, {});
        switch (state.range(0)) {
            case 1:
                print_ui::print_record(app).layout = print_ui::LayoutTab::Multiple;
                print_ui::print_record(app).per_sheet = 16;
                break;
            case 2:
                print_ui::print_record(app).layout = print_ui::LayoutTab::Poster;
                print_ui::print_record(app).tile_scale = 1000;
                print_ui::print_record(app).overlap = 0;
                // The typed range keeps the poster to 8 pages × 121 sheets = 968. All 500 pages at
                // this scale would come to 60,500 sheets.
                print_ui::print_record(app).pages = print_ui::PageChoice::Typed;
                print_ui::print_record(app).range_text = "1-8";  // 121 sheets a page
                break;
            default: break;
        }
        bench::time_dialog_frames(state, app);
        // The sheets are counted once, after the timed frames, from the same record those frames
        // used. The 500 sizes of 612 × 792 have to match the letter pages opened above, or the
        // counter would describe another document.
        const std::vector<std::pair<double, double>> sizes(500, {612, 792});
        state.counters["sheets"] = static_cast<double>(print_ui::plan(print_ui::print_record(app), sizes, {}).sheets.size());
    }
    ImGui::DestroyContext(context);
}
// The arguments follow the order in the name: 0 falls to the default case and leaves the settings
// as the dialog opened with them, 1 is 16 pages per sheet, 2 the poster.
BENCHMARK(BM_PrintFrame500Pages)->ArgName("size_multiple16_poster")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
