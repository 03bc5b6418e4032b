// The clean-up dialogs: Remove hidden information and Sanitize.
#pragma once

#include <cstdint>
#include <vector>

#include "quirewell/redact/sanitize.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::tools {

// One row of the Remove hidden information dialog.
struct HiddenChoice {
    std::uint64_t count = 0;
    redact::HiddenCategory category = redact::HiddenCategory::Metadata;
    bool selected = false;
    friend bool operator==(const HiddenChoice&, const HiddenChoice&) = default;
};

// The dialog's rows, taken when it opens.
std::vector<HiddenChoice>& hidden_choices(App& app);

// Takes the active document's inventory of hidden information and opens the dialog; nothing
// without an active document.
void open_remove_hidden(App& app);
// Removes the chosen categories as one edit and says how many items went.
void remove_hidden(App& app);
void sanitize(App& app);
void remove_hidden_body(App& app, dialogs::DialogOutcome& outcome);
void sanitize_body(dialogs::DialogOutcome& outcome);

}  // namespace qw::ui::tools
