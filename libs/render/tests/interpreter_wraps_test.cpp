#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstdlib>
#include <thread>

#include "interpreter_context.hpp"
#include "pdf_fixture.hpp"
#include "../../fonts/tests/cff_program.hpp"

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

// Whether the FreeType library behind the font has the PostScript hinter.
bool hinter_in_library_of(fz_context* ctx, fz_font* font) {
    auto* face = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
    return face && FT_Get_Module(face->glyph->library, "pshinter") != nullptr;
}

// Only a library made for page text, at an antialiasing level that never hints, goes without it.
TEST(InterpreterWraps, OnlyPageTextFontsLoadWithoutTheHinter) {
    struct Case {
        const char* name;
        bool page_text;
        int aa_level;
        bool hinter;
    };
    const Case cases[] = {
        {"drawing", false, 8, true},
        {"page text", true, 8, false},
        {"page text at a level that hints", true, 0, true},
    };
    int len = 0;
    for (const Case& k : cases) {
        Context c;
        ASSERT_TRUE(c.ctx);
        fz_set_aa_level(c.ctx, k.aa_level);
        const unsigned char* data = fz_lookup_base14_font(c.ctx, "Helvetica", &len);
        ASSERT_TRUE(data);
        if (k.page_text) detail::text_fonts_context = c.ctx;
        fz_font* font = fz_new_font_from_memory(c.ctx, "Helvetica", data, len, 0, 1);
        detail::text_fonts_context = nullptr;
        EXPECT_EQ(hinter_in_library_of(c.ctx, font), k.hinter) << k.name;
        fz_drop_font(c.ctx, font);
    }
}

// A library made elsewhere as the desktop toolkit makes its own keeps the hinter, also while
// another thread runs page text.
TEST(InterpreterWraps, OtherLibrariesKeepTheHinter) {
    Context c;
    ASSERT_TRUE(c.ctx);
    detail::text_fonts_context = c.ctx;
    bool hinter = false;
    std::thread([&hinter] {
        FT_MemoryRec_ memory{};
        memory.alloc = [](FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); };
        memory.free = [](FT_Memory, void* block) { std::free(block); };
        memory.realloc = [](FT_Memory, long, long size, void* block) {
            return std::realloc(block, static_cast<std::size_t>(size));
        };
        FT_Library library = nullptr;
        if (FT_New_Library(&memory, &library) != 0) return;
        FT_Add_Default_Modules(library);
        hinter = FT_Get_Module(library, "pshinter") != nullptr;
        FT_Done_Library(library);
    }).join();
    detail::text_fonts_context = nullptr;
    EXPECT_TRUE(hinter);
}

