// The modal layer of the window: the password prompt, the unsaved-changes prompt and the close flow.
#pragma once

#include <optional>
#include <string>

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {

inline constexpr const char* kPasswordPromptId = "##password_prompt";
inline constexpr const char* kSavePromptId = "##save_changes_prompt";

// The tab the unsaved-changes prompt names this frame, if any.
std::optional<std::size_t> save_prompt_tab(const App& app);
// "Save changes to “{}” before closing?"
std::string save_prompt_title(const std::string& name);
// "“{}” is protected. Enter a password to open it."
std::string password_prompt_text(const std::string& name);

// Draws the unsaved-changes prompt for `tab`; the answer (0 don't save, 1 save, 2 cancel) once given.
std::optional<int> save_changes_prompt(const App& app, std::size_t tab);
// Draws the password prompt; hands its answer to App::finish_password_open.
void password_prompt(App& app);

}  // namespace qw::ui::dialogs
