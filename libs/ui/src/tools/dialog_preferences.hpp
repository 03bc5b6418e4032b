// The Preferences dialog.
#pragma once


namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

void preferences_body(App& app, DialogOutcome& out);

}  // namespace qw::ui::dialogs
