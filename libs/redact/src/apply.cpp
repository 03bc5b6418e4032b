/*
 * Carries out redaction marks on a document in place. For each marked page it rewrites the content
 * and takes annotations off the page, then clears what the whole file still holds of the removed
 * things: resource names, replaced content streams, form fields and annotation objects. After that
 * come the optional check and the overlays, and the result is interpreted again in counting mode.
 * Run holds the state these steps share, so their order matters: the early ones fill the sets that
 * the later ones use. There is no rollback: an error leaves the earlier steps' changes in the
 * document.
 */
#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "quirewell/edit/marks.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"
#include "page_update.hpp"

namespace qw::redact {

namespace {


using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// Joins the areas of all marks on one page into a flat list: marks with 2 and 3 areas on the same
// page give 5 entries. Overlapping areas are not merged, and a page without marks gives an empty
// list.
std::vector<Area> page_areas(std::span<const RedactionMark> marks, std::uint64_t page) {
    std::vector<Area> areas;
    for (const auto& mark : marks)
        if (mark.page == page) areas.insert(areas.end(), mark.areas.begin(), mark.areas.end());
    return areas;
}


// Edits the stored object by id rather than a copy of the page, and turns the document's error
// into this library's type.
Result<void> store_page(cos::Document& document, cos::ObjectId id,
                        const std::function<void(cos::Dictionary&)>& change) {
    auto updated = document.update_dictionary(id, change);
    if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    return {};
}

// State of one call of apply, which must set marks, pages and widgets before the first page is
// handled. rewrite_content fills removed, removed_direct and replaced_streams; remove_annotations
// fills fields_to_delete and unlinked; delete_fields adds further ids to unlinked. The document is
// held by reference and has to outlive the run.
struct Run {
    cos::Document& doc;
    std::vector<RedactionMark> marks;
    std::vector<std::uint64_t> pages;
    std::vector<std::pair<cos::ObjectId, std::string>> widgets;
    std::vector<std::string> fields_to_delete;
    IdSet unlinked;  // annotations taken off pages, deleted at the end unless a page still lists them
    // By category: images, forms, property lists, graphics states and patterns whose use under a
    // mark was dropped or replaced.
    std::map<cos::Bytes, IdSet> removed;
    // A dictionary written in place has no object id to remember, so it is recognised later by
    // equality, and equal ones are stored once.
    std::vector<cos::Dictionary> removed_direct;  // property lists written in place, by value
    IdSet replaced_streams;  // content streams the pages no longer use after their rewrite
    ApplyReport report;

    // Interprets the page's content against the areas, records what was dropped for the clean-up
    // steps, then stores the new page. The decoded content is kept intact throughout, because
    // update_structure_elements compares the old streams with the new ones at the end.
    Result<void> rewrite_content(std::uint64_t index, const pagetree::Page& page, std::span<const Area> areas) {
        auto contents = page_contents(doc, page.dictionary, index);
        if (!contents) return std::unexpected(contents.error());
        cos::Dictionary resources = detail::page_resources(doc, page.dictionary);
        interp::Context context{.areas = {areas.begin(), areas.end()}, .report = report};
        auto outcome = interp::interpret(doc, context, contents->decoded, resources, interp::kIdentity);

        for (const auto& r : outcome.removed) removed[r.category].insert(r.id);
        if (!outcome.removed_direct_properties.empty()) {
            // The bare index expression inserts an empty id set. naming_removed walks the keys of
            // this map, so without the key the property lists held by value would not be looked
            // for.
            removed["Properties"];  // looked through even when no property list object was removed
            for (auto& d : outcome.removed_direct_properties)
                if (std::ranges::find(removed_direct, d) == removed_direct.end()) removed_direct.push_back(std::move(d));
        }
        // Output streams and /Contents entries are paired by position. An entry with no output
        // stream is not noted as replaced, and an entry that is not a reference has no id to
        // delete.
        for (std::size_t k = 0; k < outcome.streams.size() && k < contents->entries.size(); ++k)
            if (const auto* ref = contents->entries[k].as_reference(); ref && outcome.streams[k])
                replaced_streams.insert(*ref);
        auto after = detail::store_rewritten_page(doc, page, *contents, std::move(resources), outcome, true);
        if (!after) return std::unexpected(after.error());
        // Success without a value means there are no new streams to match, so the structure tree
        // is left as it is.
        if (!*after) return {};
        auto updated = update_structure_elements(doc, page.id, contents->decoded, **after);
        if (!updated) return std::unexpected(updated.error());
        report.structure_elements_updated += updated->elements;
        report.structure_tree_removed = report.structure_tree_removed || updated->tree_removed;
        return {};
    }

