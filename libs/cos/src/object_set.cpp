/*
 * Keeps object ids as nonzero 64-bit keys in one flat table where zero marks a free slot; insert()
 * grows the table before slot_of() probes it, so a free slot is there to end the search.
 */
#include "quirewell/cos/object_set.hpp"

namespace qw::cos {

namespace {

// Adding 1 keeps id 0 0 from becoming the free mark; id 5 0 gives 327681.
std::uint64_t id_key(ObjectId id) { return ((std::uint64_t{id.number} << 16) | id.generation) + 1; }

// Spreads neighbouring ids over the table (the splitmix64 finaliser).
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

// Open addressing with linear probing in a power-of-two table kept at most half full.
std::size_t ObjectIdSet::slot_of(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(mix(key)) & mask;
    while (slots_[i] != 0 && slots_[i] != key) i = (i + 1) & mask;
    return i;
}

// Keys are placed anew, as their slot depends on the table's size.
void ObjectIdSet::grow(std::size_t slots) {
    std::vector<std::uint64_t> old(slots, 0);
    old.swap(slots_);
    for (std::uint64_t key : old)
        if (key != 0) slots_[slot_of(key)] = key;
}

void ObjectIdSet::reserve(std::size_t count) {
    std::size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

bool ObjectIdSet::insert(ObjectId id) {
    // The ninth id in 16 slots makes 18 > 16 and doubles the table first.
    if (2 * (size_ + 1) > slots_.size()) grow(slots_.empty() ? 16 : 2 * slots_.size());
    const std::uint64_t key = id_key(id);
    const std::size_t i = slot_of(key);
    if (slots_[i] == key) return false;
    slots_[i] = key;
    ++size_;
    return true;
}

bool ObjectIdSet::contains(ObjectId id) const {
    // Without slots, slot_of() would read outside the table.
    if (slots_.empty()) return false;
    const std::uint64_t key = id_key(id);
    return slots_[slot_of(key)] == key;
}

}  // namespace qw::cos
