// The JavaScript Console dialog: its log and input, and its body.
#pragma once

#include <string>
#include <vector>

#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}
namespace qw::ui::js_ui {

// The console's record, kept for the program's run; script runs of every kind log into it.
struct JsConsole {
    std::string input;
    std::vector<std::string> output;
};

JsConsole& js_console(App& app);

void console_body(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::js_ui
