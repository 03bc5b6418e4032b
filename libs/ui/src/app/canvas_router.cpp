/*
 * Carries out what a tab's page pass asked of other screens, such as dialogs, the signature pad
 * and the side panel. Each request is cleared from the tab before its handler runs, so it is not
 * repeated on the next call. A clicked signature field comes last and leads either to the
 * Signatures panel or to the Sign dialog.
 */
#include "app/canvas_router.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "quirewell/engine/session.hpp"
#include "canvas/canvas_actions.hpp"
#include "comments/dialog_comment_props.hpp"
#include "comments/comments_panel.hpp"
#include "dialogs/link_ui.hpp"
#include "sign/dialog_sign.hpp"
#include "sign/dialog_signature.hpp"

namespace qw::ui {

namespace {

// A signature field clicked while filling: a signed one is shown in the Signatures panel, an
// empty one opens the Sign dialog.
void take_signature_field(App& app, DocView& tab, const std::string& name) {
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    if (!doc) return;
    const auto& signatures = doc->signatures();
    // When there is no signature list the field counts as unsigned, so the Sign dialog opens.
    const bool signed_field = signatures && std::ranges::any_of(*signatures, [&](const sign::SignatureStatus& s) {
        return s.field_name == name && s.is_signed;
    });
    if (!signed_field) {
        sign_ui::open_sign_dialog(app, tab.current_page, InvisibleSignature{}, name, false, 2);
        return;
    }
    app.shell.side_panel = SidePanel::Signatures;
    // Added only when absent, so repeated clicks on a field don't pile up duplicates.
    if (std::ranges::find(app.sign.expanded_signatures, name) == app.sign.expanded_signatures.end())
        app.sign.expanded_signatures.push_back(name);
}

}  // namespace

void run_canvas_requests(App& app, std::size_t index) {
    if (index >= app.tabs.size()) return;
    const CanvasRequests requests = std::exchange(app.tabs[index].canvas_requests, {});
    if (const auto& comment = requests.comment_properties) comments::edit_comment(app, comment->page, comment->index);
    // Being set is the request; the value itself is only passed on.
    if (const auto initials = requests.signature_pad) sign_ui::open_signature_pad(app, *initials);
    if (const auto& area = requests.signature_field)
        sign_ui::open_sign_dialog(app, area->page, NewSignatureField{area->rect}, std::nullopt, requests.certify, 2);
    // Editing an existing link wins: if both requests are set, new_link is dropped with the local
    // copy.
    if (const auto& link = requests.link_properties)
        link_ui::open_link_properties(app, true, link->page, link->index, std::nullopt);
    else if (const auto& area = requests.new_link)
        link_ui::open_link_properties(app, false, area->page, 0, area);
    // This request and the two below live outside canvas_requests, so each needs its own exchange
    // to be cleared.
    if (auto attach = std::exchange(app.tabs[index].tools.attach_request, std::nullopt))
        canvas::attach_file_comment(app, attach->page, attach->point, app.comments.comment_styles);
    if (auto look = std::exchange(app.tabs[index].tools.appearance_default_request, std::nullopt))
        comments_panel::comment_appearance(app, look->page, look->index);
    if (auto name = std::exchange(app.tabs[index].pending_signature_field, std::nullopt))
        take_signature_field(app, app.tabs[index], *name);
}

}  // namespace qw::ui
