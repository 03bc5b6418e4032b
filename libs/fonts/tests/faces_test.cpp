/*
 * Checks the built-in fonts, and the glyph and text outlines made from them, against values read
 * directly through FreeType. FaceView opens the same bytes a second time, so expected names,
 * advances and contour counts do not come from the code under test. Table tests pin the row order
 * and the identity of the faces, since japanese_face() and ui_font_faces() must refer to rows of
 * embedded_faces(). Outline tests then cover em scaling, bounding boxes, missing characters and
 * the point budget, and the last test repeats calls on several threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "quirewell/fonts/faces.hpp"
#include "quirewell/fonts/outline.hpp"

namespace qw::fonts {
namespace {

// An independent FreeType view on a built-in face, to check what the library reports.
class FaceView {
public:
    // FreeType reads the font from font.data in place, so those bytes must outlive the view. For a
    // collection, face_index selects the face.
    explicit FaceView(const FontFace& font) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Memory_Face(library_, font.data.data(), static_cast<FT_Long>(font.data.size()),
                                     font.face_index, &face_),
                  0);
    }
    // The face belongs to the library, so it is released first. It stays null when opening failed.
    ~FaceView() {
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FT_Face operator->() const { return face_; }
    // FT_LOAD_NO_SCALE gives the advance in font units, and dividing by units_per_EM turns it into
    // em. An unmapped character has index 0, so this would return the advance of the font's
    // missing-glyph shape.
    double advance(char32_t c) const {
        FT_Fixed advance = 0;
        EXPECT_EQ(FT_Get_Advance(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_SCALE, &advance), 0);
        return static_cast<double>(advance) / face_->units_per_EM;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Joins the tags in their stored order, so a comparison also checks that order, as in "Jpan,Latn".
std::string scripts_of(const FontFace& face) {
    std::string out;
    for (auto tag : face.scripts) out += (out.empty() ? "" : ",") + std::string(tag);
    return out;
}

TEST(EmbeddedFaces, TableRowsHoldTheNamedFontFiles) {
    struct Row {
        const char* family;
        const char* style;
        const char* scripts;
    };
    const Row expected[] = {
        {"IPAexMincho", "Regular", "Jpan,Latn"},       {"BIZ UDPGothic", "Regular", "Jpan,Latn"},
        {"BIZ UDPGothic", "Bold", "Jpan,Latn"},        {"BIZ UDMincho", "Regular", "Jpan,Latn"},
        {"Noto Sans CJK SC", "Regular", "Hans,Latn"},  {"Noto Sans Arabic", "Regular", "Arab"},
    };
    const auto faces = embedded_faces();
    // Stops the test on a different count, because the loop below indexes expected with the same
    // i.
    ASSERT_EQ(faces.size(), std::size(expected));
    // Equal data pointers mean the first row and japanese_face() share the same bytes, not merely
    // equal ones.
    EXPECT_EQ(faces[0].data.data(), japanese_face().data.data());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(faces[i].family, expected[i].family);
        EXPECT_EQ(faces[i].style, expected[i].style);
        EXPECT_EQ(scripts_of(faces[i]), expected[i].scripts);
        // The bytes are the font the row names (for the collection: the face at face_index).
        FaceView view(faces[i]);
        EXPECT_STREQ(view->family_name, expected[i].family);
        EXPECT_STREQ(view->style_name, expected[i].style);
        // The FreeType macro needs the raw FT_Face, hence the explicit operator call.
        EXPECT_TRUE(FT_IS_SCALABLE(view.operator->()));
    }
    FaceView script(script_face());
    EXPECT_STREQ(script->family_name, "Dancing Script");
    EXPECT_EQ(script_face().family, "Dancing Script");
}

TEST(EmbeddedFaces, UiFacesAreTheJapaneseRowsGothicFirst) {
    std::vector<std::string> names;
    for (const FontFace& face : ui_font_faces()) names.push_back(std::string(face.family) + " " + std::string(face.style));
    EXPECT_THAT(names, testing::ElementsAre("BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "IPAexMincho Regular",
                                            "BIZ UDMincho Regular"));
    // Compares addresses: the third UI face has to be table row 0 itself, not a copy with the same
    // names.
    EXPECT_EQ(&ui_font_faces()[2].get(), &embedded_faces()[0]);  // references into the table
}

TEST(JapaneseGlyph, HiraganaHasPathsInsideItsBox) {
    const auto glyph = japanese_glyph(U'\u3042');
    ASSERT_TRUE(glyph.has_value());
    EXPECT_GT(glyph->advance, 0);
    EXPECT_LE(glyph->advance, 2);
    FaceView view(japanese_face());
    // Loading fills the face's glyph slot, which the contour count below is read from.
    ASSERT_EQ(FT_Load_Char(view.operator->(), 0x3042, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(glyph->paths.size(), static_cast<std::size_t>(view->glyph->outline.n_contours));
    EXPECT_DOUBLE_EQ(glyph->advance, view.advance(U'\u3042'));
    EXPECT_LT(glyph->min_x, glyph->max_x);
    EXPECT_LT(glyph->min_y, glyph->max_y);
    // Starting from the infinities lets the first point set all four bounds.
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (const Path& path : glyph->paths) {
        EXPECT_GE(path.size(), kMinSubpathPoints);
        for (const Point& p : path) {
            min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        }
    }
    // Exact equality is right here, since the box must be made of coordinates of the returned
    // points.
    EXPECT_EQ(glyph->min_x, min_x);
    EXPECT_EQ(glyph->min_y, min_y);
    EXPECT_EQ(glyph->max_x, max_x);
    EXPECT_EQ(glyph->max_y, max_y);
    EXPECT_GT(min_x, -0.5);  // em units, not font units
    EXPECT_LT(max_y, 1.5);
}

TEST(JapaneseGlyph, SpacesHaveNoPathsAndABaselineBox) {
    for (char32_t c : {U'\u3000', U' '}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const auto glyph = japanese_glyph(c);
        ASSERT_TRUE(glyph.has_value());
        EXPECT_TRUE(glyph->paths.empty());
        EXPECT_DOUBLE_EQ(glyph->advance, FaceView(japanese_face()).advance(c));
        // With no points to measure, the box lies flat on the baseline from 0 to the advance.
        EXPECT_EQ(glyph->min_x, 0);
        EXPECT_EQ(glyph->min_y, 0);
        EXPECT_EQ(glyph->max_x, glyph->advance);
        EXPECT_EQ(glyph->max_y, 0);
    }
    EXPECT_DOUBLE_EQ(japanese_glyph(U'\u3000')->advance, 1.0);  // the ideographic space is one em
}

TEST(JapaneseGlyph, UnmappedCharactersGiveNoGlyph) {
    // These are a private-use code, a Thai letter, an emoji, a lone surrogate, the first value
    // past Unicode and the largest 32-bit value.
    for (char32_t c : {U'\uE000', U'\u0E01', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000},
                       char32_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(japanese_glyph(c), std::unexpected(GlyphError::NoGlyph));
    }
}

std::size_t point_count(const std::vector<Path>& paths) {
    std::size_t n = 0;
    for (const Path& p : paths) n += p.size();
    return n;
}

TEST(ScriptGlyph, WidthIsTheSumOfAdvancesAndMetricsAreInEm) {
    FaceView view(script_face());
    // The ascent and descent checks below divide by 1000, which holds only for this em size.
    ASSERT_EQ(view->units_per_EM, 1000);
    const TextOutline text = script_glyph("ab W");
    EXPECT_DOUBLE_EQ(text.width, view.advance('a') + view.advance('b') + view.advance(' ') + view.advance('W'));
    EXPECT_DOUBLE_EQ(text.ascent, view->ascender / 1000.0);
    EXPECT_DOUBLE_EQ(text.descent, view->descender / 1000.0);
    EXPECT_LT(text.descent, 0);
    EXPECT_FALSE(text.paths.empty());
    // The W is drawn after the pen moved past a, b and the space.
    double w_start = view.advance('a') + view.advance('b') + view.advance(' ');
    const TextOutline w = script_glyph("W");
    ASSERT_FALSE(w.paths.empty());
    // W is the last letter, so the last path belongs to it in both texts, and its start differs by
    // exactly the pen position.
    EXPECT_DOUBLE_EQ(text.paths.back().front().x, w.paths.back().front().x + w_start);
}

TEST(ScriptGlyph, MissingGlyphLeavesNoGap) {
    const TextOutline plain = script_glyph("ab");
    // The hiragana letter has no glyph in the script face, so neither a path nor an advance may be
    // left between a and b.
    const TextOutline with_missing = script_glyph("a\u3042b");
    EXPECT_EQ(with_missing.paths, plain.paths);
    EXPECT_EQ(with_missing.width, plain.width);
}

TEST(ScriptGlyph, TextWithoutDrawableCharactersHasNoPaths) {
    // The inputs are empty text, unmapped letters, invalid UTF-8 and a single NUL, which needs the
    // explicit length to be part of the string.
    for (std::string text : {std::string(), std::string("\u3042\u3044"), std::string("\xff\xfe\x80"),
                             std::string("\0", 1)}) {
        const TextOutline out = script_glyph(text);
        EXPECT_TRUE(out.paths.empty());
        EXPECT_EQ(out.width, 0);
        EXPECT_GT(out.ascent, 0);
    }
    const TextOutline spaces = script_glyph("   ");
    EXPECT_TRUE(spaces.paths.empty());
    // Spaces differ from missing characters: they draw nothing but do move the pen.
    EXPECT_GT(spaces.width, 0);
}

TEST(ScriptGlyph, LongTextSharesOnePointBudgetButKeepsItsWidth) {
    const std::string text(200, 'W');
    const TextOutline out = script_glyph(text);
    EXPECT_LE(point_count(out.paths), kMaxOutlinePoints);
    // The tolerance covers the rounding of 200 separate additions.
    EXPECT_NEAR(out.width, 200 * FaceView(script_face()).advance('W'), 1e-9);
    // Early letters are drawn in full; the last ones lost their outlines.
    EXPECT_LT(out.paths.back().back().x, out.width / 2);
}

TEST(EmbeddedFaces, CallsRunOnManyThreads) {
    const auto reference = japanese_glyph(U'\u6F22');
    const TextOutline script_reference = script_glyph("Quirewell");
    ASSERT_TRUE(reference.has_value());
    std::vector<std::thread> threads;
    // One counter per thread, so the threads write to different elements and need no lock. They
    // are read after the joins.
    std::vector<int> failures(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const auto glyph = japanese_glyph(U'\u6F22');
                // An exact comparison is possible because the same character must give the same
                // points on every call.
                if (!glyph || glyph->paths != reference->paths) ++failures[t];
                if (script_glyph("Quirewell").paths != script_reference.paths) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_THAT(failures, testing::Each(0));
}

}  // namespace
}  // namespace qw::fonts
