/*
 * Places redaction marks, applies or clears them, and counts or removes hidden information in a
 * document. Marking and removing are separate steps: redact_mark adds marks as comments, and
 * redact_apply or redact_clear then acts on the marks pending in the document. The changes go
 * through server.apply_edit, whose summary is extended with counts in most handlers. Those counts
 * come from looking the document up again after the edit and comparing it with a figure taken
 * before, so the order of lookup, edit and second lookup matters.
 */
#include "quirewell/automation/redact_tools.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "quirewell/automation/arguments.hpp"
#include "quirewell/automation/page_text.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/redact/patterns.hpp"
#include "quirewell/redact/sanitize.hpp"

namespace qw::automation::redact {

namespace {

namespace lib = ::qw::redact;

// Outlines each pending mark; the colour that fills it is a separate setting, black unless the
// caller passes fill.
constexpr annot::Rgb kMarkOutline{0.89, 0.13, 0.13};
constexpr annot::Rgb kOverlayColour{1, 0, 0};
constexpr std::string_view kDefaultAuthor = "Quirewell";

// One mark to be made: a zero-based page and the quads it covers. Several quads still make a
// single mark.
struct MarkRequest {
    std::size_t page = 0;
    std::vector<annot::Quad> quads;
};

// Converts a rectangle in view coordinates to a page quad, taking the page's visible box, size and
// rotation into account.
annot::Quad rect_quad(const ViewBox& view, const render::Rect& rect) {
    return render::view_rect_to_quad({view.x0, view.y0, view.x1, view.y1}, view.width, view.height, view.rotation,
                                     rect);
}

// The whole visible box, corners ordered (a NaN coordinate yields the other one).
annot::Quad page_quad(const ViewBox& view) {
    const double left = std::fmin(view.x0, view.x1), right = std::fmax(view.x0, view.x1);
    const double bottom = std::fmin(view.y0, view.y1), top = std::fmax(view.y0, view.y1);
    // Corners run top left, top right, bottom left, bottom right. A box from (0, 0) to (612, 792)
    // gives 0, 792, 612, 792, 0, 0, 612, 0.
    return {left, top, right, top, left, bottom, right, bottom};
}

// Searches the listed pages for literal text or a named pattern and makes one request per match. A
// match that yields two rectangles, as text broken over lines may, becomes one request with two
// quads.
Result<std::vector<MarkRequest>> text_requests(Server& server, engine::DocId id, const json& args,
                                               const std::vector<std::size_t>& pages) {
    auto find = opt_str(args, "find");
    if (!find) return std::unexpected(std::move(find.error()));
    std::optional<lib::patterns::Finder> finder;
    // The finder is set only when find is absent, and its presence later decides which search
    // runs. redact_mark has already made sure that just one of find and pattern was passed.
    if (!*find) {
        auto pattern = opt_str(args, "pattern");
        if (!pattern) return std::unexpected(std::move(pattern.error()));
        const auto kind = lib::patterns::kind_from_name(pattern->value_or(""));
        if (!kind)
            return std::unexpected(
                ToolError::invalid(fmt::format("unknown pattern {}", cos::quoted(pattern->value_or("")))));
        finder = lib::patterns::finder(*kind);
    }
    auto texts = extract_page_texts(server, id, pages);
    if (!texts) return std::unexpected(std::move(texts.error()));
    const engine::OpenDocument* document = server.session.find(id);
    if (!document) return std::unexpected(ToolError::failed("no such document"));

    std::vector<MarkRequest> out;
    // texts and pages run in parallel, entry i of one belonging to entry i of the other; the
    // double bound keeps both indexes in range if their lengths differ.
    for (std::size_t i = 0; i < texts->size() && i < pages.size(); ++i) {
        const render::PageText& text = *(*texts)[i];
        const ViewBox view = view_box(*document, pages[i]);
        const std::vector<render::CharRange> ranges =
            finder ? lib::find_pattern(text, *finder) : text.find(**find, false, false);
        for (const render::CharRange& range : ranges) {
            MarkRequest request{pages[i], {}};
            for (const render::Rect& rect : text.range_rects(range.start, range.end))
                request.quads.push_back(rect_quad(view, rect));
            // A match without rectangles has nothing to cover, so it makes no mark and does not
            // count as found.
            if (!request.quads.empty()) out.push_back(std::move(request));
        }
    }
    if (out.empty()) return std::unexpected(ToolError::failed("nothing matched, so nothing was marked"));
    return out;
}

// One unknown key refuses the whole list, so a misspelt category never leads to a partial removal.
// Order and repeated keys are kept as given.
Result<std::vector<engine::HiddenCategory>> category_list(const json& args) {
    auto keys = arg_str_list(args, "categories");
    if (!keys) return std::unexpected(std::move(keys.error()));
    std::vector<engine::HiddenCategory> out;
    for (const std::string& key : *keys) {
        const auto category = lib::category_from_key(key);
        if (!category)
            return std::unexpected(
                ToolError::invalid(fmt::format("unknown category {} (see doc_hidden_info)", cos::quoted(key))));
        out.push_back(*category);
    }
    // An empty list is an error and does not mean everything; leaving categories out is what
    // selects the full Sanitize edit in doc_remove_hidden.
    if (out.empty()) return std::unexpected(ToolError::invalid("categories is empty"));
    return out;
}

// Adds up the item counts, not the number of categories: counts of 3 and 2 give 5. A document
// without edit_state counts as 0.
std::uint64_t inventory_total(const engine::OpenDocument& document) {
    if (!document.edit_state) return 0;
    std::uint64_t total = 0;
    for (const lib::HiddenItem& item : lib::hidden_inventory(document.edit_state->document)) total += item.count;
    return total;
}

}  // namespace

Result<json> redact_mark(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id;

    // Zero-based pages for whole_pages, find and pattern, by default the entire document; three
    // pages give 0, 1, 2. A rect takes its page from page_arg instead.
    std::vector<std::size_t> pages;
    if (find_arg(args, "pages")) {
        auto listed = server.pages_arg(args);
        if (!listed) return std::unexpected(std::move(listed.error()));
        pages = std::move(*listed);
    } else {
        pages.resize((*doc)->report.pages.size());
        std::iota(pages.begin(), pages.end(), std::size_t{0});
    }

    auto overlay = opt_text(args, "overlay");
    if (!overlay) return std::unexpected(std::move(overlay.error()));
    auto author = opt_text(args, "author");
    if (!author) return std::unexpected(std::move(author.error()));
    auto fill = opt_colour(args, "fill");
    if (!fill) return std::unexpected(std::move(fill.error()));
    auto whole_pages = opt_bool(args, "whole_pages");
    if (!whole_pages) return std::unexpected(std::move(whole_pages.error()));

    const bool by_rect = find_arg(args, "rect") != nullptr;
    const bool by_text = find_arg(args, "find") != nullptr || find_arg(args, "pattern") != nullptr;
    const bool by_pages = whole_pages->value_or(false);
    // rect, find and pattern count by being present, whole_pages only when true. So find with
    // whole_pages false gives 1 and passes, while find with whole_pages true gives 2 and is
    // refused.
    const int targets = int(by_rect) + int(find_arg(args, "find") != nullptr) +
                        int(find_arg(args, "pattern") != nullptr) + int(by_pages);
    if (targets != 1)
        return std::unexpected(
            ToolError::invalid("pass exactly one of rect (with page), find, pattern or whole_pages: true"));

    std::vector<MarkRequest> requests;
    if (by_rect) {
        auto page = server.page_arg(args);
        if (!page) return std::unexpected(std::move(page.error()));
        // The dereference relies on by_rect, which is true only when find_arg returned a value for
        // rect.
        const std::vector<double> numbers = number_list(*find_arg(args, "rect"));
        if (numbers.size() != 4) return std::unexpected(rect_error());
        auto current = server.document(args);
        if (!current) return std::unexpected(std::move(current.error()));
        const render::Rect rect{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                                static_cast<float>(numbers[2]), static_cast<float>(numbers[3])};
        requests.push_back({*page, {rect_quad(view_box(**current, *page), rect)}});
    } else if (by_pages) {
        for (std::size_t page : pages) requests.push_back({page, {page_quad(view_box(**doc, page))}});
    } else if (by_text) {
        auto found = text_requests(server, id, args, pages);
        if (!found) return std::unexpected(std::move(found.error()));
        requests = std::move(*found);
    }

    std::vector<engine::EditOp> edits;
    std::set<std::size_t> marked_pages;
    // Builds one AddComment edit per request. The quads are moved out, so requests must not be
    // read after this loop.
    for (MarkRequest& request : requests) {
        // A set of one-based numbers, so the answer lists each page once and in ascending order,
        // however many marks it received.
        marked_pages.insert(request.page + 1);
        annot::RedactionMark mark;
        mark.font_size = 0;
        mark.overlay_color = kOverlayColour;
        mark.alignment = 1;
        mark.font = annot::OverlayFont::Helv;
        mark.repeat = false;
        mark.quads = std::move(request.quads);
        mark.overlay_text = overlay->value_or("");
        annot::NewComment comment;
        comment.fill = fill->value_or(annot::Rgb{0, 0, 0});
        comment.color = kMarkOutline;
        comment.opacity = 1;
        comment.width = 1;
        comment.author = author->value_or(std::string(kDefaultAuthor));
        comment.kind = std::move(mark);
        comment.page = request.page;
        edits.push_back(engine::AddComment{std::move(comment)});
    }
    // Counted before edits is moved into the batch. Matches on zero-based pages 0, 0 and 3 report
    // marked 3 and pages_marked 1 and 4.
    const std::size_t marked = edits.size();
    // A single mark is sent as a plain edit; otherwise the marks travel in one batch, so a single
    // apply_edit call covers them all.
    engine::EditOp edit = edits.size() == 1 ? std::move(edits.front())
                                            : engine::EditOp(engine::Batch{"Mark for redaction", std::move(edits)});
    auto summary = server.apply_edit(args, std::move(edit));
    if (!summary) return summary;

    // Looked up again so that marks_pending is read after the edit; it also includes marks that
    // were there before this call.
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    (*summary)["marked"] = marked;
    (*summary)["pages_marked"] = json(std::vector<std::size_t>(marked_pages.begin(), marked_pages.end()));
    (*summary)["marks_pending"] = (*after)->redaction_mark_count();
    return summary;
}

Result<json> redact_apply(Server& server, const json& args) {
    // Used only to learn whether pages was given and can be read; the indices themselves come from
    // pages_arg. Without it, the edit receives an empty optional instead of a page list.
    auto listed = opt_int_list(args, "pages");
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::optional<engine::PageList> pages;
    if (*listed) {
        auto indices = server.pages_arg(args);
        if (!indices) return std::unexpected(std::move(indices.error()));
        pages = std::move(*indices);
    }
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Must be read before the edit, since it is the figure from which applied is worked out.
    const std::size_t before = (*doc)->redaction_mark_count();
    if (before == 0)
        return std::unexpected(ToolError::failed("there are no redaction marks to apply (see redact_mark)"));

    auto summary = server.apply_edit(args, engine::ApplyRedactions{std::move(pages)});
    if (!summary) return summary;
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    // With 5 marks before and 2 pending, applied is 3. The comparison guards the unsigned
    // subtraction, which would wrap if more marks were pending than before.
    const std::size_t pending = (*after)->redaction_mark_count();
    (*summary)["applied"] = before >= pending ? before - pending : 0;
    (*summary)["marks_pending"] = pending;
    return summary;
}

Result<json> redact_clear(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Refusing here means no edit is applied when there is nothing to clear.
    if ((*doc)->redaction_mark_count() == 0) return std::unexpected(ToolError::failed("there are no redaction marks"));
    return server.apply_edit(args, engine::RemoveRedactionMarks{});
}

// Reports one entry per inventory item plus the sum of their counts. Without edit_state the list
// is empty and the total is 0.
Result<json> doc_hidden_info(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    json categories = json::array();
    if ((*doc)->edit_state) {
        for (const lib::HiddenItem& item : lib::hidden_inventory((*doc)->edit_state->document))
            categories.push_back({{"category", lib::category_key(item.category)},
                                  {"count", item.count},
                                  {"label", lib::category_label(item.category)}});
    }
    return json{{"categories", std::move(categories)}, {"total", inventory_total(**doc)}};
}

Result<json> doc_remove_hidden(Server& server, const json& args) {
    // Starts empty because the kind of edit depends on the arguments; both branches fill it, so
    // the later dereference always finds a value.
    std::optional<engine::EditOp> edit;
    if (find_arg(args, "categories")) {
        auto categories = category_list(args);
        if (!categories) return std::unexpected(std::move(categories.error()));
        edit.emplace(engine::RemoveHiddenInformation{std::move(*categories)});
    } else {
        edit.emplace(engine::Sanitize{});
    }
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Taken before apply_edit, as removed is the drop in this total.
    const std::uint64_t before = inventory_total(**doc);

    auto summary = server.apply_edit(args, std::move(*edit));
    if (!summary) return summary;
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    // A fall from 12 to 4 reports 8, and a total that did not fall reports 0 instead of wrapping.
    // If the document has no edit_state afterwards, the whole earlier total counts as removed.
    const std::uint64_t now = inventory_total(**after);
    (*summary)["removed"] = !(*after)->edit_state ? before : (before > now ? before - now : 0);
    return summary;
}

}  // namespace qw::automation::redact
