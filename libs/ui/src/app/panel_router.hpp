// The side panel's router: carries out what the panel asked for in one frame.
#pragma once

#include "core/app.hpp"

namespace qw::ui {

// The side panel's requests, in their order.
void run_panel_requests(App& app, PanelRequests& requests);

}  // namespace qw::ui
