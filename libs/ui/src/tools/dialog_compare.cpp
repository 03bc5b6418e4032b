// The Compare Files dialog: the older version among the other open documents.
#include <imgui.h>

#include <algorithm>

#include "tools/dialog_compare.hpp"

#include "quirewell/compare/compare.hpp"
#include "dialogs/page_dialogs_common.hpp"
#include "core/jobs.hpp"
#include <fmt/format.h>

namespace qw::ui::compare_ui {

// Lets the user pick an older document among the open tabs and compares it with the active one,
// which counts as the newer. The choice lives in app.tools.compare.older; the body corrects it on
// each draw, and its Compare button only sets flags in the outcome. run_compare reads that choice,
// compares text and then pixels, and stores the result in two places: highlights on the active tab
// and a Comparison for the side panel.
std::array<std::uint8_t, 4> kind_colour(compare::DiffKind kind) {
    switch (kind) {
        case compare::DiffKind::Inserted: return {51, 191, 76, 255};
        case compare::DiffKind::Deleted: return {229, 63, 63, 255};
        case compare::DiffKind::Replaced: break;
    }
    return {51, 114, 242, 255};
}

std::vector<CompareCandidate> compare_candidates(const App& app) {
    std::vector<CompareCandidate> out;
    // The index is checked against the tabs before active_view() is dereferenced below.
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return out;
    const engine::DocId active = app.active_view()->doc;
    for (const DocView& tab : app.tabs) {
        // Compares document ids, not tab positions, so another tab on the active document is left
        // out too.
        if (tab.doc == active) continue;
        if (const engine::OpenDocument* doc = app.session.find(tab.doc)) out.push_back({tab.doc, doc->name()});
    }
    return out;
}

// With candidates 4 and 7, a choice of 7 stays 7, while 9 or no choice at all becomes 4. Without
// candidates the result is empty, even if a choice was stored.
std::optional<engine::DocId> corrected_older(std::optional<engine::DocId> older,
                                             std::span<const CompareCandidate> candidates) {
    if (older && std::ranges::any_of(candidates, [&](const CompareCandidate& c) { return c.doc == *older; }))
        return older;
    if (candidates.empty()) return std::nullopt;
    return candidates.front().doc;
}

void compare_files_body(App& app, dialogs::DialogOutcome& out) {
    const DocView* tab = app.active_view();
    if (!tab) {
        out.close = true;
        return;
    }
    const std::vector<CompareCandidate> candidates = compare_candidates(app);
    // Must run before the lookup below: a stored id may belong to a document that is no longer
    // among the candidates. Afterwards a choice is missing only when there are no candidates,
    // which also turns Compare off.
    app.tools.compare.older = corrected_older(app.tools.compare.older, candidates);
    const auto chosen = std::ranges::find_if(
        candidates, [&](const CompareCandidate& c) { return app.tools.compare.older && c.doc == *app.tools.compare.older; });
    if (ImGui::BeginTable("compare-files", 2, ImGuiTableFlags_SizingFixedFit)) {
        dialogs::detail::grid_row("Old file");
        ImGui::SetNextItemWidth(320);
        if (widgets::begin_combo("##old_file",
                                 chosen == candidates.end() ? "Open the older version first" : chosen->name.c_str())) {
            for (const CompareCandidate& c : candidates) {
                // The document id, not the name, tells the rows apart, since two documents may
                // have the same name.
                ImGui::PushID(static_cast<int>(c.doc));
                if (widgets::row(c.name.c_str(), app.tools.compare.older == c.doc)) app.tools.compare.older = c.doc;
                ImGui::PopID();
            }
            widgets::end_combo();
        }
        dialogs::detail::grid_row("New file");
        const engine::OpenDocument* doc = app.session.find(tab->doc);
        widgets::label(doc ? doc->name() : std::string());
        ImGui::EndTable();
    }
    ImGui::Dummy({0, 4});
    widgets::label("Text is compared word by word; the differences are shown on the new file.");
    ImGui::Dummy({0, 10});
    const auto clicked =
        dialogs::detail::buttons_to_right({{"Cancel"}, {"Compare", true, app.tools.compare.older.has_value()}});
    if (clicked == 1u) out.compare = out.close = true;
    if (clicked == 0u) out.close = true;
}

}  // namespace qw::ui::compare_ui

