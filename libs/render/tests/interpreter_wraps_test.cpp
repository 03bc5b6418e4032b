#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <mupdf/fitz.h>

#include "interpreter_context.hpp"

namespace qw::render {
namespace {

struct Context {
    detail::InterpreterMemory memory;
    fz_context* ctx = detail::new_interpreter_context(&memory);
    ~Context() { fz_drop_context(ctx); }
};

// The store's table starts small and still finds every item once it has grown past its start.
TEST(InterpreterWraps, StoreTableGrowsFromFewSlots) {
    Context c;
    ASSERT_TRUE(c.ctx);
    std::size_t before = c.memory.used;
    fz_hash_table* table = fz_new_hash_table(c.ctx, 4096, sizeof(int), FZ_LOCK_ALLOC, nullptr);
    EXPECT_LT(c.memory.used - before, std::size_t{32} << 10);  // 4,096 slots are 224 KB
    static int values[5000];
    for (int k = 0; k < 5000; ++k) EXPECT_EQ(fz_hash_insert(c.ctx, table, &k, &values[k]), nullptr);
    for (int k = 0; k < 5000; ++k) EXPECT_EQ(fz_hash_find(c.ctx, table, &k), &values[k]) << k;
    fz_drop_hash_table(c.ctx, table);
    // A table made without that lock keeps the size asked for.
    before = c.memory.used;
    fz_hash_table* other = fz_new_hash_table(c.ctx, 4096, sizeof(int), -1, nullptr);
    EXPECT_GT(c.memory.used - before, std::size_t{200} << 10);
    fz_drop_hash_table(c.ctx, other);
}

// The interpreter's fonts load without the PostScript hinter, and a CFF glyph still has the box
// of its outline.
TEST(InterpreterWraps, FontsLoadWithoutTheHinter) {
    Context c;
    ASSERT_TRUE(c.ctx);
    int len = 0;
    const unsigned char* data = fz_lookup_base14_font(c.ctx, "Helvetica", &len);
    ASSERT_TRUE(data);
    fz_font* font = fz_new_font_from_memory(c.ctx, "Helvetica", data, len, 0, 1);
    auto* face = static_cast<FT_Face>(fz_font_ft_face(c.ctx, font));
    ASSERT_TRUE(face);
    EXPECT_EQ(FT_Get_Module(face->glyph->library, "pshinter"), nullptr);
    EXPECT_NE(FT_Get_Module(face->glyph->library, "cff"), nullptr);
    const int gid = fz_encode_character(c.ctx, font, 'A');
    const fz_rect box = fz_bound_glyph(c.ctx, font, gid, fz_identity);

    // The same glyph from a library of FreeType's own making, hinter and all
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_NE(FT_Get_Module(library, "pshinter"), nullptr);
    FT_Face plain = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, data, len, 0, &plain), 0);
    ASSERT_EQ(FT_Load_Glyph(plain, static_cast<FT_UInt>(gid), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    FT_BBox cbox;
    FT_Outline_Get_CBox(&plain->glyph->outline, &cbox);
    const float em = plain->units_per_EM;
    EXPECT_GT(box.x1, box.x0);
    EXPECT_NEAR(box.x0, cbox.xMin / em, 0.02);
    EXPECT_NEAR(box.y0, cbox.yMin / em, 0.02);
    EXPECT_NEAR(box.x1, cbox.xMax / em, 0.02);
    EXPECT_NEAR(box.y1, cbox.yMax / em, 0.02);
    FT_Done_Face(plain);
    FT_Done_FreeType(library);
    fz_drop_font(c.ctx, font);
}

}  // namespace
}  // namespace qw::render
