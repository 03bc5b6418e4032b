/*
 * Draws the body of whichever side panel is open, then carries out what the user asked for in it.
 * Drawing gets no App: it reads the panel inputs and leaves its wishes in a PanelRequests. The
 * second function takes those wishes together with the App and turns them into edits, commands,
 * dialogs and page jumps. It moves some payloads out as it goes, so a filled PanelRequests is good
 * for one run. The order of its steps matters, because a later request can override what an
 * earlier one did to the panel, the dialog or the page shown.
 */
#include "app/panel_router.hpp"

#include <array>
#include <optional>
#include <utility>

#include "quirewell/engine/compare.hpp"
#include "comments/comments_panel.hpp"
#include "shell/compare_panel.hpp"
#include "shell/document_panels.hpp"
#include "shell/side_panel_lists.hpp"
#include "sign/dialog_certificate_viewer.hpp"
#include "sign/dialog_sign.hpp"
#include "sign/sign_ui.hpp"
#include "tools/a11y_checker.hpp"
#include "widgets/theme.hpp"
#include "app/frame_layout.hpp"
#include "core/files.hpp"

namespace qw::ui {

// document_panel_body gets the first chance, and a true result ends the drawing. The branches
// after it each test in.panel along with the data they read, so at most one of them draws, and a
// panel whose document, view or report is absent draws nothing here.
void side_panel_contents(const panels::SidePanelInputs& in, PanelRequests& requests) {
    using namespace panels;
    const theme::Palette p = theme::palette();
    if (document_panel_body(in, requests)) return;
    if (in.panel == SidePanel::Comments && in.doc && in.view) {
        const comments_panel::ListedView& listed = comments_panel::listed_view(*in.doc, *in.view);
        // One call can yield two results: the edit is returned and the jump is filled in through
        // the reference. Each is copied into the requests only when present, so an empty result
        // doesn't wipe a request already there.
        std::optional<comments_panel::Jump> jump;
        if (auto edit = comments_panel::show(p, in.doc->pages(), listed, *in.view, {in.author, in.comment_styles},
                                             in.comments_editable, jump))
            requests.edit = std::move(edit);
        if (jump) requests.page = std::move(jump);
    }
    // The empty outline is handled first, so the next branch can count on at least one bookmark.
    // Without a document neither branch draws.
    if (in.panel == SidePanel::Bookmarks && in.doc && in.doc->report().outline.empty())
        empty_state(p, "bookmark", "This document has no bookmarks.");
    else if (in.panel == SidePanel::Bookmarks && in.doc) {
        // The context points straight at the page and bookmark slots of the requests, so the panel
        // writes its wishes there instead of returning them. Without a view the current page falls
        // back to 0 and the row pointer is null.
        BookmarkContext context{requests.expand, &requests.page, &requests.bookmark, in.bookmark_rename,
                                in.view ? in.view->current_page : 0, in.page_changes_allowed,
                                in.view ? &in.view->bookmark_rows : nullptr, in.doc->change_counter()};
        bookmarks_panel(in.doc->report(), context);
    }
    if (in.panel == SidePanel::Search && in.view && in.doc) search_panel(*in.view, in.doc->pages().size());
    if (in.panel == SidePanel::Signatures && in.doc && in.expanded_signatures)
        signatures_panel(*in.doc->signatures(), *in.expanded_signatures, requests.signature);
    // The results' document and the active one are passed separately because they can differ;
    // nullopt stands for no active document.
    if (in.panel == SidePanel::Accessibility && in.a11y_report && in.checker_view)
        if (auto asked = a11y_ui::checker_panel(p, *in.a11y_report, in.a11y_results_doc, *in.checker_view,
                                                in.doc ? std::optional(in.doc->id()) : std::nullopt))
            requests.accessibility = *asked;
    if (in.panel == SidePanel::Compare && in.comparison)
        if (auto asked = compare_ui::results_panel(*in.comparison, in.doc ? std::optional(in.doc->id()) : std::nullopt, p))
            requests.comparison = *asked;
}

// Closing comes first, so a panel opened by a later request stays open. The edit and the command
// run next, and the page jump comes last, so it wins over any page change made on the way.
void run_panel_requests(App& app, PanelRequests& requests) {
    const engine::OpenDocument* doc = app.active_document();
    // Only the id is carried further down. The edit and the command below may change or close
    // documents, so the Fix case looks the document up again and doesn't rely on this pointer.
    const std::optional<engine::DocId> doc_id = doc ? std::optional(doc->id()) : std::nullopt;
    auto apply = [&](engine::EditOp edit) { return app.apply_edit(std::move(edit)); };

    if (requests.close) app.shell.side_panel.reset();
    // Three states: empty when no edit was asked for, otherwise whether the edit went through.
    // finish_frame is called in all three cases, after the edit has been tried.
    std::optional<bool> edited;
    if (requests.edit) edited = apply(std::move(*requests.edit));
    comments_panel::finish_frame(app, edited);
    if (requests.tool) app.run_command(*requests.tool);

    if (requests.accessibility) {
        const AccessibilityRequest& r = *requests.accessibility;
        using K = AccessibilityRequest::Kind;
        switch (r.kind) {
            case K::Fix: {
                constexpr std::uint8_t kLanguageRule = 4, kTitleRule = 5;
                // The language rule has no automatic fix here: it opens the Advanced properties
                // tab and leaves the report as it was.
                if (r.rule == kLanguageRule) {
                    app.dialog = Dialog::properties(PropertiesTab::Advanced);
                    break;
                }
                const engine::OpenDocument* d = doc_id ? app.session.find(*doc_id) : nullptr;
                if (!d) break;
                auto fix = d->accessibility_fix(r.rule, std::nullopt);
                if (!fix) {
                    app.post(fix.error());
                    break;
                }
                // When the edit isn't applied the check isn't rerun, so the earlier report stays.
                // After a successful edit the rerun brings the report in line with the changed
                // document. The title rule then also opens the Description tab, so the user can
                // look at the title.
                if (!apply(std::move(*fix))) break;
                a11y_ui::run_check(app);
                if (r.rule == kTitleRule) app.dialog = Dialog::properties(PropertiesTab::Description);
                break;
            }
            case K::Skip:
                // The rule goes into the skipped set and is also patched into the report on show,
                // which spares a full rerun. Its findings are cleared with the status, so a
                // skipped rule lists no problems.
                app.tools.accessibility.skipped_rules.insert(r.rule);
                if (app.tools.accessibility.report)
                    for (a11y::RuleResult& result : *app.tools.accessibility.report)
                        if (result.rule == r.rule) {
                            result.status = a11y::RuleStatus::Skipped;
                            result.findings.clear();
                        }
                break;
            case K::Options: app.dialog = Dialog{Dialog::Kind::AccessibilityOptions}; break;
            case K::GoToPage:
                if (DocView* v = app.active_view()) v->go_to_page(r.page);
                break;
            case K::RunCheck: a11y_ui::run_check(app); break;
            case K::SaveReport: a11y_ui::save_report(app); break;
        }
    }

    // Every case below except Close reads the kept result, so a request that arrives without one
    // is dropped.
    if (requests.comparison && app.tools.compare.result) {
        const ComparisonRequest& r = *requests.comparison;
        using K = ComparisonRequest::Kind;
        switch (r.kind) {
            case K::GoTo:
                app.tools.compare.result->selected = r.index;
                // The index is tested before the lookup: with 3 differences, index 3 moves no
                // view.
                if (r.index < app.tools.compare.result->differences.size())
                    if (DocView* v = app.active_view()) {
                        const CompareDifference& d = app.tools.compare.result->differences[r.index];
                        v->go_to_page(d.page);
                        // The flash uses the difference's first rectangle, then its alternative
                        // one, and an all-zero rectangle when it has neither.
                        const std::array<float, 4> rect =
                            !d.rects.empty() ? d.rects.front() : d.alternative.value_or(std::array<float, 4>{});
                        v->flash = Flash{d.page, rect, 0};
                    }
                break;
            case K::Mark: {
                auto added =
                    engine::mark_differences(app.session, app.tools.compare.result->older, app.tools.compare.result->newer);
                if (!added) {
                    app.post(engine::to_string(added.error()));
                    break;
                }
                // The marks go in through the session and not through app.apply_edit, so the
                // view's layout is reloaded here from the document's pages.
                if (DocView* v = app.active_view())
                    if (const engine::OpenDocument* d = app.session.find(v->doc)) v->reload_layout(d->pages());
                app.post(added_comments_text(*added));
                break;
            }
            case K::Report: {
                auto report =
                    engine::compare_report(app.session, app.tools.compare.result->older, app.tools.compare.result->newer);
                if (!report) {
                    app.post(engine::to_string(report.error()));
                    break;
                }
                // Building the report and opening it can fail separately, and each failure posts
                // its own error.
                if (auto opened = app.open_bytes("Compare Report.pdf", std::nullopt, std::move(*report)); !opened)
                    app.post(opened.error());
                break;
            }
            case K::Close:
                // The result, the highlights drawn from it and the panel go together. The request
                // r lives in requests, so clearing the result doesn't invalidate it.
                app.tools.compare.result.reset();
                if (DocView* v = app.active_view()) v->comparison_highlights.clear();
                app.shell.side_panel.reset();
                break;
        }
    }

    if (requests.signature) {
        // Not const, because ShowCertificates moves the certificate list out of the request.
        SignatureRequest& r = *requests.signature;
        using K = SignatureRequest::Kind;
        switch (r.kind) {
            case K::ValidateAll: app.run_command("sign.validate"); break;
            case K::GoToPage:
                if (DocView* v = app.active_view()) v->go_to_page(r.page);
                break;
            case K::Trust:
                // Only the first certificate of the list is used, here and for export; the test
                // keeps front() from being called on an empty list.
                if (!r.certificates.empty()) sign_ui::refresh_signatures(app, r.certificates.front());
                break;
            case K::ExportCertificate:
                if (!r.certificates.empty()) sign_ui::export_certificate(app, r.certificates.front());
                break;
            case K::ShowCertificates: sign_ui::open_certificate_viewer(app, std::move(r.certificates)); break;
            case K::ViewSigned: sign_ui::open_signed_version(app, r.signed_length); break;
            case K::SignField:
                if (DocView* v = app.active_view())
                    sign_ui::open_sign_dialog(app, v->current_page, InvisibleSignature{}, r.field, false, 2);
                break;
        }
    }

    // Attachments and layers act on the document that was active when this function began, and are
    // skipped if there was none.
    if (requests.attachment && doc_id)
        files::attachment_action(app, *doc_id, requests.attachment->first, requests.attachment->second);
    // Pages are redrawn only when the session reports true for the layer change.
    if (requests.layer && doc_id)
        if (app.session.set_layer_visible(*doc_id, requests.layer->first, requests.layer->second))
            if (DocView* v = app.active_view()) v->invalidate_pages();
    if (requests.new_bookmark) editing::bookmark_action(app, BookmarkRequest{});
    if (requests.bookmark) editing::bookmark_action(app, *requests.bookmark);
    if (requests.page)
        if (DocView* v = app.active_view()) {
            v->go_to_page(requests.page->first);
            // The page is read back from the view after the jump, so the flash lands on the page
            // the view really shows.
            if (requests.page->second) v->flash = Flash{v->current_page, *requests.page->second, 0};
        }
}

}  // namespace qw::ui
