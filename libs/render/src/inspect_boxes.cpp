// The page boxes as the object layer reads them: the page tree read ahead, attributes inherited up
// /Parent, and the check that the tree's counts let the interpreter find the same pages.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inspect_pages.hpp"
#include "quirewell/cos/object_set.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/render/pool.hpp"

namespace qw::render {

namespace {

constexpr std::size_t kMaxParentChain = 64;  // deeper /Parent chains are left to the interpreter

// The value, resolved, with at least the entries the tree reader reads; a reference to a
// reference is followed the ordinary way. What the reader holds is taken without a hold of its own:
// threads walking the same nodes would otherwise all write to their counts.
const cos::Object& read_node(const detail::TreeReader& tree, const cos::Object& value, cos::ObjectRef& keep_object,
                             cos::Resolved& keep) {
    if (auto r = value.as_reference()) {
        if (const cos::Object* held = tree.held(r->number); held && !held->is_reference()) return *held;
        keep_object = tree.get(r->number);
        if (!keep_object->is_reference()) return *keep_object;
    }
    keep = tree.document().lookup(value);
    return *keep;
}

// The attributes a page's boxes come from.
constexpr std::array<std::string_view, 3> kBoxKeys{"MediaBox", "CropBox", "Rotate"};

// Values found up a /Parent chain, with what keeps them alive.
struct Inherited {
    std::array<const cos::Object*, kBoxKeys.size()> values{};  // resolved; null where no node has the key
    std::array<cos::ObjectRef, kBoxKeys.size()> nodes;          // the node each is a direct value of
    std::array<cos::Resolved, kBoxKeys.size()> resolved;
};

// The first value of each key not yet in `out`, from `node` (kept alive by `held`; none for the
// page, which its caller keeps) up its /Parent chain, resolved, as the interpreter looks attributes
// up; false when the chain is cyclic (`seen` holds the parents met before `node`) or longer than
// `nodes` nodes before every key is found, or a value found is null.
bool inherit_up(const detail::TreeReader& tree, const cos::Dictionary* node, cos::ObjectRef held,
                std::array<cos::ObjectId, kMaxParentChain>& seen, std::size_t seen_count, std::size_t nodes,
                Inherited& out) {
    const cos::Document& doc = tree.document();
    std::size_t pending = static_cast<std::size_t>(std::count(out.values.begin(), out.values.end(), nullptr));
    for (std::size_t depth = 0; node && depth < nodes; ++depth) {
        for (std::size_t k = 0; k < kBoxKeys.size(); ++k) {
            if (out.values[k]) continue;
            const cos::Object* v = node->get(kBoxKeys[k]);
            if (!v) continue;
            out.resolved[k] = doc.lookup(*v);
            if (out.resolved[k]->is_null()) return false;
            out.values[k] = &*out.resolved[k];
            out.nodes[k] = held;
            --pending;
        }
        if (pending == 0) return true;
        const cos::Object* parent = node->get("Parent");
        if (!parent) return true;
        if (auto r = parent->as_reference()) {
            if (std::find(seen.begin(), seen.begin() + seen_count, *r) != seen.begin() + seen_count) return false;
            if (seen_count == seen.size()) return false;  // never reached: the nodes run out first
            seen[seen_count++] = *r;
        }
        cos::ObjectRef next_object;
        cos::Resolved next;
        node = read_node(tree, *parent, next_object, next).dict();
        held = next_object ? std::move(next_object) : next.keep();
    }
    return !node;
}

// The first value of each key on the page or up its /Parent chain, as inherit_up finds them.
bool inheritable(const detail::TreeReader& tree, const cos::Dictionary& page, Inherited& out) {
    std::array<cos::ObjectId, kMaxParentChain> seen;
    return inherit_up(tree, &page, nullptr, seen, 0, kMaxParentChain, out);
}

// What the pages below each parent inherit from it and up, found once for all of them: once a page
// has given what it holds itself, the rest comes from the walk up from its /Parent alone (that
// parent met first, one node fewer to go), the same for every page with that parent and those keys
// still to find.
class InheritedFromParents {
public:
    explicit InheritedFromParents(const detail::TreeReader& tree) : tree_(tree) {}

