// The dialog driver: one modal at a time, then the open dialog's layer and its outcome.
#include <utility>

#include "app/dialog_layer.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_kit.hpp"
#include "dialogs/dialogs.hpp"
#include "dialogs/properties_dialog.hpp"
#include "sign/dialog_sign.hpp"
#include "tools/updates_dialog.hpp"
#include "widgets/theme.hpp"
#include "core/release_check.hpp"

namespace qw::ui {

void run_outcome(App& app) {
    // One modal at a time: two root-level modals opened in one frame replace each other and
    // neither is ever laid out, so the others wait until the one shown is answered.
    const Modal shown = app.shown_modal();
    // The key or click that answered one modal is not the next one's: the next shows a frame later.
    if (const Modal before = std::exchange(app.modal_drawn, shown);
        before != Modal::None && shown != Modal::None && before != shown) {
        if (app.context) app.context->request_repaint();
        return;
    }
    switch (shown) {
        case Modal::Password: dialogs::password_prompt(app); break;
        case Modal::SaveChanges:
            if (const auto tab = dialogs::save_prompt_tab(app)) {
                if (const auto answer = dialogs::save_changes_prompt(app, *tab)) app.close_tab_request(*answer);
            } else {
                app.close_tab_request(0);
            }
            break;
        case Modal::Updates: updates::updates_window(app); break;
        case Modal::Dialog:
        case Modal::None: break;
    }
    if (shown != Modal::Dialog && shown != Modal::None) {
        // The next one in line shows on the next frame without waiting for input.
        if (app.shown_modal() != shown && app.context) app.context->request_repaint();
        return;
    }
    // Whichever way the Sign dialog went, its typed texts and passwords go with it.
    if (sign_ui::sign_dialog(app) && (!app.dialog || app.dialog->kind != Dialog::Kind::Sign)) sign_ui::sign_dialog(app).reset();
    if (!app.dialog) {
        app.page_dialogs.anchor.reset();
        dialogs::properties_edits(app).doc_info.reset();
        dialogs::properties_edits(app).initial_view.reset();
        return;
    }
    if (app.dialog->kind == Dialog::Kind::Properties) dialogs::prepare_properties(app);
    dialogs::DialogOutcome outcome = dialogs::fresh_outcome(*app.dialog, theme::palette());
    const bool layer_close = dialog_layer(app, outcome);
    carry_out_early(app, outcome);
    if (closes(outcome, layer_close)) {
        app.dialog.reset();
        dialogs::properties_edits(app).doc_info.reset();
        dialogs::properties_edits(app).initial_view.reset();
    } else
        app.dialog = outcome.next_dialog;
    carry_out_late(app, outcome);
}

}  // namespace qw::ui
