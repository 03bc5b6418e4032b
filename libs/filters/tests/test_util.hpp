// Fixtures for the filter tests: Deflate data made with zlib or by hand.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw::filters::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// window_bits 15 gives the zlib format, -15 raw Deflate.
inline Bytes deflate_with(const Bytes& in, int window_bits, int level = 6) {
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&zs, in.size()));
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}
inline Bytes zlib_compress(const Bytes& in) { return deflate_with(in, 15); }
inline Bytes raw_deflate(const Bytes& in) { return deflate_with(in, -15); }

// One fixed-Huffman block: a zero byte, then `matches` copies of 258 bytes at distance 1.
// Inflates to 1 + 258 * matches zero bytes from about 13 bits per match.
inline Bytes flate_bomb(std::uint64_t matches, bool zlib_header = true) {
    Bytes out;
    if (zlib_header) out = {0x78, 0x9C};
    std::uint32_t acc = 0;
    unsigned n = 0;
    auto bit = [&](unsigned b) {
        acc |= b << n;
        if (++n == 8) {
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            n = 0;
        }
    };
    auto huff = [&](unsigned code, unsigned len) {
        while (len--) bit((code >> len) & 1);
    };
    bit(1);              // final block
    bit(1), bit(0);      // fixed Huffman codes
    huff(0x30, 8);       // literal 0
    for (std::uint64_t i = 0; i < matches; ++i) {
        huff(0xC5, 8);   // length 258
        huff(0, 5);      // distance 1
    }
    huff(0, 7);          // end of block
    if (n) out.push_back(static_cast<std::uint8_t>(acc));
    return out;
}

}  // namespace qw::filters::test
