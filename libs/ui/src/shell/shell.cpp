// The shell's bars: title bar, top tool bar, View menu, navigation rail and command palette.
#include "shell/shell.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "core/key_presses.hpp"
#include "widgets/byte_size.hpp"
#include "shell/chrome.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"
#include "shell/shell_draw.hpp"
#include "shell/palette.hpp"
#include "shell/side_panel.hpp"
#include "shell/tool_hub.hpp"
#include "widgets/fitted.hpp"
#include "widgets/widgets.hpp"
#include "core/files.hpp"

#ifndef QW_COMMUNITY_URL
// The guard tests this name alone, so a build that defines it must define the other three as well.
#define QW_COMMUNITY_URL "https://community.invalid/quirewell"
#define QW_APP_PAGE_URL "https://quirewell.invalid/"
#define QW_CODE_URL "https://code.invalid/quirewell"
#define QW_MAKER_URL "https://maker.invalid/"
#endif

namespace qw::ui {

namespace {

using theme::Family;
using widgets::Response;
using namespace shell_draw;

}  // namespace

// The table is static, so the reference and the views in it stay valid for the whole run.
const std::array<LinkRecord, 4>& link_records() {
    static constexpr std::array<LinkRecord, 4> kLinks{{
        {"help.discord", "Join our Discord", QW_COMMUNITY_URL, "messages-square"},
        {"help.app_page", "Quirewell web page", QW_APP_PAGE_URL, "globe"},
        {"help.github", "Quirewell on GitHub", QW_CODE_URL, "code-xml"},
        {"help.website", "Ludmoria website", QW_MAKER_URL, "external-link"},
    }};
    return kLinks;
}

// Gives an empty view for a command that is not in the table.
std::string_view link_address(std::string_view command) {
    for (const LinkRecord& link : link_records())
        if (link.command == command) return link.address;
    return {};
}

std::string_view community_address() { return link_address("help.discord"); }

// Shortens by characters, not bytes: up to 28 stay whole, and a longer title keeps 27 and an
// ellipsis, so a label never exceeds 28. A title of 29 characters thus loses two and gains the
// mark.
std::string tab_label(std::string_view title) {
    constexpr std::size_t kWhole = 28, kKept = 27;
    std::size_t count = 0, cut = title.size();
    for (std::size_t i = 0; i < title.size(); ++i) {
        // In UTF-8 the bytes after a character's first have 10 as their top bits. A two-byte
        // letter such as C3 A9 is counted at C3 and skipped at A9.
        if ((static_cast<unsigned char>(title[i]) & 0xC0) == 0x80) continue;  // a continuation byte
        // Set at the first byte of the 28th character, so the cut never splits one.
        if (count == kKept) cut = i;
        ++count;
    }
    if (count <= kWhole) return std::string(title);
    return std::string(title.substr(0, cut)) + "\u2026";
}

// The name given to the tab's node; the label drawn on the tab shows unsaved changes by a dot
// instead.
std::string tab_name(std::string_view title, bool dirty) {
    return dirty ? fmt::format("{} (edited)", title) : std::string(title);
}

// Measures a tab for title_bar, which draws from these same insets. A roomy tab spends 28 units
// left of its text and 36 right of it; a cramped one gives up the file icon and spends 8 and 32.
// At a cap of 100 the text is therefore fitted into 60.
TabFace tab_face(std::string_view title, float cap) {
    constexpr float kTabChrome = 64, kCrampedChrome = 8 + 32;
    TabFace face{tab_label(title), 0, false};
    face.width = widgets::text_width(face.label, Family::Proportional, 13) + kTabChrome;
    if (face.width > cap) {
        face.width = cap;
        face.cramped = true;
        face.label = widgets::fitted_text(face.label, Family::Proportional, 13, cap - kCrampedChrome);
    }
    return face;
}

// Names up to three items of the tool's first group, with a dot between them; the other groups are
// not mentioned. Empty for a tool without groups.
std::string tool_card_description(const HubTool& tool) {
    std::string out;
    if (tool.groups.empty()) return out;
    const auto& items = tool.groups.front().items;
    for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
        if (i) out += " \u00B7 ";
        out += items[i].label;
    }
    return out;
}

std::string recent_file_detail(const RecentFile& file) {
    return fmt::format("{} pages  \u00B7  {}", file.pages, byte_size_text(file.size));
}

