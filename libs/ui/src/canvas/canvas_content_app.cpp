// The content-editing sections as the canvas calls them: the frame's conditions, the page pass
// entries and the keys on the tab's selections.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "canvas/canvas_content.hpp"
#include "widgets/focus_ring.hpp"

namespace qw::ui::canvas {

// With no security summary, or with full access, the permission bits are not consulted. Otherwise
// the value 8, bit 4 counted from one, must be set: permissions of 12 (8 + 4) pass, while 36 (32 +
// 4) fail here yet still allow comments in selection_keys_step.
bool contents_modifiable(const engine::OpenDocument& doc) {
    if (!doc.editable()) return false;
    const std::optional<engine::SecuritySummary> security = doc.security_summary();
    return !security || security->full_access || (security->permissions & 8u) != 0;
}

// The add-text tool is enough by itself. The tools pane counts only while it is open and off the
// Read tab, so "edit" left as its page does not keep items editable after the pane closes.
bool items_editable(const App& app) {
    if (app.mode.kind == Mode::Kind::AddText) return true;
    return app.shell.tools_pane_open && app.shell.tool_tab != ToolTab::Read && app.shell.tools_page.tool == "edit";
}

namespace {

// A text field has the keyboard now or had it at the end of the last frame.
bool typing() {
    const ImGuiContext& g = *GImGui;
    // The ActiveId != 0 test matters: with no active widget and no text field used yet both ids
    // are 0 and would match, which would block the selection keys.
    return ImGui::GetIO().WantTextInput || (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID);
}

// Repeats count, so a held key keeps reporting true. Text entry and dialogs are not checked here;
// both callers test typing() and the shown modal themselves.
bool erase_pressed() {
    if (widgets::keyboard_on_widget()) return false;  // a widget holds the keyboard, not the page
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), true) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), true);
}

}  // namespace

// Outside the edit-text tool, or without permission to change contents, the empty outcome leaves
// the pointer free and carries no edit. The canvas's right edge comes from tab.viewport, which
// draw_pages sets before the page pass.
SectionOutcome edit_text_page(App& app, DocView& tab, const PageSectionInput& input, Painter& painter) {
    if (app.mode.kind != Mode::Kind::EditText || !contents_modifiable(input.doc)) return {};
    const PageContents contents = page_contents(tab.content, input.doc, input.page);
    const std::uint16_t own = input.page < input.pages.size() ? input.pages[input.page].rotation : 0;
    const ContentPage page{input.geometry, input.pages, input.page, own, tab.viewport.x1};
    ContentInput in;
    in.pointer = input.pointer;
    in.secondary_clicked = input.secondary_clicked;
    in.delete_pressed = !typing() && app.shown_modal() == Modal::None && erase_pressed();
    in.any_button_down = ImGui::IsAnyMouseDown();
    return content_section(tab.content, contents, page, in, painter);
}

SectionOutcome added_items_page(App& app, DocView& tab, const PageSectionInput& input, Painter& painter) {
    if (!items_editable(app) || !contents_modifiable(input.doc)) return {};
    ItemsInput in;
    in.pointer = input.pointer;
    in.add_text = app.mode.kind == Mode::Kind::AddText;
    in.new_style = app.shell.new_text_style;
    // The selection goes in by reference, so a click in the section changes tab.selected_item
    // directly and selection_keys_step sees it in the same frame.
    return items_section(tab.content, tab.selected_item, input.doc.items(), {input.geometry, input.page}, in, painter);
}

