#include "quirewell/filters/filters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <fmt/format.h>
#include <libdeflate.h>

#include "test_util.hpp"

namespace qw::filters {
namespace {

using test::bytes;
using test::Bytes;
using test::text;

FilterSpec spec(FilterKind::Tag tag) { return FilterSpec{FilterKind(tag)}; }

Bytes run(const std::vector<FilterSpec>& chain, const Bytes& in, std::uint64_t limit = kMaxDecodedStream) {
    auto r = decode(chain, in, limit);
    EXPECT_TRUE(r.has_value()) << to_string(r.error());
    return r ? *r : Bytes{};
}

Bytes run1(FilterKind::Tag tag, const Bytes& in) { return run({spec(tag)}, in); }

TEST(FilterKind, NamesAndAbbreviations) {
    struct Case {
        std::string_view name;
        FilterKind::Tag tag;
        std::string_view full;
    } cases[] = {
        {"FlateDecode", FilterKind::FlateDecode, "FlateDecode"}, {"/Fl", FilterKind::FlateDecode, "FlateDecode"},
        {"LZW", FilterKind::LZWDecode, "LZWDecode"},             {"AHx", FilterKind::ASCIIHexDecode, "ASCIIHexDecode"},
        {"A85", FilterKind::ASCII85Decode, "ASCII85Decode"},     {"RL", FilterKind::RunLengthDecode, "RunLengthDecode"},
        {"/DCT", FilterKind::DCTDecode, "DCTDecode"},            {"JPXDecode", FilterKind::JPXDecode, "JPXDecode"},
        {"JBIG2Decode", FilterKind::JBIG2Decode, "JBIG2Decode"}, {"CCF", FilterKind::CCITTFaxDecode, "CCITTFaxDecode"},
        {"Crypt", FilterKind::Crypt, "Crypt"},
    };
    for (const auto& c : cases) {
        FilterKind k = filter_kind(c.name);
        EXPECT_EQ(k.tag, c.tag) << c.name;
        EXPECT_EQ(filter_name(k), c.full) << c.name;
    }
    FilterKind other = filter_kind("/Foo");
    EXPECT_EQ(other.tag, FilterKind::Other);
    EXPECT_EQ(filter_name(other), "Foo");
    EXPECT_EQ(filter_kind("JPX").tag, FilterKind::Other);  // no abbreviation for JPX
}

TEST(Chain, RefusesImageAndUnknownFiltersBeforeDecoding) {
    // The Flate step would blow the limit if it ran first.
    Bytes bomb = test::flate_bomb(1000);
    auto r = decode(std::vector{spec(FilterKind::FlateDecode), spec(FilterKind::DCTDecode)}, bomb, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "unsupported filter: DCTDecode");

    r = decode(std::vector{spec(FilterKind::FlateDecode), FilterSpec{filter_kind("Foo")}}, bomb, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "unsupported filter: Foo");
    EXPECT_EQ(failure_of(r.error()), cos::Failure::Unsupported);
}

TEST(Chain, StepsRunInOrderAndCryptPassesThrough) {
    Bytes hex = test::zlib_compress(bytes("chained data"));
    std::string h;
    for (std::uint8_t b : hex) h += fmt::format("{:02X}", b);
    h += ">";
    EXPECT_EQ(text(run({spec(FilterKind::ASCIIHexDecode), spec(FilterKind::Crypt), spec(FilterKind::FlateDecode)},
                       bytes(h))),
              "chained data");
    EXPECT_EQ(text(run({}, bytes("as is"))), "as is");
}

TEST(Flate, TolerantDecoding) {
    Bytes plain;
    for (int i = 0; i < 5000; ++i) plain.push_back(static_cast<std::uint8_t>(i * 7 % 251));

    Bytes z = test::zlib_compress(plain);
    EXPECT_EQ(run1(FilterKind::FlateDecode, z), plain);

    Bytes bad_adler = z;
    bad_adler.back() ^= 0xFF;
    EXPECT_EQ(run1(FilterKind::FlateDecode, bad_adler), plain);

    EXPECT_EQ(run1(FilterKind::FlateDecode, test::raw_deflate(plain)), plain);

    Bytes cut(z.begin(), z.begin() + z.size() / 2);
    Bytes prefix = run1(FilterKind::FlateDecode, cut);
    EXPECT_GT(prefix.size(), 0u);
    EXPECT_LT(prefix.size(), plain.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), plain.begin()));

