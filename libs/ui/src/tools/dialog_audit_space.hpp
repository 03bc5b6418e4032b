// The Space Audit dialog the PDF Optimizer leads to: its rows and its table.
#pragma once

#include <span>
#include <vector>

#include "quirewell/optimize/audit.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
namespace theme {
struct Palette;
}
}  // namespace qw::ui

namespace qw::ui::tools {
// The dialog's record: the audit taken when the optimizer's audit button was clicked.
struct SpaceAudit {
    std::vector<optimize::SpaceUsage> rows;
};

SpaceAudit& space_audit(App& app);
// Audits the active document as the session holds it; no rows without its objects.
void take_space_audit(App& app);

// The audit's rows without the empty ones, then the total, inside a three-column table.
void space_table(const theme::Palette& palette, std::span<const optimize::SpaceUsage> entries);
// The right-aligned primary "OK"; a click sets `flag`.
void space_table_buttons(bool& flag);
void audit_space_body(App& app, dialogs::DialogOutcome& outcome);

}  // namespace qw::ui::tools
