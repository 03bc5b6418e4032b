#include <algorithm>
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

using detail::dict_of;

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

std::vector<Area> page_areas(std::span<const RedactionMark> marks, std::uint64_t page) {
    std::vector<Area> areas;
    for (const auto& mark : marks)
        if (mark.page == page) areas.insert(areas.end(), mark.areas.begin(), mark.areas.end());
    return areas;
}

bool overlaps(const Area& a, const Area& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

Result<void> store_page(cos::Document& document, cos::ObjectId id,
                        const std::function<void(cos::Dictionary&)>& change) {
    auto updated = document.update_dictionary(id, change);
    if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    return {};
}

struct Run {
    cos::Document& doc;
    std::vector<RedactionMark> marks;
    std::vector<std::uint64_t> pages;
    std::vector<std::pair<cos::ObjectId, std::string>> widgets;
    std::vector<std::string> fields_to_delete;
    IdSet unlinked;  // annotations taken off pages, deleted at the end unless a page still lists them
    IdSet removed_xobjects;  // images and forms whose use under a mark was dropped or replaced
    IdSet replaced_streams;  // content streams the pages no longer use after their rewrite
    ApplyReport report;

    Result<void> rewrite_content(std::uint64_t index, const pagetree::Page& page, std::span<const Area> areas) {
        auto contents = page_contents(doc, page.dictionary, index);
        if (!contents) return std::unexpected(contents.error());
        cos::Dictionary resources = detail::page_resources(doc, page.dictionary);
        interp::Context context{.areas = {areas.begin(), areas.end()}, .report = report};
        auto outcome = interp::interpret(doc, context, contents->decoded, resources, interp::kIdentity);

        removed_xobjects.insert(outcome.removed_xobjects.begin(), outcome.removed_xobjects.end());
        for (std::size_t k = 0; k < outcome.streams.size() && k < contents->entries.size(); ++k)
            if (const auto* ref = contents->entries[k].as_reference(); ref && outcome.streams[k])
                replaced_streams.insert(*ref);
        auto after = detail::store_rewritten_page(doc, page, *contents, std::move(resources), outcome, true);
        if (!after) return std::unexpected(after.error());
        if (!*after) return {};
        auto updated = update_structure_elements(doc, page.id, contents->decoded, **after);
        if (!updated) return std::unexpected(updated.error());
        report.structure_elements_updated += updated->elements;
        report.structure_tree_removed = report.structure_tree_removed || updated->tree_removed;
        return {};
    }

    Result<void> remove_annotations(std::uint64_t index, const pagetree::Page& page, std::span<const Area> areas) {
        IdSet page_marks;
        for (const auto& mark : marks)
            if (mark.page == index) page_marks.insert(mark.annotation);
        const auto current = doc.get(page.id);
        const auto* page_dict = current->as_dictionary();
        const auto annots = page_dict ? page_annotations(doc, *page_dict) : std::vector<cos::Object>{};
        IdSet removal;
        for (const auto& element : annots) {
            const auto* ref = element.as_reference();
            if (!ref) continue;
            const auto loaded = doc.get(*ref);
            const auto* annot = dict_of(*loaded);
            if (!annot) continue;
            const auto subtype = annot->get_name("Subtype");
            if (subtype == "Popup") continue;
            if (subtype == "Redact") {
                if (page_marks.contains(*ref)) removal.insert(*ref);
                continue;
            }
            const auto rect = read_rect(doc, annot->get("Rect"));
            if (!rect || !std::ranges::any_of(areas, [&](const Area& a) { return overlaps(a, *rect); })) continue;
            removal.insert(*ref);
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
                    if (const auto* d = dict_of(*loaded)) {
                        auto parent = d->get_reference("Parent");
                        drop = parent && removal.contains(*parent);
                    }
                }
                if (drop) {
                    unlinked.insert(*ref);
                    continue;
                }
            }
            kept.push_back(element);
        }
        return store_page(doc, page.id, [&](cos::Dictionary& d) {
            if (kept.empty())
                d.remove("Annots");
            else
                d.set("Annots", cos::Object(std::move(kept)));
            // The thumbnail shows the page as it was.
            d.remove("Thumb");
        });
    }

    Result<void> delete_fields() {
        for (const auto& name : fields_to_delete) {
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

    // Removed images and forms stay in the file while any page names them, through resources it
    // shares with other pages or inherits from the page tree. Every page that names one without
    // drawing it gets its own resources without that name, and page-tree nodes stop naming them.
    void detach_removed_xobjects(std::span<const pagetree::Page> all) {
        if (removed_xobjects.empty()) return;
        auto names_removed = [&](const cos::Dictionary& xobjects) {
            return std::ranges::any_of(xobjects.entries(), [&](const cos::DictEntry& e) {
                const auto* ref = e.value.as_reference();
                return ref && removed_xobjects.contains(*ref);
            });
        };
        IdSet parents, seen;
        for (std::uint64_t index = 0; index < all.size(); ++index) {
            const auto& page = all[index];
            for (auto parent = page.dictionary.get_reference("Parent"); parent && !seen.contains(*parent);) {
                seen.insert(*parent);
                parents.insert(*parent);
                const auto node = doc.get(*parent);
                const auto* d = dict_of(*node);
                parent = d ? d->get_reference("Parent") : std::nullopt;
            }
            auto resources = detail::page_resources(doc, page.dictionary);
            auto xobjects = interp::resource_dictionary(doc, resources, "XObject");
            if (!names_removed(xobjects)) continue;
            auto contents = page_contents(doc, page.dictionary, index);
            const auto drawn = contents ? detail::drawn_names(contents->decoded) : std::set<cos::Bytes>{};
            std::vector<cos::Bytes> gone;
            for (const auto& e : xobjects.entries())
                if (const auto* ref = e.value.as_reference(); ref && removed_xobjects.contains(*ref) && !drawn.contains(e.key))
                    gone.push_back(e.key);
            for (const auto& name : gone) xobjects.remove(name);
            resources.set("XObject", cos::Object(std::move(xobjects)));
            // Own resources even when every name stays: the tree's copy loses them below.
            (void)store_page(doc, page.id, [&](cos::Dictionary& d) { d.set("Resources", cos::Object(resources)); });
        }
        for (const auto& id : parents) {
            const auto node = doc.get(id);
            const auto* d = node->as_dictionary();
            const auto* entry = d ? d->get("Resources") : nullptr;
            if (!entry) continue;
            auto resources = resolve_dictionary(doc, *entry);
            if (!resources) continue;
            auto xobjects = interp::resource_dictionary(doc, *resources, "XObject");
            if (!names_removed(xobjects)) continue;
            std::erase_if(xobjects.entries(), [&](const cos::DictEntry& e) {
                const auto* ref = e.value.as_reference();
                return ref && removed_xobjects.contains(*ref);
            });
            resources->set("XObject", cos::Object(std::move(xobjects)));
            cos::Dictionary updated = *d;
            updated.set("Resources", cos::Object(std::move(*resources)));
            doc.replace_object(id, cos::Object(std::move(updated)));
        }
    }

    // A removed image or form a page names without drawing it is kept in the file for nothing.
    Result<void> check_detached(std::span<const pagetree::Page> all) {
        if (removed_xobjects.empty()) return {};
        for (std::uint64_t index = 0; index < all.size(); ++index) {
            const auto resources = detail::page_resources(doc, all[index].dictionary);
            const auto xobjects = interp::resource_dictionary(doc, resources, "XObject");
            std::optional<std::set<cos::Bytes>> drawn;
            for (const auto& e : xobjects.entries()) {
                const auto* ref = e.value.as_reference();
                if (!ref || !removed_xobjects.contains(*ref)) continue;
                if (!drawn) {
                    auto contents = page_contents(doc, all[index].dictionary, index);
                    drawn = contents ? detail::drawn_names(contents->decoded) : std::set<cos::Bytes>{};
                }
                if (!drawn->contains(e.key)) return std::unexpected(Error::still_reachable(index + 1));
            }
        }
        return {};
    }

    // A replaced content stream still holds what was removed; any other reference to it (a damaged
    // structure element's /Pg, say) would keep it in the saved file. Pages sharing it keep it.
    void delete_replaced_streams(std::span<const pagetree::Page> all) {
        if (replaced_streams.empty()) return;
        for (const auto& page : all) {
            const auto* contents = page.dictionary.get("Contents");
            if (!contents) continue;
            if (const auto* ref = contents->as_reference()) replaced_streams.erase(*ref);
            if (const auto resolved = doc.resolve(*contents); const auto* array = resolved->as_array())
                for (const auto& entry : *array)
                    if (const auto* ref = entry.as_reference()) replaced_streams.erase(*ref);
        }
        for (const auto& id : replaced_streams) doc.delete_object(id);
    }

    // Structure /OBJR, /IRT and /Parent entries would otherwise keep removed annotations in the file.
    void delete_unlinked() {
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

std::vector<std::vector<std::uint8_t>> verification_streams(const cos::Document& document,
                                                            const PageContents& contents) {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t k = 0; k < contents.entries.size() && k < contents.decoded.size(); ++k) {
        const auto resolved = document.resolve(contents.entries[k]);
        if (const auto* d = dict_of(*resolved)) {
            const auto* mark = d->get("QWMark");
            if (mark && mark->is_name("Redaction")) continue;
        }
        out.push_back(contents.decoded[k]);
    }
    return out;
}

std::vector<std::pair<cos::ObjectId, std::string>> widget_field_names(const cos::Document& document) {
    std::vector<std::pair<cos::ObjectId, std::string>> out;
    for (const auto& field : forms::collect_fields(document))
        for (const auto& widget : field.widgets) out.emplace_back(widget.id, field.name);
    return out;
}

Result<ApplyReport> apply(cos::Document& document, std::optional<std::span<const std::uint64_t>> pages,
                          const VerificationHook& verification_hook, const IndependentCheck& check) {
    auto all = collect_marks(document);
    if (all.empty()) return std::unexpected(Error::no_marks());
    Run run{.doc = document};
    for (auto& mark : all)
        if (!pages || std::ranges::find(*pages, mark.page) != pages->end()) run.marks.push_back(std::move(mark));
    if (run.marks.empty()) return std::unexpected(Error::no_marks());
    for (const auto& mark : run.marks) run.pages.push_back(mark.page);
    std::ranges::sort(run.pages);
    run.pages.erase(std::unique(run.pages.begin(), run.pages.end()), run.pages.end());
    run.report.marks = run.marks.size();
    run.report.pages = run.pages.size();
    run.widgets = widget_field_names(document);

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
        const auto rewritten = pagetree::list_pages(document);
        run.detach_removed_xobjects(rewritten);
        run.delete_replaced_streams(rewritten);
    }
    if (auto done = run.delete_fields(); !done) return std::unexpected(done.error());
    run.delete_unlinked();
    if (check)
        if (auto checked = check(document, run.marks); !checked) return std::unexpected(checked.error());

    const auto cleared = pagetree::list_pages(document);
    for (const auto index : run.pages) {
        std::vector<RedactionMark> page_marks;
        for (const auto& mark : run.marks)
            if (mark.page == index) page_marks.push_back(mark);
        const auto overlay = overlay_content(page_marks);
        if (overlay.empty()) continue;
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(overlay.data()), overlay.size());
        if (index >= cleared.size()) return std::unexpected(Error::from_edit(edit::Error::page_missing(index)));
        if (auto added = edit::add_content_layer(document, cleared[index], "Redaction", bytes); !added)
            return std::unexpected(Error::from_edit(added.error()));
    }

    std::uint64_t still_found = 0;
    const auto applied = pagetree::list_pages(document);
    for (const auto index : run.pages) {
        if (index >= applied.size()) return std::unexpected(Error::unreadable_page(index + 1));
        const auto& page = applied[index];
        auto contents = page_contents(document, page.dictionary, index);
        if (!contents) return std::unexpected(contents.error());
        const auto streams = verification_streams(document, *contents);
        const auto resources = detail::page_resources(document, page.dictionary);
        ApplyReport scratch;
        interp::Context context{.areas = page_areas(run.marks, index), .report = scratch, .count_only = true};
        auto found = interp::interpret(document, context, streams, resources, interp::kIdentity).still_found;
        if (verification_hook) found = verification_hook(index, found);
        still_found += found;
    }
    if (still_found > 0) return std::unexpected(Error::not_verified(still_found));
    if (auto detached = run.check_detached(applied); !detached) return std::unexpected(detached.error());
    document.request_full_rewrite();
    return run.report;
}

}  // namespace qw::redact
