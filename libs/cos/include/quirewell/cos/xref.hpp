// Cross-reference sections: classic tables and cross-reference streams.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

using XrefMap = std::map<std::uint32_t, XrefEntry>;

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

}  // namespace qw::cos