namespace chrome {

// ---- title bar ----

namespace {

// Placed from the right edge leftwards. The widths and gaps here are added up again as `actions`
// in title_bar; a button added here needs its room there, or the tabs would run under it.
void title_bar_actions(App& app, float right, float top, float height) {
    const bool dark = app.settings.theme == Theme::Dark;
    float x = right - 28;
    place(x, top + (height - 28) / 2);
    // The icon and the hint name the theme a click leads to, not the one in force.
    if (widgets::icon_button(dark ? "sun" : "moon", false, dark ? "Light theme" : "Dark gray theme", 28).clicked) {
        app.settings.theme = dark ? Theme::Light : Theme::Dark;
        theme::apply(app.settings.theme == Theme::Dark);
    }
    x -= 4 + 28;
    place(x, top + (height - 28) / 2);
    if (widgets::icon_button("circle-help", false, "Keyboard shortcuts", 28).clicked)
        app.dialog = Dialog{Dialog::Kind::Shortcuts};
    constexpr std::string_view kCommunity = "Discord";
    x -= 4 + widgets::text_width(kCommunity, Family::Medium, 13) + 38;
    place(x, top + (height - 30) / 2);
    const Response community = widgets::toolbar_button("messages-square", kCommunity);
    // The timer belongs to whichever widget has the pointer, so it means something only together
    // with this button's own hover. The hint waits 0.35 seconds.
    if (community.hovered && GImGui->HoveredIdTimer > 0.35f) {
        const std::string_view address = community_address();
        // A view need not end in a null character, so its length is passed along.
        ImGui::SetTooltip("%.*s", static_cast<int>(address.size()), address.data());
    }
    if (community.clicked) app.run_command("help.discord");
}

}  // namespace

void title_bar(App& app) {
    const theme::Palette p = theme::palette();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->Rect();
    const float top = area.Min.y, height = area.GetHeight();
    const float left = area.Min.x + 8, right = area.Max.x - 10;

    float x = left;
    place(x, top + (height - 28) / 2);
    const bool home = !app.active_tab;
    // Done before the tabs are drawn, so none of them is shown as active in the frame of the
    // click.
    if (widgets::icon_button("house", home, "Home", 28).clicked) app.active_tab.reset();
    x += 28 + 4;

    // The tabs share the room left of the Open button and the bar's actions: past it they shrink,
    // their titles cut short, rather than run under them. At their narrowest (a mark and the close
    // button) only as many as fit show, the active one among them.
    constexpr float kTabMin = 48;
    // Repeats the widths used by title_bar_actions, with 8 more as a gap.
    const float actions = 28 + 4 + 28 + 4 + widgets::text_width("Discord", Family::Medium, 13) + 38 + 8;
    const float open_room = 8 + widgets::text_width("Open", Family::Medium, 13) + 38;
    std::vector<std::size_t> listed;
    // Holds indexes into app.tabs. Tabs whose document the session does not know are left out,
    // which is why the loop below can use the found document without a test.
    for (std::size_t i = 0; i < app.tabs.size(); ++i)
        if (app.session.find(app.tabs[i].doc)) listed.push_back(i);
    const float room = std::max(right - actions - open_room - x, 0.0f);
    // A tab takes at least 48 and a gap of 4, and the last needs no gap, hence the 4 added: a room
    // of 204 fits 208 / 52 = 4 tabs. At least one is listed even when there is no room.
    const auto fitting = static_cast<std::size_t>(std::max((room + 4) / (kTabMin + 4), 1.0f));
    if (listed.size() > fitting) {
        // With no active tab the search is for an index that no tab has, so the listing starts at
        // the first.
        const auto active = std::ranges::find(listed, app.active_tab.value_or(app.tabs.size()));
        const std::size_t at = active == listed.end() ? 0 : static_cast<std::size_t>(active - listed.begin());
        // Moves the window just far enough to take in the active tab. Of 10 tabs with room for 4,
        // an active one at position 6 gives 3 to 6, and one at position 2 gives 0 to 3. The test
        // before the subtraction keeps the unsigned value from wrapping.
        const std::size_t first = std::min(at + 1 > fitting ? at + 1 - fitting : 0, listed.size() - fitting);
        listed = std::vector<std::size_t>(listed.begin() + first, listed.begin() + first + fitting);
    }
    // An equal share less the gap: 600 for 5 tabs gives a cap of 116. A tab with a short title
    // stays narrower than its cap.
    const float tab_cap = listed.empty() ? room : std::max(kTabMin, room / float(listed.size()) - 4);

    // Clicks are only noted in the loop and acted on after it, since closing a tab could shift the
    // indexes still to be drawn.
    std::optional<std::size_t> closing, activating;
    for (const std::size_t i : listed) {
        const engine::OpenDocument* doc = app.session.find(app.tabs[i].doc);
        const std::string title = doc->display_title();
        const bool dirty = doc->dirty(), active = app.active_tab == i;
        const auto [label, w, cramped] = tab_face(title, tab_cap);
        const float y = top + (height - 30) / 2;
        place(x, y);
        Node tab_node = node(Role::Button, tab_name(title, dirty), active);
        const Response tab = widgets::clickable(fmt::format("##tab{}", i), w, 30, std::move(tab_node),
                                                dirty ? fmt::format("{} \u2014 unsaved changes", title) : title);
        // Must directly follow the tab's item: it lets the close button, which lies on top of the
        // tab, take the pointer from it.
        ImGui::SetItemAllowOverlap();
        const float cx = tab.x1 - 16, cy = (tab.y0 + tab.y1) / 2;
        place(cx - 10, cy - 10);
        const Response close = widgets::clickable(fmt::format("##tabclose{}", i), 20, 20,
                                                  node(Role::Button, fmt::format("Close {}", title)));
        // The pointer on the close button is no longer on the tab, so both count; otherwise the
        // cross would vanish on reaching it.
        const bool over = tab.hovered || close.hovered;
        ImDrawList* draw = draw_list();
        if (active || tab.hovered)
            draw->AddRectFilled({tab.x0, tab.y0}, {tab.x1, tab.y1}, u32(active ? p.surface : p.hover), 7,
                                ImDrawFlags_RoundCornersTop);
        if (!cramped)
            icons::icon_image(tab.x0 + 6, tab.y0 + 7, tab.x0 + 22, tab.y0 + 23, "file-text",
                              active ? p.accent : p.text_secondary, 15);
        const theme::Colour ink = active ? p.text : p.text_secondary;
        text_centred_y(tab.x0 + (cramped ? 8 : 28), cy, label, Family::Proportional, 13, ink);
        if (close.hovered) draw->AddRectFilled({close.x0, close.y0}, {close.x1, close.y1}, u32(p.pressed), 4);
        // The dot for unsaved changes stands where the cross goes and gives way to it under the
        // pointer. The close button beneath works in either case. A clean tab that is neither
        // active nor under the pointer shows nothing there.
        if (dirty && !over)
            draw->AddCircleFilled({cx, cy}, 4, u32(ink), 16);
        else if (active || over)
            icons::icon_image(close.x0, close.y0, close.x1, close.y1, "x", p.text_secondary, 13);
        // One press can close or activate a tab, not both, and closing comes first.
        if (close.clicked)
            closing = i;
        else if (tab.clicked)
            activating = i;
        // Follows the width the tab really took, so short titles leave no holes in the row.
        x = tab.x1 + 4;
    }
    if (activating && !closing) app.active_tab = *activating;

    x += 4;
    place(x, top + (height - 30) / 2);
    const Response open = widgets::toolbar_button("plus", "Open");
    if (open.hovered && GImGui->HoveredIdTimer > 0.35f) ImGui::SetTooltip("%s", with_shortcut("Open a PDF", "file.open").c_str());
    title_bar_actions(app, right, top, height);
    if (open.clicked) files::open_with_chooser(app);
    // Commands and the file chooser may have run since the index was noted, so it is checked
    // against the tabs again.
    if (closing && *closing < app.tabs.size()) app.request_close_tab(*closing);

    // The drag region comes last and only where no widget of the row has the pointer, so that they
    // keep their hover (and its tooltip delay) from frame to frame. Not as a disabled item either:
    // the toolkit hands that the hover of a tab (which lets its close button overlap it).
    const ImGuiID drag_id = ImGui::GetID("titledrag");
    const ImGuiID hovered = GImGui->HoveredId;
    bool dragging = false;
    // The test on the active id keeps the region submitted during a drag, when the pointer may
    // come over something else; left out for a frame, it would lose the drag.
    if (hovered == 0 || hovered == drag_id || GImGui->ActiveId == drag_id) {
        place(area.Min.x, area.Min.y);
        ImGui::InvisibleButton("titledrag", area.GetSize(), ImGuiButtonFlags_MouseButtonLeft);
        // The pointer has to move 2 units first, so a plain click does not start moving the
        // window.
        dragging = ImGui::IsItemActive() && ImGui::IsMouseDragging(0, 2.0f);
    }
    // Told on each frame, so that the end of a drag is passed on as well as its start.
    if (app.context) app.context->drag_window(dragging);
    // A double click on the bar itself, not on one of its widgets.
    if (app.context && ImGui::IsMouseDoubleClicked(0) && GImGui->HoveredId == drag_id) app.context->toggle_maximised();
}

// ---- top tool bar ----

namespace {

struct ToolTabRow {
    std::string_view text;
    ToolTab tab;
    // The page that the tools pane opens with; without one the pane gets a default ToolsPage.
    std::optional<std::string_view> page;
};
constexpr std::array<ToolTabRow, 5> kToolTabs = {{
    {"All tools", ToolTab::AllTools, std::nullopt},
    {"Read", ToolTab::Read, std::nullopt},
    {"Edit", ToolTab::Edit, "edit"},
    {"Convert", ToolTab::Convert, "export"},
    {"E-Sign", ToolTab::Sign, "fill_sign"},
}};

// Placed from the right edge leftwards, three buttons of 32 with gaps of 4; top_bar counts on
// these sizes to place the find box. Without an open document they are drawn but disabled.
void quick_actions(bool active, App& app, float right, float centre_y) {
    ImGui::BeginDisabled(!active);
    float x = right - 32;
    place(x, centre_y - 16);
    if (widgets::icon_button("printer", false, with_shortcut("Print", "print.dialog"), 32).clicked) activate_hub_item(app, "print.dialog");
    x -= 4 + 32;
    place(x, centre_y - 16);
    if (widgets::icon_button("save", false, with_shortcut("Save", "file.save"), 32).clicked) activate_hub_item(app, "file.save");
    x -= 4 + 32;
    place(x, centre_y - 16);
    if (widgets::icon_button("info", false, with_shortcut("Document properties", "file.properties"), 32).clicked)
        app.dialog = Dialog::properties(PropertiesTab::Description);
    // Must match the call at the top whether or not the buttons were disabled.
    ImGui::EndDisabled();
}

// Looks like a text field but is a button: a click opens the command palette, where the typing is
// done. Its width of 260 is repeated in top_bar.
void find_box(App& app, float x, float centre_y) {
    const theme::Palette p = theme::palette();
    constexpr std::string_view kName = "Find tools and commands";
    place(x, centre_y - 16);
    const Response r = widgets::clickable("##find_box", 260, 32, node(Role::Button, kName));
    ImDrawList* draw = draw_list();
    draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(r.hovered ? p.hover : p.field), 16);
    draw->AddRect({r.x0, r.y0}, {r.x1, r.y1}, u32(p.border), 16);
    icons::icon_image(r.x0 + 10, r.y0 + 8, r.x0 + 26, r.y0 + 24, "search", p.text_secondary, 15);
    text_centred_y(r.x0 + 34, centre_y, kName, Family::Proportional, 13, p.text_muted);
    // Needs view.palette to be a known command with a shortcut, as both are used without a test.
    const std::string kKey = engine::shortcut_text(*engine::find_command("view.palette")->shortcut, false);
    const float kw = widgets::text_width(kKey, Family::Proportional, 11.5f);
    text_centred_y(r.x1 - 12 - kw, centre_y, kKey, Family::Proportional, 11.5f, p.text_muted);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (r.clicked) app.shell.palette_open = true;
}

}  // namespace

