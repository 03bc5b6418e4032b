#include <gtest/gtest.h>

#include <random>

#include "quirewell/filters/filters.hpp"
#include "test_util.hpp"

namespace qw::filters {
namespace {

using test::Bytes;

FilterSpec flate(std::int64_t predictor, std::int64_t columns, std::int64_t colors = 1, std::int64_t bpc = 8) {
    FilterSpec s{FilterKind(FilterKind::FlateDecode)};
    s.predictor = predictor;
    s.columns = columns;
    s.colors = colors;
    s.bits_per_component = bpc;
    return s;
}

Bytes decode_ok(const FilterSpec& s, const Bytes& data) {
    auto r = decode(std::vector{s}, data, kMaxDecodedStream);
    EXPECT_TRUE(r.has_value());
    return r ? *r : Bytes{};
}

TEST(Png, UpGivesRunningColumnSumsAndTypeFiveEnds) {
    Bytes rows = {2, 1, 2, 3, 4, 2, 10, 20, 30, 40, 2, 250, 250, 250, 250, 5, 9, 9, 9, 9, 2, 1, 1, 1, 1};
    Bytes out = decode_ok(flate(12, 4), test::zlib_compress(rows));
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 11, 22, 33, 44, 5, 16, 27, 38}));
}

// The PNG filters, as an encoder would apply them.
Bytes png_encode(const Bytes& raw, std::size_t row, std::size_t bpp, std::mt19937& rng) {
    Bytes out;
    for (std::size_t start = 0; start < raw.size(); start += row) {
        std::size_t n = std::min(row, raw.size() - start);
        std::uint8_t type = static_cast<std::uint8_t>(rng() % 5);
        out.push_back(type);
        for (std::size_t i = 0; i < n; ++i) {
            int x = raw[start + i];
            int a = i >= bpp ? raw[start + i - bpp] : 0;
            int b = start >= row ? raw[start - row + i] : 0;
            int c = (start >= row && i >= bpp) ? raw[start - row + i - bpp] : 0;
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2
                     : type == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
            out.push_back(static_cast<std::uint8_t>(x - pred));
        }
    }
    return out;
}

TEST(Png, EveryRowTypeRoundTrips) {
    std::mt19937 rng(42);
    struct Geometry {
        std::int64_t columns, colors, bpc;
    } geometries[] = {{7, 3, 8}, {5, 1, 16}, {9, 2, 4}, {13, 1, 1}, {4, 4, 8}};
    for (const auto& g : geometries) {
        std::size_t row = static_cast<std::size_t>((g.columns * g.colors * g.bpc + 7) / 8);
        std::size_t bpp = static_cast<std::size_t>((g.colors * g.bpc + 7) / 8);
        Bytes raw(row * 6 + row / 2);  // a short last row too
        for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
        Bytes enc = png_encode(raw, row, bpp, rng);
        for (std::int64_t predictor = 10; predictor <= 15; ++predictor)
            EXPECT_EQ(decode_ok(flate(predictor, g.columns, g.colors, g.bpc), test::zlib_compress(enc)), raw)
                << g.columns << "x" << g.colors << "x" << g.bpc;
    }
}