    Bytes garbage = z;
    std::fill(garbage.begin() + z.size() / 2, garbage.end(), 0xFF);  // corrupt from the middle on
    EXPECT_GT(run1(FilterKind::FlateDecode, garbage).size(), 0u);

    Bytes preset = {0x78, 0xBB, 0x01, 0x02, 0x03};  // header asking for a preset dictionary
    EXPECT_TRUE(run1(FilterKind::FlateDecode, preset).empty());
    run1(FilterKind::FlateDecode, bytes("not deflate at all"));  // damage is never an error
    EXPECT_TRUE(run1(FilterKind::FlateDecode, {}).empty());
}

TEST(Flate, RawDataThatLooksLikeAZlibHeader) {
    // A non-final stored block of 29 bytes whose first two bytes pass the header check.
    Bytes raw = {0x08, 29, 0x00, 0xE2, 0xFF};
    std::string body = "twenty-nine bytes of content.";
    ASSERT_EQ(body.size(), 29u);
    raw.insert(raw.end(), body.begin(), body.end());
    raw.insert(raw.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF});  // final empty stored block
    EXPECT_EQ(text(run1(FilterKind::FlateDecode, raw)), body);
}

TEST(Flate, LimitIsExactAndNamesTheLimitInForce) {
    Bytes z = test::zlib_compress(Bytes(101, 'x'));
    auto r = decode(std::vector{spec(FilterKind::FlateDecode)}, z, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "decoded output exceeds the limit of 100 bytes");
    EXPECT_EQ(failure_of(r.error()), cos::Failure::Limit);
    EXPECT_EQ(run({spec(FilterKind::FlateDecode)}, z, 101).size(), 101u);

    r = decode(std::vector{spec(FilterKind::FlateDecode)}, z, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "decoded output exceeds the limit of 0 bytes");
}

TEST(Flate, LargeOutputPastTheCountedBoundDecodesExactly) {
    // More than the part kept before counting, with varied content.
    Bytes plain(40u << 20);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < plain.size(); i += 4096) plain[i] = static_cast<std::uint8_t>(rng());
    Bytes z = test::deflate_with(plain, 15, 1);
    EXPECT_EQ(run({spec(FilterKind::FlateDecode)}, z, plain.size()), plain);
    auto r = decode(std::vector{spec(FilterKind::FlateDecode)}, z, plain.size() - 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::limit_exceeded(plain.size() - 1));

    Bytes cut(z.begin(), z.begin() + z.size() * 9 / 10);  // truncated past the counted bound
    Bytes prefix = run({spec(FilterKind::FlateDecode)}, cut);
    EXPECT_GT(prefix.size(), 32u << 20);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), plain.begin()));
}

TEST(Flate, OutputsAroundEachBufferSizeDecodeExactlyAndKeepTheLimit) {
    // Highly compressible outputs just below, at and past the sizes a decoder's buffer takes on
    // (64 KiB, 256 KiB, 1 MiB), each at no limit, a limit of exactly its size and one byte less.
    std::mt19937 rng(5);
    for (std::size_t size : {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
                             std::size_t{262145}, std::size_t{1u << 20}, std::size_t{(1u << 20) + 1}}) {
        Bytes plain(size);
        for (std::size_t i = 0; i < plain.size(); i += 997) plain[i] = static_cast<std::uint8_t>(rng());
        for (const Bytes& z : {test::zlib_compress(plain), test::raw_deflate(plain)}) {
            EXPECT_EQ(run({spec(FilterKind::FlateDecode)}, z), plain) << size;
            EXPECT_EQ(run({spec(FilterKind::FlateDecode)}, z, size), plain) << size;
            auto r = decode(std::vector{spec(FilterKind::FlateDecode)}, z, size - 1);
            ASSERT_FALSE(r) << size;
            EXPECT_EQ(r.error(), Error::limit_exceeded(size - 1)) << size;
            // Cut short, a stream still gives what could be read of it.
            Bytes cut(z.begin(), z.begin() + z.size() / 2);
            Bytes prefix = run({spec(FilterKind::FlateDecode)}, cut);
            if (size > 1) EXPECT_LT(prefix.size(), plain.size()) << size;  // one byte may come before the cut
            EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), plain.begin())) << size;
            // Bytes after the stream's end are not part of it.
            Bytes trailing = z;
            trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF});
            EXPECT_EQ(run({spec(FilterKind::FlateDecode)}, trailing), plain) << size;
        }
    }
}

