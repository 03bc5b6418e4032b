// FlateDecode with a predictor chosen by the first bytes; encoded data must decode back.
// fuzz-deps: qw::filters
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quirewell/filters/filters.hpp"

using namespace qw::filters;

// Puts one input through two checks. The bytes after a four-byte header are decoded with fuzzed
// predictor settings, where the only failure accepted is the limit error. The same bytes are then
// encoded and must come back unchanged from a plain decode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static constexpr std::int64_t kPredictors[] = {1, 2, 10, 12, 15, 3};
    FilterSpec spec{FilterKind(FilterKind::FlateDecode)};
    spec.predictor = kPredictors[data[0] % 6];
    // The 64-bit operand keeps the shift from overflowing: 0x80 gives 2147483648 columns, while
    // 0x7F gives 127.
    spec.columns = data[1] & 0x80 ? std::int64_t{data[1]} << 24 : data[1];
    spec.colors = data[2] % 5;
    spec.bits_per_component = data[3] & 0x1F;
    const std::uint64_t limit = (data[0] & 0x80) ? 1000 : 4u << 20;
    std::span<const std::uint8_t> in(data + 4, size - 4);

    auto r = decode(std::vector{spec}, in, limit);
    if (r && r->size() > limit) std::abort();
    if (!r && r.error() != Error::limit_exceeded(limit)) std::abort();

    auto encoded = flate_encode(in);
    auto back = decode(std::vector{FilterSpec{FilterKind(FilterKind::FlateDecode)}}, encoded, kMaxDecodedStream);
    if (!back || !std::equal(back->begin(), back->end(), in.begin(), in.end())) std::abort();
    return 0;
}
