// LZWDecode with early change and a predictor chosen by the first bytes.
// fuzz-deps: qw::filters
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quirewell/filters/filters.hpp"

using namespace qw::filters;

// Decodes the bytes after a two-byte header and aborts when the output is longer than the limit,
// or when decoding fails with anything but the limit error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    FilterSpec spec{FilterKind(FilterKind::LZWDecode)};
    spec.early_change = data[0] & 1;
    // Bit 1 wins over bit 2, so a first byte of 6 picks predictor 2.
    spec.predictor = data[0] & 2 ? 2 : data[0] & 4 ? 12 : 1;
    spec.columns = data[1] + 1;
    spec.colors = 1 + (data[0] >> 6);
    const std::uint64_t limit = (data[0] & 8) ? 5000 : 4u << 20;
    auto r = decode(std::vector{spec}, std::span<const std::uint8_t>(data + 2, size - 2), limit);
    if (r && r->size() > limit) std::abort();
    if (!r && r.error() != Error::limit_exceeded(limit)) std::abort();
    return 0;
}
