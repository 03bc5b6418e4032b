/*
 * Asks for confirmation before a revert: the body only sets flags in the outcome, and the revert
 * itself is a separate call on the app.
 */
#include "dialogs/dialog_revert.hpp"

#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

void revert_body(App& app, DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    // The name falls back to an empty string, so the prompt can still draw when no document is
    // active.
    widgets::label(fmt::format(
        "Revert to the previously saved version of \"{}\"? Changes since then can't be undone afterwards.",
        doc ? doc->name() : std::string()));
    ImGui::Dummy({0, 12});
    const Confirmed c = confirm_row("Revert");
    if (c.confirmed) out.revert = out.close = true;
    if (c.cancelled) out.close = true;
}

void run_revert(App& app) { app.revert_active(); }

}  // namespace qw::ui::dialogs
