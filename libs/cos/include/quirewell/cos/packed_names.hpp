#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::cos {

// Names and their objects packed as read (a name tree's pairs): the names one after another in one
// buffer, a value by reference (nearly all of them) held in its entry, any other aside. 24 bytes an
// entry: a manual names thousands of destinations.
class PackedNames {
public:
    struct Entry {
        std::uint64_t offset;
        std::uint32_t size;   // one string's length: a decoded stream is below 4 GiB
        std::uint32_t other;  // 1 + the value's place in others(); 0 for a reference
        ObjectId reference;
    };
    void add(BytesView name, const Object& value);
    // Another's entries after these; taken whole when these are none.
    void append(PackedNames&& more);
    void reserve(std::size_t entries, std::size_t name_bytes);
    std::size_t size() const { return entries_.size(); }
    std::size_t name_bytes() const { return names_.size(); }
    bool empty() const { return entries_.empty() && names_.empty() && others_.empty(); }
    // How much there is, to let go of what is added after it.
    struct Mark {
        std::size_t entries, names, others;
    };
    Mark mark() const { return {entries_.size(), names_.size(), others_.size()}; }
    void truncate(const Mark& m);

    // The entries may be reordered or dropped; their names and values stay where they are.
    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }
    BytesView name_of(const Entry& e) const { return BytesView(names_).substr(e.offset, e.size); }
    Object value_of(const Entry& e) const { return e.other ? others_[e.other - 1] : Object(e.reference); }
    const Object* other_of(const Entry& e) const { return e.other ? &others_[e.other - 1] : nullptr; }

private:
    std::string names_;
    std::vector<Object> others_;  // the values that are not references, in the order added
    std::vector<Entry> entries_;
};
}  // namespace qw::cos