TEST(Flate, OutputManyTimesItsInputDecodesExactlyAndStopsAtTheLimit) {
    // Far more than four times the input, below the counted bound: the buffer grows several times.
    Bytes plain(3u << 20);
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < plain.size(); i += 512) plain[i] = static_cast<std::uint8_t>(rng());
    Bytes z = test::zlib_compress(plain);
    ASSERT_LT(z.size() * 16, plain.size());
    EXPECT_EQ(run({spec(FilterKind::FlateDecode)}, z), plain);
    EXPECT_EQ(run({spec(FilterKind::FlateDecode)}, z, plain.size()), plain);
    for (std::size_t limit : {plain.size() - 1, std::size_t{100000}}) {
        auto r = decode(std::vector{spec(FilterKind::FlateDecode)}, z, limit);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::limit_exceeded(limit));
    }
    Bytes cut(z.begin(), z.begin() + z.size() * 3 / 4);
    Bytes prefix = run({spec(FilterKind::FlateDecode)}, cut);
    EXPECT_GT(prefix.size(), plain.size() / 2);
    EXPECT_LT(prefix.size(), plain.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), plain.begin()));
}

TEST(Flate, EncodeRoundTripsInZlibFormat) {
    Bytes plain = bytes("BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n");
    for (int i = 0; i < 8; ++i) plain.insert(plain.end(), plain.begin(), plain.end());
    Bytes z = flate_encode(plain);
    ASSERT_GE(z.size(), 6u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x9C);  // level 6 is zlib's default
    EXPECT_LT(z.size(), plain.size() / 10);
    uLongf n = plain.size();
    Bytes back(n);
    ASSERT_EQ(uncompress(back.data(), &n, z.data(), z.size()), Z_OK);  // checksum included
    EXPECT_EQ(back, plain);
    EXPECT_EQ(run1(FilterKind::FlateDecode, flate_encode({})), Bytes{});
    // What a document keeps of a compressed stream is its compressed bytes, not room for the input.
    EXPECT_EQ(z.capacity(), z.size());
}

TEST(Flate, EachEncodingIsAFreshEncodersWhateverCameBefore) {
    // The same bytes as zlib's own one-shot encoder at level 6, stream after stream and between
    // raw encodings on the same thread.
    auto fresh = [](const Bytes& plain) {
        uLongf n = compressBound(plain.size());
        Bytes out(n);
        EXPECT_EQ(compress2(out.data(), &n, plain.data(), plain.size(), 6), Z_OK);
        out.resize(n);
        return out;
    };
    // Objects: libdeflate's level 6, many objects its level 5, each from a compressor of its own.
    auto fresh_objects = [](const Bytes& plain, int level = 6) {
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        Bytes out(libdeflate_zlib_compress_bound(c, plain.size()));
        out.resize(libdeflate_zlib_compress(c, plain.data(), plain.size(), out.data(), out.size()));
        libdeflate_free_compressor(c);
        return out;
    };
    Bytes long_text;
    for (int i = 0; i < 4000; ++i) long_text.push_back(static_cast<std::uint8_t>("0 0 m 10 10 l S q Q "[i % 20] + i % 3));
    const Bytes inputs[] = {bytes("1 0 0 RG 0 0 50 40 re S"), long_text, {}, bytes("1 0 0 RG 0 0 50 40 re S"), bytes("x")};
    for (const Bytes& plain : inputs) {
        EXPECT_EQ(flate_encode(plain), fresh(plain));
        const Bytes objects = flate_encode(plain, FlateFor::Objects);
        EXPECT_EQ(objects, fresh_objects(plain));
        const Bytes many = flate_encode(plain, FlateFor::ManyObjects);
        EXPECT_EQ(many, fresh_objects(plain, 5));
        EXPECT_EQ(flate_encode(plain, FlateFor::Objects), objects);  // each level has its own compressor
        // zlib reads both back, checksum included.
        for (const Bytes* packed : {&objects, &many}) {
            uLongf n = plain.size() + 1;
            Bytes unpacked(n);
            ASSERT_EQ(uncompress(unpacked.data(), &n, packed->data(), packed->size()), Z_OK);
            unpacked.resize(n);
            EXPECT_EQ(unpacked, plain);
        }
        EXPECT_EQ(flate_encode(plain), fresh(plain));  // the tunings keep encoders apart
        auto raw = deflate_raw(plain);
        ASSERT_TRUE(raw);
        Bytes back(plain.size() + 1);
        z_stream zs{};
        ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
        zs.next_in = raw->data();
        zs.avail_in = static_cast<uInt>(raw->size());
        zs.next_out = back.data();
        zs.avail_out = static_cast<uInt>(back.size());
        EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
        back.resize(zs.total_out);
        inflateEnd(&zs);
        EXPECT_EQ(back, plain);
    }
}

