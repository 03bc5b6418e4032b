// ZIP archives in memory, with ZIP64 records only where a field would overflow.
#include "quirewell/export/zip.hpp"

#include <optional>

#include <zlib.h>

#include "quirewell/filters/filters.hpp"

namespace qw::export_ {

namespace {

constexpr std::uint16_t kVersion = 20;        // deflate, no ZIP64
constexpr std::uint16_t kVersionZip64 = 45;   // ZIP64 extensions
constexpr std::uint16_t kUtf8Names = 0x0800;  // general purpose bit 11
constexpr std::uint16_t kDosDate = 0x0021;    // 1 January 1980
constexpr std::uint16_t kZip64ExtraTag = 0x0001;

// Little-endian, as ZIP requires. Bits above the low 16 are dropped, so callers clamp values that
// may be larger.
void put16(std::vector<std::uint8_t>& out, std::uint64_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put32(out, v & 0xFFFFFFFF);
    put32(out, v >> 32);
}

// All ones in a 32-bit field tells a reader to take the real value from a ZIP64 record.
std::uint64_t field32(std::uint64_t v) { return v > kMax32 ? 0xFFFFFFFF : v; }

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data) {
    // crc32_z takes a size_t length, so spans over 4 GiB need no splitting. The leading :: selects
    // the zlib function. Empty data gives 0.
    return static_cast<std::uint32_t>(::crc32_z(0, data.data(), data.size()));
}

// Builds the local or central header for one entry; `central` must agree with `signature`. The
// extra data is assembled first because its presence decides the version and the extra length
// written earlier in the header.
std::vector<std::uint8_t> zip_header(const ZipEntryFields& f, std::uint32_t signature, bool central) {
    // A local header that needs ZIP64 carries both sizes; a central record only the fields that overflow.
    std::vector<std::uint8_t> extra;
    const bool big_sizes = f.uncompressed_size > kMax32 || f.compressed_size > kMax32;
    if (central) {
        // Values carry no labels, so the order is fixed: uncompressed size, compressed size,
        // offset. A reader matches them to the header fields that hold all ones.
        if (f.uncompressed_size > kMax32) put64(extra, f.uncompressed_size);
        if (f.compressed_size > kMax32) put64(extra, f.compressed_size);
        if (f.offset > kMax32) put64(extra, f.offset);
    } else if (big_sizes) {
        put64(extra, f.uncompressed_size);
        put64(extra, f.compressed_size);
    }
    const bool zip64 = !extra.empty();
    const std::uint16_t version = zip64 ? kVersionZip64 : kVersion;
    std::vector<std::uint8_t> out;
    // 46 bytes is the fixed part of a central record, the longer of the two kinds; 4 covers the
    // tag and length before the extra data.
    out.reserve(46 + f.name.size() + 4 + extra.size());
    put32(out, signature);
    if (central) put16(out, version);  // version made by, host system 0
    put16(out, version);
    put16(out, kUtf8Names);
    put16(out, f.method);
    // The time is always midnight and the date constant, so output does not depend on the clock.
    put16(out, 0);
    put16(out, kDosDate);
    put32(out, f.crc);
    if (!central && big_sizes) {
        // Both fields are masked even if just one size overflows, to match the pair of sizes in
        // the extra data.
        put32(out, 0xFFFFFFFF);
        put32(out, 0xFFFFFFFF);
    } else {
        // Compressed size comes first here, the reverse of the order in the extra data.
        put32(out, field32(f.compressed_size));
        put32(out, field32(f.uncompressed_size));
    }
    put16(out, f.name.size());
    // The length counts the 4-byte tag and size prefix too: an overflowing offset alone adds 8
    // bytes and is recorded as 12.
    put16(out, zip64 ? extra.size() + 4 : 0);
    if (central) {
        put16(out, 0);  // comment length
        put16(out, 0);  // disk number start
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, field32(f.offset));
    }
    out.insert(out.end(), f.name.begin(), f.name.end());
    if (zip64) {
        put16(out, kZip64ExtraTag);
        put16(out, extra.size());
        out.insert(out.end(), extra.begin(), extra.end());
    }
    return out;
}

// Appends header and body to data_ and keeps the matching central record in central_ until
// finish() places it after the last entry.
void ZipWriter::add_entry(std::string_view name, std::span<const std::uint8_t> data, bool compress) {
    ZipEntryFields f;
    f.name = std::string(name);
    f.crc = crc32(data);
    f.uncompressed_size = data.size();
    // Must be read before anything is appended, since it is the position of this entry's local
    // header.
    f.offset = data_.size();
    std::optional<std::vector<std::uint8_t>> packed;
    if (compress) packed = filters::deflate_raw(data);
    // `body` only refers to bytes owned by `packed` or the caller. With `packed` empty, the data
    // is stored as it came, under method 0.
    const std::span<const std::uint8_t> body = packed ? std::span<const std::uint8_t>(*packed) : data;
    f.method = packed ? 8 : 0;
    f.compressed_size = body.size();
    const auto local = zip_header(f, kLocalHeaderSignature, false);
    data_.insert(data_.end(), local.begin(), local.end());
    data_.insert(data_.end(), body.begin(), body.end());
    const auto record = zip_header(f, kCentralHeaderSignature, true);
    central_.insert(central_.end(), record.begin(), record.end());
    ++count_;
}

// Consumes the writer: the buffer is moved out, so it must be called on an rvalue and nothing can
// be added afterwards.
std::vector<std::uint8_t> ZipWriter::finish() && {
    // Taken before the central directory is appended, so this is where the directory starts.
    const std::uint64_t offset = data_.size();
    const std::uint64_t size = central_.size();
    data_.insert(data_.end(), central_.begin(), central_.end());
    central_ = {};
    if (count_ > kMax16 || size > kMax32 || offset > kMax32) {
        const std::uint64_t end64 = data_.size();
        put32(data_, kZip64EndSignature);
        // Two versions (4 bytes), two disk numbers (8) and four 64-bit values (32) make 44; the
        // signature and this length are not counted.
        put64(data_, 44);  // size of the rest of this record
        put16(data_, kVersionZip64);
        put16(data_, kVersionZip64);
        put32(data_, 0);
        put32(data_, 0);
        put64(data_, count_);
        put64(data_, count_);
        put64(data_, size);
        put64(data_, offset);
        put32(data_, kZip64LocatorSignature);
        put32(data_, 0);
        // The locator points back at the ZIP64 end record, so its position was saved before that
        // record was written.
        put64(data_, end64);
        put32(data_, 1);  // total disks
    }
    // Without the clamp put16 would keep just the low bits, and 65536 entries would read as 0.
    const std::uint64_t count16 = count_ > kMax16 ? 0xFFFF : count_;
    put32(data_, kEndSignature);
    put16(data_, 0);
    put16(data_, 0);
    put16(data_, count16);
    put16(data_, count16);
    put32(data_, field32(size));
    put32(data_, field32(offset));
    put16(data_, 0);
    return std::move(data_);
}

}  // namespace qw::export_
