// The Apply redactions dialog: its text, its body and the run that applies every mark.
#pragma once

#include <cstddef>
#include <string>

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

// "You are about to apply 1 redaction mark. …"
std::string apply_redactions_text(std::size_t marks);
void redact_apply_body(App& app, DialogOutcome& outcome);

}  // namespace qw::ui::dialogs

namespace qw::ui::redact_ui {
// Applies every redaction mark and says how many.
void apply_redactions(App& app);
}  // namespace qw::ui::redact_ui
