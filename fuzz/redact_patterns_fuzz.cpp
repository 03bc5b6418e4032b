// The sensitive-data finders over any text, directly and through the page-text search.
// fuzz-deps: qw::redact qw::render
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/redact/patterns.hpp"
#include "quirewell/render/text.hpp"

namespace {

// Runs each finder over the decoded code points and again over a page built from them, trapping
// when a range is out of bounds or out of order.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto points = cos::utf8_codepoints(input);
    qw::render::PageText page;
    std::uint32_t line = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::string one;
        cos::append_utf8(one, points[i]);
        // Counted before the push, so a newline belongs to the line it opens: "a\nb" gives ids 0,
        // 1, 1.
        if (points[i] == U'\n') ++line;
        page.characters.push_back({one});
        page.line_ids.push_back(line);
        page.gap_flags.push_back(points[i] == U'\t');
    }
    for (std::uint8_t k = 0; k < 5; ++k) {
        const auto finder = redact::patterns::finder(static_cast<redact::patterns::PatternKind>(k));
        std::uint64_t last_end = 0;
        for (const auto& r : redact::patterns::find_in(points, finder)) {
            // Direct matches are non-empty and never overlap.
            check(r.start >= last_end && r.start < r.end && r.end <= points.size());
            last_end = r.end;
        }
        last_end = 0;
        for (const auto& r : redact::find_pattern(page, finder)) {
            check(r.start >= last_end && r.start <= r.end && r.end <= page.size());
            // Keeps the start, not the end: page ranges may overlap or be empty, but their starts
            // must not go back. 0 to 5 then 3 to 7 passes here.
            last_end = r.start;
        }
    }
    return 0;
}
