/*
 * Compares two open documents, by their words or by their rendered pixels, and turns text
 * differences into comments or a report. For text, the characters of each page are joined into
 * words, their boxes are converted from display to page coordinates, and the two word lists go to
 * the diff. For pixels, the pages are rendered in pairs and the differing rectangles are converted
 * the same way. The first document is the old side and the second the new one: places are given in
 * the second, and only it receives comments. Both conversions share the geometry helpers, which
 * work in fractions of the displayed page.
 */
#include "quirewell/engine/compare.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <string_view>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::engine {

namespace {

bool is_blank(std::string_view text) { return cos::trim_white_space(text).empty(); }

bool only_underscores(std::string_view text) {
    // The test for empty text is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '_'; });
}

// The union of two boxes; a coordinate that is not a number never replaces one that is.
void extend(compare::Rect& box, const render::TextChar& c) {
    box.x0 = std::fmin(box.x0, c.x0);
    box.y0 = std::fmin(box.y0, c.y0);
    box.x1 = std::fmax(box.x1, c.x1);
    box.y1 = std::fmax(box.y1, c.y1);
}

compare::Rect box_of(const render::TextChar& c) { return {c.x0, c.y0, c.x1, c.y1}; }

// A render job's result as an image, or nothing when it failed or its size does not add up.
struct Rendered {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};

std::optional<Rendered> render_page(render::TextDocument& handle, std::uint64_t page, float scale) {
    render::PageJob job;
    job.page_index = page;
    job.scale = scale;
    job.kind = render::JobKind::Render;
    render::PageTextResult result = handle.page_text(job);
    if (result.error) return std::nullopt;
    // The product is taken in 64 bits, as width times height times 4 bytes per pixel can exceed
    // 32. A buffer of another size is dropped, since the comparison takes the pixels and both
    // dimensions together.
    const std::uint64_t expected = std::uint64_t{result.width} * result.height * 4;
    if (result.pixels.size() != expected) return std::nullopt;
    return Rendered{std::move(result.pixels), result.width, result.height};
}

annot::NewComment change_comment(const compare::DiffRun& change) {
    annot::NewComment c;
    c.author = "Compare";
    c.opacity = 1;
    c.width = 1;
    // A deletion also takes the page of the new side, because the comment is placed in the new
    // document.
    c.page = change.new_side.page;
    switch (change.kind) {
        case compare::DiffKind::Inserted:
            c.contents = fmt::format("Inserted: \"{}\"", change.new_side.text);
            c.color = {0.2, 0.75, 0.3};
            break;
        case compare::DiffKind::Deleted:
            c.contents = fmt::format("Deleted: \"{}\"", change.old_side.text);
            c.color = {0.9, 0.25, 0.25};
            break;
        case compare::DiffKind::Replaced:
            c.contents = fmt::format("Replaced: \"{}\" with \"{}\"", change.old_side.text, change.new_side.text);
            c.color = {0.2, 0.45, 0.95};
            break;
    }
    return c;
}

// The comment that marks a change on B: a highlight over its words, else a note at the word
// that follows it, else none.
std::optional<annot::NewComment> mark_for(const compare::DiffRun& change) {
    const compare::DiffSide& side = change.new_side;
    annot::NewComment c = change_comment(change);
    if (!side.rects.empty()) {
        annot::TextMarkup markup;
        markup.style = annot::MarkupStyle::Highlight;
        // Corners go top left, top right, bottom left, bottom right, with y1 as the top: a box
        // from (10, 20) to (50, 32) gives 10,32, 50,32, 10,20, 50,20.
        for (const compare::Rect& r : side.rects) markup.quads.push_back({r.x0, r.y1, r.x1, r.y1, r.x0, r.y0, r.x1, r.y0});
        c.kind = std::move(markup);
        return c;
    }
    // Without words on the new side, as with a deletion, there is nothing to highlight, so the
    // note goes at the top left of the anchor.
    if (side.anchor) {
        c.kind = annot::StickyNote{annot::NoteIcon::Note, annot::Point{side.anchor->x0, side.anchor->y1}};
        return c;
    }
    return std::nullopt;
}

}  // namespace

// The box is in page coordinates before rotation, while width and height are the size as
// displayed. On a page turned by 90 degrees the two have their sides swapped, so one cannot stand
// in for the other.
PageGeometry page_geometry(const render::PageInfo& page) {
    PageGeometry g;
    g.x0 = page.box[0];
    g.y0 = page.box[1];
    g.x1 = page.box[2];
    g.y1 = page.box[3];
    // fmax also turns a size that is not a number into the minimum.
    g.width = std::fmax(page.size[0], kMinDisplayedSide);
    g.height = std::fmax(page.size[1], kMinDisplayedSide);
    g.rotation = page.rotation;
    return g;
}

