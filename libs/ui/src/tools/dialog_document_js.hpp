// The Document JavaScripts dialog: the script being edited, its opener and its body.
#pragma once

#include <string>

#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}
namespace qw::ui::js_ui {

// The dialog's fields, emptied by each opening.
struct DocumentScriptForm {
    std::string name, source;
};

DocumentScriptForm& document_script_form(App& app);

// Opens Document JavaScripts with empty fields.
void open_document_scripts(App& app);
void document_scripts_body(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::js_ui
