/*
 * Checks the fallback font built for Japanese replacement text, along with its number format and
 * the messages for text that can't be shown. add_japanese_font collects the distinct characters of
 * a text, gives them one-byte codes from 1 on, and stores a Type3 font in the passed font
 * dictionary. JapaneseFont::encode then turns text into those codes, using the glyph list the call
 * returned. The tests follow both steps and inspect the stored dictionary, the glyph procedures
 * and the map back to Unicode.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/fonts/faces.hpp"
#include "quirewell/fonts/outline.hpp"
#include "text_messages.hpp"

namespace qw::edit {
namespace {

using namespace testing;

TEST(JapaneseFont, TwoIdeographsRepeated) {
    cos::Document doc = cos::Document::new_document();
    cos::Dictionary fonts;
    const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5\xE6\x9C\xAC";  // 日本日本
    Result<JapaneseFont> font = add_japanese_font(doc, fonts, text);
    ASSERT_TRUE(font) << to_string(font.error());
    EXPECT_EQ(font->resource_name, "QWJp");
    EXPECT_EQ(font->family, fonts::japanese_face().family);
    // Four characters but two different ones: a repeated character gets no second glyph. Codes
    // follow the first appearance, so the text encodes as 1 2 1 2.
    ASSERT_EQ(font->glyphs.size(), 2u);
    EXPECT_EQ(JapaneseFont::encode(font->glyphs, text), std::string("\x01\x02\x01\x02"));
    // A character outside the glyph list makes the whole encoding fail, while empty text encodes
    // to an empty string.
    EXPECT_EQ(JapaneseFont::encode(font->glyphs, "x"), std::nullopt);
    EXPECT_EQ(JapaneseFont::encode(font->glyphs, ""), std::string());

    const cos::Dictionary& dict = *fonts.get("QWJp")->as_dictionary();
    EXPECT_EQ(*dict.get("LastChar"), cos::Object(2));
    EXPECT_EQ(testing::text(*dict.get("Subtype")), "/Type3");
    // A glyph name is "g" and the code as two hex digits, so code 1 is g01 and code 240 is gF0.
    // The same names are the keys in /CharProcs.
    EXPECT_EQ(testing::text(*dict.get("Encoding")), "<</Type /Encoding/Differences [1 /g01 /g02]>>");
    EXPECT_EQ(testing::text(*dict.get("FontMatrix")), "[0.001 0 0 0.001 0 0]");
    const cos::Dictionary& procs = *dict.get("CharProcs")->as_dictionary();
    ASSERT_EQ(procs.size(), 2u);
    EXPECT_EQ(procs.entries()[0].key, "g01");
    // The procedure declares the glyph's own box, so the part below the baseline is kept.
    const fonts::Glyph glyph = *fonts::japanese_glyph(U'\u65E5');
    const std::string procedure = stream_text(doc, *procs.get("g01"));
    // The glyph's values are in ems and /FontMatrix scales by 0.001, hence the factor 1000. With
    // d1 the procedure gives only a shape, which takes the fill colour of the text around it.
    EXPECT_EQ(procedure.substr(0, procedure.find('\n')),
              fmt::format("{} 0 {} {} {} {} d1", fmt_glyph_number(glyph.advance * 1000), fmt_glyph_number(glyph.min_x * 1000),
                          fmt_glyph_number(glyph.min_y * 1000), fmt_glyph_number(glyph.max_x * 1000),
                          fmt_glyph_number(glyph.max_y * 1000)));
    EXPECT_TRUE(procedure.ends_with("h\nf\n"));
    const std::string cmap = stream_text(doc, *dict.get("ToUnicode"));
    // Without this map the codes 1 and 2 mean nothing to copying or searching; it leads them back
    // to the two characters.
    EXPECT_NE(cmap.find("2 beginbfchar\n<01> <65E5>\n<02> <672C>\nendbfchar\n"), std::string::npos) << cmap;
    // The decoded size equals /Length, so the map is stored without compression.
    EXPECT_EQ(*doc.lookup(*dict.get("ToUnicode"))->dict()->get("Length"), cos::Object(static_cast<std::int64_t>(cmap.size())));

    // A second font on the same resources takes the next name.
    ASSERT_TRUE(add_japanese_font(doc, fonts, text));
    EXPECT_TRUE(fonts.contains_key("QWJp1"));
}

TEST(JapaneseFont, Failures) {
    cos::Document doc = cos::Document::new_document();
    cos::Dictionary fonts;
    // All calls share one font dictionary, so the last check can show that no failed call left an
    // entry behind.
    auto message = [&](const std::string& text) {
        Result<JapaneseFont> r = add_japanese_font(doc, fonts, text);
        return r ? std::string("ok") : to_string(r.error());
    };
    EXPECT_EQ(message(""), "replacement text is empty");
    EXPECT_EQ(message("\xF0\x9F\x98\x80"), "Japanese fallback font has no glyph for U+1F600");
    // 241 distinct kanji from U+4E00 on, skipping any the face lacks.
    std::string many;
    std::size_t count = 0;
    for (char32_t c = 0x4E00; count < 241; ++c) {
        if (!fonts::japanese_glyph(c)) continue;
        cos::append_utf8(many, c);
        ++count;
        // 240 characters is the most that fits: this font must work and its last code is 240. One
        // more character has to be refused.
        if (count == 240) {
            cos::Dictionary ok_fonts;
            Result<JapaneseFont> font = add_japanese_font(doc, ok_fonts, many);
            ASSERT_TRUE(font);
            EXPECT_EQ(font->glyphs.back().code, 240);
            EXPECT_EQ(ok_fonts.get("QWJp")->as_dictionary()->get("CharProcs")->as_dictionary()->entries().back().key, "gF0");
        }
    }
    EXPECT_EQ(message(many), "Japanese replacement has too many unique characters");
    EXPECT_TRUE(fonts.empty());
}

TEST(JapaneseFont, GlyphNumbers) {
    // At most four decimals, without trailing zeros, so 3.00004 becomes 3. Negative zero keeps its
    // sign here, unlike in fmt_number.
    const std::pair<double, const char*> cases[] = {{1000, "1000"}, {531.25, "531.25"}, {123.4567, "123.4567"},
                                                    {12.5, "12.5"}, {3.00004, "3"}, {-0.0, "-0"}, {-2.5, "-2.5"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(fmt_glyph_number(value), text) << value;
    EXPECT_EQ(fmt_glyph_number(0.1234567 * 1000), "123.4567");
}

TEST(TextMessages, QuoteTheText) {
    // The text goes into the message as plain UTF-8, with no escaping.
    EXPECT_EQ(to_string(detail::standard_font_cannot_show("a\xE2\x98\x83", "Arial", "Helvetica")),
              "\"a\xE2\x98\x83\" has characters neither Arial nor Helvetica can show");
    EXPECT_EQ(to_string(detail::cannot_show("abc")), "\"abc\" can't be shown");
    EXPECT_EQ(to_string(detail::japanese_cannot_show("x")), "\"x\" can't be shown by the Japanese fallback");
}

}  // namespace
}  // namespace qw::edit
