// Glyph advance widths of a bare CFF font program read from the head of each charstring.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qw::fonts {

// The advance width, in font units, that FreeType's CFF interpreter gives glyph `gid` of the
// first font of `program` (a CFF font set with Type 2 charstrings; of a CID-keyed font, `gid` is a
// CID, as the interpreter takes it): the first operand of the first width-bearing operator plus
// nominalWidthX, rounded as the interpreter rounds it, or defaultWidthX. None where the answer would need more than that (a subroutine or
// an arithmetic operator before the width, a real number in the private dictionary, a damaged
// table), for the caller to ask the interpreter.
std::optional<std::int32_t> cff_glyph_width(std::span<const std::uint8_t> program, std::uint32_t gid);

// The same for many glyphs of one program: its tables read once.
class CffWidths {
public:
    struct Widths {
        std::int32_t default_width = 0;  // defaultWidthX
        std::int32_t nominal = 0;        // nominalWidthX
    };
    // None where no glyph's width could be read so.
    static std::optional<CffWidths> read(std::span<const std::uint8_t> program);
    // Of glyph `gid` of the program it was read from.
    std::optional<std::int32_t> width(std::span<const std::uint8_t> program, std::uint32_t gid) const;

private:
    std::uint32_t glyphs_[2] = {};   // the CharStrings INDEX: count and offset size,
    std::size_t glyph_at_[2] = {};   // where its offsets and its data start
    bool cid_ = false;
    std::size_t fd_select_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cids_;  // CID and glyph, by CID
    std::vector<std::optional<Widths>> dicts_;  // of each font dictionary, or of the font
};

}  // namespace qw::fonts
