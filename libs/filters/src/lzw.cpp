// LZWDecode: fixed 4096-entry tables, strings written backwards into the output.
#include <array>
#include <memory>

#include "decoders.hpp"

namespace qw::filters::detail {

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;  // 12-bit codes

// The string for code c is the string for prefix[c] followed by last[c]. length and first are kept
// per code so that run needs no walk to size a string or find its first byte. Only entries below
// run's next hold meaning; those above may be left from before a clear. An entry is one byte
// longer than an earlier one, so 3838 free codes reach 3839 bytes at most and fit 16 bits.
struct Table {
    std::array<std::uint16_t, kTableSize> prefix;
    std::array<std::uint16_t, kTableSize> length;
    std::array<std::uint8_t, kTableSize> last;
    std::array<std::uint8_t, kTableSize> first;
};

// Asks for room for the whole string first, so a string that does not fit leaves nothing half
// written. The prefix chain yields bytes last to first, hence the backwards fill.
template <typename Sink>
bool emit(const Table& t, unsigned code, Sink& sink) {
    std::size_t n = t.length[code];
    if (!sink.room(n)) return false;
    if constexpr (Sink::kStores) {
        std::uint8_t* p = sink.extend(n);
        while (n > 0) {
            p[--n] = t.last[code];
            code = t.prefix[code];
        }
    }
    return true;
}

template <typename Sink>
Stop run(std::span<const std::uint8_t> in, bool early_change, Table& t, Sink& sink) {
    const unsigned e = early_change ? 1 : 0;
    unsigned width = 9, next = kFirstFree;
    int prev = -1;
    std::uint32_t bits = 0;
    unsigned nbits = 0;
    std::size_t pos = 0;
    for (;;) {
        while (nbits < width) {
            if (pos == in.size()) return Stop::Complete;  // leftover bits are ignored
            bits = (bits << 8) | in[pos++];
            nbits += 8;
        }
        nbits -= width;
        unsigned code = (bits >> nbits) & ((1u << width) - 1);
        // Fewer than 8 bits stay behind, so the accumulator holds 19 at most and cannot overflow.
        bits &= (1u << nbits) - 1;

        if (code == kClear) {
            width = 9;
            next = kFirstFree;
            prev = -1;
            continue;
        }
        if (code == kEnd) return Stop::Complete;
        // The first code after a start or clear has no predecessor: it must be a literal and
        // defines no entry.
        if (prev < 0) {
            if (code > 255) return Stop::Early;
            if (!sink.room(1)) return Stop::Limit;
            sink.put(static_cast<std::uint8_t>(code));
        } else if (code < next) {
            if (!emit(t, code, sink)) return Stop::Limit;
            // Once all 4096 codes are taken, decoding goes on with the table as it stands until a
            // clear.
            if (next < kTableSize) {
                t.prefix[next] = static_cast<std::uint16_t>(prev);
                t.length[next] = static_cast<std::uint16_t>(t.length[prev] + 1);
                t.last[next] = t.first[code];
                t.first[next] = t.first[prev];
                ++next;
            }
        } else if (code == next) {
            // The code being defined right now must be stored before it is emitted. Its string is
            // the previous one plus that string's own first byte: 65 then 258 gives A, then AA. A
            // 12-bit code cannot equal next when next is 4096, so the index stays in range.
            t.prefix[next] = static_cast<std::uint16_t>(prev);
            t.length[next] = static_cast<std::uint16_t>(t.length[prev] + 1);
            t.last[next] = t.first[prev];
            t.first[next] = t.first[prev];
            ++next;
            if (!emit(t, code, sink)) return Stop::Limit;
        } else {
            return Stop::Early;
        }
        prev = static_cast<int>(code);
        unsigned n = next + e;
        // With early change the switch to 10 bits comes when next is 511, without it at 512.
        width = n < 512 ? 9 : n < 1024 ? 10 : n < 2048 ? 11 : 12;
    }
}

}  // namespace

Decoded lzw_decode(std::span<const std::uint8_t> in, std::size_t limit, bool early_change) {
    auto table = std::make_unique<Table>();
    for (unsigned i = 0; i < 256; ++i) {
        table->prefix[i] = 0;
        table->length[i] = 1;
        table->last[i] = table->first[i] = static_cast<std::uint8_t>(i);
    }
    // One table can serve repeated runs, since run resets next and never reads an entry it has not
    // yet written; the literals stay untouched.
    return count_then_store(limit, [&](auto& sink) { return run(in, early_change, *table, sink); });
}

}  // namespace qw::filters::detail
