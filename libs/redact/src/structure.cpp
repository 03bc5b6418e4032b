/*
 * Compares the marked content of one page before and after its streams were rewritten, and brings
 * the document's structure tree in line with the result. The differences become two sets of MCIDs,
 * which a walk over the tree matches against the kids of structure elements. The walk recurses
 * only through objects written directly inside each other; references go onto its stack, which
 * update_structure_elements empties by loading an element, changing a copy and storing it if it
 * was modified. A walk cut short ends with the tree's entry taken out of the catalog dictionary.
 */
#include <set>
#include <unordered_set>

#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact {

namespace {

constexpr std::size_t kMaxStructureObjects = 2'000'000;  // objects loaded per walk of a hostile tree
constexpr int kMaxDirectDepth = 256;  // structure elements nested directly inside each other


// The update of one page's structure elements. Elements reached through references are loaded,
// changed and stored one by one; elements written directly inside another object are changed in
// place, and their holder is stored.
class StructureWalk {
public:
    StructureWalk(cos::ObjectId page, std::set<std::int64_t> changed, std::set<std::int64_t> emptied)
        : page_(page), changed_(std::move(changed)), emptied_(std::move(emptied)) {}

    // Changes the direct structure elements inside the object; references go onto the stack.
    bool update_direct(cos::Object& object, std::optional<cos::ObjectId> inherited, int depth) {
        // Arrays and dictionaries each add a level, so an element held in a /K array costs two:
        // the array at depth 0, its entry at 1, that element's own /K at 2. Hitting the limit is
        // recorded in `incomplete`, because the return value only says whether something was
        // modified.
        if (depth > kMaxDirectDepth) {
            incomplete = true;
            return false;
        }
        if (auto* array = object.as_array()) {
            bool modified = false;
            // The recursive call stands left of ||; the other way round, the first modified entry
            // would keep the later ones from being visited.
            for (auto& element : *array) modified = update_direct(element, inherited, depth + 1) || modified;
            return modified;
        }
        if (const auto* ref = object.as_reference()) {
            // The page travels with the reference, since the element loaded later may have no /Pg
            // of its own. The holder is unchanged by this, hence false.
            stack.emplace_back(*ref, inherited);
            return false;
        }
        if (auto* dict = object.as_dictionary(); dict && dict->get("S"))
            return update_element(*dict, inherited, depth + 1);
        return false;
    }

    // Drops the texts and the emptied marked content of an element whose marked content changed.
    bool update_element(cos::Dictionary& element, std::optional<cos::ObjectId> inherited, int depth) {
        std::optional<cos::ObjectId> element_page = inherited;
        if (auto pg = element.get_reference("Pg")) element_page = *pg;
        bool modified = false;
        if (const auto* k_entry = element.get("K")) {
            // A copy: removing the texts below moves the dictionary's entries.
            const cos::Object kids = *k_entry;
            const cos::Object* k = &kids;
            auto names = [&](const cos::Object& kid, const std::set<std::int64_t>& set) {
                auto mcid = mcid_of_kid(kid, element_page, page_);
                return mcid && set.contains(*mcid);
            };
            const auto* array = k->as_array();
            const bool touched = array ? std::ranges::any_of(*array, [&](const auto& kid) { return names(kid, changed_); })
                                       : names(*k, changed_);
            // One changed kid is enough to drop the texts, as they describe the element as a
            // whole. An MCID that showed nothing before and after is in the emptied set but not in
            // the changed one, so on its own it leaves the element alone.
            if (touched) {
                ++updated;
                modified = true;
                element.remove("Alt");
                element.remove("ActualText");
                element.remove("E");
                if (array) {
                    cos::Array kept;
                    for (const auto& kid : *array)
                        if (!names(kid, emptied_)) kept.push_back(kid);
                    element.set("K", cos::Object(std::move(kept)));
                } else if (names(*k, emptied_)) {
                    element.remove("K");
                }
            }
        }
        // /K is looked up afresh because the block above may have replaced or removed it. This
        // runs for untouched elements too: their nested elements may still name changed content.
        if (auto* k = element.get_mut("K")) modified = update_direct(*k, element_page, depth) || modified;
        return modified;
    }

