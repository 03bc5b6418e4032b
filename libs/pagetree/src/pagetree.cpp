#include "quirewell/pagetree/pagetree.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "quirewell/cos/object_set.hpp"

namespace qw::pagetree {
namespace {

// Inheritable attributes in the order they are appended to a page.
constexpr std::array<std::string_view, 4> kInherited{"Resources", "MediaBox", "CropBox", "Rotate"};
static_assert(std::tuple_size_v<InheritedAttributes> == kInherited.size());

struct WorkItem {
    cos::ObjectId id;
    std::shared_ptr<const InheritedAttributes> inherited;  // shared by siblings; copied only when a node adds to it
    cos::ObjectId parent;                                   // the node whose /Kids named it
    // Set on the item that closes an inner node once its kids are done: pages listed before it.
    std::optional<std::size_t> closes_after;
    std::int64_t stated_count = 0;
};

constexpr std::size_t kMaxTreeWarnings = 16;  // damage lines one walk adds to the document's warnings

// What a walk found wrong, told to the document once per distinct line.
class TreeDamage {
public:
    explicit TreeDamage(const cos::Document& document) : document_(document) {}
    ~TreeDamage() {
        if (dropped_ > 0)
            note(fmt::format("the page tree has {} more loops or miscounts like those above", dropped_), true);
    }
    void reached_again(cos::ObjectId id, cos::ObjectId from) {
        note(fmt::format("page tree loop: object {} is reached again from object {}; that branch was skipped",
                         cos::to_string(id), cos::to_string(from)));
    }
    void miscounted(cos::ObjectId id, std::int64_t stated, std::size_t found) {
        note(fmt::format("page tree node {} gives /Count {} but holds {} pages; the pages found are used",
                         cos::to_string(id), stated, found));
    }

private:
    void note(std::string line, bool last = false) {
        if (!last && noted_ >= kMaxTreeWarnings) {
            ++dropped_;
            return;
        }
        ++noted_;
        try {
            document_.note_damage(std::move(line));
        } catch (...) {
        }
    }
    const cos::Document& document_;
    std::size_t noted_ = 0;
    std::size_t dropped_ = 0;
};

// The one walk of the page tree: depth first, kids in order, each (number, generation) taken once.
// A kid met again (a loop, or a page named twice) is skipped and the walk goes on with its
// siblings; an inner node whose /Count differs from the pages found below it is noted. Nothing
// recurses, so depth costs only memory. Each page goes to `emit` with the object it was read as
// and the attributes it inherits.
template <class Fetch, class Emit>
void walk_pages(const cos::Document& document, const Fetch& fetch, const Emit& emit) {
    auto root_id = document.root_ref();
    if (!root_id) return;
    cos::ObjectRef root = document.get(*root_id);
    const cos::Dictionary* catalog = root->dict();
    if (!catalog) return;
    auto pages_id = catalog->get_reference("Pages");
    if (!pages_id) return;

    TreeDamage damage(document);
    std::vector<WorkItem> stack;
    stack.push_back({*pages_id, std::make_shared<const InheritedAttributes>(), *root_id, std::nullopt, 0});
    cos::ObjectIdSet visited;
    std::size_t examined = 0;
    std::size_t listed = 0;
    while (!stack.empty()) {
        WorkItem item = std::move(stack.back());
        stack.pop_back();
        if (item.closes_after) {
            const std::size_t found = listed - *item.closes_after;
            if (item.stated_count < 0 || static_cast<std::uint64_t>(item.stated_count) != found)
                damage.miscounted(item.id, item.stated_count, found);
            continue;
        }
        if (!visited.insert(item.id)) {
            damage.reached_again(item.id, item.parent);
            continue;
        }
        if (visited.size() > kMaxTreeNodes) continue;
        cos::ObjectRef node = fetch(item.id);
        const cos::Dictionary* dict = node->dict();
        if (!dict) continue;

        const cos::Object* type = dict->get("Type");
        const bool is_pages = type && type->is_name("Pages");
        const bool is_page = type && type->is_name("Page");
        const cos::Object* kids = dict->get("Kids");
        if (!is_pages && !(kids && !is_page)) {
            ++listed;
            emit(item.id, std::move(node), std::move(item.inherited));
            continue;
        }
        if (const cos::Object* count = dict->get("Count"))
            if (const std::int64_t* stated = count->as_integer())
                stack.push_back({item.id, nullptr, item.parent, listed, *stated});
        if (!kids) continue;
        const cos::Resolved holder = document.lookup(*kids);
        const cos::Array* array = holder->as_array();
        if (!array) continue;

        // What this node sets is shared with its kids; the values stay inside the node's object.
        std::shared_ptr<const InheritedAttributes> attributes = std::move(item.inherited);
        std::shared_ptr<InheritedAttributes> changed;
        for (std::size_t i = 0; i < kInherited.size(); ++i) {
            const cos::Object* value = dict->get(kInherited[i]);
            if (!value) continue;
            if (!changed) changed = std::make_shared<InheritedAttributes>(*attributes);
            (*changed)[i] = std::shared_ptr<const cos::Object>(node, value);
        }
        if (changed) attributes = std::move(changed);

        for (auto it = array->rbegin(); it != array->rend() && examined < kMaxKidReferences; ++it, ++examined) {
            const cos::ObjectId* kid = it->as_reference();
            if (!kid) continue;
            // A kid already visited would be dropped when taken, so it is not queued.
            if (visited.contains(*kid)) damage.reached_again(*kid, item.id);
            else stack.push_back({*kid, attributes, item.id, std::nullopt, 0});
        }
    }
}

template <class Fetch>
std::vector<Page> page_copies(const cos::Document& document, const Fetch& fetch) {
    std::vector<Page> pages;
    walk_pages(document, fetch,
               [&](cos::ObjectId id, cos::ObjectRef object, std::shared_ptr<const InheritedAttributes> inherited) {
                   pages.push_back(PageNode{id, std::move(object), std::move(inherited)}.page());
               });
    return pages;
}

}  // namespace

const cos::Object* PageNode::get(std::string_view key) const {
    if (const cos::Object* value = own().get(key)) return value;
    for (std::size_t i = 0; i < kInherited.size(); ++i)
        if (kInherited[i] == key) return (*inherited)[i].get();
    return nullptr;
}

Page PageNode::page() const {
    Page page{own(), id};
    for (std::size_t i = 0; i < kInherited.size(); ++i)
        if ((*inherited)[i] && !page.dictionary.contains_key(kInherited[i]))
            page.dictionary.set(kInherited[i], (*inherited)[i]->clone());
    return page;
}

std::vector<Page> list_pages(const cos::Document& document) {
    return page_copies(document, [&](cos::ObjectId id) { return document.get(id); });
}

std::vector<Page> list_pages(const cos::Document& document, std::span<const std::string_view> keys) {
    std::vector<std::string_view> node_keys(keys.begin(), keys.end());
    for (std::string_view walked : {"Type", "Kids", "Count"})
        if (std::ranges::find(node_keys, walked) == node_keys.end()) node_keys.push_back(walked);
    return page_copies(document, [&](cos::ObjectId id) { return document.get_keys(id.number, node_keys); });
}

std::vector<Page> list_pages(const cos::Document& document, const std::function<cos::ObjectRef(cos::ObjectId)>& fetch) {
    return page_copies(document, fetch);
}

std::vector<PageNode> list_page_nodes(const cos::Document& document,
                                      const std::function<cos::ObjectRef(cos::ObjectId)>& fetch) {
    std::vector<PageNode> pages;
    walk_pages(document, fetch,
               [&](cos::ObjectId id, cos::ObjectRef object, std::shared_ptr<const InheritedAttributes> inherited) {
                   pages.push_back(PageNode{id, std::move(object), std::move(inherited)});
               });
    return pages;
}

std::optional<std::vector<cos::ObjectId>> page_ids(const cos::Document& document) {
    auto root_id = document.root_ref();
    if (!root_id) return std::nullopt;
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
    for (const cos::Object& element : *array) {
        if (auto n = document.lookup(element)->number()) {
            numbers.push_back(*n);
            if (numbers.size() > 4) return std::nullopt;
        }
    }
    if (numbers.size() != 4 || !std::ranges::all_of(numbers, [](double n) { return std::isfinite(n); }))
        return std::nullopt;
    return Rect{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]),
                std::max(numbers[0], numbers[2]), std::max(numbers[1], numbers[3])};
}

