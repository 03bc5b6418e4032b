// ASCIIHexDecode on its own and with a small output limit.
// fuzz-deps: qw::filters
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quirewell/filters/filters.hpp"

using namespace qw::filters;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> in(data, size);
    const std::vector<FilterSpec> chain{FilterSpec{FilterKind(FilterKind::ASCIIHexDecode)}};
    auto full = decode(chain, in, kMaxDecodedStream);
    if (!full) std::abort();  // never more than 64 bytes out per byte in
    const std::uint64_t limit = size / 2;
    auto bounded = decode(chain, in, limit);
    if (bounded.has_value() != (full->size() <= limit)) std::abort();
    if (bounded && *bounded != *full) std::abort();
    if (!bounded && bounded.error() != Error::limit_exceeded(limit)) std::abort();
    return 0;
}
