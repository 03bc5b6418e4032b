/*
 * Works out which areas to redact and builds the edits that mark them. A text search, a whole page
 * or a rectangle on screen each yield targets, made of a page index and quads in page coordinates,
 * and mark_for_redaction turns these into comments. Documents are just read here; the marks take
 * effect when the caller applies the returned edit.
 */
#include "quirewell/engine/redaction_marks.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "quirewell/engine/session.hpp"

namespace qw::engine {

namespace {

constexpr annot::Rgb kMarkOutline{0.89, 0.13, 0.13};
constexpr annot::Rgb kOverlayColour{1, 0, 0};
constexpr annot::Rgb kDefaultFill{0, 0, 0};
constexpr std::string_view kDefaultAuthor = "Quirewell";

// Takes a rectangle as seen on screen back to page coordinates. The page's box, displayed size and
// rotation must all come from the same page.
annot::Quad displayed_quad(const render::PageInfo& page, const render::Rect& rect) {
    return render::view_rect_to_quad({page.box[0], page.box[1], page.box[2], page.box[3]}, page.size[0], page.size[1],
                                     page.rotation, rect);
}

}  // namespace

Result<std::vector<RedactionTarget>> find_redaction_targets(const Session& session, DocId id,
                                                            std::span<const std::size_t> pages,
                                                            const RedactionSearch& search) {
    const OpenDocument* doc = session.find(id);
    if (!doc) return std::unexpected(Error::no_such_document());
    // A null pointer here means the search is for a pattern, and the finder below is set in just
    // that case.
    const auto* words = std::get_if<std::string>(&search);
    const redact::patterns::Finder finder =
        words ? nullptr : redact::patterns::finder(std::get<redact::patterns::PatternKind>(search));
    // One slot for each requested page: callbacks write to their own slot alone, and joining the
    // slots in order keeps the results in the order of pages.
    std::vector<std::vector<RedactionTarget>> per_page(pages.size());
    auto visited = session.each_page_text(id, pages, FailedPageText::Fail, [&](std::size_t i, const render::PageText& text) {
        // The callback's i is a position in pages, not a page index: with pages {7, 9}, i = 1
        // means page 9.
        const render::PageInfo& page = doc->pages()[pages[i]];
        const std::vector<render::CharRange> ranges =
            words ? text.find(*words, false, false) : redact::find_pattern(text, finder);
        for (const render::CharRange& range : ranges) {
            RedactionTarget target{pages[i], {}};
            // A match that runs over several lines gives one target with several quads, so it
            // becomes a single mark.
            for (const render::Rect& rect : text.range_rects(range.start, range.end))
                target.quads.push_back(displayed_quad(page, rect));
            if (!target.quads.empty()) per_page[i].push_back(std::move(target));
        }
    });
    if (!visited) return std::unexpected(std::move(visited.error()));
    std::vector<RedactionTarget> out;
    for (std::vector<RedactionTarget>& found : per_page) std::ranges::move(found, std::back_inserter(out));
    return out;
}

// The quad covers the page's box in page coordinates, so rotation plays no part. A page index out
// of range gives a target without quads.
RedactionTarget whole_page_target(const OpenDocument& doc, std::size_t page) {
    if (page >= doc.pages().size()) return {page, {}};
    const render::Box& box = doc.pages()[page].box;
    // Corners ordered; a NaN coordinate yields the other one.
    const double left = std::fmin(box[0], box[2]), right = std::fmax(box[0], box[2]);
    const double bottom = std::fmin(box[1], box[3]), top = std::fmax(box[1], box[3]);
    // The corners go top left, top right, bottom left, bottom right.
    return {page, {annot::Quad{left, top, right, top, left, bottom, right, bottom}}};
}

RedactionTarget displayed_rect_target(const OpenDocument& doc, std::size_t page, const render::Rect& rect) {
    if (page >= doc.pages().size()) return {page, {}};
    return {page, {displayed_quad(doc.pages()[page], rect)}};
}

// Makes one comment for each target and takes over its quads, which is why the targets are passed
// by value.
EditOp mark_for_redaction(std::vector<RedactionTarget> targets, const RedactionMarkStyle& style) {
    std::vector<EditOp> edits;
    edits.reserve(targets.size());
    for (RedactionTarget& target : targets) {
        annot::RedactionMark mark;
        mark.font_size = 0;
        mark.overlay_color = kOverlayColour;
        mark.alignment = 1;
        mark.font = annot::OverlayFont::Helv;
        mark.repeat = false;
        mark.quads = std::move(target.quads);
        mark.overlay_text = style.overlay_text;
        annot::NewComment comment;
        comment.fill = style.fill.value_or(kDefaultFill);
        comment.color = kMarkOutline;
        comment.opacity = 1;
        comment.width = 1;
        comment.author = style.author.value_or(std::string(kDefaultAuthor));
        comment.kind = std::move(mark);
        comment.page = target.page;
        edits.push_back(AddComment{std::move(comment)});
    }
    // A single mark is returned as a plain edit and several as one named batch. No targets at all
    // give an empty batch.
    if (edits.size() == 1) return std::move(edits.front());
    return Batch{"Mark for redaction", std::move(edits)};
}

}  // namespace qw::engine
