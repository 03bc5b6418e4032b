/*
 * Collects name and value pairs with the name bytes run together in one buffer, then finds entries
 * by name. Each entry holds its name's offset and length, and either a reference in place or a
 * number into a side list of cloned values. The index takes over a finished list, keeps the first
 * entry of each name, and looks names up through a hash table, or by binary search over sorted
 * entries where the table would crowd.
 */
#include "quirewell/cos/packed_names.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <utility>

namespace qw::cos {

void PackedNames::add(BytesView name, const Object& value) {
    Entry e{names_.size(), static_cast<std::uint32_t>(name.size()), 0, {}};
    if (const ObjectId* r = value.as_reference()) {
        e.reference = *r;
    } else {
        others_.push_back(value.clone());
        // Counted after the push, so the number is one past the value's place: the first value
        // gets 1, and 0 means a reference.
        e.other = static_cast<std::uint32_t>(others_.size());
    }
    names_.append(name);
    entries_.push_back(e);
}

void PackedNames::append(PackedNames&& more) {
    if (empty()) {
        *this = std::move(more);
        return;
    }
    const std::uint64_t names_before = names_.size();
    const auto others_before = static_cast<std::uint32_t>(others_.size());
    names_.append(more.names_);
    entries_.reserve(entries_.size() + more.entries_.size());
    for (Entry e : more.entries_) {
        e.offset += names_before;
        // With 3 values already here, the other list's number 1 becomes 4; 0 must stay 0.
        if (e.other) e.other += others_before;
        entries_.push_back(e);
    }
    others_.insert(others_.end(), std::make_move_iterator(more.others_.begin()),
                   std::make_move_iterator(more.others_.end()));
    more = PackedNames();
}

void PackedNames::reserve(std::size_t entries, std::size_t name_bytes) {
    entries_.reserve(entries_.size() + entries);
    names_.reserve(names_.size() + name_bytes);
}

// Adding only extends the ends of the three stores, so cutting each to its marked size undoes what
// came after the mark.
void PackedNames::truncate(const Mark& m) {
    entries_.resize(m.entries);
    names_.resize(m.names);
    others_.resize(m.others);
}

namespace {

constexpr std::size_t kMaxProbes = 32;  // a name lies at most this many slots past where it hashes to

}  // namespace

NameIndex::NameIndex(PackedNames met) : names_(std::move(met)) {
    std::vector<Entry>& entries = names_.entries();
    std::size_t kept = 0;  // entries[0, kept) hold the first of each name met so far, in the table
    bool crowded = entries.size() >= std::numeric_limits<std::uint32_t>::max() / 4;
    if (!entries.empty() && !crowded) {
        // At most half full: 5 entries get 16 slots. The power of two lets a mask wrap the probe.
        slots_.assign(std::bit_ceil(entries.size() * 2), 0);
        for (std::size_t i = 0; i < entries.size() && !crowded; ++i) {
            const std::string_view name = name_of(entries[i]);
            std::size_t at = slot_of(name), probes = 0;
            bool again = false;
            while (slots_[at] != 0 && !again && !crowded) {
                again = name_of(entries[slots_[at] - 1]) == name;
                crowded = ++probes == kMaxProbes;
                at = (at + 1) & (slots_.size() - 1);
            }
            if (crowded) {
                // Entry i is not placed yet and must stay; those between are copies of kept ones
                // or repeats.
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept),
                               entries.begin() + static_cast<std::ptrdiff_t>(i));  // moved or dropped
                break;
            }
            if (again) continue;
            if (kept != i) entries[kept] = entries[i];
            // Slots hold position plus one, leaving 0 for empty.
            slots_[at] = static_cast<std::uint32_t>(++kept);
        }
    }
    if (!crowded) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
        return;
    }
    // Names crowding a few slots: sorted and searched by halves, the met order kept so far.
    slots_.clear();
    // Stability keeps the first met of equal names in front, and that is the one unique leaves.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return name_of(a) < name_of(b); });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [&](const Entry& a, const Entry& b) { return name_of(a) == name_of(b); }),
                  entries.end());
}

std::size_t NameIndex::position(std::string_view name) const {
    const std::vector<Entry>& entries = names_.entries();
    if (!slots_.empty()) {
        std::size_t at = slot_of(name);
        // Insertion passes at most 31 taken slots before placing a name, so 32 probes reach every
        // name in the table.
        for (std::size_t probes = 0; probes < kMaxProbes && slots_[at] != 0; ++probes) {
            if (name_of(entries[slots_[at] - 1]) == name) return slots_[at] - 1;
            at = (at + 1) & (slots_.size() - 1);
        }
        return npos;
    }
    // Also reached for an empty index, which has no slots and yields npos.
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [&](const Entry& e, std::string_view n) { return name_of(e) < n; });
    return it != entries.end() && name_of(*it) == name ? static_cast<std::size_t>(it - entries.begin()) : npos;
}

}  // namespace qw::cos
