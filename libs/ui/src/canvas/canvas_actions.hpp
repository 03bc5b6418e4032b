// What the page tools and popups leave in a tab, carried out once after the page pass.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/forms/model.hpp"
#include "quirewell/render/inspect.hpp"
#include "canvas/canvas_text.hpp"
#include "canvas/composer_state.hpp"

namespace qw::ui {
struct App;
struct DocView;
struct CommentToolStyle;
}  // namespace qw::ui

namespace qw::ui::zoom_snap {

inline constexpr std::uint64_t kMaxSnapshotPixels = 64'000'000;

// The pixel rectangle x, y, width, height of a displayed-page rectangle at `scale`.
std::array<std::uint32_t, 4> snapshot_pixels(const std::array<double, 4>& displayed, double scale);
// Renders the area of the page at the tab's zoom, keeps it as the last snapshot and puts it on
// the clipboard when the application's switch says so: its width and height, or the error text.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> take_snapshot(
    App& app, std::size_t tab, std::uint64_t page, const std::array<double, 4>& displayed);

}  // namespace qw::ui::zoom_snap

namespace qw::ui::canvas {

// The fields a reset covers: those matching a listed name (equal, or it followed by "."), or
// with `exclude` those matching none; none (every field) for an empty list.
std::optional<std::vector<std::string>> reset_form_fields(std::span<const std::string> all,
                                                          std::span<const std::string> listed, bool exclude);
// Opens an address a document gave through the host, or says why not.
void open_address(App& app, const std::string& address);
// Carries out a push button's action, its field's name as the source label.
void run_button_action(App& app, DocView& tab, const PendingButtonAction& pending);
// A form button's action from the form model as the runner takes it.
ButtonAction button_action(const forms::ButtonAction& action);
// The marquee of marquee zoom and snapshot on one page: a drag or a click leaves the tab's
// marquee result; the rectangle under way is outlined. The cursor over the page.
std::optional<Cursor> marquee_section(DocView& tab, std::uint64_t page, const PageScreenGeometry& geometry,
                                      const PageInput& input, Painter& painter);
// Carries out the marquee: a snapshot or a zoom by the mode.
void finish_marquee(App& app, std::size_t tab, const MarqueeResult& marquee);
// Asks for a file (or takes the preset one) and attaches it as a comment at the point; without an
// attachment style among `styles` it is opaque with a 1-point border.
void attach_file_comment(App& app, std::uint64_t page, std::array<double, 2> point,
                         std::span<const CommentToolStyle> styles);
// The tab's requests after the pass, in their order, each taken once.
void run_canvas_actions(App& app, std::size_t tab);

}  // namespace qw::ui::canvas
