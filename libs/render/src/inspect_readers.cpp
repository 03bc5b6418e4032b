// Defensive readers over the object layer: every lookup that fails yields nothing.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/quiet_parallel.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/outline.hpp"
#include "inspect_readers.hpp"
#include "quirewell/render/inspect.hpp"
#include "unicode.hpp"

namespace qw::render {

namespace {

// Strips NULs from both ends first, then white space, in one pass each. The NUL loops do not run
// again, so a NUL that stood inside the white space is not taken by them.
std::string trim_text(std::string_view utf8) {
    // Plain ASCII, most text, is trimmed where it stands: each byte is its own code point.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // The b < e tests let text made up wholly of NULs or white space end with b equal to e,
        // which gives an empty string.
        std::size_t b = 0, e = utf8.size();
        while (b < e && utf8[b] == 0) ++b;
        while (e > b && utf8[e - 1] == 0) --e;
        while (b < e && uni::is_white_space(static_cast<unsigned char>(utf8[b]))) ++b;
        while (e > b && uni::is_white_space(static_cast<unsigned char>(utf8[e - 1]))) --e;
        return std::string(utf8.substr(b, e - b));
    }
    // White space beyond ASCII, such as U+00A0, takes several bytes in UTF-8, so the ends must be
    // compared as code points and what is left encoded again.
    std::vector<char32_t> cps = cos::utf8_codepoints(utf8);
    std::size_t b = 0, e = cps.size();
    while (b < e && cps[b] == 0) ++b;
    while (e > b && cps[e - 1] == 0) --e;
    while (b < e && uni::is_white_space(cps[b])) ++b;
    while (e > b && uni::is_white_space(cps[e - 1])) --e;
    std::string out;
    for (std::size_t i = b; i < e; ++i) cos::append_utf8(out, cps[i]);
    return out;
}

std::string kind_name(const cos::Object& o) {
    switch (o.kind()) {
        case cos::Object::Kind::Null: return "null";
        case cos::Object::Kind::Boolean: return "a boolean";
        case cos::Object::Kind::Integer: return "an integer";
        case cos::Object::Kind::Real: return "a real number";
        case cos::Object::Kind::String: return "a string";
        case cos::Object::Kind::Name: return "a name";
        case cos::Object::Kind::Array: return "an array";
        case cos::Object::Kind::Dictionary: return "a dictionary";
        case cos::Object::Kind::Stream: return "a stream";
        case cos::Object::Kind::Reference: return "a reference";
    }
    // Reached only by a kind outside the listed enumerators; the switch has no default.
    return "an object";
}

// Gives texts such as "expected an array, found a dictionary".
std::string type_mismatch(std::string_view expected, const cos::Object& found) {
    return fmt::format("expected {}, found {}", expected, kind_name(found));
}

bool is_number(const cos::Object& o) { return o.is_integer() || o.is_real(); }

// The smaller or larger of a pair where a non-number yields to the other operand.
float pick(const cos::Object& a, const cos::Object& b, bool larger) {
    // If neither operand is a number, direct_number turns the other one into 0, so the pair gives
    // 0.
    if (!is_number(a)) return direct_number(b);
    if (!is_number(b)) return direct_number(a);
    const float x = direct_number(a), y = direct_number(b);
    // std::min and std::max give an answer that depends on argument order when one side is NaN, so
    // NaN is made to yield first, like a non-number.
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    return larger ? std::max(x, y) : std::min(x, y);
}

}  // namespace

// None stands for a missing key, a value that is neither name nor string, and text that is blank
// after trimming, so a caller can go straight to its fallback with value_or.
std::optional<std::string> text_value(const cos::Document& document, const cos::Dictionary& dict,
                                      std::string_view key) {
    const cos::Object* v = dict.get(key);
    if (!v) return std::nullopt;
    cos::Resolved keep;
    return text_of(*(keep = document.lookup(*v)));
}

// The value must be resolved already: a reference is neither a name nor a string and gives none.
// Names are read as UTF-8, strings through the text string decoding.
std::optional<std::string> text_of(const cos::Object& value) {
    std::string text;
    if (auto n = value.as_name()) {
        text = cos::utf8_lossy(n->bytes);
    } else if (auto s = value.as_string()) {
        text = cos::decode_text_string(s->bytes);
    } else {
        return std::nullopt;
    }
    text = trim_text(text);
    // Blank text counts as no text, which is why a layer with a blank /Name is reported as "Layer"
    // and a blank /UF gives way to /F.
    if (text.empty()) return std::nullopt;
    return text;
}

// Unlike text_value, this takes no string in place of a name and trims nothing, so an empty name
// comes back as an empty string and not as none.
std::optional<std::string> name_value(const cos::Document& document, const cos::Dictionary& dict,
                                      std::string_view key) {
    const cos::Object* v = dict.get(key);
    if (!v) return std::nullopt;
    cos::Resolved keep;
    const cos::Object& r = *(keep = document.lookup(*v));
    if (auto n = r.as_name()) return cos::utf8_lossy(n->bytes);
    return std::nullopt;
}

// Puts the corners in order: [100 200 50 20] gives {50, 20, 100, 200}. The items are not looked
// up, so a reference among them counts as a non-number and yields to its partner: if the first
// item is one and the third is 50, both x values are 50. Anything but an array of four gives
// zeros.
Box rect_of(const cos::Object& object) {
    const cos::Array* a = object.as_array();
    if (!a || a->size() != 4) return {0, 0, 0, 0};
    const auto& v = *a;
    return {pick(v[0], v[2], false), pick(v[1], v[3], false), pick(v[0], v[2], true), pick(v[1], v[3], true)};
}

