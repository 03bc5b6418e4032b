/*
 * Lists the pages of a document and works out the box, rotation and size each is displayed with.
 * The listing functions all run one walk, cos::walk_page_tree, and differ in how they fetch
 * objects and in what they keep per page: a full copy, shared handles or just the id. The geometry
 * half reads boxes leniently through read_page_box, and visible_box turns them into one usable
 * rectangle. page_geometry and page_size both combine that rectangle with rotation, so they have
 * to stay in step.
 */
#include "quirewell/pagetree/pagetree.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

namespace qw::pagetree {
namespace {

// Hands each page the walk lists to `emit`.
template <class Emit>
class PageEmitter : public cos::PageTreeVisitor {
public:
    explicit PageEmitter(const Emit& emit) : emit_(emit) {}
    void page(cos::ObjectId id, cos::ObjectId, cos::ObjectRef object, std::shared_ptr<const InheritedAttributes> inherited) override {
        emit_(id, std::move(object), std::move(inherited));
    }

private:
    // Held by reference, so the callable must outlive the emitter; walk_pages ensures this by
    // creating the emitter and finishing the walk within one call.
    const Emit& emit_;
};

template <class Fetch, class Emit>
void walk_pages(const cos::Document& document, const Fetch& fetch, const Emit& emit) {
    PageEmitter<Emit> emitter(emit);
    cos::walk_page_tree(document, fetch, emitter);
}

template <class Fetch>
std::vector<Page> page_copies(const cos::Document& document, const Fetch& fetch) {
    std::vector<Page> pages;
    walk_pages(document, fetch,
               [&](cos::ObjectId id, cos::ObjectRef object, std::shared_ptr<const InheritedAttributes> inherited) {
                   // The node is a temporary: page() copies the dictionary out of it, so the
                   // result does not depend on the fetched object afterwards.
                   pages.push_back(PageNode{id, std::move(object), std::move(inherited)}.page());
               });
    return pages;
}

}  // namespace

// The page's own entry wins, and an inherited one is looked up by position, because the attributes
// are stored in the order of cos::kInheritedKeys. The result points into the node's object or its
// shared attributes and is no copy. It is null for a key found in neither place.
const cos::Object* PageNode::get(std::string_view key) const {
    if (const cos::Object* value = own().get(key)) return value;
    for (std::size_t i = 0; i < cos::kInheritedKeys.size(); ++i)
        if (cos::kInheritedKeys[i] == key) return (*inherited)[i].value.get();
    return nullptr;
}

// Inherited values fill only the gaps: a page with its own /Rotate keeps it even if an ancestor
// has another. They are cloned because the attributes are held through a shared pointer to const
// and the returned page needs values of its own.
Page PageNode::page() const {
    Page page{own(), id};
    for (std::size_t i = 0; i < cos::kInheritedKeys.size(); ++i)
        if ((*inherited)[i].value && !page.dictionary.contains_key(cos::kInheritedKeys[i]))
            page.dictionary.set(cos::kInheritedKeys[i], (*inherited)[i].value->clone());
    return page;
}

std::vector<Page> list_pages(const cos::Document& document) {
    return page_copies(document, [&](cos::ObjectId id) { return document.get(id); });
}

namespace {

// `keys` and the entries the walk reads.
std::vector<std::string_view> walked_keys(std::span<const std::string_view> keys) {
    std::vector<std::string_view> node_keys(keys.begin(), keys.end());
    for (std::string_view walked : {"Type", "Kids", "Count"})
        if (std::ranges::find(node_keys, walked) == node_keys.end()) node_keys.push_back(walked);
    return node_keys;
}

}  // namespace

std::vector<Page> list_pages(const cos::Document& document, std::span<const std::string_view> keys) {
    const std::vector<std::string_view> node_keys = walked_keys(keys);
    return page_copies(document, [&](cos::ObjectId id) { return document.get_keys(id.number, node_keys); });
}

std::vector<PageNode> list_page_nodes(const cos::Document& document, std::span<const std::string_view> keys) {
    const std::vector<std::string_view> node_keys = walked_keys(keys);
    // The lambda converts to std::function, which selects the overload taking a fetch function.
    // Capturing node_keys by reference works because the whole walk runs before this call returns.
    return list_page_nodes(document, [&](cos::ObjectId id) { return document.get_keys(id.number, node_keys); });
}

std::vector<Page> list_pages(const cos::Document& document, const std::function<cos::ObjectRef(cos::ObjectId)>& fetch) {
    return page_copies(document, fetch);
}

std::vector<PageNode> list_page_nodes(const cos::Document& document,
                                      const std::function<cos::ObjectRef(cos::ObjectId)>& fetch) {
    std::vector<PageNode> pages;
    walk_pages(document, fetch,
               [&](cos::ObjectId id, cos::ObjectRef object, std::shared_ptr<const InheritedAttributes> inherited) {
                   // Only the handles are moved into the list; no dictionary is copied.
                   pages.push_back(PageNode{id, std::move(object), std::move(inherited)});
               });
    return pages;
}

// No value means there is no tree to walk: no root reference, a root that is no dictionary, or a
// /Pages that is not a reference. An empty list means the walk ran and found no pages.
std::optional<std::vector<cos::ObjectId>> page_ids(const cos::Document& document) {
    auto root_id = document.root_ref();
    if (!root_id) return std::nullopt;
    // The handle is kept in a variable because catalog points into the object it holds.
    cos::ObjectRef root = document.get(*root_id);
    const cos::Dictionary* catalog = root->dict();
    if (!catalog || !catalog->get_reference("Pages")) return std::nullopt;

    std::vector<cos::ObjectId> ids;
    walk_pages(document, [&](cos::ObjectId id) { return document.get(id); },
               [&](cos::ObjectId id, cos::ObjectRef, std::shared_ptr<const InheritedAttributes>) { ids.push_back(id); });
    return ids;
}

std::optional<Rect> read_rect(const cos::Document& document, const cos::Object* value) {
    if (!value) return std::nullopt;
    const cos::Resolved holder = document.lookup(*value);
    const cos::Array* array = holder->as_array();
    if (!array) return std::nullopt;
    std::vector<double> numbers;
    // Elements that are not numbers are skipped and do not count, so [0 /X 0 612 792] still yields
    // a rectangle. A fifth number rejects the array at once, without reading the rest. This
    // differs from read_page_box, where each element keeps its position.
    for (const cos::Object& element : *array) {
        if (auto n = document.lookup(element)->number()) {
            numbers.push_back(*n);
            if (numbers.size() > 4) return std::nullopt;
        }
    }
    if (numbers.size() != 4 || !std::ranges::all_of(numbers, [](double n) { return std::isfinite(n); }))
        return std::nullopt;
    // Opposite corners may come in either order: [300 400 50 50] becomes 50 50 300 400.
    return Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
                std::max(numbers[0], numbers[2]), std::max(numbers[1], numbers[3])};
}

