// The Bookmarks body of the side panel: the outline as a tree renamed in place, its context menu,
// and the bookmark requests turned into rename mode or engine edits.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/inspect.hpp"
#include "shell/bookmark_rows.hpp"
#include "widgets/icons.hpp"
#include "widgets/row_skip.hpp"
#include "shell/side_panel_lists.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace panels {

namespace {

using theme::Family;
using Kind = BookmarkRequest::Kind;

// A title starts 20 to the right of its row's indent: 16 for the chevron and 4 of gap. rename_row,
// title_wrap and normal_row all repeat that 20 and must change together.
constexpr float kStep = 16, kTitleSize = 13, kLabelSize = 11;

// The row in rename mode: the field takes the focus, Escape cancels, losing the focus commits.
void rename_row(const render::OutlineItem& entry, const organize::BookmarkPath& path, BookmarkContext& context) {
    // A path holds one index per level, so a top-level bookmark has depth 0; an empty path must
    // not get here, as the subtraction would wrap.
    const float depth = static_cast<float>(path.size() - 1);
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy({depth * kStep + 20, 1});
    ImGui::SameLine(0, 0);
    // At depth 2 in a body 200 wide the field gets 200 - 32 - 20 - 8 = 140, and it never shrinks
    // below 20.
    ImGui::SetNextItemWidth(std::max(width - depth * kStep - 20 - 8, 20.0f));
    std::optional<BookmarkRename>& rename = *context.rename;
    widgets::text_field("##rename", rename->text);
    // Both calls ask about the item submitted last, so they must directly follow the text field.
    const bool active = ImGui::IsItemActive(), lost = ImGui::IsItemDeactivated();
    // The offset -1 means the field just submitted. Focus is not asked for in the frame that loses
    // it, or the rename could never end by clicking elsewhere.
    if (!active && !lost) ImGui::SetKeyboardFocusHere(-1);
    // Tested before the loss of focus, since Escape can also deactivate the field and the text
    // would then be committed.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        rename.reset();
        return;
    }
    if (!lost) return;
    // The text is copied out first because the reset destroys it.
    std::string result = cos::trim_white_space(rename->text);
    rename.reset();
    // A blank or unchanged title ends the rename without producing an edit.
    if (result.empty() || result == entry.title) return;
    *context.request = BookmarkRequest{Kind::CommitRename, path, std::move(result)};
}

void context_menu(const organize::BookmarkPath& path, std::size_t siblings, BookmarkContext& context) {
    const BookmarkMenu menu = bookmark_menu(path, siblings);
    std::optional<BookmarkRequest>& slot = *context.request;
    auto request = [&](Kind kind) { return BookmarkRequest{kind, path, {}}; };
    // An invisible item that gives the popup a width of at least 180.
    ImGui::Dummy({180, 0});
    menu_request(slot, "Rename", true, request(Kind::StartRename));
    // Page indices count from 0, while the menu shows them from 1.
    menu_request(slot, fmt::format("Set to current page ({})", context.current_page + 1).c_str(), true,
                 request(Kind::SetDestination));
    ImGui::Separator();
    menu_request(slot, "Move up", menu.move_up, request(Kind::MoveUp));
    menu_request(slot, "Move down", menu.move_down, request(Kind::MoveDown));
    menu_request(slot, "Indent", menu.indent, request(Kind::Indent));
    menu_request(slot, "Outdent", menu.outdent, request(Kind::Outdent));
    ImGui::Separator();
    menu_request(slot, "Delete", true, request(Kind::Delete));
}

// Moves whenever an expansion is stored: the toolkit's storage holds it for every tab's tree.
std::uint64_t expansion_generation = 0;

// Layout and drawing both take the font from here, so a title is measured in the face it is drawn
// in, even when the theme has none and the current font steps in.
ImFont* title_font(std::size_t depth) {
    ImFont* font = theme::font(depth == 0 ? Family::Medium : Family::Proportional, kTitleSize);
    return font ? font : ImGui::GetFont();
}

