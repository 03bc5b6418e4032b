/*
 * Reads and edits a PDF document's bookmark tree, where the siblings of each level form a linked
 * list. Structural edits follow one route: a path of zero-based positions is resolved to an object
 * id, the level is read into a vector of ids, the vector is changed, and relink_children writes
 * the links back before recount_outline renews the counts. Renaming and retargeting touch single
 * entries, so they need neither step. Sets of visited ids are passed down through the walks so
 * that a looping list or tree ends them. Failures travel back as OutlineResult values, and
 * bookmark_parent creates the outline root when the first bookmark needs one.
 */
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/organize/dedupe.hpp"
#include "quirewell/organize/outline.hpp"

namespace qw::organize {
namespace {

// The sign of Count carries the open state: 3 means open, while -3, 0, a missing entry or a
// non-integer means closed.
bool is_open(const cos::Object* count) {
    if (!count) return false;
    const auto n = cos::integer_value(*count);
    return n && *n >= 1;
}

// A title made only of white space counts as empty, so "  " is refused like "".
bool blank(std::string_view title) { return cos::trim_white_space(title).empty(); }

// Starts with the parent already visited, so a child list that leads back to its own parent ends
// there.
std::vector<cos::ObjectId> children_of(const cos::Document& document, cos::ObjectId parent) {
    VisitedIds visited{parent};
    return outline_children(document, parent.number, visited);
}

// `container` keeps what `first` lies in.
std::vector<OutlineNode> outline_chain(const cos::Document& document, const cos::Object& first,
                                       const cos::Resolved& container, OutlineLimits limits, std::uint32_t depth,
                                       VisitedIds& visited) {
    // Recurses through First and loops through Next. Whatever was gathered before a limit, a
    // repeated reference or a non-dictionary item is returned, so damaged input gives a shorter
    // tree and not an error.
    std::vector<OutlineNode> out;
    // The top level has depth 0, so a depth limit of 2 still reads three levels.
    if (depth > limits.depth) return out;
    const cos::Object* current = &first;
    cos::Resolved holder = container;  // keeps what `current` lies in
    for (std::uint64_t index = 0; index < limits.siblings; ++index) {
        // Only references can be checked for repeats. Items written directly in their holder have
        // no id, and the depth and sibling limits bound those.
        if (const cos::ObjectId* ref = current->as_reference(); ref && !visited.insert(*ref).second) break;
        cos::Resolved item = document.lookup(*current, holder);
        const cos::Dictionary* dict = item->dict();
        if (!dict) break;
        OutlineNode node{item, {}};
        if (const cos::Object* child = dict->get("First"))
            node.children = outline_chain(document, *child, item, limits, depth + 1, visited);
        out.push_back(std::move(node));
        current = dict->get("Next");
        if (!current) break;
        // `current` now points into this item, so the item has to become the holder before the
        // loop variable goes out of scope; otherwise the pointer would lose the owner that this
        // loop keeps for it.
        holder = std::move(item);
    }
    return out;
}

}  // namespace

// An empty Resolved is passed as the container, so here the caller has to keep whatever `first`
// lies in alive during the call.
std::vector<OutlineNode> read_outline_tree(const cos::Document& document, const cos::Object& first,
                                           OutlineLimits limits) {
    VisitedIds visited;
    return outline_chain(document, first, cos::Resolved(), limits, 0, visited);
}

std::string to_string(const OutlineError& error) {
    switch (error.kind) {
        case OutlineError::Kind::NoBookmark:
            return fmt::format("there is no bookmark at [{}]", fmt::join(error.path, ", "));
        case OutlineError::Kind::MoveIntoItself: return "a bookmark cannot be moved inside itself";
        case OutlineError::Kind::EmptyTitle: return "the title must not be empty";
        case OutlineError::Kind::Organize: return to_string(error.organize);
        case OutlineError::Kind::Pdf: return cos::to_string(error.pdf);
    }
    // Reached only when the kind holds a value outside the cases above.
    return {};
}

// Gives nothing both when the catalog is missing and when it has no Outlines reference. Callers
// that read treat this as no bookmarks, while bookmark_parent takes it as the cue to create a
// root.
std::optional<cos::ObjectId> outline_root(const cos::Document& document) {
    const auto root = document.root_ref();
    if (!root) return std::nullopt;
    const cos::ObjectRef catalog = document.get(*root);
    const cos::Dictionary* dict = catalog->dict();
    if (!dict) return std::nullopt;
    return dict->get_reference("Outlines");
}

// Lists the direct children in order and adds each to `visited`, which callers may share between
// levels. The size limit therefore applies to the whole walk and not to one list.
std::vector<cos::ObjectId> outline_children(const cos::Document& document, std::uint32_t item, VisitedIds& visited) {
    std::vector<cos::ObjectId> out;
    const cos::ObjectRef holder = document.get(item);
    const cos::Dictionary* dict = holder->dict();
    std::optional<cos::ObjectId> current = dict ? dict->get_reference("First") : std::nullopt;
    while (current && visited.size() < kMaxOutlineItems) {
        // An id seen before, on this level or an earlier one in the same walk, ends the list here,
        // before it is added a second time.
        if (!visited.insert(*current).second) break;
        const cos::ObjectRef child = document.get(*current);
        const cos::Dictionary* child_dict = child->dict();
        if (!child_dict) break;
        out.push_back(*current);
        current = child_dict->get_reference("Next");
    }
    return out;
}

// Each position selects one child a level further down: {1, 0} is the first child of the second
// top-level bookmark. The empty path is an error here, since the root is not a bookmark.
OutlineResult<FoundBookmark> find_bookmark(const cos::Document& document, const BookmarkPath& path) {
    const auto root = outline_root(document);
    if (!root || path.empty()) return std::unexpected(OutlineError::no_bookmark(path));
    VisitedIds visited{*root};
    FoundBookmark found{*root, *root};
    for (std::size_t position : path) {
        const auto children = outline_children(document, found.item.number, visited);
        if (position >= children.size()) return std::unexpected(OutlineError::no_bookmark(path));
        // The right side is built before the assignment, so the item of the previous level becomes
        // the parent of the new one.
        found = {children[position], found.item};
    }
    return found;
}

// Unlike find_bookmark, accepts the empty path, which stands for the outline root. A missing root
// is created only in that case, because a longer path needs bookmarks that already exist.
OutlineResult<cos::ObjectId> bookmark_parent(cos::Document& document, const BookmarkPath& path) {
    if (!path.empty()) {
        auto found = find_bookmark(document, path);
        if (!found) return std::unexpected(found.error());
        return found->item;
    }
    if (auto root = outline_root(document)) return *root;
    const cos::ObjectId created =
        document.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Outlines")}}));
    const auto catalog_id = document.root_ref();
    if (!catalog_id) return std::unexpected(OutlineError::from(Error::no_page_tree()));
    auto stored =
        document.update_dictionary(*catalog_id, [&](cos::Dictionary& d) { d.set("Outlines", cos::Object(created)); });
    if (!stored) return std::unexpected(OutlineError::from_pdf(std::move(stored.error())));
    return created;
}

// Sets the entry, or removes it when `value` is empty. A write that would change nothing is
// skipped, so relinking or recounting a whole tree updates only the objects that differ.
OutlineResult<void> set_outline_entry(cos::Document& document, cos::ObjectId id, cos::BytesView key,
                                      const std::optional<cos::Object>& value) {
    {
        // The inner block ends before the update, so `old` never outlives the dictionary state it
        // points into.
        const cos::ObjectRef current = document.get(id);
        const cos::Dictionary* dict = current->dict();
        const cos::Object* old = dict ? dict->get(key) : nullptr;
        if (!value && !old) return {};
        if (value && old && objects_equal(*value, *old)) return {};
    }
    auto stored = document.update_dictionary(id, [&](cos::Dictionary& dict) {
        if (value)
            dict.set(key, *value);
        else
            dict.remove(key);
    });
    if (!stored) return std::unexpected(OutlineError::from_pdf(std::move(stored.error())));
    return {};
}

// Makes the stored links match `children` exactly: for [A, B], A gets Next B and no Prev, B gets
// Prev A and no Next, and the parent gets First A and Last B. The whole list must be passed,
// because items left out are no longer linked from their neighbours.
OutlineResult<void> relink_children(cos::Document& document, cos::ObjectId parent,
                                    const std::vector<cos::ObjectId>& children) {
    auto set = [&](cos::ObjectId id, cos::BytesView key, std::optional<cos::Object> value) {
        return set_outline_entry(document, id, key, value);
    };
    // front() and back() need at least one element, and a parent without children must not keep
    // links to former ones.
    if (children.empty()) {
        if (auto r = set(parent, "First", std::nullopt); !r) return r;
        return set(parent, "Last", std::nullopt);
    }
    for (std::size_t k = 0; k < children.size(); ++k) {
        const cos::ObjectId child = children[k];
        if (auto r = set(child, "Parent", cos::Object(parent)); !r) return r;
        if (auto r = set(child, "Prev", k == 0 ? std::nullopt : std::optional(cos::Object(children[k - 1]))); !r)
            return r;
        if (auto r = set(child, "Next", k + 1 == children.size() ? std::nullopt : std::optional(cos::Object(children[k + 1])));
            !r)
            return r;
    }
    if (auto r = set(parent, "First", cos::Object(children.front())); !r) return r;
    return set(parent, "Last", cos::Object(children.back()));
}

// Rewrites Count below and including `item`, children before parents, and returns the item's
// number of visible descendants as if it were open. An open A with two leaves plus a leaf B gives
// A Count 2 and the root (1 + 2) + 1 = 4; with A closed, A gets -2 and the root 2.
OutlineResult<std::int64_t> count_outline_items(cos::Document& document, cos::ObjectId item, bool is_root,
                                                VisitedIds& visited) {
    // An explicit stack in place of recursion: one frame per item on the current path.
    struct Frame {
        cos::ObjectId id;
        bool root;
        std::vector<cos::ObjectId> children;
        std::size_t next = 0;
        std::int64_t total = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({item, is_root, outline_children(document, item.number, visited)});
    std::int64_t finished = 0;
    while (true) {
        Frame& frame = stack.back();
        if (frame.next < frame.children.size()) {
            const cos::ObjectId child = frame.children[frame.next];
            stack.push_back({child, false, outline_children(document, child.number, visited)});
            // The push may have moved the stack's storage, so `frame` must not be used after it;
            // the next round fetches it again.
            continue;
        }
        if (frame.children.empty()) {
            if (auto r = set_outline_entry(document, frame.id, "Count", std::nullopt); !r) return std::unexpected(r.error());
            finished = 0;
        } else {
            // The root is written as a positive total. Other items keep the state their old Count
            // shows, so one with children but no Count becomes closed.
            bool open = frame.root;
            if (!open) {
                const cos::ObjectRef current = document.get(frame.id);
                open = current->dict() && is_open(current->dict()->get("Count"));
            }
            if (auto r = set_outline_entry(document, frame.id, "Count", cos::Object(open ? frame.total : -frame.total)); !r)
                return std::unexpected(r.error());
            finished = frame.total;
        }
        // The id is copied out because `frame` dies with the pop.
        const cos::ObjectId done = frame.id;
        stack.pop_back();
        if (stack.empty()) return finished;
        Frame& parent = stack.back();
        const cos::ObjectRef child = document.get(done);
        // The child's Count was rewritten when its frame finished, so its sign is current. A
        // closed child adds just itself, and a leaf has no Count and adds 1.
        parent.total += child->dict() && is_open(child->dict()->get("Count")) ? 1 + finished : 1;
        ++parent.next;
    }
}

OutlineResult<void> recount_outline(cos::Document& document) {
    const auto root = outline_root(document);
    if (!root) return {};
    VisitedIds visited{*root};
    auto counted = count_outline_items(document, *root, true, visited);
    if (!counted) return std::unexpected(counted.error());
    return {};
}

// `page` is zero-based. The three nulls after XYZ leave the position and zoom as the viewer has
// them.
OutlineResult<cos::Object> page_destination(const cos::Document& document, std::size_t page) {
    auto pages = collect_pages(document);
    if (!pages) return std::unexpected(OutlineError::from(pages.error()));
    if (page >= pages->size()) return std::unexpected(OutlineError::from(Error::no_such_page(page)));
    return cos::Object(cos::Array{cos::Object((*pages)[page].id), cos::Object::name("XYZ"), cos::Object(),
                                  cos::Object(), cos::Object()});
}

OutlineResult<BookmarkPath> add_bookmark(cos::Document& document, const BookmarkPath& parent_path,
                                         std::size_t position, std::string_view title, std::size_t page) {
    // Title and page are checked before anything is written, since bookmark_parent may already add
    // an outline root.
    if (blank(title)) return std::unexpected(OutlineError::empty_title());
    auto dest = page_destination(document, page);
    if (!dest) return std::unexpected(dest.error());
    auto parent = bookmark_parent(document, parent_path);
    if (!parent) return std::unexpected(parent.error());
    std::vector<cos::ObjectId> children = children_of(document, *parent);
    const cos::ObjectId item = document.add_object(cos::Object(cos::Dictionary{
        {"Title", cos::Object::string(cos::encode_text_string(title))}, {"Dest", std::move(*dest)}}));
    // A position past the end appends: 99 among two children becomes 2, and the returned path
    // carries this 2.
    const std::size_t at = std::min(position, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), item);
    if (auto r = relink_children(document, *parent, children); !r) return std::unexpected(r.error());
    if (!parent_path.empty()) {
        const cos::ObjectRef current = document.get(*parent);
        const auto count = current->dict() ? current->dict()->get_integer("Count") : std::nullopt;
        // The 1 only marks the parent as open so that the new bookmark shows; the recount keeps
        // the sign and replaces the number.
        if (!count || *count <= 0)
            if (auto r = set_outline_entry(document, *parent, "Count", cos::Object(1)); !r) return std::unexpected(r.error());
    }
    if (auto r = recount_outline(document); !r) return std::unexpected(r.error());
    BookmarkPath path = parent_path;
    path.push_back(at);
    return path;
}

OutlineResult<void> rename_bookmark(cos::Document& document, const BookmarkPath& path, std::string_view title) {
    if (blank(title)) return std::unexpected(OutlineError::empty_title());
    auto found = find_bookmark(document, path);
    if (!found) return std::unexpected(found.error());
    return set_outline_entry(document, found->item, "Title", cos::Object::string(cos::encode_text_string(title)));
}

// Unlinks the item together with everything below it. Its own entries stay as they are, since
// relinking touches just the remaining siblings and the parent.
OutlineResult<void> delete_bookmark(cos::Document& document, const BookmarkPath& path) {
    auto found = find_bookmark(document, path);
    if (!found) return std::unexpected(found.error());
    std::vector<cos::ObjectId> children = children_of(document, found->parent);
    std::erase(children, found->item);
    if (auto r = relink_children(document, found->parent, children); !r) return r;
    return recount_outline(document);
}

OutlineResult<BookmarkPath> move_bookmark(cos::Document& document, const BookmarkPath& path,
                                          const BookmarkPath& new_parent, std::size_t position) {
    // Refuses a target equal to the path or below it, such as {1} into {1, 0}. An empty path
    // matches too, which is why `path.end() - 1` and `path[k - 1]` are valid further down.
    if (new_parent.size() >= path.size() && std::equal(path.begin(), path.end(), new_parent.begin()))
        return std::unexpected(OutlineError::move_into_itself());
    auto found = find_bookmark(document, path);
    if (!found) return std::unexpected(found.error());
    std::vector<cos::ObjectId> old_children = children_of(document, found->parent);
    std::erase(old_children, found->item);
    if (auto r = relink_children(document, found->parent, old_children); !r) return std::unexpected(r.error());

    // Positions after the removed item move up by one at its level.
    BookmarkPath adjusted = new_parent;
    const std::size_t k = path.size();
    // Moving {0} under {2, 1} turns the target into {1, 1}, because removing item 0 shifted its
    // later siblings. The prefix must match, since other levels are not affected.
    if (adjusted.size() >= k && std::equal(path.begin(), path.end() - 1, adjusted.begin()) &&
        path[k - 1] < adjusted[k - 1])
        --adjusted[k - 1];
    auto parent = bookmark_parent(document, adjusted);
    if (!parent) return std::unexpected(parent.error());
    std::vector<cos::ObjectId> children = children_of(document, *parent);
    // `position` counts without the moved item: in [A, B, C], moving A to position 2 of the same
    // parent gives [B, C, A].
    const std::size_t at = std::min(position, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), found->item);
    if (auto r = relink_children(document, *parent, children); !r) return std::unexpected(r.error());
    if (auto r = recount_outline(document); !r) return std::unexpected(r.error());
    adjusted.push_back(at);
    return adjusted;
}

OutlineResult<void> set_bookmark_destination(cos::Document& document, const BookmarkPath& path, std::size_t page) {
    auto dest = page_destination(document, page);
    if (!dest) return std::unexpected(dest.error());
    auto found = find_bookmark(document, path);
    if (!found) return std::unexpected(found.error());
    if (auto r = set_outline_entry(document, found->item, "Dest", std::move(*dest)); !r) return r;
    // An action left in A would be a second target beside the new Dest.
    return set_outline_entry(document, found->item, "A", std::nullopt);
}

}  // namespace qw::organize
