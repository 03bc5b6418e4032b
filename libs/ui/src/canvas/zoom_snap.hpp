// Zooming a tab so that the inked part of its current page fills the view's width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qw::ui {
struct App;
struct DocView;
}  // namespace qw::ui

namespace qw::ui::zoom_snap {

// The bounding box of the content pixels of an RGBA image (rows from the top), as fractions of
// its width and height: x0, y0, x1, y1, the right and bottom edges exclusive. A pixel is content
// when its alpha is at least 17 and one of red, green and blue is below 240. None without any.
std::optional<std::array<double, 4>> content_box(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height);

// Zooms the tab so that `box` (page fractions as rendered, before the view's rotation) fills the
// view's width right of the annotation tool bar and scrolls its top-left corner near there; the fit
// becomes None. Without the current page among the laid-out pages the fit becomes Width.
void fit_to_box(DocView& tab, std::array<double, 4> box);

// Renders the tab's current page and fits its content; the error text when it can't.
std::optional<std::string> fit_visible(App& app, std::size_t tab);

}  // namespace qw::ui::zoom_snap
