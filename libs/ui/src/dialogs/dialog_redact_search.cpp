// The Find text and redact dialog: a word, a phrase or a pattern, every match marked at once.
#include "dialogs/dialog_redact_search.hpp"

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
#include "dialogs/dialog_redact_props.hpp"

namespace qw::ui::dialogs {

namespace {

// The chosen entry's index is kept in `pattern` and cast to `PatternKind` in `mark_matches`, so
// these labels must stay in the order of that enumeration.
constexpr std::array<std::string_view, 5> kPatterns{"Phone Numbers", "Email Addresses", "Credit Cards",
                                                    "Social Security Numbers", "Dates"};

}  // namespace

void redact_search_body(App& app, DialogOutcome& out) {
    redact_ui::RedactSearchState& s = redact_ui::redact_search_settings(app);
    const theme::Palette& p = out.palette;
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
    // An unset count shows nothing, while a count of 0 means a search ran and marked nothing, so
    // it gets its own text.
    if (s.last_count)
        coloured_text(p.text_secondary, *s.last_count > 0
                                       ? fmt::format("{} match(es) marked for redaction.", *s.last_count)
                                       : std::string("No matches."));
    ImGui::Dummy({0, 10});
    const bool entered = enter_confirms();
    const Confirmed c = confirm_row("Mark all");
    // Enter in the field counts as "Mark all"; the dialog stays open for the next search.
    if (c.confirmed || (entered && (s.use_patterns || !trim_blank(s.query).empty())))
        out.confirmed_kind = Dialog::Kind::RedactSearch;
    if (c.cancelled) out.close = true;
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

// Builds one search from the record, runs it over every page and turns the targets into comment
// edits applied as a single batch. It returns 0 and leaves the document unedited when there is no
// active document, the query is blank, the pattern index is out of range or nothing is found.
std::size_t redact_ui::mark_matches(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return 0;
    const engine::DocId id = tab->doc;
    const engine::OpenDocument* doc = app.session.find(id);
    if (!doc) return 0;
    const RedactSearchState& state = redact_ui::redact_search_settings(app);
    engine::RedactionSearch search;
    if (state.use_patterns) {
        // The index is a plain byte, so it is checked against the last accepted kind before the
        // cast.
        if (state.pattern > static_cast<std::uint8_t>(redact::patterns::PatternKind::Date)) return 0;
        search = static_cast<redact::patterns::PatternKind>(state.pattern);
    } else {
        // Trimming only decides whether the query is blank. The search gets the query as typed, so
        // leading and trailing spaces take part in it.
        if (cos::trim_white_space(state.query).empty()) return 0;
        search = state.query;
    }
    // Pages are passed as 0-based indices: a document of three pages gives 0, 1, 2.
    std::vector<std::size_t> pages(doc->pages().size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;

    auto found = engine::find_redaction_targets(app.session, id, pages, search);
    if (!found) {
        // One page whose text cannot be read fails the pass: read the pages one by one, skipping it.
        found.emplace();
        for (const std::size_t p : pages)
            if (auto one = engine::find_redaction_targets(app.session, id, std::span(&p, 1), search))
                std::ranges::move(*one, std::back_inserter(*found));
    }
    std::vector<engine::EditOp> marks;
    // A target without quads has no area to mark and is dropped, so the result counts marks made,
    // not targets found.
    for (engine::RedactionTarget& target : *found)
        if (!target.quads.empty())
            marks.emplace_back(
                commands::add_comment_op(redact_ui::redaction_look(app), target.page, std::move(target.quads), app.settings.author));
    // The count is read before the vector is moved into the batch, since its size can't be relied
    // on afterwards.
    const std::size_t count = marks.size();
    if (count == 0) return 0;
    app.apply_edit(engine::Batch{"Mark for redaction", std::move(marks)});
    return count;
}

}  // namespace qw::ui

namespace qw::ui::redact_ui {

RedactSearchState& redact_search_settings(App& app) { return app.dialog_records.get<RedactSearchState>(); }

// Stores a result of 0 as well, which is what lets the dialog report that there were no matches.
void run_redact_search(App& app) { redact_ui::redact_search_settings(app).last_count = mark_matches(app); }

}  // namespace qw::ui::redact_ui
