// The outcome runs of the page, redaction, comparison, protection and checker dialogs.
#include "dialogs/outcomes.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/checks.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/engine/redaction_marks.hpp"
#include "core/app.hpp"
#include "core/files.hpp"
#include "core/jobs.hpp"
#include "dialogs/page_dialogs.hpp"

namespace qw::ui {

namespace {

// The selected pages ascending, else the current page.
std::vector<std::uint64_t> chosen_pages(const DocView& tab) {
    if (tab.selected_pages.empty()) return {tab.current_page};
    return {tab.selected_pages.begin(), tab.selected_pages.end()};
}

// [from - 1, min(to, count)), a `from` of 0 counting as 1.
std::vector<std::uint64_t> page_range(std::uint64_t from, std::uint64_t to, std::uint64_t count) {
    std::vector<std::uint64_t> out;
    // Turns 1-based inclusive bounds into 0-based pages: from 3 to 5 in a document of 4 pages
    // gives 2 and 3. A range that starts past its end or past the last page gives an empty list.
    for (std::uint64_t p = from == 0 ? 0 : from - 1; p < std::min(to, count); ++p) out.push_back(p);
    return out;
}

}  // namespace

// ---- files ----

void files::choose_file_to_insert(App& app) {
    // The purpose passed with the request is what tells this choice of file apart from the one in
    // `choose_replacement_file`.
    if (!app.active_view()) return app.post("Open a document first");
    app.choose_pdf_files(FilePurpose::InsertPages, false);
}

void files::choose_replacement_file(App& app) {
    if (!app.active_view()) return app.post("Open a document first");
    app.choose_pdf_files(FilePurpose::ReplacePages, false);
}

// ---- combining, splitting, extracting, rotating ----

void combine_ui::run_combine(App& app) {
    // Takes the list out of the application state, so it is empty afterwards whether or not
    // combining succeeds.
    const std::vector<CombineEntry> list = std::exchange(app.files.combine_files, {});
    if (list.empty()) return;
    std::vector<engine::CombineInput> inputs;
    inputs.reserve(list.size());
    for (const CombineEntry& entry : list) {
        std::optional<std::string> pages;
        // A blank page field is handed over as no range at all. Other text goes on exactly as
        // typed, since the trimmed copy serves only for the test.
        if (!cos::trim_white_space(entry.pages).empty()) pages = entry.pages;
        inputs.push_back({dialogs::base_name(entry.name), entry.bytes, std::move(pages)});
    }
    auto combined = engine::combine(app.session, inputs);
    if (!combined) return app.post(fmt::format("Couldn't combine files: {}", engine::to_string(combined.error())));
    app.open_result("Combined.pdf", std::move(*combined), fmt::format("Combined {} files", list.size()));
}

// Removes a single extension, in all lower or all upper case: "a.pdf.pdf" becomes "a.pdf", and
// "a.Pdf" is left alone.
std::string dialogs::base_name(std::string_view name) {
    if (name.ends_with(".pdf") || name.ends_with(".PDF")) name.remove_suffix(4);
    return std::string(name);
}

// Works on the last path component after dropping trailing slashes: "docs/plan.v2.pdf/" gives
// "plan.v2". A name made of slashes alone, or a last component of ".", gives an empty stem. A
// leading dot isn't taken for an extension, so ".pdf" stays whole.
std::string dialogs::summary_stem(std::string_view name) {
    while (name.ends_with('/')) name.remove_suffix(1);
    const auto slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == ".") return {};
    // Needs its own case: the search for the last dot would find the second one and cut the name
    // to ".".
    if (last == "..") return std::string(last);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(last);
    return std::string(last.substr(0, dot));
}