// Packs 9- to 12-bit LZW codes most significant bit first.
Bytes lzw_pack(const std::vector<std::pair<unsigned, unsigned>>& codes) {
    Bytes out;
    std::uint32_t acc = 0;
    unsigned n = 0;
    for (auto [code, width] : codes) {
        acc = (acc << width) | code;
        n += width;
        while (n >= 8) {
            n -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> n));
        }
        acc &= (1u << n) - 1;
    }
    if (n) out.push_back(static_cast<std::uint8_t>(acc << (8 - n)));
    return out;
}

TEST(Lzw, DecodesStringsAndStopsAtBadCodes) {
    EXPECT_EQ(text(run1(FilterKind::LZWDecode, lzw_pack({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}))), "ABAB");
    // A code equal to the next free one: A then AA.
    EXPECT_EQ(text(run1(FilterKind::LZWDecode, lzw_pack({{65, 9}, {258, 9}, {257, 9}}))), "AAA");
    // Without the end code the data just ends.
    EXPECT_EQ(text(run1(FilterKind::LZWDecode, lzw_pack({{72, 9}, {105, 9}}))), "Hi");
    // A code past the next free one stops with what came before.
    EXPECT_EQ(text(run1(FilterKind::LZWDecode, lzw_pack({{65, 9}, {66, 9}, {300, 9}, {67, 9}}))), "AB");
    // A string code right after a clear stops too.
    EXPECT_EQ(text(run1(FilterKind::LZWDecode, lzw_pack({{65, 9}, {256, 9}, {258, 9}}))), "A");
    // Clear resets the table.
    EXPECT_EQ(text(run1(FilterKind::LZWDecode, lzw_pack({{65, 9}, {66, 9}, {256, 9}, {67, 9}, {68, 9}, {258, 9}}))),
              "ABCDCD");
}

TEST(Lzw, EarlyChangeMovesTheWidthSwitchByOneCode) {
    // 254 literals fill the table to code 510; the next code is 10 bits wide with early change,
    // still 9 bits without.
    auto stream = [](unsigned nine_bit_literals) {
        std::vector<std::pair<unsigned, unsigned>> codes{{256, 9}};
        for (unsigned i = 0; i < nine_bit_literals; ++i) codes.push_back({'a' + i % 26, 9});
        codes.push_back({'!', 10});
        codes.push_back({257, 10});
        return lzw_pack(codes);
    };
    auto expected = [](unsigned n) {
        std::string s;
        for (unsigned i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
        return s + "!";
    };
    FilterSpec early = spec(FilterKind::LZWDecode), late = early;
    late.early_change = 0;
    EXPECT_EQ(text(run({early}, stream(254))), expected(254));
    EXPECT_EQ(text(run({late}, stream(255))), expected(255));
    EXPECT_NE(text(run({late}, stream(254))), expected(254));
    EXPECT_NE(text(run({early}, stream(255))), expected(255));
}

TEST(Lzw, LongStringsAndFullTable) {
    // Repeating one byte builds ever longer strings until the table is full, then reuses the last.
    Bytes plain(9'000'000, 'q');
    std::vector<std::pair<unsigned, unsigned>> codes{{256, 9}, {'q', 9}};
    std::size_t produced = 1;
    unsigned next = 258, len = 1;
    while (produced < plain.size()) {
        unsigned n = next + 1;
        unsigned width = n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
        if (next < 4096) {
            codes.push_back({next, width});  // the code being defined: the previous string plus one byte
            produced += ++len;
            ++next;
        } else {
            codes.push_back({4095, 12});
            produced += len;
        }
    }
    Bytes out = run1(FilterKind::LZWDecode, lzw_pack(codes));
    EXPECT_EQ(out.size(), produced);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 'q'; }));
}

