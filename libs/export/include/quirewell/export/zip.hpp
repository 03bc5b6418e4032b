// A minimal ZIP archive writer for office packages: stored or raw-DEFLATE entries, UTF-8 names,
// fixed timestamps, ZIP64 records only when a field would overflow.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw::export_ {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint64_t kMax16 = 0xFFFF;      // larger counts need ZIP64
constexpr std::uint64_t kMax32 = 0xFFFFFFFE;  // larger sizes and offsets need ZIP64 (0xFFFFFFFF is its marker)

// The fields one header describes.
struct ZipEntryFields {
    std::string name;
    std::uint16_t method = 0;  // 0 stored, 8 DEFLATE
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t offset = 0;  // of the local header, central records only
};

// A local file header (central false) or a central directory record (central true); fields that
// do not fit move into a ZIP64 extra field.
std::vector<std::uint8_t> zip_header(const ZipEntryFields& fields, std::uint32_t signature, bool central);

// The CRC-32 of the data as ZIP records it (zlib's).
std::uint32_t crc32(std::span<const std::uint8_t> data);

class ZipWriter {
public:
    ZipWriter() = default;

    // Appends one entry; an entry the compressor fails on is stored.
    void add_entry(std::string_view name, std::span<const std::uint8_t> data, bool compress);
    std::vector<std::uint8_t> finish() &&;

private:
    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> central_;
    std::uint64_t count_ = 0;
};

}  // namespace qw::export_
