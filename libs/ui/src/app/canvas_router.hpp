// The canvas's router: carries out what the page pass left for other screens.
#pragma once

#include <cstddef>

#include "core/app.hpp"

namespace qw::ui {

// The tab's requests after its page pass, in their order, each taken once.
void run_canvas_requests(App& app, std::size_t tab);

}  // namespace qw::ui