namespace qw::ui {

namespace {
// The order x0, y0, x1, y1 is what the overlap test in comparison_highlights relies on.
std::array<float, 4> narrow(const compare::Rect& r) {
    return {float(r.x0), float(r.y0), float(r.x1), float(r.y1)};
}
}  // namespace

std::vector<Highlight> compare_ui::comparison_highlights(const compare::TextDiff& text,
                                                         const std::vector<engine::PixelDifference>& pixels) {
    std::vector<Highlight> highlights;
    for (const compare::DiffRun& change : text.changes) {
        const std::array<std::uint8_t, 4> colour = kind_colour(change.kind);
        for (const compare::Rect& r : change.new_side.rects)
            highlights.push_back({narrow(r), change.new_side.page, colour});
    }
    // Marks where the text highlights end. Pixel regions are appended to the same vector, and the
    // search below stops here so that it doesn't meet them.
    const std::size_t text_highlights = highlights.size();
    for (const engine::PixelDifference& d : pixels) {
        const std::array<float, 4> p = narrow(d.rect);
        // Touching edges count as overlapping; pixel regions are not tested against each other.
        const auto meets = [&](const Highlight& t) {
            // Two ranges meet when each ends no earlier than the other starts, on both axes. A
            // text highlight from x 10 to 50 covers a pixel region that starts at x 50, if their
            // heights meet too; one that starts at 51 gets its own highlight.
            return t.page == d.page && p[2] >= t.rect[0] && p[0] <= t.rect[2] && p[3] >= t.rect[1] && p[1] <= t.rect[3];
        };
        const bool covered = std::any_of(highlights.begin(), highlights.begin() + text_highlights, meets);
        if (!covered) highlights.push_back({p, d.page, kVisualColour});
    }
    return highlights;
}

void compare_ui::run_compare(App& app) {
    DocView* tab = app.active_view();
    if (!tab || !app.tools.compare.older) return;
    const engine::DocId older = *app.tools.compare.older, newer = tab->doc;
    auto text = engine::compare_text(app.session, older, newer);
    // A failed text comparison ends here, before the tab's highlights or the stored result are
    // touched, so those of an earlier run stay.
    if (!text) return app.post(engine::to_string(text.error()));
    auto pixels = engine::compare_pixels(app.session, older, newer, 72.0f);
    // A pixel comparison that fails shows the text changes alone.
    std::vector<engine::PixelDifference> pixel_rects;
    if (pixels) pixel_rects = std::move(*pixels);

    std::vector<Highlight> highlights = comparison_highlights(*text, pixel_rects);
    std::vector<CompareDifference> differences;
    for (const compare::DiffRun& change : text->changes) {
        // Each text change gets an entry, even one without rectangles on the newer document, so
        // differences keep the number and order of text->changes. The anchor, where there is one,
        // is kept as the alternative place.
        CompareDifference difference{change.new_side.page, {}, std::nullopt};
        for (const compare::Rect& r : change.new_side.rects) difference.rects.push_back(narrow(r));
        if (change.new_side.anchor) difference.alternative = narrow(*change.new_side.anchor);
        differences.push_back(std::move(difference));
    }
    tab->comparison_highlights = std::move(highlights);
    // Counted before the text is moved into the result below, because the notice still needs the
    // number afterwards.
    const std::size_t changes = text->changes.size();
    app.tools.compare.result =
        Comparison{older, newer, std::move(differences), std::nullopt, std::move(*text), std::move(pixel_rects)};
    app.shell.side_panel = SidePanel::Compare;
    app.post(changes == 0 ? std::string("The text is the same")
                           : fmt::format("{} difference{} found", changes, plural(changes)));
}

}  // namespace qw::ui
