/*
 * Edits a document in place in separate steps that share small helpers for reading keys and
 * storing changed dictionaries. Steps that return a Result stop at the first failed rewrite and
 * leave earlier changes standing. The two destination steps work in opposite directions:
 * remove_invalid_links gathers the names that are defined and tests links and bookmarks against
 * them, while remove_unreferenced_dests gathers the names in use and drops definitions outside
 * that set. The steps remove entries that point to objects, not the objects themselves, and count
 * their work in the shared report.
 */
#include "quirewell/optimize/cleanup.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "quirewell/annot/annot.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::optimize {
namespace {

// Keys of the viewer preferences that concern printing. Other preferences, such as those that hide
// the toolbar, are kept.
constexpr std::array<std::string_view, 7> kPrintSettings = {
    "PrintScaling", "Duplex", "PickTrayByPDFSize", "PrintPageRange", "NumCopies", "PrintArea", "PrintClip",
};

// Stores a changed copy of the object under its own number and generation.
Result<void> rewrite(cos::Document& document, std::uint32_t number, const std::function<void(cos::Dictionary&)>& change) {
    // The current generation is looked up here, so callers need just the number. A failure is
    // passed on as an error of kind Pdf.
    auto updated = document.update_dictionary({number, document.generation_of(number)}, change);
    if (!updated) return std::unexpected(OptimizeError::from(std::move(updated.error())));
    return {};
}

// Object number 0 heads the free list in PDF and holds no real object, so it stands in for a
// catalog when the trailer gives none.
cos::ObjectRef catalog_of(const cos::Document& document) {
    if (auto root = document.root_ref()) return document.get(root->number);
    return document.get(0);
}

// Asked before a rewrite, so that objects without the key are neither rewritten nor counted.
bool has_key(const cos::Document& document, std::uint32_t number, std::string_view key) {
    const cos::ObjectRef object = document.get(number);
    const cos::Dictionary* dict = object->dict();
    return dict && dict->contains_key(key);
}

// Counts the keys that were present: a dictionary with /Duplex and /NumCopies gives 2, one with
// neither gives 0.
std::size_t remove_print_settings(cos::Dictionary& preferences) {
    std::size_t removed = 0;
    for (std::string_view key : kPrintSettings)
        if (preferences.remove(key)) ++removed;
    return removed;
}

// Names are the older form, looked up in the catalog's /Dests; strings are looked up in the name
// tree.
bool named(const cos::Object& destination) { return destination.is_name() || destination.is_string(); }

// Whether a destination is judged at all: named ones only when every name could be read.
bool judged_invalid(const cos::Object& destination, const LinkTargets& targets) {
    // With a tree read in part, a name missing from the set may still be defined deeper down, so
    // it gets the benefit of the doubt. Explicit destinations are checked either way.
    if (!targets.names_complete && named(destination)) return false;
    return !destination_is_valid(destination, targets.pages, targets.page_count, targets.names);
}

// Merges the keys of the catalog's /Dests and of the name tree into one set. With /Dests holding
// chap1 and the tree holding chap2, links to either name are valid.
LinkTargets link_targets(const cos::Document& document, std::span<const cos::ObjectId> pages,
                         const cos::Dictionary& catalog) {
    LinkTargets targets;
    targets.pages.insert(pages.begin(), pages.end());
    targets.page_count = pages.size();
    if (const cos::Object* dests = catalog.get("Dests")) {
        const cos::ObjectRef resolved = document.resolve(*dests);
        if (const cos::Dictionary* dict = resolved->dict())
            for (const cos::DictEntry& entry : dict->entries()) targets.names.insert(entry.key);
    }
    if (auto tree = named_destinations_tree(document, catalog)) {
        NameTreeEntries flat = name_tree_entries(document, *tree);
        targets.names_complete = !flat.truncated;
        for (NameTreeEntry& entry : flat.entries) targets.names.insert(std::move(entry.key));
    }
    return targets;
}

}  // namespace

