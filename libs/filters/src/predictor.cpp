// TIFF and PNG predictors, undone in place: no row buffer is ever allocated.
#include <cstdlib>

#include "decoders.hpp"

namespace qw::filters::detail {

namespace {

// Filled by apply_predictor after its checks, which the loops here rely on: row_length and
// bytes_per_pixel are at least 1, and bits is 1, 2, 4, 8 or 16.
struct Geometry {
    std::size_t row_length;       // bytes per row, without the PNG type byte
    std::size_t bytes_per_pixel;
    std::uint64_t samples_per_row;
    unsigned colors;
    unsigned bits;
};

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For 10, 20 and 15 the
// estimate is 15, so c wins. The arithmetic is in int because the estimate runs from -255 to 510.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    int p = int(a) + int(b) - int(c);
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Each row is undone by its own type byte, so the predictor number from 10 to 15 makes no
// difference here.
void png(std::vector<std::uint8_t>& data, const Geometry& g) {
    const std::size_t n = data.size(), rl = g.row_length, bpp = g.bytes_per_pixel;
    std::uint8_t* d = data.data();
    std::size_t in = 0, out = 0;  // out trails in by one type byte per row, so rows move down in place
    bool first = true;
    while (in < n) {
        std::uint8_t type = d[in++];
        // An unknown row type ends the work: the rows before it are kept and the resize drops the
        // rest.
        if (type > 4) break;
        // A short last row is decoded as far as it goes.
        std::size_t avail = std::min(rl, n - in);
        std::uint8_t* row = d + out;
        // Only the last row can be short, so a full decoded row lies directly before this one. The
        // first row treats the row above as zeros.
        const std::uint8_t* up = first ? nullptr : row - rl;
        for (std::size_t i = 0; i < avail; ++i) {
            // The read position is always ahead of the write position, so no unread byte is
            // overwritten. The neighbours come from decoded output, not from the filtered input.
            std::uint8_t x = d[in + i];
            std::uint8_t a = i >= bpp ? row[i - bpp] : 0;
            std::uint8_t b = up ? up[i] : 0;
            std::uint8_t c = (up && i >= bpp) ? up[i - bpp] : 0;
            switch (type) {
                case 1: x = static_cast<std::uint8_t>(x + a); break;
                case 2: x = static_cast<std::uint8_t>(x + b); break;
                // The sum keeps its carry before halving: 200 and 100 average to 150.
                case 3: x = static_cast<std::uint8_t>(x + ((unsigned(a) + b) >> 1)); break;
                case 4: x = static_cast<std::uint8_t>(x + paeth(a, b, c)); break;
                default: break;
            }
            row[i] = x;
        }
        in += avail;
        out += avail;
        first = false;
    }
    data.resize(out);
}

// Adds to each sample the decoded one of the same color in the pixel to its left. The first pixel
// of a row stays as it is, and the data keeps its length.
void tiff(std::vector<std::uint8_t>& data, const Geometry& g) {
    const std::size_t n = data.size(), rl = g.row_length;
    const unsigned colors = g.colors, bits = g.bits;
    for (std::size_t start = 0; start < n; start += std::min(rl, n - start)) {
        std::uint8_t* row = data.data() + start;
        const std::size_t avail = std::min(rl, n - start);
        if (bits == 8) {
            for (std::size_t i = colors; i < avail; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - colors]);
        } else if (bits == 16) {
            // Samples are big-endian and added modulo 65536, so a carry crosses bytes: 0x01FF plus
            // 0x0001 gives 0x0200. An odd byte at the end of a short row is left alone.
            for (std::size_t i = colors; i < avail / 2; ++i) {
                unsigned v = (unsigned(row[2 * i]) << 8 | row[2 * i + 1]) +
                             (unsigned(row[2 * (i - colors)]) << 8 | row[2 * (i - colors) + 1]);
                row[2 * i] = static_cast<std::uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<std::uint8_t>(v);
            }
        } else {
            // Padding bits at the row's end are not samples. Three 4-bit samples fill 12 bits of a
            // 2-byte row, and the last 4 bits stay untouched.
            const std::uint64_t count = std::min<std::uint64_t>(g.samples_per_row, std::uint64_t{avail} * 8 / bits);
            const unsigned mask = (1u << bits) - 1;
            // Samples of 1, 2 or 4 bits never straddle a byte, so one byte and one shift are
            // enough.
            auto get = [&](std::uint64_t s) {
                std::uint64_t bit = s * bits;
                return (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
            };
            for (std::uint64_t s = colors; s < count; ++s) {
                std::uint64_t bit = s * bits;
                unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                unsigned v = (get(s) + get(s - colors)) & mask;
                std::uint8_t& byte = row[bit / 8];
                byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (v << shift));
            }
        }
    }
}

}  // namespace

// Returns false, with data unchanged, for parameters that cannot describe a row. Predictor 1
// succeeds before the other parameters are looked at.
bool apply_predictor(const FilterSpec& spec, std::vector<std::uint8_t>& data) {
    if (spec.predictor == 1) return true;
    const bool is_tiff = spec.predictor == 2;
    const bool is_png = spec.predictor >= 10 && spec.predictor <= 15;
    if (!is_tiff && !is_png) return false;
    const std::int64_t bpc = spec.bits_per_component;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return false;
    if (spec.colors < 1 || spec.colors > 255 || spec.columns < 1) return false;

    std::uint64_t samples = 0, row_bits = 0;
    // columns has no upper bound of its own, so both products are checked. The casts are sound
    // because values below 1 were refused above.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(spec.columns), static_cast<std::uint64_t>(spec.colors),
                               &samples) ||
        __builtin_mul_overflow(samples, static_cast<std::uint64_t>(bpc), &row_bits))
        return false;
    // Rounds up without adding 7 first, which could wrap for a huge row_bits.
    const std::uint64_t row_length = row_bits / 8 + (row_bits % 8 != 0);
    // A row longer than any decoded stream can never be filled: such parameters are impossible.
    if (row_length > kMaxDecodedStream) return false;

    Geometry g;
    g.row_length = static_cast<std::size_t>(row_length);
    // Rounds up so that pixels smaller than a byte use the byte before: 1 color of 1 bit gives 1,
    // 3 colors of 8 bits give 3.
    g.bytes_per_pixel = static_cast<std::size_t>((spec.colors * bpc + 7) / 8);
    g.samples_per_row = samples;
    g.colors = static_cast<unsigned>(spec.colors);
    g.bits = static_cast<unsigned>(bpc);
    if (is_tiff)
        tiff(data, g);
    else
        png(data, g);
    return true;
}

}  // namespace qw::filters::detail
