// The page's context menu (form fields, a comment or the page) and the selected image's popup.
#include <imgui.h>

#include <algorithm>
#include <memory>

#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "canvas/canvas_composer.hpp"
#include "comments/comment_list.hpp"
#include "forms/field_props.hpp"
#include "shell/side_panel.hpp"
#include "canvas/canvas_form_prep.hpp"
#include "canvas/canvas_tools.hpp"
#include "widgets/submenus.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::canvas {

namespace {

// Draws the popups opened by a secondary click and carries out what was picked in them.
// context_menus opens the popup, gathers permissions, comments and fields into a MenuContext, and
// page_context_menu passes it to the entries for fields, a comment or the bare page. The entries
// mostly do not act themselves: they fill optional requests that context_menus handles once the
// popups have ended. Document changes are not applied here either, but end up in the tab's
// pending_edit.
void field_entries(MenuContext& m) {
    DocView& tab = m.tab;
    const bool several = !tab.selected_fields.empty();
    if (several && tab.selected_field) {
        // Filled only when an arrange entry is picked, so in the other frames pending_edit is left
        // alone.
        std::optional<engine::EditOp> arranged;
        ArrangeContext arrange{m.modify_allowed, &arranged, m.fields, *tab.selected_field, tab.selected_fields};
        arrange_submenus(arrange);
        if (arranged) tab.pending_edit = std::make_shared<engine::EditOp>(std::move(*arranged));
        ImGui::Separator();
    }
    // The name stays empty because context_menus reads the selected field again for Properties;
    // Duplicate carries the name with it.
    if (widgets::menu_item("Properties…")) m.field_request = FieldMenuRequest{FieldMenuRequest::Kind::Properties, {}};
    if (widgets::menu_item("Duplicate…", nullptr, false, m.modify_allowed))
        m.field_request = FieldMenuRequest{FieldMenuRequest::Kind::Duplicate, tab.selected_field->name};
    ImGui::Separator();
    if (widgets::menu_item(several ? "Delete selected fields" : "Delete", nullptr, false, m.modify_allowed))
        if (auto edit = tab.take_selected_names()) tab.pending_edit = std::make_shared<engine::EditOp>(std::move(*edit));
}

void comment_entries(MenuContext& m) {
    // A copy, so the edits below can still name the comment after Delete has cleared the
    // selection.
    const CommentRef at = *m.tab.selected_comment;
    const auto found = std::ranges::find_if(m.comments, [&](const render::AnnotationInfo& c) {
        return c.page == at.page && c.index == at.index;
    });
    const render::AnnotationInfo& comment = *found;
    const bool allowed = m.comments_allowed;
    // Edit text and Reply open the composer and the comments panel.
    if (widgets::menu_item("Edit text…", nullptr, false, allowed)) {
        // The composer's target is a pair of doubles, so the index travels as its first number:
        // comment 3 gives {3, 0}.
        open_composer(m.tab, ComposerKind::EditComment, comment.page, {comment.rect[0], comment.rect[3]},
                      {double(comment.index), 0});
        // These go in after open_composer, which sets up the composer they write to. A comment
        // without contents starts with an empty text.
        m.tab.tools.composer->text = comment.contents.value_or("");
        m.tab.tools.composer->change_counter = m.change_counter;
    }
    if (widgets::menu_item("Reply", nullptr, false, allowed)) {
        m.tab.scroll_to_comment = true;
        m.result = PageMenuResult{PageMenuResult::Kind::ShowComments, {}, at};
    }
    // The submenus fill the slot when an entry is picked; an empty slot leaves the result as it
    // is.
    std::optional<engine::EditOp> slot;
    std::optional<std::array<double, 3>> colour;
    if (comment.color) colour = std::array<double, 3>{(*comment.color)[0], (*comment.color)[1], (*comment.color)[2]};
    comments::comment_submenus(allowed, slot, at.page, at.index, m.author, colour);
    if (slot) m.result = PageMenuResult{PageMenuResult::Kind::ApplyEdit, std::move(slot), at};
    // One flag picks both the label and the value sent, so the entry does what it says: true sets
    // the checkmark, false removes it.
    const bool marks = checkmark_marks(comment, m.comments);
    if (widgets::menu_item(marks ? "Mark with checkmark" : "Remove checkmark", nullptr, false, allowed))
        m.result = PageMenuResult{PageMenuResult::Kind::ApplyEdit,
                                  engine::EditOp{engine::SetCheckmark{at.page, at.index, marks, m.author}}, at};
    // Not tied to the comment permission, as it changes nothing in the document.
    if (widgets::menu_item("Copy text") && m.context) m.context->set_clipboard_text(comment.contents.value_or(""));
    ImGui::Separator();
    if (widgets::menu_item("Delete", nullptr, false, allowed)) {
        // The selection is dropped before the edit is applied, because afterwards the same index
        // could mean another comment or none.
        m.tab.selected_comment.reset();
        m.result = PageMenuResult{PageMenuResult::Kind::ApplyEdit,
                                  engine::EditOp{engine::DeleteComment{at.page, at.index}}, at};
    }
    if (widgets::menu_item("Properties…", nullptr, false, allowed))
        m.result = PageMenuResult{PageMenuResult::Kind::CommentProperties, {}, at};
    // The annotation goes through the panel's own conversion as a list of one. If nothing comes
    // back, or it has no markup kind, the tests before menu_item keep the entry from being drawn.
    const std::vector<comments::Comment> one = comments_panel::comment_list(std::span(&comment, 1));
    if (!one.empty() && comments::markup_kind_of(one.front()) && widgets::menu_item("Make Current Properties Default"))
        m.tab.tools.appearance_default_request = at;
}

}  // namespace

