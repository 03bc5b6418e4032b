// The About dialog: the program's name, version and its community links.
#pragma once


namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

void about_body(App& app, DialogOutcome& out);

}  // namespace qw::ui::dialogs
