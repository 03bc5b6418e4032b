// Cross-reference sections: classic tables and cross-reference streams.
#pragma once

#include <cstdint>
#include <functional>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <span>
#include <vector>

#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::cos {

// Where an object lives, by object number.
struct XrefEntry {
    enum class Kind : std::uint8_t { Free, InUse, Compressed };

    Kind kind = Kind::Free;
    std::uint16_t generation = 0;  // Free, InUse
    std::uint64_t offset = 0;      // InUse: the object's header in the file
    std::uint32_t stream = 0;      // Compressed: the object stream holding it
    std::uint32_t index = 0;       // Compressed: its index in that stream

    static XrefEntry free(std::uint16_t generation) { return {Kind::Free, generation}; }
    static XrefEntry in_use(std::uint64_t offset, std::uint16_t generation) {
        return {Kind::InUse, generation, offset};
    }
    static XrefEntry compressed(std::uint32_t stream, std::uint32_t index) {
        return {Kind::Compressed, 0, 0, stream, index};
    }

    friend bool operator==(const XrefEntry&, const XrefEntry&) = default;
};

// Entries while reading or writing sections.
using XrefMap = std::map<std::uint32_t, XrefEntry>;

// A loaded document's cross-reference map, compact: one vector sorted by number.
class XrefIndex {
public:
    using value_type = std::pair<std::uint32_t, XrefEntry>;
    using const_iterator = std::vector<value_type>::const_iterator;

    XrefIndex() = default;
    explicit XrefIndex(const XrefMap& map) : entries_(map.begin(), map.end()) {}
    // From entries as a section lists them: in any order, the first of a repeated number kept.
    static XrefIndex from_listed(std::vector<value_type> entries);

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator find(std::uint32_t number) const {
        // The numbers are distinct and ascending, so entry i holds a number of at least i: where the
        // numbering has no gaps the entry is at its own number, and it never lies beyond it.
        if (number < entries_.size() && entries_[number].first == number) return entries_.begin() + number;
        const auto last = entries_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(entries_.size(), std::size_t{number} + 1));
        auto it = std::lower_bound(entries_.begin(), last, number,
                                   [](const value_type& e, std::uint32_t n) { return e.first < n; });
        return it != last && it->first == number ? it : entries_.end();
    }
    bool contains(std::uint32_t number) const { return find(number) != end(); }
    // Throws std::out_of_range for a number it does not hold, like std::map::at.
    const XrefEntry& at(std::uint32_t number) const {
        auto it = find(number);
        if (it == end()) throw std::out_of_range("no cross-reference entry");
        return it->second;
    }

private:
    std::vector<value_type> entries_;
};

// Decodes a stream's filter chain with an output limit in bytes. The filters library supplies
// one (filters::decode_stream); cos cannot call it directly because filters sits above cos.
using StreamDecoder = std::function<Result<std::vector<std::uint8_t>>(const Stream& stream, std::uint64_t limit)>;

struct XrefSection {
    Dictionary trailer;
    bool was_stream = false;
};

constexpr std::int64_t kMaxSubsectionCount = 10'000'000;  // bounds the entries one forged table header can ask for
constexpr std::uint64_t kMaxXrefStreamRows = 8'388'607;   // bounds the decoded size of one cross-reference stream

// Reads the table or stream at `offset`, adding its entries to `map` without replacing numbers it
// already holds, and returns its trailer dictionary.
Result<XrefSection> read_xref_section(std::span<const std::uint8_t> file, std::uint64_t offset, XrefMap& map,
                                      const StreamDecoder& decode);
// As read_xref_section, appending the section's entries to `entries` in the order it lists them,
// repeats included.
Result<XrefSection> read_xref_entries(std::span<const std::uint8_t> file, std::uint64_t offset,
                                      std::vector<XrefIndex::value_type>& entries, const StreamDecoder& decode);

}  // namespace qw::cos