// The bytes come back as the string holds them, with no text decoding; none for anything but a
// string.
std::optional<std::string> string_bytes(const cos::Document& document, const cos::Object& object) {
    cos::Resolved keep;
    if (auto s = (keep = document.lookup(object))->as_string()) return s->bytes;
    return std::nullopt;
}

// ---- context ----

std::optional<std::uint64_t> InspectContext::page_index_of(const cos::Object& object) const {
    // The step back from upper_bound lands on the last entry with this id. With entries (7, 0),
    // (9, 1), (9, 4), id 9 gives page 4; id 8 stops at the first 9, steps back to 7 and gives
    // none. This needs page_index sorted by id, as make_inspect_context leaves it.
    if (auto r = object.as_reference()) {
        // The last of equal ids, as a map filled in page order would hold.
        auto it = std::upper_bound(page_index.begin(), page_index.end(), *r,
                                   [](const cos::ObjectId& id, const auto& entry) { return id < entry.first; });
        if (it != page_index.begin() && std::prev(it)->first == *r) return std::prev(it)->second;
        return std::nullopt;
    }
    // A plain integer is taken as a page index counted from 0. It is not held against the number
    // of pages, so a caller that indexes with the result must check it.
    if (auto i = object.as_integer(); i && *i >= 0) return static_cast<std::uint64_t>(*i);
    return std::nullopt;
}

namespace {

// The dictionary lives in what `keep` holds, so `keep` must last as long as the result is used.
// Null when there is no root or it is no dictionary.
const cos::Dictionary* catalog_of(const cos::Document& document, cos::Resolved& keep) {
    auto root = document.root_ref();
    if (!root) return nullptr;
    return (keep = document.lookup(root->number))->dict();
}

}  // namespace

// Turns the gathered names into the searchable table and leaves the gathering list empty. It must
// run before the first lookup, since position() finds nothing until pages_ exists.
void NamedDestinations::index() {
    names_ = cos::NameIndex(std::move(met_));
    met_ = cos::PackedNames();
    // One slot for each name, at the same position as in names_, for the page it leads to. The
    // slots are atomic because read_whole_outline resolves destinations against one context from
    // several threads.
    pages_ = std::make_unique<std::atomic<std::uint64_t>[]>(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) pages_[i].store(kUnknown, std::memory_order_relaxed);
}

std::size_t NamedDestinations::position(std::string_view name) const {
    if (!pages_) return npos;  // not indexed
    return names_.position(name);
}

// Gives the destination itself, not its page; destination_page follows it from there. None for an
// unknown name or a table not yet indexed.
std::optional<cos::Object> NamedDestinations::find(std::string_view name) const {
    const std::size_t i = position(name);
    if (i == npos) return std::nullopt;
    return names_.value_of(names_.entry(i));
}

// Gives the lowest page index whose /Annots refers to one of the ids, whatever the order of the
// ids. The first call goes through the pages once and keeps the result for later calls. It fills
// that list without a lock, so it needs the context to itself.
std::optional<std::uint64_t> InspectContext::first_page_listing(const std::vector<cos::ObjectId>& ids) const {
    if (!annotation_pages_) {
        auto& list = annotation_pages_.emplace();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const cos::Resolved keep_annots = annot::page_annots(*document, pages[i].own());
            const cos::Array* arr = keep_annots->as_array();
            if (!arr) continue;
            // An annotation written directly in the array has no id to be found by, so only
            // references are listed.
            for (const cos::Object& a : *arr)
                if (auto r = a.as_reference()) list.emplace_back(*r, i);
        }
        // Equal ids keep page order, so the first of them is the first page.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::optional<std::uint64_t> first;
    for (const cos::ObjectId& id : ids) {
        // lower_bound lands on the first entry of an id, its lowest page. With (5, 2), (5, 6), (8,
        // 1), the ids 5 and 8 give pages 2 and 1, and the result is 1.
        auto it = std::lower_bound(annotation_pages_->begin(), annotation_pages_->end(), id,
                                   [](const auto& entry, const cos::ObjectId& key) { return entry.first < key; });
        if (it != annotation_pages_->end() && it->first == id && (!first || it->second < *first)) first = it->second;
    }
    return first;
}

// A large name tree's subtrees are read on up to this many threads.
constexpr std::size_t kNameTreeThreadsAtMost = 8;

NamedDestinations document_destinations(const cos::Document& document) {
    // As the page organiser finds them: the old /Dests first, then the name tree.
    cos::PackedNames met;
    organize::collect_named_destinations(document, cos::threads_for(kNameTreeThreadsAtMost, 1), met);
    NamedDestinations out(std::move(met));
    // Without this the table would answer every lookup as if the name were absent.
    out.index();
    return out;
}

