/*
 * Draws a column of tool buttons and the menus that open beside them. Highlights are worked out
 * from app.mode on every frame, so a tool shows as active once the mode has changed. Select and
 * Hand set that mode directly, while comment and fill tools run a named command through the app.
 * The tables are indexed by tool number, which ties icon, name and command together, and separate
 * lists decide grouping and menu order. menu_button joins a button to its popup, and the menu
 * functions fill the popup and close it after a choice.
 */
#include "shell/annotation_bar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "comments/comment_tool_style.hpp"
#include "widgets/icons.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace {

using CT = CommentTool;
// The order inside a group is the order of its menu. These arrays must have static storage because
// COMMENT_TOOL_GROUPS keeps spans into them.
constexpr std::array<CT, 4> kGroup0{CT::Note, CT::Freetext, CT::Callout, CT::Attach};
constexpr std::array<CT, 6> kGroup1{CT::Highlight, CT::Underline, CT::Strikeout, CT::Squiggly, CT::Caret, CT::Replace};
constexpr std::array<CT, 9> kGroup2{CT::Ink,    CT::Line,     CT::Arrow,   CT::Square, CT::Circle,
                                    CT::Polyline, CT::Polygon, CT::Cloud, CT::Eraser};

constexpr float kButton = 32;

// One menu row: icon, label and, for the active tool, a check mark; true when clicked.
bool menu_row(const ToolEntry& entry, bool active, const canvas::MenuColours& c) {
    Node node;
    node.role = Role::MenuItem;
    node.label = std::string(entry.name);
    node.selected = active;
    // The command serves as the widget id because it differs from row to row, while an icon such
    // as "spline" occurs twice. The offsets below assume this height of 28: a 16 pixel icon starts
    // at 6 and 13 pixel text at 7.5, which centres both.
    const widgets::Response r = widgets::clickable(entry.command, 180, 28, std::move(node));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (r.hovered) {
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(c.hover), 4);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    icons::icon_image(r.x0 + 8, r.y0 + 6, r.x0 + 24, r.y0 + 22, entry.icon, c.text, 16);
    widgets::draw_text(r.x0 + 34, r.y0 + (28 - 13) / 2.0f, entry.name, theme::Family::Proportional, 13, c.text);
    if (active) icons::icon_image(r.x1 - 24, r.y0 + 7, r.x1 - 10, r.y0 + 21, "check", c.accent, 14);
    return r.clicked;
}

// The corner triangle of a button with a menu.
void menu_mark(const widgets::Response& r, bool selected, const theme::Palette& p) {
    // White keeps the mark visible on the filled background of a selected button. The triangle has
    // legs of 5 pixels and sits 4 pixels in from the lower right corner.
    const std::uint32_t colour = selected ? IM_COL32_WHITE : theme::to_u32(p.text_secondary);
    ImGui::GetWindowDrawList()->AddTriangleFilled({r.x1 - 4, r.y1 - 4}, {r.x1 - 9, r.y1 - 4}, {r.x1 - 4, r.y1 - 9},
                                                  colour);
}

// A menu button: a click on it unselected switches; on it selected, or a right click, toggles its menu.
template <typename Menu>
void menu_button(const char* popup, std::string_view icon, std::string_view hover, bool selected,
                 const theme::Palette& p, App& app, std::string_view command, Menu&& menu) {
    const widgets::Response r = widgets::icon_button(icon, selected, hover, kButton);
    menu_mark(r, selected, p);
    // On release, as context menus do: the press itself closes popups outside the window it hits.
    const bool right = r.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    const bool open = ImGui::IsPopupOpen(popup);
    if ((r.clicked && selected) || right) {
        // This runs outside the popup, where CloseCurrentPopup would not address it. The size of
        // the begin stack is the current nesting depth, so popups opened above that depth are
        // closed; true gives focus back to the window underneath.
        if (open)
            ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
        else
            ImGui::OpenPopup(popup);
    } else if (r.clicked) {
        // A left click on an unselected button runs its command and leaves the menu closed; a
        // second click, once selected, opens it.
        app.run_command(command);
    }
    // The position applies to the next window begun, so it must stay directly before begin_popup.
    // The menu opens 6 pixels right of the button, level with its top.
    ImGui::SetNextWindowPos({r.x1 + 6, r.y0});
    if (widgets::begin_popup(popup)) {
        menu();
        widgets::end_popup();
    }
}

}  // namespace

// Indexed by the value of CommentTool, so the rows must keep the order of that enum; swapping two
// would give a tool another one's icon and command. A missing row would still compile and leave an
// empty entry at the end.
const std::array<ToolEntry, kCommentTools> COMMENT_TOOL_ENTRIES = {{
    {"message-square-plus", "Add a sticky note", "comment.note"},
    {"type", "Add a text box", "comment.freetext"},
    {"highlighter", "Highlight", "comment.highlight"},
    {"underline", "Underline", "comment.underline"},
    {"strikethrough", "Strikethrough", "comment.strikeout"},
    {"spline", "Squiggly underline", "comment.squiggly"},
    {"pencil", "Draw", "comment.ink"},
    {"minus", "Line", "comment.line"},
    {"move-right", "Arrow", "comment.arrow"},
    {"square", "Rectangle", "comment.square"},
    {"circle", "Oval", "comment.circle"},
    {"pentagon", "Polygon", "comment.polygon"},
    {"spline", "Connected lines", "comment.polyline"},
    {"cloud", "Cloud", "comment.cloud"},
    {"message-square-quote", "Add a callout", "comment.callout"},
    {"text-cursor-input", "Insert text", "comment.caret"},
    {"replace", "Replace text", "comment.replace"},
    {"paperclip", "Attach file", "comment.attach"},
    {"eraser", "Eraser", "comment.eraser"},
}};