void top_bar(App& app) {
    const theme::Palette p = theme::palette();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->Rect();
    const float top = area.Min.y, bottom = area.Max.y, centre_y = (top + bottom) / 2;
    const float left = area.Min.x + 10, right = area.Max.x - 10;

    place(left, centre_y - 15);
    menu_button(app);
    // Reads the extent of the last item, so nothing may be drawn between the menu button and this
    // line.
    float x = ImGui::GetItemRectMax().x + 6;
    // The half unit centres the thin line on a pixel column, which keeps it sharp.
    draw_list()->AddLine({x + 0.5f, top + 12}, {x + 0.5f, bottom - 12}, u32(p.divider));
    x += 10;
    for (const ToolTabRow& row : kToolTabs) {
        place(x, top);
        const Response r = widgets::tab_button(row.text, app.shell.tool_tab == row.tab);
        // Choosing a tab also opens the tools pane and replaces its page, so choosing the current
        // tab again brings the pane back to that tab's first page.
        if (r.clicked) {
            app.shell.tool_tab = row.tab;
            app.shell.tools_pane_open = true;
            app.shell.tools_page = row.page ? ToolsPage{std::string(*row.page)} : ToolsPage{};
        }
        x = r.x1 + 2;
    }
    quick_actions(app.active_document() != nullptr, app, right, centre_y);
    // Three buttons with two gaps take 104, the space beside them 12 and the box 260, so it starts
    // 376 left of the edge.
    find_box(app, right - 3 * 32 - 2 * 4 - 8 - 4 - 260, centre_y);
}