// Destinations handed in are used as they are, and the document's own are read only when none are
// given. The context keeps a pointer to the document, which must outlive it.
InspectContext make_inspect_context(const cos::Document& document, std::vector<pagetree::PageNode> pages,
                                    std::optional<NamedDestinations> destinations) {
    InspectContext ctx;
    ctx.document = &document;
    ctx.pages = std::move(pages);
    ctx.page_index.reserve(ctx.pages.size());
    for (std::size_t i = 0; i < ctx.pages.size(); ++i) ctx.page_index.emplace_back(ctx.pages[i].id, i);
    // Sorted by id for the binary search in page_index_of. The sort must be stable: a page object
    // listed twice keeps its entries in page order, and the search takes the last of them.
    std::stable_sort(ctx.page_index.begin(), ctx.page_index.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ctx.named_destinations = destinations ? std::move(*destinations) : document_destinations(document);
    return ctx;
}

InspectContext make_inspect_context(const cos::Document& document, std::vector<pagetree::PageNode> pages) {
    return make_inspect_context(document, std::move(pages), std::nullopt);
}

InspectContext make_inspect_context(const cos::Document& document) {
    return make_inspect_context(document,
                                pagetree::list_page_nodes(document, [&](cos::ObjectId id) { return document.get(id); }));
}

// Follows a destination to a page index through references, names and /D entries. Each name or /D
// passed on the way adds one to `depth`, so a name that leads back to itself ends with none once
// the limit is passed.
std::optional<std::uint64_t> destination_page(const InspectContext& context, const cos::Object& destination,
                                              std::uint32_t depth) {
    if (depth > kMaxDestinationDepth) return std::nullopt;
    const cos::Document& doc = *context.document;
    // Most destinations are read once each (a named one's page is kept by the table): as the file
    // holds them, for this reading alone, not kept in the document's cache.
    static constexpr std::string_view kDestinationKeys[] = {"D"};
    // These two keep alive what `found`, `d` and `key` point into, so they stand outside the block
    // that fills them.
    cos::ObjectRef held;
    cos::Resolved keep;
    const cos::Object* found = &destination;
    if (const cos::ObjectId* r = destination.as_reference()) {
        // An explicit destination, or a dictionary's /D holding one, read in place: only the
        // array's first item counts.
        bool first = true;
        std::optional<std::uint64_t> page;
        // Takes the page from the first item and ignores the rest: of [12 0 R /XYZ 0 792 0] only
        // 12 0 R counts.
        auto item = [&](std::size_t, const cos::Object& value) {
            if (first) page = context.page_index_of(value);
            first = false;
        };
        // An array under /D lies one level further down, so the limit is tested as the recursion
        // at the end would test it. At the last level this step is skipped and that recursion
        // gives none as well.
        if (depth + 1 <= kMaxDestinationDepth && doc.visit_arrays(r->number, kDestinationKeys, item)) return page;
        first = true, page.reset();  // what a read that failed halfway visited
        // The second try is for an object that is itself the array, with no dictionary around it.
        if (doc.visit_array(r->number, item)) return page;
        // What is left is neither array form as read in place: perhaps a name, a string, or a
        // dictionary whose /D is one of these. It is read as an object and sorted out below.
        held = doc.get_keys(r->number, kDestinationKeys);
        found = held.get();
    }
    // Only a reference that named another reference is still one here; it is followed from the
    // start by a full lookup.
    const cos::Object& d = found->is_reference() ? *(keep = doc.lookup(destination)) : *found;
    const std::string* key = nullptr;
    if (auto s = d.as_string()) key = &s->bytes;
    else if (auto n = d.as_name()) key = &n->bytes;
    if (key) {
        // The table holds the old /Dests and the name tree both. A name met first hand leads to the
        // same page each time a page is found.
        const NamedDestinations& names = context.named_destinations;
        if (const std::size_t i = names.position(*key); i != NamedDestinations::npos) {
            auto page_of = [&](const cos::Object& named) { return destination_page(context, named, depth + 1); };
            // The table's page slot is used at depth 0 only. Further down, fewer levels remain, so
            // the same name could run into the limit and give none where a first-hand reading
            // finds its page.
            return depth == 0 ? names.page_at(i, page_of) : page_of(*names.find(*key));
        }
        // An unknown name ends the search; the name is not tried in any other way.
        return std::nullopt;
    }
    if (auto a = d.as_array()) {
        // front() must not be called on an empty array.
        if (a->empty()) return std::nullopt;
        return context.page_index_of(a->front());
    }
    if (auto dict = d.dict()) {
        const cos::Object* inner = dict->get("D");
        if (!inner) return std::nullopt;
        // /D may hold any of the forms again, an array, a name or a reference, so it goes through
        // the whole function one level down.
        return destination_page(context, *inner, depth + 1);
    }
    return std::nullopt;
}

// ---- outline ----

namespace {

// A value as lookup() gives it, a referenced object read for this caller alone and not cached (a
// dictionary holding only `keys`): an item's title and action are read once each. `held` and
// `keep` keep the result alive.
const cos::Object& read_once(const cos::Document& doc, const cos::Object& value, std::span<const std::string_view> keys,
                             cos::ObjectRef& held, cos::Resolved& keep) {
    // A direct value is returned as it stands and uses neither holder, so it lives only as long as
    // the object it lies in.
    const cos::ObjectId* ref = value.as_reference();
    if (!ref) return value;
    held = doc.get_keys(ref->number, keys);
    if (!held->is_reference()) return *held;
    return *(keep = doc.lookup(value));  // a reference to a reference, followed as a lookup follows it
}

// /D is the one entry of an action that the outline reads, so no other key is asked for.
constexpr std::string_view kActionKeys[] = {"D"};

// An action's /D read in place, where the file holds the action as get_keys reads it.
class ActionTarget {
public:
    // Takes the value over by moving it out of the reader. A second call replaces the first, so
    // the last value given is the one get() returns.
    void operator()(std::size_t, cos::Object& value) {
        present_ = true;
        value_ = std::move(value);
    }
    // Null tells that no /D was met, which a default value_ alone could not. The pointer is good
    // only while this object lives.
    const cos::Object* get() const { return present_ ? &value_ : nullptr; }

private:
    cos::Object value_;
    bool present_ = false;
};

// An item's own entries, as read_outline reads them; its children aside.
void outline_entries(const InspectContext& context, const cos::Dictionary& item, OutlineItem& out) {
    const cos::Document& doc = *context.document;
    if (const cos::Object* dest = item.get("Dest")) out.page = destination_page(context, *dest, 0);
    // The action is a fallback: it is read when /Dest is missing and also when /Dest leads to no
    // page, as with an unknown name.
    if (out.page) return;
    const cos::Object* action = item.get("A");
    if (!action) return;
    if (const cos::ObjectId* ref = action->as_reference()) {
        // When the read in place succeeds its answer is final, even if no /D was met, so the
        // action is not read a second time. Only a failed read goes on to read_once.
        if (ActionTarget target; doc.visit_entries(ref->number, kActionKeys, cos::EntryVisit(target))) {
            if (const cos::Object* d = target.get()) out.page = destination_page(context, *d, 0);
            return;
        }
    }
    cos::ObjectRef held;
    cos::Resolved keep;
    // Reached by a direct action and by a referenced one that could not be read in place.
    if (const cos::Dictionary* ad = read_once(doc, *action, kActionKeys, held, keep).dict()) {
        if (const cos::Object* d = ad->get("D")) out.page = destination_page(context, *d, 0);
    }
}

// Sets what outline_entries leaves out. Only a direct integer /Count is used: 3 opens the item, 0
// and -3 close it, and a missing or other value leaves `open` at its default.
void outline_title(const InspectContext& context, const cos::Dictionary& item, OutlineItem& out) {
    if (auto count = item.get("Count")) {
        if (auto c = count->as_integer()) out.open = *c > 0;
    }
    const cos::Object* title = item.get("Title");
    if (!title) return;
    cos::ObjectRef held;
    cos::Resolved keep;
    // No dictionary key is asked for, because only a string or a name can be a title. Anything
    // else gives an empty title.
    out.title = text_of(read_once(*context.document, *title, {}, held, keep)).value_or(std::string());
}

// Shared by all the outline walks here, so they stop at the same places. One list of siblings may
// run to one item more than kMaxOutlineSiblings.
constexpr organize::OutlineLimits kOutlineLimits{kMaxOutlineDepth, kMaxOutlineSiblings + 1};

// An item as walked for its entries: read for the entries the report reads alone, not cached.
struct EntriesItem {
    cos::ObjectRef held;     // the item read so, where it is an object of its own
    cos::Resolved resolved;  // or where a reference named a reference
    const cos::Dictionary* dict = nullptr;  // a direct item lies in the item or container before it
    std::vector<EntriesItem> children;
};

// Must name every entry that entries_walk, outline_entries and outline_title ask for: the items
// are read for these keys alone, and one not listed could look absent.
constexpr std::string_view kItemKeys[] = {"First", "Next", "Dest", "A", "Title", "Count"};

// The items organize::read_outline_tree walks, in the same order and with the same stops, each
// read for kItemKeys alone: nothing reads an item's other entries, nor the item again.
std::vector<EntriesItem> entries_walk(const cos::Document& doc, const cos::Object& first, std::uint32_t depth,
                                      organize::VisitedIds& visited) {
    std::vector<EntriesItem> out;
    // The first list has depth 0, so lists at depths 0 up to and including the limit are read.
    if (depth > kOutlineLimits.depth) return out;
    const cos::Object* current = &first;
    for (std::uint64_t index = 0; index < kOutlineLimits.siblings; ++index) {
        EntriesItem item;
        if (const cos::ObjectId* ref = current->as_reference()) {
            // `visited` is shared by the whole walk. An item met again ends its list and is not
            // repeated: where A's /Next is B and B's is A, the result is A, B. Direct items have
            // no id and are held by the depth and sibling limits alone.
            if (!visited.insert(*ref).second) break;
            item.held = doc.get_keys(ref->number, kItemKeys);
            if (item.held->is_reference()) {  // followed as a lookup follows it
                item.held.reset();
                item.resolved = doc.lookup(*current);
                item.dict = item.resolved->dict();
            } else {
                item.dict = item.held->dict();
            }
        } else {
            item.dict = current->dict();
        }
        // Something other than a dictionary ends the list; the items before it are kept.
        if (!item.dict) break;
        // Children are walked before the next sibling, so an item reachable both ways is placed
        // among the children and then ends the sibling list. The order decides the shape of the
        // result.
        if (const cos::Object* child = item.dict->get("First")) item.children = entries_walk(doc, *child, depth + 1, visited);
        current = item.dict->get("Next");  // lies in what `item` keeps, or in what keeps it
        out.push_back(std::move(item));
        if (!current) break;
    }
    return out;
}

template <class Node>
std::vector<OutlineItem> outline_shape(const std::vector<Node>& nodes) {
    // Makes a tree of blank items of the same shape as the nodes. Every list gets its full size
    // here, so pointers to the items stay good while the tree is filled in.
    std::vector<OutlineItem> out(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) out[i].children = outline_shape(nodes[i].children);
    return out;
}

// Each item before its children, as the walk met them.
void in_walk_order(const std::vector<EntriesItem>& nodes, std::vector<OutlineItem>& items,
                   std::vector<std::pair<const cos::Dictionary*, OutlineItem*>>& out) {
    // Flattens both trees side by side: A with children B and C, followed by D, gives A, B, C, D.
    // The two must have the same shape, and `items` must not grow afterwards, since `out` holds
    // pointers into it.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out.emplace_back(nodes[i].dict, &items[i]);
        in_walk_order(nodes[i].children, items[i].children, out);
    }
}

// The items' pages and titles in walk order, on this thread.
void fill_in_order(const InspectContext& context, const std::vector<organize::OutlineNode>& nodes,
                   std::vector<OutlineItem>& items) {
    // Reads an item's page, then its children, then its title. This sets the order in which the
    // file is read, and with it the order of any warnings. Each node's item must be a dictionary,
    // as it is used without a test.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        outline_entries(context, *nodes[i].item->dict(), items[i]);
        fill_in_order(context, nodes[i].children, items[i].children);
        outline_title(context, *nodes[i].item->dict(), items[i]);
    }
}

