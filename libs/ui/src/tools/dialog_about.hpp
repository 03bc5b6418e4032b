// The About dialog: the program's name, version and its community links.
#pragma once

#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::tools {

void about_body(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::tools
