// The Preferences dialog.
#pragma once

#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::tools {

void preferences_body(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::tools