    // Works in two passes. The first decides which annotations go by their own type and rectangle;
    // the second rebuilds /Annots and also drops children of those. One pass would not do, since a
    // child may be listed before its parent.
    Result<void> remove_annotations(std::uint64_t index, const pagetree::Page& page, std::span<const Area> areas) {
        IdSet page_marks;
        for (const auto& mark : marks)
            if (mark.page == index) page_marks.insert(mark.annotation);
        // The page is read again because the listing was taken before rewrite_content changed the
        // stored page.
        const auto current = doc.get(page.id);
        const auto* page_dict = current->as_dictionary();
        const auto annots = page_dict ? page_annotations(doc, *page_dict) : std::vector<cos::Object>{};
        IdSet removal;
        for (const auto& element : annots) {
            const auto* ref = element.as_reference();
            if (!ref) continue;
            const auto loaded = doc.get(*ref);
            const auto* annot = loaded->dict();
            if (!annot) continue;
            const auto subtype = annot->get_name("Subtype");
            // A popup is not judged by its own rectangle. It goes in the second pass if its
            // /Parent goes, and stays otherwise.
            if (subtype == "Popup") continue;
            // Marks are chosen by identity and not by overlap: a /Redact annotation that is not
            // part of this run stays on the page even when it lies under an area.
            if (subtype == "Redact") {
                if (page_marks.contains(*ref)) removal.insert(*ref);
                continue;
            }
            const auto rect = read_rect(doc, annot->get("Rect"));
            if (!rect || !overlaps_any(areas, *rect)) continue;
            removal.insert(*ref);
            // A widget leads to the deletion of its whole field, which also takes the field's
            // widgets on other pages. The name is listed once, so a field with three widgets under
            // marks is deleted and counted once. Such widgets count under fields_removed and not
            // under annotations_removed.
            if (subtype == "Widget") {
                auto widget = std::ranges::find(widgets, *ref, &std::pair<cos::ObjectId, std::string>::first);
                if (widget != widgets.end() && std::ranges::find(fields_to_delete, widget->second) == fields_to_delete.end())
                    fields_to_delete.push_back(widget->second);
            } else {
                ++report.annotations_removed;
            }
        }
        cos::Array kept;
        for (const auto& element : annots) {
            const auto* ref = element.as_reference();
            if (ref) {
                bool drop = removal.contains(*ref);
                if (!drop) {
                    const auto loaded = doc.get(*ref);
                    if (const auto* d = loaded->dict()) {
                        // Looks one level up only: the annotation goes if its direct /Parent is
                        // being removed, as with the popup of a removed comment.
                        auto parent = d->get_reference("Parent");
                        drop = parent && removal.contains(*parent);
                    }
                }
                if (drop) {
                    // Taking the reference out of /Annots does not delete the object.
                    // delete_unlinked does that once every page has been handled.
                    unlinked.insert(*ref);
                    continue;
                }
            }
            kept.push_back(element);
        }
        // The lambda moves kept into the page, so it has to run once. With nothing left, the key
        // is removed instead of storing an empty array.
        return store_page(doc, page.id, [&](cos::Dictionary& d) {
            if (kept.empty())
                d.remove("Annots");
            else
                d.set("Annots", cos::Object(std::move(kept)));
            // The thumbnail shows the page as it was.
            d.remove("Thumb");
        });
    }

    // Deletes the listed fields and hands their widgets to delete_unlinked, which therefore has to
    // run afterwards.
    Result<void> delete_fields() {
        for (const auto& name : fields_to_delete) {
            // Collected anew for each name because the previous deletion changed the form. A name
            // that is no longer found is skipped and not counted. The list is also what still
            // provides the widget ids after delete_field has run.
            const auto fields = forms::collect_fields(doc);
            auto field = std::ranges::find(fields, name, &forms::FormField::name);
            if (field == fields.end()) continue;
            if (auto deleted = forms::delete_field(doc, name); !deleted)
                return std::unexpected(Error::from_forms(deleted.error()));
            for (const auto& widget : field->widgets) unlinked.insert(widget.id);
            ++report.fields_removed;
        }
        return {};
    }