TEST(AsciiHex, Cases) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"616263>", "abc"}, {"61 62\n63\t>", "abc"}, {"616>", "a\x60"}, {"61z62", "a"},
        {"4A4b", "JK"},     {"", ""},               {">616263", ""},   {"6", "\x60"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(run1(FilterKind::ASCIIHexDecode, bytes(c.in))), c.out) << c.in;
}

TEST(Ascii85, Cases) {
    using namespace std::string_literals;
    struct Case {
        std::string_view in;
        std::string out;
    } cases[] = {
        {"<~87cURDZ~>", "Hello"},
        {"  <~87cUR DZ~>", "Hello"},
        {"87cURDZ", "Hello"},
        {"87cURD~>", "Hell"},             // a final group of one digit gives what came before
        {"z87cUR~>", "\0\0\0\0Hell"s},
        {"87z", ""},                      // z inside a group stops there
        {"87cURvv", "Hell"},              // a byte outside the alphabet stops
        {"s8W-!~>", "\xFF\xFF\xFF\xFF"},  // the largest group
        {"s8W-\"~>", ""},                 // 2^32 stops
        {"<~~>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text(run1(FilterKind::ASCII85Decode, bytes(c.in))), c.out) << c.in;
}

TEST(RunLength, Cases) {
    struct Case {
        Bytes in;
        std::string out;
    } cases[] = {
        {{0x02, 'A', 'B', 'C', 0xFE, 'D', 0x80}, "ABCDDD"},
        {{0x05, 'A', 'B'}, "AB"},              // truncated literal run
        {{0x00, 'A', 0x80, 0x00, 'B'}, "A"},   // 128 ends the data
        {{0x81, 'x'}, std::string(128, 'x')},
        {{0x00, 'A', 0xFF}, "A"},              // a repeat without its byte
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text(run1(FilterKind::RunLengthDecode, c.in)), c.out);
}

TEST(Limits, EveryDecoderStopsAtTheLimit) {
    struct Case {
        FilterKind::Tag tag;
        Bytes in;
        std::size_t size;
    } cases[] = {
        {FilterKind::RunLengthDecode, {0x81, 'x', 0x81, 'y'}, 256},
        {FilterKind::ASCIIHexDecode, bytes("00112233445566778899"), 10},
        {FilterKind::ASCII85Decode, bytes("zzzz"), 16},
        {FilterKind::LZWDecode, lzw_pack({{65, 9}, {258, 9}, {259, 9}, {260, 9}}), 10},
        {FilterKind::FlateDecode, test::flate_bomb(4), 1 + 4 * 258},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run({spec(c.tag)}, c.in, c.size).size(), c.size);
        auto r = decode(std::vector{spec(c.tag)}, c.in, c.size - 1);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::limit_exceeded(c.size - 1));
    }
}

TEST(Limits, DefaultLimitIsOneGibibyte) {
    // 2^23 runs of 128 bytes are exactly 1 GiB; one more byte passes the limit.
    Bytes rl((1u << 24) + 2, 0);
    for (std::size_t i = 0; i < (1u << 24); i += 2) rl[i] = 0x81;
    auto r = decode(std::vector{spec(FilterKind::RunLengthDecode)}, rl, UINT64_MAX);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "decoded output exceeds the limit of 1073741824 bytes");
}

}  // namespace
}  // namespace qw::filters
