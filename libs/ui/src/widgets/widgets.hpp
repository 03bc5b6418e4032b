// The shared widgets: every control of the interface is drawn through these, and each records its
// node in the widget registry while it draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/registry.hpp"
#include "widgets/theme.hpp"

namespace qw::ui {

// The registry the widgets record into: the host's, or a process default (tests).
Registry& registry();
void set_registry(Registry* registry);

namespace widgets {

inline constexpr float kTooltipDelay = 0.35f;  // seconds of hovering before a hover text shows

// True once for an Escape press of this frame; later steps of the frame no longer see it.
bool take_escape();

struct Response {
    bool clicked = false;
    bool hovered = false;
    bool held = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint64_t id = 0;  // the registry node (0 while the registry is off)
    bool changed = false;  // a field's text changed this frame
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

struct Swatch {
    std::string_view name;
    double r, g, b;
};
extern const std::array<Swatch, 10> SWATCHES;

Response dialog_button(std::string_view label, bool primary);
Response icon_text_button(std::string_view icon, std::string_view label, bool primary);
Response toolbar_button(std::string_view icon, std::string_view label);
Response icon_button(std::string_view icon, bool selected, std::string_view hover_text, float size);
Response tab_button(std::string_view label, bool selected);
void section_heading(std::string_view text);
// A custom widget's w × h clickable area, recorded as `node`; the caller paints it.
// `hover_text` shows after the usual delay.
Response clickable(std::string_view id, float w, float h, Node node, std::string_view hover_text = {});
// Text drawn at a point in one of the interface's families, clipped by the window.
void draw_text(float x, float y, std::string_view text, theme::Family family, float size, theme::Colour colour);
// Text vertically centred on `centre_y`.
inline void text_centred_y(float x, float centre_y, std::string_view text, theme::Family family, float size,
                           theme::Colour colour) {
    draw_text(x, centre_y - size / 2, text, family, size, colour);
}
float text_width(std::string_view text, theme::Family family, float size);
// `text` as it fits `width` in the current font: whole, or cut at a character with "…".
std::string fit_text(std::string_view text, float width);
Response brand_mark(float size);
// The clicked swatch's exact fractions, or none.
std::optional<std::array<double, 3>> colour_swatches(std::optional<std::array<double, 3>> current);

// Thin wrappers over the toolkit's own controls that record their nodes too.
bool begin_window(const char* title, bool* open = nullptr, int flags = 0);
void end_window();
bool begin_modal(const char* title, bool* open = nullptr, int flags = 0);
void end_modal();
// Escape closes the topmost open list or menu (not a modal) and goes no further; true when it did.
// Called before anything reads the frame's keys.
bool close_list_on_escape();
bool begin_popup(const char* id);
void end_popup();
// A nested-menu entry: open while its submenu shows.
bool begin_menu(const char* label);
void end_menu();
bool menu_item(const char* label, const char* shortcut = nullptr, bool selected = false, bool enabled = true);
// `hint` shows while the field is empty; `name` names it in the widget tree in place of the label.
bool text_field(const char* label, std::string& text, const char* hint = nullptr, std::string_view name = {});
// A multi-line field of w × h points; `hint` shows while it is empty.
bool text_area(const char* label, std::string& text, float w, float h, const char* hint = nullptr);
// Records no value, ever. `hint` shows while the field is empty.
bool password_field(const char* label, std::string& text, const char* hint = nullptr);
// A text field laid over page content: `rows` above 1 makes it multi-line, `password` masks it
// and records no value, `max_length` limits its characters, `select_all` selects the text when
// it takes the focus. True when the text changed.
struct PageTextOptions {
    bool multiline = false;  // Enter starts a new line, however few rows fit
    int rows = 1;
    bool password = false;
    std::optional<std::size_t> max_length;
    bool select_all = false;
    float height = 0;  // of a multi-line field; 0 by its rows
};
bool page_text_field(const char* label, std::string& text, const PageTextOptions& options);
bool check_box(const char* label, bool& value);
// True when clicked (by the pointer or the remote channel).
bool radio_button(const char* label, bool active);
bool begin_combo(const char* label, const char* preview);
void end_combo();
bool row(const char* label, bool selected, int flags = 0);  // flags: ImGuiSelectableFlags
bool begin_tab(const char* label);
void end_tab();
bool drag_float(const char* label, float& value, float speed = 1.0f, float min = 0, float max = 0,
                const char* format = "%.3f");
// Drag values kept within min..max; a remote click turns them into a text field.
bool drag_uint(const char* label, std::uint64_t& value, std::uint64_t min, std::uint64_t max, float speed = 1.0f);
bool drag_double(const char* label, double& value, float speed, double min, double max, const char* format = "%.2f");
bool tree_node(const char* label);
void tree_pop();
void label(std::string_view text);

}  // namespace widgets
}  // namespace qw::ui
