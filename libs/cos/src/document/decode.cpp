/*
 * Decodes a stream by passing it and the limit straight to the filters.
 */
#include "document_internal.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::cos::detail {

Result<std::vector<std::uint8_t>> decode_stream(const Stream& stream, std::uint64_t limit) {
    return filters::decode_stream(stream, limit);
}

}  // namespace qw::cos::detail