    // inheritable() of the page: `own`, or null for false.
    const Inherited* find(const cos::Dictionary& page, Inherited& own) {
        const cos::Document& doc = tree_.document();
        unsigned pending = 0;  // a bit for each key still to find
        for (std::size_t k = 0; k < kBoxKeys.size(); ++k) {
            const cos::Object* v = page.get(kBoxKeys[k]);
            if (!v) {
                pending |= 1u << k;
                continue;
            }
            own.resolved[k] = doc.lookup(*v);
            if (own.resolved[k]->is_null()) return nullptr;
            own.values[k] = &*own.resolved[k];
        }
        if (pending == 0) return &own;
        const cos::Object* parent = page.get("Parent");
        if (!parent) return &own;
        cos::ObjectRef next_object;
        cos::Resolved next;
        const cos::ObjectId* r = parent->as_reference();
        if (!r) {
            std::array<cos::ObjectId, kMaxParentChain> seen;
            const cos::Dictionary* node = read_node(tree_, *parent, next_object, next).dict();
            return inherit_up(tree_, node, next_object ? std::move(next_object) : next.keep(), seen, 0,
                              kMaxParentChain - 1, own)
                       ? &own
                       : nullptr;
        }
        auto [at, added] = parents_.try_emplace(Key{*r, pending});
        Found& found = at->second;
        if (added) {
            // The keys the page holds are marked found, so that the walk looks for the others alone.
            for (std::size_t k = 0; k < kBoxKeys.size(); ++k)
                if (!(pending & (1u << k))) found.values.values[k] = &kHeld;
            const cos::Dictionary* node = read_node(tree_, *parent, next_object, next).dict();
            std::array<cos::ObjectId, kMaxParentChain> seen;
            seen[0] = *r;
            found.ok = inherit_up(tree_, node, next_object ? std::move(next_object) : next.keep(), seen, 1,
                                  kMaxParentChain - 1, found.values);
        }
        if (!found.ok) return nullptr;
        for (std::size_t k = 0; k < kBoxKeys.size(); ++k) {
            if (!(pending & (1u << k))) continue;
            own.values[k] = found.values.values[k];
            own.nodes[k] = found.values.nodes[k];
            own.resolved[k] = found.values.resolved[k];
        }
        return &own;
    }

private:
    struct Key {
        cos::ObjectId parent;
        unsigned pending;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept { return cos::ObjectIdHash{}(key.parent) * 8 + key.pending; }
    };
    struct Found {
        bool ok = false;
        Inherited values;
    };
    static inline const cos::Object kHeld{};  // marks a key the page holds
    const detail::TreeReader& tree_;
    std::unordered_map<Key, Found, KeyHash> parents_;
};

// A box array as the interpreter reads it (pagetree::read_page_box); zeros for a value that is no array.
std::array<double, 4> box_value(const cos::Document& doc, const cos::Object* value) {
    const pagetree::Rect r = pagetree::read_page_box(doc, value).value_or(pagetree::Rect{});
    return {r.x0, r.y0, r.x1, r.y1};
}

// Whether every inner node of the page tree states the number of pages below it: the interpreter
// finds a page by index through these counts, so only then do both layers list the same pages.
std::optional<std::uint64_t> counted_pages(const detail::TreeReader& tree, const cos::Object& node_ref,
                                           cos::ObjectIdSet& seen, std::size_t depth) {
    if (depth > kMaxParentChain) return std::nullopt;
    if (auto r = node_ref.as_reference(); r && !seen.insert(*r)) return std::nullopt;
    const cos::Document& doc = tree.document();
    cos::ObjectRef keep_node;
    cos::Resolved keep;
    const cos::Dictionary* node = read_node(tree, node_ref, keep_node, keep).dict();
    if (!node) return std::nullopt;
    const cos::Resolved keep_kids = doc.lookup(node->get("Kids"));
    const cos::Array* kids = keep_kids->as_array();
    const cos::Resolved keep_type = doc.lookup(node->get("Type"));
    const cos::Name* type_name = keep_type->as_name();
    if (type_name && type_name->bytes == "Pages" && !kids) return std::nullopt;  // an odd node: ask the interpreter
    if (!kids || (type_name && type_name->bytes == "Page")) return 1;
    std::uint64_t total = 0;
    for (const cos::Object& kid : *kids) {
        auto n = counted_pages(tree, kid, seen, depth + 1);
        if (!n) return std::nullopt;
        total += *n;
    }
    const cos::Object* count = node->get("Count");
    const std::int64_t* stated = count ? count->as_integer() : nullptr;
    if (!stated || *stated < 0 || static_cast<std::uint64_t>(*stated) != total) return std::nullopt;
    return total;
}

// A thread reads at least this many objects of a level: below it, starting threads and their
// allocation arenas costs more than the parsing they share, the more so on a busy machine.
constexpr std::size_t kObjectsPerReader = 256;
constexpr std::size_t kMaxReaders = 8;            // threads that read page-tree objects ahead of the walks
constexpr std::size_t kObjectsPerRun = 128;       // objects a reader takes at a time
// Read inside another parallel call, whose threads are started and whose caller joins once its own
// share is done: a level this long is read by two threads, a run this long at a time.
constexpr std::size_t kObjectsForTwoInCall = 64;
constexpr std::size_t kObjectsPerRunInCall = 16;
constexpr std::size_t kMaxTreeLevels = 64;        // deeper levels are read when the walks reach them
constexpr std::size_t kPagesPerBoxReader = 512;   // pages a thread works out the boxes of, at least
constexpr std::size_t kPagesPerBoxRun = 256;      // pages it takes at a time

}  // namespace

detail::TreeReader::TreeReader(const cos::Document& document, std::span<const std::string_view> keys)
    : document_(document), keys_(keys) {}

const cos::ObjectRef* detail::TreeReader::read_ahead_ref(std::uint32_t number) const {
    auto it = std::lower_bound(read_.begin(), read_.end(), number,
                               [](const auto& entry, std::uint32_t n) { return entry.first < n; });
    return it != read_.end() && it->first == number ? &it->second : nullptr;
}

cos::ObjectRef detail::TreeReader::get(std::uint32_t number) const {
    if (const cos::ObjectRef* read = read_ahead_ref(number)) return *read;
    return read_now(number);
}

const cos::Object* detail::TreeReader::held(std::uint32_t number) const {
    const cos::ObjectRef* read = read_ahead_ref(number);
    return read ? read->get() : nullptr;
}

cos::ObjectRef detail::TreeReader::read_now(std::uint32_t number) const {
    return keys_.empty() ? document_.get(number) : document_.get_keys(number, keys_);
}

// Level by level: the objects of one level are read on several threads (cos::Document reads are
// safe from any number of threads), then their kids make the next level.
void detail::TreeReader::read_ahead() {
    cos::ObjectRef keep_root;
    const cos::Dictionary* catalog =
        document_.root_ref() ? (keep_root = document_.get(*document_.root_ref()))->dict() : nullptr;
    const cos::Object* pages = catalog ? catalog->get("Pages") : nullptr;
    const cos::ObjectId* top = pages ? pages->as_reference() : nullptr;
    if (!top) return;
    const cos::ObjectRef root = read_now(top->number);
    std::vector<std::pair<std::uint32_t, cos::ObjectRef>> done{{top->number, root}};
    std::size_t most_readers = std::min(available_parallelism(), kMaxReaders);

    std::vector<std::uint32_t> level;
    cos::ObjectIdSet queued;  // by number alone
    queued.insert({top->number, 0});
    auto kids_of = [](const cos::Object& node) -> const cos::Array* {
        const cos::Dictionary* dict = node.dict();
        const cos::Object* kids = dict ? dict->get("Kids") : nullptr;
        return kids ? kids->as_array() : nullptr;
    };
    auto add_kids = [&](const cos::Array* kids, std::vector<std::uint32_t>& into) {
        if (!kids) return;
        for (const cos::Object& kid : *kids)
            if (auto r = kid.as_reference(); r && queued.insert({r->number, 0})) into.push_back(r->number);
    };
    add_kids(kids_of(*root), level);
    for (std::size_t depth = 0; depth < kMaxTreeLevels && !level.empty(); ++depth) {
        std::vector<cos::ObjectRef> objects(level.size());
        std::vector<const cos::Array*> kids(level.size());  // inside objects[j]
        auto read = [&](std::size_t j) {
            objects[j] = read_now(level[j]);
            kids[j] = kids_of(*objects[j]);
        };
        // Runs of neighbouring objects, which mostly share an object stream: threads taking one
        // object each would all wait on the same stream's decoding. Their reads are quiet: where
        // one fails, the level is read again in order, its failures reported in that order.
        std::size_t readers = std::min(most_readers, level.size() / kObjectsPerReader);
        std::size_t run = kObjectsPerRun;
        if (readers < 2 && most_readers >= 2 && level.size() >= kObjectsForTwoInCall && cos::in_parallel_call())
            readers = 2, run = kObjectsPerRunInCall;
        if (readers < 2 || !cos::run_parallel_quietly(level.size(), readers, run, [&](std::size_t j) {
                read(j);
                return true;
            }))
            for (std::size_t j = 0; j < level.size(); ++j) read(j);
        std::vector<std::uint32_t> below;
        done.reserve(done.size() + level.size());
        for (std::size_t i = 0; i < level.size(); ++i) {
            add_kids(kids[i], below);
            done.emplace_back(level[i], std::move(objects[i]));
        }
        level = std::move(below);
    }
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    read_ = std::move(done);
}

std::optional<std::uint64_t> detail::counted_tree_pages(const TreeReader& tree) {
    const cos::Document& doc = tree.document();
    cos::ObjectRef keep_root;
    const cos::Dictionary* catalog = doc.root_ref() ? (keep_root = doc.get(*doc.root_ref()))->dict() : nullptr;
    const cos::Object* top = catalog ? catalog->get("Pages") : nullptr;
    if (!top) return std::nullopt;
    cos::ObjectIdSet seen;
    seen.reserve(tree.size());
    return counted_pages(tree, *top, seen, 0);
}

namespace {

// Whether the /Parent chain found the values the walk gives the page.
bool same_as_walk(const cos::Document& doc, const pagetree::PageNode& page, const Inherited& found) {
    for (std::size_t k = 0; k < kBoxKeys.size(); ++k) {
        const cos::Object* walked = page.get(kBoxKeys[k]);
        if (!walked || !found.values[k]) {
            if (walked || found.values[k]) return false;
            continue;
        }
        const cos::Resolved value = doc.lookup(*walked);
        if (&*value != found.values[k] && *value != *found.values[k]) return false;  // mostly the same object
    }
    return true;
}

// The boxes of the pages whose dictionaries `page_at` gives, in order; none where `walked` (when
// given) inherits otherwise than up /Parent. `counted`, when given, is what
// detail::counted_tree_pages gave.
template <class PageAt>
std::optional<std::vector<detail::PageBoxes>> boxes_of(const detail::TreeReader& tree, std::size_t count,
                                                       const PageAt& page_at,
                                                       const std::vector<pagetree::PageNode>* walked = nullptr,
                                                       const std::optional<std::uint64_t>* counted = nullptr) {
    const cos::Document& doc = tree.document();
    if ((counted ? *counted : detail::counted_tree_pages(tree)) != count) return std::nullopt;
    // Shared by the pages read in order here, not by threads.
    InheritedFromParents* parents = nullptr;
    // One page's boxes; none where the page's reading might differ from the interpreter's.
    auto page_boxes = [&](std::size_t i) -> std::optional<detail::PageBoxes> {
        cos::ObjectRef keep_page = page_at(i);
        const cos::Dictionary* dict = keep_page ? keep_page->dict() : nullptr;
        if (!dict) return std::nullopt;
        Inherited own;
        const Inherited* found = parents ? parents->find(*dict, own) : inheritable(tree, *dict, own) ? &own : nullptr;
        if (!found) return std::nullopt;
        if (walked && !same_as_walk(doc, (*walked)[i], *found)) return std::nullopt;
        const auto [media, crop, rotate] = found->values;
        detail::PageBoxes b;
        b.media = box_value(doc, media);
        b.crop = crop && crop->as_array() ? box_value(doc, crop) : b.media;
        if (const std::int64_t* r = rotate ? rotate->as_integer() : nullptr) {
            std::int64_t v = *r % 360;
            if (v < 0) v += 360;
            b.quarter_turns = static_cast<int>(v / 90);
        }
        return b;
    };
    std::vector<detail::PageBoxes> out;
    // Many pages on several threads, their reads quiet: kept only when every page was read without
    // a failed read and none refused, else read again in order, failures reported as they come.
    const std::size_t readers = std::min({available_parallelism(), kMaxReaders, count / kPagesPerBoxReader});
    if (readers > 1) {
        out.resize(count);
        if (cos::run_parallel_quietly(count, readers, kPagesPerBoxRun, [&](std::size_t i) {
                std::optional<detail::PageBoxes> b = page_boxes(i);
                if (b) out[i] = *b;
                return b.has_value();
            }))
            return out;
        out.clear();
    }
    out.reserve(count);
    InheritedFromParents in_order(tree);
    parents = &in_order;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<detail::PageBoxes> b = page_boxes(i);
        if (!b) return std::nullopt;
        out.push_back(*b);
    }
    return out;
}

}  // namespace

