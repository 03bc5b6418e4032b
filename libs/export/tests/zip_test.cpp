// ZIP archives: the fixed records, CRC, round trips through zlib and unzip, and ZIP64.
#include <zlib.h>

#include <cstring>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "export_fixtures.hpp"
#include "quirewell/export/zip.hpp"

namespace qw::export_ {
namespace {

// Builds archives in memory and takes them apart again by reading little-endian fields at fixed
// byte offsets. The walk starts from the end of the archive: the end record leads to the central
// directory, and each central record leads to its local header and data. Large archives take a
// detour through the ZIP64 locator. Two tests also write the archive to a temporary file and run
// the unzip command on it, so they need that tool to pass.
std::uint64_t le(std::span<const std::uint8_t> d, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
    return v;
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Window bits of -15 tell zlib to expect raw DEFLATE, without header or checksum. All output must
// fit in the single Z_FINISH call, so a `size` below the real length ends in another code than
// Z_STREAM_END and fails the test.
std::vector<std::uint8_t> inflate_raw(std::span<const std::uint8_t> in, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

TEST(Zip, EmptyArchiveIsTheEndRecordAlone) {
    const auto zip = ZipWriter().finish();
    // The signature followed by 18 zero bytes: disk numbers, entry counts, directory size and
    // offset, and comment length, 22 bytes in all.
    const std::vector<std::uint8_t> expected{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                                             0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(zip, expected);
}

TEST(Zip, Crc32OfKnownInputs) {
    EXPECT_EQ(crc32({}), 0u);
    // The well-known check value of this CRC for the nine ASCII digits.
    EXPECT_EQ(crc32(bytes("123456789")), 0xCBF43926u);
}

TEST(Zip, CentralRecordsPointAtMatchingLocalHeaders) {
    const std::string text(5000, 'q');
    ZipWriter w;
    w.add_entry("empty", {}, false);
    w.add_entry("dir/text.xml", bytes(text), true);
    w.add_entry("naïve.bin", bytes("abc"), false);
    const auto zip = std::move(w).finish();
    // The end record takes 22 bytes when its comment is empty. Its entry count is at offset 10 and
    // the start of the central directory at 16.
    const std::size_t end = zip.size() - 22;
    ASSERT_EQ(le(zip, end, 4), kEndSignature);
    ASSERT_EQ(le(zip, end + 10, 2), 3u);
    std::size_t at = le(zip, end + 16, 4);
    const std::string names[] = {"empty", "dir/text.xml", "naïve.bin"};
    const std::size_t sizes[] = {0, text.size(), 3};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(le(zip, at, 4), kCentralHeaderSignature);
        // Bit 11 marks the name as UTF-8 and is expected for plain ASCII names too. Equality also
        // rules out bit 3, so the CRC and sizes must be in the local header and not behind the
        // data.
        EXPECT_EQ(le(zip, at + 8, 2), 0x0800u);
        const std::size_t name_len = le(zip, at + 28, 2);
        EXPECT_EQ(std::string(zip.begin() + at + 46, zip.begin() + at + 46 + name_len), names[i]);
        const std::size_t local = le(zip, at + 42, 4);
        ASSERT_EQ(le(zip, local, 4), kLocalHeaderSignature);
        EXPECT_EQ(le(zip, local + 22, 4), sizes[i]);
        // The same fields sit two bytes later in a central record, which has an additional version
        // field in front.
        EXPECT_EQ(le(zip, local + 18, 4), le(zip, at + 20, 4));
        EXPECT_EQ(le(zip, local + 14, 4), le(zip, at + 16, 4));
        EXPECT_EQ(std::string(zip.begin() + local + 30, zip.begin() + local + 30 + name_len), names[i]);
        if (i == 0) {
            EXPECT_EQ(le(zip, local + 14, 4), 0u);
        }
        if (i == 1) {
            EXPECT_EQ(le(zip, local + 8, 2), 8u);
            // The data follows the 30-byte header and the name directly, which holds only while
            // the entry has no extra field.
            const std::size_t csize = le(zip, local + 18, 4);
            const auto data = std::span(zip).subspan(local + 30 + name_len, csize);
            EXPECT_EQ(inflate_raw(data, text.size()), bytes(text));
        }
        // Steps over the 46 fixed bytes and the name. An extra field or entry comment would break
        // the walk, and the check after the loop shows that the directory ends where the end
        // record begins.
        at += 46 + name_len;
    }
    EXPECT_EQ(at, end);
}

TEST(Zip, SameCallsGiveSameBytesAndUnzipAccepts) {
    const auto build = [] {
        ZipWriter w;
        w.add_entry("a.txt", bytes("hello hello hello"), true);
        w.add_entry("b/c.txt", bytes("stored"), false);
        return std::move(w).finish();
    };
    const auto zip = build();
    EXPECT_EQ(zip, build());
    const auto path = testing::temp_file("same.zip", zip.data(), zip.size());
    std::string out;
    EXPECT_EQ(testing::run("unzip -t " + path.string(), &out), 0) << out;
    EXPECT_EQ(testing::run("unzip -p " + path.string() + " a.txt", &out), 0);
    EXPECT_EQ(out, "hello hello hello");
    std::filesystem::remove(path);
}

TEST(Zip, SeventyThousandEntriesUseZip64) {
    ZipWriter w;
    constexpr int kEntries = 70000;
    for (int i = 0; i < kEntries; ++i) w.add_entry(fmt::format("f{}.txt", i), bytes("x"), i % 2 == 0);
    const auto zip = std::move(w).finish();
    const std::size_t end = zip.size() - 22;
    // 70000 does not fit the 16-bit count, so the field holds its maximum and the real value is in
    // the ZIP64 end record.
    EXPECT_EQ(le(zip, end + 8, 2), 0xFFFFu);
    // The locator is 20 bytes long and lies right before the end record; its offset 8 gives the
    // position of the ZIP64 end record.
    const std::size_t locator = end - 20;
    ASSERT_EQ(le(zip, locator, 4), kZip64LocatorSignature);
    const std::size_t end64 = le(zip, locator + 8, 8);
    ASSERT_EQ(le(zip, end64, 4), kZip64EndSignature);
    EXPECT_EQ(le(zip, end64 + 32, 8), static_cast<std::uint64_t>(kEntries));
    const auto path = testing::temp_file("big.zip", zip.data(), zip.size());
    std::string out;
    EXPECT_EQ(testing::run("unzip -tq " + path.string(), &out), 0) << out.substr(0, 2000);
    std::filesystem::remove(path);
}

TEST(Zip, HeadersMoveOverflowingFieldsIntoZip64Extra) {
    // After method and CRC come the compressed size, the uncompressed size and the header offset,
    // each just too large for 32 bits.
    ZipEntryFields f{"big", 0, 7, 0x100000000ull, 0x100000001ull, 0x200000000ull};
    const auto local = zip_header(f, kLocalHeaderSignature, false);
    EXPECT_EQ(le(local, 4, 2), 45u);
    EXPECT_EQ(le(local, 18, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le(local, 22, 4), 0xFFFFFFFFu);
    // 4 bytes of id and length plus two 8-byte sizes. With a 3-letter name the extra field starts
    // at 30 + 3 = 33 and its values at 37.
    EXPECT_EQ(le(local, 28, 2), 20u);
    EXPECT_EQ(le(local, 33, 2), 1u);
    // In the extra field the uncompressed size comes first, the reverse of the order in the
    // header.
    EXPECT_EQ(le(local, 37, 8), 0x100000001ull);
    EXPECT_EQ(le(local, 45, 8), 0x100000000ull);
    const auto central = zip_header(f, kCentralHeaderSignature, true);
    // 4 + 3 * 8, as a central record also carries the offset. Its values start at 46 + 3 + 4 = 53.
    EXPECT_EQ(le(central, 30, 2), 28u);
    EXPECT_EQ(le(central, 42, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le(central, 53, 8), 0x100000001ull);
    EXPECT_EQ(le(central, 61, 8), 0x100000000ull);
    EXPECT_EQ(le(central, 69, 8), 0x200000000ull);
    // Only the offset overflows: sizes stay in place.
    ZipEntryFields g{"off", 8, 7, 10, 20, 0x100000000ull};
    const auto record = zip_header(g, kCentralHeaderSignature, true);
    EXPECT_EQ(le(record, 20, 4), 10u);
    EXPECT_EQ(le(record, 30, 2), 12u);
    EXPECT_EQ(le(record, 53, 8), 0x100000000ull);
    // A local header has no offset field, so the same entry needs no extra field here: 30 + 3
    // bytes, and the lower version 20.
    const auto small = zip_header(g, kLocalHeaderSignature, false);
    EXPECT_EQ(small.size(), 33u);
    EXPECT_EQ(le(small, 4, 2), 20u);
}

}  // namespace
}  // namespace qw::export_