void collect_referenced_dest_names(NameSet& names, const cos::Object& object) {
    // References on the stack are not followed. The caller passes in the document's objects one by
    // one, so a referenced object is examined in its own turn, and cycles cannot arise.
    std::vector<const cos::Object*> stack{&object};
    // A name and a string with the same bytes count as the same destination. Explicit destination
    // arrays add nothing.
    const auto add = [&](const cos::Object* value) {
        if (!value) return;
        if (const cos::Name* n = value->as_name()) names.insert(n->bytes);
        if (const cos::String* s = value->as_string()) names.insert(s->bytes);
    };
    while (!stack.empty()) {
        const cos::Object* current = stack.back();
        stack.pop_back();
        if (const cos::Array* array = current->as_array()) {
            for (const cos::Object& element : *array) stack.push_back(&element);
            continue;
        }
        const cos::Dictionary* dict = current->dict();
        if (!dict) continue;
        // A stream's dictionary is looked at like any dictionary.
        add(dict->get("Dest"));
        const cos::Object* kind = dict->get("S");
        // /D is a destination only beside one of these action types; elsewhere it has other
        // meanings, such as the pressed appearance of a button. Names in GoToR and GoToE may
        // belong to another file, and counting them can only keep more entries here.
        if (kind && (kind->is_name("GoTo") || kind->is_name("GoToR") || kind->is_name("GoToE"))) add(dict->get("D"));
        for (const cos::DictEntry& entry : dict->entries()) stack.push_back(&entry.value);
    }
}

// Anything that cannot be shown to be a broken link stays, including elements that are not
// dictionaries and links without a destination, such as web links. A link to chap9 goes when all
// names were read and chap9 is not among them.
bool keep_annotation(const cos::Document& document, const cos::Object& element, const LinkTargets& targets) {
    const cos::ObjectRef resolved = document.resolve(element);
    const cos::Dictionary* dict = resolved->as_dictionary();
    if (!dict) return true;
    const cos::Object* subtype = dict->get("Subtype");
    if (!subtype || !subtype->is_name("Link")) return true;
    const auto destination = link_destination(document, *dict);
    return !destination || !judged_invalid(*destination, targets);
}

Result<void> discard_thumbnails(cos::Document& document, std::span<const cos::ObjectId> pages, OptimizeReport& report) {
    for (const cos::ObjectId& page : pages) {
        // A page listed twice is counted once, because the key is gone on the second turn.
        if (!has_key(document, page.number, "Thumb")) continue;
        if (auto done = rewrite(document, page.number, [](cos::Dictionary& d) { d.remove("Thumb"); }); !done)
            return done;
        ++report.thumbnails;
    }
    return {};
}

void discard_alternate_images(cos::Document& document, OptimizeReport& report) {
    for (std::uint32_t number : document.object_numbers()) {
        const cos::ObjectRef object = document.get(number);
        const cos::Stream* stream = object->as_stream();
        if (!stream) continue;
        const cos::Object* subtype = stream->dict.get("Subtype");
        if (!subtype || !subtype->is_name("Image") || !stream->dict.contains_key("Alternates")) continue;
        // The loaded object is const, so the change is made on a copy. The encoded data stays as
        // it is, and storing under the same number keeps references to the image valid.
        cos::Stream copy = *stream;
        copy.dict.remove("Alternates");
        document.replace_object({number, document.generation_of(number)}, cos::Object(std::move(copy)));
        ++report.alternate_images;
    }
}

Result<void> discard_tags(cos::Document& document, std::span<const cos::ObjectId> pages, OptimizeReport& report) {
    const auto root = document.root_ref();
    // Without a structure tree the step changes nothing and tags_removed stays false.
    if (!root || !has_key(document, root->number, "StructTreeRoot")) return {};
    auto done = rewrite(document, root->number, [](cos::Dictionary& d) {
        d.remove("StructTreeRoot");
        d.remove("MarkInfo");
    });
    if (!done) return done;
    report.tags_removed = true;
    // /StructParents is an index into the parent tree of the structure root just removed, so it
    // has no meaning without it.
    for (const cos::ObjectId& page : pages) {
        if (!has_key(document, page.number, "StructParents")) continue;
        if (auto r = rewrite(document, page.number, [](cos::Dictionary& d) { d.remove("StructParents"); }); !r) return r;
    }
    return {};
}

Result<void> discard_print_settings(cos::Document& document, OptimizeReport& report) {
    const auto root = document.root_ref();
    if (!root) return {};
    const cos::ObjectRef catalog = document.get(root->number);
    const cos::Dictionary* dict = catalog->dict();
    const cos::Object* preferences = dict ? dict->get("ViewerPreferences") : nullptr;
    if (!preferences) return {};
    std::size_t removed = 0;
    // Starts out as success. Preferences that are neither a dictionary nor a reference fall
    // through with nothing removed.
    Result<void> done;
    if (preferences->is_dictionary()) {
        // The preferences are looked up again inside the callback, because `preferences` points
        // into the loaded catalog and not into the copy being changed.
        done = rewrite(document, root->number, [&](cos::Dictionary& d) {
            if (cos::Object* p = d.get_mut("ViewerPreferences"))
                if (cos::Dictionary* pd = p->as_dictionary()) removed = remove_print_settings(*pd);
        });
    } else if (const cos::ObjectId* ref = preferences->as_reference()) {
        // Here the preferences are an object of their own, so that object is rewritten and the
        // catalog stays untouched.
        done = rewrite(document, ref->number, [&](cos::Dictionary& d) { removed = remove_print_settings(d); });
    }
    if (!done) return done;
    report.print_settings_removed = removed;
    return {};
}

