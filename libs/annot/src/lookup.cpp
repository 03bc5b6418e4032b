/*
 * Turns a page index and a comment index into object ids, and reads an annotation's flags. A
 * lookup runs from the page tree to the page dictionary to its Annots array, and stops with an
 * error as soon as an index has no match. Locating a comment can change the document: an entry
 * written directly in the array is first made an object of its own, so that the caller gets an id
 * either way.
 */
#include <cmath>
#include <limits>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/resolve.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::annot {

Result<std::vector<cos::ObjectId>> page_object_ids(const cos::Document& document) {
    auto ids = pagetree::page_ids(document);
    if (!ids) return std::unexpected(Error::no_page_tree());
    return std::move(*ids);
}

cos::Resolved page_annots(const cos::Document& document, const cos::Dictionary& page) {
    return document.lookup(page.get("Annots"));
}

// An Annots entry that isn't an array gives an empty list rather than an error, so page_entries
// then reports any index on that page as a missing comment.
std::vector<cos::Object> page_annotations(const cos::Document& document, std::uint32_t page) {
    const cos::ObjectRef object = document.get(page);
    const cos::Dictionary* dict = object->dict();
    if (!dict) return {};
    const cos::Resolved annots = page_annots(document, *dict);
    if (const cos::Array* array = annots->as_array()) return *array;
    return {};
}

Result<PageEntries> page_entries(const cos::Document& document, std::size_t page, std::size_t index) {
    auto pages = page_object_ids(document);
    if (!pages) return std::unexpected(pages.error());
    if (page >= pages->size()) return std::unexpected(Error::page_not_found(page));
    const cos::ObjectId page_id = (*pages)[page];
    std::vector<cos::Object> items = page_annotations(document, page_id.number);
    if (index >= items.size()) return std::unexpected(Error::no_such_comment(page, index));
    return PageEntries{page_id, std::move(items)};
}

Result<Location> locate_comment(cos::Document& document, std::size_t page, std::size_t index) {
    auto entries = page_entries(document, page, index);
    if (!entries) return std::unexpected(entries.error());
    const cos::ObjectId page_id = entries->page;
    std::vector<cos::Object>& items = entries->items;
    cos::Object& item = items[index];
    if (item.is_dictionary()) {
        // The array is stored again with a reference in place of the dictionary. Without that step
        // the page would keep its direct entry, and edits made through the new id would not reach
        // it.
        const cos::ObjectId id = document.add_object(item);
        item = cos::Object(id);
        if (auto stored = set_page_annots(document, page_id, std::move(items)); !stored)
            return std::unexpected(stored.error());
        return Location{page_id, id};
    }
    // A reference that doesn't lead to a dictionary counts as a missing comment.
    if (const cos::ObjectId* ref = item.as_reference(); ref && document.get(ref->number)->dict())
        return Location{page_id, *ref};
    return std::unexpected(Error::no_such_comment(page, index));
}

std::int64_t annotation_flags(const cos::Document& document, std::uint32_t annotation) {
    const cos::ObjectRef object = document.get(annotation);
    const cos::Dictionary* dict = object->dict();
    if (!dict) return 0;
    const cos::Object* flags = dict->get("F");
    if (!flags) return 0;
    cos::ObjectRef holder;
    const cos::Object& value = cos::resolved(document, *flags, holder);
    if (const std::int64_t* i = value.as_integer()) return *i;
    // Converting a double that is out of range for the integer type is undefined, so NaN gives 0
    // and large values stop at the limits. Within range the fraction is dropped: 4.9 gives 4 and
    // -4.9 gives -4.
    if (const double* d = value.as_real()) {
        if (std::isnan(*d)) return 0;
        constexpr double kLimit = 9223372036854775808.0;  // 2^63
        if (*d >= kLimit) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -kLimit) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

}  // namespace qw::annot
