// The Mark Page Range dialog: its record, its body and the marking it runs.
#pragma once

#include <cstdint>

namespace qw::ui {
struct App;
}

namespace qw::ui::redact_ui {

// The dialog's record, kept between openings.
struct RedactPagesState {
    std::uint64_t from = 1, to = 1;  // from 1, inclusive
    bool current_page = true;
};

RedactPagesState& redact_pages_settings(App& app);

// Marks the current page, or the pages from..to, for redaction.
void mark_pages(App& app);

}  // namespace qw::ui::redact_ui

namespace qw::ui::dialogs {
struct DialogOutcome;
void redact_pages_body(App& app, DialogOutcome& outcome);
}  // namespace qw::ui::dialogs
