// Finding the fill-in places of a 50-page flat form: labels, rules, boxes and check boxes on
// every page.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/engine/detect_fields.hpp"
#include "quirewell/engine/session.hpp"

using namespace qw;

namespace {

constexpr std::uint32_t kPages = 50;

// Each page: ten labelled rules, a comments box and four labelled check boxes.
std::vector<std::uint8_t> flat_form() {
    // Built once and stored as object 4, which all 50 pages use as their content.
    std::string content;
    for (int row = 0; row < 10; ++row) {
        // Baselines run from 700 down to 340 in steps of 40, with each rule 2 points below its
        // label: row 3 has its label at 580 and its rule at 578.
        const int y = 700 - row * 40;
        content += fmt::format("BT /F1 11 Tf 72 {} Td (Label {}:) Tj ET 150 {} m 540 {} l S\n", y, row, y - 2, y - 2);
    }
    content += "72 150 468 80 re S\n";
    // The boxes start at x 72, 192, 312 and 432. Each is 10 wide and its label starts 4 points
    // after its right edge.
    for (int box = 0; box < 4; ++box)
        content += fmt::format("{} 100 10 10 re S BT /F1 11 Tf {} 101 Td (Option {}) Tj ET\n", 72 + box * 120,
                               86 + box * 120, box);
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // The offset must be noted before the body is appended. An object's number is its place in the
    // order of calls, so the calls below may not be reordered: catalog 1, page tree 2, font 3,
    // content 4, pages 5 to 54.
    auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
    };
    std::string kids;
    // Names the pages before they are added, relying on the first one becoming object 5.
    for (std::uint32_t p = 0; p < kPages; ++p) kids += fmt::format("{} 0 R ", 5 + p);
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kPages));
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    for (std::uint32_t p = 0; p < kPages; ++p)
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 3 0 R >> >> >>");
    const std::size_t xref = out.size();
    // The count includes the free entry 0, so 54 objects give 55. Each entry must be exactly 20
    // bytes, which is why a space stands before the newline.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
    return {out.begin(), out.end()};
}

void BM_FindFieldCandidates50Pages(benchmark::State& state) {
    engine::Session session;
    session.render_workers = 1;
    auto id = session.open("form.pdf", std::nullopt, cos::make_shared_bytes(flat_form()), std::nullopt);
    if (!id) return state.SkipWithError("the form did not open");
    // The session is opened once, outside the timing; the counter keeps the number found by the
    // last iteration.
    std::size_t found = 0;
    for (auto _ : state) found = qw::engine::find_form_field_candidates(session, *id, {}).size();
    state.counters["candidates"] = double(found);
}
BENCHMARK(BM_FindFieldCandidates50Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
