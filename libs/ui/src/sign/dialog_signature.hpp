// The Signature dialog that makes a signature or initials, typed or drawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/sign/certificate.hpp"
#include "core/app.hpp"
#include "widgets/theme.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui::sign_ui {

// The dialog's pad and the typed signature's preview.
SignaturePad& signature_pad(App& app);
TypedPreview& typed_preview(App& app);
// A clean pad for the signature or the initials, and the dialog open on it.
void open_signature_pad(App& app, bool initials);

inline constexpr float kPadWidth = 460, kPadHeight = 150;
inline constexpr int kPreviewWidth = 920, kPreviewHeight = 300;

// "Apply" is enabled: a stroke of two points or more when drawn, text beyond white space when typed.
bool has_content(const SignaturePad& pad);
// Adds a point, in pad units, to the last stroke unless it lies within 0.002 (|dx| + |dy|) of its last.
void add_pad_point(SignaturePad& pad, Point point);
// The text in the script font, centred in a 920 × 300 coverage image (255 ink, 0 clear), row by
// row; empty when nothing of it can be drawn.
std::vector<std::uint8_t> typed_preview_image(std::string_view text);
// Closed polygons (points in pixels, y downwards) filled by the non-zero rule into a coverage
// image, sampled at each row's middle.
using Polygon = std::vector<std::array<double, 2>>;
std::vector<std::uint8_t> fill_polygons(std::span<const Polygon> polygons, int width, int height);
// "Type" and "Draw", the current one primary.
void signature_mode_switch(bool& drawn);
// "Apply" (enabled only with content) at the right edge, "Cancel" to its left.
void apply_cancel_buttons(const SignaturePad& pad, bool& apply, bool& cancel);
// "Clear" at the left, which empties strokes and text, then apply_cancel_buttons.
void signature_pad_buttons(SignaturePad& pad, bool& apply, bool& cancel);
// The dialog host's Signature case.
void signature_pad_dialog(App& app, dialogs::DialogOutcome& out);

// 10 pt of space, then the pad's button row; (apply, cancel).
std::pair<bool, bool> button_row(SignaturePad& pad);

}  // namespace qw::ui::sign_ui
