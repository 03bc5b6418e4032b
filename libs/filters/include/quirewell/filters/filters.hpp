// Stream filters: decoding filter chains and Flate encoding.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/failure.hpp"

namespace qw::filters {

constexpr std::uint64_t kMaxDecodedStream = 1ull << 30;  // a decoded stream never exceeds 1 GiB

struct FilterKind {
    enum Tag : std::uint8_t {
        FlateDecode,
        LZWDecode,
        ASCIIHexDecode,
        ASCII85Decode,
        RunLengthDecode,
        DCTDecode,
        JPXDecode,
        JBIG2Decode,
        CCITTFaxDecode,
        Crypt,
        Other,
    };

    Tag tag = Other;
    std::string other;  // the name as written, for Other only

    FilterKind() = default;
    FilterKind(Tag t) : tag(t) {}
    static FilterKind other_name(std::string_view name) {
        FilterKind k(Other);
        k.other = std::string(name);
        return k;
    }

    bool is_image() const {
        return tag == DCTDecode || tag == JPXDecode || tag == JBIG2Decode || tag == CCITTFaxDecode;
    }
    friend bool operator==(const FilterKind&, const FilterKind&) = default;
};

// The kind a filter name stands for; a leading slash is ignored.
FilterKind filter_kind(std::string_view name);

// The full name of a kind, or the text as written for Other.
std::string filter_name(const FilterKind& kind);

struct FilterSpec {
    FilterKind kind;
    std::int64_t predictor = 1;
    std::int64_t colors = 1;
    std::int64_t bits_per_component = 8;
    std::int64_t columns = 1;
    std::int64_t early_change = 1;

    friend bool operator==(const FilterSpec&, const FilterSpec&) = default;
};

struct Error {
    enum class Kind { LimitExceeded, Unsupported };

    Kind kind = Kind::LimitExceeded;
    std::uint64_t limit = 0;  // LimitExceeded
    std::string filter;       // Unsupported

    static Error limit_exceeded(std::uint64_t limit) { return {Kind::LimitExceeded, limit, {}}; }
    static Error unsupported(std::string name) { return {Kind::Unsupported, 0, std::move(name)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

// Limit or Unsupported, for callers that decide by kind.
cos::Failure failure_of(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

// Runs the chain over the data. Damaged data decodes as far as it goes; only an unsupported
// filter or output beyond the limit (never more than kMaxDecodedStream) fails.
Result<std::vector<std::uint8_t>> decode(std::span<const FilterSpec> chain, std::span<const std::uint8_t> data,
                                         std::uint64_t limit);

// What flate_encode is tuned for: any data (zlib, level 6), or PDF objects written out, as in
// object streams (libdeflate, level 6; level 5 for a stream of many objects, whose likeness to
// each other makes up for the shorter search).
enum class FlateFor : std::uint8_t { Data, Objects, ManyObjects };

// Compresses in the zlib format.
std::vector<std::uint8_t> flate_encode(std::span<const std::uint8_t> data, FlateFor tuning = FlateFor::Data);

// Raw DEFLATE (no zlib header or trailer) at level 6, for ZIP entries; none when the encoder fails.
std::optional<std::vector<std::uint8_t>> deflate_raw(std::span<const std::uint8_t> data);

}  // namespace qw::filters
