/*
 * Changes the pages of a document: rotating, moving, duplicating, inserting, deleting and
 * replacing them. The operations check the selected indices against the collected page list before
 * changing anything. Moving, deleting and inserting a blank page edit that list and hand it to
 * write_page_tree, while duplicating and replacing bring pages in through insert_pages. Replacing
 * also relies on delete_pages to remove its temporary pages. A failing step ends the operation and
 * its error is returned.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "quirewell/organize/import.hpp"
#include "quirewell/organize/operations.hpp"

namespace qw::organize {
namespace {

// Entries a replaced page takes from its source page, in this order.
constexpr std::array<std::string_view, 8> kReplacedKeys{"Contents", "Resources", "MediaBox", "CropBox",
                                                        "BleedBox", "TrimBox",   "ArtBox",   "Rotate"};

// Returns the page list once each index is found to be in range. The selection may be unsorted and
// hold duplicates.
Result<std::vector<PageEntry>> validated(const cos::Document& document, const Selection& pages) {
    auto list = collect_pages(document);
    if (!list) return std::unexpected(list.error());
    for (std::size_t index : pages)
        if (index >= list->size()) return std::unexpected(Error::no_such_page(index));
    return list;
}

Selection sorted_unique(Selection pages) {
    std::ranges::sort(pages);
    const auto dup = std::ranges::unique(pages);
    pages.erase(dup.begin(), dup.end());
    return pages;
}

}  // namespace

Result<void> rotate_pages(cos::Document& document, const Selection& pages, std::int64_t angle) {
    auto list = validated(document, pages);
    if (!list) return std::unexpected(list.error());
    // Integer division drops what is short of a quarter turn: 135 becomes 90 and -100 becomes -90.
    const std::int64_t step = angle / 90 * 90;
    for (std::size_t index : pages) {
        const PageEntry& entry = (*list)[index];
        std::optional<std::int64_t> current;
        const cos::ObjectRef object = document.get(entry.id);
        if (const cos::Dictionary* own = object->dict())
            if (const cos::Object* r = own->get("Rotate")) current = cos::integer_value(*r);
        // The page's own integer /Rotate wins; without one the inherited value counts, and failing
        // that 0.
        if (!current) {
            const cos::Object* inherited = entry.attributes.get("Rotate");
            current = inherited ? cos::integer_value(*inherited).value_or(0) : 0;
        }
        // Each term reduced first, so a hostile /Rotate or angle cannot overflow the sum.
        std::int64_t turned = (*current % 360 + step % 360) % 360;
        // The remainder keeps the sign of the sum, so a turn of -90 from 0 is stored as 270.
        if (turned < 0) turned += 360;
        auto stored = document.update_dictionary(entry.id, [&](cos::Dictionary& d) { d.set("Rotate", cos::Object(turned)); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    return {};
}

// Moves the selected pages as one block, in document order whatever the order of the selection.
// The target counts only the pages that stay: moving 1 and 3 of five pages to target 2 gives 0, 2,
// 1, 3, 4. A target past the end appends the block.
Result<void> move_pages(cos::Document& document, const Selection& pages, std::size_t target) {
    auto list = validated(document, pages);
    if (!list) return std::unexpected(list.error());
    const Selection moved = sorted_unique(pages);
    std::vector<PageEntry> block, rest;
    for (std::size_t i = 0; i < list->size(); ++i)
        (std::ranges::binary_search(moved, i) ? block : rest).push_back(std::move((*list)[i]));
    const std::size_t at = std::min(target, rest.size());
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(block.begin()),
                std::make_move_iterator(block.end()));
    return write_page_tree(document, rest);
}

Result<void> duplicate_pages(cos::Document& document, const Selection& pages,
                             std::vector<std::string>* removed_signatures) {
    auto list = collect_pages(document);
    if (!list) return std::unexpected(list.error());
    // An empty selection has to return here, since max_element below would give an end iterator to
    // dereference.
    if (pages.empty()) return {};
    for (std::size_t index : pages)
        if (index >= list->size()) return std::unexpected(Error::no_such_page(index));
    const std::size_t highest = *std::ranges::max_element(pages);
    // The pages are read from a snapshot, because insert_pages changes the document while it
    // copies. The copies go in together after the highest selected page: for 4 and 1, copies of 1
    // and 4 land at 5 and 6.
    const cos::Document copy = document.clone();
    auto inserted = insert_pages(document, copy, sorted_unique(pages), highest + 1, removed_signatures);
    if (!inserted) return std::unexpected(inserted.error());
    return {};
}

Result<cos::ObjectId> insert_blank_page(cos::Document& document, std::size_t position, double width, double height) {
    // Written as numbers they would become 0; zero and negative sizes are kept as given.
    if (!std::isfinite(width) || !std::isfinite(height))
        return std::unexpected(Error::invalid("the rectangle is not a number"));
    auto list = collect_pages(document);
    if (!list) return std::unexpected(list.error());
    const auto root = pages_root(document);
    if (!root) return std::unexpected(root.error());
    const cos::ObjectId id{document.add_dictionary(cos::Dictionary{
                               {"Type", cos::Object::name("Page")},
                               {"Parent", cos::Object(*root)},
                               {"MediaBox", cos::Object(cos::Array{0, 0, width, height})},
                               {"Resources", cos::Object(cos::Dictionary{})}}),
                           0};
    const std::size_t at = std::min(position, list->size());
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), PageEntry{id, {}});
    if (auto r = write_page_tree(document, *list); !r) return std::unexpected(r.error());
    return id;
}

Result<void> delete_pages(cos::Document& document, const Selection& pages) {
    auto list = validated(document, pages);
    if (!list) return std::unexpected(list.error());
    const Selection selected = sorted_unique(pages);
    std::vector<PageEntry> kept;
    for (std::size_t i = 0; i < list->size(); ++i)
        if (!std::ranges::binary_search(selected, i)) kept.push_back((*list)[i]);
    // Deleting every page is refused before the document is touched.
    if (kept.empty()) return std::unexpected(Error::last_page());
    if (auto r = write_page_tree(document, kept); !r) return r;

    // Seeded with the kept pages, so a page object that is listed twice survives while one of its
    // places remains. The insert below also keeps an id from entering the removed list twice.
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> gone;
    for (const PageEntry& entry : kept) gone.insert(entry.id);
    std::vector<cos::ObjectId> removed;
    for (const PageEntry& entry : *list)
        if (gone.insert(entry.id).second) removed.push_back(entry.id);
    // The page objects are deleted last, so they still exist while fields, destinations and other
    // references to them are cleaned up.
    if (auto r = detach_widget_fields(document, removed); !r) return r;
    if (auto r = fix_destinations(document, removed, kept); !r) return r;
    if (auto r = drop_page_references(document, removed); !r) return r;
    for (cos::ObjectId id : removed) document.delete_object(id);
    return {};
}

// Pairs the two selections by position and overwrites the entries in kReplacedKeys on each target
// page. The target keeps its object id, so references to it still hold, and its other entries,
// such as /Annots, stay. The source pages are first imported at the end of the document, which
// leaves the target indices unchanged, and are deleted once their entries are copied.
Result<void> replace_pages(cos::Document& document, const Selection& pages, const cos::Document& source,
                           const Selection& source_pages) {
    auto list = validated(document, pages);
    if (!list) return std::unexpected(list.error());
    const std::size_t n = list->size();
    if (pages.empty() || source_pages.size() != pages.size())
        return std::unexpected(Error::message(fmt::format("{} pages can't replace {}", source_pages.size(), pages.size())));
    auto inserted = insert_pages(document, source, source_pages, n);
    if (!inserted) return std::unexpected(inserted.error());
    auto now = collect_pages(document);
    if (!now) return std::unexpected(now.error());

    const std::size_t count = std::min(inserted->size(), pages.size());
    for (std::size_t p = 0; p < count; ++p) {
        const cos::ObjectId fresh = (*inserted)[p];
        const auto entry = std::ranges::find(*now, fresh, &PageEntry::id);
        const cos::Dictionary no_attributes;
        const cos::Dictionary& inherited = entry != now->end() ? entry->attributes : no_attributes;
        const cos::ObjectRef fresh_object = document.get(fresh);
        const cos::Dictionary own = fresh_object->dict() ? *fresh_object->dict() : cos::Dictionary{};
        const cos::ObjectId target_id = (*now)[pages[p]].id;
        auto stored = document.update_dictionary(target_id, [&](cos::Dictionary& target) {
            for (std::string_view key : kReplacedKeys) {
                // The imported page's own entry comes before the inherited one. When neither
                // exists the target's is removed, so that an old /CropBox, say, can't clip the new
                // content.
                const cos::Object* value = own.get(key);
                if (!value) value = inherited.get(key);
                if (value)
                    target.set(key, value->clone());
                else
                    target.remove(key);
            }
        });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    // The imported pages sit directly after the original n: with n of 10 and three pages they are
    // 10, 11 and 12.
    Selection appended(inserted->size());
    for (std::size_t i = 0; i < appended.size(); ++i) appended[i] = n + i;
    return delete_pages(document, appended);
}

}  // namespace qw::organize
