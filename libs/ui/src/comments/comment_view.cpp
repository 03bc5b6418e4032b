/*
 * Builds the Comments panel's rows from a report's annotations and caches them in the tab's
 * PanelState. listed_view compares the stored inputs with the current ones and calls
 * make_listed_view when one differs. The rows and the reply index refer to comments inside the
 * same ListedView, so they live and die together.
 */
#include "comments/comment_view.hpp"

#include "quirewell/engine/session.hpp"

namespace qw::ui::comments_panel {

// The members initialise in declaration order, so `list` must stay declared before `replies`,
// which is built from it.
ListedView::ListedView(std::vector<Comment> comments) : list(std::move(comments)), replies(list) {}

std::size_t ListedView::top_level_on(std::uint64_t page) const {
    const auto found = top_level_per_page.find(page);
    return found == top_level_per_page.end() ? 0 : found->second;
}

namespace {

// The list of the annotations that pass the query and the filter, sorted, with its group headers.
std::shared_ptr<ListedView> make_listed_view(std::span<const render::AnnotationInfo> annotations,
                                             std::optional<std::string_view> query, const CommentFilter& filter,
                                             SortKey sort) {
    auto out = std::make_shared<ListedView>(comment_list(annotations));
    if (query) out->query = std::string(*query);
    out->filter = filter;
    out->sort = sort;
    // Counted before the filter runs, so page headers show a page's full number of comments even
    // when some are hidden.
    for (const Comment& c : out->list)
        if (!c.in_reply_to) ++out->top_level_per_page[c.page];
    std::vector<const Comment*> listed = visible_comments(out->list, query, filter, out->replies);
    sort_comments(listed, sort);
    out->rows.reserve(listed.size());
    std::optional<std::uint64_t> last_page;
    std::optional<std::string> last_header;
    for (const Comment* c : listed) {
        ListedRow row{c, false, {}};
        if (sort == SortKey::Page) {
            // last_page starts empty, so the first row always starts a group.
            row.starts_group = c->page != last_page;
            last_page = c->page;
        } else if (std::optional<std::string> text = group_text(sort, *c); text && text != last_header) {
            row.starts_group = true;
            row.group = *text;
            last_header = std::move(text);
        }
        out->rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace

const ListedView& listed_view(const engine::OpenDocument& doc, DocView& view) {
    const std::vector<render::AnnotationInfo>& annotations = doc.report().annotations;
    const std::optional<std::string_view> query = effective_query(view.comment_search);
    PanelState& s = view.comments;
    const ListedView* cached = s.listed.get();
    // The address and size of the annotations catch a replaced report even when the change counter
    // is the same.
    const bool current = cached && cached->doc == doc.id() && cached->change_counter == doc.change_counter() &&
                         cached->source == annotations.data() && cached->source_size == annotations.size() &&
                         cached->query == query && cached->filter == s.filter && cached->sort == s.sort;
    if (!current) {
        std::shared_ptr<ListedView> fresh = make_listed_view(annotations, query, s.filter, s.sort);
        fresh->doc = doc.id();
        fresh->change_counter = doc.change_counter();
        fresh->source = annotations.data();
        fresh->source_size = annotations.size();
        s.listed = std::move(fresh);
    }
    // The reference lasts until the next rebuild replaces the cached list, so don't keep it, or
    // pointers from its rows, between frames.
    return *s.listed;
}

}  // namespace qw::ui::comments_panel
