// A text job in two halves, for a caller that keeps one parsed document on one thread and puts
// the pages' characters in reading order on others: draw_page_text reads the page with the
// document, order_drawn_text needs only what it drew. One after the other they give what
// process_page gives for the job; each half has its own kPageDeadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "quirewell/render/page.hpp"

namespace qw::render {

// The interpreter memory the document keeps between pages; kWorkerMemoryBudget until set.
void set_memory_budget(Document& document, std::size_t budget);
// The most interpreter memory the document has held: once opened, then at the end of each page
// before what the page read is let go. 0 for a document on a shared interpreter base.
std::size_t memory_high_water(const Document& document);
// How many times the document has let go of what its pages read, being past its budget.
std::size_t memory_clears(const Document& document);

struct DrawnPageText {
    std::vector<TextChar> characters;  // as drawn, before reading order
    std::vector<std::uint8_t> directions;  // each character's writing direction (0-3), as drawn
    int direction = 0;                 // the page's dominant writing direction (dominant_direction)
    float width = 0, height = 0;       // page view size
};
using DrawnOutcome = std::variant<DrawnPageText, PageFailure>;

DrawnOutcome draw_page_text(Document& document, Cache& cache, const InterpreterSettings& settings, const PageJob& job);
// The list of the characters' directions goes to `directions_left`, emptied, when given, and
// otherwise serves this thread's next page.
PageOutcome order_drawn_text(DrawnPageText drawn, const PageJob& job, std::vector<std::uint8_t>* directions_left = nullptr);

// For a page put in reading order on another thread than the one that drew it, so that the lists
// it was drawn into go back to that thread (freed elsewhere, they left holes in its heap): the
// emptied list of its characters once its text is out (none where the page is held elsewhere:
// then `page` stays as it is; otherwise it is let go), and
// lists kept for this thread's next page to be drawn into. reuse_characters is the first two in one.
std::vector<TextChar> spent_characters(std::shared_ptr<const PageText>& page);
void keep_spare_characters(std::vector<TextChar> list);
void keep_spare_directions(std::vector<std::uint8_t> list);

}  // namespace qw::render
