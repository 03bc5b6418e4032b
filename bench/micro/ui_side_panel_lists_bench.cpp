// One frame of the side panel's Search and Bookmarks bodies on a 5,000-page document with 10,000
// bookmarks (1,000 top-level ones with 9 children each, all shown) and 2,000 search hits, and of
// the Fields body on a form of 2,000 text fields.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "quirewell/render/inspect.hpp"
#include "quirewell/render/text.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/page_text.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "shell/bookmark_rows.hpp"
#include "shell/document_panels.hpp"
#include "shell/side_panel_lists.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "ui_frames.hpp"

namespace {

using namespace qw::ui;

constexpr std::uint32_t kPages = 5000, kTop = 1000, kChildren = 9, kHits = 2000;
// Page p is object kFirstPage + p, so 5,000 pages take objects 10 to 5009. The outline takes 20000
// to 30000, well clear of them.
constexpr std::uint32_t kFirstPage = 10, kOutlines = 20000;

// Letter pages, the outline after them: top-level item t is object kOutlines + 1 + t * 10, its
// children the nine objects after it.
std::string outline_document() {
    qw::testing::PdfBuilder b = qw::testing::PdfBuilder::letter_pages(kPages);
    // Object 1 is given again, now with an /Outlines entry. It still has to name object 2 as the
    // page tree.
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /Outlines {} 0 R >>", kOutlines));
    // The step of 10 is one item and its nine children: top(0) is 20001, top(1) is 20011. Raising
    // kChildren above 9 needs a larger step, or the last child would take the number of the next
    // top-level item.
    const auto top = [](std::uint32_t t) { return kOutlines + 1 + t * 10; };
    // A positive /Count means open, and at the root it counts every visible item: 1,000 × (9 + 1)
    // = 10,000.
    b.add(kOutlines, fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>", top(0), top(kTop - 1),
                                 kTop * (kChildren + 1)));
    for (std::uint32_t t = 0; t < kTop; ++t) {
        const std::uint32_t n = top(t);
        std::string links;
        // The siblings form a doubly linked list, so the first item has no /Prev and the last no
        // /Next. The children below are linked the same way.
        if (t > 0) links += fmt::format(" /Prev {} 0 R", top(t - 1));
        if (t + 1 < kTop) links += fmt::format(" /Next {} 0 R", top(t + 1));
        b.add(n, fmt::format("<< /Title (Chapter {} with a title long enough to wrap in the panel) /Parent {} 0 R{} "
                             "/First {} 0 R /Last {} 0 R /Count {} /Dest [{} 0 R /Fit] >>",
                             t + 1, kOutlines, links, n + 1, n + kChildren, kChildren, kFirstPage + (t * 5) % kPages));
        // For t = 2 and c = 3 the parent is object 20021 and the child 20024, linked to 20023 and
        // 20025; it leads to page index 13, object 23. The remainder matters only at the end: t =
        // 999, c = 9 gives 5004, which wraps to page index 4.
        for (std::uint32_t c = 1; c <= kChildren; ++c) {
            std::string sibling;
            if (c > 1) sibling += fmt::format(" /Prev {} 0 R", n + c - 1);
            if (c < kChildren) sibling += fmt::format(" /Next {} 0 R", n + c + 1);
            b.add(n + c, fmt::format("<< /Title (Section {}.{}) /Parent {} 0 R{} /Dest [{} 0 R /Fit] >>", t + 1, c, n,
                                     sibling, kFirstPage + (t * 5 + c) % kPages));
        }
    }
    return b.build();
}

// A page of words with "needle" twice among them.
std::shared_ptr<const qw::render::PageText> page_text() {
    // The two needles are words 10 and 30 of 40. BM_SearchBody relies on finding them to build its
    // list of hits.
    std::string words;
    for (int i = 0; i < 40; ++i) words += (i == 10 || i == 30) ? "needle " : fmt::format("word{} ", i);
    return qw::testing::page_text_of(words);
}

