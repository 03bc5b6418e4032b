// Form controls the page and output dialogs share, each recorded in the widget tree while it draws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::widgets {

// A slider kept within min..max, shown with `format`; `name` names it in the widget tree when its
// label shows nothing.
bool slider_double(const char* label, double& value, double min, double max, const char* format = "%.0f",
                   std::string_view name = {});
// A multi-line text box of `width` × `height`; `hint` shows grey while it is empty.
bool text_box(const char* label, std::string& text, float width, float height, const char* hint = nullptr);
// A selectable label `width` wide within a row; true when clicked.
bool selectable(const char* label, bool selected, float width);
// A colour button without alpha; the colour is written back only when the person changed it.
bool colour_button(const char* label, std::array<double, 3>& colour);

}  // namespace qw::ui::widgets

namespace qw::engine {
class OpenDocument;
}
namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {

// A drop-down `width` wide of `labels`, listed in `order` (all in turn when empty), its closed box
// reading `preview` (the chosen label when empty); true when one was chosen.
bool choice_box(const char* id, std::span<const std::string_view> labels, std::uint8_t& value, float width,
                std::string_view preview = {}, std::span<const std::uint8_t> order = {});
// The one label-and-control row: `text` (in `colour` when given) centred on a control `height`
// high (0: a framed field's), then the control's place on the same line.
void label_beside(std::string_view text, float height = 0, std::optional<theme::Colour> colour = {});
// The next grid row's first cell holding `text` (in `colour` when given), centred on a control
// `height` high (0: a framed field's); the second cell is current afterwards.
void label_cell(std::string_view text, float height = 0);
void label_cell(std::string_view text, theme::Colour colour, float height = 0);
// `draw` in the interface face of `family` at `size`.
void in_font(theme::Family family, float size, const std::function<void()>& draw);
// Text in `colour`, wrapped to the area.
void coloured_text(theme::Colour colour, std::string_view text);
// Text in `colour` in the interface face at `size`, wrapped to the area.
void sized_text(theme::Colour colour, float size, std::string_view text);
// Text in `colour` on one line.
void coloured_label(theme::Colour colour, std::string_view text);

// The primary "OK" button; a click sets `flag`.
void ok_button(bool& flag);

enum class RowClick : std::uint8_t { None, Primary, Cancel };
// The primary button, disabled unless `enabled`, and "Cancel", in the dialogs' button row.
RowClick primary_cancel_row(std::string_view primary, bool enabled);

}  // namespace qw::ui::dialogs
