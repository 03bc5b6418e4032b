/*
 * Reads and sets page boxes for the pages that collect_pages lists. page_boxes resolves them page
 * by page, clips what it reads to the media box and lets missing boxes fall back to wider ones.
 * set_page_boxes takes the media boxes from that result and works in two passes: the first checks
 * the selection and prepares one change per listed page, the second writes them. A bad index,
 * rectangle or margin therefore returns an error before the document is touched.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/organize/boxes.hpp"

namespace qw::organize {
namespace {

// One page's checked outcome, held until the whole selection has passed. With `rect` set, that box
// is written; without it, `present` decides between writing `media` and dropping the key.
struct PendingChange {
    cos::ObjectId id;
    std::optional<Rect> rect;  // none for Remove
    bool present = false;      // Remove: the page has the box, own or inherited
    Rect media;
};

cos::Object rect_array(const Rect& r) { return cos::Object(cos::Array{r.x0, r.y0, r.x1, r.y1}); }

// Boxes that don't overlap come out reversed: x from 700 to 800 against 0 to 612 gives 700 to 612,
// which the size check in set_page_boxes turns away.
Rect clip(const Rect& box, const Rect& media) {
    return {std::max(box.x0, media.x0), std::max(box.y0, media.y0), std::min(box.x1, media.x1),
            std::min(box.y1, media.y1)};
}

bool all_finite(const std::array<double, 4>& v) {
    return std::ranges::all_of(v, [](double d) { return std::isfinite(d); });
}

}  // namespace

std::string_view box_key(BoxKind kind) {
    switch (kind) {
        case BoxKind::MediaBox: return "MediaBox";
        case BoxKind::CropBox: return "CropBox";
        case BoxKind::BleedBox: return "BleedBox";
        case BoxKind::TrimBox: return "TrimBox";
        case BoxKind::ArtBox: return "ArtBox";
    }
    return "MediaBox";
}

std::optional<Rect> read_box(const cos::Document& document, const cos::Object* value) {
    return pagetree::read_rect(document, value);
}

Result<std::vector<PageBoxes>> page_boxes(const cos::Document& document) {
    auto pages = collect_pages(document);
    if (!pages) return std::unexpected(pages.error());
    std::vector<PageBoxes> out;
    out.reserve(pages->size());
    for (const PageEntry& entry : *pages) {
        const cos::ObjectRef page = document.get(entry.id);
        const cos::Dictionary* own = page->dict();
        // The first entry found is the only one read: own first, then inherited.
        auto lookup = [&](std::string_view key) -> const cos::Object* {
            if (const cos::Object* v = own ? own->get(key) : nullptr) return v;
            return entry.attributes.get(key);
        };
        PageBoxes boxes;
        // The order counts from here on: crop is clipped to this media box, and the three boxes
        // after it fall back to the finished crop.
        boxes.media = read_box(document, lookup("MediaBox")).value_or(pagetree::kDefaultMediaBox);
        const auto crop = read_box(document, lookup("CropBox"));
        boxes.crop = crop ? clip(*crop, boxes.media) : boxes.media;
        // These three are not inheritable, so only the page's own entry is looked at.
        auto own_box = [&](std::string_view key) {
            const auto box = read_box(document, own ? own->get(key) : nullptr);
            return box ? clip(*box, boxes.media) : boxes.crop;
        };
        boxes.bleed = own_box("BleedBox");
        boxes.trim = own_box("TrimBox");
        boxes.art = own_box("ArtBox");
        out.push_back(boxes);
    }
    return out;
}

Result<void> set_page_boxes(cos::Document& document, const std::vector<std::size_t>& pages, BoxKind kind,
                            const BoxChange& change) {
    auto list = collect_pages(document);
    if (!list) return std::unexpected(list.error());
    for (std::size_t index : pages)
        if (index >= list->size()) return std::unexpected(Error::no_such_page(index));
    // Read once before any write, so a page listed twice gets both margin changes from the same
    // media box and they don't add up.
    auto boxes = page_boxes(document);
    if (!boxes) return std::unexpected(boxes.error());
    if (kind == BoxKind::MediaBox && change.kind == BoxChange::Kind::Remove)
        return std::unexpected(Error::invalid("the media box can't be removed"));
    const std::string_view key = box_key(kind);
    const auto& v = change.values;
    // Opposite corners may come in either order: 500 700 100 50 becomes 100 50 500 700. Only the
    // Rectangle case uses this, since margins depend on the order given.
    const Rect normalised{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};

    std::vector<PendingChange> changes;
    changes.reserve(pages.size());
    for (std::size_t index : pages) {
        const PageEntry& entry = (*list)[index];
        const Rect media = (*boxes)[index].media;
        PendingChange pending{entry.id, std::nullopt, false, media};
        switch (change.kind) {
            case BoxChange::Kind::Rectangle:
                if (!all_finite(v)) return std::unexpected(Error::invalid("the rectangle is not a number"));
                // A new media box is taken as given, while any other box is cut to the page's
                // present media box.
                pending.rect = kind == BoxKind::MediaBox ? normalised : clip(normalised, media);
                break;
            case BoxChange::Kind::Margins:
                if (!all_finite(v) || std::ranges::any_of(v, [](double d) { return d < 0; }))
                    return std::unexpected(Error::invalid("margins must be zero or more"));
                // Left, bottom, right and top, measured inwards from the media box whichever box
                // is being set: 10 20 30 40 on 0 0 612 792 gives 10 20 582 752.
                pending.rect = Rect{media.x0 + v[0], media.y0 + v[1], media.x1 - v[2], media.y1 - v[3]};
                break;
            // The attributes include inherited values. Dropping only the page's own key would let
            // an ancestor's box show through, so a present box is overwritten with the media box
            // instead.
            case BoxChange::Kind::Remove: pending.present = entry.attributes.contains_key(key); break;
        }
        // Also false for a NaN size, which finite inputs cannot give.
        if (pending.rect && !(pending.rect->width() >= 1.0 && pending.rect->height() >= 1.0))
            return std::unexpected(Error::invalid(fmt::format("page {} would be smaller than a point", index + 1)));
        changes.push_back(pending);
    }

    for (const PendingChange& pending : changes) {
        auto stored = document.update_dictionary(pending.id, [&](cos::Dictionary& dict) {
            if (pending.rect)
                dict.set(key, rect_array(*pending.rect));
            else if (pending.present)
                dict.set(key, rect_array(pending.media));
            else
                dict.remove(key);
        });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    return {};
}

}  // namespace qw::organize
