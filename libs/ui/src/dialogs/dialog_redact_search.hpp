// The Find text and redact dialog: its record, its body and the marking it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qw::ui {
struct App;
}

namespace qw::ui::redact_ui {

// The dialog's record, kept between openings; its command forgets the last count.
struct RedactSearchState {
    std::optional<std::uint64_t> last_count;
    std::string query;
    bool use_patterns = false;
    std::uint8_t pattern = 0;  // phone, e-mail, card, social security, date
};

RedactSearchState& redact_search_settings(App& app);

// Marks every match of the query or pattern as one step; the number of marks.
std::size_t mark_matches(App& app);
// Marks the matches and keeps their number for the dialog.
void run_redact_search(App& app);

}  // namespace qw::ui::redact_ui

namespace qw::ui::dialogs {
struct DialogOutcome;
void redact_search_body(App& app, DialogOutcome& outcome);
}  // namespace qw::ui::dialogs
