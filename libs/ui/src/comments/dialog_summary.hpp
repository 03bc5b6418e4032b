// The Summarize Options dialog and the comment summary it writes.
#pragma once

#include <string>
#include <string_view>

#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::comments {

void summarize_dialog(App& app, dialogs::DialogOutcome& outcome);
// The last component of `name` up to its last ".", unless that "." leads it.
std::string summary_stem(std::string_view name);
void run_comment_summary(App& app);

}  // namespace qw::ui::comments
