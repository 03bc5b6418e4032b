// The one walk of the page tree, shared by the page lists above and the full save's tree repair.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::cos {

constexpr std::size_t kMaxTreeNodes = 1'000'000;  // page-tree objects processed in one walk
// /Kids elements examined in one walk; many nodes sharing one large /Kids array would otherwise
// take quadratic time and stack space before the node limit is reached.
constexpr std::size_t kMaxKidReferences = 2 * kMaxTreeNodes;

// Inheritable page attributes, in the order they are appended to a page.
inline constexpr std::array<std::string_view, 4> kInheritedKeys{"Resources", "MediaBox", "CropBox", "Rotate"};

// An inherited value as stored in the nearest ancestor that has it, and that ancestor.
struct InheritedValue {
    std::shared_ptr<const Object> value;  // empty where no ancestor has it
    ObjectId from;
};
// By kInheritedKeys.
using InheritedAttributes = std::array<InheritedValue, kInheritedKeys.size()>;

// What the walk meets, in walk order. `parent` is the node whose /Kids named the object (the
// catalog for the root).
class PageTreeVisitor {
public:
    virtual ~PageTreeVisitor() = default;
    virtual void page(ObjectId id, ObjectId parent, ObjectRef object, std::shared_ptr<const InheritedAttributes> inherited) = 0;
    // An inner node, before anything below it.
    virtual void enter_node(ObjectId /*id*/, ObjectId /*parent*/, const ObjectRef& /*object*/) {}
    // The same node once everything below it is done, with the pages listed below it.
    virtual void leave_node(ObjectId /*id*/, std::size_t /*pages*/) {}
};

// Depth first, kids in order, each object number taken once (generations are not compared, as in
// lookups); the objects of the tree are read through `fetch`, which gives each at least its /Type,
// /Kids, /Count and what the visitor needs. A kid met again (a loop, or a page named twice) is skipped and the walk goes on with its
// siblings; loops and inner nodes whose integer /Count differs from the pages found below them
// are added to the document's warnings. Nothing recurses, so depth costs only memory.
void walk_page_tree(const Document& document, const std::function<ObjectRef(ObjectId)>& fetch, PageTreeVisitor& visitor);

// The page-tree objects to store so that the tree reads as the walk finds it: kids the walk
// skipped dropped from /Kids, /Count the pages found, /Parent the node that lists each kid. Empty
// for a sound tree.
std::vector<std::pair<ObjectId, Object>> page_tree_repairs(const Document& document);

}  // namespace qw::cos