TEST(Tiff, AddsThePixelBefore) {
    // 8 bits, 3 colors: the second pixel gets the first added.
    Bytes out = decode_ok(flate(2, 2, 3), test::zlib_compress({10, 20, 30, 1, 2, 255}));
    EXPECT_EQ(out, (Bytes{10, 20, 30, 11, 22, 29}));

    // 16 bits, big-endian, with a carry into the high byte.
    out = decode_ok(flate(2, 2, 1, 16), test::zlib_compress({0x00, 0xFF, 0x00, 0x02}));
    EXPECT_EQ(out, (Bytes{0x00, 0xFF, 0x01, 0x01}));

    // 4 bits, 1 color, 3 columns: nibbles 1, 2, 3 become 1, 3, 6; the pad nibble stays.
    out = decode_ok(flate(2, 3, 1, 4), test::zlib_compress({0x12, 0x3F, 0x12, 0x3F}));
    EXPECT_EQ(out, (Bytes{0x13, 0x6F, 0x13, 0x6F}));

    // 1 bit, 8 columns: a running parity.
    out = decode_ok(flate(2, 8, 1, 1), test::zlib_compress({0b10000000}));
    EXPECT_EQ(out, (Bytes{0b11111111}));

    // 2 bits, 2 colors, 2 columns: samples 1 2 1 3 become 1 2 2 1.
    out = decode_ok(flate(2, 2, 2, 2), test::zlib_compress({0b01100111, 0b01}));
    EXPECT_EQ(out, (Bytes{0b01101001, 0b01}));

    // A short last row goes as far as it goes: 8 bits, 1 color, 4 columns.
    out = decode_ok(flate(2, 4), test::zlib_compress({1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 2, 4}));
}

TEST(Predictor, InvalidOrImpossibleParametersGiveNoBytes) {
    Bytes z = test::zlib_compress(Bytes(64, 1));
    const FilterSpec cases[] = {
        flate(3, 4),                   // no such predictor
        flate(12, 4, 0),               // no colors
        flate(2, 4, 256),              // too many colors
        flate(12, 4, 1, 3),            // 3 bits per component
        flate(2, 0),                   // no columns
        flate(12, -5),
        flate(12, INT64_MAX, 255, 16), // the row size overflows
        flate(12, 1ll << 40, 255, 16), // a row no stream could fill
        flate(2, 1ll << 33),
    };
    for (const auto& s : cases) {
        auto r = decode(std::vector{s}, z, kMaxDecodedStream);
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->empty()) << s.predictor << " " << s.columns << " " << s.colors << " " << s.bits_per_component;
    }
    // A long row that fits a stream decodes as far as the data goes, with nothing allocated for it.
    EXPECT_EQ(decode_ok(flate(12, 100'000'000), test::zlib_compress({1, 5, 5, 5})), (Bytes{5, 10, 15}));
    EXPECT_EQ(decode_ok(flate(2, 1'000'000'000), test::zlib_compress({1, 2, 3})), (Bytes{1, 3, 6}));
}

TEST(Predictor, EarlyStopKeepsTheFilterOutputWhenTheStageFails) {
    // A non-final stored block and then nothing: the Flate step stops early with six bytes.
    const Bytes unfinished = {0x00, 6, 0, 0xF9, 0xFF, 2, 1, 1, 2, 1, 1};
    EXPECT_EQ(decode_ok(flate(3, 4), unfinished), (Bytes{2, 1, 1, 2, 1, 1}));
    EXPECT_EQ(decode_ok(flate(12, 2), unfinished), (Bytes{1, 1, 2, 2}));
    // The same bytes ending properly lose their output to the invalid parameters.
    Bytes finished = unfinished;
    finished[0] = 0x01;
    EXPECT_EQ(decode_ok(flate(3, 4), finished), Bytes{});
}

TEST(Predictor, LzwUsesItToo) {
    FilterSpec s = flate(12, 2);
    s.kind = FilterKind(FilterKind::LZWDecode);
    // Literal codes 2 1 1 2 1 1 then end: two Up rows.
    Bytes codes;
    std::uint64_t acc = 0;
    unsigned n = 0;
    for (unsigned c : {2u, 1u, 1u, 2u, 1u, 1u, 257u}) {
        acc = (acc << 9) | c;
        n += 9;
        while (n >= 8) codes.push_back(static_cast<std::uint8_t>(acc >> (n -= 8)));
    }
    if (n) codes.push_back(static_cast<std::uint8_t>(acc << (8 - n)));
    EXPECT_EQ(decode_ok(s, codes), (Bytes{1, 1, 2, 2}));
}

}  // namespace
}  // namespace qw::filters