// Without the hinter a CFF glyph of page text still has the box of its outline.
TEST(InterpreterWraps, PageTextGlyphBoxesWithoutTheHinter) {
    Context c;
    ASSERT_TRUE(c.ctx);
    int len = 0;
    const unsigned char* data = fz_lookup_base14_font(c.ctx, "Helvetica", &len);
    ASSERT_TRUE(data);
    detail::text_fonts_context = c.ctx;
    fz_font* font = fz_new_font_from_memory(c.ctx, "Helvetica", data, len, 0, 1);
    detail::text_fonts_context = nullptr;
    ASSERT_FALSE(hinter_in_library_of(c.ctx, font));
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

// While page text runs a page, the glyphs the interpreter bounds get the font's box and no glyph
// is measured (no box table is filled); the device's own measure and every other caller still get
// the outline's box.
TEST(InterpreterWraps, PageTextBoundsGlyphsByTheFontBox) {
    Context c;
    ASSERT_TRUE(c.ctx);
    int len = 0;
    const unsigned char* data = fz_lookup_base14_font(c.ctx, "Helvetica", &len);
    ASSERT_TRUE(data);
    fz_font* font = fz_new_font_from_memory(c.ctx, "Helvetica", data, len, 0, 1);
    ASSERT_TRUE(font);
    const int gid = fz_encode_character(c.ctx, font, '.');
    const fz_matrix scale = fz_scale(10, 10);

    detail::text_fonts_context = c.ctx;
    const fz_rect shown = fz_bound_glyph(c.ctx, font, gid, scale);
    const bool measured = font->bbox_table != nullptr;  // made with the first glyph measured
    const fz_rect outline = detail::measured_glyph_box(c.ctx, font, gid, scale);
    detail::text_fonts_context = nullptr;
    const fz_rect font_box = fz_transform_rect(font->bbox, scale);
    EXPECT_EQ(shown.x0, font_box.x0);
    EXPECT_EQ(shown.y0, font_box.y0);
    EXPECT_EQ(shown.x1, font_box.x1);
    EXPECT_EQ(shown.y1, font_box.y1);
    EXPECT_FALSE(measured);
    // A full stop is far smaller than the font's box
    EXPECT_GT(outline.x1, outline.x0);
    EXPECT_LT(outline.x1 - outline.x0, (font_box.x1 - font_box.x0) / 2);
    EXPECT_LT(outline.y1 - outline.y0, (font_box.y1 - font_box.y0) / 2);

    const fz_rect drawn = fz_bound_glyph(c.ctx, font, gid, scale);
    EXPECT_EQ(drawn.x0, outline.x0);
    EXPECT_EQ(drawn.y1, outline.y1);
    fz_drop_font(c.ctx, font);
}

// While page text runs, a bare CFF program's advances are read from its charstrings: the same
// advance for every glyph as the interpreter gives, those it needs its own reading for included.
TEST(InterpreterWraps, PageTextCffAdvancesAsTheInterpreterGivesThem) {
    using namespace fonts::testing::cff;
    using Bytes = fonts::testing::cff::Bytes;
    const Bytes private_dict = int32_operand(500) + Bytes{20} + int32_operand(100) + Bytes{21};
    const std::vector<Bytes> glyphs = {
        {kEndchar},
        {num(50), kEndchar},
        {num(7), num(10), num(20), kHstem, num(0), num(0), kRmoveto, kEndchar},
        {255, 0x00, 0x32, 0x80, 0x00, kEndchar},
        {num(-30), num(0), num(0), kRmoveto, kEndchar},    // rmoveto without a width: the default
        {num(1), num(2), 12, 10, num(5), num(0), kRmoveto, kEndchar},  // arithmetic first
        {num(1), num(2), 5, num(9), kEndchar},              // a line first: stack cleared, width later
    };
    const Bytes program = cff_program(glyphs, private_dict);
    Context c;
    ASSERT_TRUE(c.ctx);
    const auto advances = [&](bool page_text) {
        fz_font* font = fz_new_font_from_memory(c.ctx, "Test", program.data(), static_cast<int>(program.size()), 0, 0);
        std::vector<float> out;
        if (page_text) detail::text_fonts_context = c.ctx;
        for (int gid = 0; gid < static_cast<int>(glyphs.size()); ++gid) out.push_back(fz_advance_glyph(c.ctx, font, gid, 0));
        detail::text_fonts_context = nullptr;
        fz_drop_font(c.ctx, font);
        return out;
    };
    const std::vector<float> read = advances(true);
    EXPECT_EQ(read, advances(false));
    ASSERT_EQ(read.size(), glyphs.size());
    EXPECT_FLOAT_EQ(read[1], 0.150f);
    EXPECT_FLOAT_EQ(read[3], 0.151f);
    EXPECT_FLOAT_EQ(read[6], 0.109f);
}


// A clear lets go of what was read since the opening, but for an object it let go before and finds
// read again, which it keeps from then on while all it keeps so stays within kReadAgainNodes values.
TEST(InterpreterWraps, ClearKeepsWhatIsReadAgain) {
    std::string wide = "[";
    for (std::size_t i = 0; i < detail::kReadAgainNodes; ++i) wide += " 1";
    wide += " ]";
    const std::string pdf = testing::build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                "<< /Type /Pages /Kids [] /Count 0 >>",
                                                "<< /Shared [1 2 3] /Inner << /A 4 0 R >> >>", wide, "<< /Once true >>"});
    Context c;
    ASSERT_TRUE(c.ctx);
    fz_context* ctx = c.ctx;
    fz_stream* stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    pdf_document* doc = pdf_open_document_with_stream(ctx, stream);
    fz_drop_stream(ctx, stream);
    ASSERT_TRUE(doc);
    detail::mark_read_objects(ctx, doc);
    const auto read = [&](std::initializer_list<int> numbers) {
        for (int n : numbers) pdf_drop_obj(ctx, pdf_load_object(ctx, doc, n));
    };
    const auto loaded = [&](int n) { return pdf_get_xref_entry(ctx, doc, n)->obj != nullptr; };
    detail::ReadAgain again;
    struct Step {
        std::initializer_list<int> read;
        bool shared, wide, once;  // loaded after the clear
    };
    const Step steps[] = {
        {{3, 4, 5}, false, false, false},  // read once: let go
        {{3, 4}, true, false, false},      // again: kept, but for what is too wide
        {{}, true, false, false},          // kept from then on
        {{4, 5}, true, false, true},       // read again however many pages later
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        read(steps[i].read);
        detail::clear_read_objects(ctx, doc, again);
        EXPECT_EQ(loaded(3), steps[i].shared) << i;
        EXPECT_EQ(loaded(4), steps[i].wide) << i;
        EXPECT_EQ(loaded(5), steps[i].once) << i;
    }
    // Object 3: the dictionary, two keys, the array and its three numbers, the inner dictionary, its
    // key and the reference; object 5: the dictionary, its key and value
    EXPECT_EQ(again.nodes, 13u);
    // What was kept reads as before
    pdf_obj* shared = pdf_load_object(ctx, doc, 3);
    EXPECT_EQ(pdf_array_len(ctx, pdf_dict_gets(ctx, shared, "Shared")), 3);
    EXPECT_EQ(pdf_to_num(ctx, pdf_dict_getp(ctx, shared, "Inner/A")), 4);
    pdf_drop_obj(ctx, shared);
    pdf_drop_document(ctx, doc);
}

}  // namespace
}  // namespace qw::render
