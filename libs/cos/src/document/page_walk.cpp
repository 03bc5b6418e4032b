#include "quirewell/cos/page_walk.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "quirewell/cos/object_set.hpp"

namespace qw::cos {
namespace {

struct WorkItem {
    ObjectId id;
    std::shared_ptr<const InheritedAttributes> inherited;  // shared by siblings; copied only when a node adds to it
    ObjectId parent;                                        // the node whose /Kids named it
    // Set on the item that closes an inner node once its kids are done: pages listed before it.
    std::optional<std::size_t> closes_after;
    std::optional<std::int64_t> stated_count;
};

constexpr std::size_t kMaxTreeWarnings = 16;  // damage lines one walk adds to the document's warnings

// What a walk found wrong, told to the document once per distinct line.
class TreeDamage {
public:
    explicit TreeDamage(const Document& document) : document_(document) {}
    TreeDamage(const TreeDamage&) = delete;
    TreeDamage& operator=(const TreeDamage&) = delete;
    ~TreeDamage() {
        if (dropped_ > 0)
            note(fmt::format("the page tree has {} more loops or miscounts like those above", dropped_), true);
    }
    void reached_again(ObjectId id, ObjectId from) {
        note(fmt::format("page tree loop: object {} is reached again from object {}; that branch was skipped",
                         to_string(id), to_string(from)));
    }
    void miscounted(ObjectId id, std::int64_t stated, std::size_t found) {
        note(fmt::format("page tree node {} gives /Count {} but holds {} pages; the pages found are used",
                         to_string(id), stated, found));
    }

private:
    void note(std::string line, bool last = false) {
        if (!last && noted_ >= kMaxTreeWarnings) {
            ++dropped_;
            return;
        }
        ++noted_;
        try {
            document_.note_damage(std::move(line));
        } catch (...) {
        }
    }
    const Document& document_;
    std::size_t noted_ = 0;
    std::size_t dropped_ = 0;
};

// Objects are found by number alone, so two references differing only in generation name one node.
ObjectId by_number(ObjectId id) { return {id.number, 0}; }

// What the walk takes for a page rather than a node of the tree.
bool is_leaf(const Dictionary& dict) {
    const Object* type = dict.get("Type");
    const bool is_pages = type && type->is_name("Pages");
    const bool is_page = type && type->is_name("Page");
    const Object* kids = dict.get("Kids");
    return !is_pages && !(kids && !is_page);
}

bool same_reference(const Object* value, ObjectId id) {
    const ObjectId* ref = value ? value->as_reference() : nullptr;
    return ref && *ref == id;
}

// Records the tree as the walk finds it and tells what differs from the stored objects.
class TreeRecorder : public PageTreeVisitor {
public:
    explicit TreeRecorder(const Document& document) : document_(document) {}

    void page(ObjectId id, ObjectId parent, ObjectRef object, std::shared_ptr<const InheritedAttributes>) override {
        if (open_.empty()) return;  // the catalog names a page as its tree: nothing to mend
        nodes_[open_.back()].kids.push_back(id);
        if (!same_reference(object->dict()->get("Parent"), parent)) fix_parent(id, parent);
    }
    void enter_node(ObjectId id, ObjectId parent, const ObjectRef& object) override {
        if (!open_.empty()) nodes_[open_.back()].kids.push_back(id);
        nodes_.push_back({id, open_.empty() ? std::nullopt : std::optional(parent), object, {}, 0});
        open_.push_back(nodes_.size() - 1);
    }
    void leave_node(ObjectId, std::size_t pages) override {
        nodes_[open_.back()].pages = pages;
        open_.pop_back();
    }

    std::vector<std::pair<ObjectId, Object>> repairs() {
        for (Node& node : nodes_) {
            const Dictionary& dict = *node.object->dict();
            const bool kids_kept = same_kids(dict, node.kids);
            const std::optional<std::int64_t> count = dict.get_integer("Count");
            const bool count_kept = count && *count == static_cast<std::int64_t>(node.pages);
            const bool parent_kept = node.parent ? same_reference(dict.get("Parent"), *node.parent) : !dict.contains_key("Parent");
            if (kids_kept && count_kept && parent_kept) continue;
            Object copy = *node.object;
            Dictionary& changed = *copy.dict();
            if (!kids_kept) {
                Array kids;
                kids.reserve(node.kids.size());
                for (ObjectId kid : node.kids) kids.emplace_back(kid);
                replace(changed, "Kids", Object(std::move(kids)));
            }
            if (!count_kept) replace(changed, "Count", Object(static_cast<std::int64_t>(node.pages)));
            if (!parent_kept) {
                if (node.parent) replace(changed, "Parent", Object(*node.parent));
                else replace(changed, "Parent", std::nullopt);
            }
            out_.emplace_back(node.id, std::move(copy));
        }
        return std::move(out_);
    }

private:
    struct Node {
        ObjectId id;
        std::optional<ObjectId> parent;  // none for the root
        ObjectRef object;
        std::vector<ObjectId> kids;  // as the walk took them
        std::size_t pages = 0;
    };

