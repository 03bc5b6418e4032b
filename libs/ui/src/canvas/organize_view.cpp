// The organise-pages view: the header bar with the page tools over a grid of thumbnails that
// are selected, dragged, opened and cut, copied and pasted.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "canvas/canvas_tools.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::canvas {

// A document that isn't editable is refused outright, and one with no security summary is allowed.
// Otherwise full access or either of two permission bits is enough: a value of 1024 passes by the
// first test, 8 by the second, and 4 fails both.
bool page_changes_allowed(const engine::OpenDocument& doc) {
    if (!doc.editable()) return false;
    const std::optional<engine::SecuritySummary> security = doc.security_summary();
    return !security || security->full_access || (security->permissions & (1u << 10)) != 0 ||
           (security->permissions & 8u) != 0;
}

namespace {

// 30 for the buttons plus 8 above and 8 below; organize_header starts its row at y0 + 8 to match.
constexpr float kHeaderHeight = 30 + 16;

// Draws text centred vertically in the box, falling back to the current ImGui font when the theme
// has none of that size. Nothing is clipped or shortened: with centring, text 50 wide in a box 150
// wide starts at x + 50, and text wider than the box spills out on both sides.
void text_in_box(ImDrawList& draw, std::string_view text, float size, float x, float y, float w, float h,
                 theme::Colour colour, bool centre) {
    ImFont* font = theme::font(theme::Family::Medium, size);
    if (!font) font = ImGui::GetFont();
    const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    const float left = centre ? x + (w - s.x) / 2 : x;
    draw.AddText(font, size, {left, y + (h - s.y) / 2}, theme::to_u32(colour), text.data(), text.data() + text.size());
}

// Leaves the cursor on the same row, 4 to the right of the button, so callers can place the next
// button without a SameLine of their own. The result is true only for an enabled button.
bool tool_button(std::string_view icon, std::string_view hover, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = widgets::icon_button(icon, false, hover, 30).clicked;
    if (!enabled) ImGui::EndDisabled();
    ImGui::SameLine(0, 4);
    return clicked && enabled;
}

}  // namespace

void select_pages_menu(DocView& tab, std::span<const render::PageInfo> pages) {
    constexpr std::pair<const char*, PageChoice> kEntries[] = {
        {"All pages", PageChoice::All},           {"Odd pages", PageChoice::Odd},
        {"Even pages", PageChoice::Even},         {"Landscape pages", PageChoice::Landscape},
        {"Portrait pages", PageChoice::Portrait}, {"None", PageChoice::None},
    };
    for (const auto& [label, choice] : kEntries)
        if (widgets::menu_item(label)) select_by(tab, choice, pages);
}

// Runs at most the tools clicked this frame on `targets`, which draw_organize collects before the
// header is drawn. A tool that changes the selection therefore doesn't change what the later
// buttons in the same row are judged against.
void organize_tools(DocView& tab, std::span<const render::PageInfo> pages, std::span<const std::uint64_t> targets,
                    bool allowed) {
    const std::uint64_t n = pages.size();
    struct Entry {
        std::string_view icon, hover;
        OrganizeTool tool;
    };
    constexpr Entry kFirst[] = {
        {"rotate-ccw", "Rotate counterclockwise", OrganizeTool::RotateCounterclockwise},
        {"rotate-cw", "Rotate clockwise", OrganizeTool::RotateClockwise},
        {"trash-2", "Delete pages (Delete)", OrganizeTool::Delete},
        {"file-plus", "Insert a blank page after the selection", OrganizeTool::InsertBlank},
        {"file-input", "Insert pages from a file…", OrganizeTool::InsertFile},
        {"file-output", "Extract pages to a new document", OrganizeTool::Extract},
        {"scissors", "Split into files…", OrganizeTool::Split},
    };
    for (const Entry& e : kFirst)
        if (tool_button(e.icon, e.hover, organize_tool_enabled(e.tool, targets, n, allowed)))
            run_organize_tool(tab, e.tool, targets, pages);
    // OpenPopup and begin_popup hash the name in the same ID scope, so both must stay at this
    // level for the popup to be found.
    if (tool_button("list", "Select pages", allowed)) ImGui::OpenPopup("##select_pages");
    if (widgets::begin_popup("##select_pages")) {
        select_pages_menu(tab, pages);
        widgets::end_popup();
    }
    // SameLine measures from the end of the last item, not from the cursor, so this replaces the
    // gap of 4 left by tool_button with 8 rather than adding to it.
    ImGui::SameLine(0, 8);
    constexpr Entry kMoves[] = {
        {"chevron-left", "Move earlier", OrganizeTool::MoveEarlier},
        {"chevron-right", "Move later", OrganizeTool::MoveLater},
    };
    for (const Entry& e : kMoves)
        if (tool_button(e.icon, e.hover, organize_tool_enabled(e.tool, targets, n, allowed)))
            run_organize_tool(tab, e.tool, targets, pages);
}

