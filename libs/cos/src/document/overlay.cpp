/*
 * Maps 32-bit numbers to slots in a sixteen-way tree that grows taller as larger numbers are
 * stored. Nodes are held by shared pointers, and a write copies just the nodes on its path that
 * something else also holds, so another holder of the old root keeps its contents. Nodes don't
 * record their level: descents start at height_ and count down to the leaves at level 0, so
 * height_ must match the tree's real depth.
 */
#include "quirewell/cos/overlay.hpp"

namespace qw::cos {

namespace {

constexpr unsigned kBits = 4;                 // each level splits on four bits of the number
constexpr unsigned kFanOut = 1u << kBits;
constexpr unsigned kMaxHeight = 32 / kBits - 1;  // eight levels cover every 32-bit number

// digit(0x2A7, 1) is 0xA.
unsigned digit(std::uint32_t number, unsigned level) { return (number >> (kBits * level)) & (kFanOut - 1); }

}  // namespace

struct OverlayMap::Node {
    bool leaf = false;
};

namespace {

struct Inner : OverlayMap::Node {
    std::array<OverlayMap::NodeRef, kFanOut> kids;
};

struct Leaf : OverlayMap::Node {
    Leaf() { leaf = true; }
    std::array<OverlaySlot, kFanOut> slots;
    // Bit i is set when slots[i] holds an entry; a clear bit marks a slot that was never set.
    std::uint16_t present = 0;
};

// The node behind `ref`, writable: the node itself when nothing else shares it, else a copy.
template <typename T>
std::shared_ptr<T> writable(const OverlayMap::NodeRef& ref) {
    if (!ref) return std::make_shared<T>();
    // counted before any copy of `ref` is taken here
    if (ref.use_count() == 1) return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(ref));
    // Copying an inner node also copies its kid pointers, which raises their counts, so put then
    // copies the kid it descends into as well.
    return std::make_shared<T>(static_cast<const T&>(*ref));
}

void put(OverlayMap::NodeRef& ref, unsigned level, std::uint32_t number, OverlaySlot&& slot, bool& added) {
    const unsigned d = digit(number, level);
    if (level == 0) {
        auto leaf = writable<Leaf>(ref);
        const auto bit = static_cast<std::uint16_t>(1u << d);
        if (!(leaf->present & bit)) added = true;
        leaf->present |= bit;
        leaf->slots[d] = std::move(slot);
        ref = std::move(leaf);
        return;
    }
    auto inner = writable<Inner>(ref);
    put(inner->kids[d], level - 1, number, std::move(slot), added);
    ref = std::move(inner);
}

void walk(const OverlayMap::Node* node, unsigned level, std::uint32_t prefix,
          const std::function<void(std::uint32_t, const OverlaySlot&)>& f) {
    if (!node) return;
    if (level == 0) {
        const auto& leaf = static_cast<const Leaf&>(*node);
        for (unsigned i = 0; i < kFanOut; ++i)
            if (leaf.present & (1u << i)) f(prefix | i, leaf.slots[i]);
        return;
    }
    const auto& inner = static_cast<const Inner&>(*node);
    // Ascending digits give f ascending numbers, which write_changes_parallel relies on when it
    // appends to its table.
    for (unsigned i = 0; i < kFanOut; ++i)
        walk(inner.kids[i].get(), level - 1, prefix | (std::uint32_t{i} << (kBits * level)), f);
}

}  // namespace

const OverlaySlot* OverlayMap::find(std::uint32_t number) const {
    // With height_ 1 the tree covers 0 to 255; without this test 256 would be looked up as 0.
    if (height_ < kMaxHeight && (std::uint64_t{number} >> (kBits * (height_ + 1))) != 0) return nullptr;
    const Node* node = root_.get();
    for (unsigned level = height_; node; --level) {
        const unsigned d = digit(number, level);
        if (level == 0) {
            const auto& leaf = static_cast<const Leaf&>(*node);
            return (leaf.present & (1u << d)) ? &leaf.slots[d] : nullptr;
        }
        node = static_cast<const Inner&>(*node).kids[d].get();
    }
    return nullptr;
}

void OverlayMap::set(std::uint32_t number, OverlaySlot slot) {
    while (height_ < kMaxHeight && (std::uint64_t{number} >> (kBits * (height_ + 1))) != 0) {
        // The old tree's numbers all have 0 as their new top digit, so it becomes kid 0; an empty
        // tree just gains height.
        if (root_) {
            auto grown = std::make_shared<Inner>();
            grown->kids[0] = std::move(root_);
            root_ = std::move(grown);
        }
        ++height_;
    }
    bool added = false;
    put(root_, height_, number, std::move(slot), added);
    if (added) ++size_;
}

void OverlayMap::for_each(const std::function<void(std::uint32_t, const OverlaySlot&)>& f) const {
    walk(root_.get(), height_, 0, f);
}

}  // namespace qw::cos
