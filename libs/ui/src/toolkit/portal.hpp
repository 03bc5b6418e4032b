// The desktop portal over the session bus: the colour-scheme setting and the file chooser.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/ui/file_dialog.hpp"

namespace qw::ui::portal {

// The portal's colour scheme: 1 prefers dark, 2 prefers light, 0 states no preference.
std::optional<bool> dark_from_scheme(std::uint32_t scheme);

// Reads the colour scheme once; none when no portal answers or it states no preference.
std::optional<bool> read_prefers_dark();

// Follows the colour scheme on a thread of its own: `changed` gets each value the portal reports,
// the first one included. Returns false when there is no session bus to follow it on.
bool watch_prefers_dark(std::function<void(std::optional<bool>)> changed);

// What the file chooser answered.
struct Choice {
    bool answered = false;             // false: no portal answered, ask in the program instead
    std::optional<std::string> path;   // none: cancelled, or an answer that is not a local file
    std::vector<std::string> paths;    // every file chosen, the first being `path`
};

// Asks the file chooser and waits for its answer; `stop` is asked between waits and ends the wait
// (as cancelled) when it says so.
Choice pick_file(const FileDialogOptions& options, const std::function<bool()>& stop);

// The local path of a file:// address (percent escapes decoded); none for any other address.
std::optional<std::string> path_from_uri(std::string_view uri);

// The object path of the request a call with `token` makes, for the caller `unique_name`.
std::string request_path(std::string_view unique_name, std::string_view token);

}  // namespace qw::ui::portal
