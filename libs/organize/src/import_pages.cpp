#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/resident.hpp"
#include "quirewell/filters/filters.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/organize/dedupe.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/view.hpp"

namespace qw::organize {
namespace {

constexpr std::array<std::string_view, 4> kInherited{"Resources", "MediaBox", "CropBox", "Rotate"};
// Page entries that do not travel: article beads, thumbnails, the parent, private data, structure.
constexpr std::array<std::string_view, 5> kLeftBehind{"B", "Thumb", "Parent", "PieceInfo", "StructParents"};

// A catalog entry holding a dictionary: its id when indirect, and a copy of it.
struct CatalogEntry {
    std::optional<cos::ObjectId> id;
    cos::Dictionary dict;
};

CatalogEntry catalog_entry(const cos::Document& document, const cos::Dictionary& catalog, cos::BytesView key) {
    const cos::Object* value = catalog.get(key);
    if (!value) return {};
    if (const cos::ObjectId* ref = value->as_reference()) {
        const cos::ObjectRef object = document.get(*ref);
        const cos::Dictionary* d = object->dict();
        return {*ref, d ? *d : cos::Dictionary{}};
    }
    if (const cos::Dictionary* d = value->as_dictionary()) return {std::nullopt, *d};
    return {};
}

cos::Array resolved_array(const cos::Document& document, const cos::Dictionary& dict, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    if (!value) return {};
    const cos::ObjectRef holder = document.resolve(*value);
    if (const cos::Array* a = holder->as_array()) return *a;
    return {};
}

bool holds(const cos::Array& array, cos::ObjectId id) {
    const cos::Object ref(id);
    return std::ranges::any_of(array, [&](const cos::Object& e) { return objects_equal(e, ref); });
}

// Stores a catalog entry back: under its own id, or directly in (or as a new object referred to
// from) the catalog.
Result<void> store_catalog_entry(cos::Document& document, cos::ObjectId catalog_id, cos::BytesView key,
                                 const CatalogEntry& entry, bool new_object_when_direct) {
    if (entry.id) {
        document.replace_object(*entry.id, cos::Object(entry.dict));
        return {};
    }
    cos::Object value(entry.dict);
    if (new_object_when_direct) value = cos::Object(cos::ObjectId{document.add_dictionary(entry.dict), 0});
    auto stored = document.update_dictionary(catalog_id, [&](cos::Dictionary& d) { d.set(key, std::move(value)); });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

// The value with one reference followed, a direct one borrowed; `holder` keeps a fetched one alive.
const cos::Object& one_level(const cos::Document& document, const cos::Object& value, cos::ObjectRef& holder) {
    if (const cos::ObjectId* ref = value.as_reference()) {
        holder = document.get(*ref);
        return *holder;
    }
    return value;
}

// What fix_annotation maps an annotation's destinations to, found ahead of it: the /Dest, and
// the /D of a /GoTo action.
struct MappedAhead {
    std::optional<std::optional<cos::Array>> dest, go_to;
};

// The annotation's /Dest and /A rewritten for the copied pages; what `ahead` holds is not mapped
// again. An action of another kind is replaced by what `copy_action` gives of it; false when that
// gives none.
template <typename CopyAction>
bool fix_annotation_with(const Importer& importer, cos::Dictionary& annotation, const MappedAhead* ahead,
                         const CopyAction& copy_action) {
    const cos::Document& source = *importer.source;
    if (const cos::Object* dest = annotation.get("Dest")) {
        cos::ObjectRef holder;
        if (auto mapped = ahead && ahead->dest ? *ahead->dest : map_destination(importer, one_level(source, *dest, holder), 0))
            annotation.set("Dest", cos::Object(std::move(*mapped)));
        else
            annotation.remove("Dest");
    }
    const cos::Object* a = annotation.get("A");
    if (!a) return true;
    // Held apart from the annotation, which the changes below rewrite.
    cos::ObjectRef action = a->is_reference() ? source.get(*a->as_reference()) : nullptr;
    std::optional<cos::Object> direct;
    if (!action) direct = std::move(*annotation.get_mut("A"));
    const cos::Dictionary* dict = action ? action->dict() : direct->dict();
    if (!dict) {
        // Its references would name source objects.
        annotation.remove("A");
        return true;
    }
    const cos::Object* s = dict->get("S");
    if (s && s->is_name("GoTo")) {
        const cos::Object* d = dict->get("D");
        std::optional<cos::Array> mapped;
        cos::ObjectRef holder;
        if (ahead && ahead->go_to) mapped = *ahead->go_to;
        else if (d) mapped = map_destination(importer, one_level(source, *d, holder), 0);
        if (mapped) {
            // Built in place: a braced list would copy the destination.
            cos::Dictionary go_to;
            go_to.entries().reserve(2);
            go_to.entries().push_back({"S", cos::Object::name("GoTo")});
            go_to.entries().push_back({"D", cos::Object(std::move(*mapped))});
            annotation.set("A", cos::Object(std::move(go_to)));
        } else
            annotation.remove("A");
        return true;
    }
    std::optional<cos::Dictionary> copy = copy_action(*dict);
    if (!copy) return false;
    annotation.set("A", cos::Object(std::move(*copy)));
    return true;
}

void fix_annotation(cos::Document& target, Importer& importer, cos::Dictionary& annotation,
                    const MappedAhead* ahead = nullptr) {
    // Another action: copied with its own importer layered over the main map, so objects it
    // alone reaches are copied without being noted as imported.
    fix_annotation_with(importer, annotation, ahead, [&](const cos::Dictionary& action) {
        Importer layer(*importer.source);
        layer.base_map = &importer.object_map;
        return std::optional(layer.copy_dictionary(target, action));
    });
}

// Whether fix_annotation gives the same while the pages are still being copied as after: all but
// an action of another kind that refers to objects, whose copy shares what has been copied by then.
bool fixed_alike_now(const cos::Document& source, const cos::Dictionary& annotation) {
    const cos::Object* a = annotation.get("A");
    if (!a) return true;
    cos::ObjectRef holder;
    const cos::Object& action = one_level(source, *a, holder);
    const cos::Dictionary* dict = action.dict();
    if (!dict) return true;
    if (const cos::Object* s = dict->get("S"); s && s->is_name("GoTo")) return true;
    std::vector<cos::ObjectId> refs;
    action.collect_references(refs);
    return refs.empty();
}

constexpr std::size_t kObjectsPerThread = 4096;  // objects of a copy a helper thread takes at the least
constexpr std::size_t kPagesBetweenLettingsGo = 64;  // pages copied between lettings go of the source's file

constexpr std::size_t kMaxFieldNodes = 1'000'000;  // field objects read in one search
constexpr std::size_t kMaxFieldDepth = 64;

// A widget that names no /Parent and is no field itself: its field, if any, lists it only in /Kids.
bool widget_without_parent(const cos::Object& object) {
    const cos::Dictionary* d = object.dict();
    if (!d || d->contains_key("Parent") || d->contains_key("FT") || d->contains_key("T")) return false;
    const cos::Object* subtype = d->get("Subtype");
    return subtype && subtype->is_name("Widget");
}

// For each of `widgets`, the source field whose /Kids lists it, by a walk of the form's fields.
IdMap fields_listing(const cos::Document& source, const std::vector<cos::ObjectId>& widgets) {
    IdMap out;
    const auto found = catalog(source);
    if (!found) return out;
    const cos::Array fields = resolved_array(source, catalog_entry(source, found->second, "AcroForm").dict, "Fields");
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> wanted(widgets.begin(), widgets.end());
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> seen;
    std::vector<std::pair<cos::ObjectId, std::size_t>> stack;
    for (const cos::Object& field : fields)
        if (const cos::ObjectId* ref = field.as_reference()) stack.emplace_back(*ref, 0);
    while (!stack.empty() && seen.size() < kMaxFieldNodes && out.size() < wanted.size()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        if (!seen.insert(id).second || depth > kMaxFieldDepth) continue;
        const cos::ObjectRef node = source.get(id);
        const cos::Dictionary* d = node->dict();
        if (!d) continue;
        for (const cos::Object& kid : resolved_array(source, *d, "Kids")) {
            const cos::ObjectId* ref = kid.as_reference();
            if (!ref) continue;
            if (wanted.contains(*ref)) out.try_emplace(*ref, id);
            else stack.emplace_back(*ref, depth + 1);
        }
    }
    return out;
}

constexpr std::size_t kPagesForReadingAhead = 16;  // pages a copy takes before their annotations are read ahead
constexpr std::size_t kPagesAhead = 16;             // pages the readers run ahead of the copy at most
constexpr std::size_t kProcessorsForTwoReaders = 4;

// The annotations each page lists by reference, read on a thread of its own while the pages
// before them are copied: most objects of a page of links are its links, each parsed on its
// own. The copy takes a page's once they are read, or reads them itself where the reader has not
// come to the page yet. The reads are quiet: one that fails is left to the copy, which meets it
// in its order.
class AnnotationsAhead {
public:
    // Packed where it can be: what one thread allocates and another frees makes them wait on the
    // allocator's locks, and the copy unpacks one in half the time it parses it.
    // So are its destinations mapped: the copied pages are known before the copy begins.
    struct Read {
        cos::ObjectId id;
        bool read = false;  // else the copy reads it
        bool copied = false;  // `packed` is what the copy stores of it, fixed, when it is not copied already
        cos::PackedObject packed;
        cos::Object object;  // when not packed
        MappedAhead mapped;
    };

    // Reads `importer`'s page map, named destinations and source only: the copy changes none of them.
    // The pages' copies are numbered `copies`; annotations that copy no other object are copied
    // here too when `copy` is set (the target keeps its objects packed).
    AnnotationsAhead(const Importer& importer, std::vector<cos::ObjectId> pages, std::vector<cos::ObjectId> copies,
                     bool copy)
        : importer_(importer), source_(*importer.source), pages_(std::move(pages)), copies_(std::move(copies)),
          slots_(pages_.size()), copy_(copy) {
        // A page listed again is copied under a number of its own, known only then.
        std::unordered_set<cos::ObjectId, cos::ObjectIdHash> seen;
        first_listing_.reserve(pages_.size());
        for (cos::ObjectId page : pages_) first_listing_.push_back(seen.insert(page).second);
        if (importer_.destinations) importer_.destinations->read_now();
        runners_.emplace_back([this] { run(); });
        // Reading and copying a link ahead takes longer than storing it: a second reader keeps
        // ahead of the copy where there are processors for it. Each page goes to one of them.
        if (cos::available_processors() >= kProcessorsForTwoReaders) {
            try {
                runners_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                // one reader, then
            }
        }
    }
    ~AnnotationsAhead() {
        stop_.store(true);
        copying_.store(pages_.size() + kPagesAhead);
        copying_.notify_all();
        for (std::thread& runner : runners_) runner.join();
    }
    AnnotationsAhead(const AnnotationsAhead&) = delete;
    AnnotationsAhead& operator=(const AnnotationsAhead&) = delete;

    // What was read of the page's /Annots, in its order; none when the copy reads them itself.
    // Called for each page in order, as the copy comes to it.
    std::vector<Read>* take(std::size_t page) {
        copying_.store(page, std::memory_order_release);
        copying_.notify_all();
        Slot& slot = slots_[page];
        std::uint8_t state = kEmpty;
        if (slot.state.compare_exchange_strong(state, kMine)) return nullptr;
        while (state == kBusy) {
            slot.state.wait(kBusy);
            state = slot.state.load(std::memory_order_acquire);
        }
        return state == kReady ? &slot.reads : nullptr;
    }

private:
    enum : std::uint8_t { kEmpty, kBusy, kReady, kMine, kFailed };
    struct Slot {
        std::atomic<std::uint8_t> state{kEmpty};
        std::vector<Read> reads;
    };

    void run() {
        for (std::size_t i = 0; i < pages_.size() && !stop_.load(); ++i) {
            for (std::size_t at = copying_.load(std::memory_order_acquire); i > at + kPagesAhead && !stop_.load();
                 at = copying_.load(std::memory_order_acquire))
                copying_.wait(at);
            if (stop_.load()) break;
            Slot& slot = slots_[i];
            std::uint8_t state = kEmpty;
            if (!slot.state.compare_exchange_strong(state, kBusy)) continue;
            std::uint8_t done = kReady;
            try {
                read_page(i, slot.reads);
            } catch (...) {
                slot.reads.clear();
                done = kFailed;
            }
            slot.state.store(done, std::memory_order_release);
            slot.state.notify_one();
        }
    }
    // Stops where the copy has come to the page: the copy reads the rest itself instead of
    // waiting, so that a reader slower than the copy holds it up by one link at most.
    void read_page(std::size_t index, std::vector<Read>& out) const {
        const cos::QuietReads quiet;
        const cos::ObjectRef page = source_.get(pages_[index].number);
        const cos::Dictionary* dict = page->dict();
        const cos::Object* annots = dict ? dict->get("Annots") : nullptr;
        if (!annots) return;
        const cos::ObjectRef list = source_.resolve(*annots);
        const cos::Array* array = list->as_array();
        if (!array || quiet.failures() != 0) return;
        for (const cos::Object& element : *array) {
            const cos::ObjectId* ref = element.as_reference();
            if (!ref) continue;
            if (copying_.load(std::memory_order_relaxed) >= index) return;
            // One read already (ahead of the whole copy) the copy takes as it is.
            if (source_.is_cached(ref->number)) {
                out.push_back(Read{*ref});
                continue;
            }
            const std::size_t failures = quiet.failures();
            cos::Object object = source_.take(ref->number);
            Read& read = out.emplace_back(Read{*ref});
            if (quiet.failures() != failures) continue;
            read.read = true;
            if (const cos::Dictionary* d = object.dict()) {
                read.mapped = map_ahead(*d);
                if (quiet.failures() != failures) {
                    read.mapped = {};  // mapped again by the copy, which meets the failure
                } else if (copy_ && first_listing_[index] && !widget_without_parent(object)) {
                    std::optional<cos::Dictionary> copy = copy_of(*d, read.mapped, copies_[index]);
                    std::optional<cos::PackedObject> packed;
                    if (copy && quiet.failures() == failures) packed = cos::PackedObject::pack(cos::Object(std::move(*copy)));
                    if (packed) {
                        read.packed = std::move(*packed);
                        read.copied = true;
                        continue;
                    }
                }
            }
            if (auto packed = cos::PackedObject::pack(object)) read.packed = std::move(*packed);
            else read.object = std::move(object);
        }
    }

    // What the copy stores of an annotation the page `page` lists: made so where the copy would
    // copy no other object for it and fix it as it is copied; none otherwise.
    std::optional<cos::Dictionary> copy_of(const cos::Dictionary& annotation, const MappedAhead& mapped,
                                           cos::ObjectId page) const {
        std::optional<cos::Dictionary> copy = copy_alone(annotation);
        if (!copy || !fixed_alike_now(source_, *copy)) return std::nullopt;
        copy->set("P", cos::Object(page));
        if (!fix_annotation_with(importer_, *copy, &mapped, copy_alone_of_action)) return std::nullopt;
        return copy;
    }

    // As fix_annotation maps them.
    MappedAhead map_ahead(const cos::Dictionary& annotation) const {
        MappedAhead out;
        cos::ObjectRef holder;
        if (const cos::Object* dest = annotation.get("Dest"))
            out.dest = map_destination(importer_, one_level(source_, *dest, holder), 0);
        const cos::Object* a = annotation.get("A");
        if (!a) return out;
        cos::ObjectRef action_holder;
        const cos::Dictionary* action = one_level(source_, *a, action_holder).dict();
        const cos::Object* s = action ? action->get("S") : nullptr;
        if (!s || !s->is_name("GoTo")) return out;
        const cos::Object* d = action->get("D");
        out.go_to = d ? map_destination(importer_, one_level(source_, *d, holder), 0) : std::nullopt;
        return out;
    }

    const Importer& importer_;
    const cos::Document& source_;
    const std::vector<cos::ObjectId> pages_;
    const std::vector<cos::ObjectId> copies_;
    std::vector<bool> first_listing_;  // of each page, whether no page before it is the same
    std::vector<Slot> slots_;
    const bool copy_;
    std::atomic<std::size_t> copying_{0};  // the page the copy is at
    std::atomic<bool> stop_{false};
    std::vector<std::thread> runners_;
};

// Per annotation a copy makes, the page whose /Annots lists it and the page it was fixed with
// while copied (a link may be fixed with none). Nearly every annotation is numbered from the
// copy's first number on: those are kept in one slot a number, any other in a hash map.
class AnnotationNotes {
public:
    explicit AnnotationNotes(std::uint32_t first) : first_(first) {}

    // Later listings replace earlier ones.
    void listed(cos::ObjectId id, cos::ObjectId page) {
        if (Slot* slot = slot_of(id, page)) {
            slot->listed = page.number;
            if (!listed_aside_.empty()) listed_aside_.erase(id);
            return;
        }
        listed_aside_[id] = page;
        if (Slot* slot = find(id)) slot->listed = kNone;
    }
    // The first fixing stays.
    void fixed(cos::ObjectId id, std::optional<cos::ObjectId> page) {
        if (fixed_with(id).fixed) return;
        if (Slot* slot = slot_of(id, page.value_or(cos::ObjectId{0, 0}))) slot->fixed = page ? page->number : kWithNoPage;
        else fixed_aside_.emplace(id, page);
    }
    std::optional<cos::ObjectId> listed_on(cos::ObjectId id) const {
        if (const Slot* slot = find(id)) {
            if (slot->listed != kNone) return cos::ObjectId{slot->listed, 0};
        }
        const auto it = listed_aside_.find(id);
        return it != listed_aside_.end() ? std::optional(it->second) : std::nullopt;
    }
    struct Fixed {
        bool fixed = false;  // while copied
        std::optional<cos::ObjectId> page;
    };
    Fixed fixed_with(cos::ObjectId id) const {
        if (const Slot* slot = find(id); slot && slot->fixed != kNone)
            return {true, slot->fixed == kWithNoPage ? std::nullopt : std::optional(cos::ObjectId{slot->fixed, 0})};
        const auto it = fixed_aside_.find(id);
        if (it == fixed_aside_.end()) return {};
        return {true, it->second};
    }

private:
    static constexpr std::uint32_t kNone = 0;        // no object is numbered 0
    static constexpr std::uint32_t kWithNoPage = ~0u;  // nor ever this high
    struct Slot {
        std::uint32_t listed = kNone;
        std::uint32_t fixed = kNone;
    };
    // The slot of an annotation and page this copy numbered, made when missing.
    Slot* slot_of(cos::ObjectId id, cos::ObjectId page) {
        if (id.generation != 0 || page.generation != 0 || page.number == kWithNoPage || id.number < first_) return nullptr;
        const std::size_t at = id.number - first_;
        if (at >= slots_.size()) {
            if (at > (std::size_t{1} << 26)) return nullptr;
            slots_.resize(std::max(at + 1, slots_.size() + slots_.size() / 2));
        }
        return &slots_[at];
    }
    const Slot* find(cos::ObjectId id) const {
        if (id.generation != 0 || id.number < first_ || id.number - first_ >= slots_.size()) return nullptr;
        return &slots_[id.number - first_];
    }
    Slot* find(cos::ObjectId id) { return const_cast<Slot*>(std::as_const(*this).find(id)); }

    std::uint32_t first_;
    std::vector<Slot> slots_;
    IdMap listed_aside_;
    std::unordered_map<cos::ObjectId, std::optional<cos::ObjectId>, cos::ObjectIdHash> fixed_aside_;
};

// The page tree with the new pages inserted before `position` (past the end appends).
Result<void> insert_into_page_tree(cos::Document& target, std::vector<PageEntry> list,
                                   const std::vector<cos::ObjectId>& pages, std::size_t position) {
    const std::size_t at = std::min(position, list.size());
    std::vector<PageEntry> inserted;
    inserted.reserve(pages.size());
    for (cos::ObjectId id : pages) inserted.push_back({id, {}});
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
    return write_page_tree(target, list);
}

}  // namespace

Result<ImportSource> import_source(const cos::Document& source) {
    auto pages = collect_pages(source);
    if (!pages) return std::unexpected(pages.error());
    return ImportSource{&source, std::move(*pages), std::make_shared<const NamedDestinations>(source)};
}

bool reads_names_first(std::size_t pages) {
    return pages >= kPagesForReadingAhead && cos::available_processors() >= 2;
}

Result<ImportResult> import_pages(cos::Document& target, const cos::Document& source,
                                  const std::vector<std::size_t>& pages, std::size_t position) {
    auto read = import_source(source);
    if (!read) return std::unexpected(read.error());
    return import_pages(target, *read, pages, position);
}

Result<ImportResult> import_pages(cos::Document& target, const ImportSource& from,
                                  const std::vector<std::size_t>& pages, std::size_t position) {
    const cos::Document& source = *from.document;
    const std::vector<PageEntry>* source_pages = &from.pages;
    for (std::size_t index : pages)
        if (index >= source_pages->size()) return std::unexpected(Error::no_such_page(index));
    auto target_pages = collect_pages(target);
    if (!target_pages) return std::unexpected(target_pages.error());
    const auto root = pages_root(target);
    if (!root) return std::unexpected(root.error());

    Importer importer(source);
    if (from.destinations) importer.destinations = from.destinations;
    // Every number a document holds lies below next_number(), so the copy's objects are those
    // numbered from here to where it ends.
    const std::uint32_t first_copied = target.next_number();
    struct Planned {
        cos::ObjectId source_id, new_id;
        const cos::Dictionary* attributes;
    };
    std::vector<Planned> planned;
    planned.reserve(pages.size());
    for (std::size_t index : pages) {
        const PageEntry& entry = (*source_pages)[index];
        auto [it, added] = importer.page_map.try_emplace(entry.id);
        if (added) it->second = target.add_object(cos::Object());
        planned.push_back({entry.id, it->second, &entry.attributes});
    }

    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> done;
    std::vector<cos::ObjectId> orphans;  // source widgets copied that name no field
    // Annotations are fixed as they are copied, where that gives what fixing them afterwards
    // does, so that they are not built again: each with the page whose /Annots was being copied
    // as its /P, which is mended afterwards where another page turned out to list it.
    AnnotationNotes notes(first_copied);
    std::optional<cos::ObjectId> listing_page;
    // The destinations of the link being copied from a page's /Annots, mapped ahead, by its source id.
    std::optional<std::pair<cos::ObjectId, MappedAhead>> mapped_ahead;
    importer.on_annotation = [&](cos::ObjectId id, cos::Object& object) {
        cos::Dictionary* dict = object.dict();
        if (!dict || !fixed_alike_now(source, *dict)) return;
        dict->entries().reserve(dict->size() + 1);
        if (listing_page) dict->set("P", cos::Object(*listing_page));
        const bool ahead_of_this = mapped_ahead && importer.object_map.find(mapped_ahead->first) == id;
        fix_annotation(target, importer, *dict, ahead_of_this ? &mapped_ahead->second : nullptr);
        notes.fixed(id, listing_page);
    };
    std::vector<cos::ObjectId> result;
    result.reserve(planned.size());
    // Made ready here where the links are read ahead, before the readers share it; else by the
    // first link mapped, on this thread.
    if (planned.size() >= kPagesForReadingAhead && importer.destinations)
        importer.mapped_destinations = std::make_shared<MappedDestinations>();
    std::optional<AnnotationsAhead> ahead;
    if (reads_names_first(planned.size())) {
        if (importer.mapped_destinations) importer.mapped_destinations->make_ready(*importer.destinations);
        std::vector<cos::ObjectId> ids, copies;
        ids.reserve(planned.size());
        copies.reserve(planned.size());
        for (const Planned& p : planned) {
            ids.push_back(p.source_id);
            copies.push_back(p.new_id);
        }
        try {
            ahead.emplace(importer, std::move(ids), std::move(copies), target.keeps_objects_packed());
        } catch (const std::system_error&) {
            // no thread to read with: the copy reads alone
        }
    }
    for (const Planned& p : planned) {
        std::vector<AnnotationsAhead::Read>* reads = ahead ? ahead->take(result.size()) : nullptr;
        std::size_t next_read = 0;
        if (from.let_go_of_file && result.size() % kPagesBetweenLettingsGo == kPagesBetweenLettingsGo - 1)
            if (const cos::SharedBytes& bytes = source.bytes()) cos::release_resident(*bytes);
        const cos::ObjectId new_id = done.contains(p.source_id) ? target.add_object(cos::Object()) : p.new_id;
        const cos::ObjectRef page = source.get(p.source_id.number);
        const cos::Dictionary empty;
        const cos::Dictionary& from = page->dict() ? *page->dict() : empty;
        cos::Dictionary out;
        for (const cos::DictEntry& e : from.entries()) {
            if (std::ranges::find(kLeftBehind, std::string_view(e.key)) != kLeftBehind.end()) continue;
            if (e.key != "Annots") {
                out.entries().push_back({e.key, importer.copy_object(target, e.value)});
                continue;
            }
            cos::Array annots;
            listing_page = new_id;
            const cos::ObjectRef list = source.resolve(e.value);
            if (const cos::Array* array = list->as_array()) {
                for (const cos::Object& element : *array) {
                    std::optional<cos::ObjectId> id;
                    if (element.is_dictionary()) {
                        id = target.add_object(cos::Object());
                        target.replace_object({id->number, 0}, importer.copy_object(target, element, *id));
                    } else if (const cos::ObjectId* ref = element.as_reference()) {
                        // Told apart as it is taken: reading it first would read it twice.
                        importer.on_taken = [&](cos::ObjectId taken, const cos::Object& object) {
                            if (taken == *ref && widget_without_parent(object)) orphans.push_back(*ref);
                        };
                        if (reads && next_read < reads->size()) {
                            AnnotationsAhead::Read& read = (*reads)[next_read++];
                            if (read.id == *ref && read.copied) {
                                // Stored as import_reference and the fixing as it copies would store it.
                                if (!importer.mapped(*ref)) {
                                    id = target.add_object(cos::Object());
                                    importer.object_map.add(*ref, *id);
                                    importer.annotations.push_back(*id);
                                    notes.fixed(*id, listing_page);
                                    target.set_packed(id->number, 0, std::move(read.packed));
                                }
                            } else if (read.id == *ref && read.read) {
                                importer.read_already.emplace(read.id, read.packed ? read.packed.unpack() : std::move(read.object));
                                mapped_ahead.emplace(read.id, std::move(read.mapped));
                            }
                            read = {};
                        }
                        if (!id) id = importer.import_reference(target, *ref);
                        importer.read_already.reset();
                        mapped_ahead.reset();
                        importer.on_taken = nullptr;
                    }
                    if (!id) continue;
                    notes.listed(*id, new_id);
                    annots.emplace_back(*id);
                }
            }
            listing_page.reset();
            out.entries().push_back({e.key, cos::Object(std::move(annots))});
        }
        for (std::string_view key : kInherited)
            if (!out.contains_key(key))
                if (const cos::Object* v = p.attributes->get(key)) out.set(key, importer.copy_object(target, *v));
        out.set("Type", cos::Object::name("Page"));
        out.set("Parent", cos::Object(*root));
        target.replace_object(new_id, cos::Object(std::move(out)));
        done.insert(p.source_id);
        result.push_back(new_id);
    }
    ahead.reset();

    // A field that lists a copied widget only in its /Kids comes along as one named by /Parent
    // would, so that the copy keeps the field (unsigned, when it held a signature).
    if (!orphans.empty()) {
        const IdMap listing = fields_listing(source, orphans);
        for (cos::ObjectId widget : orphans)
            if (auto it = listing.find(widget); it != listing.end()) (void)importer.import_reference(target, it->second);
    }

    importer.on_annotation = nullptr;
    const std::vector<cos::ObjectId> annotations = importer.annotations;
    for (cos::ObjectId id : annotations) {
        const std::optional<cos::ObjectId> page = notes.listed_on(id);
        if (const AnnotationNotes::Fixed early = notes.fixed_with(id); early.fixed) {
            if (early.page == page) continue;
            (void)target.update_dictionary(id, [&](cos::Dictionary& dict) {
                if (page) dict.set("P", cos::Object(*page));
                else dict.remove("P");
            });
            continue;
        }
        // An annotation that is no dictionary is left as it came.
        (void)target.update_dictionary(id, [&](cos::Dictionary& dict) {
            // Room for /P alone: a vector that grows doubles, and a file may hold 100,000 links.
            dict.entries().reserve(dict.size() + 1);
            if (page) dict.set("P", cos::Object(*page));
            fix_annotation(target, importer, dict);
        });
    }

    const std::uint32_t end_copied = target.next_number();
    if (auto r = add_fields_to_acroform(target, importer.root_fields); !r) return std::unexpected(r.error());
    if (auto r = merge_optional_content(target, source, importer.optional_content_groups); !r)
        return std::unexpected(r.error());
    if (auto r = insert_into_page_tree(target, std::move(*target_pages), result, position); !r)
        return std::unexpected(r.error());
    std::vector<std::pair<cos::ObjectId, cos::ObjectId>> groups;
    for (const auto& [from_id, to] : importer.optional_content_groups) groups.emplace_back(from_id, to);
    return ImportResult{std::move(result),      std::move(importer.page_map), std::move(importer.removed_signatures),
                        first_copied,          end_copied,                   importer.annotations,
                        importer.root_fields, std::move(groups)};
}

std::optional<Result<ImportResult>> import_again(cos::Document& target, const ImportSource& from,
                                                 const ImportResult& earlier, std::size_t position) {
    const std::uint32_t first = earlier.first_copied;
    if (earlier.end_copied < first || earlier.pages.empty()) return std::nullopt;
    const std::size_t span = earlier.end_copied - first;
    const auto in_copy = [&](cos::ObjectId id) { return id.number >= first && id.number - first < span; };
    auto target_pages = collect_pages(target);
    if (!target_pages) return std::unexpected(target_pages.error());

    // The objects of the earlier copy that lead to one that is a copy's own: those are copied
    // again. Found backwards from those along the references between the copy's objects.
    // Each object's slot, found once: every look-up walks the overlay's tree. Read only before
    // anything is stored, which may move them.
    std::vector<const cos::OverlaySlot*> slots(span);
    const auto stored = [&](std::size_t k) {
        return slots[k] && slots[k]->kind == cos::OverlaySlot::Kind::Stored;
    };
    const std::size_t threads = cos::threads_for(span, kObjectsPerThread);
    // Who refers to each object of the copy: those of object k at by[at[k]] to by[at[k + 1]], in
    // number order. Read on a few threads as (referred, referring) pairs, a list per run of objects.
    constexpr std::size_t kRun = 256;
    std::vector<std::uint32_t> at(span + 1), by;
    {
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> runs((span + kRun - 1) / kRun);
        cos::run_parallel(runs.size(), threads, 1, [&](std::size_t r) {
            std::vector<cos::ObjectId> refs;
            for (std::size_t k = r * kRun; k < std::min(span, (r + 1) * kRun); ++k) {
                slots[k] = target.overlay().find(first + static_cast<std::uint32_t>(k));
                if (!stored(k)) continue;
                refs.clear();
                if (slots[k]->is_packed()) slots[k]->packed.collect_references(refs);
                else target.collect_references(first + static_cast<std::uint32_t>(k), refs);
                for (cos::ObjectId ref : refs)
                    if (in_copy(ref)) runs[r].emplace_back(ref.number - first, static_cast<std::uint32_t>(k));
            }
        });
        for (const auto& run : runs)
            for (const auto& edge : run) ++at[edge.first + 1];
        for (std::size_t k = 0; k < span; ++k) at[k + 1] += at[k];
        by.resize(at[span]);
        std::vector<std::uint32_t> filled(at.begin(), at.end() - 1);
        for (auto& run : runs) {
            for (const auto& [to, from] : run) by[filled[to]++] = from;
            run = {};
        }
    }
    std::vector<bool> again(span);
    std::vector<std::uint32_t> stack;
    bool all_there = true;  // a merge may have replaced one of them by an equal object
    const auto mark = [&](cos::ObjectId id) {
        if (!in_copy(id) || !stored(id.number - first)) all_there = false;
        if (!in_copy(id) || again[id.number - first]) return;
        again[id.number - first] = true;
        stack.push_back(id.number - first);
    };
    for (cos::ObjectId id : earlier.pages) mark(id);
    for (cos::ObjectId id : earlier.annotations) mark(id);
    for (cos::ObjectId id : earlier.root_fields) mark(id);
    for (const auto& group : earlier.optional_content_groups) mark(group.second);
    if (!all_there) return std::nullopt;
    while (!stack.empty()) {
        const std::uint32_t k = stack.back();
        stack.pop_back();
        for (std::uint32_t i = at[k]; i < at[k + 1]; ++i) mark({first + by[i], 0});
    }
    at = {};
    by = {};

    // Numbers for the new copies first, in the order of the earlier ones, then the copies.
    auto numbering = std::make_shared<cos::Renumbering>();
    numbering->first = first;
    numbering->to.assign(span, 0);
    std::vector<std::uint32_t>& copy_of = numbering->to;
    const std::uint32_t first_copied = target.next_number();
    // A packed object's copy reads the earlier one's bytes through the renumbering, read when the
    // copy is: the second copy of a file's links holds no bytes of its own, and is stored as it
    // is numbered. A copy of a copy would be made whole through the renumbering, which is not
    // filled yet: it is built and renumbered as the objects that are not packed are, once all are
    // numbered.
    std::vector<std::size_t> packed_at;
    std::vector<cos::PackedObject> originals;
    for (std::size_t k = 0; k < span; ++k) {
        if (again[k] && !stored(k)) again[k] = false;  // nothing to copy
        if (!again[k]) continue;
        const cos::OverlaySlot* slot = slots[k];
        if (slot->is_packed() && !slot->packed.is_copy()) {
            packed_at.push_back(k);
            originals.push_back(slot->packed);
        }
    }
    slots = {};
    std::vector<cos::PackedObject> copies = cos::PackedObject::renumbered_copies(std::move(originals), numbering);
    std::vector<std::size_t> built_at;
    for (std::size_t k = 0, next = 0; k < span; ++k) {
        if (!again[k]) continue;
        if (next < packed_at.size() && packed_at[next] == k) {
            copy_of[k] = target.add_packed(std::move(copies[next++])).number;
        } else {
            copy_of[k] = target.add_object(cos::Object()).number;
            built_at.push_back(k);
        }
    }
    copies = {};
    const cos::Renumbering& renumbered = *numbering;
    for (const std::size_t k : built_at) {
        cos::Object object = *target.get_once(first + static_cast<std::uint32_t>(k));
        renumber_in_place(object, renumbered);
        target.replace_object({copy_of[k], 0}, std::move(object));
    }
    const std::uint32_t end_copied = target.next_number();

    ImportResult result;
    result.first_copied = first_copied;
    result.end_copied = end_copied;
    result.removed_signatures = earlier.removed_signatures;
    const auto each_renumbered = [&](const std::vector<cos::ObjectId>& ids) {
        std::vector<cos::ObjectId> out;
        out.reserve(ids.size());
        for (cos::ObjectId id : ids) out.push_back(renumbered(id));
        return out;
    };
    result.pages = each_renumbered(earlier.pages);
    result.annotations = each_renumbered(earlier.annotations);
    result.root_fields = each_renumbered(earlier.root_fields);
    for (const auto& [from_id, to] : earlier.page_map) result.page_map.emplace(from_id, renumbered(to));
    for (const auto& [from_id, to] : earlier.optional_content_groups)
        result.optional_content_groups.emplace_back(from_id, renumbered(to));
    if (auto r = add_fields_to_acroform(target, result.root_fields); !r) return std::unexpected(r.error());
    if (auto r = merge_optional_content(target, *from.document, result.optional_content_groups); !r)
        return std::unexpected(r.error());
    if (auto r = insert_into_page_tree(target, std::move(*target_pages), result.pages, position); !r)
        return std::unexpected(r.error());
    return result;
}

Result<void> add_fields_to_acroform(cos::Document& target, const std::vector<cos::ObjectId>& fields) {
    if (fields.empty()) return {};
    const auto found = catalog(target);
    if (!found) return std::unexpected(found.error());
    CatalogEntry form = catalog_entry(target, found->second, "AcroForm");
    cos::Array list = resolved_array(target, form.dict, "Fields");
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> listed;
    for (const cos::Object& field : list)
        if (const cos::ObjectId* ref = field.as_reference()) listed.insert(*ref);
    for (cos::ObjectId id : fields)
        if (listed.insert(id).second) list.emplace_back(id);
    form.dict.set("Fields", cos::Object(std::move(list)));
    return store_catalog_entry(target, found->first, "AcroForm", form, true);
}

Result<void> merge_optional_content(cos::Document& target, const cos::Document& source,
                                    const std::vector<std::pair<cos::ObjectId, cos::ObjectId>>& groups) {
    if (groups.empty()) return {};
    cos::Array source_off;
    if (auto source_catalog = catalog(source)) {
        const cos::Object* props = source_catalog->second.get("OCProperties");
        const cos::ObjectRef props_holder = props ? source.resolve(*props) : nullptr;
        const cos::Object* d = props_holder && props_holder->dict() ? props_holder->dict()->get("D") : nullptr;
        const cos::ObjectRef d_holder = d ? source.resolve(*d) : nullptr;
        if (d_holder && d_holder->dict()) source_off = resolved_array(source, *d_holder->dict(), "OFF");
    }
    const auto found = catalog(target);
    if (!found) return std::unexpected(found.error());
    CatalogEntry props = catalog_entry(target, found->second, "OCProperties");
    cos::Array ocgs = resolved_array(target, props.dict, "OCGs");
    cos::Dictionary config;
    if (const cos::Object* d = props.dict.get("D")) {
        const cos::ObjectRef holder = target.resolve(*d);
        if (const cos::Dictionary* dict = holder->dict()) config = *dict;
    }
    cos::Array on = resolved_array(target, config, "ON");
    cos::Array off = resolved_array(target, config, "OFF");
    cos::Array order = resolved_array(target, config, "Order");
    for (const auto& [from, to] : groups) {
        if (holds(ocgs, to)) continue;
        ocgs.emplace_back(to);
        order.emplace_back(to);
        (holds(source_off, from) ? off : on).emplace_back(to);
    }
    props.dict.set("OCGs", cos::Object(std::move(ocgs)));
    config.set("ON", cos::Object(std::move(on)));
    config.set("OFF", cos::Object(std::move(off)));
    config.set("Order", cos::Object(std::move(order)));
    props.dict.set("D", cos::Object(std::move(config)));
    return store_catalog_entry(target, found->first, "OCProperties", props, false);
}

Result<std::vector<cos::ObjectId>> insert_pages(cos::Document& target, const cos::Document& source,
                                                const std::vector<std::size_t>& pages, std::size_t position,
                                                std::vector<std::string>* removed_signatures) {
    const std::vector<std::uint32_t> before = target.object_numbers();
    const std::uint32_t first_new = before.empty() ? 1 : before.back() + 1;
    auto imported = import_pages(target, source, pages, position);
    if (!imported) return std::unexpected(imported.error());
    if (removed_signatures) *removed_signatures = std::move(imported->removed_signatures);
    std::vector<cos::ObjectId> fresh;
    for (std::uint32_t n : target.object_numbers())
        if (n >= first_new) fresh.push_back({n, target.generation_of(n)});
    merge_identical_objects(target, fresh, true);
    return std::move(imported->pages);
}

cos::Result<std::vector<std::uint8_t>> joined_content(const cos::Document& document, const cos::Dictionary& page,
                                                      std::uint64_t limit) {
    std::vector<std::uint8_t> out;
    const cos::Object* contents = page.get("Contents");
    if (!contents) return out;
    const cos::ObjectRef holder = document.resolve(*contents);
    const cos::Array single{holder->clone()};
    const cos::Array& parts = holder->is_array() ? *holder->as_array() : single;
    const filters::Error limit_error = filters::Error::limit_exceeded(limit);
    const cos::Error too_long = cos::Error::decode(filters::to_string(limit_error), filters::failure_of(limit_error));
    for (const cos::Object& part : parts) {
        const cos::ObjectRef resolved = document.resolve(part);
        const cos::Stream* stream = resolved->as_stream();
        if (!stream) continue;
        // Room for this stream's bytes and its line feed.
        if (out.size() >= limit) return std::unexpected(too_long);
        const std::uint64_t room = limit - out.size() - 1;
        auto decoded = filters::decode_stream(*stream, room);
        if (!decoded) return std::unexpected(decoded.error());
        if (decoded->size() > room) return std::unexpected(too_long);
        out.insert(out.end(), decoded->begin(), decoded->end());
        out.push_back('\n');
    }
    return out;
}

Result<PageXObject> page_to_form_xobject(cos::Document& target, const cos::Document& source, std::size_t index) {
    auto pages = collect_pages(source);
    if (!pages) return std::unexpected(pages.error());
    if (index >= pages->size()) return std::unexpected(Error::no_such_page(index));
    const PageEntry& entry = (*pages)[index];
    const cos::ObjectRef page = source.get(entry.id);
    const cos::Dictionary page_dict = page->dict() ? *page->dict() : cos::Dictionary{};

    // The box the page is shown in, damaged boxes read as the page interpreter reads them.
    const Rect box = pagetree::shown_box(entry.attributes, source);
    std::int64_t rotate = 0;
    if (const cos::Object* r = entry.attributes.get("Rotate"))
        rotate = cos::integer_value(*source.resolve(*r)).value_or(0);
    rotate %= 360;
    if (rotate < 0) rotate += 360;

    auto content = joined_content(source, page_dict);
    if (!content)
        return std::unexpected(Error::message(fmt::format("page {} content: {}", index + 1, cos::to_string(content.error()))));

    Importer importer(source);
    cos::Object resources(cos::Dictionary{});
    if (const cos::Object* r = entry.attributes.get("Resources")) resources = importer.copy_object(target, *r);
    if (auto merged = merge_optional_content(target, source, importer.optional_content_groups); !merged)
        return std::unexpected(merged.error());

    const auto [x0, y0, x1, y1] = std::array{box.x0, box.y0, box.x1, box.y1};
    cos::Array matrix;
    switch (rotate) {
        case 90: matrix = {0.0, -1.0, 1.0, 0.0, -y0, x1}; break;
        case 180: matrix = {-1.0, 0.0, 0.0, -1.0, x1, y1}; break;
        case 270: matrix = {0.0, 1.0, -1.0, 0.0, y1, -x0}; break;
        default: matrix = {1.0, 0.0, 0.0, 1.0, -x0, -y0}; break;
    }
    cos::Dictionary dict{{"Type", cos::Object::name("XObject")},
                         {"Subtype", cos::Object::name("Form")},
                         {"BBox", cos::Object(cos::Array{x0, y0, x1, y1})},
                         {"Matrix", cos::Object(std::move(matrix))},
                         {"Resources", std::move(resources)}};
    const cos::ObjectId id = target.add_object(cos::Object(filters::compress_stream(std::move(dict), *content)));
    double width = x1 - x0, height = y1 - y0;
    if (rotate == 90 || rotate == 270) std::swap(width, height);
    return PageXObject{id, width, height};
}

}  // namespace qw::organize
