// The changed objects of a document: a persistent map from object number to slot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "quirewell/cos/object.hpp"
#include "quirewell/cos/packed.hpp"

namespace qw::cos {

using ObjectRef = std::shared_ptr<const Object>;

struct OverlaySlot {
    enum class Kind { Stored, Deleted };
    Kind kind = Kind::Stored;
    std::uint16_t generation = 0;
    ObjectRef object;      // Stored only, unless the object is kept packed
    PackedObject packed;   // Stored only: the object in its compact form, when `object` is empty

    // The stored object: the tree, or a new one unpacked.
    ObjectRef value() const { return object ? object : std::make_shared<const Object>(packed.unpack()); }
    bool is_packed() const { return !object && packed; }
};

// A map from object number to slot whose copies share everything they have not changed since:
// copying costs O(1) and a change copies one path of at most eight small nodes, so many snapshots
// of one document cost what they changed. Not thread-safe for changes; reading is.
class OverlayMap {
public:
    const OverlaySlot* find(std::uint32_t number) const;
    void set(std::uint32_t number, OverlaySlot slot);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Calls f(number, slot) in ascending number order.
    void for_each(const std::function<void(std::uint32_t, const OverlaySlot&)>& f) const;

    struct Node;
    using NodeRef = std::shared_ptr<const Node>;

private:
    NodeRef root_;
    unsigned height_ = 0;  // levels below the root; the map covers numbers below 16^(height + 1)
    std::size_t size_ = 0;
};

}  // namespace qw::cos
