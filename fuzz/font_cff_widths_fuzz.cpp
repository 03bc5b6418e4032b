// Reads the advance width of glyphs of a CFF font program. Input: two bytes of a glyph number
// (a CID for a CID-keyed font), then the program.
// fuzz-deps: qw::fonts
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <span>

#include "quirewell/fonts/cff_widths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t gid = static_cast<std::uint32_t>(data[0]) << 8 | data[1];
    const std::span<const std::uint8_t> program(data + 2, size - 2);
    for (std::uint32_t g : {gid, gid + 1, 0u}) (void)qw::fonts::cff_glyph_width(program, g);
    return 0;
}
