// The Apply redactions dialog: what applying the marks removes, and the run that applies them.
#include "dialogs/dialog_redact_apply.hpp"

#include <memory>

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::ui::dialogs {

// Words the warning, draws the confirmation and carries out the removal as one edit. The body only
// records the confirmed kind in DialogOutcome; apply_redactions does the work and posts a message
// when the edit succeeds. Both count the marks of the active document at the time they run.
std::string apply_redactions_text(std::size_t marks) {
    return fmt::format("You are about to apply {} redaction mark{}. Text, images and drawings under the marks, and "
                       "comments and form fields that overlap them, are removed permanently.",
                       marks, marks == 1 ? "" : "s");
}

// Without an active document the count falls back to 0 and the text reads "0 redaction marks";
// only a count of exactly 1 drops the plural.
void redact_apply_body(App& app, DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    widgets::label(apply_redactions_text(doc ? doc->redaction_mark_count() : 0));
    coloured_text(out.palette.text_secondary, "Save the document afterwards: saving rewrites the whole file so no trace of "
                                         "the removed content stays in it.");
    ImGui::Dummy({0, 10});
    const Confirmed c = confirm_row("Apply");
    if (c.confirmed) out.confirmed_kind = Dialog::Kind::RedactApply;
    if (c.confirmed || c.cancelled) out.close = true;
}

}  // namespace qw::ui::dialogs

namespace qw::ui::redact_ui {

void apply_redactions(App& app) {
    const engine::OpenDocument* doc = app.active_document();
    const std::size_t marks = doc ? doc->redaction_mark_count() : 0;
    auto report = std::make_shared<redact::ApplyReport>();
    // A failed edit returns before any message is posted, and the report is read only after
    // success. Each note is optional and adds its own sentence to the text.
    if (!app.apply_edit(engine::EditOp{engine::ApplyRedactions{std::nullopt, report}})) return;
    std::string text = fmt::format("Applied {} redaction mark{}. Save to remove the content from the file.", marks,
                                   marks == 1 ? "" : "s");
    if (auto note = redact::partly_outside_note(*report)) text += fmt::format(" {}.", *note);
    if (auto note = redact::elsewhere_note(*report)) text += fmt::format(" {}.", *note);
    app.post(std::move(text));
}

}  // namespace qw::ui::redact_ui
