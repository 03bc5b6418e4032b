// An object kept as a compact run of bytes instead of a tree of values: a link annotation takes
// about a tenth of the memory. Unpacking gives an equal object (every value exactly, the hex flag of
// strings and the order of dictionary entries included). Streams are not packed: their data is
// shared with the file they came from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::cos {

// Object number `first + k` becomes `to[k]` (generation 0) where that is not 0; every other
// reference stays as it is.
struct Renumbering {
    std::uint32_t first = 0;
    std::vector<std::uint32_t> to;

    ObjectId operator()(ObjectId id) const {
        if (id.number < first || id.number - first >= to.size() || to[id.number - first] == 0) return id;
        return {to[id.number - first], 0};
    }
};

class PackedObject {
public:
    PackedObject() = default;

    // None when the object is or holds a stream.
    static std::optional<PackedObject> pack(const Object& object);

    explicit operator bool() const { return bytes_ != nullptr; }
    Object unpack() const;
    bool is_null() const;
    // Appends every Reference, depth first in order of appearance, as Object::collect_references.
    void collect_references(std::vector<ObjectId>& out) const;
    // The same object with each reference replaced by what `to` gives for it (generation
    // included), made of the packed bytes without building the object.
    PackedObject renumbered(const std::function<ObjectId(ObjectId)>& to) const;
    // Appends the bytes write_object gives the unpacked object under the same renumbering, made of
    // the packed bytes without building the object.
    void write(const std::function<std::optional<ObjectId>(ObjectId)>& renumbered, std::vector<std::uint8_t>& out) const;
    // Whether one of its dictionaries has a key among `keys` or one of its names (values, not
    // keys) is among `names`; read from the packed bytes without building the object.
    bool has_key_or_name(std::span<const std::string_view> keys, std::span<const std::string_view> names) const;
    // The entries of its dictionary whose keys are among `keys`, as unpack() holds them (in order,
    // repeated keys too), without building the rest; none when it is no dictionary.
    std::optional<Dictionary> entries_among(std::span<const std::string_view> keys) const;
    // The bytes it is read from (a renumbered copy's are its original's).
    std::size_t size() const { return size_ & ~kCopy; }
    // The same bytes, shared: one was copied from the other.
    bool same(const PackedObject& other) const { return bytes_ == other.bytes_; }
    // One of renumbered_copies(): it reads its original's bytes through a renumbering.
    bool is_copy() const { return (size_ & kCopy) != 0; }

    // What renumbered() gives of each original for the renumbering of `renumbering`, made without
    // bytes of their own: every copy reads its original's bytes through one table the copies share
    // (32 bytes a copy, where a link annotation's own bytes take about 150).
    static std::vector<PackedObject> renumbered_copies(std::vector<PackedObject> originals,
                                                       const std::shared_ptr<const Renumbering>& renumbering);

private:
    struct Copies;
    struct Copy;
    static constexpr std::size_t kCopy = std::size_t{1} << 63;  // in size_: bytes_ points at a Copy

    static PackedObject of_bytes(const std::vector<std::uint8_t>& bytes);
    const Copy* copy() const;
    std::span<const std::uint8_t> span() const;
    const Renumbering* renumbering() const;

    std::shared_ptr<const std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

}  // namespace qw::cos