    // Tells whether a resource entry points at something removed. References are compared by id
    // within their own category, so an id removed as an image does not match under another
    // category. Entries written in place can match only as property lists, by value.
    bool is_removed(const cos::Bytes& category, const IdSet& ids, const cos::Object& value) const {
        if (const auto* ref = value.as_reference()) return ids.contains(*ref);
        const auto* d = value.as_dictionary();
        return d && category == "Properties" && std::ranges::find(removed_direct, *d) != removed_direct.end();
    }

    // The categories of `resources` that name a removed resource.
    std::vector<cos::Bytes> naming_removed(const cos::Dictionary& resources) const {
        std::vector<cos::Bytes> found;
        for (const auto& [category, ids] : removed) {
            const auto names = interp::resource_dictionary(doc, resources, category);
            if (std::ranges::any_of(names.entries(),
                                    [&](const cos::DictEntry& e) { return is_removed(category, ids, e.value); }))
                found.push_back(category);
        }
        return found;
    }

    // The resources without the removed resources of the listed categories that `content` does not
    // use; none when every such name is in use. Content that cannot be read uses nothing.
    std::optional<cos::Dictionary> without_unused(cos::Dictionary resources, std::span<const cos::Bytes> categories,
                                                  const std::function<std::vector<std::vector<std::uint8_t>>()>& content,
                                                  bool always) const {
        // Filled by the first category and reused for the others, so content is called at most
        // once, and not at all for an empty category list. Decoding a page's streams is the costly
        // part here.
        std::optional<std::vector<std::vector<std::uint8_t>>> streams;
        bool changed = false;
        for (const auto& category : categories) {
            auto names = interp::resource_dictionary(doc, resources, category);
            // at() throws for an unknown key, so the categories must come from naming_removed,
            // which returns keys of this map.
            const auto& ids = removed.at(category);
            if (!streams) streams = content();
            const auto used = detail::used_names(*streams, category);
            const auto before = names.size();
            // An entry goes only if it is both removed and unused. Say two names refer to the same
            // removed image and the content still uses the second: the first is erased, the size
            // falls from 2 to 1 and changed is set. If both are in use nothing changes, and the
            // caller gets no dictionary unless always is set.
            std::erase_if(names.entries(),
                          [&](const cos::DictEntry& e) { return is_removed(category, ids, e.value) && !used.contains(e.key); });
            changed = changed || names.size() != before;
            resources.set(category, cos::Object(std::move(names)));
        }
        if (!changed && !always) return std::nullopt;
        return resources;
    }

    // The appearance streams of an annotation: /N, /R and /D, each a stream or a state dictionary.
    std::vector<cos::ObjectId> appearance_streams(const cos::Dictionary& annotation) const {
        std::vector<cos::ObjectId> out;
        const auto* ap_entry = annotation.get("AP");
        const auto ap = ap_entry ? doc.resolve(*ap_entry) : nullptr;
        const auto* appearances = ap ? ap->as_dictionary() : nullptr;
        if (!appearances) return out;
        for (const auto* key : {"N", "R", "D"}) {
            const auto* entry = appearances->get(key);
            if (!entry) continue;
            // A reference to a stream is the appearance itself. Anything else is resolved and read
            // as a dictionary of states, whose references are added without a look at their type;
            // the callers check that each is a stream.
            if (const auto* ref = entry->as_reference(); ref && doc.get(*ref)->as_stream()) {
                out.push_back(*ref);
                continue;
            }
            const auto states = doc.resolve(*entry);
            if (const auto* d = states->as_dictionary())
                for (const auto& e : d->entries())
                    if (const auto* ref = e.value.as_reference()) out.push_back(*ref);
        }
        return out;
    }

    // The decoded content of a stream object; none when it cannot be read.
    std::vector<std::vector<std::uint8_t>> stream_content(cos::ObjectId id) const {
        const auto object = doc.get(id);
        const auto* stream = object->as_stream();
        if (!stream) return {};
        auto decoded = filters::decode_stream(*stream, 1ull << 30);
        if (!decoded) return {};
        return {std::move(*decoded)};
    }