// The index is the group number that mode_group returns and comment_tool_menu takes. The spans do
// not own their tools.
const std::array<std::span<const CommentTool>, 3> COMMENT_TOOL_GROUPS = {kGroup0, kGroup1, kGroup2};

// Indexed by app.mode.sub while the mode is FillSign.
const std::array<ToolEntry, 8> FILL_SIGN_ENTRIES = {{
    {"type", "Add text", "sign.fill.text"},
    {"check", "Checkmark", "sign.fill.check"},
    {"x", "Cross", "sign.fill.cross"},
    {"circle-dot", "Dot", "sign.fill.dot"},
    {"minus", "Line", "sign.fill.line"},
    {"clock-3", "Date", "sign.fill.date"},
    {"signature", "Sign", "sign.fill.signature"},
    {"signature", "Initials", "sign.fill.initials"},
}};

// Holds indexes into FILL_SIGN_ENTRIES in display order, so Cross (2) comes before Checkmark (1).
// The active tool is still given by its table index, not its place in the menu.
const std::array<std::uint8_t, 8> FILL_SIGN_MENU_ORDER = {0, 2, 1, 3, 4, 5, 6, 7};

// Gives nothing outside comment mode. The range test comes before the cast, so a number beyond the
// last tool never becomes a CommentTool.
std::optional<std::size_t> mode_group(const Mode& mode) {
    if (mode.kind != Mode::Kind::Comment || mode.sub >= kCommentTools) return std::nullopt;
    return commands::comment_group(static_cast<CommentTool>(mode.sub));
}

namespace canvas {

void comment_tool_menu(std::size_t group, App& app, const MenuColours& colours) {
    if (group >= COMMENT_TOOL_GROUPS.size()) return;
    for (const CommentTool tool : COMMENT_TOOL_GROUPS[group]) {
        const auto sub = static_cast<std::uint8_t>(tool);
        const bool active = app.mode.kind == Mode::Kind::Comment && app.mode.sub == sub;
        // The loop goes on after a click, so the remaining rows are still drawn in this frame and
        // the menu does not flicker short.
        if (menu_row(COMMENT_TOOL_ENTRIES[sub], active, colours)) {
            app.run_command(COMMENT_TOOL_ENTRIES[sub].command);
            ImGui::CloseCurrentPopup();
        }
    }
}

void fill_sign_tool_menu(std::optional<std::uint8_t> active, App& app, const MenuColours& colours) {
    // An empty active compares unequal to every kind, so no row is checked outside fill mode.
    for (const std::uint8_t kind : FILL_SIGN_MENU_ORDER)
        if (menu_row(FILL_SIGN_ENTRIES[kind], active == kind, colours)) {
            app.run_command(FILL_SIGN_ENTRIES[kind].command);
            ImGui::CloseCurrentPopup();
        }
}

}  // namespace canvas

namespace chrome {

void tool_bar(App& app) {
    const theme::Palette p = theme::palette();
    const canvas::MenuColours colours{p.text, p.hover, p.accent};
    const float x = ImGui::GetCursorPosX();
    // Puts the pen back at the starting x before a button, so that the buttons form a straight
    // column.
    auto place = [&] { ImGui::SetCursorPosX(x); };

    place();
    if (widgets::icon_button("mouse-pointer-2", app.mode.kind == Mode::Kind::Select, "Select (V)", kButton).clicked)
        app.mode = Mode{};
    place();
    if (widgets::icon_button("hand", app.mode.kind == Mode::Kind::Hand, "Hand (H)", kButton).clicked)
        app.mode = Mode{Mode::Kind::Hand, 0, 0};

    // Read after the Select and Hand buttons, so a click on one of them clears the group highlight
    // in the same frame.
    const std::optional<std::size_t> active_group = mode_group(app.mode);
    for (std::size_t g = 0; g < 3; ++g) {
        // The group's button shows the tool held in its slot, and a click while unselected runs
        // that tool's command.
        const ToolEntry& shown = COMMENT_TOOL_ENTRIES[static_cast<std::size_t>(app.comments.comment_tool_slots[g])];
        const std::string popup = "##comment_group_" + std::to_string(g);
        place();
        // The lambda captures by reference, which is fine because menu_button calls it before
        // returning and does not keep it.
        menu_button(popup.c_str(), shown.icon, shown.name, active_group == g, p, app, shown.command,
                    [&] { canvas::comment_tool_menu(g, app, colours); });
    }

    const bool filling = app.mode.kind == Mode::Kind::FillSign;
    // A sub outside the table leaves kind empty: the button then falls back to the pen icon and no
    // menu row is checked, though it still shows as selected.
    const std::optional<std::uint8_t> kind =
        filling && app.mode.sub < FILL_SIGN_ENTRIES.size() ? std::optional(app.mode.sub) : std::nullopt;
    place();
    menu_button("##fill_sign_menu", kind ? FILL_SIGN_ENTRIES[*kind].icon : "pen-line", "Fill & Sign", filling, p, app,
                "sign.fill.text", [&] { canvas::fill_sign_tool_menu(kind, app, colours); });

    if (active_group) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({kButton, 9});
        ImGui::GetWindowDrawList()->AddLine({at.x + 6, at.y + 4.5f}, {at.x + kButton - 6, at.y + 4.5f},
                                            theme::to_u32(p.divider));
        comments::appearance_popup(static_cast<CommentTool>(app.mode.sub), app.comments.comment_styles, app.comments.keep_tool_selected);
    }
}

}  // namespace chrome
}  // namespace qw::ui
