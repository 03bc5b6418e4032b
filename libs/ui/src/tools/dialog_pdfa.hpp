// The PDF/A dialog: the declared conformance, the chosen level and what checking against it found.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quirewell/preflight/pdfa.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::tools {
// The dialog's record, kept for the program's run.
struct PdfaSettings {
    preflight::PdfaLevel level = preflight::PdfaLevel::A2b;
    std::optional<std::vector<preflight::Finding>> findings;  // none: not verified
};

PdfaSettings& pdfa_settings(App& app);

// Opens the dialog with the last findings forgotten; the level stays.
void open_pdfa(App& app);
// "PDF/A-2b" for part 2 with conformance B; "none" without a claim.
std::string declared_conformance(const App& app);
// Checks the active document against the chosen level, keeping the findings.
void pdfa_check(App& app);
// Converts towards the chosen level as one edit, checks again and says what remains.
void pdfa_save(App& app);
void pdfa_body(App& app, dialogs::DialogOutcome& outcome);

}  // namespace qw::ui::tools
