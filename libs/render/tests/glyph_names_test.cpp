#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <string>
#include <thread>
#include <vector>

#include "glyph_names.hpp"
#include "interpreter_context.hpp"
#include "pdf_fixture.hpp"

extern "C" FT_UInt __real_FT_Get_Name_Index(FT_Face face, const FT_String* name);

namespace qw::render {
namespace {

struct Faces {
    detail::InterpreterMemory memory;
    fz_context* ctx = detail::new_interpreter_context(&memory);
    FT_Library library = nullptr;
    ~Faces() {
        if (library) FT_Done_FreeType(library);
        fz_drop_context(ctx);
    }
    // A face of one of the interpreter's built-in fonts (CFF, with glyph names).
    FT_Face open(const char* base14) {
        if (!library && FT_Init_FreeType(&library) != 0) return nullptr;
        int len = 0;
        const unsigned char* data = fz_lookup_base14_font(ctx, base14, &len);
        FT_Face face = nullptr;
        if (!data || FT_New_Memory_Face(library, data, len, 0, &face) != 0) return nullptr;
        return face;
    }
};

std::vector<std::string> names_of(FT_Face face) {
    std::vector<std::string> names;
    char name[256];
    for (FT_Long g = 0; g < face->num_glyphs; ++g)
        if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) == 0) names.emplace_back(name);
    return names;
}

// While a font loads, every name, present or not, gets FreeType's own glyph number.
TEST(GlyphNames, TableAnswersAsFreeType) {
    Faces f;
    ASSERT_TRUE(f.ctx);
    for (const char* base14 : {"Helvetica", "Times-Italic", "Symbol", "ZapfDingbats"}) {
        FT_Face face = f.open(base14);
        ASSERT_TRUE(face) << base14;
        std::vector<std::string> names = names_of(face);
        ASSERT_GT(names.size(), 100u) << base14;
        for (const char* absent : {"nosuchglyph", "uni0041", "A.sc", "", "a", "Aacute.alt", "g1"}) names.emplace_back(absent);
        ASSERT_TRUE(detail::begin_name_tables());
        EXPECT_FALSE(detail::begin_name_tables());  // a nested load shares the tables
        for (const std::string& n : names)
            EXPECT_EQ(FT_Get_Name_Index(face, n.c_str()), __real_FT_Get_Name_Index(face, n.c_str())) << base14 << " " << n;
        EXPECT_NE(face->generic.data, nullptr) << base14;
        detail::end_name_tables();
        EXPECT_EQ(face->generic.data, nullptr) << base14;
        EXPECT_EQ(face->generic.finalizer, nullptr) << base14;
        FT_Done_Face(face);
    }
}

// Outside a font load nothing is tabled, and a face freed during a load takes its table with it.
TEST(GlyphNames, TablesLiveOnlyWhileAFontLoads) {
    Faces f;
    ASSERT_TRUE(f.ctx);
    FT_Face face = f.open("Helvetica");
    ASSERT_TRUE(face);
    EXPECT_EQ(FT_Get_Name_Index(face, "A"), __real_FT_Get_Name_Index(face, "A"));
    EXPECT_EQ(face->generic.data, nullptr);

    ASSERT_TRUE(detail::begin_name_tables());
    const FT_UInt a = FT_Get_Name_Index(face, "A");
    EXPECT_NE(a, 0u);
    EXPECT_NE(face->generic.data, nullptr);
    FT_Done_Face(face);  // the load gave up on this face
    FT_Face other = f.open("Courier");
    ASSERT_TRUE(other);
    EXPECT_EQ(FT_Get_Name_Index(other, "A"), __real_FT_Get_Name_Index(other, "A"));
    detail::end_name_tables();
    EXPECT_EQ(other->generic.data, nullptr);
    FT_Done_Face(other);
}

// A face whose generic slot another holder uses keeps it, and is answered by FreeType.
TEST(GlyphNames, AFaceWhoseSlotIsTakenIsLeftAlone) {
    Faces f;
    ASSERT_TRUE(f.ctx);
    FT_Face face = f.open("Helvetica");
    ASSERT_TRUE(face);
    static int theirs = 0;
    face->generic.data = &theirs;
    ASSERT_TRUE(detail::begin_name_tables());
    EXPECT_EQ(FT_Get_Name_Index(face, "A"), __real_FT_Get_Name_Index(face, "A"));
    detail::end_name_tables();
    EXPECT_EQ(face->generic.data, &theirs);
    EXPECT_EQ(face->generic.finalizer, nullptr);
    face->generic.data = nullptr;
    FT_Done_Face(face);
}