// ---- View menu ----

bool menu_item(std::string_view label, std::string_view shortcut) {
    // Copies are made because the menu widget takes null-terminated strings, which a view does not
    // promise. An empty shortcut is passed as null.
    const std::string id(label);
    const std::string keys(shortcut);
    return widgets::menu_item(id.c_str(), keys.empty() ? nullptr : keys.c_str());
}

void theme_menu(App& app) {
    // Only sets the flag; no theme is applied here.
    if (widgets::menu_item("Use system setting", nullptr, app.shell.follow_system_theme)) app.shell.follow_system_theme = true;
    for (const auto& [label, value] : {std::pair{"Light gray", Theme::Light}, std::pair{"Dark gray", Theme::Dark}})
        if (widgets::menu_item(label, nullptr, !app.shell.follow_system_theme && app.settings.theme == value)) {
            // A theme picked by hand ends the following of the system. The tick on a fixed theme
            // also requires that flag to be off, so just one row of the menu is ticked.
            app.shell.follow_system_theme = false;
            app.settings.theme = value;
            theme::apply(value == Theme::Dark);
        }
}

// Choosing a panel shows it, and choosing the one already shown leaves it open; only the rail's
// buttons close a panel again. Search and Compare are listed here but have no button on the rail.
void side_panel_menu(std::optional<SidePanel>& shown) {
    static constexpr std::array<std::pair<const char*, SidePanel>, 10> kPanels = {{
        {"Comments", SidePanel::Comments},
        {"Bookmarks", SidePanel::Bookmarks},
        {"Pages", SidePanel::Pages},
        {"Fields", SidePanel::Fields},
        {"Layers", SidePanel::Layers},
        {"Attachments", SidePanel::Attachments},
        {"Signatures", SidePanel::Signatures},
        {"Accessibility Checker", SidePanel::Accessibility},
        {"Search", SidePanel::Search},
        {"Compare", SidePanel::Compare},
    }};
    for (const auto& [label, value] : kPanels)
        if (widgets::menu_item(label, nullptr, shown == value)) shown = value;
}

