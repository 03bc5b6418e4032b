// The dialog layer: the modal layer and the host's switch over the dialogs, the widths and close
// decision per kind, and the order in which an outcome's requests are carried out.
#pragma once

#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {

// The content width the host gives the kind, and the width the body widens it to.
float host_width(Dialog::Kind kind);
float dialog_width(Dialog::Kind kind);

// Whether the kind shows the active document, and so closes silently when there is none.
bool document_bound(Dialog::Kind kind);

// Whether the dialog closes after this frame: `layer_close` is the backdrop click or Escape.
bool closes(const dialogs::DialogOutcome& outcome, bool layer_close);

// The requests the outcome holds, in the order they are carried out (late ones last).
std::vector<std::string_view> request_order(const dialogs::DialogOutcome& outcome);

// Carries out the requests before the close decision, then after it.
void carry_out_early(App& app, dialogs::DialogOutcome& outcome);
void carry_out_late(App& app, dialogs::DialogOutcome& outcome);

// Once per frame after the panels: the prompts, the updates dialog, then the open dialog and its
// outcome.
void run_outcome(App& app);

// The modal layer with the host inside; true when the backdrop was clicked or Escape closes it.
bool dialog_layer(App& app, dialogs::DialogOutcome& outcome);
// One frame of the open dialog inside the layer's content area.
void dialog_host(App& app, dialogs::DialogOutcome& outcome);

}  // namespace qw::ui
