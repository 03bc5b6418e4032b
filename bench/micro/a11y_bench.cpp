// The accessibility check over a tagged document of a few thousand pages.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "quirewell/a11y/alt.hpp"
#include "quirewell/a11y/check.hpp"

namespace {

// n pages sharing one content stream with a tagged figure, a paragraph and untagged lines.
std::string tagged_document(int n) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // The offset is stored before the object text is appended, so offsets.size() is already the
    // number of the object being written: the first call records 9 and writes "1 0 obj". Objects
    // must therefore be added in the order their references assume.
    auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    // MCID 0 marks the figure, MCID 1 the paragraph; the stroke and the fill at the end sit
    // outside any BDC/EMC pair.
    const std::string content =
        "/Figure << /MCID 0 >> BDC q 100 0 0 50 10 10 cm /Im Do Q EMC /P << /MCID 1 >> BDC BT /F1 12 Tf 20 700 Td (Hello) Tj ET EMC "
        "0 0 m 100 100 l S 10 10 50 50 re f";
    // Six shared objects come first, so page i is object 7 + 2i and its figure element is 8 + 2i.
    // With n = 2 the pages are 7 and 9, the figures 8 and 10. Adding another shared object means
    // changing this number.
    const int first_page = 7;
    std::string kids, elems;
    for (int i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", first_page + 2 * i);
    add("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R /MarkInfo << /Marked true >> /Lang (en) >>");
    add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
    for (int i = 0; i < n; ++i) elems += fmt::format("{} 0 R ", first_page + 2 * i + 1);
    add(fmt::format("<< /Type /StructTreeRoot /K << /S /Document /K [{}] >> >>", elems));
    add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    add("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 1 >>\nstream\n\x80\nendstream");
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i) {
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /XObject << /Im 5 0 R >> /Font << /F1 6 0 R >> >> >>");
        // Each page reuses the same stream and so the same MCID 0; /Pg is what ties this element
        // to its own page.
        add(fmt::format("<< /S /Figure /Pg {} 0 R /K 0 >>", first_page + 2 * i));
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    // Ten digits, five digits, the letter and the separators make exactly 20 bytes per entry, the
    // fixed width a cross-reference table requires.
    for (auto o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return out;
}

qw::cos::Document load(int n) {
    auto text = tagged_document(n);
    return *qw::cos::Document::load(qw::cos::make_shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end())));
}

void BM_Check(benchmark::State& state) {
    // Building and loading happen before the loop, so only the check is timed.
    auto doc = load(static_cast<int>(state.range(0)));
    const auto options = qw::a11y::default_checks();
    for (auto _ : state) benchmark::DoNotOptimize(qw::a11y::check(doc, options));
}
BENCHMARK(BM_Check)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_Figures(benchmark::State& state) {
    auto doc = load(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qw::a11y::figures(doc));
}
BENCHMARK(BM_Figures)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
