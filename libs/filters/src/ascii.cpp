// ASCIIHexDecode, ASCII85Decode and RunLengthDecode.
#include "decoders.hpp"

namespace qw::filters::detail {

namespace {

// Decodes hex, base-85 and run-length data with one loop per format, each run twice by
// count_then_store: first to count the output, then to store it. A loop must therefore depend on
// its input alone and ask `room` for exactly the bytes it writes next, since the counting pass
// measures only those requests. Damage ends a loop early but keeps the bytes written so far, while
// passing the limit gives no data.
bool is_space(std::uint8_t c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

int hex_digit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <typename Sink>
Stop hex_run(std::span<const std::uint8_t> in, Sink& sink) {
    // The high digit waiting for its partner; -1 means none, since 0 is a valid digit.
    int pending = -1;
    for (std::uint8_t c : in) {
        if (is_space(c)) continue;
        if (c == '>') break;
        int v = hex_digit(c);
        if (v < 0) return Stop::Early;
        if (pending < 0) {
            pending = v;
        } else {
            if (!sink.room(1)) return Stop::Limit;
            sink.put(static_cast<std::uint8_t>(pending * 16 + v));
            pending = -1;
        }
    }
    // An odd last digit is read as if a 0 followed: "4A7>" gives 0x4A, 0x70.
    if (pending >= 0) {
        if (!sink.room(1)) return Stop::Limit;
        sink.put(static_cast<std::uint8_t>(pending * 16));
    }
    return Stop::Complete;
}

constexpr std::uint64_t k2to32 = 1ull << 32;

// Writes the top `count` bytes of a 32-bit value, highest first. `count` must not exceed 4, or the
// shift would wrap around.
template <typename Sink>
bool put_group(std::uint64_t value, std::size_t count, Sink& sink) {
    if (!sink.room(count)) return false;
    for (std::size_t i = 0; i < count; ++i) sink.put(static_cast<std::uint8_t>(value >> (24 - 8 * i)));
    return true;
}

template <typename Sink>
Stop a85_run(std::span<const std::uint8_t> in, Sink& sink) {
    std::size_t pos = 0;
    while (pos < in.size() && is_space(in[pos])) ++pos;
    // The opening mark has to be skipped here: '<' is also a valid digit, and '~' would end the
    // data at once.
    if (in.size() - pos >= 2 && in[pos] == '<' && in[pos + 1] == '~') pos += 2;
    std::uint64_t value = 0;
    unsigned digits = 0;
    for (; pos < in.size(); ++pos) {
        std::uint8_t c = in[pos];
        if (is_space(c)) continue;
        if (c == '~') break;
        if (c == 'z') {
            // 'z' stands for a whole group of four zero bytes, so it cannot occur inside a group.
            if (digits != 0) return Stop::Early;
            if (!sink.room(4)) return Stop::Limit;
            sink.fill(0, 4);
            continue;
        }
        if (c < '!' || c > 'u') return Stop::Early;
        value = value * 85 + (c - '!');
        if (++digits == 5) {
            // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, hence the 64-bit
            // value and this check.
            if (value >= k2to32) return Stop::Early;
            if (!put_group(value, 4, sink)) return Stop::Limit;
            value = 0;
            digits = 0;
        }
    }
    if (digits == 1) return Stop::Early;
    if (digits > 1) {
        // Pads with the highest digit so that cutting off the low bytes gives the right result.
        // "5l" has digits 20 and 75: padded with 84 the value is 1090685999, top byte 0x41; padded
        // with 0 it would be 0x40.
        for (unsigned i = digits; i < 5; ++i) value = value * 85 + 84;
        if (value >= k2to32) return Stop::Early;
        if (!put_group(value, digits - 1, sink)) return Stop::Limit;
    }
    return Stop::Complete;
}

template <typename Sink>
Stop rl_run(std::span<const std::uint8_t> in, Sink& sink) {
    std::size_t pos = 0;
    while (pos < in.size()) {
        unsigned n = in[pos++];
        if (n == 128) break;
        if (n < 128) {
            // A literal run cut short by the end of input still yields the bytes that are there.
            std::size_t want = n + 1, have = std::min(want, in.size() - pos);
            if (!sink.room(have)) return Stop::Limit;
            sink.append(in.data() + pos, have);
            pos += have;
            if (have < want) return Stop::Early;
        } else {
            if (pos == in.size()) return Stop::Early;
            if (!sink.room(257 - n)) return Stop::Limit;
            // Lengths 129 to 255 repeat the next byte 128 down to 2 times; 254 gives 3 copies.
            sink.fill(in[pos++], 257 - n);
        }
    }
    return Stop::Complete;
}

}  // namespace

Decoded ascii_hex_decode(std::span<const std::uint8_t> in, std::size_t limit) {
    return count_then_store(limit, [&](auto& sink) { return hex_run(in, sink); });
}

Decoded ascii85_decode(std::span<const std::uint8_t> in, std::size_t limit) {
    return count_then_store(limit, [&](auto& sink) { return a85_run(in, sink); });
}

Decoded run_length_decode(std::span<const std::uint8_t> in, std::size_t limit) {
    return count_then_store(limit, [&](auto& sink) { return rl_run(in, sink); });
}

}  // namespace qw::filters::detail