// fx and fy run from 0 to 1 from the top left of the displayed page, while page y grows upwards.
// For a box from (0, 0) to (612, 792) turned by 90, (0.25, 0.5) gives x = 0.5 * 612 = 306 and y =
// 0.25 * 792 = 198. A rotation other than 90, 180 or 270 is treated as upright.
PagePoint display_to_page(const PageGeometry& page, double fx, double fy) {
    const double lw = page.x1 - page.x0;
    const double lh = page.y1 - page.y0;
    switch (page.rotation) {
        case 90: return {page.x0 + fy * lw, page.y0 + fx * lh};
        case 180: return {page.x1 - fx * lw, page.y0 + fy * lh};
        case 270: return {page.x0 + (1 - fy) * lw, page.y1 - fx * lh};
        default: return {page.x0 + fx * lw, page.y1 - fy * lh};
    }
}

PagePoint page_to_display(const PageGeometry& page, double x, double y) {
    // Undoes display_to_page: (306, 198) on the page of that example has u = 0.5 and v = 0.75,
    // which gives back (0.25, 0.5). The divisor is at least 1, so an empty or reversed box causes
    // no division by zero; for a side below 1 the two functions are no longer exact inverses.
    const double u = (x - page.x0) / std::fmax(page.x1 - page.x0, 1.0);
    const double v = (page.y1 - y) / std::fmax(page.y1 - page.y0, 1.0);
    switch (page.rotation) {
        case 90: return {1 - v, u};
        case 180: return {1 - u, 1 - v};
        case 270: return {v, 1 - u};
        default: return {u, v};
    }
}

compare::Rect display_box_to_page(const PageGeometry& page, double fx0, double fy0, double fx1, double fy1) {
    // Two opposite corners are enough, as the turns are by quarters. Which one ends up lower or
    // further left depends on the rotation, and y is flipped even on an upright page, so the
    // result is sorted into minimum and maximum.
    const PagePoint a = display_to_page(page, fx0, fy0);
    const PagePoint b = display_to_page(page, fx1, fy1);
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}

std::vector<Word> page_words(const render::PageText& text, const PageGeometry& page) {
    std::vector<Word> words;
    // The word being built; its last character is the previous one, since a blank ends it.
    bool open = false;
    // Underscores are kept apart from other characters, so a blank to fill in does not merge with
    // its label: "Name____" gives "Name" and "____".
    bool open_underscores = false;
    std::optional<std::uint32_t> open_line;
    for (std::size_t i = 0; i < text.characters.size(); ++i) {
        const render::TextChar& c = text.characters[i];
        if (is_blank(c.text)) {
            open = false;
            continue;
        }
        // Lists shorter than the characters (a damaged layer) give no line and no gap.
        const std::optional<std::uint32_t> line =
            i < text.line_ids.size() ? std::optional<std::uint32_t>(text.line_ids[i]) : std::nullopt;
        const bool gap = i < text.gap_flags.size() && text.gap_flags[i];
        const bool underscores = only_underscores(c.text);
        // The character joins the open word only on the same known line, with no gap flag and of
        // the same sort. When the line is unknown the test fails, so each such character becomes a
        // word of its own.
        if (open && line && line == open_line && !gap && underscores == open_underscores) {
            words.back().text += c.text;
            extend(words.back().rect, c);
            continue;
        }
        // The page stays 0 here; document_words fills in the real one.
        words.push_back(Word{c.text, 0, box_of(c)});
        open = true;
        open_underscores = underscores;
        open_line = line;
    }
    // Converted only once the words are complete, because extend joins boxes in display
    // coordinates. Dividing by the displayed size gives the fractions that the conversion expects.
    for (Word& w : words) {
        const compare::Rect r = w.rect;
        w.rect = display_box_to_page(page, r.x0 / page.width, r.y0 / page.height, r.x1 / page.width,
                                     r.y1 / page.height);
    }
    return words;
}

Result<std::vector<Word>> document_words(const Session& session, DocId id) {
    const OpenDocument* document = session.find(id);
    if (!document) return std::unexpected(Error::no_such_document());
    std::vector<std::size_t> pages(document->pages().size());
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    // Each page writes to its own slot, so the joined list follows page order whatever the order
    // of the visits.
    std::vector<std::vector<Word>> per_page(pages.size());
    auto visited = session.each_page_text(id, pages, FailedPageText::Empty, [&](std::size_t p, const render::PageText& text) {
        per_page[p] = page_words(text, page_geometry(document->pages()[p]));
        for (Word& w : per_page[p]) w.page = p;
    });
    if (!visited) return std::unexpected(std::move(visited.error()));
    std::vector<Word> words;
    for (std::vector<Word>& page : per_page) std::ranges::move(page, std::back_inserter(words));
    return words;
}

float compare_dpi(float dpi) {
    // Tested first because clamp hands a NaN back unchanged, and it would then reach the render
    // scale.
    if (std::isnan(dpi)) return 72;
    return std::clamp(dpi, kMinCompareDpi, kMaxCompareDpi);
}