// Owns the ImGui context for one benchmark. Each benchmark declares it before its App, so it is
// destroyed last, and the context outlives the app on the early returns as well.
struct Toolkit {
    Toolkit() {
        context = qw::ui::bench::create_context();
        // The style belongs to the current context, so the theme can be applied only once that
        // context exists.
        theme::apply(false);
    }
    ~Toolkit() { ImGui::DestroyContext(context); }
    // One frame with `body` in a window the side panel's size.
    template <typename Body>
    void frame(Body&& body) {
        // A fixed step makes each frame see the same passage of time, however long the last one
        // really took.
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        // Position and size apply to the next window begun, so both have to be set before
        // begin_window.
        ImGui::SetNextWindowPos({1110, 0});
        ImGui::SetNextWindowSize({330, 920});
        widgets::begin_window("Panel", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        widgets::end_window();
        // Render ends the frame and builds the draw data. Nothing here draws that data, so the
        // timing covers layout and vertices, not pixels.
        ImGui::Render();
    }
    ImGuiContext* context = nullptr;
};

void BM_BookmarksBody(benchmark::State& state) {
    Toolkit toolkit;
    App app;
    if (!app.open_bytes("outline.pdf", std::nullopt, qw::testing::shared(outline_document()))) {
        state.SkipWithError("the document did not open");
        return;
    }
    // The report is fetched ahead of the timed loop, so its cost is not in the frames. It is held
    // by reference, so the document must stay open while the body runs.
    const qw::render::DocumentReport& report = app.session.find(app.tabs[0].doc)->report();
    std::optional<std::pair<std::uint64_t, std::optional<std::array<float, 4>>>> page;
    std::optional<BookmarkRequest> request;
    std::optional<BookmarkRename> rename;
    // The context holds the addresses of these locals, so they have to outlive every frame. What
    // the first frame leaves in rows is still there for the timed ones.
    std::shared_ptr<panels::BookmarkRows> rows;
    panels::BookmarkContext context{std::nullopt, &page, &request, &rename, 0, true, &rows};
    const auto body = [&] { panels::bookmarks_panel(report, context); };
    // One untimed frame first, so that creating the window and other first-use work stays out of
    // the average.
    toolkit.frame(body);
    for (auto _ : state) toolkit.frame(body);
    state.counters["pages"] = static_cast<double>(report.pages.size());
    state.counters["top_level"] = static_cast<double>(report.outline.size());
}
BENCHMARK(BM_BookmarksBody)->Unit(benchmark::kMillisecond);

void BM_SearchBody(benchmark::State& state) {
    Toolkit toolkit;
    App app;
    if (!app.open_bytes("many.pdf", std::nullopt,
                        qw::testing::shared(qw::testing::PdfBuilder::letter_pages(kPages).build()))) {
        state.SkipWithError("the document did not open");
        return;
    }
    DocView& tab = app.tabs[0];
    tab.find.emplace();
    // The query and the searched query are set alike, so the hits filled in below belong to the
    // text in the search box and no search has to be run.
    tab.find->query = tab.find->searched_query = "needle";
    const auto text = page_text();
    const std::vector<qw::render::CharRange> matches = text->find("needle", false, false);
    // All 5,000 pages are given the one text, so its matches, found once, hold for every page.
    for (std::uint64_t p = 0; p < kPages; ++p) tab.page_text[p] = text;
    // The count is tested once per page. With two matches a page, the loop stops after pages 0 to
    // 999 with exactly 2,000 hits. It needs at least one match to end.
    for (std::uint64_t p = 0; tab.find->hits.size() < kHits; ++p)
        for (const qw::render::CharRange& m : matches) tab.find->hits.push_back({p, m.start, m.end});
    const auto body = [&] { panels::search_panel(tab, kPages); };
    toolkit.frame(body);
    for (auto _ : state) toolkit.frame(body);
    state.counters["hits"] = static_cast<double>(tab.find->hits.size());
}
BENCHMARK(BM_SearchBody)->Unit(benchmark::kMillisecond);

// Ten filled text fields on each of 200 pages.
std::string form_document() {
    // Pages take objects 10 to 209 and fields 1000 to 2999, so the two ranges do not meet. Field f
    // of page p is object 1000 + p × 10 + f.
    constexpr std::uint32_t kFormPages = 200, kPerPage = 10, kFirstField = 1000;
    qw::testing::PdfBuilder b;
    std::string kids, fields;
    for (std::uint32_t p = 0; p < kFormPages; ++p) {
        kids += fmt::format("{} 0 R ", kFirstPage + p);
        std::string annots;
        for (std::uint32_t f = 0; f < kPerPage; ++f) {
            const std::uint32_t n = kFirstField + p * kPerPage + f;
            // Each object is both the field and its widget. The fields run down the page 60 points
            // apart, from 700–720 for the first to 160–180 for the tenth. The subtraction is
            // unsigned, so many more per page would wrap below zero.
            b.add(n, fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (field{}) /V (value {}) "
                                 "/Rect [72 {} 300 {}] /P {} 0 R >>",
                                 n, n, 700 - f * 60, 720 - f * 60, kFirstPage + p));
            annots += fmt::format("{} 0 R ", n);
        }
        // Since field and widget are one object, the page's /Annots references serve again as the
        // form's /Fields.
        fields += annots;
        b.add(kFirstPage + p, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots));
    }
    // The catalog and page tree come last because they need the lists of fields and pages gathered
    // in the loop.
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{}] >> >>", fields));
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kFormPages));
    return b.build();
}

void BM_FieldsBody(benchmark::State& state) {
    Toolkit toolkit;
    App app;
    if (!app.open_bytes("form.pdf", std::nullopt, qw::testing::shared(form_document()))) {
        state.SkipWithError("the document did not open");
        return;
    }
    DocView& tab = app.tabs[0];
    panels::SidePanelInputs in;
    in.panel = SidePanel::Fields;
    in.doc = app.session.find(tab.doc);
    // The inputs point to the document and the tab without owning them, so app has to stay alive
    // and its tab in place while the body runs.
    in.view = &tab;
    PanelRequests requests;
    const auto body = [&] { panels::fields_panel(in, requests); };
    toolkit.frame(body);
    for (auto _ : state) toolkit.frame(body);
    state.counters["fields"] = static_cast<double>(in.doc->report().fields.size());
}
BENCHMARK(BM_FieldsBody)->Unit(benchmark::kMillisecond);

}  // namespace
