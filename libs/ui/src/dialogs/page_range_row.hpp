// The one-line page choice of the page dialogs: all pages or a from-to range, narrowed to even or
// odd page numbers. The dialog owns the record; `PageRangeChoice::to_pages` turns it into indices.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/page_range_state.hpp"

namespace qw::ui::dialogs {

// "All pages in range", "Even pages only" or "Odd pages only".
std::string_view subset_label(engine::PageParity subset);

// Draws the row and edits `range` in place. A fresh 1..1 range becomes 1..page count before the
// "to" value is drawn.
void page_range_row(PageRangeChoice& range, std::size_t page_count);

}  // namespace qw::ui::dialogs
