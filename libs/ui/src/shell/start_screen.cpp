// The start screen and the hub lists.
#include "shell/shell.hpp"
#include "shell/chrome.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "shell/shell_draw.hpp"
#include "shell/side_panel.hpp"
#include "shell/tool_hub.hpp"
#include "widgets/icons.hpp"
#include "widgets/widgets.hpp"
#include "core/files.hpp"

namespace qw::ui {

namespace {

using theme::Family;
using widgets::Response;

// These three stay the same whatever palette is active; the other text and fill colours in the
// shown functions come from theme::palette().
constexpr theme::Colour kWhite{255, 255, 255, 255};
constexpr theme::Colour kReadyText{0x1E, 0x7B, 0x43, 255}, kReadyFill{0xDD, 0xF3, 0xE4, 255};
constexpr theme::Colour kRecentIcon{0xE0, 0x3E, 0x3E, 255};

using namespace shell_draw;

}  // namespace

namespace panels {

namespace {

// Tool ids in drawing order. recommended_tools looks each one up with find_hub_tool and skips an
// id that isn't found, so the rest close up without a gap.
constexpr std::array<std::string_view, 5> kRecommended = {"organize", "comment", "form", "edit", "protect"};

// A card frame spanning the width: fill raised, outline border, radius 12.
template <typename Body>
void card(std::string_view id, float margin, Body&& body) {
    const theme::Palette p = theme::palette();
    ImDrawList* draw = draw_list();
    // The card's height is known only after its body has been laid out, yet the fill has to lie
    // beneath it. The body therefore goes to channel 1 and the fill and outline to channel 0,
    // which the merge puts underneath. ImGui doesn't nest channel splits on one draw list, so a
    // body must not call card again.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // The begin and end form of PushID takes a string_view that needn't end in a null character.
    ImGui::PushID(id.data(), id.data() + id.size());
    place(start.x + margin, start.y + margin);
    ImGui::BeginGroup();
    // Clips the body at the card's right edge and leaves the height open, because the bottom isn't
    // known yet. The last argument intersects this with the clip already in force, so a scrolled
    // parent still cuts the card off.
    ImGui::PushClipRect({start.x, start.y}, {start.x + width, 1e9f}, true);
    // The body gets the width inside both margins: 600 with a margin of 18 gives 564.
    body(width - 2 * margin);
    ImGui::PopClipRect();
    ImGui::EndGroup();
    ImGui::PopID();
    // After EndGroup the last item is the group itself, so this reads the lower edge of the whole
    // body. An item submitted in between would replace that rectangle and give the card a wrong
    // height.
    const float bottom = ImGui::GetItemRectMax().y + margin;
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(start, {start.x + width, bottom}, u32(p.raised), 12);
    draw->AddRect(start, {start.x + width, bottom}, u32(p.border), 12);
    draw->ChannelsMerge();
    // Moves the cursor from the body's end to below the lower margin. The empty item then
    // registers the full width and the new bottom with the window's layout, so what follows starts
    // under the card.
    place(start.x, bottom);
    ImGui::Dummy({width, 0});
}

void community_card(App& app) {
    const theme::Palette p = theme::palette();
    card("community", 14, [&](float) {
        widgets::brand_mark(28);
        ImGui::SameLine(0, 10);
        ImGui::BeginGroup();
        styled_label("Join the Ludmoria community", Family::SemiBold, 15, p.text);
        styled_label("Get help, share feedback and follow development on Discord.", Family::Proportional, 13,
                p.text_secondary);
        ImGui::EndGroup();
        ImGui::Dummy({0, 8});
        // link_buttons yields a command id when a button was clicked and nothing otherwise. The
        // command runs inside the body, before card has drawn its fill and merged the channels.
        if (const auto clicked = widgets::link_buttons(chrome::community_link_buttons())) app.run_command(*clicked);
    });
}

// Call this after the clickable, whose rectangle and hover state it needs, and before the card's
// icon and text, which it would otherwise paint over.
void card_background(const Response& r) {
    const theme::Palette p = theme::palette();
    draw_list()->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(r.hovered ? p.hover : p.raised), 10);
    draw_list()->AddRect({r.x0, r.y0}, {r.x1, r.y1}, u32(p.divider), 10);
}

void recommended_tools(App& app) {
    const theme::Palette p = theme::palette();
    card("recommended", 18, [&](float width) {
        styled_label("Recommended tools", Family::SemiBold, 15, p.text);
        ImGui::Dummy({0, 10});
        const ImVec2 start = ImGui::GetCursorScreenPos();
        float x = start.x, y = start.y;
        // Places the next card of width w and starts a new row when it would pass the right edge.
        // With a width of 600, cards of 190 start at 0, 204 and 408, the third ending at 598; the
        // fourth would start at 612, so it wraps. The x > start.x test keeps the first card of a
        // row in place even when the panel is narrower than a card.
        auto next = [&](float w) {
            if (x > start.x && x + w > start.x + width) {
                x = start.x;
                // A row is the card height of 104 plus a gap of 14, so y advances by 118.
                y += 104 + 14;
            }
            place(x, y);
            x += w + 14;
        };
        for (std::string_view id : kRecommended) {
            const HubTool* tool = find_hub_tool(id);
            // Skipped before next() runs, so a missing tool takes up no space.
            if (!tool) continue;
            next(190);
            const Response r = widgets::clickable(tool->id, 190, 104, node(Role::Button, tool->title));
            card_background(r);
            icons::icon_image(r.x0 + 14, r.y0 + 14, r.x0 + 36, r.y0 + 36, tool->icon, opaque(tool->accent), 21);
            text_centred_y(r.x0 + 44, r.y0 + 25, tool->title, Family::SemiBold, 13.5f, p.text);
            const std::string description = tool_card_description(*tool);
            ImFont* f = theme::font(Family::Proportional, 11.5f);
            // The last argument wraps the description at 162, the card's 190 less 14 on either
            // side. A null font falls back to ImGui's current one, still drawn at 11.5.
            draw_list()->AddText(f ? f : ImGui::GetFont(), 11.5f, {r.x0 + 14, r.y0 + 46}, u32(p.text_secondary),
                                 description.data(), description.data() + description.size(), 190 - 28);
            text_centred_y(r.x0 + 14, r.y1 - 14, "Use now", Family::Medium, 12, p.accent_strong);
            if (r.clicked) {
                // The page is chosen and the pane opened together, since the start screen can be
                // used while the pane is closed; hub_list sets just the page.
                app.shell.tools_page = ToolsPage{std::string(tool->id)};
                app.shell.tools_pane_open = true;
            }
        }
        next(170);
        const Response open = widgets::clickable("##open_file_card", 170, 104, node(Role::Button, "Open file"));
        card_background(open);
        const float cx = (open.x0 + open.x1) / 2, cy = (open.y0 + open.y1) / 2;
        icons::icon_image(cx - 14, cy - 16 - 14, cx + 14, cy - 16 + 14, "folder-open", p.icon, 26);
        const float tw = widgets::text_width("Open file", Family::SemiBold, 13);
        text_centred_y(cx - tw / 2, cy + 22, "Open file", Family::SemiBold, 13, p.text);
        // y is the top of the last row, so adding 104 gives its bottom. The full-width empty item
        // there carries that extent into the group that card measures.
        place(start.x, y + 104);
        ImGui::Dummy({width, 0});
        // Handled last, once the body has submitted its layout.
        if (open.clicked) files::open_with_chooser(app);
    });
}

void recent_files(App& app) {
    const theme::Palette p = theme::palette();
    styled_label("Recent", Family::SemiBold, 17, p.text);
    ImGui::Dummy({0, 8});
    if (app.settings.recent.empty()) {
        dialogs::coloured_text(p.text_secondary, "Files you open in Quirewell appear here. Drop a PDF anywhere to open it.");
        return;
    }
    // Holds a copy of the path, and the file is opened after the loop. Opening it inside the loop
    // would leave f and the iteration exposed to any change open_path makes to the recent list.
    std::optional<std::string> chosen;
    const float width = ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < app.settings.recent.size(); ++i) {
        const RecentFile& f = app.settings.recent[i];
        // The index in the id keeps two entries with the same file name apart.
        const Response r = widgets::clickable(fmt::format("##recent{}", i), width, 46, node(Role::Button, f.name));
        if (r.hovered) draw_list()->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(p.hover), 8);
        icons::icon_image(r.x0 + 10, r.y0 + 11, r.x0 + 34, r.y0 + 35, "file-text", kRecentIcon, 22);
        text_centred_y(r.x0 + 46, r.y0 + 15, f.name, Family::Medium, 13.5f, p.text);
        text_centred_y(r.x0 + 46, r.y0 + 32, f.path, Family::Proportional, 11, p.text_muted);
        const std::string detail = recent_file_detail(f);
        // Right-aligned by measuring the text first, which leaves 12 between it and the row's
        // edge.
        text_centred_y(r.x1 - 12 - widgets::text_width(detail, Family::Proportional, 12), (r.y0 + r.y1) / 2, detail,
                       Family::Proportional, 12, p.text_secondary);
        if (r.clicked) chosen = f.path;
    }
    if (chosen) app.open_path(*chosen);  // a file open already shows its tab
}

