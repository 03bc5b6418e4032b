#include <algorithm>

#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/outline.hpp"

namespace qw::organize {
namespace {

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

// Appends the page's annotations of the subtype that /Annots lists by reference.
void annotations_of(const cos::Document& document, cos::ObjectId page_id, cos::BytesView subtype,
                    std::vector<cos::ObjectId>& out) {
    const cos::ObjectRef page = document.get(page_id);
    if (!page->dict()) return;
    const cos::ObjectRef annots = resolved_entry(document, *page->dict(), "Annots");
    const cos::Array* array = annots ? annots->as_array() : nullptr;
    if (!array) return;
    for (const cos::Object& element : *array) {
        const cos::ObjectId* ref = element.as_reference();
        if (!ref) continue;
        const cos::ObjectRef annot = document.get(*ref);
        const cos::Object* type = annot->dict() ? annot->dict()->get("Subtype") : nullptr;
        if (type && type->is_name(subtype)) out.push_back(*ref);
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
    if (const cos::Dictionary* direct = form->as_dictionary()) {
        const cos::ObjectRef fields = resolved_entry(document, *direct, "Fields");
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

}  // namespace

Result<void> detach_widget_fields(cos::Document& document, const std::vector<cos::ObjectId>& removed) {
    std::vector<cos::ObjectId> work;
    for (cos::ObjectId page : removed) annotations_of(document, page, "Widget", work);
    // A parent is pushed only when its Kids array still listed the item, so each push shrinks
    // some array and the loop ends.
    while (!work.empty()) {
        const cos::ObjectId item = work.back();
        work.pop_back();
        const cos::ObjectRef object = document.get(item);
        const cos::Dictionary* dict = object->dict();
        const std::optional<cos::ObjectId> parent = dict ? dict->get_reference("Parent") : std::nullopt;
        if (!parent) {
            if (auto r = remove_from_fields(document, item); !r) return r;
            continue;
        }
        const cos::ObjectId parent_id = *parent;
        const cos::ObjectRef parent_object = document.get(parent_id);
        if (!parent_object->dict()) continue;
        const cos::ObjectRef kids = resolved_entry(document, *parent_object->dict(), "Kids");
        auto rest = without_reference(kids.get(), item);
        if (!rest) continue;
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
        VisitedIds visited;
        std::vector<cos::ObjectId> stack{*root};
        while (!stack.empty()) {
            const cos::ObjectId id = stack.back();
            stack.pop_back();
            for (cos::ObjectId child : outline_children(document, id.number, visited)) {
                stack.push_back(child);
                targets.push_back(child);
            }
        }
    }
    for (const PageEntry& entry : remaining) annotations_of(document, entry.id, "Link", targets);

    std::vector<std::pair<cos::ObjectId, const char*>> fixes;
    for (cos::ObjectId id : targets) {
        const cos::ObjectRef target = document.get(id);
        const cos::Dictionary* dict = target->dict();
        if (!dict) continue;
        if (const cos::ObjectRef dest = resolved_entry(document, *dict, "Dest"); dest && is_removed(removed, *dest))
            fixes.emplace_back(id, "Dest");
        const cos::ObjectRef action = resolved_entry(document, *dict, "A");
        const cos::Dictionary* action_dict = action ? action->dict() : nullptr;
        const cos::Object* s = action_dict ? action_dict->get("S") : nullptr;
        if (s && s->is_name("GoTo")) {
            const cos::ObjectRef d = resolved_entry(document, *action_dict, "D");
            if (d && is_removed(removed, *d)) fixes.emplace_back(id, "A");
        }
    }
    for (const auto& [id, key] : fixes) {
        auto stored = document.update_dictionary(id, [&](cos::Dictionary& d) { d.remove(key); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    return {};
}

}  // namespace qw::organize
