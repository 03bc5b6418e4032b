// The redaction interpreter over a text-heavy page: 5,000 show operations and 20 areas, in
// removal and counting modes; bytes processed are the page's content bytes. Then applying one
// mark on each page of a 500-page document, verification and overlays included.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"

namespace {

using namespace qw;

std::vector<std::uint8_t> text_page() {
    // Two show operations make one line: the even one ends without moving, the odd one ends with
    // T*, which goes down by the 11 points of TL.
    std::string content = "BT /F1 9 Tf 36 770 Td 11 TL\n";
    for (int i = 0; i < 5000; ++i) {
        if (i % 2 == 0)
            content += fmt::format("(Line {} of the quarterly statement, account 0042-{:04}) Tj\n", i, i);
        else
            content += fmt::format("[(Amount) -250 (due: ) 120 ({}.{:02} EUR)] TJ T*\n", i * 7, i % 100);
        // Starts again at the top after 70 operations, which are 35 lines with baselines from 770
        // down to 770 - 34 * 11 = 396. Without this the text would run off the bottom of the page.
        // Later blocks are drawn over the earlier ones, so an area meets text from many of them.
        if (i % 70 == 69) content += "ET BT /F1 9 Tf 36 770 Td 11 TL\n";
    }
    content += "ET\n";
    return {content.begin(), content.end()};
}

cos::Dictionary resources() {
    // Widths needs one entry per code from FirstChar to LastChar: 126 - 32 + 1 = 95. Changing
    // either end means changing this count.
    cos::Array widths(95, cos::Object(556));
    cos::Dictionary font{{"Type", cos::Object::name("Font")},     {"Subtype", cos::Object::name("Type1")},
                         {"BaseFont", cos::Object::name("Helvetica")}, {"FirstChar", cos::Object(32)},
                         {"LastChar", cos::Object(126)},          {"Widths", cos::Object(widths)}};
    // The key F1 must match the name that the Tf operators in text_page select. The font is held
    // directly, not by reference, so the empty document passed along has nothing to supply.
    return cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"F1", cos::Object(font)}})}};
}

std::vector<redact::Area> areas() {
    std::vector<redact::Area> out;
    // Boxes 100 wide and 12 high, each 10 further right and 36 higher than the last. The lower ten
    // end at 376 or below, under the last baseline of 396, so they cover no text; the upper ten
    // start at 400 and cross the lines.
    for (int i = 0; i < 20; ++i) out.push_back({60.0 + 10 * i, 40.0 + 36 * i, 160.0 + 10 * i, 52.0 + 36 * i});
    return out;
}

void run(benchmark::State& state, bool count_only) {
    const std::vector<std::vector<std::uint8_t>> streams{text_page()};
    const auto res = resources();
    const auto a = areas();
    auto doc = cos::Document::new_document();
    for (auto _ : state) {
        // A new report for each pass, so that counts do not add up over the iterations.
        redact::ApplyReport report;
        redact::interp::Context context{.areas = a, .report = report, .count_only = count_only};
        auto outcome = redact::interp::interpret(doc, context, streams, res, redact::interp::kIdentity);
        benchmark::DoNotOptimize(outcome);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * streams[0].size()));
}

void BM_RedactTextPage(benchmark::State& state) { run(state, false); }
void BM_CountTextPage(benchmark::State& state) { run(state, true); }

// Pages of 40 text lines with a mark over a block of five of them.
std::string marked_document(int pages) {
    // Index i holds object i + 1. The first three slots are reserved for the catalog, the page
    // tree and the font; the page tree is filled in after the loop, when the list of kids is
    // complete.
    std::vector<std::string> objects(3);
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        // Numbers are worked out before anything is pushed, so the three push_back calls below
        // must keep the order page, content, mark. The first page gets 4, 5 and 6, the second 7, 8
        // and 9.
        const auto page = objects.size() + 1, content = page + 1, mark = page + 2;
        std::string text = "BT /F1 10 Tf 50 750 Td 14 TL\n";
        for (int line = 0; line < 40; ++line)
            text += fmt::format("(Page {} line {}: account 0042-{:04} holds {}.{:02} EUR) Tj T*\n", p, line, line,
                                p * 13 + line, line);
        text += "ET";
        objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                                      "/Resources << /Font << /F1 3 0 R >> >> /Annots [{} 0 R] >>",
                                      content, mark));
        objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text));
        objects.push_back("<< /Type /Annot /Subtype /Redact /Rect [40 600 400 680] /IC [0 0 0] "
                          "/OverlayText (Withheld) >>");
        kids += fmt::format("{} 0 R ", page);
    }
    objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const auto xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (auto o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return out;
}

// One mark on every page; the time per page should not grow with the page count.
void BM_ApplyOneMarkPerPage(benchmark::State& state) {
    const auto pages = static_cast<int>(state.range(0));
    const auto bytes = marked_document(pages);
    const auto loaded = cos::Document::load(cos::make_shared_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    if (!loaded) {
        state.SkipWithError("the document did not load");
        return;
    }
    for (auto _ : state) {
        // Applying the marks changes the document, so each iteration works on its own clone of the
        // one parsed before the loop. The cloning is part of the measured time.
        auto doc = loaded->clone();
        auto report = redact::apply(doc);
        // The page count is compared too, so a run that leaves out some of the marked pages is
        // reported as an error and not as a fast result.
        if (!report || report->pages != static_cast<std::uint64_t>(pages)) state.SkipWithError("apply failed");
        benchmark::DoNotOptimize(report);
    }
    // An item is a page, so the rates for 100 and 500 pages can be compared directly: they match
    // when the time per page is constant.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pages);
}

}  // namespace

BENCHMARK(BM_ApplyOneMarkPerPage)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedactTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountTextPage)->Unit(benchmark::kMillisecond);
