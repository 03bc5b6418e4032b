// Copying objects, pages, destinations and outlines from one document into another.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quirewell/cos/packed_names.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::organize {

constexpr std::uint8_t kMaxDestinationSteps = 4;  // name lookups, /D entries and references before the array
constexpr std::uint8_t kMaxNameTreeDepth = 32;    // deeper name-tree nodes are not read
constexpr std::uint8_t kMaxOutlineDepth = 32;     // deeper copied outline items are not created

using IdMap = std::unordered_map<cos::ObjectId, cos::ObjectId, cos::ObjectIdHash>;

// Source ids and their copies: by number in a table as long as the source's numbers (a copy of
// most of a file looks up every reference it meets), a number beyond them or another generation
// of one aside.
class ImportMap {
public:
    explicit ImportMap(std::uint32_t numbers = 0);
    std::optional<cos::ObjectId> find(cos::ObjectId from) const;
    cos::ObjectId at(cos::ObjectId from) const;  // throws std::out_of_range when not there
    // `from` has no copy yet.
    void add(cos::ObjectId from, cos::ObjectId to);
    std::size_t size() const { return size_; }

private:
    struct Slot {
        std::uint32_t to = 0;  // none when 0: no object has number 0
        std::uint16_t to_generation = 0;
        std::uint16_t generation = 0;  // of `from`
    };
    std::uint32_t numbers_;
    std::vector<Slot> slots_;  // grown as numbers are met
    IdMap aside_;
    std::size_t size_ = 0;
};

// The named destinations of a document, read on the first lookup and kept for later ones; finds
// what find_named_destination finds.
class NamedDestinations {
public:
    explicit NamedDestinations(const cos::Document& document) : document_(&document) {}
    // The value of the name with one reference followed, kept alive by `holder` or by this table;
    // none for a name not there.
    const cos::Object* find(cos::BytesView name, cos::ObjectRef& holder) const;
    // The value of the name as the names hold it, a reference not followed (then kept in
    // `reference`); none for a name not there.
    const cos::Object* find_unresolved(cos::BytesView name, cos::Object& reference) const;
    // Reads the names now: afterwards find() may be called on several threads at once.
    void read_now() const {
        if (!read_) read();
    }
    // The entry of the name, below size(); npos for a name not there.
    std::size_t position(cos::BytesView name) const;
    std::size_t size() const;
    // find_unresolved() of the name at a position.
    const cos::Object* value_at(std::size_t position, cos::Object& reference) const;

private:
    void read() const;

    const cos::Document* document_;
    mutable bool read_ = false;
    mutable cos::NameIndex names_;  // the first value of each name, unresolved
};

// The destination array each named destination maps to, kept as map_destination first makes it
// where it reads the named object in place (a manual's pages link to the same names again and
// again). Made ready on one thread; afterwards used on several at once.
class MappedDestinations {
public:
    MappedDestinations() = default;
    ~MappedDestinations();
    MappedDestinations(const MappedDestinations&) = delete;
    MappedDestinations& operator=(const MappedDestinations&) = delete;
    // A slot for each of the names, read now.
    void make_ready(const NamedDestinations& names);
    bool ready() const { return slots_ != nullptr; }
    // What the name at `position` maps to, when kept: the array, or null for none.
    std::optional<const cos::Array*> find(std::size_t position) const;
    // Kept unless another thread kept it first.
    void keep(std::size_t position, const std::optional<cos::Array>& mapped);

private:
    std::size_t size_ = 0;
    std::unique_ptr<std::atomic<const cos::Array*>[]> slots_;
};

// One copy of objects from a source document into a target, with notes for the page import.
struct Importer {
    std::vector<cos::ObjectId> annotations;      // new ids of indirect annotation dictionaries
    std::vector<cos::ObjectId> root_fields;      // new ids of fields without /Parent
    std::vector<std::pair<cos::ObjectId, cos::ObjectId>> optional_content_groups;  // source, new
    // Full names of the signature fields copied without their signature, in copy order, once each.
    std::vector<std::string> removed_signatures;
    const cos::Document* source = nullptr;
    ImportMap object_map;  // source id -> new id
    IdMap page_map;    // source page -> new page
    // Entries copied by another importer for the same source and target, consulted after object_map;
    // new copies go into object_map only.
    const ImportMap* base_map = nullptr;
    // Shared by the importers of one source, so its names are read once.
    std::shared_ptr<const NamedDestinations> destinations;
    // Where set, map_destination keeps what the names of `destinations` map to there.
    std::shared_ptr<MappedDestinations> mapped_destinations;
    // The next import_reference of this id takes this object, read already, instead of reading it.
    std::optional<std::pair<cos::ObjectId, cos::Object>> read_already;
    // Called with each indirect annotation import_reference copies, before it is stored.
    std::function<void(cos::ObjectId, cos::Object&)> on_annotation;
    // Called with each source object import_reference takes, by its source id, as the source has it.
    std::function<void(cos::ObjectId, const cos::Object&)> on_taken;

