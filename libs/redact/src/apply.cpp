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
    const auto current = document.get(id);
    const auto* dict = current->as_dictionary();
    if (!dict) return std::unexpected(Error::from_pdf(cos::Error::not_dictionary(id)));
    cos::Dictionary updated = *dict;
    change(updated);
    document.set_object(id.number, id.generation, cos::Object(std::move(updated)));
    return {};
}

struct Run {
    cos::Document& doc;
    std::vector<RedactionMark> marks;
    std::vector<std::uint64_t> pages;
    std::vector<std::pair<cos::ObjectId, std::string>> widgets;
    std::vector<std::string> fields_to_delete;
    IdSet unlinked;  // annotations taken off pages, deleted at the end unless a page still lists them
    ApplyReport report;

    Result<void> rewrite_content(std::uint64_t index, const pagetree::Page& page, std::span<const Area> areas) {
        auto contents = page_contents(doc, page.dictionary, index);
        if (!contents) return std::unexpected(contents.error());
        cos::Dictionary resources = detail::page_resources(doc, page.dictionary);
        interp::Context context{.areas = {areas.begin(), areas.end()}, .report = report};
        auto outcome = interp::interpret(doc, context, contents->decoded, resources, interp::kIdentity);

        auto after = detail::store_rewritten_page(doc, page, *contents, std::move(resources), outcome, true);
        if (!after) return std::unexpected(after.error());
        if (!*after) return {};
        auto updated = update_structure_elements(doc, page.id, contents->decoded, **after);
        if (!updated) return std::unexpected(updated.error());
        report.structure_elements_updated += *updated;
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
                          const VerificationHook& verification_hook) {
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

    for (const auto index : run.pages) {
        const auto list = pagetree::list_pages(document);
        if (index >= list.size()) return std::unexpected(Error::unreadable_page(index + 1));
        const auto areas = page_areas(run.marks, index);
        if (auto done = run.rewrite_content(index, list[index], areas); !done) return std::unexpected(done.error());
        if (auto done = run.remove_annotations(index, list[index], areas); !done)
            return std::unexpected(done.error());
    }
    if (auto done = run.delete_fields(); !done) return std::unexpected(done.error());
    run.delete_unlinked();

    for (const auto index : run.pages) {
        std::vector<RedactionMark> page_marks;
        for (const auto& mark : run.marks)
            if (mark.page == index) page_marks.push_back(mark);
        const auto overlay = overlay_content(page_marks);
        if (overlay.empty()) continue;
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(overlay.data()), overlay.size());
        if (auto added = edit::add_content_layer(document, index, "Redaction", bytes); !added)
            return std::unexpected(Error::from_edit(added.error()));
    }

    std::uint64_t still_found = 0;
    for (const auto index : run.pages) {
        const auto list = pagetree::list_pages(document);
        if (index >= list.size()) return std::unexpected(Error::unreadable_page(index + 1));
        const auto& page = list[index];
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
    document.request_full_rewrite();
    return run.report;
}

}  // namespace qw::redact
