// Serving an image as the X11 clipboard through xclip.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qw::ui {

// Runs `program -selection clipboard -t image/png` by argument vector with the PNG on its
// standard input; it keeps serving the selection in the background. The error text on failure.
std::optional<std::string> serve_png_clipboard(std::span<const std::uint8_t> png, const std::string& program = "xclip");

}  // namespace qw::ui
