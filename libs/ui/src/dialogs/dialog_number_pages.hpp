// The Number Pages dialog: a label style, prefix and start for a range of pages.
#pragma once

#include <cstdint>
#include <string>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/organize/labels.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

// The dialog's record, kept between openings; its command sets the range.
struct NumberPagesState {
    std::string prefix;
    std::uint64_t from = 1, to = 1;  // from 1, inclusive
    std::uint32_t start_number = 1;
    organize::PageLabelStyle style = organize::PageLabelStyle::Decimal;
};

NumberPagesState& number_pages_settings(App& app);
const NumberPagesState& number_pages_settings(const App& app);

// `to` within 1..count, then `from` within 1..`to`.
void clamp_number_range(NumberPagesState& state, std::uint64_t page_count);
// "Labels: {}. Later pages keep their labels."
std::string number_pages_preview(const NumberPagesState& state);
engine::NumberPages number_pages_edit(const NumberPagesState& state);
void number_pages_body(App& app, DialogOutcome& out);
void number_pages_footer(App& app, DialogOutcome& out);

}  // namespace qw::ui::dialogs