    // Removed resources stay in the file while anything names them: resources a page shares with
    // other pages or inherits from the page tree, and the resources of annotation appearances. A
    // page that names one without using it gets its own resources without that name, an
    // appearance is stored without it, and page-tree nodes stop naming them.
    void detach_removed(std::span<const pagetree::Page> all) {
        // The three loops have to run in this order. Pages first receive their own copy of the
        // resources they may inherit, and only then are the page-tree nodes stripped. The other
        // way round, a page would lose inherited names that its content still uses.
        if (removed.empty()) return;
        IdSet parents, seen, appearances;
        for (std::uint64_t index = 0; index < all.size(); ++index) {
            const auto& page = all[index];
            // Climbs from the page towards the root. The seen set is shared by all pages, so the
            // climb stops at the first node an earlier page has visited, whose ancestors are
            // already collected. It also ends the loop if /Parent links form a circle.
            for (auto parent = page.dictionary.get_reference("Parent"); parent && !seen.contains(*parent);) {
                seen.insert(*parent);
                parents.insert(*parent);
                const auto node = doc.get(*parent);
                const auto* d = node->dict();
                parent = d ? d->get_reference("Parent") : std::nullopt;
            }
            for (const auto& element : page_annotations(doc, page.dictionary)) {
                const auto* ref = element.as_reference();
                const auto annotation = ref ? doc.get(*ref) : nullptr;
                if (const auto* d = annotation ? annotation->dict() : nullptr)
                    for (const auto& id : appearance_streams(*d)) appearances.insert(id);
            }
            auto resources = detail::page_resources(doc, page.dictionary);
            const auto categories = naming_removed(resources);
            if (categories.empty()) continue;
            // Own resources even when every name stays: the tree's copy loses them below.
            auto own = without_unused(std::move(resources), categories, [&] {
                auto contents = page_contents(doc, page.dictionary, index);
                return contents ? std::move(contents->decoded) : std::vector<std::vector<std::uint8_t>>{};
            }, true);
            (void)store_page(doc, page.id, [&](cos::Dictionary& d) { d.set("Resources", cos::Object(std::move(*own))); });
        }
        // Ids were gathered in a set, so an appearance shared by several annotations is handled
        // once.
        for (const auto& id : appearances) {
            const auto object = doc.get(id);
            const auto* stream = object->as_stream();
            const auto* entry = stream ? stream->dict.get("Resources") : nullptr;
            auto resources = entry ? resolve_dictionary(doc, *entry) : std::nullopt;
            if (!resources) continue;
            const auto categories = naming_removed(*resources);
            if (categories.empty()) continue;
            auto own = without_unused(std::move(*resources), categories, [&] { return stream_content(id); }, false);
            // Unlike a page, an appearance is written back only if a name was actually dropped.
            if (!own) continue;
            cos::Stream updated = *stream;
            updated.dict.set("Resources", cos::Object(std::move(*own)));
            doc.replace_object(id, cos::Object(std::move(updated)));
        }
        // Passing no content makes every name count as unused, so each entry that matches a
        // removed resource goes, while the other resources of the node stay.
        for (const auto& id : parents) {
            const auto node = doc.get(id);
            const auto* d = node->as_dictionary();
            const auto* entry = d ? d->get("Resources") : nullptr;
            if (!entry) continue;
            auto resources = resolve_dictionary(doc, *entry);
            if (!resources) continue;
            const auto categories = naming_removed(*resources);
            if (categories.empty()) continue;
            // Every page below has its own resources now; the tree's copy is used by nothing.
            auto own = without_unused(std::move(*resources), categories, [] {
                return std::vector<std::vector<std::uint8_t>>{};
            }, true);
            cos::Dictionary updated = *d;
            updated.set("Resources", cos::Object(std::move(*own)));
            doc.replace_object(id, cos::Object(std::move(updated)));
        }
    }