    explicit Importer(const cos::Document& from)
        : source(&from), object_map(from.next_number()), destinations(std::make_shared<const NamedDestinations>(from)) {}

    // Copies the object and everything it references, unless it was copied before.
    cos::ObjectId import_reference(cos::Document& target, cos::ObjectId id);
    cos::Object copy_object(cos::Document& target, const cos::Object& value,
                            std::optional<cos::ObjectId> context = std::nullopt);
    cos::Dictionary copy_dictionary(cos::Document& target, const cos::Dictionary& dict,
                                    std::optional<cos::ObjectId> context = std::nullopt);

    // What copy_object and copy_dictionary build, made of the value itself: a value of the source
    // that is the caller's own becomes the target's in place.
    void adopt_object(cos::Document& target, cos::Object& value, std::optional<cos::ObjectId> context = std::nullopt);
    void adopt_dictionary(cos::Document& target, cos::Dictionary& dict,
                          std::optional<cos::ObjectId> context = std::nullopt);

    std::optional<cos::ObjectId> mapped(cos::ObjectId id) const;
};

// What import_reference stores of an indirect annotation dictionary that copies no other object
// and is no field: the annotation without the entries it leaves out, /A and /Dest as they are;
// none for any other. Made without an importer, so that it can be made ahead of the copy.
std::optional<cos::Dictionary> copy_alone(const cos::Dictionary& annotation);
// What an importer copies of an action dictionary that refers to nothing: itself; none for another.
std::optional<cos::Dictionary> copy_alone_of_action(const cos::Dictionary& action);

// ---- destinations, outlines and name trees ----

// An explicit destination array naming the copy of its page, or none.
std::optional<cos::Array> map_destination(const Importer& importer, const cos::Object& destination,
                                          std::uint8_t depth = 0);

// Replaces every reference in the value, in place, by what `to` gives for it.
template <typename F>
void renumber_in_place(cos::Object& value, const F& to) {
    if (cos::Array* a = value.as_array()) {
        for (cos::Object& e : *a) renumber_in_place(e, to);
    } else if (cos::Dictionary* d = value.dict()) {
        for (cos::DictEntry& e : d->entries()) renumber_in_place(e.value, to);
    } else if (const cos::ObjectId* ref = value.as_reference()) {
        if (const cos::ObjectId id = to(*ref); id != *ref) value = cos::Object(id);
    }
}

struct OutlineChain {
    cos::ObjectId first, last;
    std::size_t count = 0;
};

// Copies the sibling chain starting at `first` (and its children) under `parent` in the target.
// The items made are added to `made`, when given, in the order they were made.
std::optional<OutlineChain> import_outline_items(cos::Document& target, Importer& importer,
                                                 std::optional<cos::ObjectId> first, cos::ObjectId parent,
                                                 std::uint8_t depth, std::size_t& budget,
                                                 std::vector<cos::ObjectId>* made = nullptr);

std::optional<cos::Object> find_named_destination(const cos::Document& document, cos::BytesView name);
// Every named destination in lookup order, values as stored: the catalog's /Dests dictionary, then
// the /Names /Dests tree in tree order. The first entry of a name is the one a lookup finds.
std::vector<std::pair<cos::Bytes, cos::Object>> named_destination_entries(const cos::Document& document);
// The same entries handed to `visit` one by one, in that order, without a list of them.
using NamedDestinationVisit = std::function<void(cos::BytesView name, const cos::Object& value)>;
void visit_named_destinations(const cos::Document& document, const NamedDestinationVisit& visit);
// The same, a large name tree's subtrees read on up to `threads` threads (the caller's included);
// `visit` is called on the caller's thread, in the same order.
void visit_named_destinations(const cos::Document& document, const NamedDestinationVisit& visit, std::size_t threads);
// As above; when the tree was read side by side, `expect` is told first how many entries and bytes
// of names the subtrees read hold (the rest are few), so that their receiver may make room once.
using NamedDestinationsExpected = std::function<void(std::size_t entries, std::size_t name_bytes)>;
void visit_named_destinations(const cos::Document& document, const NamedDestinationVisit& visit, std::size_t threads,
                              const NamedDestinationsExpected& expect);

// The entries visit_named_destinations gives, in its order, packed into `out` after what it holds:
// a large tree's subtrees, read side by side, are taken as read.
void collect_named_destinations(const cos::Document& document, std::size_t threads, cos::PackedNames& out);

// Every (key, value) pair of a name tree in tree order: a node's /Names pairs, then its /Kids in
// array order, the key resolved and the value as stored. Nodes deeper than kMaxNameTreeDepth below
// the first, and a node met again by reference, are not entered. Every reader of a name tree
// walks it through this and keeps the pairs its rules take.
using NameTreeVisit = std::function<void(const cos::Object& key, const cos::Object& value)>;
void walk_name_tree(const cos::Document& document, const cos::Object& node, const NameTreeVisit& visit,
                    std::uint32_t depth = 0);