// The result views either a literal or the caller's buffer, so the buffer must outlive its use,
// and the next call for a planned tool overwrites it.
std::string_view tool_hover_text(const HubStatus& status, std::string& buffer) {
    switch (status.kind) {
        case HubStatus::Kind::Available: return "Available";
        case HubStatus::Kind::Planned:
            buffer = fmt::format("Planned for milestone {} \u2014 open to see what it will include", status.milestone);
            return buffer;
        case HubStatus::Kind::Optional: return "Optional: needs an AI provider you configure";
    }
    return {};
}

}  // namespace

// Stacks the sections from top to bottom. Each helper leaves the cursor below what it drew, so the
// Dummy calls between them are purely the gaps.
void start_screen(App& app) {
    const theme::Palette p = theme::palette();
    styled_label("Welcome to Quirewell", Family::SemiBold, 24, p.text);
    styled_label("An open-source PDF workbench \u2014 local, private, and scriptable.", Family::Proportional, 14,
            p.text_secondary);
    ImGui::Dummy({0, 14});
    community_card(app);
    ImGui::Dummy({0, 22});
    recommended_tools(app);
    ImGui::Dummy({0, 26});
    recent_files(app);
    ImGui::Dummy({0, 20});
    widgets::section_heading("Privacy");
    dialogs::coloured_text(p.text_secondary,
                           "Quirewell works offline. No telemetry, no account, and no cloud processing unless you add a "
                           "provider.");
}

