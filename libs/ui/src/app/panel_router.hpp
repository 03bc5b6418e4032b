// The side panel's router: what each panel draws, and carrying out what it asked for in one frame.
#pragma once

#include "core/app.hpp"
#include "shell/side_panel.hpp"
#include "core/panel_requests.hpp"

namespace qw::ui {

// The body of the panel the inputs name.
void side_panel_contents(const panels::SidePanelInputs& in, PanelRequests& requests);

// The side panel's requests, in their order.
void run_panel_requests(App& app, PanelRequests& requests);

}  // namespace qw::ui
