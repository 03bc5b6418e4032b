// The redaction dialogs: the marks' look, marking a page range or every match of a search, and
// applying the marks.
#include "dialogs/dialog_redact.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/redaction_marks.hpp"
#include "quirewell/redact/redact.hpp"

#include <memory>
#include "dialogs/dialog_page_span.hpp"

namespace qw::ui::dialogs {

namespace {

// Draws the redaction dialogs and turns their records into edits on the active document. A body
// function runs each frame on a record held in app.dialog_records and reports through
// DialogOutcome: confirmed_kind names the confirmed dialog, close ends it. The marking functions
// read the same records later, so the bodies hand over no arguments. Page, search and
// quadrilateral marking all build their ops in add_comment_op, which copies the look's values, so
// a later change of the look leaves finished marks alone. Marking and applying are separate steps,
// the second done by apply_redactions.
constexpr std::array<std::string_view, 3> kFonts{"Helvetica", "Times Roman", "Courier"};
// The position chosen here is stored in RedactSearchState::pattern and cast straight to
// PatternKind by mark_matches, so this order has to follow that enum.
constexpr std::array<std::string_view, 5> kPatterns{"Phone Numbers", "Email Addresses", "Credit Cards",
                                                    "Social Security Numbers", "Dates"};

}  // namespace

// Edits `look` in place, one table row per label_cell. The rows between BeginDisabled and
// EndDisabled are greyed while overlay text is off, but their values are kept for when it is
// turned on again.
void redaction_look_rows(redact_ui::RedactionAppearance& look) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 5});
    if (!ImGui::BeginTable("##redaction_look", 2)) {
        // The pushed style has to come off on this path too, while EndTable may be called only
        // after BeginTable returned true.
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, 170);
    ImGui::TableSetupColumn("##control", ImGuiTableColumnFlags_WidthStretch);
    label_cell("Redacted area fill colour:");
    bool no_colour = !look.fill;
    // An empty fill is how "no colour" is stored. Unticking the box starts from black; picking a
    // swatch below also fills the optional, which unticks the box on the next frame.
    if (widgets::check_box("No colour", no_colour)) look.fill = no_colour ? std::nullopt : std::optional(annot::Rgb{0, 0, 0});
    label_cell("");
    if (const auto picked = widgets::colour_swatches(look.fill)) look.fill = annot::Rgb{(*picked)[0], (*picked)[1], (*picked)[2]};
    label_cell("");
    widgets::check_box("Use overlay text", look.use_overlay);
    ImGui::BeginDisabled(!look.use_overlay);
    label_cell("Custom text:");
    ImGui::SetNextItemWidth(220);
    widgets::text_field("##overlay_text", look.overlay_text);
    label_cell("Font:");
    choice_box("##overlay_font", kFonts, look.font, 220);
    label_cell("Font size:");
    bool auto_size = look.font_size <= 0;
    // Zero stands for automatic size, so unticking needs a real size to start from, 10. The box
    // has already updated auto_size, so the size control appears in the same frame.
    if (widgets::check_box("Auto-size text to fit redaction region", auto_size)) look.font_size = auto_size ? 0 : 10;
    if (!auto_size) {
        ImGui::SameLine(0, 8);
        float size = static_cast<float>(look.font_size);
        ImGui::SetNextItemWidth(90);
        if (widgets::drag_float("##overlay_size", size, 0.5f, 2, 144)) look.font_size = size;
        // Runs even when the control was not touched, so a stored size outside the range is pulled
        // in as soon as it is shown: 1 becomes 2, 200 becomes 144.
        look.font_size = std::clamp(look.font_size, 2.0, 144.0);
        ImGui::SameLine(0, 4);
        widgets::label("pt");
    }
    label_cell("Font colour:");
    if (const auto picked = widgets::colour_swatches(look.font_colour))
        look.font_colour = annot::Rgb{(*picked)[0], (*picked)[1], (*picked)[2]};
    label_cell("");
    widgets::check_box("Repeat overlay text", look.repeat);
    label_cell("Text alignment:");
    static constexpr std::array<std::string_view, 3> kAlign{"Left", "Center", "Right"};
    for (std::size_t i = 0; i < kAlign.size(); ++i) {
        if (i) ImGui::SameLine(0, 4);
        if (widgets::tab_button(kAlign[i], look.alignment == i).clicked) look.alignment = static_cast<std::uint8_t>(i);
    }
    ImGui::EndDisabled();
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// OK and cancel do the same here: both only close, and neither undoes a change. No confirmed_kind
// is set because there is nothing left to run.
void redact_props_body(App& app, DialogOutcome& out) {
    // Drawn on a copy written back every frame: each change holds at once, whatever closes it.
    redact_ui::RedactionAppearance look = redact_ui::redaction_look(app);
    redaction_look_rows(look);
    redact_ui::redaction_look(app) = std::move(look);
    ImGui::Dummy({0, 10});
    const Confirmed c = confirm_row("OK");
    if (c.confirmed || c.cancelled) out.close = true;
}