void hub_list(App& app) {
    const theme::Palette p = theme::palette();
    // The std::min keeps the collapsed count within the table, as the loop below indexes TOOL_HUB
    // directly.
    const std::size_t rows = app.shell.hub_expanded ? TOOL_HUB.size() : std::min(kCollapsedHubTools, TOOL_HUB.size());
    const float width = ImGui::GetContentRegionAvail().x;
    // Declared outside the loop so that the hover text it backs is still alive when clickable
    // reads it.
    std::string buffer;
    for (std::size_t i = 0; i < rows; ++i) {
        const HubTool& tool = TOOL_HUB[i];
        const HubStatus status = hub_tool_status(tool);
        const Response r =
            widgets::clickable(tool.id, width, 34, node(Role::Button, tool.title), tool_hover_text(status, buffer));
        ImDrawList* draw = draw_list();
        if (r.hovered) draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(p.hover), 6);
        icons::icon_image(r.x0 + 6, r.y0 + 7, r.x0 + 26, r.y0 + 27, tool.icon, opaque(tool.accent), 19);
        const float cy = (r.y0 + r.y1) / 2;
        text_centred_y(r.x0 + 36, cy, tool.title, Family::Proportional, 13.5f, p.text);
        // A note takes the right-hand slot before the milestone does. The milestone shows while
        // hovered, and just for tools that hub_tool_status still reports as planned after looking
        // at their items.
        if (tool.note) {
            pill(r.x1 - 5, cy, *tool.note, kWhite, p.accent_fill);
        } else if (status.kind == HubStatus::Kind::Planned && r.hovered) {
            const std::string planned = fmt::format("Planned \u00B7 {}", status.milestone);
            text_centred_y(r.x1 - 10 - widgets::text_width(planned, Family::Medium, 10.5f), cy, planned, Family::Medium,
                           10.5f, p.text_muted);
        }
        if (r.clicked) app.shell.tools_page = ToolsPage{std::string(tool.id)};
    }
    ImGui::Dummy({0, 4});
    const std::string_view more = app.shell.hub_expanded ? "View less" : "View more";
    const float w = widgets::text_width(more, Family::Medium, 13);
    const Response r = widgets::clickable("##view_more", w, 16, node(Role::Button, more));
    widgets::draw_text(r.x0, r.y0, more, Family::Medium, 13, p.accent_strong);
    // The row count was fixed at the top of the function, so the longer or shorter list appears on
    // the next frame.
    if (r.clicked) app.shell.hub_expanded = !app.shell.hub_expanded;
}

