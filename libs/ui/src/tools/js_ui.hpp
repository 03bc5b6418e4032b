// Document JavaScript on the desktop: the console, the document scripts dialog, what a script run
// asks for, form-field actions and form field detection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quirewell/engine/session.hpp"
#include "quirewell/js/js.hpp"

namespace qw::ui {
struct App;
}
namespace qw::ui::dialogs {
struct DialogOutcome;
}

namespace qw::ui::js_ui {

// "The form asks to be submitted to {}; …".
std::string submit_notice(std::string_view url);

// Runs the console's input, trimmed, against the active document, logging it and its result.
void run_console(App& app);
// Carries out a run's console lines, `error`, effects and last alert for the document `doc`.
void apply_js_outcome(App& app, engine::DocId doc, const js::RunOutput& output, std::optional<std::string_view> error);
// Takes the form-script output the engine collected for `doc` (a field's validate or calculate
// scripts after an edit) and carries it out: alerts shown, effects applied, console lines kept.
void show_script_output(App& app, engine::DocId doc);
// A form field's action: `field`'s script for `event`; an engine error becomes "{event}: {error}".
void run_field_action(App& app, engine::DocId doc, std::string_view event, std::string_view field,
                      std::string_view script);
// The "form.detect" command over every page of the active document.
void detect_form_fields(App& app);
// Opens Document JavaScripts with empty fields.
void open_document_scripts(App& app);

void console_body(App& app, dialogs::DialogOutcome& out);
void document_scripts_body(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::js_ui
