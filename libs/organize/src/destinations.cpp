#include <atomic>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/organize/import.hpp"

namespace qw::organize {
namespace {

using Visited = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// The ids a walk has entered: a bit for each of generation 0 below a bound, a set for the rest.
class NodesMet {
public:
    // False when `id` was met before.
    bool insert(const cos::ObjectId& id) {
        if (id.generation == 0 && id.number < kBitsAtMost) {
            const std::size_t word = id.number / 64;
            if (word >= bits_.size()) bits_.resize(std::max<std::size_t>(word + 1, bits_.size() * 2), 0);
            const std::uint64_t bit = std::uint64_t{1} << (id.number % 64);
            if (bits_[word] & bit) return false;
            bits_[word] |= bit;
            return true;
        }
        return others_.insert(id).second;
    }
private:
    static constexpr std::uint32_t kBitsAtMost = 1u << 24;  // 2 MB of bits at most
    std::vector<std::uint64_t> bits_;
    Visited others_;
};

// What a walk reads of a node.
constexpr std::string_view kNodeKeys[] = {"Names", "Kids"};

// A large name tree's subtrees are read on up to this many threads.
constexpr std::size_t kNameTreeThreadsAtMost = 8;

// The node's dictionary, or none for a node seen before in this walk or not a dictionary. A node
// read by reference holds only its /Names and /Kids and is not kept in the document's cache.
template <class Met>
cos::ObjectRef enter(const cos::Document& document, const cos::Object& node, Met& visited) {
    cos::ObjectRef resolved;
    if (const cos::ObjectId* ref = node.as_reference()) {
        if (!visited.insert(*ref)) return nullptr;
        resolved = document.get_keys(ref->number, kNodeKeys);
    } else {
        resolved = document.resolve(node);
    }
    return resolved->dict() ? resolved : nullptr;
}

// The entry's array, one reference followed; a direct one is borrowed from `dict`.
const cos::Array* resolved_array(const cos::Document& document, const cos::Dictionary& dict, cos::BytesView key,
                                 cos::ObjectRef& holder) {
    const cos::Object* value = dict.get(key);
    if (!value) return nullptr;
    if (const cos::ObjectId* ref = value->as_reference()) {
        holder = document.get(ref->number);
        return holder->as_array();
    }
    return value->as_array();
}

std::optional<cos::Object> lookup(const cos::Document& document, const cos::Object& node, cos::BytesView key,
                                  std::uint8_t depth, NodesMet& visited) {
    if (depth > kMaxNameTreeDepth) return std::nullopt;
    const cos::ObjectRef holder = enter(document, node, visited);
    if (!holder) return std::nullopt;
    const cos::Dictionary& dict = *holder->dict();
    cos::ObjectRef names_holder, kids_holder;
    if (const cos::Array* names = resolved_array(document, dict, "Names", names_holder)) {
        for (std::size_t i = 0; i + 1 < names->size(); i += 2) {
            const cos::ObjectRef k = document.resolve((*names)[i]);
            if (const cos::String* s = k->as_string(); s && s->bytes == key)
                return document.resolve((*names)[i + 1])->clone();
        }
    }
    if (const cos::Array* kids = resolved_array(document, dict, "Kids", kids_holder)) {
        for (const cos::Object& kid : *kids)
            if (auto found = lookup(document, kid, key, static_cast<std::uint8_t>(depth + 1), visited)) return found;
    }
    return std::nullopt;
}

// `left` is set when a node below `max_depth` is not entered.
template <class Met>
void walk_node(const cos::Document& document, const cos::Dictionary& node, std::uint32_t depth, std::uint32_t max_depth,
               Met& visited, const NameTreeVisit& visit, bool& left) {
    if (depth > max_depth) {
        left = true;
        return;
    }
    cos::ObjectRef names_holder, kids_holder;
    if (const cos::Array* names = resolved_array(document, node, "Names", names_holder)) {
        for (std::size_t i = 0; i + 1 < names->size(); i += 2) {
            const cos::Resolved key = document.lookup((*names)[i]);
            visit(*key, (*names)[i + 1]);
        }
    }
    if (const cos::Array* kids = resolved_array(document, node, "Kids", kids_holder))
        for (const cos::Object& kid : *kids)
            if (const cos::ObjectRef holder = enter(document, kid, visited))
                walk_node(document, *holder->dict(), depth + 1, max_depth, visited, visit, left);
}

// Level by level: a node's kids go to the back of the queue. The depth is checked before the
// repeat, so a repeat below the limit counts as a node left.
bool walk_breadth_first(const cos::Document& document, const cos::Object& root, const NameTreeVisit& visit,
                        std::uint32_t max_depth) {
    bool complete = true;
    NodesMet visited;
    std::deque<std::pair<cos::Object, std::uint32_t>> queue;
    queue.emplace_back(root.clone(), 0);
    while (!queue.empty()) {
        auto [node, depth] = std::move(queue.front());
        queue.pop_front();
        if (depth > max_depth) {
            complete = false;
            continue;
        }
        const cos::ObjectRef holder = enter(document, node, visited);
        if (!holder) continue;
        const cos::Dictionary& dict = *holder->dict();
        cos::ObjectRef names_holder, kids_holder;
        if (const cos::Array* names = resolved_array(document, dict, "Names", names_holder)) {
            for (std::size_t i = 0; i + 1 < names->size(); i += 2) {
                const cos::Resolved key = document.lookup((*names)[i]);
                visit(*key, (*names)[i + 1]);
            }
        }
        if (const cos::Array* kids = resolved_array(document, dict, "Kids", kids_holder))
            for (const cos::Object& kid : *kids) queue.emplace_back(kid.clone(), depth + 1);
    }
    return complete;
}

// The nodes entered by a walk split over threads, each claimed once by whichever thread enters it
// first. A node met twice (shared, or a loop) makes the split fail: it stops entering nodes at
// once, and the tree is walked again by one walk, which skips the repeat where it meets it.
class ClaimedNodes {
public:
    static constexpr std::uint32_t kBitsAtMost = 1u << 24;  // 2 MB of bits at most
    explicit ClaimedNodes(std::uint32_t bound) : bound_(bound), bits_((bound + 63) / 64) {}
    bool insert(const cos::ObjectId& id) {
        if (failed_.load(std::memory_order_relaxed)) return false;
        if (id.generation != 0 || id.number >= bound_) return fail();
        const std::uint64_t bit = std::uint64_t{1} << (id.number % 64);
        if (bits_[id.number / 64].fetch_or(bit, std::memory_order_relaxed) & bit) return fail();
        return true;
    }
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

private:
    bool fail() {
        failed_.store(true, std::memory_order_relaxed);
        return false;
    }
    std::uint32_t bound_;
    std::vector<std::atomic<std::uint64_t>> bits_;
    std::atomic<bool> failed_{false};
};

void visit_pairs(const cos::PackedNames& pairs, const NamedDestinationVisit& visit) {
    for (const cos::PackedNames::Entry& e : pairs.entries()) {
        if (const cos::Object* other = pairs.other_of(e)) visit(pairs.name_of(e), *other);
        else visit(pairs.name_of(e), cos::Object(e.reference));
    }
}

// A name tree's walk with the subtrees below its first levels read side by side: the pairs of
// every node above them in order, each subtree's collected on its own, put together in order.
class SplitWalk {
public:
    // A tree with fewer nodes on each of its first levels than this many for each thread is read
    // by one walk (hyperref's manual: 15 nodes, then 467 leaves; a small manual's 2, 8, 44 leaves).
    // The levels above are read on one thread: on few threads, the split is made higher up.
    static constexpr std::size_t kSubtreesPerThread = 8;
    static constexpr std::uint32_t kSplitLevels = 4;  // the subtrees hang at most this deep

