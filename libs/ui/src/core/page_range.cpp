/*
 * Turns the dialog's page choice, in numbers from 1, into ascending indices from 0.
 */
#include "core/page_range_state.hpp"

#include <algorithm>

namespace qw::ui {

std::vector<std::size_t> PageRangeChoice::to_pages(std::size_t page_count) const {
    const std::uint64_t first = all_pages ? 1 : std::max<std::uint64_t>(from, 1);
    // An end past the last page is cut to it: 2 to 9, even, in 6 pages gives numbers 2, 4, 6 and
    // indices 1, 3, 5. A start beyond the end gives none.
    const std::uint64_t last = all_pages ? page_count : std::min<std::uint64_t>(to, page_count);
    std::vector<std::size_t> pages;
    for (std::uint64_t number = first; number <= last; ++number) {
        const bool even = number % 2 == 0;
        if ((subset == engine::PageParity::EvenNumbered && !even) || (subset == engine::PageParity::OddNumbered && even))
            continue;
        pages.push_back(static_cast<std::size_t>(number - 1));
    }
    return pages;
}

}  // namespace qw::ui
