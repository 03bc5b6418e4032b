/*
 * Detects and removes stamp streams in a page's /Contents, telling them apart by the mark
 * stream_mark reads from each element. stamp_kinds reports which kinds occur, and remove_stamps
 * drops one kind from the chosen pages. Removal also takes out the wrap streams once no other
 * marked stream follows the last of them.
 */
#include <algorithm>

#include "pages.hpp"
#include "quirewell/edit/stamps.hpp"

namespace qw::edit {

std::vector<StampKind> stamp_kinds(const cos::Document& document) {
    std::vector<StampKind> kinds;
    // Records each kind once, in the order first met; an element with no mark or some other mark
    // adds nothing.
    auto note = [&](const cos::Object& item) {
        std::optional<std::string> mark = stream_mark(document, item);
        if (!mark) return;
        for (StampKind kind : {StampKind::HeaderFooter, StampKind::Watermark, StampKind::Background})
            if (*mark == stamp_name(kind) && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.push_back(kind);
    };
    for (const cos::ObjectId id : pagetree::page_ids(document).value_or(std::vector<cos::ObjectId>{})) {
        const cos::Resolved object = document.lookup(id.number);
        const cos::Dictionary* dict = object->dict();
        if (!dict) continue;
        const cos::Object* contents = dict->get("Contents");
        if (!contents) continue;
        const cos::Resolved target = document.lookup(*contents, object);
        if (const cos::Array* items = target->as_array()) {
            for (const cos::Object& item : *items) note(item);
        } else {
            note(*contents);
        }
    }
    return kinds;
}

Result<std::uint64_t> remove_stamps(cos::Document& document, std::span<const std::uint64_t> indices, StampKind kind) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    // Indices are checked before any page is changed. A repeated index is not counted twice, since
    // page_contents then reads the already shortened list.
    if (auto missing = detail::first_missing(indices, pages.size())) return std::unexpected(Error::page_missing(*missing));
    std::uint64_t total = 0;
    for (std::uint64_t index : indices) {
        const cos::ObjectId id = pages[index].id;
        std::vector<cos::Object> items = page_contents(document, id.number);
        const std::size_t before = items.size();
        std::vector<std::optional<std::string>> marks;
        std::vector<cos::Object> kept;
        for (cos::Object& item : items) {
            std::optional<std::string> mark = stream_mark(document, item);
            if (mark && *mark == stamp_name(kind)) {
                ++total;
                continue;
            }
            marks.push_back(std::move(mark));
            kept.push_back(std::move(item));
        }
        auto is_wrap = [](const std::optional<std::string>& mark) { return mark && *mark == kWrapMark; };
        auto last_wrap = std::find_if(marks.rbegin(), marks.rend(), is_wrap);
        // The reverse range covers what comes after the last wrap. With marks wrap, none, wrap and
        // a removed watermark, nothing marked follows, so both wraps go; a header kept after them
        // would hold them in place.
        if (last_wrap != marks.rend()) {
            const bool front_left = std::any_of(marks.rbegin(), last_wrap, [&](const std::optional<std::string>& mark) {
                return mark && !is_wrap(mark);
            });
            if (!front_left) {
                std::vector<cos::Object> unwrapped;
                // marks and kept were filled in step, so index i names the same element in both.
                for (std::size_t i = 0; i < kept.size(); ++i)
                    if (!is_wrap(marks[i])) unwrapped.push_back(std::move(kept[i]));
                kept = std::move(unwrapped);
            }
        }
        // Skips the write when nothing was dropped. A page that lost just wraps is still stored,
        // though total counts stamps alone.
        if (kept.size() == before) continue;
        auto stored =
            document.update_dictionary(id, [&](cos::Dictionary& d) { d.set("Contents", cos::Object(std::move(kept))); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    return total;
}

}  // namespace qw::edit
