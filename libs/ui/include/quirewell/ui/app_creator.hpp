// The application creator: the application record made from the stored settings and the command line.
#pragma once

#include <memory>

#include "quirewell/ui/host.hpp"
#include "quirewell/ui/startup.hpp"

namespace qw::ui {

// Restores the settings, opens the remote channel when asked, offers recovery, then opens the
// files and applies the options of `args`.
std::unique_ptr<AppInterface> create_app(CreationContext& creation, StartupArgs args);

}  // namespace qw::ui