constexpr std::size_t kOutlineItemsPerThread = 64;  // items a thread works out the pages and titles of, at least

// The positions matter: ShapeEntries stores by them, and the walk asks for slot 0 as the child and
// slot 1 as the next item.
constexpr std::string_view kShapeKeys[] = {"First", "Next"};

// An item's entries among kShapeKeys read in place, each key's last value in its slot.
class ShapeEntries {
public:
    // `key` is the position in kShapeKeys, so it stays within the two arrays only when the visit
    // is made with that list.
    void operator()(std::size_t key, cos::Object& value) {
        present_[key] = true;
        values_[key] = std::move(value);
    }
    const cos::Object* get(std::size_t key) const { return present_[key] ? &values_[key] : nullptr; }

private:
    std::array<cos::Object, std::size(kShapeKeys)> values_;
    std::array<bool, std::size(kShapeKeys)> present_{};
};

// The items organize::read_outline_tree walks, without their entries: an item given by reference
// is read for its /First and /Next alone, neither built whole nor cached, as nothing else of it is
// read. `current` lies in what the caller keeps.
std::vector<OutlineItem> outline_shape_read(const cos::Document& doc, const cos::Object& first, std::uint32_t depth,
                                            organize::VisitedIds& visited) {
    std::vector<OutlineItem> out;
    // The same limits and the same use of `visited` as in entries_walk, so both give a tree of the
    // same shape.
    if (depth > kOutlineLimits.depth) return out;
    const cos::Object* current = &first;
    cos::ObjectRef holder;  // keeps `current` alive once it lies in an item read here
    ShapeEntries kept;      // or in an item read in place
    for (std::uint64_t index = 0; index < kOutlineLimits.siblings; ++index) {
        cos::ObjectRef read;
        const cos::Dictionary* dict = nullptr;
        if (const cos::ObjectId* ref = current->as_reference()) {
            if (!visited.insert(*ref).second) break;
            // Mostly read in place, nothing built: its /First and /Next as get_keys gives them.
            if (ShapeEntries entries; doc.visit_entries(ref->number, kShapeKeys, cos::EntryVisit(entries))) {
                OutlineItem item;
                if (const cos::Object* child = entries.get(0))
                    item.children = outline_shape_read(doc, *child, depth + 1, visited);
                out.push_back(std::move(item));
                // Tested before the move below, while `entries` still holds the values.
                if (!entries.get(1)) break;
                // Until here `current` lay in the old `kept` or `holder`. The move replaces that
                // and `current` is pointed into the new one at once, since `entries` ends with
                // this block.
                kept = std::move(entries);
                current = kept.get(1);
                continue;
            }
            // The item could not be read in place, so it is built with the two keys only.
            read = doc.get_keys(ref->number, kShapeKeys);
            if (read->is_reference()) {  // a reference to a reference: followed as a lookup follows it
                const cos::Resolved resolved = doc.lookup(*current);
                // `resolved` ends with this block while `dict` is used after it, so `read` takes
                // over the hold on the object.
                read = resolved.keep();
                dict = resolved->dict();
            } else {
                dict = read->dict();
            }
        } else {
            dict = current->dict();
        }
        if (!dict) break;
        OutlineItem item;
        if (const cos::Object* child = dict->get("First")) item.children = outline_shape_read(doc, *child, depth + 1, visited);
        out.push_back(std::move(item));
        current = dict->get("Next");
        if (!current) break;
        // For a direct item `read` is empty, and assigning it would let go of the object `current`
        // lies in. Otherwise `current` already points into the new object and the old one may go.
        if (read) holder = std::move(read);  // a direct item lies in the one held already
    }
    return out;
}

}  // namespace