    SplitWalk(const cos::Document& document, std::size_t threads) : document_(document), threads_(threads) {}

    // False when the tree is to be walked by one walk instead (too few subtrees, a node met twice,
    // a node that cannot be read).
    // With `out`, the pairs go there, the subtrees' as read, and `visit` and `expect` are not called.
    bool run(const cos::Object& root, const NamedDestinationVisit& visit, const NamedDestinationsExpected& expect,
             cos::PackedNames* out = nullptr) {
        const std::uint32_t bound = document_.next_number();
        if (threads_ < 2 || bound > ClaimedNodes::kBitsAtMost) return false;
        std::optional<ClaimedNodes> claimed;
        std::vector<Segment*> subtrees;
        {
            // The nodes are read quietly, on whichever thread takes them: what fails is read
            // again by the one walk, which reports it in its order.
            cos::QuietReads quiet;
            // Split at the first level with enough subtrees; the nodes above are entered in walk order.
            std::uint32_t levels = 1;
            for (; levels <= kSplitLevels; ++levels) {
                segments_.clear();
                claimed.emplace(bound);
                const cos::ObjectRef holder = entered(root, *claimed);
                if (!holder) return false;
                std::size_t count = 0;
                split(holder, 0, levels, *claimed, count);
                if (claimed->failed()) return false;
                if (count >= kSubtreesPerThread * threads_) break;
                if (count == 0) break;  // every node is above: the segments hold the whole tree
            }
            if (levels > kSplitLevels || quiet.failures() != 0) return false;
            for (Segment& s : segments_)
                if (!s.node) subtrees.push_back(&s);
            const bool read = cos::run_parallel_quietly(subtrees.size(), std::min(threads_, subtrees.size()), 1,
                                                        [&](std::size_t i) {
                                                            Segment& s = *subtrees[i];
                                                            Scratch scratch;
                                                            read_subtree(s.kid, s.depth, *claimed, s.pairs, scratch);
                                                            return true;
                                                        });
            if (!read || claimed->failed()) return false;
        }
        if (out) {
            std::size_t entries = 0, bytes = 0;
            for (const Segment* s : subtrees) {
                entries += s->pairs.size();
                bytes += s->pairs.name_bytes();
            }
            for (Segment& s : segments_) {
                if (!s.node) {
                    entries -= s.pairs.size();
                    bytes -= s.pairs.name_bytes();
                    const bool taken = out->empty();
                    out->append(std::move(s.pairs));
                    if (taken) out->reserve(entries, bytes);
                    continue;
                }
                cos::ObjectRef names_holder;
                if (const cos::Array* names = resolved_array(document_, *s.node->dict(), "Names", names_holder)) {
                    for (std::size_t i = 0; i + 1 < names->size(); i += 2) {
                        const cos::Resolved key = document_.lookup((*names)[i]);
                        if (const cos::String* k = key->as_string()) out->add(k->bytes, (*names)[i + 1]);
                    }
                }
            }
            return true;
        }
        if (expect) {
            std::size_t entries = 0, bytes = 0;
            for (const Segment* s : subtrees) {
                entries += s->pairs.size();
                bytes += s->pairs.name_bytes();
            }
            expect(entries, bytes);
        }
        for (const Segment& s : segments_) {
            if (!s.node) {
                visit_pairs(s.pairs, visit);
                continue;
            }
            cos::ObjectRef names_holder;
            if (const cos::Array* names = resolved_array(document_, *s.node->dict(), "Names", names_holder)) {
                for (std::size_t i = 0; i + 1 < names->size(); i += 2) {
                    const cos::Resolved key = document_.lookup((*names)[i]);
                    if (const cos::String* k = key->as_string()) visit(k->bytes, (*names)[i + 1]);
                }
            }
        }
        return true;
    }

private:
    using Pairs = cos::PackedNames;

