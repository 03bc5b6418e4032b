// The comment parts of one canvas frame on a page with 5,000 comments: the hit test under the
// pointer, the hover and selection outlines, and the hover text.
#include <benchmark/benchmark.h>

#include <vector>

#include "canvas/canvas_comments.hpp"
#include "canvas/canvas_marks.hpp"

namespace {

using namespace qw::ui;

// Discards every shape, so the timings cover working out the marks and not the painting of them.
struct NullPainter final : canvas::Painter {
    void fill_rect(const ScreenRect&, canvas::Rgba, float) override {}
    void outline_rect(const ScreenRect&, canvas::Rgba, float) override {}
    void line(canvas::ScreenPoint, canvas::ScreenPoint, canvas::Rgba, float) override {}
};

// 5,000 small comments in a 50 × 100 grid over a 612 × 792 page, every tenth a reply.
std::vector<qw::render::AnnotationInfo> comments() {
    std::vector<qw::render::AnnotationInfo> out;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        qw::render::AnnotationInfo c;
        // The kinds take turns by i % 3, giving 1,667 squares, 1,667 text notes and 1,666
        // highlights.
        c.subtype = i % 3 == 0 ? "Square" : i % 3 == 1 ? "Text" : "Highlight";
        // i / 50 is an integer division and gives the row. Comment 2525 is in column 25, row 50,
        // so x = 306 and y = 396. The last one, 4999, ends at 604 × 784.2, still on the page.
        // Boxes of 10 × 6 on a pitch of 12 × 7.8 do not overlap.
        const float x = 6 + float(i % 50) * 12, y = 6 + float(i / 50) * 7.8f;
        c.rect = {x, y, x + 10, y + 6};
        // Corner order is the pair with the larger y first, then the pair with the smaller y, each
        // from left to right.
        if (c.subtype == "Highlight") c.quad_points.push_back({x, y + 6, x + 10, y + 6, x, y, x + 10, y});
        c.author = "Reviewer";
        c.contents = "A remark on this part of the page";
        // Replies are comments 9, 19, 29 and so on, 500 in all, and they name the same parent.
        if (i % 10 == 9) c.in_reply_to = "earlier";
        c.index = i;
        out.push_back(std::move(c));
    }
    return out;
}

// Keeps the vectors and the context made from them together for one lifetime. The list is filled
// by its initialiser before the constructor body runs, and the context is assigned only once both
// vectors have their final contents.
struct Page {
    std::vector<qw::render::PageInfo> pages;
    std::vector<qw::render::AnnotationInfo> list = comments();
    comments::PageComments context;
    DocView tab;
    Page() {
        qw::render::PageInfo page;
        page.box = {0, 0, 612, 792};
        page.size = {612, 792};
        pages.push_back(page);
        // The screen rectangle of 918 × 1188 is the 612 × 792 page at a scale of 1.5.
        context = {{0, 0, 918, 1188, 612, 792, 0}, pages, 0, list, false};
        tab.selected_comment = CommentRef{0, 2500};
    }
};
// The centre of the page on screen. Divided by 1.5 it is the page point (306, 396), whichever way
// y runs, and that is the corner of comment 2525, a highlight. The selected comment, 2500, is in
// the same row at column 0, so pointer and selection concern different comments.
constexpr canvas::ScreenPoint kPointer{459, 594};

// The three parts, then the whole frame's comment work.
void BM_HitTest(benchmark::State& state) {
    const Page p;
    for (auto _ : state) benchmark::DoNotOptimize(comments::comment_at(p.context, kPointer[0], kPointer[1]));
}
void BM_Outlines(benchmark::State& state) {
    const Page p;
    for (auto _ : state) benchmark::DoNotOptimize(canvas::comment_outlines(p.tab, p.context, kPointer, true, true));
}
void BM_Tooltip(benchmark::State& state) {
    Page p;
    NullPainter painter;
    for (auto _ : state) {
        // Both are filled in by page_marks, so they start afresh in each iteration and no result
        // carries over to the next.
        std::optional<canvas::HoverTooltip> tooltip;
        bool repaint = false;
        canvas::page_marks(p.tab, p.context, {{}, {}, false, true}, kPointer, 1.0, painter, tooltip, repaint);
        benchmark::DoNotOptimize(tooltip);
    }
}
void BM_CommentFrame(benchmark::State& state) {
    Page p;
    NullPainter painter;
    for (auto _ : state) {
        // The same calls with the same arguments as the three benchmarks above, so this time can
        // be set against their sum.
        benchmark::DoNotOptimize(comments::comment_at(p.context, kPointer[0], kPointer[1]));
        benchmark::DoNotOptimize(canvas::comment_outlines(p.tab, p.context, kPointer, true, true));
        std::optional<canvas::HoverTooltip> tooltip;
        bool repaint = false;
        canvas::page_marks(p.tab, p.context, {{}, {}, false, true}, kPointer, 1.0, painter, tooltip, repaint);
        benchmark::DoNotOptimize(tooltip);
    }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Outlines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tooltip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommentFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
