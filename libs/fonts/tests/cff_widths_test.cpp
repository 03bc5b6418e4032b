/*
 * Checks cff_glyph_width on small CFF programs assembled byte by byte. The first test runs through
 * the ways a charstring can begin with or without a width, the second looks widths up by CID, and
 * the third covers programs for which the function must return nothing. The first two also have
 * FreeType read the same bytes, so the expected numbers do not rest on hand calculation alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "cff_program.hpp"
#include "quirewell/fonts/cff_widths.hpp"

namespace qw::fonts {
namespace {

using namespace testing::cff;

// FreeType's unscaled advance, as the interpreter asks for it.
std::optional<long> freetype_advance(const Bytes& program, unsigned gid) {
    FT_Library library = nullptr;
    // FreeType returns 0 for success, so the checks here read inverted. A failure at any step
    // leaves the result empty, which then shows up as a mismatch in the test.
    if (FT_Init_FreeType(&library)) return std::nullopt;
    FT_Face face = nullptr;
    std::optional<long> out;
    if (!FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face)) {
        FT_Fixed advance = 0;
        if (!FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM, &advance))
            out = advance;
        // The face goes before the library that owns it.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

TEST(CffWidths, WidthsAsTheCharstringInterpreterReadsThem) {
    // defaultWidthX 500, nominalWidthX 100
    const Bytes private_dict = int32_operand(500) + Bytes{20} + int32_operand(100) + Bytes{21};
    // A width is one operand more than the first stack-clearing operator needs, and it is added to
    // nominalWidthX; without it defaultWidthX applies. Stems take pairs, so 7 10 20 before hstem
    // leaves 7 over and gives 107, while 10 20 gives 500. rmoveto needs two operands, hmoveto and
    // vmoveto one, endchar none or four. Operands waiting at a hintmask count as stems, so 3 10 20
    // gives 103.
    const std::vector<Bytes> glyphs = {
        {kEndchar},                                                         // default
        {num(50), kEndchar},                                                // 50 + 100
        {num(1), num(2), num(3), num(4), num(5), kEndchar},                 // five: seac, width first
        {num(1), num(2), num(3), kEndchar},                                 // three: no width
        {num(7), num(10), num(20), kHstem, num(0), num(0), kRmoveto, kEndchar},  // odd stems
        {num(10), num(20), kHstem, num(0), num(0), kRmoveto, kEndchar},     // even stems
        {num(5), num(10), num(20), kRmoveto, kEndchar},                     // rmoveto with a width
        {num(10), num(20), kRmoveto, kEndchar},                             // and without
        {num(5), num(10), kHmoveto, kEndchar},
        {num(10), kVmoveto, kEndchar},
        {num(3), num(10), num(20), kHintmask, 0x80, num(0), num(0), kRmoveto, kEndchar},  // implied stems
        {255, 0x00, 0x32, 0x80, 0x00, kEndchar},                            // 50.5 + 100 rounds up
        {255, 0xFF, 0xCD, 0x80, 0x00, kEndchar},                            // -50.5 + 100
        {28, 0x01, 0x00, kEndchar},                                         // 256
        {251, 0x00, kEndchar},                                              // -108
        {250, 0xFF, kEndchar},                                              // 1131
        {num(50)},                                                          // the end counts as endchar
    };
    const Bytes program = cff_program(glyphs, private_dict);
    // The later entries exercise number formats. 255 starts a 16.16 value: 00 32 80 00 is 50.5,
    // and 150.5 rounds to 151; FF CD 80 00 is -50.5, and 49.5 rounds to 50. 28 starts a 16-bit
    // value, 256 here, giving 356. The two-byte forms give -108 + 100 = -8 and 3 * 256 + 255 + 108
    // = 1131, hence 1231.
    const std::vector<std::int32_t> expected = {500, 150, 101, 500, 107, 500, 105, 500, 105, 500,
                                                103, 151, 50, 356, -8, 1231, 150};
    // Stops the test early, since the loop indexes expected by glyph.
    ASSERT_EQ(expected.size(), glyphs.size());
    for (unsigned gid = 0; gid < glyphs.size(); ++gid) {
        const auto ours = cff_glyph_width(program, gid);
        // Asserts instead of expecting, because the next lines dereference the result.
        ASSERT_TRUE(ours) << "glyph " << gid;
        EXPECT_EQ(*ours, expected[gid]) << "glyph " << gid;
        EXPECT_EQ(freetype_advance(program, gid), std::optional<long>(*ours)) << "glyph " << gid;
    }
}

// A CID-keyed font: CIDs through the charset to glyphs, glyphs through FDSelect to the Private
// DICT of their font dictionary.
TEST(CffWidths, CidKeyedFontsUseTheirGlyphsFontDictionary) {
    // Two font dictionaries: widths 500/100 and 700/-20.
    const Bytes private0 = int32_operand(500) + Bytes{20} + int32_operand(100) + Bytes{21};
    const Bytes private1 = int32_operand(700) + Bytes{20} + int32_operand(-20) + Bytes{21};
    const std::vector<Bytes> glyphs = {{kEndchar}, {num(50), kEndchar}, {kEndchar}, {num(50), kEndchar}, {num(9), kEndchar}};
    // The layout after the fixed-size Top DICT: CharStrings, charset, FDSelect, FDArray, Privates.
    const Bytes header{1, 0, 4, 4};
    const Bytes names = index({{'F'}});
    // Operator 12 30 marks the font as CID-keyed and has to come first in the Top DICT.
    const Bytes ros = Bytes{num(1), num(2), num(0), 12, 30};
    // int32_operand takes five bytes whatever the value, so the size is known before the offsets
    // are: 5 + 20 + 6 = 31.
    const std::size_t top_size = ros.size() + 4 * 5 + 6;  // four offsets and their operators
    // The two 2s are the empty String and Global Subr INDEXes, which are just a count. Here the
    // sum is 4 + 12 + 42 + 4 = 62.
    const std::size_t charstrings = header.size() + names.size() + index({Bytes(top_size)}).size() + 2 + 2;
    const Bytes glyph_index = index(glyphs);
    // charset format 2: glyphs 1-2 are CIDs 10-11, glyphs 3-4 are CIDs 20 and 11 (11 again)
    const Bytes charset = {2, 0, 10, 0, 1, 0, 20, 0, 0, 0, 11, 0, 0};
    // FDSelect format 3: glyphs 0-2 in dictionary 0, 3-4 in dictionary 1
    const Bytes fd_select = {3, 0, 2, 0, 0, 0, 0, 3, 1, 0, 5};
    const std::size_t charset_at = charstrings + glyph_index.size();
    const std::size_t fd_select_at = charset_at + charset.size();
    const std::size_t fd_array_at = fd_select_at + fd_select.size();
    const auto font_dict = [](std::size_t size, std::size_t at) {
        return int32_operand(static_cast<std::int32_t>(size)) + int32_operand(static_cast<std::int32_t>(at)) + Bytes{18};
    };
    // Zeros serve for measuring, since the real sizes and offsets take the same number of bytes.
    const std::size_t fd_array_size = index({font_dict(0, 0), font_dict(0, 0)}).size();
    const std::size_t private0_at = fd_array_at + fd_array_size;
    const Bytes fd_array = index({font_dict(private0.size(), private0_at),
                                  font_dict(private1.size(), private0_at + private0.size())});
    const Bytes top = ros + int32_operand(static_cast<std::int32_t>(charstrings)) + Bytes{17} +
                      int32_operand(static_cast<std::int32_t>(charset_at)) + Bytes{15} +
                      int32_operand(static_cast<std::int32_t>(fd_select_at)) + Bytes{12, 37} +
                      int32_operand(static_cast<std::int32_t>(fd_array_at)) + Bytes{12, 36};
    // Every offset was computed from top_size, so a different real size would shift them all.
    ASSERT_EQ(top.size(), top_size);
    // The order must be the one the offsets were added up in.
    const Bytes program = header + names + index({top}) + index({}) + index({}) + glyph_index + charset + fd_select +
                          fd_array + private0 + private1;
    struct Case {
        unsigned cid;
        std::optional<std::int32_t> width;
    };
    // CID 10 is glyph 1 in dictionary 0: 50 + 100 = 150. CID 20 is glyph 3 in dictionary 1: 50 -
    // 20 = 30. CID 11 belongs to glyphs 2 and 4; the first wins with the default 500, where glyph
    // 4 would give 9 - 20 = -11. CIDs 12 and 21 are not in the charset.
    const Case cases[] = {{0, 500}, {10, 150}, {11, 500}, {20, 30}, {12, std::nullopt}, {21, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(cff_glyph_width(program, c.cid), c.width) << "CID " << c.cid;
        if (c.width) {
            // For a bare CID-keyed CFF, FreeType takes the CID where it otherwise takes a glyph
            // index.
            EXPECT_EQ(freetype_advance(program, c.cid), std::optional<long>(*c.width)) << "CID " << c.cid;
        }
    }
}

// Where the width takes more than the charstring's head, the caller asks the interpreter.
TEST(CffWidths, LeftToTheInterpreter) {
    const Bytes widths = int32_operand(500) + Bytes{20} + int32_operand(100) + Bytes{21};
    // 30 starts a decimal number stored in half-bytes: 1, a for the point, 5, f for the end.
    const Bytes real_nominal = int32_operand(500) + Bytes{20} + Bytes{30, 0x1A, 0x5F, 21};  // 1.5
    Bytes overflow;
    // Type 2 charstrings allow 48 operands on the stack, so 49 is the smallest count that
    // overflows it.
    for (int i = 0; i < 49; ++i) overflow.push_back(num(1));
    overflow.push_back(kEndchar);
    struct Case {
        const char* what;
        Bytes program;
        unsigned gid;
    };
    // Most programs put a plain endchar at glyph 0 and the case itself at glyph 1. The two with
    // extra Top DICT entries fail for the font as a whole, so glyph 0 will do: 12 30 announces CID
    // keys without the tables for them, and 12 6 selects charstring type 1.
    const std::vector<Case> cases = {
        {"a global subroutine first", cff_program({{kEndchar}, {num(0), 29}}, widths), 1},
        {"arithmetic first", cff_program({{kEndchar}, {num(1), num(2), 12, 10, kEndchar}}, widths), 1},
        {"a drawing operator first", cff_program({{kEndchar}, {num(1), num(2), 5, num(9), kEndchar}}, widths), 1},
        {"an empty charstring", cff_program({{kEndchar}, {}}, widths), 1},
        {"more operands than the stack holds", cff_program({{kEndchar}, overflow}, widths), 1},
        {"a real nominal width", cff_program({{kEndchar}, {num(5), kEndchar}}, real_nominal), 1},
        {"a glyph past the last", cff_program({{kEndchar}}, widths), 1},
        {"CID-keyed without its tables", cff_program({{kEndchar}}, widths, Bytes{num(1), num(2), num(0), 12, 30}), 0},
        {"Type 1 charstrings", cff_program({{kEndchar}}, widths, Bytes{num(1), 12, 6}), 0},
        {"cut short", cff_program({{kEndchar}, {num(5), kEndchar}}, widths), 1},
    };
    for (const Case& c : cases) {
        Bytes program = c.program;
        // The Private DICT is the last part of the program and takes 5 + 1 + 5 + 1 = 12 bytes, so
        // this cuts off exactly that and leaves the Top DICT pointing past the end.
        if (std::string(c.what) == "cut short") program.resize(program.size() - 12);
        EXPECT_FALSE(cff_glyph_width(program, c.gid)) << c.what;
    }
    // Without a Private DICT both widths are 0.
    const Bytes bare = cff_program({{kEndchar}, {num(40), kEndchar}}, {});
    // A width of 0 is a found value; an empty result would not compare equal to it.
    EXPECT_EQ(cff_glyph_width(bare, 0), 0);
    EXPECT_EQ(cff_glyph_width(bare, 1), 40);
    EXPECT_EQ(freetype_advance(bare, 1), 40);
}

}  // namespace
}  // namespace qw::fonts
