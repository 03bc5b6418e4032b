// The Updates window: version numbers, what the window says for a check's state, and its frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/release_check.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::updates {

inline constexpr std::string_view kOwnVersion = "0.2.1";
inline constexpr const char* kUpdatesLayerId = "##updates_layer";

using Version = std::array<std::uint64_t, 3>;
// "1.2.3", with blanks around, leading "v"s and a "-…" or "+…" tail allowed; none otherwise.
std::optional<Version> parse_version(std::string_view text);

// What the window shows for a check's state.
struct UpdatesView {
    bool spinner = false;
    std::string status;
    std::optional<std::string> detail;        // in the muted colour
    std::optional<std::string> release_page;  // filled when a newer release is offered
};
UpdatesView updates_view(const UpdateState& state, std::string_view own, std::string_view releases_page);

// Draws the window while `updates_open` is set and opens the page after "Download".
void updates_window(App& app);

}  // namespace qw::ui::updates