namespace {

void rotate_view(DocView& tab, std::uint16_t by) {
    // Turning back is done by adding 270, so the unsigned angle never goes below zero: 0 becomes
    // 270, and 270 becomes 540 - 360 = 180.
    tab.rotation = static_cast<std::uint16_t>((tab.rotation + by) % 360);
    // Turned pages have other heights, so the view is sent back to the top of the page it was on.
    tab.scroll_request = ScrollRequest{tab.current_page, 0.0f};
}

}  // namespace

// Without an open view the zoom, navigation and display sections are left out, and the menu starts
// with its commands.
void view_menu(App& app, theme::Colour section) {
    const Language lang = app.settings.language;
    auto tr = [&](std::string_view s) { return translate(lang, s); };
    if (app.active_view()) {
        DocView& tab = *app.active_view();
        // Taken before any item acts, so it names the page in view before the layout changes.
        const ScrollRequest page_top{tab.current_page, 0.0f};
        dialogs::coloured_label(section, "Zoom");
        if (menu_item(tr("Actual size"), "Ctrl+1")) tab.zoom_at_centre(1.0f);
        if (menu_item(tr("Zoom to page level"), "Ctrl+0")) tab.fit = Fit::Page;
        if (menu_item(tr("Fit to width"), "Ctrl+2")) tab.fit = Fit::Width;
        if (menu_item("Fit to height", "")) {
            tab.fit = Fit::Height;
            tab.scroll_request = page_top;
        }
        if (menu_item("Fit visible##zoom", "Ctrl+3")) {
            // Closes the menu before the command runs and leaves at once, so `tab` is not used
            // after it. Nothing is pushed or begun in this function at this point that would need
            // undoing.
            ImGui::CloseCurrentPopup();
            app.run_command("view.fit_visible");
            return;
        }
        if (menu_item("Zoom in", "Ctrl+=")) tab.step_zoom(true);
        if (menu_item("Zoom out", "Ctrl+-")) tab.step_zoom(false);
        if (menu_item("Rotate view clockwise", "Ctrl+Shift+Keypad +")) rotate_view(tab, 90);
        if (menu_item("Rotate view counterclockwise", "Ctrl+Shift+-")) rotate_view(tab, 270);
        ImGui::Separator();

        dialogs::coloured_label(section, "Page navigation");
        // The item is enabled only while there is a view to go back to.
        if (widgets::menu_item("Previous view", "Ctrl+[", false, !tab.back_history.empty()))
            tab.navigate_history(false);
        if (widgets::menu_item("Next view", "Ctrl+]", false, !tab.forward_history.empty()))
            tab.navigate_history(true);
        ImGui::Separator();

        dialogs::coloured_label(section, "Page display");
        for (const auto& [label, value] : {std::pair{"Continuous scrolling", PageLayout::Continuous},
                                           std::pair{"Two-page view", PageLayout::TwoUp},
                                           std::pair{"Single page", PageLayout::Single}})
            if (widgets::menu_item(label, nullptr, tab.layout == value)) {
                tab.layout = value;
                // Pages lie elsewhere in another layout, so the current one is asked for again.
                tab.scroll_request = page_top;
            }
        // The cover page matters only in the two-page layout; in the others the box is shown but
        // cannot be changed.
        ImGui::BeginDisabled(tab.layout != PageLayout::TwoUp);
        if (widgets::check_box("Show cover page in two-page view", tab.cover_page))
            tab.scroll_request = ScrollRequest{tab.current_page, 0.0f};
        ImGui::EndDisabled();
        ImGui::Separator();
    }
    // The zoom section holds "Fit visible" already.
    command_menu(app, "View", app.active_view() ? "view.fit_visible" : std::string_view());
    const std::string theme_title = std::string(tr("Display theme")) + "##display_theme";
    if (widgets::begin_menu(theme_title.c_str())) {
        theme_menu(app);
        widgets::end_menu();
    }
    const std::string panels_title = std::string(tr("Side panels")) + "##side_panels";
    if (widgets::begin_menu(panels_title.c_str())) {
        side_panel_menu(app.shell.side_panel);
        widgets::end_menu();
    }
}

