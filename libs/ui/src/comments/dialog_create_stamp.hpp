// The Create Custom Stamp dialog: the stamp in the making, its opener, its body and its run.
#pragma once

#include <string>
#include <string_view>

#include "quirewell/cos/object.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}  // namespace qw::ui

namespace qw::ui::stamps_ui {

// A custom stamp in the making, until Create Custom Stamp files it.
struct NewStampState {
    std::string file_name;
    std::string category;
    std::string name;
    cos::SharedBytes contents;
};

NewStampState& pending_stamp(App& app);

// Prepares the Create Stamp dialog for a chosen file, or says it is too large.
void new_custom_stamp(App& app, std::string_view file_name, cos::SharedBytes bytes);
// Whether "OK" may file the stamp: category and name both non-blank.
bool stamp_ready(const NewStampState& state);
// The dialog body; "OK" sets the outcome's create_stamp and close.
void create_stamp_body(App& app, dialogs::DialogOutcome& out);
// Files the pending stamp at the end of the custom stamps, trimmed, and makes it the tool.
void add_custom_stamp(App& app);

}  // namespace qw::ui::stamps_ui