// Returns one name for each part, in the same order, which `run_split` relies on when it pairs
// names with bytes by index. A part that begins at a bookmark takes the bookmark's title; the
// others are named by their pages, as in "Book (page 3)" or "Book (pages 4-9)".
std::vector<std::string> dialogs::split_file_names(const std::string& base, const std::vector<engine::SplitPart>& parts,
                                                   const std::vector<engine::BookmarkSplitPoint>& points) {
    std::vector<std::string> names;
    std::set<std::string> used;
    for (const engine::SplitPart& part : parts) {
        // Bookmark pages count from 0 and part pages from 1, so a bookmark on page 4 belongs to
        // the part whose first page is 5. If several bookmarks point at that page, the first in
        // the list gives the title.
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
        // Counts up from 2 until the name is free, testing the numbered names too. Two parts
        // titled "Intro" become "Book - Intro.pdf" and "Book - Intro (2).pdf".
        for (std::size_t n = 2; used.contains(name); ++n) name = fmt::format("{} ({}).pdf", stem, n);
        used.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

// Splits the active document as chosen, names the parts and passes them to the folder dialog,
// whose result it returns. It returns 0 when there is no active document or the split fails, and
// the failure is also posted.
std::size_t dialogs::run_split(App& app, const SplitChoice& choice) {
    const DocView* tab = app.active_view();
    if (!tab) return 0;
    const engine::DocId id = tab->doc;
    const engine::OpenDocument* doc = app.session.find(id);
    const std::string base = doc ? base_name(doc->name()) : "document";

    // Declared outside the visitor because the names need it later. It stays empty unless the
    // split is by bookmarks, and then every part is named by its page numbers.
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
                // A bookmark split is an ordinary split before given pages; the points are kept so
                // that their titles can name the parts.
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
    // Relies on `names` and `parts` having the same length and order.
    for (std::size_t i = 0; i < parts->size(); ++i) outputs.push_back({names[i], (*parts)[i].bytes});
    return files::save_bytes_with_dialog(app, outputs, "Choose a folder for the split files");
}

// Copies the selected pages, or the current one, into separate files or one new document, then
// deletes them from the source if asked. The returns on failure come before the deletion, so a
// failed extraction leaves the source as it was.
void dialogs::run_extract(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    // Remembered now because opening the result may change which tab is active. The dereference
    // relies on `active_view` having just returned a tab.
    const std::size_t source = *app.active_tab;
    const engine::DocId id = tab->doc;
    const std::vector<std::uint64_t> pages = chosen_pages(*tab);
    const engine::OpenDocument* doc = app.session.find(id);
    const std::string base = doc ? base_name(doc->name()) : "";

    if (app.page_dialogs.extract.separate_files) {
        std::vector<files::NamedOutput> outputs;
        // The loop collects all the files before any is saved, so a page that can't be extracted
        // ends the run with nothing written. Names count from 1: page 0 of "Report" becomes
        // "Report (page 1).pdf".
        for (const std::uint64_t p : pages) {
            auto bytes = engine::extract_pages(app.session, id, std::span(&p, 1));
            if (!bytes) return app.post(fmt::format("Couldn't extract pages: {}", engine::to_string(bytes.error())));
            outputs.push_back({fmt::format("{} (page {}).pdf", base, p + 1), std::move(*bytes)});
        }
        // A result of 0 means no file was saved, so the run stops before the deletion below.
        if (files::save_bytes_with_dialog(app, outputs, "Choose a folder for the extracted pages") == 0) return;
    } else {
        auto bytes = engine::extract_pages(app.session, id, pages);
        if (!bytes) return app.post(fmt::format("Couldn't extract pages: {}", engine::to_string(bytes.error())));
        // Pages go only once their copy is somewhere.
        if (!app.open_result(fmt::format("{} (extract).pdf", base), std::move(*bytes),
                             fmt::format("Extracted {} page(s)", pages.size())))
            return;
    }
    // The index alone isn't enough, as the tabs may have changed in the meantime; the tab at that
    // position must still show the document the pages came from.
    if (!app.page_dialogs.extract.delete_after || source >= app.tabs.size() || app.tabs[source].doc != id) return;
    // `apply_edit` isn't given a document, so the source tab is made active first. Without this
    // the deletion could land in the newly opened result.
    app.active_tab = source;
    app.apply_edit(engine::DeletePages{pages});
}

// Narrows the pages in two steps: first the scope (1 the selection or current page, 2 the typed
// range, anything else the whole document), then the subset and orientation filters in
// `select_pages`.
void dialogs::run_rotate_pages(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    const std::uint64_t count = doc->pages().size();
    std::vector<std::uint64_t> candidates;
    if (app.page_dialogs.rotate.pages == 1) {
        candidates = chosen_pages(*tab);
    } else if (app.page_dialogs.rotate.pages == 2) {
        candidates = page_range(app.page_dialogs.rotate.from, app.page_dialogs.rotate.to, count);
    } else {
        for (std::uint64_t p = 0; p < count; ++p) candidates.push_back(p);
    }
    // Holds the sizes of all pages, not just the candidates, so that a candidate's page number can
    // serve as its index here.
    std::vector<engine::PageSize> sizes;
    for (const render::PageInfo& page : doc->pages()) sizes.push_back(page.size);
    std::vector<std::uint64_t> pages =
        engine::select_pages(sizes, candidates, app.page_dialogs.rotate.subset, app.page_dialogs.rotate.orientation);
    // Also reached when the typed range itself is empty, for example from 9 to 12 in a document of
    // 5 pages.
    if (pages.empty()) return app.post("No pages match those choices");
    app.apply_edit(engine::RotatePages{std::move(pages), app.page_dialogs.rotate.angle});
}

// Builds the summary in the sort order kept with the comments and opens it as a new document; the
// source isn't edited. For "docs/plan.pdf" the result is named "Summary of comments on plan.pdf".
void dialogs::run_comment_summary(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    const std::string stem = doc ? summary_stem(doc->name()) : "";
    auto summary = engine::comment_summary_pdf(app.session, tab->doc, app.comments.summary_sort);
    if (!summary) return app.post(fmt::format("Couldn't summarize comments: {}", engine::to_string(summary.error())));
    app.open_result(fmt::format("Summary of comments on {}.pdf", stem), std::move(*summary),
                    "Created a comment summary");
}

// The session opens the revision as a document with its own id, which then gets a tab at the end
// of the row and becomes active. The current document and its tab stay open.
void dialogs::open_revision(App& app, std::uint32_t n) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    auto opened = app.session.open_revision(tab->doc, n);
    if (!opened) return app.post(fmt::format("Couldn't open revision {}: {}", n, opened.error()));
    const engine::OpenDocument* doc = app.session.find(*opened);
    if (!doc) return;
    // Adding a tab may move the others in memory, so `tab` must not be used from here on.
    app.tabs.emplace_back(doc->id(), doc->pages());
    app.active_tab = app.tabs.size() - 1;
}

// Gives 0-based pages for the chosen scope. The range bounds are 1-based and cut to the document,
// so 2 to 9 of 4 pages gives 1, 2 and 3.
std::vector<std::uint64_t> pageboxes::PageChoice::to_pages(std::uint64_t current, std::uint64_t page_count) const {
    switch (kind) {
        case Kind::All: return page_range(1, page_count, page_count);
        // A current page past the end is pulled back to the last one, 9 becoming 4 in a document
        // of 5 pages. The test for 0 pages keeps `page_count - 1` from wrapping; the answer is
        // then page 0, not an empty list.
        case Kind::Current: return {page_count == 0 ? 0 : std::min(current, page_count - 1)};
        case Kind::Range: return page_range(from, to, page_count);
    }
    return {};
}

std::vector<std::uint64_t> dialogs::page_box_pages(const pageboxes::PageChoice& choice, std::uint64_t current,
                                                   std::uint64_t page_count) {
    return choice.to_pages(current, page_count);
}

// Turns the dialog's state into the engine's request. The one password typed fills one of two
// roles, opening the document or guarding its permissions, and the other is left unset. `confirm`
// isn't looked at here.
engine::ProtectWithPassword dialogs::protect_edit(const ProtectState& state) {
    engine::ProtectRequest request;
    if (state.for_viewing)
        request.open_password = state.password;
    else
        request.permissions_password = state.password;
    request.allow_copy = state.copy_allowed;
    request.allow_accessibility = state.screen_reader_allowed;
    request.encrypt_metadata = state.encrypt_metadata;
    request.printing = state.printing;
    // The dialog's numbers for printing, method and changes go through untranslated, so the order
    // of its choices must match what the engine's request expects.
    request.method = state.compatibility;
    request.changes = state.changes;
    return {std::move(request)};
}

// ---- redaction marks ----

engine::AddComment commands::add_comment_op(const redact_ui::RedactionAppearance& look, std::size_t page,
                                            std::vector<annot::Quad> quads, const std::string& author) {
    // Makes the redaction comment shared by `mark_pages` and `mark_matches`, so both give marks
    // the same look. The font, size, alignment and repeat settings are copied even when the
    // overlay is switched off.
    annot::RedactionMark mark;
    mark.font_size = look.font_size;
    mark.overlay_color = look.font_colour;
    mark.alignment = look.alignment;
    // A font number above 2 falls back to Helvetica instead of being cast to a value outside the
    // three known fonts.
    mark.font = look.font <= 2 ? static_cast<annot::OverlayFont>(look.font) : annot::OverlayFont::Helv;
    mark.repeat = look.repeat;
    mark.quads = std::move(quads);
    // The text remains in the saved look when the overlay is off, so it is the switch, not an
    // empty text, that decides whether the mark carries it.
    if (look.use_overlay) mark.overlay_text = look.overlay_text;
    annot::NewComment comment;
    comment.fill = look.fill;
    // The comment's own colour is fixed, while the fill comes from the chosen look and may be
    // absent.
    comment.color = {0.89, 0.13, 0.13};
    comment.opacity = 1.0;
    comment.width = 1.0;
    comment.author = author;
    // The mark is moved in here, so its fields have to be complete before this line.
    comment.kind = std::move(mark);
    comment.page = page;
    return {std::move(comment)};
}

// Marks whole pages, either the current one or the typed range. Pages are 0-based from here on, so
// a range of 2 to 3 marks pages 1 and 2.
void redact_ui::mark_pages(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    const std::vector<std::uint64_t> pages =
        app.page_dialogs.redact_pages.current_page ? std::vector<std::uint64_t>{tab->current_page}
                                      : page_range(app.page_dialogs.redact_pages.from, app.page_dialogs.redact_pages.to, doc->pages().size());
    std::vector<engine::EditOp> marks;
    for (const std::uint64_t p : pages) {
        engine::RedactionTarget target = engine::whole_page_target(*doc, p);
        if (!target.quads.empty())  // a page past the last has no box
            marks.emplace_back(commands::add_comment_op(app.page_dialogs.redact_look, p, std::move(target.quads), app.settings.author));
    }
    if (marks.empty()) return;
    // One mark is applied as a plain edit; several go into a batch, so that they reach the
    // document as a single edit.
    if (marks.size() == 1) {
        app.apply_edit(std::move(marks.front()));
        return;
    }
    app.apply_edit(engine::Batch{"Mark pages for redaction", std::move(marks)});
}

// Searches the whole document for the query or the chosen pattern, adds one mark for each hit that
// has an area, and returns the number of marks. It returns 0 without editing when there is no
// document, no usable search or no hit.
std::size_t redact_ui::mark_matches(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return 0;
    const engine::DocId id = tab->doc;
    const engine::OpenDocument* doc = app.session.find(id);
    if (!doc) return 0;
    const RedactSearchState& state = app.page_dialogs.redact_search;
    engine::RedactionSearch search;
    if (state.use_patterns) {
        // Checked before the cast, so a number past the last pattern ends the search instead of
        // becoming an invalid enum value.
        if (state.pattern > static_cast<std::uint8_t>(redact::patterns::PatternKind::Date)) return 0;
        search = static_cast<redact::patterns::PatternKind>(state.pattern);
    } else {
        // Trimming is used only to reject a blank query; the search below gets the text with its
        // spaces.
        if (cos::trim_white_space(state.query).empty()) return 0;
        search = state.query;
    }
    // Lists all pages by their 0-based number, for the single pass and for the page-by-page retry.
    std::vector<std::size_t> pages(doc->pages().size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;

    auto found = engine::find_redaction_targets(app.session, id, pages, search);
    if (!found) {
        // One page whose text cannot be read fails the pass: read the pages one by one, skipping it.
        found.emplace();
        // Each page is searched through a one-element span. A page that fails again adds nothing,
        // and hits from the others are appended in page order.
        for (const std::size_t p : pages)
            if (auto one = engine::find_redaction_targets(app.session, id, std::span(&p, 1), search))
                std::ranges::move(*one, std::back_inserter(*found));
    }
    std::vector<engine::EditOp> marks;
    for (engine::RedactionTarget& target : *found)
        if (!target.quads.empty())
            marks.emplace_back(
                commands::add_comment_op(app.page_dialogs.redact_look, target.page, std::move(target.quads), app.settings.author));
    // Read before the marks are moved into the batch, because the vector's size can't be relied on
    // afterwards. A hit that covers several quads counts once.
    const std::size_t count = marks.size();
    if (count == 0) return 0;
    app.apply_edit(engine::Batch{"Mark for redaction", std::move(marks)});
    return count;
}

// ---- comparison ----

namespace {
// Converts to the x0, y0, x1, y1 order in single precision that highlights and difference
// rectangles use.
std::array<float, 4> narrow(const compare::Rect& r) {
    return {float(r.x0), float(r.y0), float(r.x1), float(r.y1)};
}
}  // namespace

std::vector<Highlight> compare_ui::comparison_highlights(const compare::TextDiff& text,
                                                         const std::vector<engine::PixelDifference>& pixels) {
    // Text changes go in first and pixel differences after them, so the front of the list can
    // serve as the set to test pixels against. A change with no rectangles on the new side adds no
    // highlight.
    std::vector<Highlight> highlights;
    for (const compare::DiffRun& change : text.changes) {
        const std::array<std::uint8_t, 4> colour = kind_colour(change.kind);
        for (const compare::Rect& r : change.new_side.rects)
            highlights.push_back({narrow(r), change.new_side.page, colour});
    }
    // Fixes where the text highlights end. A count is kept instead of an iterator because
    // `push_back` below may reallocate the vector.
    const std::size_t text_highlights = highlights.size();
    for (const engine::PixelDifference& d : pixels) {
        const std::array<float, 4> p = narrow(d.rect);
        // Touching edges count as overlapping; pixel regions are not tested against each other.
        const auto meets = [&](const Highlight& t) {
            // Overlap needs the same page and both axes to meet. With text from x 10 to 20, a
            // pixel region from x 0 to 10 at the same height meets it at the edge and is left out.
            return t.page == d.page && p[2] >= t.rect[0] && p[0] <= t.rect[2] && p[3] >= t.rect[1] && p[1] <= t.rect[3];
        };
        const bool covered = std::any_of(highlights.begin(), highlights.begin() + text_highlights, meets);
        if (!covered) highlights.push_back({p, d.page, kVisualColour});
    }
    return highlights;
}

// Compares the stored older document with the one in the active tab, which counts as the newer. It
// leaves highlights on that tab and the full result in `app.tools`, then shows the Compare panel.
// If the text comparison fails, the earlier result and highlights stay in place.
void compare_ui::run_compare(App& app) {
    DocView* tab = app.active_view();
    if (!tab || !app.tools.compare_older) return;
    const engine::DocId older = *app.tools.compare_older, newer = tab->doc;
    auto text = engine::compare_text(app.session, older, newer);
    if (!text) return app.post(engine::to_string(text.error()));
    auto pixels = engine::compare_pixels(app.session, older, newer, 72.0f);
    // A pixel comparison that fails shows the text changes alone.
    std::vector<engine::PixelDifference> pixel_rects;
    if (pixels) pixel_rects = std::move(*pixels);

    // Must come before the result is stored, since `text` and `pixel_rects` are moved away there.
    std::vector<Highlight> highlights = comparison_highlights(*text, pixel_rects);
    std::vector<CompareDifference> differences;
    for (const compare::DiffRun& change : text->changes) {
        CompareDifference difference{change.new_side.page, {}, std::nullopt};
        for (const compare::Rect& r : change.new_side.rects) difference.rects.push_back(narrow(r));
        // The anchor, when there is one, gives a change a position even if it has no rectangles on
        // the new side, as when text was removed.
        if (change.new_side.anchor) difference.alternative = narrow(*change.new_side.anchor);
        differences.push_back(std::move(difference));
    }
    tab->comparison_highlights = std::move(highlights);
    // Counted now because the next statement moves the text result out.
    const std::size_t changes = text->changes.size();
    app.tools.compare_result =
        Comparison{older, newer, std::move(differences), std::nullopt, std::move(*text), std::move(pixel_rects)};
    app.shell.side_panel = SidePanel::Compare;
    // Only text changes are counted, so documents that differ just in their pixels get this
    // message although visual highlights are shown.
    app.post(changes == 0 ? std::string("The text is the same")
                           : fmt::format("{} difference{} found", changes, plural(changes)));
}

// ---- accessibility ----

std::optional<std::vector<std::size_t>> a11y_ui::checked_pages(const A11yOptions& options) {
    // No list means no restriction to the checker, which is different from an empty list.
    if (options.all_pages) return std::nullopt;
    std::vector<std::size_t> pages;
    // Converts 1-based inclusive bounds to 0-based pages, 2 to 4 giving 1, 2 and 3. If the last
    // page lies before the first, the larger bound is used, so 5 to 2 checks page 4 alone. The
    // document's length isn't known here, so the list isn't cut to it.
    for (std::uint64_t p = options.first_page == 0 ? 0 : options.first_page - 1;
         p < std::max(options.first_page, options.last_page); ++p)
        pages.push_back(p);
    return pages;
}

// Checks the active document with the chosen rules and pages, stores the report with the document
// it belongs to, and shows the Accessibility panel. When the check can't be made, an earlier
// report stays stored.
void a11y_ui::run_check(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    const A11yOptions& chosen = app.tools.a11y_options;
    a11y::CheckOptions options;
    options.rules = chosen.checks.rules;
    options.pages = checked_pages(chosen);
    std::optional<a11y::Report> report = engine::check_accessibility(*doc, options);
    if (!report) return app.post("This document can't be checked: it couldn't be read for editing");
    std::size_t failed = 0;
    for (a11y::RuleResult& result : *report) {
        // Skipped rules are overwritten before the count below, so a skipped rule that failed
        // isn't reported as a problem and its findings don't reach the saved report.
        if (app.tools.skipped_rules.contains(result.rule)) {
            result.status = a11y::RuleStatus::Skipped;
            result.findings.clear();
        }
        if (result.status == a11y::RuleStatus::Failed) ++failed;
    }
    // The report and its document id are set together; `save_report` compares the id with the
    // active document to tell whether the report still applies.
    app.tools.a11y_report = std::move(report);
    app.tools.a11y_results_doc = tab->doc;
    app.shell.side_panel = SidePanel::Accessibility;
    app.post(failed == 0 ? std::string("The checker found no problems in this document.")
                          : fmt::format("The checker found {} problem{} which may prevent the document from being "
                                        "fully accessible.",
                                        failed, plural(failed)));
    // Comes after the report is stored, so `save_report` finds it and doesn't start another check.
    if (chosen.create_report) save_report(app);
}

// Saves the stored report as an HTML file, first running a check if there is no report for the
// active document.
void a11y_ui::save_report(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::DocId id = tab->doc;
    if (!app.tools.a11y_report || app.tools.a11y_results_doc != id) {
        // The option is switched off during the check and restored afterwards. Left on,
        // `run_check` would call back into this function, and the user would be asked to save the
        // same report twice.
        const bool create = std::exchange(app.tools.a11y_options.create_report, false);
        run_check(app);
        app.tools.a11y_options.create_report = create;
        // The check may have failed and left no report, or one for another document, so both
        // conditions are tested again.
        if (!app.tools.a11y_report || app.tools.a11y_results_doc != id) return;
    }
    const engine::OpenDocument* doc = app.session.find(id);
    if (!doc) return;
    const engine::CalendarDate today = app.session.now();
    // Pads month and day to two digits, so month 3 is written as "03".
    const std::string date = fmt::format("{:04}-{:02}-{:02}", today.year, today.month, today.day);
    const std::string page = a11y::report_html(*app.tools.a11y_report, doc->name(), date);
    std::string_view stem = doc->name();
    if (stem.ends_with(".pdf")) stem.remove_suffix(4);
    if (stem.ends_with(".PDF")) stem.remove_suffix(4);
    const files::NamedOutput report{fmt::format("{} Accessibility Report.html", stem),
                                    cos::make_shared_bytes(std::vector<std::uint8_t>(page.begin(), page.end()))};
    files::save_bytes_with_dialog(app, std::span<const files::NamedOutput>(&report, 1), "Save the accessibility report");
}

}  // namespace qw::ui
