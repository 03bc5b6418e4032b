// Comments: listing a large annotated document (the engine lists on every open and rebuild).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/annot/edit.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/document.hpp"

namespace {

using qw::cos::Document;

// A file whose object n is bodies[n - 1], with a correct cross-reference table.
std::string pdf_file(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < bodies.size(); ++n) {
        // Taken before the append, so the offset points at the "n 0 obj" header itself.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n + 1, bodies[n]);
    }
    const std::size_t xref = out.size();
    // The count is one more than the number of bodies because entry 0 heads the free list.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size() + 1);
    for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", bodies.size() + 1, xref);
    return out;
}

// A file of `pages` pages with `per_page` markup comments each, written with a correct xref.
std::string annotated_file(int pages, int per_page) {
    std::vector<std::string> bodies;  // object n is bodies[n - 1]
    bodies.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    // Holds the place of object 2, the page tree, whose /Kids can't be written until every page
    // number is known. It is filled in after the loop.
    bodies.push_back("");
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        // The next body pushed gets this number, and the page's comments follow it directly as
        // page_number + 1 + i. With 10 comments per page, the pages are objects 3, 14, 25 and so
        // on. The page must be pushed before its comments or these references point at the wrong
        // objects.
        const int page_number = static_cast<int>(bodies.size()) + 1;
        std::string annots;
        for (int i = 0; i < per_page; ++i) annots += fmt::format("{} 0 R ", page_number + 1 + i);
        bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots));
        for (int i = 0; i < per_page; ++i) {
            // With 10 comments per page this gives four FreeText, three Square and three
            // Highlight.
            const char* subtype = i % 3 == 0 ? "FreeText" : i % 3 == 1 ? "Square" : "Highlight";
            // Each comment sits 60 units lower and 10 further right than the one before: i = 9
            // gives [90 160 140 200]. From i = 12 on the lower edge would drop below the page. /DA
            // and /QuadPoints are written for every subtype, whether or not it uses them.
            bodies.push_back(fmt::format(
                "<< /Type /Annot /Subtype /{} /Rect [{} {} {} {}] /C [1 0 0] /T (Reviewer {}) /Contents (Comment {} on "
                "page {}) /M (D:20250101120000Z) /NM (n{}-{}) /F 4 /DA (/Helv 12 Tf 0 0 1 rg) "
                "/QuadPoints [0 10 10 10 0 0 10 0] >>",
                subtype, 10 * i, 700 - 60 * i, 10 * i + 50, 740 - 60 * i, i, i, p, p, i));
        }
        kids += fmt::format("{} 0 R ", page_number);
    }
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
    return pdf_file(bodies);
}

Document load(const std::string& text) {
    auto doc = Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    // A file that does not load ends the whole program, so the benchmarks can use the document
    // without checking it.
    if (!doc) std::abort();
    return std::move(*doc);
}

