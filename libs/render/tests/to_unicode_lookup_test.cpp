#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "to_unicode_lookup.hpp"

extern "C" void __real_pdf_load_to_unicode(fz_context* ctx, pdf_document* doc, pdf_font_desc* font,
                                           const char** strings, char* collection, pdf_obj* cmapstm);

namespace qw::render {
namespace {

using Ranges = std::vector<std::array<unsigned int, 3>>;  // low, high, first glyph

// A font's encoding: two-byte identity when `ranges` is empty.
pdf_cmap* make_encoding(fz_context* ctx, const Ranges& ranges) {
    if (ranges.empty()) return pdf_new_identity_cmap(ctx, 0, 2);
    pdf_cmap* cmap = pdf_new_cmap(ctx);
    pdf_add_codespace(ctx, cmap, 0, 0xffff, 2);
    for (const auto& [low, high, out] : ranges) pdf_map_range_to_range(ctx, cmap, low, high, static_cast<int>(out));
    pdf_sort_cmap(ctx, cmap);
    return cmap;
}

// What each of the glyphs 0 to 0x1ffff maps to, as text.
std::vector<std::string> lookups(pdf_cmap* to_unicode) {
    std::vector<std::string> out;
    for (unsigned int glyph = 0; glyph <= 0x1ffff; ++glyph) {
        int chars[PDF_MRANGE_CAP + 256];
        const int n = to_unicode ? pdf_lookup_cmap_full(to_unicode, glyph, chars) : 0;
        std::string s;
        for (int i = 0; i < n; ++i) s += std::to_string(chars[i]) + " ";
        out.push_back(std::move(s));
    }
    return out;
}

// The glyphs-to-Unicode map made from the encoding cut to the ToUnicode map's codes gives every
// glyph what the map made from the whole encoding gives it.
TEST(ToUnicodeLookup, CutEncodingMakesTheSameMap) {
    const struct Case {
        const char* name;
        Ranges encoding;
        std::string to_unicode;  // the CMap stream's mappings
    } cases[] = {
        {"identity, single codes and ranges",
         {},
         "3 beginbfchar <0003> <0020> <0041> <00660069> <FFFF> <0041> endbfchar "
         "2 beginbfrange <0010> <001F> <0061> <0100> <0102> [<0030> <00660066> <0032>] endbfrange"},
        {"identity, nothing mapped", {}, ""},
        {"identity, a range across every code", {}, "1 beginbfrange <0000> <FFFF> <4E00> endbfrange"},
        {"ranges of glyphs, codes inside, astride and outside them",
         {{0x20, 0x7e, 1}, {0x100, 0x1ff, 200}, {0x8000, 0x8005, 40000}},
         "3 beginbfrange <0000> <0030> <0041> <01F0> <0210> <0061> <8003> <9000> <0391> endbfrange "
         "2 beginbfchar <0150> <00660069> <7FFF> <0042> endbfchar"},
    };
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    ASSERT_NE(ctx, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf_document* doc = pdf_create_document(ctx);
        const std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
                                 c.to_unicode + " endcmap CMapName currentdict /CMap defineresource pop end end";
        fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text.data()),
                                                           text.size());
        pdf_obj* stream = pdf_add_stream(ctx, doc, buffer, nullptr, 0);
        pdf_font_desc* cut = pdf_new_font_desc(ctx);
        pdf_font_desc* whole = pdf_new_font_desc(ctx);
        cut->encoding = make_encoding(ctx, c.encoding);
        whole->encoding = make_encoding(ctx, c.encoding);
        pdf_load_to_unicode(ctx, doc, cut, nullptr, nullptr, stream);
        __real_pdf_load_to_unicode(ctx, doc, whole, nullptr, nullptr, stream);
        // The encoding is the font's own again, whole
        EXPECT_EQ(lookups(cut->encoding), lookups(whole->encoding));
        const std::vector<std::string> got = lookups(cut->to_unicode), expected = lookups(whole->to_unicode);
        int shown = 0;
        for (std::size_t glyph = 0; glyph < got.size(); ++glyph)
            if (got[glyph] != expected[glyph] && ++shown <= 3)
                ADD_FAILURE() << "glyph " << glyph << ": " << got[glyph] << "instead of " << expected[glyph];
        pdf_drop_font(ctx, cut);
        pdf_drop_font(ctx, whole);
        pdf_drop_obj(ctx, stream);
        fz_drop_buffer(ctx, buffer);
        pdf_drop_document(ctx, doc);
    }
    fz_drop_context(ctx);
}

// Only an encoding of ranges in order and apart is cut: one that uses another map, or of codes
// mapped one by one past two bytes, is left whole.
TEST(ToUnicodeLookup, CutsOnlyPlainRanges) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    ASSERT_NE(ctx, nullptr);
    pdf_cmap* identity = pdf_new_identity_cmap(ctx, 0, 2);
    pdf_cmap* wide = pdf_new_cmap(ctx);
    pdf_add_codespace(ctx, wide, 0, 0xffffffff, 4);
    pdf_map_range_to_range(ctx, wide, 0x10000, 0x10010, 5);
    pdf_sort_cmap(ctx, wide);
    pdf_cmap* using_another = pdf_new_identity_cmap(ctx, 0, 2);
    pdf_set_usecmap(ctx, using_another, identity);
    EXPECT_TRUE(detail::encoding_can_be_cut(identity));
    EXPECT_FALSE(detail::encoding_can_be_cut(wide));
    EXPECT_FALSE(detail::encoding_can_be_cut(using_another));
    EXPECT_FALSE(detail::encoding_can_be_cut(nullptr));
    // Cut, the identity keeps only the codes held, each still mapped to itself
    pdf_cmap* cut = detail::cut_encoding(ctx, identity, {{3, 3}, {0x10, 0x1f}, {0x20000, 0x20001}});
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->rlen, 2);
    EXPECT_EQ(pdf_lookup_cmap(cut, 3), 3);
    EXPECT_EQ(pdf_lookup_cmap(cut, 0x15), 0x15);
    EXPECT_EQ(pdf_lookup_cmap(cut, 4), -1);
    pdf_drop_cmap(ctx, cut);
    pdf_drop_cmap(ctx, using_another);
    pdf_drop_cmap(ctx, wide);
    pdf_drop_cmap(ctx, identity);
    fz_drop_context(ctx);
}

}  // namespace
}  // namespace qw::render
