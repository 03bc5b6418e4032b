// Document JavaScript on the desktop: the console's run, what a script run asks for, form-field
// actions and form field detection, and the look the console and the document scripts dialog share.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/engine/session.hpp"
#include "quirewell/js/js.hpp"
#include "widgets/theme.hpp"

namespace qw::ui {
struct App;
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

// A framed, lightly filled box of the full width holding a scroll area at most `max_height` high.
void framed_list(const char* id, const theme::Palette& p, float max_height, float content_height,
                 const std::function<void()>& contents);
// One line of `family` at `size` with the item spacing below it.
float line_height(theme::Family family, float size);
// A muted note in 12 pt.
void muted_note(const theme::Palette& p, std::string_view text);

}  // namespace qw::ui::js_ui