    std::vector<std::pair<cos::ObjectId, std::optional<cos::ObjectId>>> stack;
    // Counts elements whose own marked content changed, not holders stored only because of
    // something inside them.
    std::uint64_t updated = 0;
    bool incomplete = false;  // part of the tree could not be walked

private:
    cos::ObjectId page_;
    std::set<std::int64_t> changed_, emptied_;
};

}  // namespace

cos::ByteBuffer join_streams(std::span<const std::vector<std::uint8_t>> streams) {
    cos::ByteBuffer out;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // The separator keeps the last token of one stream from running into the first of the
        // next: "q" and "BT" would otherwise read as "qBT".
        if (i > 0) out.push_back('\n');
        out.insert(out.end(), streams[i].begin(), streams[i].end());
    }
    return out;
}

Result<StructureUpdate> update_structure_elements(cos::Document& document, cos::ObjectId page,
                                                  std::span<const std::vector<std::uint8_t>> before,
                                                  std::span<const std::vector<std::uint8_t>> after) {
    const auto old_inventory = interp::mcid_contents(join_streams(before));
    const auto new_inventory = interp::mcid_contents(join_streams(after));
    std::set<std::int64_t> changed, emptied;
    for (const auto& [mcid, entry] : old_inventory) {
        auto it = new_inventory.find(mcid);
        if (it == new_inventory.end() || it->second.content != entry.content) changed.insert(mcid);
        if (it == new_inventory.end() || !it->second.shows_something) emptied.insert(mcid);
    }
    if (changed.empty()) return StructureUpdate{};

    const auto root = document.root_ref();
    if (!root) return StructureUpdate{};
    const auto catalog = document.get(*root);
    const auto* catalog_dict = catalog->dict();
    if (!catalog_dict) return StructureUpdate{};
    const auto* tree_entry = catalog_dict->get("StructTreeRoot");
    if (!tree_entry) return StructureUpdate{};
    const auto tree = document.resolve(*tree_entry);
    const auto* tree_dict = tree->dict();
    if (!tree_dict || !tree_dict->get("K")) return StructureUpdate{};

    StructureWalk walk(page, std::move(changed), std::move(emptied));
    {
        // The root's /K may hold elements directly; the root (or the catalog holding it) is then stored.
        cos::Dictionary root_copy = *tree_dict;
        // No page is inherited at the root, so a bare MCID matches only below an element with a
        // /Pg. The change is made on a copy and stored only if a direct element was modified.
        if (walk.update_direct(*root_copy.get_mut("K"), std::nullopt, 0)) {
            if (const auto* ref = tree_entry->as_reference()) {
                document.replace_object(*ref, cos::Object(std::move(root_copy)));
            } else if (catalog->is_dictionary()) {
                cos::Dictionary catalog_copy = *catalog_dict;
                catalog_copy.set("StructTreeRoot", cos::Object(std::move(root_copy)));
                document.replace_object(*root, cos::Object(std::move(catalog_copy)));
            } else {
                walk.incomplete = true;
            }
        }
    }
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> visited;
    while (!walk.stack.empty()) {
        // The pair is copied out before the pop, which would leave a reference to it dangling.
        // Skipping visited ids ends the loop even when elements refer back to each other.
        const auto [id, inherited] = walk.stack.back();
        walk.stack.pop_back();
        if (visited.contains(id)) continue;
        if (visited.size() > kMaxStructureObjects) {
            walk.incomplete = true;
            continue;
        }
        visited.insert(id);
        const auto loaded = document.get(id);
        const auto* dict = loaded->as_dictionary();
        if (!dict || !dict->get("S")) continue;
        cos::Dictionary element = *dict;
        if (walk.update_element(element, inherited, 0))
            document.replace_object(id, cos::Object(std::move(element)));
    }
    if (walk.incomplete) {
        // Texts of elements the walk could not reach may describe what was removed: drop the tree.
        const auto current = document.get(*root);
        // The catalog is fetched again because storing a directly held root above may already have
        // replaced it.
        if (const auto* dict = current->as_dictionary()) {
            cos::Dictionary catalog_copy = *dict;
            catalog_copy.remove("StructTreeRoot");
            document.replace_object(*root, cos::Object(std::move(catalog_copy)));
            return StructureUpdate{.elements = walk.updated, .tree_removed = true};
        }
    }
    return StructureUpdate{.elements = walk.updated};
}

}  // namespace qw::redact
