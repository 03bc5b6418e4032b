// The page range the page dialogs hold: all pages or a from-to range, narrowed to even or odd pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quirewell/engine/select.hpp"

namespace qw::ui {

// All pages or a from-to range (numbers from 1), narrowed to even or odd page numbers.
struct PageRangeChoice {
    std::uint64_t from = 1;
    std::uint64_t to = 1;
    engine::PageParity subset = engine::PageParity::All;
    bool all_pages = true;

    // Ascending page indices; empty when the range is.
    std::vector<std::size_t> to_pages(std::size_t page_count) const;
};

}  // namespace qw::ui