// Draws a tool's groups and returns the command id of the row clicked in this frame, or nothing.
// The id is the listed one, not passed through hub_command, and running it is left to the caller.
std::optional<std::string_view> tool_page_groups(const HubTool& tool) {
    const theme::Palette p = theme::palette();
    std::optional<std::string_view> chosen;
    const float width = ImGui::GetContentRegionAvail().x;
    for (const HubGroup& group : tool.groups) {
        widgets::section_heading(group.title);
        // Scopes the row ids by group, since rows are identified by their labels and two groups
        // may use the same label.
        ImGui::PushID(group.title.data(), group.title.data() + group.title.size());
        for (const HubItem& item : group.items) {
            const HubStatus status = hub_item_status(item);
            const bool available = status.kind == HubStatus::Kind::Available;
            // People read what the item does and its keys, not the command's id.
            std::string hover;
            if (available) hover = with_shortcut(item.label, hub_command(item.command));
            else if (status.kind == HubStatus::Kind::Planned) hover = fmt::format("Planned for milestone {}", status.milestone);
            else hover = "Optional: needs an AI provider you configure";
            // with_shortcut returns the bare label when the command has no shortcut; a tooltip
            // repeating the row's own text is dropped.
            if (hover == item.label) hover.clear();
            const Response r = widgets::clickable(item.label, width, 34, node(Role::Button, item.label), hover);
            ImDrawList* draw = draw_list();
            if (r.hovered) draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(p.hover), 6);
            icons::icon_image(r.x0 + 6, r.y0 + 8, r.x0 + 24, r.y0 + 26, item.icon,
                              available ? opaque(tool.accent) : p.text_muted, 17);
            const float cy = (r.y0 + r.y1) / 2;
            text_centred_y(r.x0 + 34, cy, item.label, Family::Proportional, 13, available ? p.text : p.text_secondary);
            switch (status.kind) {
                case HubStatus::Kind::Available: pill(r.x1 - 5, cy, "Ready", kReadyText, kReadyFill); break;
                case HubStatus::Kind::Planned:
                    pill(r.x1 - 5, cy, status.milestone, p.text_secondary, p.pressed);
                    break;
                case HubStatus::Kind::Optional: pill(r.x1 - 5, cy, "AI", p.text_secondary, p.pressed); break;
            }
            // Planned and optional rows can be clicked too and return their ids, which
            // activate_hub_item accepts: it posts a notice when no command is found.
            if (r.clicked) chosen = item.command;
        }
        ImGui::PopID();
    }
    return chosen;
}

}  // namespace panels
}  // namespace qw::ui
