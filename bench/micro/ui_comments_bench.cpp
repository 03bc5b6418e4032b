// The comments panel: one body frame of a document with 1,000 or 5,000 comments, each with a
// reply, sorted by author (second argument 1) or by page (0).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "comments/comments_panel.hpp"
#include "widgets/theme.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw::ui;

// 50 comments a page, each answered once; authors repeat every 37 comments.
std::string commented_pdf(std::size_t comments) {
    // Rounds up, so a partly filled last page still counts: 1,000 comments need 20 pages, 1,001
    // would need 21.
    const std::size_t pages = (comments + 49) / 50;
    qw::testing::PdfBuilder b;
    std::string kids;
    // Page objects are numbered from 10 before they are written, so the page tree can name them
    // now. Anything that changes this base must change the page's own b.add below as well.
    for (std::size_t p = 0; p < pages; ++p) kids += fmt::format("{} 0 R ", 10 + p);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    // Annotations take the numbers after the pages: with 1,000 comments the pages are 10 to 29 and
    // the first annotation is 30.
    std::uint32_t next = static_cast<std::uint32_t>(10 + pages);
    for (std::size_t p = 0; p < pages; ++p) {
        std::string annots;
        // The second condition stops the last page early when the count is not a multiple of 50.
        for (std::size_t i = 0; i < 50 && p * 50 + i < comments; ++i) {
            const std::size_t n = p * 50 + i;
            // Rows go down the page 15 points apart, from 780 to 45 for the fiftieth, whose box
            // ends at 33 and so stays on the page.
            const float top = 780.0f - static_cast<float>(i) * 15;
            // Author, hour and minute come from the comment number: comment 61 is by Author 24 at
            // hour 13, minute 1. Sorting therefore has to move comments away from file order.
            b.add(next, fmt::format("<< /Type /Annot /Subtype /Text /Rect [20 {} 40 {}] /NM (c{}) /T (Author {}) "
                                    "/Contents (Comment number {}) /M (D:20240101{:02}{:02}00) /C [1 0.82 0] >>",
                                    top - 12, top, n, n % 37, n, n % 24, n % 60));
            // The reply is the object right after its comment and points back to it by object
            // number through /IRT, so the two must stay a pair and next must advance by two.
            b.add(next + 1, fmt::format("<< /Type /Annot /Subtype /Text /Rect [20 {} 40 {}] /NM (r{}) /IRT {} 0 R "
                                        "/T (Replier) /Contents (An answer) >>",
                                        top - 12, top, n, next));
            annots += fmt::format("{} 0 R {} 0 R ", next, next + 1);
            next += 2;
        }
        // Written last for each page, because the list of annotations is complete only now.
        b.add(static_cast<std::uint32_t>(10 + p),
              fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots));
    }
    return b.build();
}

void BM_CommentsPanelFrame(benchmark::State& state) {
    ImGuiContext* context = qw::ui::bench::create_context();
    ImGuiIO& io = ImGui::GetIO();
    {
        App app;
        const auto count = static_cast<std::size_t>(state.range(0));
        if (!app.open_bytes("many.pdf", std::nullopt, qw::testing::shared(commented_pdf(count)))) {
            state.SkipWithError("the document did not open");
            return;
        }
        DocView& tab = app.tabs[0];
        tab.comments.sort = static_cast<comments_panel::SortKey>(state.range(1));
        const qw::engine::OpenDocument& doc = *app.session.find(tab.doc);
        const theme::Palette palette = theme::palette();
        for (auto _ : state) {
            io.DeltaTime = 1.0f / 60;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({330, 920});
            ImGui::Begin("panel");
            // Filled in by show when the panel asks for a jump, so each frame starts with none.
            std::optional<comments_panel::Jump> jump;
            // A separate sort and filter runs in each iteration besides the drawing, so the
            // reported time is the sum of the two.
            benchmark::DoNotOptimize(
                comments_panel::sort_and_filter(comments_panel::listed_view(doc, tab).list, tab, false));
            benchmark::DoNotOptimize(comments_panel::show(palette, doc.pages(), comments_panel::listed_view(doc, tab),
                                                          tab, {app.settings.author, app.comments.comment_styles}, true, jump));
            ImGui::End();
            ImGui::Render();
        }
    }
    ImGui::DestroyContext(context);
}
// Every count is run with both sort orders, six runs in all; the largest document has 200 pages
// and 20,000 annotations, replies included.
BENCHMARK(BM_CommentsPanelFrame)->ArgsProduct({{1000, 5000, 10000}, {1, 0}})->Unit(benchmark::kMillisecond);

}  // namespace
