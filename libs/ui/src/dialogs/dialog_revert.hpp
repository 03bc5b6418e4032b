// The Revert dialog: asks before the active document goes back to its saved version.
#pragma once

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

void revert_body(App& app, DialogOutcome& out);
// Reverts the active document.
void run_revert(App& app);

}  // namespace qw::ui::dialogs