// Keeps 36 free at the right for the page label. At depth 1 in a body 260 wide the title wraps at
// 260 - 16 - 20 - 36 = 188; deep rows stop narrowing at 60.
float title_wrap(std::size_t depth, float width) {
    return std::max(width - static_cast<float>(depth) * kStep - 20 - 36, 60.0f);
}

// The normal row; returns whether the node is expanded after its chevron, and whether its
// context menu is open in `menu_open`.
bool normal_row(const theme::Palette& p, const render::DocumentReport& report, const BookmarkRow& row,
                BookmarkContext& context, bool& menu_open) {
    const render::OutlineItem& entry = *row.entry;
    const organize::BookmarkPath& path = row.path;
    bool expanded = row.expanded;
    const std::size_t depth = path.size() - 1;
    const float indent = static_cast<float>(depth) * kStep;
    const float width = ImGui::GetContentRegionAvail().x;
    const float wrap = title_wrap(depth, width);
    ImFont* font = title_font(depth);
    const char* title_end = entry.title.data() + entry.title.size();
    // The toolkit adds the item spacing after the row, so it is taken off here; row plus spacing
    // then moves the cursor by exactly the advance that skipped rows are counted with.
    const float height = row.advance - ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 top = ImGui::GetCursorScreenPos();

    // The chevron goes first so that it, not the row under it, takes the pointer.
    bool chevron_hovered = false;
    if (!entry.children.empty()) {
        ImGui::SetCursorScreenPos({top.x + indent, top.y + 6});
        Node n;
        n.role = Role::Button;
        n.label = expanded ? "Collapse" : "Expand";
        n.value = entry.title;
        const widgets::Response c = widgets::clickable("##chevron", 16, 16, std::move(n));
        chevron_hovered = c.hovered;
        if (c.clicked) {
            expanded = !expanded;
            // This resolves to the key collect_rows reads, because bookmarks_panel pushes the same
            // chain of path indices around the row. The new state is returned as well, since the
            // current layout still holds the old one.
            ImGui::GetStateStorage()->SetInt(ImGui::GetID("##expanded"), expanded ? 1 : 0);
        }
        // The cursor goes back so that the row item spans the full width beneath the chevron.
        ImGui::SetCursorScreenPos(top);
    }
    Node n;
    n.role = Role::TreeItem;
    n.label = entry.title;
    if (!entry.children.empty()) n.toggled = expanded ? Toggled::True : Toggled::False;
    const widgets::Response r = widgets::clickable("##row", width, height, std::move(n));
    if (context.page_changes_allowed) {
        ImGui::OpenPopupOnItemClick("##bookmark_menu", ImGuiPopupFlags_MouseButtonRight);
        if (widgets::begin_popup("##bookmark_menu")) {
            // Reported so that the row is still submitted next frame after scrolling out of view;
            // a popup that is not submitted closes.
            menu_open = true;
            context_menu(path, row.siblings, context);
            widgets::end_popup();
        }
    }
    // A bookmark without a page can be clicked but leads nowhere; the empty second half passes no
    // rectangle along with the page.
    if (r.clicked && entry.page) *context.page = std::pair(*entry.page, std::optional<std::array<float, 4>>());
    if (r.hovered && ImGui::IsMouseDoubleClicked(0) && context.page_changes_allowed)
        *context.request = BookmarkRequest{Kind::StartRename, path, {}};

    // Only painting is left out here: a row kept alive outside the view for its menu has already
    // handled its input above.
    if (!ImGui::IsRectVisible({r.x0, r.y0}, {r.x1, r.y1})) return expanded;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (r.hovered || chevron_hovered) draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(p.hover), 6);
    if (!entry.children.empty())
        icons::icon_image(r.x0 + indent, r.y0 + 6, r.x0 + indent + 16, r.y0 + 22,
                          expanded ? "chevron-down" : "chevron-right", p.text_secondary, 16);
    draw->AddText(font, kTitleSize, {r.x0 + indent + 20, r.y0 + 6}, theme::to_u32(p.text), entry.title.data(), title_end,
                  wrap);
    // A destination past the end of the page list simply gets no label.
    if (entry.page && *entry.page < report.pages.size()) {
        const std::string& label = report.pages[*entry.page].label;
        const float w = widgets::text_width(label, Family::Proportional, kLabelSize);
        // Centres the label on y0 + 14, the middle of a row of minimum height and of the chevron,
        // so it stays beside the first line of a wrapped title.
        widgets::draw_text(r.x1 - 6 - w, r.y0 + 14 - kLabelSize / 2, label, Family::Proportional, kLabelSize, p.text_muted);
    }
    return expanded;
}