void walk_name_tree(const cos::Document& document, const cos::Dictionary& node, const NameTreeVisit& visit,
                    std::uint32_t depth = 0);

// How far a name-tree walk goes and in which order. Breadth first gives the nodes level by level
// (a node's /Kids after every node already waiting), each node's pairs in /Names order.
struct NameTreeWalk {
    std::uint32_t max_depth = kMaxNameTreeDepth;  // nodes deeper below the root are not entered
    bool breadth_first = false;
};
// The walk above from `root` at depth 0, in the order asked; false when a node was left below max_depth.
bool walk_name_tree(const cos::Document& document, const cos::Object& root, const NameTreeVisit& visit,
                    NameTreeWalk walk);

// Each node is visited at most once per call.
std::optional<cos::Object> name_tree_lookup(const cos::Document& document, const cos::Object& node,
                                            cos::BytesView key, std::uint8_t depth = 0);
// The pairs whose key is a string, its bytes as the name.
void name_tree_entries(const cos::Document& document, const cos::Object& node, std::uint8_t depth,
                       std::vector<std::pair<cos::Bytes, cos::Object>>& out);

// ---- pages ----

struct ImportResult {
    std::vector<cos::ObjectId> pages;  // one per requested index, in request order
    IdMap page_map;
    std::vector<std::string> removed_signatures;  // as Importer::removed_signatures
    // What copying the same pages again from this copy takes (import_again): the numbers the copy
    // took, when no other object of the target had one of them, and its objects that must not be
    // shared by two copies of a page.
    std::uint32_t first_copied = 0, end_copied = 0;
    std::vector<cos::ObjectId> annotations, root_fields;
    std::vector<std::pair<cos::ObjectId, cos::ObjectId>> optional_content_groups;  // source, new
};

// A source's page list and named destinations, read once for any number of page copies from it.
struct ImportSource {
    const cos::Document* document = nullptr;
    std::vector<PageEntry> pages;
    std::shared_ptr<const NamedDestinations> destinations;
    // The pages of the source's mapped file are let go of every few pages copied (they are read
    // again from the system's file cache): for a copy of most of a file, read once.
    bool let_go_of_file = false;
};

Result<ImportSource> import_source(const cos::Document& source);

// Whether import_pages of this many pages reads the source's named destinations before it copies
// the first page (the pages' links are read ahead on another thread, which looks names up).
bool reads_names_first(std::size_t pages);

// Copies the source pages into the target before `position` (past the end appends).
Result<ImportResult> import_pages(cos::Document& target, const cos::Document& source,
                                  const std::vector<std::size_t>& pages, std::size_t position);
Result<ImportResult> import_pages(cos::Document& target, const ImportSource& source,
                                  const std::vector<std::size_t>& pages, std::size_t position);

// What import_pages of the same pages from the same source into `target` gives again, made of what
// the `earlier` one copied instead of read from the source: its pages, annotations, fields and
// optional content groups, and every object that leads to one of them, are copied with their
// references renumbered; the rest is shared by both copies. None when `earlier` took numbers it
// cannot tell from other objects (the caller imports instead).
std::optional<Result<ImportResult>> import_again(cos::Document& target, const ImportSource& source,
                                                 const ImportResult& earlier, std::size_t position);

Result<void> add_fields_to_acroform(cos::Document& target, const std::vector<cos::ObjectId>& fields);

Result<void> merge_optional_content(cos::Document& target, const cos::Document& source,
                                    const std::vector<std::pair<cos::ObjectId, cos::ObjectId>>& groups);

// import_pages, then the new objects share equal objects the document already had.
// `removed_signatures`, when given, gets the names of the signature fields copied unsigned.
Result<std::vector<cos::ObjectId>> insert_pages(cos::Document& target, const cos::Document& source,
                                                const std::vector<std::size_t>& pages, std::size_t position,
                                                std::vector<std::string>* removed_signatures = nullptr);

struct PageXObject {
    cos::ObjectId id;
    double width = 0, height = 0;  // as the page is shown
};

constexpr std::uint64_t kMaxPageContent = 1ull << 30;  // a page's joined content never exceeds 1 GiB

// The page as a Form XObject of the target, upright as the page is shown.
Result<PageXObject> page_to_form_xobject(cos::Document& target, const cos::Document& source, std::size_t page);

// The page's content streams decoded and joined, each followed by a line feed, at most `limit` bytes.
cos::Result<std::vector<std::uint8_t>> joined_content(const cos::Document& document, const cos::Dictionary& page,
                                                      std::uint64_t limit = kMaxPageContent);

}  // namespace qw::organize
