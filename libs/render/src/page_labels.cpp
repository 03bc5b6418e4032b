// Page labels from the catalog's /PageLabels number tree.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>

#include "quirewell/organize/labels.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "inspect_readers.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::render {

namespace {

// Repeats a single letter instead of counting in base 26: 1 gives "a", 26 "z", 27 "aa" and 53
// "aaa". Numbering starts at 1, as n - 1 is unsigned.
std::string letters(std::uint64_t n, bool upper) {
    const char c = static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26);
    return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), c);
}

std::string number_text(organize::PageLabelStyle style, std::uint64_t n) {
    using S = organize::PageLabelStyle;
    switch (style) {
        case S::Decimal: return std::to_string(n);
        case S::LowerRoman:
        case S::UpperRoman: {
            std::string s = pagetree::roman_lower(n);
            if (style == S::UpperRoman)
                std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
            return s;
        }
        case S::LowerAlpha:
        case S::UpperAlpha:
            // The text grows by a letter for every 26 numbers, so a huge start value would build a
            // huge string; past the limit the label is in digits.
            if (n > kMaxLetterLabel) return std::to_string(n);
            return letters(n, style == S::UpperAlpha);
        case S::None: return {};
    }
    return {};
}

// Tests against the maximum less b before adding, since the sum itself could wrap round to a small
// number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

void read_page_labels(const InspectContext& context, const cos::Dictionary& catalog, DocumentReport& report) {
    if (!catalog.get("PageLabels")) return;
    // The ranges as the page organiser reads them, so both show the same labels.
    const std::vector<organize::LabelRange> ranges = organize::read_page_labels(*context.document);
    if (ranges.empty()) return;

    // Moves only forward as the page index rises, so one pass serves all pages; this relies on
    // ranges ordered by first_page.
    auto range = ranges.begin();
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        while (std::next(range) != ranges.end() && std::next(range)->first_page <= i) ++range;
        // Pages ahead of the first range keep the label they came with.
        if (range->first_page > i) continue;
        // With first_page 4 and start 10, page index 6 gets number 12.
        const std::uint64_t n = saturating_add(i - range->first_page, range->start);
        std::string label = range->prefix + number_text(range->style, n);
        // Style None without a prefix leaves nothing to show, so the page's position, counted from
        // 1, stands in.
        report.pages[i].label = label.empty() ? std::to_string(i + 1) : std::move(label);
    }
}

}  // namespace qw::render