// Reads everything in order on the calling thread. It serves read_whole_outline as the fallback
// when a quiet read met a failure.
std::vector<OutlineItem> read_outline(const InspectContext& context, const cos::Object& first) {
    const std::vector<organize::OutlineNode> nodes = organize::read_outline_tree(*context.document, first, kOutlineLimits);
    std::vector<OutlineItem> items = outline_shape(nodes);
    fill_in_order(context, nodes, items);
    return items;
}

// Only the nesting is filled in; titles, pages and open states keep their defaults.
std::vector<OutlineItem> read_outline_shape(const cos::Document& document, const cos::Object& first) {
    organize::VisitedIds visited;
    return outline_shape_read(document, first, 0, visited);
}

// With `entries` false only the shape is wanted. Both ways first try a fast reading and throw it
// away whole if anything failed, so no half-read outline is returned. The fallback fills in titles
// and pages even when only the shape was asked for.
std::vector<OutlineItem> read_whole_outline(const InspectContext& context, const cos::Object& first, bool entries) {
    if (!entries) {
        std::vector<OutlineItem> shape;
        {
            // The block ends `quiet` before the fallback runs, so that the second reading is not a
            // quiet one.
            cos::QuietReads quiet;
            shape = read_outline_shape(*context.document, first);
            if (quiet.failures() == 0) return shape;
        }
        // Something could not be read: again in order, with its warnings.
        return read_outline(context, first);
    }
    // Declared outside the block because the dictionaries that the threads read later are kept
    // alive by these nodes.
    std::vector<EntriesItem> nodes;
    bool walked = false;
    {
        cos::QuietReads quiet;
        organize::VisitedIds visited;
        nodes = entries_walk(*context.document, first, 0, visited);
        walked = quiet.failures() == 0;
    }
    if (walked) {
        std::vector<OutlineItem> items = outline_shape(nodes);
        // One flat list lets the work be shared out by index, however unevenly the tree is nested.
        std::vector<std::pair<const cos::Dictionary*, OutlineItem*>> order;
        in_walk_order(nodes, items, order);
        const std::size_t count = order.size();
        const std::size_t threads = cos::threads_for(count, kOutlineItemsPerThread);
        // For 1000 items on 4 threads the third argument is 1000 / 32 = 31, about eight shares a
        // thread; max keeps it at 1 where the division gives 0. Each call writes only the item of
        // its own index, so the items need no lock. On failure the partly filled items are
        // dropped.
        if (cos::run_parallel_quietly(count, threads, std::max<std::size_t>(1, count / (threads * 8)), [&](std::size_t i) {
                outline_entries(context, *order[i].first, *order[i].second);
                outline_title(context, *order[i].first, *order[i].second);
                return true;
            }))
            return items;
    }
    // Something could not be read: again in order, with its warnings.
    return read_outline(context, first);
}