// Listing a document that is already open (objects cached after the first pass).
void BM_ListComments_1000x10(benchmark::State& state) {
    const Document doc = load(annotated_file(1000, 10));
    for (auto _ : state) {
        auto comments = qw::annot::list_comments(doc);
        // 1,000 pages of 10 comments must all come back; otherwise a listing that dropped some
        // would look faster than it is.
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
        // Loading inside the loop gives every iteration a new document with nothing cached from
        // the last one. The file text is built once, outside the timing.
        const Document doc = load(file);
        auto comments = qw::annot::list_comments(doc);
        benchmark::DoNotOptimize(comments);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_LoadAndListComments_1000x10)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Appearances per second over a mix of every drawable kind.
void BM_BuildAppearanceMix(benchmark::State& state) {
    // Bare annotation dictionaries, with no page or document around them. Several subtypes appear
    // more than once with different keys, such as a plain FreeText box and one with a callout line
    // (/CL). A new drawable kind needs an entry here to be measured.
    const char* kinds[] = {
        "<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /IC [0 1 0] /BS << /W 2 /S /D >> /CA 0.5 >>",
        "<< /Subtype /Circle /Rect [0 0 100 50] /C [0 0 1] >>",
        "<< /Subtype /Line /Rect [0 0 100 100] /C [1 0 0] /L [0 0 100 100] /LE [/OpenArrow /ClosedArrow] >>",
        "<< /Subtype /Ink /Rect [0 0 100 100] /C [1 0 0] /InkList [[0 0 10 10 20 0 30 10 40 0 50 10 60 0 70 10]] >>",
        "<< /Subtype /Highlight /Rect [0 0 100 12] /C [1 1 0] /QuadPoints [0 12 100 12 0 0 100 0] >>",
        "<< /Subtype /Underline /Rect [0 0 100 12] /C [0 0 1] /QuadPoints [0 12 100 12 0 0 100 0] >>",
        "<< /Subtype /StrikeOut /Rect [0 0 100 12] /C [1 0 0] /QuadPoints [0 12 100 12 0 0 100 0] >>",
        "<< /Subtype /Squiggly /Rect [0 0 100 12] /C [1 0 1] /QuadPoints [0 12 100 12 0 0 100 0] >>",
        "<< /Subtype /Caret /Rect [0 0 10 20] >>",
        "<< /Subtype /Redact /Rect [0 0 100 12] /QuadPoints [0 12 100 12 0 0 100 0] >>",
        "<< /Subtype /Polygon /Rect [0 0 100 100] /BE << /S /C /I 1 >> /C [0 0 0] /Vertices [0 0 100 0 50 80] >>",
        "<< /Subtype /PolyLine /Rect [0 0 100 100] /C [0 0 0] /Vertices [0 0 100 0 50 80] >>",
        "<< /Subtype /Text /Rect [0 0 20 20] /Name /Comment >>",
        "<< /Subtype /FileAttachment /Rect [0 0 20 20] /Name /Tag >>",
        "<< /Subtype /Stamp /Rect [0 0 200 50] /Name /Approved /QWStamp true /QWByLine (By Ann) >>",
        "<< /Subtype /Stamp /Rect [0 0 200 50] /Name /QWSignHere /QWStamp true >>",
        "<< /Subtype /Stamp /Rect [0 0 20 20] /Name /QWCheck >>",
        "<< /Subtype /FreeText /Rect [0 0 200 100] /DA (/Helv 12 Tf 1 0 0 rg) /Contents (A few words that wrap over "
        "more than one line of the box) >>",
        "<< /Subtype /FreeText /Rect [0 0 200 100] /CL [0 0 20 20 30 20] /RD [30 10 0 0] /LE /OpenArrow /Contents (Hi) >>",
    };
    std::vector<qw::cos::Dictionary> dicts;
    for (const char* text : kinds) {
        // Parsing is done once, up front, so the loop times only the building of appearances.
        qw::cos::Lexer lexer(qw::cos::as_bytes(std::string_view(text)));
        dicts.push_back(*parse_object(lexer)->dict());
    }
    for (auto _ : state)
        for (const auto& d : dicts) {
            auto stream = qw::annot::build_appearance(d);
            if (!stream) state.SkipWithError("no appearance");
            benchmark::DoNotOptimize(stream);
        }
    // One item is one appearance: a pass over the 19 dictionaries counts as 19.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dicts.size()));
}
BENCHMARK(BM_BuildAppearanceMix);

}  // namespace

