// Comments: listing a large annotated document (the engine lists on every open and rebuild).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/document.hpp"

namespace {

using qw::cos::Document;

// A file of `pages` pages with `per_page` markup comments each, written with a correct xref.
std::string annotated_file(int pages, int per_page) {
    std::vector<std::string> bodies;  // object n is bodies[n - 1]
    bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    // Holds the place of object 2, the page tree, whose list of kids is known only after the loop.
    // Without it every later object number would be off by one.
    bodies.push_back("");
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        // A page's comments directly follow it, so their numbers can be written before they exist.
        // With 10 per page, page 0 is object 3 with comments 4 to 13, and page 1 is object 14.
        const int page_number = static_cast<int>(bodies.size()) + 1;
        std::string annots;
        for (int i = 0; i < per_page; ++i) annots += fmt::format("{} 0 R ", page_number + 1 + i);
        bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots));
        for (int i = 0; i < per_page; ++i) {
            // Ten comments give four FreeText, three Square and three Highlight.
            const char* subtype = i % 3 == 0 ? "FreeText" : i % 3 == 1 ? "Square" : "Highlight";
            bodies.push_back(fmt::format(
                "<< /Type /Annot /Subtype /{} /Rect [{} {} {} {}] /C [1 0 0] /T (Reviewer {}) /Contents (Comment {} on "
                "page {}) /M (D:20250101120000Z) /NM (n{}-{}) /F 4 /DA (/Helv 12 Tf 0 0 1 rg) "
                "/QuadPoints [0 10 10 10 0 0 10 0] >>",
                subtype, 10 * i, 700 - 60 * i, 10 * i + 50, 740 - 60 * i, i, i, p, p, i));
        }
        kids += fmt::format("{} 0 R ", page_number);
    }
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < bodies.size(); ++n) {
        // Taken before the object is appended, so it is the byte position where "n 0 obj" starts.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n + 1, bodies[n]);
    }
    const std::size_t xref = out.size();
    // The count is one more than the bodies because entry 0, the head of the free list, has no
    // body.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size() + 1);
    // An entry must be exactly 20 bytes, so the space before the line feed is needed.
    for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", bodies.size() + 1, xref);
    return out;
}

// Aborts if the generated file does not load, since no figure would mean anything then.
Document load(const std::string& text) {
    auto doc = Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    if (!doc) std::abort();
    return std::move(*doc);
}

// Listing a document that is already open (objects cached after the first pass).
void BM_ListComments_1000x10(benchmark::State& state) {
    // Loaded outside the loop, so only the listing is timed.
    const Document doc = load(annotated_file(1000, 10));
    for (auto _ : state) {
        auto comments = qw::annot::list_comments(doc);
        // 1000 pages with 10 comments each; a listing that lost some would look faster than it is.
        if (comments.size() != 10'000) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(comments);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_ListComments_1000x10)->Unit(benchmark::kMillisecond);

// Opening: load the file, then list (nothing cached yet).
void BM_LoadAndListComments_1000x10(benchmark::State& state) {
    const std::string file = annotated_file(1000, 10);
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts with nothing cached; its destruction
        // is timed as well.
        const Document doc = load(file);
        auto comments = qw::annot::list_comments(doc);
        benchmark::DoNotOptimize(comments);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_LoadAndListComments_1000x10)->Unit(benchmark::kMillisecond);

}  // namespace
