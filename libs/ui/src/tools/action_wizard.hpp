// The Action Wizard: the list of actions, the editor of a user action, and the start of a run
// over chosen files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui::actions_ui {

inline constexpr std::string_view kNameConflict = "An action with this name already exists.";

// The built-in actions, then copies of the user's.
std::vector<SavedAction> action_list(const App& app);
// One step's details line: "{n}. {label}", and ": {argument}" when it has a non-empty one.
std::string step_line(std::size_t number, const engine::ActionStep& step);
// Whether the editor's trimmed name equals a built-in action's or another user action's.
bool name_conflicts(const App& app, const ActionEditor& editor);
// "Save" is allowed: no conflict, a name and at least one step.
bool can_save(const App& app, const ActionEditor& editor);
// Stores the editor's action under its trimmed name and closes the editor.
void save_editor(App& app);

// The commands: the wizard on its list, optionally selecting an action.
void open_wizard(App& app, std::optional<std::string> select);

void wizard_body(App& app, dialogs::DialogOutcome& out);
// "Start": asks for the files of the selected action.
void start_action(App& app);
// The chosen files of the start: a run of the selected action over them.
void run_chosen_files(App& app, std::vector<ChosenFile> files);

}  // namespace qw::ui::actions_ui