Result<void> remove_invalid_links(cos::Document& document, std::span<const cos::ObjectId> pages,
                                  OptimizeReport& report) {
    const cos::ObjectRef catalog = catalog_of(document);
    const cos::Dictionary catalog_dict = catalog->dict() ? *catalog->dict() : cos::Dictionary();
    // Built once for both halves of the step; removing annotations or bookmark targets does not
    // change which destinations exist.
    const LinkTargets targets = link_targets(document, pages, catalog_dict);

    for (const cos::ObjectId& page : pages) {
        const cos::ObjectRef object = document.get(page.number);
        const cos::Dictionary* dict = object->dict();
        if (!dict) continue;
        const cos::Resolved annots = annot::page_annots(document, *dict);
        const cos::Array* array = annots->as_array();
        if (!array) continue;
        cos::Array kept;
        for (const cos::Object& element : *array)
            if (keep_annotation(document, element, targets)) kept.push_back(element);
        // Taken before `kept` is moved away below. Five annotations with two broken links leave
        // three kept and two dropped.
        const std::size_t dropped = array->size() - kept.size();
        if (dropped == 0) continue;
        // The new array is stored directly in the page. If /Annots was a reference, the old array
        // object is left alone, so another page sharing it is not affected.
        auto done = rewrite(document, page.number, [&](cos::Dictionary& d) { d.set("Annots", cos::Object(std::move(kept))); });
        if (!done) return done;
        report.invalid_links += dropped;
    }

    const cos::Object* outlines = catalog_dict.get("Outlines");
    if (!outlines) return {};
    const cos::ObjectRef outline_root = document.resolve(*outlines);
    const cos::Dictionary* root_dict = outline_root->dict();
    const auto first = root_dict ? root_dict->get_reference("First") : std::nullopt;
    if (!first) return {};
    // The outline is a linked structure: /First leads to an item's children and /Next to its
    // sibling. An explicit stack follows both, so long sibling chains do not deepen the call
    // stack.
    std::vector<cos::ObjectId> stack{*first};
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> visited;
    while (!stack.empty()) {
        const cos::ObjectId id = stack.back();
        stack.pop_back();
        // The visited set ends loops in damaged outlines and also enforces the limit: once 100,000
        // items have been examined, whatever is left on the stack is popped without being loaded.
        if (!visited.insert(id).second || visited.size() > kMaxOutlineItems) continue;
        const cos::ObjectRef item = document.get(id.number);
        const cos::Dictionary* item_dict = item->dict();
        if (!item_dict) continue;
        // Pushed before the destination is judged, so the walk goes on past items that are valid
        // or have no destination.
        if (auto next = item_dict->get_reference("Next")) stack.push_back(*next);
        if (auto child = item_dict->get_reference("First")) stack.push_back(*child);
        const auto destination = link_destination(document, *item_dict);
        if (!destination || !judged_invalid(*destination, targets)) continue;
        // The bookmark keeps its title and its place, since unlinking it would mean repairing its
        // neighbours and could cut off its children. Both keys go, because link_destination falls
        // back to /A when /Dest is missing.
        auto done = rewrite(document, id.number, [](cos::Dictionary& d) {
            d.remove("Dest");
            d.remove("A");
        });
        if (!done) return done;
        ++report.invalid_bookmarks;
    }
    return {};
}