Rect visible_box(const cos::Dictionary& page, const cos::Document& document) {
    Rect media = read_rect(document, page.get("MediaBox")).value_or(kDefaultMediaBox);
    if (auto crop = read_rect(document, page.get("CropBox"))) {
        Rect both{std::max(media.x0, crop->x0), std::max(media.y0, crop->y0), std::min(media.x1, crop->x1),
                  std::min(media.y1, crop->y1)};
        if (both.x1 > both.x0 && both.y1 > both.y0) return both;
    }
    return media;
}

int rotation(const cos::Dictionary& page, const cos::Document& document) {
    const cos::Object* value = page.get("Rotate");
    if (!value) return 0;
    std::int64_t r = cos::integer_value(*document.lookup(*value)).value_or(0);
    r %= 360;
    if (r < 0) r += 360;
    return static_cast<int>(r - r % 90);
}

std::string roman_lower(std::uint64_t n) {
    if (n > kMaxRomanLabel) return std::to_string(n);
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

PageGeometry page_geometry(const cos::Dictionary& page, const cos::Document& document) {
    const Rect box = visible_box(page, document);
    switch (rotation(page, document)) {
        case 90: return {0, 1, -1, 0, box.x1, box.y0};
        case 180: return {-1, 0, 0, -1, box.x1, box.y1};
        case 270: return {0, -1, 1, 0, box.x0, box.y1};
        default: return {1, 0, 0, 1, box.x0, box.y0};
    }
}

std::pair<double, double> page_size(const cos::Dictionary& page, const cos::Document& document) {
    const Rect box = visible_box(page, document);
    const int r = rotation(page, document);
    if (r == 90 || r == 270) return {box.height(), box.width()};
    return {box.width(), box.height()};
}

}  // namespace qw::pagetree
