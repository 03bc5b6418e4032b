// Reads the advance width of glyphs of a CFF font program. Input: two bytes of a glyph number
// (a CID for a CID-keyed font), then the program. Where FreeType opens the program as a bare CFF
// face, every width read must be the one FreeType gives, and the one-glyph read must agree with
// the reading of the program's tables once.
// fuzz-deps: qw::fonts qw::sys::freetype
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_ADVANCES_H

#include "quirewell/fonts/cff_widths.hpp"

namespace {
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l)) std::abort();
        return l;
    }();
    return lib;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t gid = static_cast<std::uint32_t>(data[0]) << 8 | data[1];
    const std::span<const std::uint8_t> program(data + 2, size - 2);
    const std::optional<qw::fonts::CffWidths> tables = qw::fonts::CffWidths::read(program);
    FT_Face face = nullptr;
    const bool opened = !program.empty() &&
                        FT_New_Memory_Face(library(), program.data(), static_cast<FT_Long>(program.size()), 0, &face) == 0;
    const char* format = opened ? FT_Get_Font_Format(face) : nullptr;
    const bool bare_cff = opened && !FT_IS_SFNT(face) && face->num_glyphs > 0 && format && std::strcmp(format, "CFF") == 0;
    for (std::uint32_t g : {gid, gid + 1, 0u}) {
        const std::optional<std::int32_t> one = qw::fonts::cff_glyph_width(program, g);
        const std::optional<std::int32_t> many = tables ? tables->width(program, g) : std::nullopt;
        if (one && many && *one != *many) std::abort();
        if (!bare_cff || !many || g >= static_cast<std::uint32_t>(face->num_glyphs)) continue;
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &advance) == 0 && advance != *many) std::abort();
    }
    if (face) FT_Done_Face(face);
    return 0;
}