// ---- navigation rail ----

namespace {

struct RailButton {
    SidePanel panel;
    std::string_view icon, hover;
};
// nav_rail pairs these with its `content` flags by position, so a button added or moved here needs
// the same change there.
constexpr std::array<RailButton, 8> kRailButtons = {{
    {SidePanel::Comments, "message-square-text", "Comments"},
    {SidePanel::Bookmarks, "bookmark", "Bookmarks"},
    {SidePanel::Pages, "files", "Page thumbnails"},
    {SidePanel::Fields, "text-cursor-input", "Form fields"},
    {SidePanel::Layers, "layers", "Layers"},
    {SidePanel::Attachments, "paperclip", "Attachments"},
    {SidePanel::Signatures, "signature", "Signatures"},
    {SidePanel::Accessibility, "accessibility", "Accessibility Checker"},
}};

// Works as a switch: a click on the button of the panel shown closes it, and any other replaces
// it. The dot for content is left off while the panel is open.
void rail_button(std::optional<SidePanel>& shown, theme::Colour accent, const RailButton& b, bool has_content) {
    const bool selected = shown == b.panel;
    const Response r = widgets::icon_button(b.icon, selected, b.hover, 34);
    if (!selected && has_content) draw_list()->AddCircleFilled({r.x1 - 8, r.y0 + 8}, 3, u32(accent), 12);
    if (r.clicked) {
        if (selected)
            shown.reset();
        else
            shown = b.panel;
    }
}

// Top to bottom: field, count, previous, next, space, percentage, fit, rotate, zoom in, zoom out.
constexpr float kGap = 2, kField = 12 + 8;
// Comes to 253.5. view_controls starts this far above its bottom edge and works down, and nav_rail
// uses it to keep the groups apart, so a control added there has to be added here.
constexpr float kViewControlsHeight = kField + 11 + 30 + 30 + 6 + 10.5f + 4 * 32 + 9 * kGap;

void view_controls(DocView& tab, const engine::OpenDocument& doc, float left, float width, float bottom) {
    const theme::Palette p = theme::palette();
    const std::string count = std::to_string(tab.page_count);
    // Rounded to the nearest whole: a zoom of 0.667 reads 67%.
    const std::string percent = fmt::format("{}%", std::lround(double(tab.zoom) * 100));
    float y = bottom - kViewControlsHeight;
    auto centred = [&](float w) { return left + (width - w) / 2; };

    place(centred(34), y);
    ImGui::PushItemWidth(34);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {2, 4});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::to_imgui(p.field));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
    if (ImFont* f = theme::font(Family::Medium, 12)) ImGui::PushFont(f);
    // Unless a page is being typed, the box follows the view's page by its number.
    if (ImGui::GetActiveID() != ImGui::GetID("##page_number") && tab.page_number_page != tab.current_page) {
        tab.page_number_text = std::to_string(tab.current_page + 1);
        tab.page_number_page = tab.current_page;
    }
    widgets::text_field("##page_number", tab.page_number_text);
    // Asks for the font under the same condition as the push above, so that pushes and pops stay
    // even.
    if (theme::font(Family::Medium, 12)) ImGui::PopFont();
    // Editing also ends when the user clicks elsewhere, so Enter is required as well. This reads
    // the last item and must stay directly behind the text field.
    const bool entered = ImGui::IsItemDeactivated() && key_pressed("Enter");
    if (ImGui::IsItemHovered() && GImGui->HoveredIdTimer > 0.35f)
        ImGui::SetTooltip("Current page \u2014 type a page number or label (such as iv) and press Enter");
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    ImGui::PopItemWidth();
    if (entered) {
        std::vector<std::string> labels;
        // In page order, so a label's position is its page's index. They are gathered only when an
        // entry is made.
        labels.reserve(doc.pages().size());
        for (const render::PageInfo& page : doc.pages()) labels.push_back(page.label);
        const std::string typed = tab.page_number_text;
        // Text that names no page is thrown away and the box shows the current page's number
        // again.
        if (!tab.go_to_page_text(typed, labels)) tab.page_number_text = std::to_string(tab.current_page + 1);
    }
    y += kField + kGap;
    widgets::draw_text(centred(widgets::text_width(count, Family::Proportional, 11)), y, count, Family::Proportional,
                       11, p.text_secondary);
    y += 11 + kGap;
    place(centred(30), y);
    if (widgets::icon_button("chevron-up", false, "Previous page", 30).clicked)
        tab.go_to_page(tab.step_target(false));
    y += 30 + kGap;
    place(centred(30), y);
    if (widgets::icon_button("chevron-down", false, "Next page", 30).clicked)
        tab.go_to_page(tab.step_target(true));
    y += 30 + kGap + 6;
    widgets::draw_text(centred(widgets::text_width(percent, Family::Proportional, 10.5f)), y, percent,
                       Family::Proportional, 10.5f, p.text_muted);
    y += 10.5f + kGap;
    place(centred(32), y);
    // The icon shows what a click will do. From fit to width it goes to the whole page; from any
    // other setting, fit to height included, it goes to width.
    if (widgets::icon_button(tab.fit == Fit::Width ? "maximize" : "columns-2", false, "Toggle fit page / fit width", 32)
            .clicked) {
        tab.fit = tab.fit == Fit::Width ? Fit::Page : Fit::Width;
        tab.scroll_request = ScrollRequest{tab.current_page, 0.0f};
    }
    y += 32 + kGap;
    place(centred(32), y);
    if (widgets::icon_button("rotate-cw", false, "Rotate view clockwise (Ctrl+Shift+Keypad +)", 32).clicked)
        rotate_view(tab, 90);
    y += 32 + kGap;
    place(centred(32), y);
    if (widgets::icon_button("zoom-in", false, "Zoom in (Ctrl+=)", 32).clicked) tab.step_zoom(true);
    y += 32 + kGap;
    place(centred(32), y);
    if (widgets::icon_button("zoom-out", false, "Zoom out (Ctrl+-)", 32).clicked) tab.step_zoom(false);
}

}  // namespace

