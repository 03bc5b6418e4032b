// The page fields and page lists the page dialogs share.
#pragma once

#include <cstdint>
#include <vector>

namespace qw::ui {
struct DocView;
}

namespace qw::ui::dialogs {

// The from..to pair of whole-number fields of a page row, each 1..count; true when one changed.
// The one place page dialogs draw a page span.
bool page_span_fields(const char* id, std::uint64_t& from, std::uint64_t& to, std::uint64_t count,
                      bool enabled = true);
// The selected pages ascending, else the current page.
std::vector<std::uint64_t> chosen_pages(const DocView& tab);
// [from - 1, min(to, count)), a `from` of 0 counting as 1.
std::vector<std::uint64_t> page_range(std::uint64_t from, std::uint64_t to, std::uint64_t count);

}  // namespace qw::ui::dialogs