void organize_header(DocView& tab, std::span<const render::PageInfo> pages, std::span<const std::uint64_t> targets,
                     bool allowed, const ScreenRect& row) {
    const theme::Palette p = theme::palette();
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float top = row.y0 + 8;
    const std::string count = selection_text(tab, pages.size());
    text_in_box(draw, count, 13, row.x0 + 16, top, 150, 30, p.text_muted, false);
    theme::note_text(count);
    // The count is painted straight onto the draw list and is no ImGui item, so its label node is
    // recorded by hand, with the same 150 by 30 box the text is drawn in.
    if (registry().enabled()) {
        Node node;
        node.id = ImGui::GetID("##page_count");
        node.role = Role::Label;
        node.label = count;
        node.rect = Rect{row.x0 + 16, top, row.x0 + 166, top + 30};
        registry().record(std::move(node));
    }
    ImGui::SetCursorScreenPos({row.x0 + 16 + 150 + 4, top});
    organize_tools(tab, pages, targets, allowed);
    // The close button at the right end.
    const float close_width = widgets::text_width("Close", theme::Family::Medium, 13) + 38;
    // Right-aligned with a margin of 16, but never left of where the tools ended: for a row ending
    // at 1000 and a button 80 wide it starts at 904, and in a narrow row it follows the last tool
    // instead of covering it.
    ImGui::SetCursorScreenPos({std::max(ImGui::GetCursorScreenPos().x, row.x1 - 16 - close_width), top});
    const widgets::Response close = widgets::toolbar_button("x", "Close");
    if (close.hovered) ImGui::SetTooltip("Back to the document");
    if (close.clicked) tab.organize = false;
}