// One node's row and, when expanded, its children's, in the order the tree shows them. A node's
// expansion is read from the toolkit's storage, or set there from `expand_depth`.
void collect_rows(const render::OutlineItem& entry, organize::BookmarkPath& path, std::size_t siblings,
                  std::optional<std::uint64_t> expand_depth, float width, float spacing, std::vector<BookmarkRow>& out) {
    // The id stack must be nested exactly as in bookmarks_panel, or the expansion stored by a
    // chevron click would not be found again.
    ImGui::PushID(static_cast<int>(path.back()));
    const ImGuiID key = ImGui::GetID("##expanded");
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const std::size_t depth = path.size() - 1;
    bool expanded = false;
    if (expand_depth) {
        // A depth of 1 opens the top level only, and 0 closes it too. Nodes below a closed one are
        // not visited, so they keep what was stored for them.
        expanded = depth < *expand_depth;
        storage->SetInt(key, expanded ? 1 : 0);
    } else {
        // -1 stands for nothing stored yet: top-level nodes then start open and deeper ones follow
        // the document's own flag.
        const int stored = storage->GetInt(key, -1);
        expanded = stored < 0 ? path.size() == 1 || entry.open : stored == 1;
    }
    theme::note_text(entry.title);
    // Measures with the font and wrap width that normal_row draws with, then allows 6 above and
    // below. Two lines of 13 give 26 + 12 = 38 before spacing, while one line is raised to the
    // minimum of 28.
    const ImVec2 title = title_font(depth)->CalcTextSizeA(kTitleSize, FLT_MAX, title_wrap(depth, width),
                                                          entry.title.data(), entry.title.data() + entry.title.size());
    // The toolkit puts the cursor on whole pixels after each row.
    const float advance = std::floor(std::max(title.y + 12, 28.0f) + spacing);
    // The row points into the report's outline, so it must not be used after that outline is
    // replaced; rows_current guards this.
    out.push_back({&entry, path, siblings, expanded, advance});
    if (expanded && !entry.children.empty()) {
        // One slot is added for the child index and removed after the loop, so the caller finds
        // its path unchanged.
        path.push_back(0);
        for (std::size_t i = 0; i < entry.children.size(); ++i) {
            path.back() = i;
            collect_rows(entry.children[i], path, entry.children.size(), expand_depth, width, spacing, out);
        }
        path.pop_back();
    }
    ImGui::PopID();
}

// Records beside the rows everything their content and heights were derived from. Whatever new
// input the layout comes to depend on has to be stored here and compared in rows_current.
std::shared_ptr<BookmarkRows> lay_out_rows(const render::DocumentReport& report, const BookmarkContext& context,
                                           std::optional<std::uint64_t> expand_depth, float width) {
    auto out = std::make_shared<BookmarkRows>();
    out->report = &report;
    out->outline = report.outline.data();
    out->top_level = report.outline.size();
    out->changes = context.changes;
    out->fonts = theme::atlas_generation();
    out->expansion = expansion_generation;
    out->width = width;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    organize::BookmarkPath path{0};
    for (std::size_t i = 0; i < report.outline.size(); ++i) {
        path.back() = i;
        collect_rows(report.outline[i], path, report.outline.size(), expand_depth, width, spacing, out->rows);
    }
    return out;
}

