// The form tool's records: the forms part of the application record.
#pragma once

namespace qw::ui {

// The form tool.
struct FormsState {
    bool form_preview = false;  // the form tool's "Preview" / "Edit fields" switch
};

}  // namespace qw::ui
