// The Split dialog: the plan of this frame and how many files it makes.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "dialogs/dialog_split.hpp"
#include "dialogs/page_dialogs_common.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/organize/combine.hpp"
#include "core/files.hpp"

namespace qw::ui::dialogs {

SplitState& split_settings(App& app) { return app.dialog_records.get<SplitState>(); }

std::uint64_t megabytes_to_bytes(double megabytes) {
    // Written as a negated test so that NaN, for which every comparison is false, also gives 0.
    if (!(megabytes > 0)) return 0;
    const double bytes = megabytes * 1048576.0;
    // 2^64 is the first double beyond the range.
    if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    // The conversion drops the fraction: 0.05 MB is 52428.8 bytes and becomes 52428, while 2 MB is
    // exactly 2097152.
    return static_cast<std::uint64_t>(bytes);
}

// Works out the plan and the file count together from the current mode. The count comes from the
// range rules alone, without making any file; a size plan has no such rule, so its count stays
// empty.
SplitPreview split_preview(SplitState& state, std::uint64_t page_count, std::span<const std::uint64_t> selected,
                           std::span<const std::size_t> bookmark_pages) {
    // The fallback is written to the record itself, so the mode stays changed after this call.
    if (selected.empty() && state.mode == 1) state.mode = 0;
    SplitPreview out;
    std::optional<SplitChoice> plan;
    const auto ranges = [&](const organize::SplitAt& rule) { return organize::split_ranges(page_count, rule).size(); };
    switch (state.mode) {
        case 1: {
            std::vector<std::size_t> before(selected.begin(), selected.end());
            // The rule gets its own copy of the pages, which leaves the vector free to be moved
            // into the plan on the next line.
            out.files = ranges(organize::BeforePages{before});
            plan = SplitChoice{SplitChoice::Before{std::move(before)}};
            break;
        }
        case 2: plan = SplitChoice{SplitChoice::MaxSize{megabytes_to_bytes(state.max_megabytes)}}; break;
        case 3: {
            // The pages serve the count alone. The plan carries none, as `run_split` reads the
            // bookmarks again when it runs.
            out.files = ranges(organize::BeforePages{{bookmark_pages.begin(), bookmark_pages.end()}});
            plan = SplitChoice{SplitChoice::AtBookmarks{}};
            break;
        }
        default: {
            // A stored 0 would make parts of no pages, so at least one page per file is used.
            const std::size_t n = std::max<std::uint64_t>(state.pages_per_file, 1);
            out.files = ranges(organize::EveryNPages{n});
            plan = SplitChoice{SplitChoice::Every{n}};
            break;
        }
    }
    // A plan that makes a single file splits nothing and is withheld, which keeps the Split button
    // disabled. A size plan passes without this check because its count isn't known here.
    if (state.mode == 2 || (out.files && *out.files >= 2)) out.plan = std::move(plan);
    return out;
}

std::string split_summary(const SplitPreview& preview, std::uint64_t page_count) {
    if (!preview.files) return fmt::format("Each file holds as many of the {} pages as fit.", page_count);
    return fmt::format("Creates {} file{} from {} pages.", *preview.files, *preview.files == 1 ? "" : "s", page_count);
}

// Draws the settings and leaves this frame's plan in `out.split_plan`. `split_footer` reads that
// field, so the body has to run before it in the same frame.
void split_body(App& app, DialogOutcome& out) {
    const DocView* tab = app.active_view();
    const engine::OpenDocument* doc = app.active_document();
    if (!tab || !doc) {
        out.close = true;
        return;
    }
    SplitState& s = split_settings(app);
    const std::uint64_t n = doc->pages().size();
    const std::vector<std::uint64_t> selected(tab->selected_pages.begin(), tab->selected_pages.end());
    std::vector<std::size_t> marks;
    for (const engine::BookmarkSplitPoint& p : engine::bookmark_split_points(app.session, tab->doc))
        marks.push_back(p.page);
    // Repeats the fallback of `split_preview` ahead of the radio buttons, so they already show the
    // mode that the preview will use.
    if (selected.empty() && s.mode == 1) s.mode = 0;

    // Leaves the disabled block open on purpose: the caller draws its field next and must then
    // call `EndDisabled`, or the state would spill over to the widgets after it.
    auto indented = [](bool enabled, const char* label) {
        ImGui::Dummy({24, 0});
        ImGui::SameLine(0, 0);
        ImGui::BeginDisabled(!enabled);
        ImGui::AlignTextToFramePadding();
        widgets::label(label);
        ImGui::SameLine(0, 8);
        ImGui::SetNextItemWidth(120);
    };
    if (widgets::radio_button("Number of pages", s.mode == 0)) s.mode = 0;
    indented(s.mode == 0, "Pages per file");
    // The upper bound stays at 1 or more so that the range is valid even for a document without
    // pages.
    widgets::drag_uint("##pages_per_file", s.pages_per_file, 1, std::max<std::uint64_t>(n, 1));
    ImGui::EndDisabled();
    if (widgets::radio_button("File size", s.mode == 2)) s.mode = 2;
    indented(s.mode == 2, "At most");
    widgets::drag_double("##max_megabytes", s.max_megabytes, 0.1f, 0.05, 2000, "%.2f MB");
    ImGui::EndDisabled();
    ImGui::BeginDisabled(marks.empty());
    if (widgets::radio_button(fmt::format("Top-level bookmarks ({})", marks.size()).c_str(), s.mode == 3) &&
        !marks.empty())
        s.mode = 3;
    ImGui::EndDisabled();
    ImGui::BeginDisabled(selected.empty());
    if (widgets::radio_button("Before each selected page (select pages in Organize)", s.mode == 1) &&
        !selected.empty())
        s.mode = 1;
    ImGui::EndDisabled();

    // Computed after the widgets, so the summary and the plan reflect a choice made in this very
    // frame.
    SplitPreview preview = split_preview(s, n, selected, marks);
    ImGui::Dummy({0, 8});
    coloured_label(out.palette.text_muted, split_summary(preview, n));
    out.split_plan = std::move(preview.plan);
    ImGui::Dummy({0, 8});
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

// Returns one name for each part in the same order, which `run_split` relies on to pair names with
// bytes by index.
std::vector<std::string> dialogs::split_file_names(const std::string& base, const std::vector<engine::SplitPart>& parts,
                                                   const std::vector<engine::BookmarkSplitPoint>& points) {
    std::vector<std::string> names;
    std::set<std::string> used;
    for (const engine::SplitPart& part : parts) {
        // Bookmark pages are 0-based and part pages 1-based, so a bookmark on index 4 matches a
        // part starting at page 5. When several bookmarks share a page, the first in the list
        // gives the title.
        const auto point = std::ranges::find_if(
            points, [&](const engine::BookmarkSplitPoint& p) { return p.page + 1 == part.first_page; });
        std::string stem;
        if (point != points.end())
            stem = fmt::format("{} - {}", base, engine::file_name_safe(point->title));
        else if (part.first_page == part.last_page)
            stem = fmt::format("{} (page {})", base, part.first_page);
        else
            stem = fmt::format("{} (pages {}-{})", base, part.first_page, part.last_page);
        // Titles that clean to one name would write one file over the other.
        std::string name = stem + ".pdf";
        // Each candidate is checked against all names used so far: a second "Report - Intro.pdf"
        // becomes "Report - Intro (2).pdf", or takes (3) if a title already produced that one.
        for (std::size_t n = 2; used.contains(name); ++n) name = fmt::format("{} ({}).pdf", stem, n);
        used.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

// Splits in memory first and asks for a folder only once the parts exist. A failed split posts a
// notice and returns 0 without that question.
std::size_t dialogs::run_split(App& app, const SplitChoice& choice) {
    const DocView* tab = app.active_view();
    if (!tab) return 0;
    const engine::DocId id = tab->doc;
    const engine::OpenDocument* doc = app.session.find(id);
    const std::string base = doc ? files::base_name(doc->name()) : "document";

    // Filled in the bookmark branch alone. For the other plans it stays empty, so their files are
    // named by page numbers even where a bookmark happens to start a part.
    std::vector<engine::BookmarkSplitPoint> points;
    engine::Result<std::vector<engine::SplitPart>> parts = std::visit(
        [&](const auto& c) -> engine::Result<std::vector<engine::SplitPart>> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, SplitChoice::Every>) {
                return engine::split(app.session, id, {engine::SplitPlan::Every{c.pages}});
            } else if constexpr (std::is_same_v<T, SplitChoice::Before>) {
                return engine::split(app.session, id, {engine::SplitPlan::Before{c.pages}});
            } else if constexpr (std::is_same_v<T, SplitChoice::MaxSize>) {
                return engine::split_by_size(app.session, id, c.bytes);
            } else {
                // The points are kept in the outer variable because the names need their titles;
                // the split itself takes just their pages.
                points = engine::bookmark_split_points(app.session, id);
                engine::SplitPlan::Before before;
                for (const engine::BookmarkSplitPoint& p : points) before.pages.push_back(p.page);
                return engine::split(app.session, id, {std::move(before)});
            }
        },
        choice.value);
    if (!parts) {
        app.post(fmt::format("Couldn't split: {}", engine::to_string(parts.error())));
        return 0;
    }
    const std::vector<std::string> names = split_file_names(base, *parts, points);
    std::vector<files::NamedOutput> outputs;
    for (std::size_t i = 0; i < parts->size(); ++i) outputs.push_back({names[i], (*parts)[i].bytes});
    return files::save_bytes_with_dialog(app, outputs, "Choose a folder for the split files");
}

}  // namespace qw::ui

namespace qw::ui::dialogs {

// The primary button is enabled only with a plan present. Confirming copies that plan into
// `split`, the field that marks the choice as made, and closes the dialog.
void split_footer(App&, DialogOutcome& o) {
    switch (primary_cancel_row("Split", o.split_plan.has_value())) {
        case RowClick::Primary: o.split = o.split_plan, o.close = true; break;
        case RowClick::Cancel: o.close = true; break;
        case RowClick::None: break;
    }
}

}  // namespace qw::ui::dialogs
