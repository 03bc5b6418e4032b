// The Keyboard shortcuts dialog: the command table's shortcuts and the fixed keys.
#pragma once

#include <string>
#include <vector>

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

void shortcuts_body(DialogOutcome& out);

// One row of the dialog.
struct ShortcutRow {
    std::string keys;
    std::string description;
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};
// The command table's shortcuts (labels without trailing "…"), then the fixed rows.
std::vector<ShortcutRow> shortcut_rows();

}  // namespace qw::ui::dialogs
