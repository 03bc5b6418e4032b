#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::cos {

// A hash of a short name for a table that masks its low bits: eight bytes at a time, the last
// ones read overlapping the ones before (a destination's name is a few dozen bytes, which the
// library's hash of a string reads with two and a half times the work).
inline std::uint64_t name_hash(std::string_view name) {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    const char* p = name.data();
    std::size_t n = name.size();
    auto word = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    std::uint64_t h = kMix * (n + 1);  // spread, so that a length and a first byte cannot cancel
    auto take = [&h](std::uint64_t w) {
        h = (h ^ w) * kMix;
        h ^= h >> 29;
    };
    if (n >= 8) {
        for (; n > 8; p += 8, n -= 8) take(word(p));
        take(word(p + n - 8));
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        take((std::uint64_t{a} << 32) | b);
    } else if (n > 0) {
        take(std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
             std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]));
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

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

// Names looked up by their bytes: the first entry of each name of a PackedNames, kept in the order
// met in a table of slots over name_hash, or sorted by name and searched by halves where names
// crowd a few slots. Lookups may run on several threads at once.
class NameIndex {
public:
    using Entry = PackedNames::Entry;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    explicit NameIndex(PackedNames met = {});
    // The entry named; npos when none is.
    std::size_t position(std::string_view name) const;
    std::size_t size() const { return names_.entries().size(); }
    bool empty() const { return names_.entries().empty(); }
    const Entry& entry(std::size_t i) const { return names_.entries()[i]; }
    BytesView name_of(const Entry& e) const { return names_.name_of(e); }
    Object value_of(const Entry& e) const { return names_.value_of(e); }
    const Object* other_of(const Entry& e) const { return names_.other_of(e); }

private:
    std::size_t slot_of(std::string_view name) const { return name_hash(name) & (slots_.size() - 1); }
    PackedNames names_;
    std::vector<std::uint32_t> slots_;  // entry index + 1 in the slot its name hashes to or after, 0 free
};
}  // namespace qw::cos