    // A node above the subtrees, its pairs visited in turn; or a subtree, read on its own.
    struct Segment {
        cos::ObjectRef node;  // the node above; null for a subtree
        cos::Object kid;      // the subtree's root, as its parent's /Kids hold it
        std::uint32_t depth = 0;
        Pairs pairs;
    };

    // The pairs of the subtree at `node` into `pairs`, as walk_node gives them: a node by reference
    // read in place, its /Names pairs taken as they are read and its /Kids kept on `kids` (a stack
    // shared by the levels below) to be read after them; a node not read so, the ordinary way.
    struct Scratch {
        std::vector<cos::ObjectId> kids;
        std::string key;  // the key of the pair being read
    };
    void read_subtree(const cos::Object& node, std::uint32_t depth, ClaimedNodes& claimed, Pairs& pairs,
                      Scratch& scratch) {
        auto add = [&pairs](const cos::Object& key, const cos::Object& value) {
            if (const cos::String* k = key.as_string()) pairs.add(k->bytes, value);
        };
        const cos::ObjectId* ref = node.as_reference();
        if (!ref || depth > kMaxNameTreeDepth) {
            bool left = false;
            if (const cos::ObjectRef holder = enter(document_, node, claimed))
                walk_node(document_, *holder->dict(), depth, kMaxNameTreeDepth, claimed, add, left);
            return;
        }
        if (!claimed.insert(*ref)) return;
        std::vector<cos::ObjectId>& kids = scratch.kids;
        const Pairs::Mark first_pair = pairs.mark();
        const std::size_t first_kid = kids.size();
        std::size_t items = 0;
        bool key_is_text = false;
        auto item = [&](std::size_t key, const cos::Object& value) {
            if (key == 1) {
                // A kid that is no reference is not entered: it resolves to no dictionary.
                if (const cos::ObjectId* kid = value.as_reference()) kids.push_back(*kid);
                return;
            }
            if (items++ % 2 == 1) {
                if (key_is_text) pairs.add(scratch.key, value);
                return;
            }
            cos::Resolved resolved;
            const cos::String* text = value.as_string();
            if (!text && value.is_reference()) text = (resolved = document_.lookup(value))->as_string();
            key_is_text = text != nullptr;
            if (text) scratch.key.assign(text->bytes);
        };
        if (!document_.visit_arrays(ref->number, kNodeKeys, item)) {
            pairs.truncate(first_pair);
            kids.resize(first_kid);
            bool left = false;
            if (const cos::ObjectRef holder = document_.get_keys(ref->number, kNodeKeys); holder->dict())
                walk_node(document_, *holder->dict(), depth, kMaxNameTreeDepth, claimed, add, left);
            return;
        }
        const std::size_t last_kid = kids.size();
        for (std::size_t i = first_kid; i < last_kid; ++i) {
            const cos::ObjectId kid = kids[i];
            read_subtree(cos::Object(kid), depth + 1, claimed, pairs, scratch);
        }
        kids.resize(first_kid);
    }