// Draws the header, reads the keys, draws the visible grid rows, then handles the menu and the
// drag. Edits, page actions and opening a page are mostly stored on the tab and not carried out
// inside the grid loop, which goes on reading `pages` and the selection.
void draw_organize(App& app, DocView& tab, const engine::OpenDocument& doc, const ScreenRect& area) {
    const std::vector<render::PageInfo>& pages = doc.pages();
    const std::uint64_t n = pages.size();
    const bool allowed = page_changes_allowed(doc);
    const std::vector<std::uint64_t> targets = target_pages(tab);
    const theme::Palette p = theme::palette();
    ImDrawList* window_draw = ImGui::GetWindowDrawList();

    // Header.
    const ScreenRect header{area.x0, area.y0, area.x1, area.y0 + kHeaderHeight};
    window_draw->AddRectFilled({header.x0, header.y0}, {header.x1, header.y1}, theme::to_u32(p.surface));
    organize_header(tab, pages, targets, allowed, header);

    // Keys and the clipboard keys.
    const ImGuiIO& io = ImGui::GetIO();
    // Keys are ignored while a text field wants input, a modal is shown or the palette is open, so
    // that typing Backspace there can't delete pages.
    if (allowed && !io.WantTextInput && app.shown_modal() == Modal::None && !app.shell.palette_open) {
        // A name without a key code counts as not pressed, and key repeat is off, so holding
        // Delete or the paste keys acts once.
        auto pressed = [](std::string_view name) {
            const auto code = key_code(name);
            return code && ImGui::IsKeyPressed(*code, false);
        };
        const bool command = io.KeyCtrl || io.KeySuper;
        // Delete, Backspace and Escape must come without modifiers; Ctrl+Backspace, for example,
        // removes nothing.
        const bool plain = !command && !io.KeyShift && !io.KeyAlt;
        OrganizeKeys keys;
        keys.remove = plain && (pressed("Delete") || pressed("Backspace"));
        keys.select_all = command && pressed("A");
        keys.escape = plain && pressed("Escape");
        keys.copy = command && pressed("C");
        keys.cut = command && pressed("X");
        keys.paste = command && pressed("V");
        organize_keys(tab, n, keys);
    }

    // Grid.
    const ScreenRect grid{area.x0, header.y1, area.x1, area.y1};
    ImGui::SetCursorScreenPos({grid.x0, grid.y0});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imgui(p.canvas));
    // The height is kept at 1 or more because BeginChild reads zero or a negative size as a
    // request to fill the space left over.
    ImGui::BeginChild("##organize_grid", {grid.x1 - grid.x0, std::max(grid.y1 - grid.y0, 1.0f)}, false);
    ImGui::PopStyleColor();
    // ImGui adds the item spacing after the dummy, so taking it off here leaves a top margin of
    // exactly 20.
    ImGui::Dummy({0, 20 - ImGui::GetStyle().ItemSpacing.y});
    const float width = ImGui::GetContentRegionAvail().x;
    const GridLayout layout = grid_layout(width, n);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The distance between row tops: each row's Dummy advances by the cell height plus the item
    // spacing. The clipper and the drop arithmetic both use this value, so a change to the row's
    // layout must change it too.
    const float step = kCellHeight + ImGui::GetStyle().ItemSpacing.y;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    Registry& registry = ui::registry();
    // The drag is over once the left button is up, but page_drag stays set until after the grid
    // loop. That keeps the release that ends a drag from also counting as a click on the thumbnail
    // under it.
    bool drop_pending = tab.page_drag && !io.MouseDown[ImGuiMouseButton_Left];
    std::optional<std::uint64_t> open_request;
    std::optional<std::uint64_t> menu_page;

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::uint64_t>(layout.rows, INT_MAX)), step);
    // Starts as an empty range. The clipper may step several times in a frame, so the loop widens
    // it to cover every step.
    std::uint64_t first_row = layout.rows, last_row = 0;
    while (clipper.Step()) {
        first_row = std::min<std::uint64_t>(first_row, clipper.DisplayStart);
        last_row = std::max<std::uint64_t>(last_row, clipper.DisplayEnd);
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const ImVec2 strip = ImGui::GetCursorScreenPos();
            for (std::uint64_t j = 0; j < layout.columns; ++j) {
                const std::uint64_t i = static_cast<std::uint64_t>(row) * layout.columns + j;
                // The last row may be partly filled: with 10 pages in 4 columns, row 2 holds pages
                // 8 and 9 and stops at 10.
                if (i >= n) break;
                const float x0 = strip.x + layout.margin + static_cast<float>(j) * kCellWidth, y0 = strip.y;
                const float x1 = x0 + kCellWidth, y1 = y0 + kCellHeight;
                // The page index is pushed just long enough to make the thumbnail's ID. It must be
                // popped before OpenPopup below, or the menu would be opened under a different ID
                // from the one begin_popup looks for after the loop.
                ImGui::PushID(static_cast<int>(i));
                const ImGuiID id = ImGui::GetID("##thumbnail");
                ImGui::PopID();
                const ImRect bb({x0, y0}, {x1, y1});
                if (!ImGui::ItemAdd(bb, id)) continue;
                bool hovered = false, held = false;
                const bool pressed =
                    ImGui::ButtonBehavior(bb, id, &hovered, &held,
                                          ImGuiButtonFlags_MouseButtonLeft);
                const bool selected = tab.selected_pages.contains(i);
                const std::string name = fmt::format("Page {}", pages[i].label);
                std::uint64_t node_id = 0;
                if (registry.enabled()) {
                    Node node;
                    node.id = id;
                    node.role = Role::Button;
                    node.label = name;
                    node.selected = selected;
                    node.rect = Rect{x0, y0, x1, y1};
                    node.clickable = true;
                    node_id = registry.record(std::move(node));
                }
                // A click queued in the registry is taken under the recorded node's ID, or the
                // ImGui ID when no node was recorded. It selects the page without a mouse press
                // and skips the drag checks.
                const bool due = registry.take_click(node_id ? node_id : id);
                // Drag start and the drag's end are read for the whole grid.
                if (allowed && !tab.page_drag && ImGui::IsItemActive() &&
                    ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4))
                    start_page_drag(tab, i);

                // Drawing.
                const bool highlight = selected || (tab.selected_pages.empty() && i == tab.current_page);
                // With nothing selected the current page gets the soft fill, but the outline below
                // is kept for pages that are really selected.
                if (highlight)
                    draw.AddRectFilled({x0 + 6, y0 + 6}, {x1 - 6, y1 - 6}, theme::to_u32(p.accent_soft), 8);
                else if (hovered)
                    draw.AddRectFilled({x0 + 6, y0 + 6}, {x1 - 6, y1 - 6}, theme::to_u32(p.hover), 8);
                if (selected) draw.AddRect({x0 + 6, y0 + 6}, {x1 - 6, y1 - 6}, theme::to_u32(p.accent), 8, 0, 1.5f);
                const auto [tw, th] = thumbnail_size(pages[i].size);
                const float cx = (x0 + x1) / 2;
                const ImVec2 a{cx - tw / 2, y0 + 16}, b{cx + tw / 2, y0 + 16 + th};
                draw.AddRectFilled({a.x, a.y + 1.5f}, {b.x, b.y + 1.5f}, theme::to_u32(p.shadow), 1);
                draw.AddRectFilled(a, b, IM_COL32(255, 255, 255, 255));
                // Until its thumbnail is in the map, a page shows as the blank white sheet drawn
                // above.
                if (const auto t = tab.thumbnails.find(i); t != tab.thumbnails.end())
                    draw.AddImage(reinterpret_cast<void*>(t->second.id()), a, b);
                draw.AddRect(a, b, theme::to_u32(p.border), 0, 0, 1);
                text_in_box(draw, pages[i].label, 12, x0, b.y + 16 - 10, kCellWidth, 20, p.text_muted, true);

                // Click, double click, context menu.
                if ((pressed && !tab.page_drag && !ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4)) || due)
                    click_thumbnail(tab, i, io.KeyShift, io.KeyCtrl || io.KeySuper);
                // Kept until the grid's child window has ended, since opening a page leaves this
                // view.
                if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) open_request = i;
                if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                    menu_page = i;
                    ImGui::OpenPopup("##thumbnail_menu");
                }
            }
            // The cells were placed by hand and didn't move the layout cursor, so it goes back to
            // the row's start and one Dummy advances it by a whole row, as the clipper expects.
            ImGui::SetCursorScreenPos(strip);
            ImGui::Dummy({width, kCellHeight});
        }
    }
    clipper.End();

    // Thumbnails only for the rows near the visible part.
    if (first_row < last_row) {
        // One extra row on either side. With 4 columns, 100 pages and rows 3 to 5 shown, last_row
        // is 6 and the range is pages 8 up to but not including 28.
        const std::uint64_t from = (first_row > 0 ? first_row - 1 : 0) * layout.columns;
        const std::uint64_t to = std::min(n, (last_row + 1) * layout.columns);
        tab.thumbnail_range = {from, to};
    }

    // The menu of the thumbnail last clicked with the secondary button.
    if (menu_page) tab.context_menu_page = *menu_page;
    // The popup stays open over many frames while menu_page lasts for one, so the page is read
    // back from the tab.
    if (widgets::begin_popup("##thumbnail_menu")) {
        const std::uint64_t i = tab.context_menu_page;
        // A page outside the selection replaces it, so the commands act on the page clicked; a
        // page inside it leaves a multiple selection whole.
        if (!tab.selected_pages.contains(i)) {
            tab.selected_pages = {i};
            tab.current_page = i;
        }
        if (widgets::menu_item("Cut", nullptr, false, allowed)) tab.page_action = 1;
        // Copy is stored as 0, so 0 is a real request and can't stand for "no action".
        if (widgets::menu_item("Copy")) tab.page_action = 0;
        if (widgets::menu_item("Paste after", nullptr, false, allowed)) tab.page_action = 6;
        widgets::end_popup();
    }

    // Drag feedback and the drop, against the cells the grid arithmetic places near the pointer.
    if (tab.page_drag) {
        const ScreenPoint at_origin{origin.x, origin.y};
        const std::optional<ScreenPoint> pointer =
            ImGui::IsMousePosValid() ? std::optional<ScreenPoint>(ScreenPoint{io.MousePos.x, io.MousePos.y})
                                     : std::nullopt;
        const std::optional<std::uint64_t> k =
            pointer ? grid_drop_index(layout, at_origin, step, n, *pointer) : std::nullopt;
        if (k) {
            // A drop index equal to the page count means after the last page. With 10 pages, index
            // 10 marks the right edge of slot 9, while index 4 marks the left edge of slot 4.
            const ThumbnailSlot at = grid_slot(layout, at_origin, step, *k < n ? *k : n - 1);
            const float x = *k < n ? at.rect.x0 + 3 : at.rect.x1 - 3;
            draw.AddLine({x, at.rect.y0 + 10}, {x, at.rect.y1 - 10}, theme::to_u32(p.accent), 3);
            const std::size_t count = tab.page_drag->size();
            const std::string label = fmt::format("{} page{}", count, count == 1 ? "" : "s");
            ImFont* font = theme::font(theme::Family::Medium, 12);
            if (!font) font = ImGui::GetFont();
            draw.AddText(font, 12, {(*pointer)[0] + 14, (*pointer)[1] + 14}, theme::to_u32(p.accent_strong),
                         label.data(), label.data() + label.size());
        }
        if (drop_pending) {
            // Moving the list out leaves the optional engaged, so it is reset as well. This
            // happens even when there is no drop index, so releasing outside the grid cancels the
            // drag.
            const std::vector<std::uint64_t> dragged = std::move(*tab.page_drag);
            tab.page_drag.reset();
            if (k)
                if (auto move = drop_move(dragged, *k)) {
                    // The selection follows the pages to their new places: three pages moved to 4
                    // select 4, 5 and 6. It reads move->to, so it must run before the move is
                    // handed to the pending edit.
                    tab.selected_pages.clear();
                    for (std::uint64_t s = 0; s < dragged.size(); ++s) tab.selected_pages.insert(move->to + s);
                    tab.pending_edit = std::make_shared<engine::EditOp>(std::move(*move));
                }
        }
    }
    drop_pending = false;
    ImGui::EndChild();

    if (open_request) {
        tab.organize = false;
        tab.go_to_page(*open_request);
    }
}

}  // namespace qw::ui::canvas