// ---- form fields ----

namespace {

// Reads the field's own /V, not an inherited one. Strings and names give their text, an array its
// strings, and a dictionary counts only for a signature field.
std::optional<std::string> field_value(const cos::Document& doc, const cos::Dictionary& field,
                                       const std::optional<std::string>& type) {
    const cos::Object* v = field.get("V");
    if (!v) return std::nullopt;
    cos::Resolved keep;
    const cos::Object& r = *(keep = doc.lookup(*v));
    if (auto s = r.as_string()) return cos::decode_text_string(s->bytes);
    if (auto n = r.as_name()) return cos::utf8_lossy(n->bytes);
    if (auto a = r.as_array()) {
        // Items other than strings are left out: [(a) /b (c)] gives "a, c". An array with no
        // strings gives empty text, not none.
        std::string out;
        bool any = false;
        for (const cos::Object& e : *a) {
            cos::Resolved keep_e;
            if (auto s = (keep_e = doc.lookup(e))->as_string()) {
                // `any` is used and not out.empty(), so an empty first string still gets its
                // separator: [() (x)] gives ", x".
                if (any) out += ", ";
                out += cos::decode_text_string(s->bytes);
                any = true;
            }
        }
        return out;
    }
    // Says only that a signature dictionary is there; nothing in it is read or verified.
    if (r.dict() && type == "Sig") return std::string("signed");
    return std::nullopt;
}

// The report's kind: what the form model reads, Other where it reads no field.
FieldKind row_kind(const std::optional<cos::Bytes>& type, std::uint32_t flags) {
    const std::optional<forms::FieldKind> kind = forms::field_kind(type, flags);
    if (!kind) return FieldKind::Other;
    switch (*kind) {
        case forms::FieldKind::Text: return FieldKind::Text;
        case forms::FieldKind::CheckBox: return FieldKind::CheckBox;
        case forms::FieldKind::Radio: return FieldKind::RadioButton;
        case forms::FieldKind::PushButton: return FieldKind::PushButton;
        case forms::FieldKind::Combo: return FieldKind::ComboBox;
        case forms::FieldKind::List: return FieldKind::ListBox;
        case forms::FieldKind::Signature: return FieldKind::Signature;
    }
    return FieldKind::Other;
}

}  // namespace