    void split(const cos::ObjectRef& holder, std::uint32_t depth, std::uint32_t levels, ClaimedNodes& claimed,
               std::size_t& subtrees) {
        segments_.push_back(Segment{holder, {}, depth, {}});
        cos::ObjectRef kids_holder;
        const cos::Array* kids = resolved_array(document_, *holder->dict(), "Kids", kids_holder);
        if (!kids) return;
        for (const cos::Object& kid : *kids) {
            if (levels == 1) {
                segments_.push_back(Segment{nullptr, kid.clone(), depth + 1, {}});
                ++subtrees;
            } else if (const cos::ObjectRef inner = entered(kid, claimed)) {
                split(inner, depth + 1, levels - 1, claimed, subtrees);
            }
        }
    }

    // enter(), a node read for a shallower split taken again instead of read anew.
    cos::ObjectRef entered(const cos::Object& node, ClaimedNodes& claimed) {
        const cos::ObjectId* ref = node.as_reference();
        if (!ref) return enter(document_, node, claimed);
        if (const auto it = read_.find(*ref); it != read_.end()) return claimed.insert(*ref) ? it->second : nullptr;
        cos::ObjectRef holder = enter(document_, node, claimed);
        if (holder) read_.emplace(*ref, holder);
        return holder;
    }

