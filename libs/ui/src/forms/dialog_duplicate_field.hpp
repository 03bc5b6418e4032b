// The Duplicate Field dialog: its record, its page range, its opener and its buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/engine/edit_op.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;

// The dialog's record: the field, all pages (1) or the range, its pages from 1.
struct DuplicateFieldValues {
    std::string field;
    std::uint8_t all_pages = 1;
    std::uint64_t first = 1, last = 1;
};

}  // namespace qw::ui

namespace qw::ui::prepare {

// The target pages, 0-based: all pages, or first..min(last, count) counted from 1.
engine::PageList duplicate_pages(bool all_pages, std::uint64_t first, std::uint64_t last, std::uint64_t count);
// "From", the two page drags (1..count), "to" and "of {}".
void duplicate_page_range_row(std::uint8_t& all_pages, std::uint64_t& first, std::uint64_t& last, std::uint64_t count);

}  // namespace qw::ui::prepare

namespace qw::ui::forms_ui {

std::optional<DuplicateFieldValues>& duplicate_field(App& app);
const std::optional<DuplicateFieldValues>& duplicate_field(const App& app);

void duplicate_field_host(App& app, dialogs::DialogOutcome& out);
// "OK" hands the duplication to the tab's pending edit; both buttons close.
void duplicate_field_buttons(App& app, dialogs::DialogOutcome& out, std::uint64_t count);

}  // namespace qw::ui::forms_ui