    bool same_kids(const Dictionary& dict, const std::vector<ObjectId>& kids) const {
        const Resolved holder = document_.lookup(dict.get("Kids"));
        const Array* array = holder->as_array();
        if (!array || array->size() != kids.size()) return false;
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (!same_reference(&(*array)[i], kids[i])) return false;
        return true;
    }
    // Every entry of `key` goes, so that readers taking the first or the last agree.
    static void replace(Dictionary& dict, std::string_view key, std::optional<Object> value) {
        while (dict.remove(key)) {
        }
        if (value) dict.set(key, std::move(*value));
    }
    // The page whole: the walk may have been given only the entries it reads.
    void fix_parent(ObjectId id, ObjectId parent) {
        Object copy = *document_.get(id);
        if (!copy.dict()) return;
        replace(*copy.dict(), "Parent", Object(parent));
        out_.emplace_back(id, std::move(copy));
    }

    const Document& document_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> open_;  // nodes entered and not yet left, innermost last
    std::vector<std::pair<ObjectId, Object>> out_;
};

}  // namespace

void walk_page_tree(const Document& document, const std::function<ObjectRef(ObjectId)>& fetch, PageTreeVisitor& visitor) {
    auto root_id = document.root_ref();
    if (!root_id) return;
    ObjectRef root = document.get(*root_id);
    const Dictionary* catalog = root->dict();
    if (!catalog) return;
    auto pages_id = catalog->get_reference("Pages");
    if (!pages_id) return;

    TreeDamage damage(document);
    std::vector<WorkItem> stack;
    stack.push_back({*pages_id, std::make_shared<const InheritedAttributes>(), *root_id, std::nullopt, std::nullopt});
    ObjectIdSet visited;
    // The catalog is never a page, even when a node lists it among its kids: an edit of that page
    // would change the catalog, and a catalog with a /Parent is no catalog to the next reader.
    const std::size_t catalog_listed = by_number(*pages_id) != by_number(*root_id) ? 1 : 0;
    if (catalog_listed) visited.insert(by_number(*root_id));
    std::size_t examined = 0;
    std::size_t listed = 0;
    while (!stack.empty()) {
        WorkItem item = std::move(stack.back());
        stack.pop_back();
        if (item.closes_after) {
            const std::size_t found = listed - *item.closes_after;
            if (item.stated_count && (*item.stated_count < 0 || static_cast<std::uint64_t>(*item.stated_count) != found))
                damage.miscounted(item.id, *item.stated_count, found);
            visitor.leave_node(item.id, found);
            continue;
        }
        if (!visited.insert(by_number(item.id))) {
            damage.reached_again(item.id, item.parent);
            continue;
        }
        if (visited.size() > kMaxTreeNodes + catalog_listed) continue;
        ObjectRef node = fetch(item.id);
        const Dictionary* dict = node->dict();
        if (!dict) continue;

        const Object* kids = dict->get("Kids");
        if (is_leaf(*dict)) {
            ++listed;
            visitor.page(item.id, item.parent, std::move(node), std::move(item.inherited));
            continue;
        }
        visitor.enter_node(item.id, item.parent, node);
        std::optional<std::int64_t> stated;
        if (const Object* count = dict->get("Count"))
            if (const std::int64_t* value = count->as_integer()) stated = *value;
        stack.push_back({item.id, nullptr, item.parent, listed, stated});
        if (!kids) continue;
        const Resolved holder = document.lookup(*kids);
        const Array* array = holder->as_array();
        if (!array) continue;

        // What this node sets is shared with its kids; the values stay inside the node's object.
        std::shared_ptr<const InheritedAttributes> attributes = std::move(item.inherited);
        std::shared_ptr<InheritedAttributes> changed;
        for (std::size_t i = 0; i < kInheritedKeys.size(); ++i) {
            const Object* value = dict->get(kInheritedKeys[i]);
            if (!value) continue;
            if (!changed) changed = std::make_shared<InheritedAttributes>(*attributes);
            (*changed)[i] = {std::shared_ptr<const Object>(node, value), item.id};
        }
        if (changed) attributes = std::move(changed);

        for (auto it = array->rbegin(); it != array->rend() && examined < kMaxKidReferences; ++it, ++examined) {
            const ObjectId* kid = it->as_reference();
            if (!kid) continue;
            // A kid already visited would be dropped when taken, so it is not queued.
            if (visited.contains(by_number(*kid))) damage.reached_again(*kid, item.id);
            else stack.push_back({*kid, attributes, item.id, std::nullopt, std::nullopt});
        }
    }
}

std::vector<std::pair<ObjectId, Object>> page_tree_repairs(const Document& document) {
    // The pages of a document kept packed are read for the entries the walk reads alone: a
    // combined document's pages are thousands of objects, each listing its links. (A document
    // read from a file is written from what get() caches here.)
    static constexpr std::array<std::string_view, 4> kTreeKeys{"Type", "Kids", "Count", "Parent"};
    const auto fetch = [&](ObjectId id) -> ObjectRef {
        if (document.keeps_objects_packed())
            if (ObjectRef entries = document.get_keys(id.number, kTreeKeys); entries->dict() && is_leaf(*entries->dict()))
                return entries;
        return document.get(id);
    };
    TreeRecorder recorder(document);
    walk_page_tree(document, fetch, recorder);
    return recorder.repairs();
}

}  // namespace qw::cos
