// Arbitrary bytes through the JPEG 2000 box parser: every payload lies inside the input.
// fuzz-deps: qw::create
#include <cstddef>
#include <cstdint>

#include "quirewell/create/create.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const qw::create::Jp2Box& box : qw::create::jp2_boxes(bytes)) {
        if (box.type.size() != 4) __builtin_trap();
        if (box.payload.data() < data || box.payload.data() + box.payload.size() > data + size) __builtin_trap();
        (void)qw::create::jp2_boxes(box.payload);
    }
    (void)qw::create::read_jpeg2000("in", bytes);
    return 0;
}