// menu_set picks exactly one set. Fields and a comment return at once, so the entries below the
// switch belong to the page alone.
void page_context_menu(MenuContext& m) {
    switch (menu_set(m.tab, m.preparing, m.comments)) {
        case MenuSet::Fields: field_entries(m); return;
        case MenuSet::Comment: comment_entries(m); return;
        case MenuSet::Page: break;
    }
    // Drawn only when the point of the click is known, since the note is anchored there.
    if (m.tab.tools.context_target && widgets::menu_item("Add a sticky note here", nullptr, false, m.comments_allowed))
        open_composer(m.tab, ComposerKind::StickyNote, m.tab.tools.context_target->page, m.tab.tools.context_target->point);
    if (widgets::menu_item("Comments panel")) m.result = PageMenuResult{PageMenuResult::Kind::ShowComments, {}, {}};
}

// The transforms and Delete leave an edit in the tab, while Replace and Save only fill `request`
// for context_menus to act on.
void image_actions_popup(DocView& tab, std::uint64_t page, std::uint64_t image, std::optional<ImageRequest>& request) {
    auto edit = [&](ImageEntry entry) {
        tab.pending_edit = std::make_shared<engine::EditOp>(image_edit(page, image, entry));
    };
    if (widgets::menu_item("Rotate Clockwise")) edit(ImageEntry::RotateClockwise);
    if (widgets::menu_item("Rotate Counterclockwise")) edit(ImageEntry::RotateCounterclockwise);
    if (widgets::menu_item("Flip Horizontal")) edit(ImageEntry::FlipHorizontal);
    if (widgets::menu_item("Flip Vertical")) edit(ImageEntry::FlipVertical);
    if (widgets::menu_item("Replace Image…")) request = ImageRequest{ImageRequest::Kind::Replace, page, image};
    if (widgets::menu_item("Save Image As…")) request = ImageRequest{ImageRequest::Kind::Save, page, image};
    ImGui::Separator();
    if (widgets::menu_item("Delete")) {
        // `page` and `image` are separate copies, so clearing the selection does not disturb the
        // edit built next.
        tab.content.selected_image.reset();
        edit(ImageEntry::Delete);
    }
}

// Runs every frame: the click only opens a popup, and the popup is drawn again in each later frame
// until it closes.
void context_menus(App& app, DocView& tab, const engine::OpenDocument& doc, bool secondary_clicked) {
    const bool image_mode = app.mode.kind == Mode::Kind::EditText;
    if (secondary_clicked) {
        if (image_mode && tab.content.selected_image) {
            // The image is remembered at the click, so the popup keeps acting on it even if the
            // selection changes while it is open.
            tab.image_menu = *tab.content.selected_image;
            ImGui::OpenPopup("##image_actions");
        } else {
            ImGui::OpenPopup("##page_menu");
        }
    }
    std::optional<FieldMenuRequest> field_request;
    std::optional<PageMenuResult> result;
    std::optional<ImageRequest> image_request;
    if (widgets::begin_popup("##page_menu")) {
        const std::optional<engine::SecuritySummary> security = doc.security_summary();
        // A document without a security summary counts as open. When this is false a summary must
        // exist, which is why the permission tests below may read it after the ||.
        const bool open = !security || security->full_access;
        // Held in a local for as long as the menu is drawn, since the span in MenuContext points
        // into this list. Without a list the span is empty.
        const engine::SharedFields fields = doc.fields();
        // Each right is one bit, looked at only when the document is not open: with permissions of
        // 32 the test for 8 fails and the one for 32 passes.
        MenuContext menu{panels::form_editing(app.shell.tools_pane_open, app.shell.tools_page, app.mode, app.forms.form_preview),
                         tab,
                         open || (security->permissions & 8u) != 0,
                         field_request,
                         result,
                         doc.report().annotations,
                         app.settings.author,
                         open || (security->permissions & 32u) != 0,
                         app.context,
                         doc.change_counter(),
                         fields ? std::span<const forms::FormField>(*fields) : std::span<const forms::FormField>{}};
        page_context_menu(menu);
        widgets::end_popup();
    }
    if (widgets::begin_popup("##image_actions")) {
        image_actions_popup(tab, tab.image_menu.first, tab.image_menu.second, image_request);
        widgets::end_popup();
    }

    if (field_request) {
        if (field_request->kind == FieldMenuRequest::Kind::Duplicate) {
            forms_ui::open_duplicate_field(app, field_request->field);
        } else if (tab.selected_field) {
            const FieldRef field = *tab.selected_field;
            forms_ui::open_field_properties(app, field.name, field.widget);
        }
    }
    if (result) {
        switch (result->kind) {
            case PageMenuResult::Kind::ApplyEdit:
                // Replaces an edit already waiting in the tab; a result without an edit changes
                // nothing.
                if (result->edit) tab.pending_edit = std::make_shared<engine::EditOp>(std::move(*result->edit));
                break;
            case PageMenuResult::Kind::ShowComments: app.shell.side_panel = SidePanel::Comments; break;
            case PageMenuResult::Kind::CommentProperties:
                // The comment is selected again, so the selection and the properties request name
                // the same one.
                tab.selected_comment = result->comment;
                tab.canvas_requests.comment_properties = result->comment;
                break;
        }
    }
    if (image_request) {
        if (image_request->kind == ImageRequest::Kind::Replace) replace_image(app, image_request->page, image_request->image);
        else save_image(app, image_request->page, image_request->image);
    }
}

}  // namespace qw::ui::canvas