void redact_search_body(App& app, DialogOutcome& out) {
    redact_ui::RedactSearchState& s = redact_ui::redact_search_settings(app);
    const theme::Palette& p = out.palette;
    // The two option rows share one flag, so exactly one of them is selected, and the input
    // belonging to the other is disabled.
    if (option_row(p, !s.use_patterns, "Single word or phrase").clicked) s.use_patterns = false;
    ImGui::BeginDisabled(s.use_patterns);
    ImGui::SetNextItemWidth(380);
    widgets::text_field("##redact_query", s.query, "Text to find");
    ImGui::EndDisabled();
    if (option_row(p, s.use_patterns, "Patterns").clicked) s.use_patterns = true;
    ImGui::BeginDisabled(!s.use_patterns);
    choice_box("##redact_pattern", kPatterns, s.pattern, 240);
    ImGui::EndDisabled();
    ImGui::Dummy({0, 4});
    coloured_text(p.text_muted, "Text in images isn't found; recognise text (OCR) first.");
    // Empty until a search has run, so a new record shows no line at all, while a stored 0 shows
    // "No matches."
    if (s.last_count)
        coloured_text(p.text_secondary, *s.last_count > 0
                                       ? fmt::format("{} match(es) marked for redaction.", *s.last_count)
                                       : std::string("No matches."));
    ImGui::Dummy({0, 10});
    // Enter counts only with something to look for: a pattern, or a query that is not blank. The
    // button has no such test, and mark_matches answers a blank query with 0.
    const bool entered = enter_confirms();
    const Confirmed c = confirm_row("Mark all");
    // Enter in the field counts as "Mark all"; the dialog stays open for the next search.
    if (c.confirmed || (entered && (s.use_patterns || !trim_blank(s.query).empty())))
        out.confirmed_kind = Dialog::Kind::RedactSearch;
    if (c.cancelled) out.close = true;
}

void redact_pages_body(App& app, DialogOutcome& out) {
    redact_ui::RedactPagesState& s = redact_ui::redact_pages_settings(app);
    const theme::Palette& p = out.palette;
    const engine::OpenDocument* doc = app.active_document();
    // At least 1 even without a document or pages, because std::clamp below needs its upper bound
    // to be no less than its lower one.
    const std::uint64_t pages = doc && !doc->report().pages.empty() ? doc->report().pages.size() : 1;
    if (option_row(p, s.current_page, "Current page").clicked) s.current_page = true;
    if (option_row(p, !s.current_page, "Pages from").clicked) s.current_page = false;
    ImGui::SameLine(0, 8);
    ImGui::BeginDisabled(s.current_page);
    // The record can hold numbers from a longer document. With from = 40 and 12 pages, from
    // becomes 12 before it is drawn.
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
    // Keeps from <= to after either control moved: from = 5 with to = 3 gives to = 5, so raising
    // the start pulls the end along.
    s.to = std::max(s.to, s.from);
    ImGui::Dummy({0, 10});
    const Confirmed c = confirm_row("OK");
    if (c.confirmed) out.confirmed_kind = Dialog::Kind::RedactPages;
    if (c.confirmed || c.cancelled) out.close = true;
}

