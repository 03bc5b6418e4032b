// The clipboard's image, which GLFW cannot read: the PNG form of the X11 CLIPBOARD selection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quirewell/ui/host.hpp"

namespace qw::ui::clipboard {

// Largest image taken from the clipboard, in bytes of RGBA pixels.
inline constexpr std::uint64_t kMaxImageBytes = 512ull << 20;

// The X display GLFW opened; null without one.
void* glfw_display();
// The window owning the CLIPBOARD selection; 0 for none or without a display.
unsigned long selection_owner(void* display);
// The selection's "image/png" form, waiting at most a second for each part of the answer. None
// without a display or an owner, when `own_owner` holds it (our own text), or when the owner
// offers no PNG.
std::optional<std::vector<std::uint8_t>> read_png(void* display, unsigned long own_owner);
// The pixels of a PNG as straight 8-bit RGBA; none when it is malformed or larger than kMaxImageBytes.
std::optional<ClipboardImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace qw::ui::clipboard