// Compares only addresses, counts and counters, so it can run every frame without walking the
// outline or following the kept row pointers.
bool rows_current(const BookmarkRows& rows, const render::DocumentReport& report, const BookmarkContext& context,
                  float width) {
    return rows.report == &report && rows.outline == report.outline.data() && rows.top_level == report.outline.size() &&
           rows.changes == context.changes && rows.fonts == theme::atlas_generation() &&
           rows.expansion == expansion_generation && rows.width == width;
}

// There are two levels of absence: no rename slot supplied, and a slot with no rename in progress.
bool renaming(const BookmarkContext& context, const organize::BookmarkPath& path) {
    return context.rename && *context.rename && (*context.rename)->path == path;
}

}  // namespace

// Indenting needs a previous sibling to go under, so it shares its condition with moving up. For
// path {2, 0} among 3 siblings, only moving down and outdenting are possible.
BookmarkMenu bookmark_menu(const organize::BookmarkPath& path, std::size_t siblings) {
    if (path.empty()) return {};
    const std::size_t index = path.back();
    return {index > 0, index + 1 < siblings, index > 0, path.size() > 1};
}

void menu_request(std::optional<BookmarkRequest>& slot, const char* label, bool enabled, BookmarkRequest request) {
    // The second test of the flag makes sure a disabled item cannot leave a request, whatever the
    // widget returns for it.
    if (widgets::menu_item(label, nullptr, false, enabled) && enabled) {
        slot = std::move(request);
        ImGui::CloseCurrentPopup();
    }
}

void bookmarks_panel(const render::DocumentReport& report, BookmarkContext& context) {
    const theme::Palette p = theme::palette();
    ImGui::PushID("##bookmarks");
    const float width = ImGui::GetContentRegionAvail().x;
    // When the caller supplies no place to keep the layout, it lives in this local and is rebuilt
    // on every call.
    std::shared_ptr<BookmarkRows> local;
    std::shared_ptr<BookmarkRows>& kept = context.rows ? *context.rows : local;
    // Counted up before the layout so that the new rows record the new number, while layouts kept
    // for other tabs become outdated and are redone.
    if (context.expand_depth) ++expansion_generation;
    if (context.expand_depth || !kept || !rows_current(*kept, report, context, width)) {
        std::shared_ptr<BookmarkRows> fresh = lay_out_rows(report, context, context.expand_depth, width);
        // The path of the open menu moves to the new layout; without it that row could be skipped
        // this frame and its popup would close.
        if (kept) fresh->menu = std::move(kept->menu);
        kept = std::move(fresh);
    }
    // Rows out of view are stepped over by their heights; the row being renamed and the one with
    // its menu open are drawn wherever they lie.
    widgets::RowSkip skip;
    std::optional<organize::BookmarkPath> menu;
    // Size and row are read again on each pass because a toggle can replace the layout halfway
    // through.
    for (std::size_t i = 0; i < kept->rows.size(); ++i) {
        const BookmarkRow& row = kept->rows[i];
        const bool rename = renaming(context, row.path);
        if (rename || (kept->menu && *kept->menu == row.path))
            skip.flush();
        else if (!skip.shows(row.advance))
            continue;
        // Pushes one id per path index, matching the nesting in collect_rows, and pops as many
        // after the row.
        for (const std::size_t at : row.path) ImGui::PushID(static_cast<int>(at));
        bool toggled = false, menu_open = false;
        if (rename)
            rename_row(*row.entry, row.path, context);
        else
            toggled = normal_row(p, report, row, context, menu_open) != row.expanded;
        // Copied before a toggle can replace the layout that `row` refers into.
        if (menu_open) menu = row.path;
        for (std::size_t n = row.path.size(); n > 0; --n) ImGui::PopID();
        if (toggled) {
            // The rows above stay as they are; the rest follow the new expansion from this frame on.
            ++expansion_generation;
            // Rows are listed parent first, so the toggled row keeps its index and the loop goes
            // on with its children or next sibling. `row` may dangle from here on, so this must
            // stay the last step of the pass.
            kept = lay_out_rows(report, context, std::nullopt, width);
        }
    }
    skip.finish();
    // Stored after the loop, in whichever layout is current by then; it becomes empty once no menu
    // is open.
    kept->menu = std::move(menu);
    ImGui::PopID();
}

}  // namespace panels

