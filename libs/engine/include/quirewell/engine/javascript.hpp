// Running a document script on request (the console, a push button, an action step): the run's
// field changes and form resets become one undoable edit; everything else it asked for comes
// back as data for the caller.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/js/js.hpp"
#include "quirewell/engine/error.hpp"
#include "quirewell/engine/session_fwd.hpp"

namespace qw::engine {

inline constexpr std::string_view kJavaScriptOff = "JavaScript is turned off (Preferences \u25B8 JavaScript)";

// The table after a run: for each field given to the script, in that order, the run's entry of
// the same name when it changed the field, else the entry as given.
std::vector<js::HostField> table_after_run(std::span<const js::HostField> before,
                                           std::span<const js::HostField> changed);

// The fields a reset request selects, in field order, each once: a name equal to a requested
// one or beginning with it followed by "." (a parent selects its descendants).
std::vector<std::string> select_reset_fields(std::span<const std::string> field_names,
                                             std::span<const std::string> requested);

// Takes the reset requests out of `effects`, in order; the other requests stay.
std::vector<js::effect::ResetForm> take_reset_requests(std::vector<js::Effect>& effects);

// Runs a console script, or with `target` that field's "Mouse Up" script; the field changes and
// form resets become one "Run JavaScript" edit, everything else comes back as data.
Result<js::RunOutput> run_javascript(Session& session, DocId id, std::string_view script,
                                     std::optional<std::string_view> target);

}  // namespace qw::engine
