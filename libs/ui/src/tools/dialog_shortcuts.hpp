// The Keyboard shortcuts dialog: the command table's shortcuts and the fixed keys.
#pragma once

#include <string>
#include <vector>

#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::tools {

void shortcuts_body(dialogs::DialogOutcome& out);

// One row of the dialog.
struct ShortcutRow {
    std::string keys;
    std::string description;
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};
// The command table's shortcuts (labels without trailing "…"), then the fixed rows.
std::vector<ShortcutRow> shortcut_rows();

}  // namespace qw::ui::tools
