// The window's chrome: the main menu generated from the command table, the label translation and
// the tool bar's Menu button.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/engine/session_fwd.hpp"
#include "widgets/link_buttons.hpp"

namespace qw::ui {

struct App;
enum class Language : std::uint8_t;

// English labels with their Japanese texts.
extern const std::array<std::pair<std::string_view, std::string_view>, 49> JAPANESE_LABELS;

// The label as shown in `language`: the Japanese text of an exact English match, else unchanged.
std::string_view translate(Language language, std::string_view label);

namespace chrome {

// The community row of the Help link records: the first in the accent style, each showing its
// address on hover.
std::array<widgets::LinkButton, 4> community_link_buttons();


// One entry of a command menu as it is drawn.
struct MenuEntry {
    std::string_view id;
    std::string label;
    std::optional<std::string> shortcut;
    bool enabled = false;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The entries of menu `menu` ("File", "Edit", "Pages", "View", "Help") in table order.
std::vector<MenuEntry> menu_entries(const App& app, std::string_view menu);

// Draws the entries of one menu but `skip`; a click runs the command and closes the enclosing popup.
void command_menu(App& app, std::string_view menu, std::string_view skip = {});
// Draws the five submenus.
void main_menu(App& app);
// The tool bar's "Menu" button with its drop-down.
void menu_button(App& app);

}  // namespace chrome
}  // namespace qw::ui