std::optional<Rect> read_page_box(const cos::Document& document, const cos::Object* value) {
    if (!value) return std::nullopt;
    const cos::Resolved holder = document.lookup(*value);
    const cos::Array* array = holder->as_array();
    if (!array) return std::nullopt;
    // The zeros stand in for whatever is missing or unusable. [50 Tr 300 400] reads as 50 0 300
    // 400, and [0 0 Tr 300 400] as 0 0 0 300, a box without width, since the fifth element is
    // never looked at.
    std::array<double, 4> n{};
    for (std::size_t i = 0; i < n.size() && i < array->size(); ++i) {
        const auto number = document.lookup((*array)[i])->number();
        if (number && std::isfinite(*number)) n[i] = *number;
    }
    return Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

Rect visible_box(const cos::Dictionary& page, const cos::Document& document) {
    Rect box = read_page_box(document, page.get("MediaBox")).value_or(kDefaultMediaBox);
    if (auto crop = read_page_box(document, page.get("CropBox"))) {
        // The crop box can only shrink the media box: 50 50 700 900 within 0 0 612 792 gives 50 50
        // 612 792. Boxes that merely touch or lie apart have no area in common, and the crop box
        // is then ignored.
        Rect both{std::max(box.x0, crop->x0), std::max(box.y0, crop->y0), std::min(box.x1, crop->x1),
                  std::min(box.y1, crop->y1)};
        if (both.x1 > both.x0 && both.y1 > both.y0) box = both;
    }
    // Tested after clipping, so a thin sliver left by the crop box is replaced as well as a
    // degenerate media box.
    if (box.width() <= kTinyPageSide || box.height() <= kTinyPageSide)
        box = {box.x0, box.y0, box.x0 + kA4Width, box.y0 + kA4Height};
    return box;
}

Rect shown_box(const cos::Dictionary& page, const cos::Document& document) {
    // The media box is tested first, so without one the crop box has no effect. For /MediaBox 7
    // with /CropBox [50 50 300 400] this gives A4 from 0 0, while visible_box would give 50 50 300
    // 400.
    if (!read_page_box(document, page.get("MediaBox"))) return {0, 0, kA4Width, kA4Height};
    return visible_box(page, document);
}

int rotation(const cos::Dictionary& page, const cos::Document& document) {
    const cos::Object* value = page.get("Rotate");
    if (!value) return 0;
    std::int64_t r = cos::integer_value(*document.lookup(*value)).value_or(0);
    r %= 360;
    // The remainder keeps the sign of a negative angle, so -90 is lifted to 270 here. Rounding
    // down to a quarter turn comes afterwards and therefore yields only 0, 90, 180 or 270: 135
    // becomes 90, and -45 becomes 315 and then 270.
    if (r < 0) r += 360;
    return static_cast<int>(r - r % 90);
}

std::string roman_lower(std::uint64_t n) {
    if (n > kMaxRomanLabel) return std::to_string(n);
    // The values must stay in descending order, because each is subtracted as often as it fits
    // before the next is tried. The pairs such as cm and iv make the subtractive forms fall out by
    // themselves: 1994 gives m, cm, xc, iv. Zero matches no row and leaves the string empty.
    static constexpr std::pair<std::uint64_t, const char*> kTable[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"},
    };
    std::string out;
    for (const auto& [value, text] : kTable) {
        while (n >= value) {
            out += text;
            n -= value;
        }
    }
    return out;
}

// Maps the displayed lower left corner to the page corner that the rotation brings there. For 90
// and a box of 0 0 612 792, x = 612 - v and y = u, so (0, 0) maps to (612, 0) and (792, 612) to
// (0, 792). The default branch is the unrotated page.
PageGeometry page_geometry(const cos::Dictionary& page, const cos::Document& document) {
    const Rect box = visible_box(page, document);
    switch (rotation(page, document)) {
        case 90: return {0, 1, -1, 0, box.x1, box.y0};
        case 180: return {-1, 0, 0, -1, box.x1, box.y1};
        case 270: return {0, -1, 1, 0, box.x0, box.y1};
        default: return {1, 0, 0, 1, box.x0, box.y0};
    }
}

// Gives the ranges of u and v that page_geometry maps onto the box: a box 250 wide and 350 high,
// turned by 90, yields 350 by 250.
std::pair<double, double> page_size(const cos::Dictionary& page, const cos::Document& document) {
    const Rect box = visible_box(page, document);
    const int r = rotation(page, document);
    if (r == 90 || r == 270) return {box.height(), box.width()};
    return {box.width(), box.height()};
}

}  // namespace qw::pagetree