// A FreeType library whose freed blocks stay mapped but can no longer be read: touching a face
// after it is freed stops the test.
struct FencedFrees {
    static inline std::unordered_map<void*, std::size_t> sizes;
    static void* allocate(std::size_t size) {
        const std::size_t mapped = (size + 4095) / 4096 * 4096;
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        sizes[p] = mapped;
        return p;
    }
    static void fence(void* p) {
        if (p) mprotect(p, sizes[p], PROT_NONE);
    }
    FT_MemoryRec_ memory{nullptr, [](FT_Memory, long size) { return allocate(static_cast<std::size_t>(size)); },
                         [](FT_Memory, void* p) { fence(p); },
                         [](FT_Memory, long cur, long size, void* p) {
                             void* q = allocate(static_cast<std::size_t>(size));
                             if (q && p) std::memcpy(q, p, static_cast<std::size_t>(std::min(cur, size)));
                             fence(p);
                             return q;
                         }};
    FT_Library library = nullptr;
    FencedFrees() {
        if (FT_New_Library(&memory, &library) == 0) FT_Add_Default_Modules(library);
    }
    ~FencedFrees() {
        if (library) FT_Done_Library(library);
        for (auto& [p, size] : sizes) munmap(p, size);
        sizes.clear();
    }
};

// A face shared across threads may be let go of last on another thread than the load that
// tabled its names: the table goes with the face, and the load's end leaves the freed face alone.
TEST(GlyphNames, AFaceLetGoOfOnAnotherThreadTakesItsTableWithIt) {
    Faces f;
    ASSERT_TRUE(f.ctx);
    FencedFrees fenced;
    ASSERT_TRUE(fenced.library);
    int len = 0;
    const unsigned char* data = fz_lookup_base14_font(f.ctx, "Helvetica", &len);
    FT_Face face = nullptr;
    ASSERT_TRUE(data && FT_New_Memory_Face(fenced.library, data, len, 0, &face) == 0);
    ASSERT_TRUE(detail::begin_name_tables());
    EXPECT_EQ(FT_Get_Name_Index(face, "A"), __real_FT_Get_Name_Index(face, "A"));
    ASSERT_NE(face->generic.data, nullptr);
    std::thread([face] { FT_Done_Face(face); }).join();
    detail::end_name_tables();
}

// The glyph of each code of a font whose encoding names its glyphs, loaded by the interpreter
// as page text loads it (twice: the second load finds the first in the store) or as drawing does.
std::vector<unsigned short> glyphs_of_codes(bool page_text) {
    const std::string pdf = testing::build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /BaseEncoding "
        "/WinAnsiEncoding /Differences [65 /B /C /uni0041 /nosuchglyph /Aacute /fi /afii10017 /g7] >> >>",
    });
    detail::InterpreterMemory memory;
    fz_context* ctx = detail::new_interpreter_context(&memory);
    std::vector<unsigned short> gids;
    if (!ctx) return gids;
    fz_stream* stream = nullptr;
    pdf_document* doc = nullptr;
    pdf_font_desc* first = nullptr;
    pdf_font_desc* again = nullptr;
    fz_var(stream);
    fz_var(doc);
    fz_var(first);
    fz_var(again);
    if (page_text) detail::text_fonts_context = ctx;
    fz_try(ctx) {
        stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
        doc = pdf_open_document_with_stream(ctx, stream);
        pdf_obj* dict = pdf_new_indirect(ctx, doc, 3, 0);
        first = pdf_load_font(ctx, doc, nullptr, dict);
        again = pdf_load_font(ctx, doc, nullptr, dict);
        pdf_drop_obj(ctx, dict);
        if (first == again && first->cid_to_gid)
            gids.assign(first->cid_to_gid, first->cid_to_gid + first->cid_to_gid_len);
    }
    fz_always(ctx) {
        detail::text_fonts_context = nullptr;
        pdf_drop_font(ctx, again);
        pdf_drop_font(ctx, first);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) { gids.clear(); }
    fz_drop_context(ctx);
    return gids;
}

TEST(GlyphNames, PageTextFontsMapTheirCodesAsDrawingDoes) {
    const std::vector<unsigned short> drawn = glyphs_of_codes(false);
    ASSERT_EQ(drawn.size(), 256u);
    EXPECT_NE(drawn[65], drawn[66]);  // the encoding's names were looked up
    EXPECT_EQ(glyphs_of_codes(true), drawn);
}

}  // namespace
}  // namespace qw::render