render::TextDocument OpenDocument::default_render_handle() const {
    RenderOptions options;  // every layer as the file sets it, comments drawn
    // The renderer opens the bytes by itself, so it needs the password again when the document has
    // one.
    if (password_) options.render_password = std::make_shared<const std::string>(*password_);
    render::OpenOptions o = open_options(options);
    o.pages = report_.page_objects;  // the pages this load listed
    return render::TextDocument::open(bytes(), std::move(o));
}

Result<compare::TextDiff> compare_text(const Session& session, DocId a, DocId b) {
    const OpenDocument* old_doc = session.find(a);
    if (!old_doc) return std::unexpected(Error::no_such_document());
    // Both documents are looked up before any text is read, so a wrong second id fails without the
    // work on the first.
    const OpenDocument* new_doc = session.find(b);
    if (!new_doc) return std::unexpected(Error::no_such_document());
    auto old_words = document_words(session, a);
    if (!old_words) return std::unexpected(std::move(old_words.error()));
    auto new_words = document_words(session, b);
    if (!new_words) return std::unexpected(std::move(new_words.error()));
    return compare::diff_text(*old_words, *new_words);
}

Result<std::vector<PixelDifference>> compare_pixels(const Session& session, DocId a, DocId b, float dpi) {
    const OpenDocument* old_doc = session.find(a);
    const OpenDocument* new_doc = session.find(b);
    if (!old_doc || !new_doc) return std::unexpected(Error::no_such_document());
    render::TextDocument old_handle = old_doc->default_render_handle();
    render::TextDocument new_handle = new_doc->default_render_handle();
    // A scale of 1 is 72 dots per inch, so 144 dpi gives 2.
    const float scale = compare_dpi(dpi) / 72.0f;
    // Only pages that both documents have are compared; extra pages of the longer one are not
    // reported.
    const std::size_t pages = std::min(old_doc->report().pages.size(), new_doc->report().pages.size());

    std::vector<PixelDifference> differences;
    for (std::size_t p = 0; p < pages; ++p) {
        const std::optional<Rendered> old_image = render_page(old_handle, p, scale);
        // A page that fails to render on either side is skipped without an error, so an empty
        // result does not prove that the pages are equal.
        if (!old_image) continue;
        const std::optional<Rendered> new_image = render_page(new_handle, p, scale);
        // A width of 0 would make s zero, and the rectangles are divided by s below.
        if (!new_image || new_image->width == 0) continue;
        // The new page is the reference, and the rectangles found are read as its pixels; the
        // geometry and s must therefore come from the new document as well.
        const compare::Image reference{new_image->pixels, new_image->width, new_image->height};
        const compare::Image other{old_image->pixels, old_image->width, old_image->height};
        const PageGeometry g = page_geometry(new_doc->report().pages[p]);
        // With 1224 pixels for a width of 612, s is 2, so a rectangle starting at pixel 306 starts
        // at 153 points, a fraction of 0.25. The same s serves for the height, as both axes are
        // rendered at one scale.
        const double s = new_image->width / g.width;  // pixels per point
        for (const compare::PixelRect& r : compare::diff_pixels(reference, other, kPixelThreshold)) {
            const compare::Rect box = display_box_to_page(g, r.x0 / s / g.width, r.y0 / s / g.height,
                                                          r.x1 / s / g.width, r.y1 / s / g.height);
            differences.push_back({p, box});
        }
    }
    return differences;
}

std::vector<annot::NewComment> difference_comments(const compare::TextDiff& diff) {
    std::vector<annot::NewComment> comments;
    // A change with neither words nor an anchor on the new side gets no comment, so there can be
    // fewer comments than changes.
    for (const compare::DiffRun& change : diff.changes)
        if (auto comment = mark_for(change)) comments.push_back(std::move(*comment));
    return comments;
}

Result<std::size_t> mark_differences(Session& session, DocId a, DocId b) {
    auto diff = compare_text(session, a, b);
    if (!diff) return std::unexpected(diff.error());
    // One batch makes all the comments a single edit: they are added together or not at all, and
    // one undo removes them.
    Batch batch{"Mark differences", {}};
    for (annot::NewComment& comment : difference_comments(*diff)) batch.edits.push_back(EditOp{AddComment{std::move(comment)}});
    // With nothing to mark, apply is not called, so the document gains no undo step and is not
    // marked as changed.
    if (batch.edits.empty()) return 0;
    // Counted before the batch is moved into the edit.
    const std::size_t count = batch.edits.size();
    if (auto applied = session.apply(b, EditOp{std::move(batch)}); !applied) return std::unexpected(applied.error());
    return count;
}

Result<cos::SharedBytes> compare_report(const Session& session, DocId a, DocId b) {
    auto diff = compare_text(session, a, b);
    if (!diff) return std::unexpected(diff.error());
    // The lookups need no null test: compare_text has already failed if either id is unknown.
    const std::string text = compare::report_text(*diff, session.find(a)->name(), session.find(b)->name());
    auto document = create::from_text("Compare Report", text, 612, 792, 11);
    if (!document) return std::unexpected(Error::create(std::move(document.error())));
    return write_new_document(session.hooks.clock, *document);
}

}  // namespace qw::engine
