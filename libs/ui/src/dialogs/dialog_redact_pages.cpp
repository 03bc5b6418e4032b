// The Mark Page Range dialog: the current page or a range of pages, marked whole for redaction.
#include "dialogs/dialog_redact_pages.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "quirewell/engine/redaction_marks.hpp"
#include "dialogs/dialog_page_span.hpp"
#include "dialogs/dialog_redact_props.hpp"

namespace qw::ui::dialogs {

// Lets the user choose the current page or a range, then turns that choice into whole-page
// redaction marks. The body corrects the record on every frame and reports the confirmation
// through DialogOutcome; mark_pages later reads the same record and builds each mark with the
// shared look. The marks reach the document as a single edit.
void redact_pages_body(App& app, DialogOutcome& out) {
    redact_ui::RedactPagesState& s = redact_ui::redact_pages_settings(app);
    const theme::Palette& p = out.palette;
    const engine::OpenDocument* doc = app.active_document();
    const std::uint64_t pages = doc && !doc->report().pages.empty() ? doc->report().pages.size() : 1;
    if (option_row(p, s.current_page, "Current page").clicked) s.current_page = true;
    if (option_row(p, !s.current_page, "Pages from").clicked) s.current_page = false;
    ImGui::SameLine(0, 8);
    ImGui::BeginDisabled(s.current_page);
    // Both ends are clamped before the controls are drawn, since the record outlives a document:
    // to = 30 in a document of 8 pages becomes 8. `pages` is never below 1, which keeps the clamp
    // bounds in order.
    s.from = std::clamp<std::uint64_t>(s.from, 1, pages);
    s.to = std::clamp<std::uint64_t>(s.to, 1, pages);
    ImGui::SetNextItemWidth(70);
    widgets::drag_uint("##redact_from", s.from, 1, pages, 0.1f);
    ImGui::SameLine(0, 6);
    widgets::label("to");
    ImGui::SameLine(0, 6);
    ImGui::SetNextItemWidth(70);
    widgets::drag_uint("##redact_to", s.to, 1, pages, 0.1f);
    ImGui::SameLine(0, 6);
    widgets::label(fmt::format("of {}", pages));
    ImGui::EndDisabled();
    // Runs after both controls, so an end dragged below the start snaps back to it, and the record
    // is in order before OK is read.
    s.to = std::max(s.to, s.from);
    ImGui::Dummy({0, 10});
    const Confirmed c = confirm_row("OK");
    if (c.confirmed) out.confirmed_kind = Dialog::Kind::RedactPages;
    if (c.confirmed || c.cancelled) out.close = true;
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

void redact_ui::mark_pages(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    const std::vector<std::uint64_t> pages =
        redact_ui::redact_pages_settings(app).current_page ? std::vector<std::uint64_t>{tab->current_page}
                                      : dialogs::page_range(redact_ui::redact_pages_settings(app).from, redact_ui::redact_pages_settings(app).to, doc->pages().size());
    std::vector<engine::EditOp> marks;
    for (const std::uint64_t p : pages) {
        engine::RedactionTarget target = engine::whole_page_target(*doc, p);
        if (!target.quads.empty())  // a page past the last has no box
            marks.emplace_back(commands::add_comment_op(redact_ui::redaction_look(app), p, std::move(target.quads), app.settings.author));
    }
    // No usable page means no edit, rather than an empty Batch.
    if (marks.empty()) return;
    if (marks.size() == 1) {
        app.apply_edit(std::move(marks.front()));
        return;
    }
    // One Batch holds the whole range, so it is applied as one edit and not page by page.
    app.apply_edit(engine::Batch{"Mark pages for redaction", std::move(marks)});
}

}  // namespace qw::ui

namespace qw::ui::redact_ui {

RedactPagesState& redact_pages_settings(App& app) { return app.dialog_records.get<RedactPagesState>(); }

}  // namespace qw::ui::redact_ui