    // A removed resource a page or an appearance names without using it is kept in the file for nothing.
    Result<void> check_detached(std::span<const pagetree::Page> all) {
        // Uses without_unused as a test: with always set to false, a returned dictionary means
        // there is still a name to strip, and that is the failure. Names still in use are
        // accepted. The error carries the page number counted from 1, so index 0 is reported as
        // page 1.
        if (removed.empty()) return {};
        for (std::uint64_t index = 0; index < all.size(); ++index) {
            const auto resources = detail::page_resources(doc, all[index].dictionary);
            const auto categories = naming_removed(resources);
            if (!categories.empty() && without_unused(resources, categories, [&] {
                    auto contents = page_contents(doc, all[index].dictionary, index);
                    return contents ? std::move(contents->decoded) : std::vector<std::vector<std::uint8_t>>{};
                }, false))
                return std::unexpected(Error::still_reachable(index + 1));
            for (const auto& element : page_annotations(doc, all[index].dictionary)) {
                const auto* ref = element.as_reference();
                const auto annotation = ref ? doc.get(*ref) : nullptr;
                const auto* d = annotation ? annotation->dict() : nullptr;
                if (!d) continue;
                for (const auto& id : appearance_streams(*d)) {
                    const auto object = doc.get(id);
                    const auto* stream = object->as_stream();
                    const auto* entry = stream ? stream->dict.get("Resources") : nullptr;
                    const auto appearance_resources = entry ? resolve_dictionary(doc, *entry) : std::nullopt;
                    if (!appearance_resources) continue;
                    const auto named = naming_removed(*appearance_resources);
                    if (!named.empty() &&
                        without_unused(*appearance_resources, named, [&] { return stream_content(id); }, false))
                        return std::unexpected(Error::still_reachable(index + 1));
                }
            }
        }
        return {};
    }

    // A replaced content stream still holds what was removed; any other reference to it (a damaged
    // structure element's /Pg, say) would keep it in the saved file. Pages sharing it keep it.
    void delete_replaced_streams(std::span<const pagetree::Page> all) {
        // Needs a listing made after the rewrite, because a stream that any page in it still lists
        // is taken out of the set and survives.
        if (replaced_streams.empty()) return;
        for (const auto& page : all) {
            const auto* contents = page.dictionary.get("Contents");
            if (!contents) continue;
            // /Contents may refer to a single stream or to an array of streams, so both the
            // reference itself and the elements of the resolved array are checked.
            if (const auto* ref = contents->as_reference()) replaced_streams.erase(*ref);
            if (const auto resolved = doc.resolve(*contents); const auto* array = resolved->as_array())
                for (const auto& entry : *array)
                    if (const auto* ref = entry.as_reference()) replaced_streams.erase(*ref);
        }
        for (const auto& id : replaced_streams) doc.delete_object(id);
    }

    // Structure /OBJR, /IRT and /Parent entries would otherwise keep removed annotations in the file.
    void delete_unlinked() {
        // The pages are listed afresh, since /Annots has changed by now. An annotation taken off
        // one page but still listed by another keeps its object.
        if (unlinked.empty()) return;
        IdSet listed;
        for (const auto& page : pagetree::list_pages(doc))
            for (const auto& element : page_annotations(doc, page.dictionary))
                if (const auto* ref = element.as_reference()) listed.insert(*ref);
        for (const auto& id : unlinked)
            if (!listed.contains(id)) doc.delete_object(id);
    }
};

}  // namespace

// Selects the streams the final count looks at. Those tagged /QWMark /Redaction are left out, so
// that what is drawn over the marked areas is not taken for content left behind. Entries and
// decoded streams are paired by position, up to the shorter list.
std::vector<std::vector<std::uint8_t>> verification_streams(const cos::Document& document,
                                                            const PageContents& contents) {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t k = 0; k < contents.entries.size() && k < contents.decoded.size(); ++k) {
        const auto resolved = document.resolve(contents.entries[k]);
        if (const auto* d = resolved->dict()) {
            const auto* mark = d->get("QWMark");
            if (mark && mark->is_name("Redaction")) continue;
        }
        out.push_back(contents.decoded[k]);
    }
    return out;
}

// Gives one pair per widget, so the name of a field with several widgets appears several times.
std::vector<std::pair<cos::ObjectId, std::string>> widget_field_names(const cos::Document& document) {
    std::vector<std::pair<cos::ObjectId, std::string>> out;
    for (const auto& field : forms::collect_fields(document))
        for (const auto& widget : field.widgets) out.emplace_back(widget.id, field.name);
    return out;
}