namespace editing {

namespace {

// Follows the path one level per index: {1, 0} is the first child of the second top-level
// bookmark. An empty path, or an index beyond its level, gives null.
const render::OutlineItem* find_bookmark(const std::vector<render::OutlineItem>& outline,
                                         const organize::BookmarkPath& path) {
    const std::vector<render::OutlineItem>* level = &outline;
    const render::OutlineItem* out = nullptr;
    for (const std::size_t i : path) {
        if (i >= level->size()) return nullptr;
        out = &(*level)[i];
        level = &out->children;
    }
    return out;
}

}  // namespace

void bookmark_action(App& app, const BookmarkRequest& request) {
    using Kind = BookmarkRequest::Kind;
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const DocView& tab = *app.active_view();
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    // Copied out before any edit is applied, so the cases below do not read it from the view
    // afterwards.
    const std::uint64_t page = tab.current_page;
    const organize::BookmarkPath& path = request.path;
    // For a top-level bookmark the parent path is empty, which stands for the outline itself.
    organize::BookmarkPath parent = path;
    if (!parent.empty()) parent.pop_back();
    switch (request.kind) {
        case Kind::Add: {
            // The count serves as both the insert position and the new bookmark's path: with 3
            // top-level bookmarks the new one is asked for at 3 and renamed at {3}.
            const std::size_t n = doc ? doc->report().outline.size() : 0;
            // A refused add leaves no rename mode behind for whatever later takes that path.
            if (app.apply_edit(engine::AddBookmark{{}, n, "Untitled", page}))
                app.shell.bookmark_rename = BookmarkRename{{n}, "Untitled"};
            app.shell.side_panel = SidePanel::Bookmarks;
            break;
        }
        case Kind::StartRename: {
            // A path that no longer leads to a bookmark opens the rename with empty text.
            const render::OutlineItem* item = doc ? find_bookmark(doc->report().outline, path) : nullptr;
            app.shell.bookmark_rename = BookmarkRename{path, item ? item->title : std::string()};
            break;
        }
        case Kind::CommitRename: app.apply_edit(engine::RenameBookmark{path, request.title}); break;
        case Kind::SetDestination: app.apply_edit(engine::SetBookmarkDestination{path, page}); break;
        case Kind::Delete: app.apply_edit(engine::DeleteBookmark{path}); break;
        case Kind::MoveUp:
            if (path.empty()) break;
            // {1, 2} asks for position 1 under {1}; a first child asks for 0 again instead of
            // wrapping below zero.
            app.apply_edit(engine::MoveBookmark{path, parent, path.back() > 0 ? path.back() - 1 : 0});
            break;
        case Kind::MoveDown:
            if (path.empty()) break;
            // {1, 2} asks for position 3 under {1}. The sibling count is not known here;
            // bookmark_menu uses it to disable the item for the last sibling.
            app.apply_edit(engine::MoveBookmark{path, parent, path.back() + 1});
            break;
        case Kind::Indent: {
            // A first child has no previous sibling to go under: its own subtree is no parent.
            if (path.empty() || path.back() == 0) break;
            // {1, 2} goes under {1, 1}, and the largest possible position places it after the
            // children already there.
            organize::BookmarkPath previous = path;
            --previous.back();
            app.apply_edit(engine::MoveBookmark{path, std::move(previous), std::numeric_limits<std::uint64_t>::max()});
            break;
        }
        case Kind::Outdent: {
            if (path.size() < 2) break;
            // {4, 1, 2} goes under {4} at position 2, directly after its former parent {4, 1}. The
            // size test above guarantees the two indices dropped here.
            organize::BookmarkPath grandparent(path.begin(), path.end() - 2);
            app.apply_edit(engine::MoveBookmark{path, std::move(grandparent), path[path.size() - 2] + 1});
            break;
        }
    }
}

}  // namespace editing
}  // namespace qw::ui
