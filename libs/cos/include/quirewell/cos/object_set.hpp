// A flat set of object ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::cos {

// A set of object ids in one flat table, for walks that meet many objects once each.
class ObjectIdSet {
public:
    // False when the id was in the set already.
    bool insert(ObjectId id);
    bool contains(ObjectId id) const;
    std::size_t size() const { return size_; }
    void reserve(std::size_t count);

private:
    std::size_t slot_of(std::uint64_t key) const;
    void grow(std::size_t slots);

    std::vector<std::uint64_t> slots_;  // an id plus one; 0 marks a free slot
    std::size_t size_ = 0;
};

}  // namespace qw::cos