SelectionOutcome selection_keys(DocView& tab, const SelectionContext& context, const SelectionKeys& keys,
                                std::optional<std::pair<std::uint64_t, std::size_t>>& selected_link) {
    SelectionOutcome out;
    if (keys.escape) {
        // A drag in progress takes Escape before the comment selection does: the press drops the
        // drag and leaves the selected comment and the tool alone.
        if (tab.tools.comment_drag || tab.tools.draw_drag) {
            tab.tools.comment_drag.reset();
            tab.tools.draw_drag.reset();
        } else {
            // Read before the reset, so leaving the comment tool takes two presses when a comment
            // is selected: the first has had = true and only deselects, the second has had = false
            // and sets to_select.
            const bool had = tab.selected_comment.has_value();
            tab.selected_comment.reset();
            if (context.comment_tool && !had) out.to_select = true;
        }
    }
    if (context.comments_allowed && tab.selected_comment && keys.erase) {
        // The selection is emptied as its page and index are read, since after the deletion the
        // same index could name another comment or none.
        const CommentRef c = *std::exchange(tab.selected_comment, std::nullopt);
        out.edit = engine::DeleteComment{c.page, c.index};
    }
    if (context.preparing_forms && tab.selected_field) {
        if (keys.erase) {
            out.edit = tab.take_selected_names();
        } else if (keys.escape) {
            tab.selected_field.reset();
            tab.selected_fields.clear();
        }
    }
    // While the text box editor is open, neither key touches the selected item, even if the editor
    // does not hold the keyboard.
    if (context.items_editable && tab.selected_item && !tab.content.text_box) {
        if (keys.erase) {
            const auto [page, index] = *std::exchange(tab.selected_item, std::nullopt);
            out.edit = engine::DeleteItem{page, index};
        } else if (keys.escape) {
            tab.selected_item.reset();
        }
    }
    if (context.link_tool && selected_link) {
        if (keys.erase) {
            const auto [page, index] = *std::exchange(selected_link, std::nullopt);
            out.edit = engine::DeleteLink{page, index};
        } else if (keys.escape) {
            selected_link.reset();
        }
    }
    return out;
}

void selection_keys_step(App& app, DocView& tab, std::optional<engine::EditOp>& pending, bool to_select) {
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    // Items may have gone since the selection was made. An index past the page's list is dropped
    // before the keys are read, so Delete cannot name an item that is not there.
    if (tab.selected_item && doc) {
        const auto on_page = page_items(doc->items(), tab.selected_item->first);
        if (tab.selected_item->second >= on_page.size()) tab.selected_item.reset();
    }
    if (!typing()) {
        SelectionKeys keys;
        // A dialog above the page takes its keys itself: Delete and Backspace never reach what is
        // selected behind it. An open menu takes Escape too.
        const bool under_modal = app.shown_modal() != Modal::None;
        // Escape ignores key repeat, unlike the erase keys: holding it down cannot run through
        // both steps of deselecting and leaving the tool.
        keys.escape = !under_modal && GImGui->OpenPopupStack.Size == 0 &&
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        keys.erase = !under_modal && erase_pressed();
        SelectionContext context;
        // Without a document both permissions stay false, so comments and items cannot be deleted.
        if (doc) {
            const std::optional<engine::SecuritySummary> security = doc->security_summary();
            context.comments_allowed =
                doc->editable() && (!security || security->full_access || (security->permissions & 32u) != 0);
            context.items_editable = items_editable(app) && contents_modifiable(*doc);
        }
        context.preparing_forms =
            !app.forms.form_preview && (app.mode.kind == Mode::Kind::FormField ||
                                  (app.shell.tools_pane_open && app.shell.tools_page.tool == "form"));
        context.comment_tool = app.mode.kind == Mode::Kind::Comment;
        context.link_tool = app.mode.kind == Mode::Kind::Link;
        // selection_keys works on a copy of the link as a page and index pair; a copy that comes
        // back empty means the link was deleted or deselected, and the tab's own selection is
        // cleared to match.
        std::optional<std::pair<std::uint64_t, std::size_t>> link;
        if (tab.links.selected) link.emplace(tab.links.selected->page, tab.links.selected->index);
        SelectionOutcome out = selection_keys(tab, context, keys, link);
        if (!link) tab.links.selected.reset();
        // An edit left by the page pass or the popups survives unless a key made one of its own.
        if (out.edit) pending = std::move(out.edit);
        if (out.to_select) app.mode = Mode{};
    }
    // This stands outside the typing check, so the switch to Select also happens in a frame where
    // a text field has the keyboard.
    if (to_select || std::exchange(tab.content.done_adding_text, false)) app.mode = Mode{};
}

void settle_item_selection(App& app, DocView& tab, bool applied) {
    // The request is taken out before any test, so one whose edit failed is discarded and cannot
    // select something in a later frame.
    const auto request = std::exchange(tab.content.select_request, std::nullopt);
    if (!request || !applied) return;
    // The index is checked against the items as they are after the edit: on a page that now holds
    // 3, index 2 is selected and index 3 leaves the selection as it was.
    if (const engine::OpenDocument* doc = app.session.find(tab.doc))
        if (request->second < page_items(doc->items(), request->first).size()) tab.selected_item = request;
}

}  // namespace qw::ui::canvas
