/*
 * Clears a document of what still leads to pages being removed: form fields, bookmarks, links, the
 * opening view, named destinations, structure elements and article beads. Three public functions
 * share the helpers here; each gathers ids from the annotations, outline or catalog, then rewrites
 * just the objects that held something to drop. Widgets and structure annotations are found
 * through the removed pages' own /Annots, so detach_widget_fields and drop_page_references need
 * those page objects still readable when they run. The graph walks keep a set of visited ids,
 * because a damaged file can link its objects in a loop.
 */
#include <algorithm>

#include "quirewell/annot/annot.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/outline.hpp"

namespace qw::organize {
namespace {

// Matches only an explicit destination whose first element is a reference. A page given as a
// number, as in [3 /Fit], never counts as removed.
bool is_removed(const VisitedIds& removed, const cos::Object& destination) {
    const cos::Array* array = destination.as_array();
    if (!array || array->empty()) return false;
    const cos::ObjectId* page = array->front().as_reference();
    return page && removed.contains(*page);
}

// The item's entry `key` resolved, or null.
cos::ObjectRef resolved_entry(const cos::Document& document, const cos::Dictionary& dict, cos::BytesView key) {
    const cos::Object* value = dict.get(key);
    return value ? document.resolve(*value) : nullptr;
}

// Appends the page's annotations of the subtype (any, when empty) that /Annots lists by reference.
void annotations_of(const cos::Document& document, cos::ObjectId page_id, cos::BytesView subtype,
                    std::vector<cos::ObjectId>& out) {
    const cos::ObjectRef page = document.get(page_id);
    if (!page->dict()) return;
    const cos::Resolved annots = annot::page_annots(document, *page->dict());
    const cos::Array* array = annots->as_array();
    if (!array) return;
    // Annotations written in place are passed over: callers work with ids, both to update the
    // objects and to compare them with references elsewhere.
    for (const cos::Object& element : *array) {
        const cos::ObjectId* ref = element.as_reference();
        if (!ref) continue;
        const cos::ObjectRef annot = document.get(*ref);
        if (!annot->dict()) continue;
        const cos::Object* type = annot->dict()->get("Subtype");
        if (subtype.empty() || (type && type->is_name(subtype))) out.push_back(*ref);
    }
}

// Removes the field from the form's /Fields, wherever the form is kept.
Result<void> remove_from_fields(cos::Document& document, cos::ObjectId field) {
    const auto catalog_id = document.root_ref();
    if (!catalog_id) return {};
    const cos::ObjectRef catalog = document.get(*catalog_id);
    const cos::Dictionary* catalog_dict = catalog->dict();
    if (!catalog_dict) return {};
    const cos::Object* form = catalog_dict->get("AcroForm");
    if (!form) return {};
    // A form written in place has no id of its own, so an edited copy of it is stored back through
    // the catalog. A form held by reference is updated under its own id further down.
    if (const cos::Dictionary* direct = form->as_dictionary()) {
        const cos::ObjectRef fields = resolved_entry(document, *direct, "Fields");
        // /Fields may itself be a reference. It is resolved for reading, and the shortened array
        // is then stored directly in the form. No result means the field wasn't listed, and
        // nothing is written.
        auto rest = without_reference(fields.get(), field);
        if (!rest) return {};
        cos::Dictionary updated = *direct;
        updated.set("Fields", cos::Object(std::move(*rest)));
        auto stored = document.update_dictionary(
            *catalog_id, [&](cos::Dictionary& d) { d.set("AcroForm", cos::Object(std::move(updated))); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
        return {};
    }
    const cos::ObjectId* form_id = form->as_reference();
    if (!form_id) return {};
    const cos::ObjectRef form_object = document.get(*form_id);
    if (!form_object->dict()) return {};
    const cos::ObjectRef fields = resolved_entry(document, *form_object->dict(), "Fields");
    auto rest = without_reference(fields.get(), field);
    if (!rest) return {};
    auto stored =
        document.update_dictionary(*form_id, [&](cos::Dictionary& d) { d.set("Fields", cos::Object(std::move(*rest))); });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}


// A destination as a link or a named-destination entry holds it: an array, a dictionary whose /D is
// one, or a name looked up in `named`; true when it leads to a removed page.
bool leads_to_removed(const cos::Document& document, const VisitedIds& removed, const cos::Object& value,
                      const NamedDestinations* named, int depth = 0) {
    // Bounds dictionaries that nest through /D. A name leading to a dictionary leading to an array
    // uses depths 0, 1 and 2.
    if (depth > 4) return false;
    const cos::ObjectRef resolved = document.resolve(value);
    if (resolved->as_array()) return is_removed(removed, *resolved);
    if (const cos::Dictionary* d = resolved->dict()) {
        const cos::Object* dest = d->get("D");
        // The name table is not handed on, here or after a lookup, so a name found inside another
        // destination is not looked up in turn.
        return dest && leads_to_removed(document, removed, *dest, nullptr, depth + 1);
    }
    if (!named) return false;
    const cos::String* string = resolved->as_string();
    const cos::Name* name = resolved->as_name();
    if (!string && !name) return false;
    cos::ObjectRef holder;
    const cos::Object* found = named->find(string ? cos::BytesView(string->bytes) : cos::BytesView(name->bytes), holder);
    return found && leads_to_removed(document, removed, *found, nullptr, depth + 1);
}

// The node's /Names pairs without those that lead to removed pages; none when none go.
std::optional<cos::Array> kept_names(const cos::Document& document, const cos::Dictionary& node, const VisitedIds& removed) {
    const cos::Object* names_value = node.get("Names");
    if (!names_value) return std::nullopt;
    const cos::ObjectRef names_holder = document.resolve(*names_value);
    const cos::Array* names = names_holder->as_array();
    if (!names) return std::nullopt;
    cos::Array kept;
    // Keys and values alternate, so the step is two and the value is at i + 1. An unpaired last
    // element is never copied.
    for (std::size_t i = 0; i + 1 < names->size(); i += 2) {
        if (leads_to_removed(document, removed, (*names)[i + 1], nullptr)) continue;
        kept.push_back((*names)[i].clone());
        kept.push_back((*names)[i + 1].clone());
    }
    // True when no pair was dropped, allowing for an unpaired last element: 6 kept of 6 or of 7
    // gives no result. With one pair gone from 6, 4 + 1 is below 6 and the shorter array is
    // returned. If the only pair goes, the result is an empty array, not none.
    if (kept.size() + 1 >= names->size()) return std::nullopt;
    return kept;
}

// Declared ahead because this function and prune_kids call each other, going one level deeper each
// time.
Result<void> prune_name_tree(cos::Document& document, const cos::Object& node, const VisitedIds& removed,
                             VisitedIds& visited, std::uint8_t depth);

// Prunes the subtrees of the node's /Kids.
Result<void> prune_kids(cos::Document& document, const cos::Dictionary& node, const VisitedIds& removed,
                        VisitedIds& visited, std::uint8_t depth) {
    const cos::Object* kids_value = node.get("Kids");
    if (!kids_value) return {};
    const cos::ObjectRef kids_holder = document.resolve(*kids_value);
    const cos::Array* kids = kids_holder->as_array();
    if (!kids) return {};
    // A copy of its own, since pruning a kid updates the document while this loop is still
    // running.
    const cos::Array children = *kids;
    for (const cos::Object& kid : children)
        if (auto r = prune_name_tree(document, kid, removed, visited, static_cast<std::uint8_t>(depth + 1)); !r) return r;
    return {};
}

// Removes the name-tree entries under the node (held in an object of its own) that lead to removed pages.
Result<void> prune_name_tree(cos::Document& document, const cos::Object& node, const VisitedIds& removed,
                             VisitedIds& visited, std::uint8_t depth) {
    const cos::ObjectId* id = node.as_reference();
    // Kids that aren't references, nodes already visited and levels beyond the limit end the
    // descent without an error. The id is tested before the insert dereferences it.
    if (depth > kMaxNameTreeDepth || !id || !visited.insert(*id).second) return {};
    const cos::ObjectRef holder = document.get(*id);
    const cos::Dictionary* dict = holder->dict();
    if (!dict) return {};
    if (auto kept = kept_names(document, *dict, removed)) {
        auto stored = document.update_dictionary(*id, [&](cos::Dictionary& d) { d.set("Names", cos::Object(std::move(*kept))); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    // Fetched again so that the kids are read from the node as it stands after the update above.
    const cos::ObjectRef again = document.get(*id);
    return again->dict() ? prune_kids(document, *again->dict(), removed, visited, depth) : Result<void>{};
}

// Removes the named destinations (the catalog's /Dests and its /Names /Dests tree) that lead to
// removed pages, so that nothing refers to them once they are freed.
Result<void> drop_named_destinations(cos::Document& document, const VisitedIds& removed) {
    const auto root = document.root_ref();
    if (!root) return {};
    const cos::ObjectRef catalog = document.get(*root);
    const cos::Dictionary* dict = catalog->dict();
    if (!dict) return {};
    if (const cos::Object* dests = dict->get("Dests"); dests && dests->as_reference()) {
        const cos::ObjectId dests_id = *dests->as_reference();
        const cos::ObjectRef table = document.get(dests_id);
        if (const cos::Dictionary* d = table->dict()) {
            // Keys are gathered first and removed afterwards, so the table isn't altered while its
            // entries are being walked.
            std::vector<cos::Bytes> gone;
            for (const cos::DictEntry& e : d->entries())
                if (leads_to_removed(document, removed, e.value, nullptr)) gone.push_back(e.key);
            if (!gone.empty()) {
                auto stored = document.update_dictionary(dests_id, [&](cos::Dictionary& t) {
                    for (const cos::Bytes& key : gone) t.remove(key);
                });
                if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
            }
        }
    }
    const cos::ObjectRef names = resolved_entry(document, *dict, "Names");
    const cos::Object* tree = names && names->dict() ? names->dict()->get("Dests") : nullptr;
    if (!tree) return {};
    VisitedIds visited;
    // The clone keeps the reference independent of the dictionary it was read from while the walk
    // updates the document.
    if (tree->as_reference()) return prune_name_tree(document, tree->clone(), removed, visited, 0);
    // The root written in place, in /Names, itself in the catalog or an object of its own.
    const cos::Dictionary* in_place = tree->as_dictionary();
    if (!in_place) return {};
    // Copied because it is needed twice after the lookup: as the base for the rewritten root and,
    // once that is stored, as the source of the kids.
    const cos::Dictionary root_node = *in_place;
    if (auto kept = kept_names(document, root_node, removed)) {
        const auto change = [&](cos::Dictionary& names_dict) {
            cos::Dictionary updated = root_node;
            updated.set("Names", cos::Object(std::move(*kept)));
            names_dict.set("Dests", cos::Object(std::move(updated)));
        };
        cos::Result<void> stored;
        // The root node lives inside the /Names dictionary, so the change has to go to whichever
        // object holds that: its own object when the catalog refers to it, otherwise the catalog,
        // where a copy is edited and put back.
        if (const auto names_id = dict->get_reference("Names"))
            stored = document.update_dictionary(*names_id, change);
        else
            stored = document.update_dictionary(*root, [&](cos::Dictionary& catalog) {
                const cos::Object* names_entry = catalog.get("Names");
                cos::Dictionary names_dict = names_entry && names_entry->as_dictionary() ? *names_entry->as_dictionary() : cos::Dictionary{};
                change(names_dict);
                catalog.set("Names", cos::Object(std::move(names_dict)));
            });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    // Only the root's /Names array was changed above, so the kids in the earlier copy are still
    // the right ones. Each kid held by reference is then pruned as a node of its own.
    return prune_kids(document, root_node, removed, visited, 0);
}


Result<void> stored_or_error(cos::Result<void> stored) {
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

// Removes the beads on removed pages from every article thread and joins the rest into a ring
// again; a thread left without beads leaves /Threads.
Result<void> prune_threads(cos::Document& document, cos::ObjectId catalog_id, const VisitedIds& removed) {
    constexpr std::size_t kMaxBeads = 100'000;
    const cos::ObjectRef catalog = document.get(catalog_id);
    if (!catalog->dict()) return {};
    const cos::ObjectRef threads_holder = resolved_entry(document, *catalog->dict(), "Threads");
    const cos::Array* threads = threads_holder ? threads_holder->as_array() : nullptr;
    if (!threads) return {};
    cos::Array kept_threads;
    bool changed = false;
    for (const cos::Object& thread_value : *threads) {
        const cos::ObjectId* thread_id = thread_value.as_reference();
        const cos::ObjectRef thread = thread_id ? document.get(*thread_id) : nullptr;
        const auto first = thread && thread->dict() ? thread->dict()->get_reference("F") : std::nullopt;
        std::vector<cos::ObjectId> beads, kept;
        VisitedIds seen;
        // Follows /N from the thread's first bead. Beads form a ring, so meeting one already seen
        // is the normal end of the walk; the count limit is a second stop.
        for (auto bead = first; bead && beads.size() < kMaxBeads && seen.insert(*bead).second;) {
            beads.push_back(*bead);
            const cos::ObjectRef b = document.get(*bead);
            if (!b->dict()) break;
            const auto page = b->dict()->get_reference("P");
            // A bead without a /P reference can't be tied to a removed page, so it stays.
            if (!page || !removed.contains(*page)) kept.push_back(*bead);
            bead = b->dict()->get_reference("N");
        }
        // Nothing was dropped, which includes a thread that has no readable first bead. Its entry
        // is carried over unchanged, and so are its beads.
        if (kept.size() == beads.size()) {
            kept_threads.push_back(thread_value.clone());
            continue;
        }
        changed = true;
        // Left out of kept_threads, which is what takes the thread off the list.
        if (kept.empty()) continue;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // The modulo closes the ring. With a, b and c kept, a gets next b and previous c, and
            // c gets next a. A single remaining bead points to itself both ways. Adding the size
            // before subtracting 1 keeps the unsigned index from wrapping at 0.
            const cos::ObjectId next = kept[(i + 1) % kept.size()];
            const cos::ObjectId previous = kept[(i + kept.size() - 1) % kept.size()];
            auto r = stored_or_error(document.update_dictionary(kept[i], [&](cos::Dictionary& d) {
                d.set("N", cos::Object(next));
                d.set("V", cos::Object(previous));
            }));
            if (!r) return r;
        }
        // The old first bead may be among the dropped ones, so /F is set to the first one kept.
        // The thread id is present here, since beads are only found through a thread held by
        // reference.
        auto r = stored_or_error(
            document.update_dictionary(*thread_id, [&](cos::Dictionary& d) { d.set("F", cos::Object(kept.front())); }));
        if (!r) return r;
        kept_threads.push_back(thread_value.clone());
    }
    if (!changed) return {};
    // Written where the array was found: into its own object when /Threads is a reference,
    // otherwise into the catalog.
    if (const auto held = catalog->dict()->get_reference("Threads")) {
        document.replace_object(*held, cos::Object(std::move(kept_threads)));
        return {};
    }
    return stored_or_error(document.update_dictionary(
        catalog_id, [&](cos::Dictionary& d) { d.set("Threads", cos::Object(std::move(kept_threads))); }));
}

// Takes out of the structure tree the marked content and the annotations of removed pages, the
// elements left without kids by that, and /Pg entries naming removed pages.
class StructurePrune {
public:
    StructurePrune(cos::Document& document, const VisitedIds& pages, const VisitedIds& annotations)
        : document_(document), pages_(pages), annotations_(annotations) {}

    // True when the element had kids and lost them all.
    Result<bool> prune(cos::ObjectId id) {
        constexpr std::size_t kMaxElements = 1'000'000;
        // A repeated element reports "not emptied", so whichever parent reaches it second keeps
        // its reference. Past the element limit the rest of the tree is likewise left alone.
        if (visited_.size() >= kMaxElements || !visited_.insert(id).second) return false;
        const cos::ObjectRef element = document_.get(id);
        const cos::Dictionary* dict = element->dict();
        if (!dict) return false;
        // Only the element's own /Pg counts; a parent's page is not passed down to child elements.
        const bool on_removed = page_removed(*dict, false);
        const cos::Object* k = dict->get("K");
        const cos::Array* array = k ? k->as_array() : nullptr;
        // /K may be a single kid instead of an array. Wrapping it lets one loop serve both forms,
        // and a missing /K becomes an empty list.
        const cos::Array single = k && !array ? cos::Array{k->clone()} : cos::Array{};
        const cos::Array& kids = array ? *array : single;
        cos::Array kept;
        bool dropped = false;
        for (const cos::Object& kid : kids) {
            // Goes down into child elements first, so an element is judged after its descendants.
            // That is how emptiness travels up: a paragraph losing its last content goes, and then
            // a section that held only that paragraph goes too.
            auto gone = drops(kid, on_removed);
            if (!gone) return std::unexpected(gone.error());
            if (*gone)
                dropped = true;
            else
                kept.push_back(kid.clone());
        }
        // An element is rewritten only if a kid went or its /Pg names a removed page. With such a
        // /Pg and the kids 0, 1 and an MCR naming a page that stays, 0 and 1 go, the MCR remains
        // and /Pg is removed.
        if (!dropped && !on_removed) return false;
        // Needs a kid to have been dropped, so an element that had none to begin with is not
        // reported as emptied and stays in its parent.
        const bool emptied = dropped && kept.empty();
        auto stored = stored_or_error(document_.update_dictionary(id, [&](cos::Dictionary& d) {
            if (emptied)
                d.remove("K");
            else if (dropped)
                d.set("K", kept.size() == 1 && !array ? std::move(kept.front()) : cos::Object(std::move(kept)));
            if (on_removed) d.remove("Pg");
        }));
        if (!stored) return std::unexpected(stored.error());
        return emptied;
    }

private:
    // An entry's own /Pg takes precedence over the page of the element around it; `inherited` is
    // used only when there is no such reference.
    bool page_removed(const cos::Dictionary& d, bool inherited) const {
        const auto page = d.get_reference("Pg");
        return page ? pages_.contains(*page) : inherited;
    }

    // True when the kid goes: marked content or an object of a removed page, or an element left empty.
    Result<bool> drops(const cos::Object& kid, bool on_removed) {
        // A bare integer is a marked-content id on the element's own page, so it shares that
        // page's fate.
        if (kid.is_integer()) return on_removed;
        const cos::ObjectId* ref = kid.as_reference();
        const cos::ObjectRef held = ref ? document_.get(*ref) : nullptr;
        const cos::Dictionary* d = held ? held->dict() : kid.as_dictionary();
        if (!d) return false;
        const cos::Object* type = d->get("Type");
        if (type && type->is_name("MCR")) return page_removed(*d, on_removed);
        if (type && type->is_name("OBJR")) {
            const auto object = d->get_reference("Obj");
            // An object reference goes with its page, but also when it names an annotation listed
            // on a removed page, which covers entries whose /Pg is missing or names another page.
            return page_removed(*d, on_removed) || (object && annotations_.contains(*object));
        }
        if (!ref) return false;  // an element written in place of a reference is left as it is
        return prune(*ref);
    }

    // Held by reference, as are the two sets below, so all three must outlive this object.
    cos::Document& document_;
    const VisitedIds& pages_;
    const VisitedIds& annotations_;
    // Grows over the whole walk, so one instance serves one pass over the tree.
    VisitedIds visited_;
};

Result<void> prune_structure(cos::Document& document, const cos::Dictionary& catalog, const std::vector<cos::ObjectId>& removed) {
    const auto root = catalog.get_reference("StructTreeRoot");
    if (!root) return {};
    const VisitedIds pages(removed.begin(), removed.end());
    std::vector<cos::ObjectId> listed;
    // The empty subtype takes in every kind of annotation, as the structure tree can refer to
    // links and widgets alike.
    for (cos::ObjectId page : removed) annotations_of(document, page, "", listed);
    const VisitedIds annotations(listed.begin(), listed.end());
    StructurePrune prune(document, pages, annotations);
    // Whether the root itself was emptied is ignored: it may lose its /K, but the catalog's entry
    // for it stays.
    auto pruned = prune.prune(*root);
    if (!pruned) return std::unexpected(pruned.error());
    return {};
}

}  // namespace

// Works upwards from the widgets. With widget W as the only kid of field P, W leaves P's /Kids, P
// is queued, and having no /Parent it is then taken out of the form's /Fields. If P had a second
// kid, the climb would stop at P.
Result<void> detach_widget_fields(cos::Document& document, const std::vector<cos::ObjectId>& removed) {
    std::vector<cos::ObjectId> work;
    for (cos::ObjectId page : removed) annotations_of(document, page, "Widget", work);
    if (work.empty()) return {};
    // A damaged file can make one object both a widget of a removed page and a page that stays: its
    // /Parent is then the page tree's, and it stays where that tree holds it.
    VisitedIds pages;
    if (auto listed = collect_pages(document))
        for (const PageEntry& entry : *listed) pages.insert(entry.id);
    // A parent is pushed only when its Kids array still listed the item, so each push shrinks
    // some array and the loop ends.
    while (!work.empty()) {
        const cos::ObjectId item = work.back();
        work.pop_back();
        if (pages.contains(item)) continue;
        const cos::ObjectRef object = document.get(item);
        const cos::Dictionary* dict = object->dict();
        const std::optional<cos::ObjectId> parent = dict ? dict->get_reference("Parent") : std::nullopt;
        // Without a /Parent the item is a top-level field, or a widget merged with one, and only
        // /Fields can list it.
        if (!parent) {
            if (auto r = remove_from_fields(document, item); !r) return r;
            continue;
        }
        const cos::ObjectId parent_id = *parent;
        const cos::ObjectRef parent_object = document.get(parent_id);
        if (!parent_object->dict()) continue;
        const cos::ObjectRef kids = resolved_entry(document, *parent_object->dict(), "Kids");
        auto rest = without_reference(kids.get(), item);
        // The parent doesn't list this item, so it is neither changed nor queued.
        if (!rest) continue;
        // Has to be tested before the update below moves the array out of `rest`.
        if (rest->empty()) work.push_back(parent_id);
        auto stored =
            document.update_dictionary(parent_id, [&](cos::Dictionary& d) { d.set("Kids", cos::Object(std::move(*rest))); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    return {};
}

Result<void> fix_destinations(cos::Document& document, const std::vector<cos::ObjectId>& removed_pages,
                              const std::vector<PageEntry>& remaining) {
    const VisitedIds removed(removed_pages.begin(), removed_pages.end());
    std::vector<cos::ObjectId> targets;
    if (const auto root = outline_root(document)) {
        // Shared by all the calls below, so an item reached through two chains is handed out once
        // and a looping outline still ends.
        VisitedIds visited;
        std::vector<cos::ObjectId> stack{*root};
        while (!stack.empty()) {
            const cos::ObjectId id = stack.back();
            stack.pop_back();
            for (cos::ObjectId child : outline_children(document, id.number, visited)) {
                // Each child is both a place to descend from and a candidate for fixing. The root
                // is only descended from.
                stack.push_back(child);
                targets.push_back(child);
            }
        }
    }
    // Links, and the actions of any other annotation (a button's GoTo, say).
    for (const PageEntry& entry : remaining) annotations_of(document, entry.id, "", targets);

    // Named destinations are read before their entries for removed pages go.
    const NamedDestinations named(document);
    // Gathered first and applied after all lookups, so every destination is judged against the
    // unchanged document. A bookmark or annotation with both a bad /Dest and a bad /A gets two
    // entries.
    std::vector<std::pair<cos::ObjectId, const char*>> fixes;
    for (cos::ObjectId id : targets) {
        const cos::ObjectRef target = document.get(id);
        const cos::Dictionary* dict = target->dict();
        if (!dict) continue;
        if (const cos::Object* dest = dict->get("Dest"); dest && leads_to_removed(document, removed, *dest, &named))
            fixes.emplace_back(id, "Dest");
        const cos::ObjectRef action = resolved_entry(document, *dict, "A");
        const cos::Dictionary* action_dict = action ? action->dict() : nullptr;
        const cos::Object* s = action_dict ? action_dict->get("S") : nullptr;
        if (s && s->is_name("GoTo")) {
            const cos::Object* d = action_dict->get("D");
            // The whole action is removed, not just its /D, since a GoTo without a destination has
            // nowhere to go.
            if (d && leads_to_removed(document, removed, *d, &named)) fixes.emplace_back(id, "A");
        }
    }
    // The document's opening view, a destination or a GoTo action, goes with its page.
    const auto catalog_id = document.root_ref();
    const cos::ObjectRef catalog = catalog_id ? document.get(*catalog_id) : nullptr;
    if (const cos::Dictionary* dict = catalog ? catalog->dict() : nullptr) {
        if (const cos::Object* open = dict->get("OpenAction")) {
            const cos::ObjectRef action = document.resolve(*open);
            const cos::Dictionary* action_dict = action->dict();
            const cos::Object* s = action_dict ? action_dict->get("S") : nullptr;
            const cos::Object* d = s && s->is_name("GoTo") ? action_dict->get("D") : nullptr;
            // A GoTo action is judged by its /D. Anything else, such as a destination array
            // written directly in the entry, is passed on as it stands.
            if (leads_to_removed(document, removed, d ? *d : *open, &named)) fixes.emplace_back(*catalog_id, "OpenAction");
        }
    }
    for (const auto& [id, key] : fixes) {
        auto stored = document.update_dictionary(id, [&](cos::Dictionary& d) { d.remove(key); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    // Comes last: bookmarks and links that use a name have already been matched through it, and
    // lose their entries before the name itself disappears.
    if (auto r = drop_named_destinations(document, removed); !r) return r;
    return {};
}

// With no readable catalog there is nothing to clean, and that counts as success. An error while
// pruning the structure tree returns before the threads are touched.
Result<void> drop_page_references(cos::Document& document, const std::vector<cos::ObjectId>& removed) {
    const auto catalog_id = document.root_ref();
    if (!catalog_id) return {};
    const cos::ObjectRef catalog = document.get(*catalog_id);
    if (!catalog->dict()) return {};
    if (auto r = prune_structure(document, *catalog->dict(), removed); !r) return r;
    return prune_threads(document, *catalog_id, VisitedIds(removed.begin(), removed.end()));
}

}  // namespace qw::organize
