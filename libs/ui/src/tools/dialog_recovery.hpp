// The Recovery dialog: the documents an earlier run left unsaved, recovered or discarded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/recovery.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::tools {

void recovery_body(App& app, dialogs::DialogOutcome& out);

// "just now", "{} min ago" or "{} h ago" for an autosave `saved_at` seen at `now`.
std::string saved_ago(std::uint64_t saved_at, std::uint64_t now);
// One Recovery row's detail: the age, and " · password-protected" for an encrypted copy.
std::string recovery_detail(const recovery::RecoveryMeta& entry, std::uint64_t now);
// The clock icon and "Recover unsaved documents?".
void recovery_heading(theme::Colour icon_colour);
// One row of a two-column grid per entry: its name, then recovery_detail in `colour`.
void recovery_rows(std::span<const recovery::RecoveryMeta> entries, std::uint64_t now, theme::Colour colour);

// The Recovery footer's "Recover" and "Discard".
void recovery_footer(App& app, dialogs::DialogOutcome& out);
// Recovers (or discards) every listed document.
void run_recovery(App& app, bool recover);

}  // namespace qw::ui::tools