// Joins two sources: the field node gives name, kind, value and tooltip, while its widget gives
// page and rectangle.
FormFieldRow field_row(const InspectContext& context, const forms::FieldNode& node, bool form_values) {
    const cos::Document& doc = *context.document;
    const cos::Dictionary& dict = node.dict;
    const std::optional<std::string> type = node.entries.ft;
    FormFieldRow row;
    row.name = node.entries.name;
    // A missing /Ff counts as no flags. The cast keeps the low 32 bits, so a negative number still
    // gives its flag bits.
    row.kind = row_kind(type, static_cast<std::uint32_t>(node.entries.ff.value_or(0)));
    row.value = field_value(doc, dict, type);

    cos::ObjectRef keep_widget;
    const cos::Dictionary* widget = nullptr;
    // A /Rect in the field's own dictionary means that field and widget are one object. Otherwise
    // the first kid stands for the field, and the rectangles of further kids are not reported.
    // With neither, the row has no widget.
    if (dict.contains_key("Rect")) widget = &dict;
    else if (!node.kids.empty()) widget = (keep_widget = doc.get(node.kids.front()))->dict();

    if (widget) {
        if (const cos::Object* p = widget->get("P")) row.page = context.page_index_of(*p);
    }
    // /P may be missing or name no listed page. The pages' /Annots are searched instead, for the
    // field and, where it is not its own widget, for all its kids; the lowest page wins.
    if (!row.page) {
        std::vector<cos::ObjectId> ids{node.id};
        if (!dict.contains_key("Rect")) ids.insert(ids.end(), node.kids.begin(), node.kids.end());
        row.page = context.first_page_listing(ids);
    }
    // The field's own /A counts only where the field is its own widget; /AA counts on either.
    row.has_actions = dict.contains_key("AA") || (widget && (widget->contains_key("AA") || widget->contains_key("A")));
    if (widget) {
        if (const cos::Object* rect = widget->get("Rect")) {
            cos::Resolved keep_rect;
            row.rect = rect_of(*(keep_rect = doc.lookup(*rect)));
        }
    }
    row.tooltip = text_value(doc, dict, "TU");
    // Differs from row.value above: this value may come from a parent field, and its text is made
    // according to the field's kind. A field without a known kind keeps form_field at its default.
    if (form_values) {
        // As the form model reads the field: its kind from the inherited /FT and /Ff, its value
        // from the inherited /V.
        const forms::FieldInheritance& own = node.entries;
        if (const auto kind = forms::field_kind(own.ft, static_cast<std::uint32_t>(own.ff.value_or(0)))) {
            row.form_field = true;
            row.form_value = forms::listed_value_text(*kind, forms::decode_field_value(doc, own.v ? &*own.v : nullptr, *kind));
        }
    }
    return row;
}

// ---- attachments ----

std::string embedded_file_key(const cos::Object& key) {
    // read_attachment finds an attachment by comparing this text with the stored key, so a change
    // in the decoding here changes which entries match. A key that is no string gives empty text.
    const cos::String* s = key.as_string();
    return s ? cos::decode_text_string(s->bytes) : std::string();
}

// The result carries its own holds, so `spec` and `ef` stay good as long as it lives. A null
// `spec` means no dictionary; a null `ef` means no embedded files are listed.
FileSpecification read_file_specification(const cos::Document& document, const cos::Object& specification) {
    FileSpecification fs;
    fs.spec = (fs.keep_spec = document.lookup(specification))->dict();
    if (!fs.spec) return fs;
    if (const cos::Object* ef = fs.spec->get("EF")) fs.ef = (fs.keep_ef = document.lookup(*ef))->dict();
    return fs;
}

const cos::Object* embedded_file(const cos::Document& document, const FileSpecification& fs,
                                 std::string_view first, std::string_view second, cos::Resolved& keep) {
    // The second key is tried only when the first is absent, not when the first leads to something
    // unusable. The result lives in `keep`.
    if (!fs.ef) return nullptr;
    const cos::Object* f = fs.ef->get(first);
    if (!f) f = fs.ef->get(second);
    return f ? &*(keep = document.lookup(*f)) : nullptr;
}

// The name is the first that is not blank of /UF, /F and the display name. A specification that is
// no dictionary still gives an entry, with display name and source only.
AttachmentInfo read_file_spec(const cos::Document& document, std::string display_name,
                              const cos::Object& specification, AttachmentSource source) {
    AttachmentInfo info;
    info.source = std::move(source);
    const FileSpecification fs = read_file_specification(document, specification);
    if (!fs.spec) {
        info.name = std::move(display_name);
        return info;
    }
    cos::Resolved keep_stream;
    if (const cos::Object* f = embedded_file(document, fs, "F", "UF", keep_stream)) {
        if (auto stream = f->as_stream()) {
            cos::Resolved keep_params;
            const cos::Object* params = stream->dict.get("Params");
            const cos::Dictionary* pd = params ? (keep_params = document.lookup(*params))->dict() : nullptr;
            const cos::Object* size = pd ? pd->get("Size") : nullptr;
            // The file's stated /Size is taken unchecked. Without an integer there, the size is
            // that of the stored bytes, which for a filtered stream is the length before decoding.
            if (size && size->is_integer()) info.size = static_cast<std::uint64_t>(*size->as_integer());
            else info.size = stream->bytes().size();
        }
    }
    if (auto n = text_value(document, *fs.spec, "UF")) info.name = *n;
    else if (auto f = text_value(document, *fs.spec, "F")) info.name = *f;
    else info.name = std::move(display_name);
    info.description = text_value(document, *fs.spec, "Desc");
    return info;
}

// Needs twelve digits after any "D:" prefixes and drops whatever follows them, such as seconds and
// zone. The digits are not checked as a calendar date: "D:123456789012" gives "1234-56-78 90:12".
// Shorter or other text comes back unchanged, prefix included.
std::string display_date(std::string_view text) {
    std::string_view rest = text;
    while (rest.starts_with("D:")) rest.remove_prefix(2);
    if (rest.size() >= 12 && std::all_of(rest.begin(), rest.begin() + 12, [](char c) { return c >= '0' && c <= '9'; })) {
        return fmt::format("{}-{}-{} {}:{}", rest.substr(0, 4), rest.substr(4, 2), rest.substr(6, 2), rest.substr(8, 2),
                           rest.substr(10, 2));
    }
    return std::string(text);
}

