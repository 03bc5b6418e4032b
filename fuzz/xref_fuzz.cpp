// One cross-reference section at offset 0, decoding streams through the filters.
// fuzz-deps: qw::cos qw::filters
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/cos/xref.hpp"
#include "quirewell/filters/stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    cos::XrefMap map{{3, cos::XrefEntry::in_use(1, 0)}};
    auto r = cos::read_xref_section(std::span<const std::uint8_t>(data, size), 0, map, filters::decode_stream);
    if (r) (void)r->trailer.get("Prev");
    else (void)cos::to_string(r.error());
    return 0;
}
