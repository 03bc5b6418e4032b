// The clean-up dialogs: Remove hidden information, Sanitize and PDF/A.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quirewell/redact/sanitize.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {

// One row of the Remove hidden information dialog.
struct HiddenChoice {
    std::uint64_t count = 0;
    redact::HiddenCategory category = redact::HiddenCategory::Metadata;
    bool selected = false;
    friend bool operator==(const HiddenChoice&, const HiddenChoice&) = default;
};

// The dialog's rows, taken when it opens.
std::vector<HiddenChoice>& hidden_choices(App& app);

struct DialogOutcome;

// Takes the active document's inventory of hidden information and opens the dialog; nothing
// without an active document.
void open_remove_hidden(App& app);
// Removes the chosen categories as one edit and says how many items went.
void remove_hidden(App& app);
void sanitize(App& app);
void remove_hidden_body(App& app, DialogOutcome& outcome);
void sanitize_body(DialogOutcome& outcome);

// "PDF/A-2b" for part 2 with conformance B; "none" without a claim.
std::string declared_conformance(const App& app);
// Checks the active document against the chosen level, keeping the findings.
void pdfa_check(App& app);
// Converts towards the chosen level as one edit, checks again and says what remains.
void pdfa_save(App& app);
void pdfa_body(App& app, DialogOutcome& outcome);

}  // namespace qw::ui::dialogs