namespace {

std::expected<std::vector<std::uint8_t>, std::string> read_attachment_unguarded(
    const Bytes& bytes, const std::optional<std::string>& password, const AttachmentInfo& attachment) {
    using Failure = std::unexpected<std::string>;
    std::optional<std::string_view> pw;
    if (password) pw = *password;
    // Null bytes are loaded as an empty file, so that case is left to the loader as well.
    auto loaded = cos::Document::load(bytes ? bytes : cos::make_shared_bytes(std::vector<std::uint8_t>{}), pw);
    if (!loaded) return Failure(cos::to_string(loaded.error()));
    const cos::Document& doc = *loaded;
    const InspectContext ctx = make_inspect_context(doc);

    // A copy of its own, because the objects it is taken from are held only inside the branches
    // below.
    cos::Object spec_value;
    const AttachmentSource& src = attachment.source;
    if (src.kind == AttachmentSource::Kind::Annotation) {
        // The page and annotation indexes come from the caller's AttachmentInfo and are checked
        // against the document as loaded here, since they are used as subscripts.
        if (src.page >= ctx.pages.size()) return Failure("page not found");
        const pagetree::PageNode& page = ctx.pages[src.page];
        cos::ObjectRef keep_page = doc.get(page.id);
        const cos::Dictionary* pd = keep_page ? keep_page->dict() : nullptr;
        if (!pd) return Failure(cos::to_string(cos::Error::not_dictionary(page.id)));
        const cos::Resolved keep_annots = annot::page_annots(doc, *pd);
        const cos::Object& ar = *keep_annots;
        const cos::Array* arr = ar.as_array();
        if (!arr) return Failure(type_mismatch("an array", ar));
        if (src.annotation >= arr->size()) return Failure("annotation not found");
        cos::Resolved keep_annot;
        const cos::Dictionary* ad = (keep_annot = doc.lookup((*arr)[src.annotation]))->dict();
        const cos::Object* fs = ad ? ad->get("FS") : nullptr;
        if (!fs) return Failure("annotation has no file");
        spec_value = *fs;
    } else {
        cos::Resolved keep_cat, keep_names, keep_ef;
        const cos::Dictionary* catalog = catalog_of(doc, keep_cat);
        const cos::Object* names = catalog ? catalog->get("Names") : nullptr;
        const cos::Dictionary* nd = names ? (keep_names = doc.lookup(*names))->dict() : nullptr;
        if (!nd) return Failure("no /Names");
        const cos::Object* ef = nd->get("EmbeddedFiles");
        const cos::Dictionary* efd = ef ? (keep_ef = doc.lookup(*ef))->dict() : nullptr;
        if (!efd) return Failure("no /EmbeddedFiles");
        std::optional<cos::Object> found;
        // The walk goes on after a match, and `found` makes the first of equal keys win. The value
        // is cloned to outlast the callback.
        organize::walk_name_tree(doc, *ef, [&](const cos::Object& key, const cos::Object& value) {
            if (!found && embedded_file_key(key) == src.key) found = value.clone();
        });
        if (!found) return Failure("attachment not found");
        spec_value = std::move(*found);
    }

    const FileSpecification fs = read_file_specification(doc, spec_value);
    if (!fs.spec) return Failure("bad file specification");
    // A specification without /EF only names a file elsewhere, so there are no bytes to give.
    if (!fs.ef) return Failure("the file is not embedded (external reference)");
    cos::Resolved keep_stream;
    const cos::Object* so = embedded_file(doc, fs, "UF", "F", keep_stream);
    if (!so) return Failure("no embedded stream");
    const cos::Stream* stream = so->as_stream();
    if (!stream) return Failure(type_mismatch("a stream", *so));
    // The size limit goes to the decoder, since a small stream can unpack to a very large one.
    // Without /Filter the stored bytes are the content and are copied as they are.
    if (stream->dict.contains_key("Filter")) {
        auto decoded = filters::decode_stream(*stream, kMaxAttachmentBytes);
        if (!decoded) return Failure(cos::to_string(decoded.error()));
        return std::move(*decoded);
    }
    auto stored = stream->bytes();
    return std::vector<std::uint8_t>(stored.begin(), stored.end());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_attachment(const Bytes& bytes,
                                                                      const std::optional<std::string>& password,
                                                                      const AttachmentInfo& attachment) {
    // Turns whatever is thrown, running out of memory included, into an error text, so callers
    // have one way of failure to handle.
    try {
        return read_attachment_unguarded(bytes, password, attachment);
    } catch (...) {
        return std::unexpected(fmt::format("reading the attachment crashed: {}", crash_message(std::current_exception())));
    }
}

// The result points into what `keep` holds. Each pointer still in use needs a `keep` of its own,
// because a second lookup into the same one replaces what it held. Null for a missing key or
// another kind of value.
const cos::Dictionary* lookup_dictionary(const cos::Document& doc, const cos::Dictionary& d, std::string_view key,
                                         cos::Resolved& keep) {
    const cos::Object* v = d.get(key);
    return v ? (keep = doc.lookup(*v))->dict() : nullptr;
}

// Only the array itself is looked up; its items may still be references, which the caller
// resolves.
const cos::Array* lookup_array(const cos::Document& doc, const cos::Dictionary& d, std::string_view key,
                               cos::Resolved& keep) {
    const cos::Object* v = d.get(key);
    return v ? (keep = doc.lookup(*v))->as_array() : nullptr;
}

// Does not follow references, so one gives 0 like any other non-number; pick tests with is_number
// first to tell that from a real 0. A float holds whole numbers exactly up to 16777216, and
// 16777217 becomes 16777216.
float direct_number(const cos::Object& o) {
    if (auto i = o.as_integer()) return static_cast<float>(*i);
    if (auto r = o.as_real()) return static_cast<float>(*r);
    return 0.0f;
}

}  // namespace qw::render