Result<void> remove_unreferenced_dests(cos::Document& document, OptimizeReport& report) {
    const auto root = document.root_ref();
    if (!root) return {};
    NameSet referenced;
    // Objects are scanned whether or not anything reaches them, so a name used in an orphaned
    // object still counts as used. A plain destination dictionary holding /D has no go-to /S, so a
    // definition does not count as its own use.
    for (std::uint32_t number : document.object_numbers()) collect_referenced_dest_names(referenced, *document.get(number));
    collect_referenced_dest_names(referenced, *document.get(root->number));

    std::uint64_t dropped = 0;
    {
        const cos::ObjectRef catalog = document.get(root->number);
        const cos::Dictionary catalog_dict = catalog->dict() ? *catalog->dict() : cos::Dictionary();
        // A tree too deep to read whole is left as it is: rewriting it would lose its deep entries.
        if (auto tree = named_destinations_tree(document, catalog_dict)) {
            NameTreeEntries flat = name_tree_entries(document, *tree);
            if (!flat.truncated) {
                std::vector<NameTreeEntry> kept;
                for (NameTreeEntry& entry : flat.entries)
                    if (referenced.contains(entry.key)) kept.push_back(std::move(entry));
                // Moving entries out does not shrink flat.entries, so with ten entries and seven
                // kept this gives three. At zero the existing tree is left as it is.
                const std::size_t tree_dropped = flat.entries.size() - kept.size();
                if (tree_dropped > 0) {
                    // Name trees must be sorted by key for readers to search them, and
                    // breadth-first reading need not yield that order. The stable sort leaves
                    // duplicate keys in reading order.
                    std::ranges::stable_sort(kept, {}, &NameTreeEntry::key);
                    cos::Array pairs;
                    pairs.reserve(kept.size() * 2);
                    for (NameTreeEntry& entry : kept) {
                        pairs.push_back(cos::Object::string(entry.key));
                        pairs.push_back(std::move(entry.value));
                    }
                    // The new tree is a single root node: key and value alternate in /Names, and
                    // with no /Kids there are no /Limits to maintain.
                    cos::Dictionary node;
                    node.set("Names", cos::Object(std::move(pairs)));
                    const cos::ObjectId added = document.add_object(cos::Object(std::move(node)));
                    const cos::Object* names = catalog_dict.get("Names");
                    Result<void> done;
                    // `names` is present here, since the tree was found through it. When /Names is
                    // a reference its own object is changed, otherwise the dictionary inside the
                    // catalog.
                    if (const cos::ObjectId* ref = names->as_reference()) {
                        done = rewrite(document, ref->number, [&](cos::Dictionary& d) { d.set("Dests", cos::Object(added)); });
                    } else {
                        done = rewrite(document, root->number, [&](cos::Dictionary& d) {
                            if (cos::Object* n = d.get_mut("Names"))
                                if (cos::Dictionary* nd = n->as_dictionary()) nd->set("Dests", cos::Object(added));
                        });
                    }
                    if (!done) return done;
                    dropped += tree_dropped;
                }
            }
        }
    }

    // Loaded anew because the tree step may have rewritten the catalog. This handle must stay
    // alive while `dests` is in use.
    const cos::ObjectRef catalog = document.get(root->number);
    const cos::Dictionary* catalog_dict = catalog->dict();
    const cos::Object* dests = catalog_dict ? catalog_dict->get("Dests") : nullptr;
    if (dests) {
        const cos::ObjectRef resolved = document.resolve(*dests);
        if (const cos::Dictionary* dict = resolved->dict()) {
            cos::Dictionary kept;
            for (const cos::DictEntry& entry : dict->entries())
                if (referenced.contains(entry.key)) kept.entries().push_back(entry);
            const std::size_t dests_dropped = dict->size() - kept.size();
            if (dests_dropped > 0) {
                if (const cos::ObjectId* ref = dests->as_reference()) {
                    // The dictionary keeps its object number, so the catalog's reference needs no
                    // change.
                    document.replace_object(*ref, cos::Object(std::move(kept)));
                } else {
                    auto done = rewrite(document, root->number, [&](cos::Dictionary& d) { d.set("Dests", cos::Object(std::move(kept))); });
                    if (!done) return done;
                }
                dropped += dests_dropped;
            }
        }
    }
    // The sum of both places: three from the tree and two from /Dests report five. It is set only
    // once the rewrites have succeeded.
    report.unreferenced_dests = dropped;
    return {};
}

void flate_unencoded(cos::Document& document, OptimizeReport& report) {
    for (std::uint32_t number : document.object_numbers()) {
        const cos::ObjectRef object = document.get(number);
        const cos::Stream* stream = object->as_stream();
        if (!stream || stream->dict.contains_key("Filter")) continue;
        const cos::Object* type = stream->dict.get("Type");
        // XMP metadata stays plain so that tools can find it without decoding streams. A
        // cross-reference stream describes the file's layout and is not ordinary content.
        if (type && (type->is_name("Metadata") || type->is_name("XRef"))) continue;
        if (stream->bytes().size() < kMinCompressedStream) continue;
        cos::Dictionary dict = stream->dict;
        // The stored /Length counts the uncompressed bytes and would be wrong for the new data.
        dict.remove("Length");
        cos::Stream compressed = filters::compress_stream(std::move(dict), stream->bytes());
        // Data that does not shrink, such as already compressed or random bytes, stays unfiltered;
        // a result of equal size is dropped too, since it would only add decoding work.
        if (compressed.bytes().size() >= stream->bytes().size()) continue;
        document.replace_object({number, document.generation_of(number)}, cos::Object(std::move(compressed)));
        ++report.streams_compressed;
    }
}

}  // namespace qw::optimize