void nav_rail(App& app, DocView& tab) {
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    // A tab whose document the session no longer has gets no rail.
    if (!doc) return;
    const theme::Palette p = theme::palette();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->Rect();
    const float left = area.Min.x + 6, width = area.GetWidth() - 12;
    const render::DocumentReport& report = doc->report();
    // The signatures may not be there yet, hence the test first. Fields still waiting to be signed
    // do not count.
    const bool signed_field =
        doc->signatures() && std::ranges::any_of(*doc->signatures(), &sign::SignatureStatus::is_signed);
    // In the order of kRailButtons. Pages and the accessibility checker are fixed at false and so
    // never carry a dot.
    const std::array<bool, 8> content = {
        !report.annotations.empty(), !report.outline.empty(),     false,        !report.fields.empty(),
        !report.layers.empty(),      !report.attachments.empty(), signed_field, false};
    // A window too short for both groups: the view controls follow the panel buttons and the rail
    // scrolls (by the wheel) instead of drawing one group over the other.
    float y = area.Min.y + 8 - window->Scroll.y;
    for (std::size_t i = 0; i < kRailButtons.size(); ++i) {
        // Only on the tab whose document the report is of.
        if (kRailButtons[i].panel == SidePanel::Accessibility &&
            (!app.tools.accessibility.report || app.tools.accessibility.results_doc != tab.doc))
            continue;
        place(left + (width - 34) / 2, y);
        rail_button(app.shell.side_panel, p.accent, kRailButtons[i], content[i]);
        // Reached only for a button that was drawn, so a skipped one leaves no hole.
        y += 34 + 4;
    }
    // Seven buttons in a window from 0 end at 8 + 7 * 38 = 274, so the controls need a bottom of
    // at least 274 + 8 + 253.5 = 535.5. At a height of 600 they sit at 592; at 400 they take 535.5
    // and the rail scrolls.
    view_controls(tab, *doc, left, width,
                  std::max(area.Max.y - 8 - window->Scroll.y, y + 8 + kViewControlsHeight));
}

// ---- command palette ----