namespace {

// Erasing a 10,000-point drawing along a 500-point eraser path.
void BM_EraseInk_10000x500(benchmark::State& state) {
    std::string points;
    // A zigzag across the page: x runs from 0 to 499.95 in steps of 0.05 while y alternates
    // between 400 and 403, so the drawing stays inside the annotation's /Rect.
    for (int i = 0; i < 10'000; ++i) points += fmt::format("{} {} ", i * 0.05, 400 + (i % 2) * 3);
    // Written by hand with a trailer but no cross-reference table or startxref, so the loader has
    // to find the objects without offsets.
    const std::string file = fmt::format(
        "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
        "endobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>\nendobj\n4 0 obj\n"
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 500 500] /C [1 0 0] /InkList [[{}]] >>\nendobj\ntrailer\n"
        "<< /Root 1 0 R >>\n%%EOF\n",
        points);
    const Document doc = load(file);
    std::vector<qw::annot::Point> path;
    // The path climbs from (250, 300) to (349.8, 499.6) and crosses the drawing near (300, 400),
    // at i = 250. Moving either the drawing or the path so that they no longer meet trips the
    // "nothing erased" check.
    for (int i = 0; i < 500; ++i) path.push_back({250 + 0.2 * i, 300 + 0.4 * i});
    for (auto _ : state) {
        // Erasing changes the document, so each iteration works on its own copy; otherwise the
        // second one would find the ink already gone. The cost of the clone is part of the
        // measured time.
        Document copy = doc.clone();
        auto erased = qw::annot::erase_ink(copy, 0, 0, path, 2, {});
        // Two tests: the call itself may fail, or it may succeed with a result that says nothing
        // was erased.
        if (!erased || !*erased) state.SkipWithError("nothing erased");
    }
}
BENCHMARK(BM_EraseInk_10000x500)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Widens each byte to one character, so the unit should be plain ASCII. Whole units are appended
// until the text reaches a million characters, which may overshoot by less than one unit. The unit
// must not be empty, or the loop would never end.
std::vector<char32_t> repeat_to_megabyte(std::string_view unit) {
    std::vector<char32_t> text;
    while (text.size() < 1'000'000)
        for (char c : unit) text.push_back(static_cast<unsigned char>(c));
    return text;
}

void BM_DetectUrls_OrdinaryText_1MB(benchmark::State& state) {
    const auto text = repeat_to_megabyte(
        "The quarterly report is available at https://example.com/reports/q3.pdf, and the archive lives on "
        "www.example.org. Please read the summary before the meeting on Tuesday; questions go to the team.\n");
    for (auto _ : state) benchmark::DoNotOptimize(qw::annot::detect_urls(text));
    // The text holds one character per source byte, so this rate is per byte of ASCII text, not
    // per byte of the four-byte characters in memory.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DetectUrls_OrdinaryText_1MB)->Unit(benchmark::kMillisecond);

void BM_DetectUrls_PrefixRun_1MB(benchmark::State& state) {
    // A hard case: 125,000 copies of an eight-character unit with no space anywhere, so a possible
    // address starts every eight characters. A detector that read on to the end of the run from
    // each start would take quadratic time.
    const auto text = repeat_to_megabyte("/http://");
    for (auto _ : state) benchmark::DoNotOptimize(qw::annot::detect_urls(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DetectUrls_PrefixRun_1MB)->Unit(benchmark::kMillisecond);

// A file of 10,000 links on 100 pages, written once to a temporary file.
const std::string& links_file() {
    // The static is initialised on the first call only, so the benchmarks that use the file share
    // one copy and the cost of writing it is paid once per run.
    static const std::string path = [] {
        std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", ""};
        std::string kids;
        for (int p = 0; p < 100; ++p) {
            // Each page takes 101 numbers, itself and its 100 links, so page p is object 3 + 101p.
            const int page_number = static_cast<int>(bodies.size()) + 1;
            std::string annots;
            for (int i = 0; i < 100; ++i) annots += fmt::format("{} 0 R ", page_number + 1 + i);
            bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots));
            // Links are 6 units high and 7 apart, so they don't overlap, and the last one ends at
            // 699, inside the page height of 792.
            for (int i = 0; i < 100; ++i)
                bodies.push_back(fmt::format("<< /Type /Annot /Subtype /Link /Rect [10 {} 200 {}] /BS << /W 1 /S /S >> "
                                             "/C [0 0 1] /H /I /A << /S /URI /URI (https://example.com/p{}/l{}) >> >>",
                                             7 * i, 7 * i + 6, p, i));
            kids += fmt::format("{} 0 R ", page_number);
        }
        bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count 100 >>", kids);
        const std::string out = pdf_file(bodies);
        const std::string file = "/tmp/qw-bench-links-10000.pdf";
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
        return file;
    }();
    return path;
}

void BM_LoadAndListLinks_10000(benchmark::State& state) {
    // Fetching the path here writes the file, if need be, before the timing starts.
    const std::string& path = links_file();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::vector<std::uint8_t> bytes;
        // The file is read again in each iteration, as pdfinfo must do, to keep the comparison
        // fair. The last block is usually short, so only the n bytes actually read are appended.
        std::uint8_t buffer[65536];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        auto doc = Document::load(qw::cos::make_shared_bytes(std::move(bytes)));
        auto links = qw::annot::list_links(*doc);
        if (links.size() != 10'000) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_LoadAndListLinks_10000)->Unit(benchmark::kMillisecond);

// The peer: pdfinfo listing the same file's addresses (includes starting the process).
void BM_PdfinfoUrl_10000(benchmark::State& state) {
    const std::string cmd = "pdfinfo -url " + links_file() + " > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("pdfinfo failed");
}
// The work happens in a child process, whose time is not in this process's CPU time, so wall time
// is what has to be reported.
BENCHMARK(BM_PdfinfoUrl_10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