    const cos::Document& document_;
    std::size_t threads_;
    std::vector<Segment> segments_;
    std::unordered_map<cos::ObjectId, cos::ObjectRef, cos::ObjectIdHash> read_;  // the nodes above, by id
};

}  // namespace

std::optional<cos::Object> name_tree_lookup(const cos::Document& document, const cos::Object& node,
                                            cos::BytesView key, std::uint8_t depth) {
    NodesMet visited;
    return lookup(document, node, key, depth, visited);
}

void walk_name_tree(const cos::Document& document, const cos::Object& node, const NameTreeVisit& visit,
                    std::uint32_t depth) {
    NodesMet visited;
    if (depth > kMaxNameTreeDepth) return;
    bool left = false;
    if (const cos::ObjectRef holder = enter(document, node, visited))
        walk_node(document, *holder->dict(), depth, kMaxNameTreeDepth, visited, visit, left);
}

void walk_name_tree(const cos::Document& document, const cos::Dictionary& node, const NameTreeVisit& visit,
                    std::uint32_t depth) {
    NodesMet visited;
    bool left = false;
    walk_node(document, node, depth, kMaxNameTreeDepth, visited, visit, left);
}

bool walk_name_tree(const cos::Document& document, const cos::Object& root, const NameTreeVisit& visit,
                    NameTreeWalk walk) {
    if (walk.breadth_first) return walk_breadth_first(document, root, visit, walk.max_depth);
    NodesMet visited;
    bool left = false;
    if (const cos::ObjectRef holder = enter(document, root, visited))
        walk_node(document, *holder->dict(), 0, walk.max_depth, visited, visit, left);
    return !left;
}

void name_tree_entries(const cos::Document& document, const cos::Object& node, std::uint8_t depth,
                       std::vector<std::pair<cos::Bytes, cos::Object>>& out) {
    walk_name_tree(
        document, node,
        [&](const cos::Object& key, const cos::Object& value) {
            if (const cos::String* s = key.as_string()) out.emplace_back(s->bytes, value.clone());
        },
        depth);
}

std::optional<cos::Object> find_named_destination(const cos::Document& document, cos::BytesView name) {
    const auto root = document.root_ref();
    if (!root) return std::nullopt;
    const cos::ObjectRef catalog_holder = document.get(*root);
    const cos::Dictionary* catalog = catalog_holder->dict();
    if (!catalog) return std::nullopt;
    if (const cos::Object* dests = catalog->get("Dests")) {
        const cos::ObjectRef holder = document.resolve(*dests);
        if (const cos::Dictionary* d = holder->dict())
            if (const cos::Object* value = d->get(name)) return document.resolve(*value)->clone();
    }
    if (const cos::Object* names = catalog->get("Names")) {
        const cos::ObjectRef holder = document.resolve(*names);
        if (const cos::Dictionary* d = holder->dict())
            if (const cos::Object* tree = d->get("Dests")) return name_tree_lookup(document, tree->clone(), name, 0);
    }
    return std::nullopt;
}

void visit_named_destinations(const cos::Document& document, const NamedDestinationVisit& visit) {
    visit_named_destinations(document, visit, 1);
}

void visit_named_destinations(const cos::Document& document, const NamedDestinationVisit& visit, std::size_t threads) {
    visit_named_destinations(document, visit, threads, nullptr);
}

namespace {

// The catalog's two places of named destinations: each entry of its /Dests dictionary to
// `entry`, then its /Names /Dests tree, if any, to `tree`.
template <typename Entry, typename Tree>
void destination_sources(const cos::Document& document, Entry&& entry, Tree&& tree) {
    const auto root = document.root_ref();
    if (!root) return;
    const cos::ObjectRef catalog_holder = document.get(*root);
    const cos::Dictionary* catalog = catalog_holder->dict();
    if (!catalog) return;
    if (const cos::Object* dests = catalog->get("Dests")) {
        const cos::ObjectRef holder = document.resolve(*dests);
        if (const cos::Dictionary* d = holder->dict())
            for (const cos::DictEntry& e : d->entries()) entry(e.key, e.value);
    }
    if (const cos::Object* names = catalog->get("Names")) {
        const cos::ObjectRef holder = document.resolve(*names);
        const cos::Dictionary* d = holder->dict();
        if (const cos::Object* dests = d ? d->get("Dests") : nullptr) tree(*dests);
    }
}

}  // namespace

void visit_named_destinations(const cos::Document& document, const NamedDestinationVisit& visit, std::size_t threads,
                              const NamedDestinationsExpected& expect) {
    destination_sources(document, visit, [&](const cos::Object& tree) {
        SplitWalk split(document, threads);
        if (!split.run(tree, visit, expect))
            walk_name_tree(document, tree, [&](const cos::Object& key, const cos::Object& value) {
                if (const cos::String* s = key.as_string()) visit(s->bytes, value);
            });
    });
}

void collect_named_destinations(const cos::Document& document, std::size_t threads, cos::PackedNames& out) {
    destination_sources(
        document, [&](cos::BytesView name, const cos::Object& value) { out.add(name, value); },
        [&](const cos::Object& tree) {
            SplitWalk split(document, threads);
            if (!split.run(tree, nullptr, nullptr, &out))
                walk_name_tree(document, tree, [&](const cos::Object& key, const cos::Object& value) {
                    if (const cos::String* s = key.as_string()) out.add(s->bytes, value);
                });
        });
}

std::vector<std::pair<cos::Bytes, cos::Object>> named_destination_entries(const cos::Document& document) {
    std::vector<std::pair<cos::Bytes, cos::Object>> out;
    visit_named_destinations(document, [&](cos::BytesView name, const cos::Object& value) {
        out.emplace_back(cos::Bytes(name), value.clone());
    });
    return out;
}

void NamedDestinations::read() const {
    read_ = true;
    // The first entry of a name wins, as a lookup from the start finds it. A large tree's
    // subtrees are read side by side.
    cos::PackedNames met;
    collect_named_destinations(*document_, cos::threads_for(kNameTreeThreadsAtMost, 1), met);
    names_ = cos::NameIndex(std::move(met));
}

std::size_t NamedDestinations::position(cos::BytesView name) const {
    if (!read_) read();
    return names_.position(name);
}

std::size_t NamedDestinations::size() const {
    if (!read_) read();
    return names_.size();
}

const cos::Object* NamedDestinations::value_at(std::size_t position, cos::Object& reference) const {
    const cos::NameIndex::Entry& e = names_.entry(position);
    if (const cos::Object* other = names_.other_of(e)) return other;
    reference = cos::Object(e.reference);
    return &reference;
}

const cos::Object* NamedDestinations::find_unresolved(cos::BytesView name, cos::Object& reference) const {
    const std::size_t at = position(name);
    return at == cos::NameIndex::npos ? nullptr : value_at(at, reference);
}

namespace {

const cos::Array kMapsToNone;  // a name kept as mapping to no destination

}  // namespace

MappedDestinations::~MappedDestinations() {
    for (std::size_t i = 0; i < size_ && slots_; ++i)
        if (const cos::Array* a = slots_[i].load(std::memory_order_relaxed); a && a != &kMapsToNone) delete a;
}

void MappedDestinations::make_ready(const NamedDestinations& names) {
    size_ = names.size();
    slots_ = std::make_unique<std::atomic<const cos::Array*>[]>(size_);
    for (std::size_t i = 0; i < size_; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
}

std::optional<const cos::Array*> MappedDestinations::find(std::size_t position) const {
    if (position >= size_) return std::nullopt;
    const cos::Array* a = slots_[position].load(std::memory_order_acquire);
    if (!a) return std::nullopt;
    return a == &kMapsToNone ? nullptr : a;
}

void MappedDestinations::keep(std::size_t position, const std::optional<cos::Array>& mapped) {
    if (position >= size_) return;
    const cos::Array* fresh = mapped ? new cos::Array(*mapped) : &kMapsToNone;
    const cos::Array* expected = nullptr;
    if (!slots_[position].compare_exchange_strong(expected, fresh, std::memory_order_acq_rel) && fresh != &kMapsToNone)
        delete fresh;
}

const cos::Object* NamedDestinations::find(cos::BytesView name, cos::ObjectRef& holder) const {
    cos::Object reference;
    const cos::Object* found = find_unresolved(name, reference);
    if (found != &reference) return found;
    holder = document_->get(reference.as_reference()->number);
    return holder.get();
}

namespace {

// The destination object `id` mapped as map_destination maps it, read in place where it is a plain
// array or a dictionary whose /D holds one: nothing built but the copy, nothing cached (most are
// read once each). None where it is not read so.
std::optional<std::optional<cos::Array>> mapped_in_place(const Importer& importer, cos::ObjectId id) {
    static constexpr std::string_view kDestinationKeys[] = {"D"};
    cos::Array out;
    out.reserve(6);  // a page, a fit and at most four numbers
    bool mapped = true;
    auto item = [&](std::size_t, const cos::Object& value) {
        if (!mapped) return;
        if (!out.empty()) {
            out.push_back(value.clone());
            return;
        }
        const cos::ObjectId* page = value.as_reference();
        const auto it = page ? importer.page_map.find(*page) : importer.page_map.end();
        if (it == importer.page_map.end()) mapped = false;
        else out.emplace_back(it->second);
    };
    const cos::Document& source = *importer.source;
    if (!source.visit_arrays(id.number, kDestinationKeys, item)) {
        out.clear();
        mapped = true;
        if (!source.visit_array(id.number, item)) return std::nullopt;
    }
    if (!mapped || out.empty()) return std::optional<cos::Array>();
    return std::optional<cos::Array>(std::move(out));
}

}  // namespace

std::optional<cos::Array> map_destination(const Importer& importer, const cos::Object& destination,
                                          std::uint8_t depth) {
    if (depth > kMaxDestinationSteps) return std::nullopt;
    const auto next = static_cast<std::uint8_t>(depth + 1);
    switch (destination.kind()) {
        case cos::Object::Kind::String:
        case cos::Object::Kind::Name: {
            const cos::Bytes& name =
                destination.is_string() ? destination.as_string()->bytes : destination.as_name()->bytes;
            if (importer.destinations) {
                const std::size_t at = importer.destinations->position(name);
                if (at == cos::NameIndex::npos) return std::nullopt;
                MappedDestinations* kept = importer.mapped_destinations.get();
                if (kept && !kept->ready()) kept->make_ready(*importer.destinations);
                if (const auto known = kept ? kept->find(at) : std::nullopt)
                    return *known ? std::optional<cos::Array>(**known) : std::nullopt;
                cos::Object reference;
                const cos::Object* found = importer.destinations->value_at(at, reference);
                if (found != &reference) return map_destination(importer, *found, next);
                // Its array lies at most one step past the named object: under its /D. Only what
                // is read so is kept: a read that fails is read again, to be reported in its place.
                if (next + 1 <= kMaxDestinationSteps)
                    if (auto mapped = mapped_in_place(importer, *reference.as_reference())) {
                        if (kept) kept->keep(at, *mapped);
                        return std::move(*mapped);
                    }
                const cos::ObjectRef holder = importer.source->get(reference.as_reference()->number);
                return map_destination(importer, *holder, next);
            }
            const auto found = find_named_destination(*importer.source, name);
            if (!found) return std::nullopt;
            return map_destination(importer, *found, next);
        }
        case cos::Object::Kind::Array: {
            const cos::Array& array = *destination.as_array();
            if (array.empty() || !array.front().is_reference() || importer.page_map.empty()) return std::nullopt;
            const auto it = importer.page_map.find(*array.front().as_reference());
            if (it == importer.page_map.end()) return std::nullopt;
            cos::Array out = array;
            out.front() = cos::Object(it->second);
            return out;
        }
        case cos::Object::Kind::Dictionary: {
            const cos::Object* d = destination.as_dictionary()->get("D");
            if (!d) return std::nullopt;
            return map_destination(importer, *d, next);
        }
        case cos::Object::Kind::Reference:
            return map_destination(importer, *importer.source->get(*destination.as_reference()), next);
        default: return std::nullopt;
    }
}

std::optional<OutlineChain> import_outline_items(cos::Document& target, Importer& importer,
                                                 std::optional<cos::ObjectId> first, cos::ObjectId parent,
                                                 std::uint8_t depth, std::size_t& budget,
                                                 std::vector<cos::ObjectId>* made) {
    if (depth > kMaxOutlineDepth || !first) return std::nullopt;
    const cos::Document& source = *importer.source;
    Visited visited;
    std::vector<cos::ObjectId> created;
    std::optional<cos::ObjectId> current = first;
    while (current) {
        if (!visited.insert(*current).second || budget == 0) break;
        --budget;
        const cos::ObjectRef holder = source.get(current->number);
        const cos::Dictionary* item = holder->dict();
        if (!item) break;
        const std::optional<cos::ObjectId> next = item->get_reference("Next");
        const cos::ObjectId fresh = target.add_object(cos::Object());
        if (made) made->push_back(fresh);

        cos::Dictionary out;
        for (std::string_view key : {"Title", "C", "F"})
            if (const cos::Object* v = item->get(key)) out.set(key, source.resolve(*v)->clone());
        std::optional<cos::Array> dest;
        if (const cos::Object* d = item->get("Dest")) {
            dest = map_destination(importer, *d, 0);
        } else if (const cos::Object* a = item->get("A")) {
            const cos::ObjectRef action = source.resolve(*a);
            const cos::Dictionary* ad = action->dict();
            const cos::Object* s = ad ? ad->get("S") : nullptr;
            const cos::Object* target_dest = ad ? ad->get("D") : nullptr;
            if (s && s->is_name("GoTo") && target_dest) dest = map_destination(importer, *target_dest, 0);
        }
        if (dest) out.set("Dest", cos::Object(std::move(*dest)));
        out.set("Parent", cos::Object(parent));
        if (!created.empty()) {
            const cos::ObjectId previous = created.back();
            out.set("Prev", cos::Object(previous));
            if (!target.update_dictionary(previous, [&](cos::Dictionary& d) { d.set("Next", cos::Object(fresh)); }))
                return std::nullopt;
        }
        if (const auto child = item->get_reference("First")) {
            if (auto kids = import_outline_items(target, importer, child, fresh, static_cast<std::uint8_t>(depth + 1),
                                                 budget, made)) {
                out.set("First", cos::Object(kids->first));
                out.set("Last", cos::Object(kids->last));
                const auto n = static_cast<std::int64_t>(kids->count);
                const auto open = item->get_integer("Count");
                out.set("Count", cos::Object(open && *open > 0 ? n : -n));
            }
        }
        target.replace_object({fresh.number, 0}, cos::Object(std::move(out)));
        created.push_back(fresh);
        current = next;
    }
    if (created.empty()) return std::nullopt;
    return OutlineChain{created.front(), created.back(), created.size()};
}

}  // namespace qw::organize