void command_palette(App& app) {
    const theme::Palette p = theme::palette();
    // Built from the query as it stood before this frame's typing, which therefore shows in the
    // next one. The index in `chosen` always refers to this list.
    const std::vector<PaletteEntry> entries = palette_entries(app, app.shell.palette_query);
    std::optional<std::size_t> chosen;

    const ImGuiIO& io = ImGui::GetIO();
    // The pivot of 0.5 centres the window on its position and keeps its top at 96 however many
    // rows it has.
    ImGui::SetNextWindowPos({io.DisplaySize.x / 2, 96}, ImGuiCond_Always, {0.5f, 0.0f});
    // The rows' 560 and a padding of 10 on each side; a height of 0 lets the window fit its
    // content.
    ImGui::SetNextWindowSize({560 + 20, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 10});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
    widgets::begin_window("palette", nullptr,
                          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                              ImGuiWindowFlags_NoSavedSettings);
    // The window has read both values by now; popped here, they do not reach the windows begun
    // inside it.
    ImGui::PopStyleVar(2);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    icons::icon_image(origin.x, origin.y + 3, origin.x + 18, origin.y + 21, "search", p.text_secondary, 18);
    place(origin.x + 26, origin.y);
    ImGui::PushItemWidth(560 - 26);
    ImFont* big = theme::font(Family::Proportional, 15);
    if (big) ImGui::PushFont(big);
    // Asked for on each frame, so typing goes to the query even after a click elsewhere in the
    // palette. It must stand right before the field.
    ImGui::SetKeyboardFocusHere();
    widgets::text_field("##palette_query", app.shell.palette_query, "Search tools and commands\u2026");
    if (big) ImGui::PopFont();
    ImGui::PopItemWidth();
    // Enter takes the first entry and, being settled first, wins over a row clicked in the same
    // frame.
    if (key_pressed("Enter") && !entries.empty()) chosen = 0;
    ImGui::Separator();
    if (entries.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_secondary));
        widgets::label("No matching tools");
        ImGui::PopStyleColor();
    }
    // The rows scroll where they would pass the program's window's bottom.
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    // One gap fewer than rows: five rows with a gap of 4 take 5 * 40 - 4 = 196.
    const float rows = entries.empty() ? 0.0f : entries.size() * (36 + gap) - gap;
    // What is left below the cursor, less the closing gap of 2, the padding of 10 and a margin of
    // 16. At least three rows, 108, are kept even if the window is too low for them.
    const float room = std::max(io.DisplaySize.y - 16 - 10 - 2 - ImGui::GetCursorScreenPos().y, 3 * 36.0f);
    const bool scrolling = rows > room;
    // Begun and ended under the same test; the two must stay paired.
    if (!entries.empty()) ImGui::BeginChild("##palette_rows", {560, std::min(rows, room)}, false);
    // Narrows the rows while the scroll bar shows, so that it does not cover the details at their
    // right end.
    const float row_width = scrolling ? 560 - ImGui::GetStyle().ScrollbarSize : 560;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PaletteEntry& e = entries[i];
        Node n = node(Role::Button, e.label);
        n.disabled = !e.enabled;
        const Response r = widgets::clickable(fmt::format("##palette_row{}", i), row_width, 36, std::move(n));
        ImDrawList* draw = draw_list();
        if (r.hovered) draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(p.hover), 6);
        icons::icon_image(r.x0 + 8, r.y0 + 9, r.x0 + 26, r.y0 + 27, e.icon, p.icon, 17);
        const float cy = (r.y0 + r.y1) / 2;
        text_centred_y(r.x0 + 36, cy, e.label, Family::Proportional, 13.5f, e.enabled ? p.text : p.text_muted);
        const float dw = widgets::text_width(e.detail, Family::Proportional, 12);
        text_centred_y(r.x1 - 10 - dw, cy, e.detail, Family::Proportional, 12, p.text_muted);
        if (r.clicked && !chosen) chosen = i;
    }
    if (!entries.empty()) ImGui::EndChild();
    ImGui::Dummy({0, 2});
    widgets::end_window();
    // The shadow: a window of its own just below the palette, drawn at the palette's size.
    if (ImGuiWindow* palette = ImGui::FindWindowByName("palette"); palette && palette->Size.y > 0) {
        const theme::Shadow shadow = theme::shadows().window;
        // How far the shadow can extend past the palette on any side. With a spread of 0, a blur
        // of 24 and an offset of 8 the window is 32 larger all round; a smaller one would clip the
        // shadow.
        const float reach =
            shadow.spread + shadow.blur + std::max(std::abs(shadow.offset_x), std::abs(shadow.offset_y));
        const ImVec2 at = palette->Pos, size = palette->Size;
        ImGui::SetNextWindowPos({at.x - reach, at.y - reach});
        ImGui::SetNextWindowSize({size.x + 2 * reach, size.y + 2 * reach});
        // Takes no input or focus, so clicks around the palette pass through it and the query
        // keeps the keyboard.
        ImGui::Begin("##palette_shadow", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoNav);
        // Brought to the front first and the palette after it, which leaves the shadow directly
        // under the palette and over the other windows.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        theme::draw_shadow(ImGui::GetWindowDrawList(), at.x, at.y, at.x + size.x, at.y + size.y, 12, shadow);
        ImGui::End();
        ImGui::BringWindowToDisplayFront(palette);
    }
    // Carried out last, when both windows are ended, so whatever the command changes cannot upset
    // the drawing of this frame.
    if (chosen) choose_palette_entry(app, entries[*chosen]);
}

}  // namespace chrome

}  // namespace qw::ui