std::string apply_redactions_text(std::size_t marks) {
    return fmt::format("You are about to apply {} redaction mark{}. Text, images and drawings under the marks, and "
                       "comments and form fields that overlap them, are removed permanently.",
                       marks, marks == 1 ? "" : "s");
}

void redact_apply_body(App& app, DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    widgets::label(apply_redactions_text(doc ? doc->redaction_mark_count() : 0));
    coloured_text(out.palette.text_secondary, "Save the document afterwards: saving rewrites the whole file so no trace of "
                                         "the removed content stays in it.");
    ImGui::Dummy({0, 10});
    const Confirmed c = confirm_row("Apply");
    if (c.confirmed) out.confirmed_kind = Dialog::Kind::RedactApply;
    if (c.confirmed || c.cancelled) out.close = true;
}

// An empty selection returns before apply_edit, so it makes no edit.
void mark_quads_for_redaction(App& app, const PageQuads& quads) {
    if (quads.quads.empty()) return;
    // The same look as page and search marks: the Redaction properties.
    app.apply_edit(commands::add_comment_op(redact_ui::redaction_look(app), quads.page, quads.quads, app.settings.author));
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

// Builds the op without touching the document; the caller applies it alone or inside a Batch.
// `page` and `quads` pass through unchecked, so callers drop empty quads first.
engine::AddComment commands::add_comment_op(const redact_ui::RedactionAppearance& look, std::size_t page,
                                            std::vector<annot::Quad> quads, const std::string& author) {
    annot::RedactionMark mark;
    mark.font_size = look.font_size;
    mark.overlay_color = look.font_colour;
    mark.alignment = look.alignment;
    // The cast is reached only for 0 to 2; a larger stored number falls back to Helv instead of
    // becoming an invalid enum value.
    mark.font = look.font <= 2 ? static_cast<annot::OverlayFont>(look.font) : annot::OverlayFont::Helv;
    mark.repeat = look.repeat;
    mark.quads = std::move(quads);
    // With the overlay off the mark keeps its default text, even if the look still holds a string
    // typed earlier.
    if (look.use_overlay) mark.overlay_text = look.overlay_text;
    annot::NewComment comment;
    // The fill comes from the look and may be empty; the red set next is the same for every mark
    // and does not follow the look.
    comment.fill = look.fill;
    comment.color = {0.89, 0.13, 0.13};
    comment.opacity = 1.0;
    comment.width = 1.0;
    comment.author = author;
    // The mark is moved away here, so all its fields have to be set before this line.
    comment.kind = std::move(mark);
    comment.page = page;
    return {std::move(comment)};
}

void redact_ui::mark_pages(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    // Reads the record at the moment of the run. The range is limited by the document's page
    // count, and both branches yield page numbers in the form whole_page_target takes.
    const std::vector<std::uint64_t> pages =
        redact_ui::redact_pages_settings(app).current_page ? std::vector<std::uint64_t>{tab->current_page}
                                      : dialogs::page_range(redact_ui::redact_pages_settings(app).from, redact_ui::redact_pages_settings(app).to, doc->pages().size());
    std::vector<engine::EditOp> marks;
    for (const std::uint64_t p : pages) {
        engine::RedactionTarget target = engine::whole_page_target(*doc, p);
        if (!target.quads.empty())  // a page past the last has no box
            marks.emplace_back(commands::add_comment_op(redact_ui::redaction_look(app), p, std::move(target.quads), app.settings.author));
    }
    if (marks.empty()) return;
    // A single mark goes in as a plain comment edit. Several share one Batch and so one edit:
    // pages 2 to 4 give three marks under one name.
    if (marks.size() == 1) {
        app.apply_edit(std::move(marks.front()));
        return;
    }
    app.apply_edit(engine::Batch{"Mark pages for redaction", std::move(marks)});
}

// Returns 0 without an edit when there is no view, no document, nothing to search for or no match.
std::size_t redact_ui::mark_matches(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return 0;
    const engine::DocId id = tab->doc;
    const engine::OpenDocument* doc = app.session.find(id);
    if (!doc) return 0;
    const RedactSearchState& state = redact_ui::redact_search_settings(app);
    engine::RedactionSearch search;
    if (state.use_patterns) {
        // The stored number is checked against the last kind before the cast, so an unknown one
        // ends the search instead of reaching it.
        if (state.pattern > static_cast<std::uint8_t>(redact::patterns::PatternKind::Date)) return 0;
        search = static_cast<redact::patterns::PatternKind>(state.pattern);
    } else {
        // Trimming serves only the blank test; the search gets the query as typed, outer spaces
        // included.
        if (cos::trim_white_space(state.query).empty()) return 0;
        search = state.query;
    }
    // Page indices count from 0, so a document of 12 pages gives 0 to 11.
    std::vector<std::size_t> pages(doc->pages().size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;

    auto found = engine::find_redaction_targets(app.session, id, pages, search);
    if (!found) {
        // One page whose text cannot be read fails the pass: read the pages one by one, skipping it.
        found.emplace();
        // Each page is passed as a span of one element. A page that fails adds nothing, and the
        // rest keep their page order.
        for (const std::size_t p : pages)
            if (auto one = engine::find_redaction_targets(app.session, id, std::span(&p, 1), search))
                std::ranges::move(*one, std::back_inserter(*found));
    }
    std::vector<engine::EditOp> marks;
    // The quads are moved out of each target, so `found` is used up after this loop.
    for (engine::RedactionTarget& target : *found)
        if (!target.quads.empty())
            marks.emplace_back(
                commands::add_comment_op(redact_ui::redaction_look(app), target.page, std::move(target.quads), app.settings.author));
    // Taken before the vector is moved into the Batch, after which its size can no longer be
    // relied on.
    const std::size_t count = marks.size();
    if (count == 0) return 0;
    app.apply_edit(engine::Batch{"Mark for redaction", std::move(marks)});
    return count;
}

}  // namespace qw::ui

namespace qw::ui::redact_ui {

// Stores 0 as well, which lets the dialog tell a search without matches from no search yet.
void run_redact_search(App& app) { redact_ui::redact_search_settings(app).last_count = mark_matches(app); }

void apply_redactions(App& app) {
    const engine::OpenDocument* doc = app.active_document();
    // Counted before the edit, so the message gives the number of marks the run started with.
    const std::size_t marks = doc ? doc->redaction_mark_count() : 0;
    // Shared with the op, so the report can still be read here after the op has been handed over.
    auto report = std::make_shared<redact::ApplyReport>();
    if (!app.apply_edit(engine::EditOp{engine::ApplyRedactions{std::nullopt, report}})) return;
    std::string text = fmt::format("Applied {} redaction mark{}. Save to remove the content from the file.", marks,
                                   marks == 1 ? "" : "s");
    if (auto note = redact::partly_outside_note(*report)) text += fmt::format(" {}.", *note);
    if (auto note = redact::elsewhere_note(*report)) text += fmt::format(" {}.", *note);
    app.post(std::move(text));
}

}  // namespace qw::ui::redact_ui

namespace qw::ui::redact_ui {

// Records are looked up by type alone, which is how the dialog bodies and the marking functions
// reach the same one.
RedactionAppearance& redaction_look(App& app) { return app.dialog_records.get<RedactionAppearance>(); }
RedactSearchState& redact_search_settings(App& app) { return app.dialog_records.get<RedactSearchState>(); }
RedactPagesState& redact_pages_settings(App& app) { return app.dialog_records.get<RedactPagesState>(); }

}  // namespace qw::ui::redact_ui