// Without a page list every mark is applied; an empty list selects none and fails with no_marks,
// like a document without marks. Success is returned only after the count has come to zero and
// check_detached has passed.
Result<ApplyReport> apply(cos::Document& document, std::optional<std::span<const std::uint64_t>> pages,
                          const VerificationHook& verification_hook, const IndependentCheck& check) {
    auto all = collect_marks(document);
    if (all.empty()) return std::unexpected(Error::no_marks());
    Run run{.doc = document};
    for (auto& mark : all)
        if (!pages || std::ranges::find(*pages, mark.page) != pages->end()) run.marks.push_back(std::move(mark));
    if (run.marks.empty()) return std::unexpected(Error::no_marks());
    for (const auto& mark : run.marks) run.pages.push_back(mark.page);
    // unique drops only neighbouring duplicates, hence the sort. Marks on pages 4, 1 and 4 give
    // the pages 1 and 4, and the report says 3 marks on 2 pages.
    std::ranges::sort(run.pages);
    run.pages.erase(std::unique(run.pages.begin(), run.pages.end()), run.pages.end());
    run.report.marks = run.marks.size();
    run.report.pages = run.pages.size();
    // Taken while the form is still whole, so that widgets can be matched to field names during
    // the page loop.
    run.widgets = widget_field_names(document);
    // Read before the content goes: what the person marked, to look for outside the pages after.
    run.report.marked_words = marked_words(document, run.marks);

    // Each page is rewritten once, so one listing serves them all.
    const auto list = pagetree::list_pages(document);
    for (const auto index : run.pages) {
        if (index >= list.size()) return std::unexpected(Error::unreadable_page(index + 1));
        const auto areas = page_areas(run.marks, index);
        if (auto done = run.rewrite_content(index, list[index], areas); !done) return std::unexpected(done.error());
        if (auto done = run.remove_annotations(index, list[index], areas); !done)
            return std::unexpected(done.error());
    }
    {
        // The first listing holds the page dictionaries from before the rewrite. Both clean-up
        // steps need the current ones, to see which resources and streams are still named.
        const auto rewritten = pagetree::list_pages(document);
        run.detach_removed(rewritten);
        run.delete_replaced_streams(rewritten);
    }
    if (auto done = run.delete_fields(); !done) return std::unexpected(done.error());
    run.delete_unlinked();
    // The callback is optional. It runs after the removals and before the overlays, so it sees the
    // document without the new drawing.
    if (check)
        if (auto checked = check(document, run.marks); !checked) return std::unexpected(checked.error());

    const auto cleared = pagetree::list_pages(document);
    for (const auto index : run.pages) {
        std::vector<RedactionMark> page_marks;
        for (const auto& mark : run.marks)
            if (mark.page == index) page_marks.push_back(mark);
        const auto overlay = overlay_content(page_marks);
        // Marks that draw nothing add no layer to their page.
        if (overlay.empty()) continue;
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(overlay.data()), overlay.size());
        if (index >= cleared.size()) return std::unexpected(Error::from_edit(edit::Error::page_missing(index)));
        if (auto added = edit::add_content_layer(document, cleared[index], "Redaction", bytes); !added)
            return std::unexpected(Error::from_edit(added.error()));
    }

    // Summed over all marked pages before failing, so the error reports the total and not just the
    // first page's count.
    std::uint64_t still_found = 0;
    const auto applied = pagetree::list_pages(document);
    for (const auto index : run.pages) {
        if (index >= applied.size()) return std::unexpected(Error::unreadable_page(index + 1));
        const auto& page = applied[index];
        auto contents = page_contents(document, page.dictionary, index);
        if (!contents) return std::unexpected(contents.error());
        const auto streams = verification_streams(document, *contents);
        const auto resources = detail::page_resources(document, page.dictionary);
        // The counting pass gets its own report, which is thrown away, so the figures gathered
        // during removal are not mixed with it.
        ApplyReport scratch;
        interp::Context context{.areas = page_areas(run.marks, index), .report = scratch, .count_only = true};
        auto found = interp::interpret(document, context, streams, resources, interp::kIdentity).still_found;
        // The hook's return value replaces the count, so it can turn a passing page into a failing
        // one and the reverse.
        if (verification_hook) found = verification_hook(index, found);
        still_found += found;
    }
    if (still_found > 0) return std::unexpected(Error::not_verified(still_found));
    if (auto detached = run.check_detached(applied); !detached) return std::unexpected(detached.error());
    // An incremental save would append the changes and leave the old objects in the file, so the
    // next save has to write everything anew.
    document.request_full_rewrite();
    run.report.still_elsewhere = places_holding(document, run.report.marked_words);
    return run.report;
}

}  // namespace qw::redact