std::optional<std::vector<detail::PageBoxes>> detail::object_layer_boxes(const cos::Document& doc,
                                                                          const std::vector<pagetree::Page>& pages) {
    const TreeReader tree(doc);
    return boxes_of(tree, pages.size(), [&](std::size_t i) { return tree.get(pages[i].id.number); });
}

std::optional<std::vector<detail::PageBoxes>> detail::object_layer_boxes(const TreeReader& tree,
                                                                          const std::vector<pagetree::PageNode>& pages,
                                                                          const std::optional<std::uint64_t>* counted) {
    return boxes_of(tree, pages.size(), [&](std::size_t i) { return pages[i].object; }, &pages, counted);
}

// The boxes of the pages the walk listed, from the values the walk gave them.
std::vector<detail::PageBoxes> detail::walked_boxes(const cos::Document& doc, const std::vector<pagetree::PageNode>& pages) {
    std::vector<detail::PageBoxes> out;
    out.reserve(pages.size());
    for (const pagetree::PageNode& page : pages) {
        const cos::Resolved media = doc.lookup(page.get("MediaBox"));
        const cos::Resolved crop = doc.lookup(page.get("CropBox"));
        const cos::Resolved rotate = doc.lookup(page.get("Rotate"));
        detail::PageBoxes b;
        b.media = box_value(doc, &*media);
        b.crop = crop->as_array() ? box_value(doc, &*crop) : b.media;
        if (const std::int64_t* r = rotate->as_integer()) {
            std::int64_t v = *r % 360;
            if (v < 0) v += 360;
            b.quarter_turns = static_cast<int>(v / 90);
        }
        out.push_back(b);
    }
    return out;
}

}  // namespace qw::render
