/*
 * Tests replacing one line of page text, mostly by comparing the rewritten content stream operator
 * by operator. The new text goes in where the line's first show was, in the line's own font when
 * that has the characters, otherwise in a standard or Japanese font that is added to the page and
 * switched back afterwards. Other tests check what must stay untouched: other streams, other pages
 * and the text state that later operators rely on. The end of the file covers the small helpers
 * for font names, sizes and overlapping lines.
 */
#include <gtest/gtest.h>

#include "quirewell/edit/text.hpp"
#include "text_fixture.hpp"

namespace qw::edit {
namespace {

using namespace testing;

// The decoded operations of the page's stream at `index` after an edit.
std::vector<content::Operation> stream_ops(const cos::Document& doc, std::size_t index = 0) {
    // An index past the last stream gives an empty list, so a wrong index fails a comparison
    // instead of reading out of bounds.
    Result<pagetree::Page> page = page_at(doc, 0);
    const std::vector<ContentStream> streams = page_content_streams(doc, page->dictionary);
    return index < streams.size() ? content::decode(streams[index].data) : std::vector<content::Operation>{};
}

std::string ops_text(const std::vector<content::Operation>& ops) {
    // Encoding puts each operator on a line of its own, which makes expected strings independent
    // of the spacing in the input.
    const cos::ByteBuffer b = content::encode(ops);
    return std::string(b.begin(), b.end());
}

// Like the stream text, a refusal is returned as a string, so both can be compared with a literal.
std::string replaced(const std::string& content, const std::string& text, std::size_t line = 0) {
    cos::Document doc = load(text_pdf({content}));
    Result<void> r = replace_text(doc, 0, line, text);
    if (!r) return to_string(r.error());
    return ops_text(stream_ops(doc));
}

TEST(ReplaceText, OwnFontWritesOneShow) {
    cos::Document doc = load(text_pdf({"BT /F1 12 Tf 72 700 Td (Hello) Tj (World) Tj ET"}));
    // Despite its name, this holds the page's /Contents value. It is compared after the edit to
    // show that the page points to a new stream object.
    const cos::Object resources_before = *doc.lookup(3u)->dict()->get("Contents");
    ASSERT_TRUE(replace_text(doc, 0, 0, "Bye\nnow\r\n"));
    // Each line break character becomes one space, so the final CR LF leaves two. The second show
    // is dropped, as its text belonged to the same line.
    EXPECT_EQ(ops_text(stream_ops(doc)), "BT\n/F1 12 Tf\n72 700 Td\n(Bye now  ) Tj\nET\n");
    const cos::Dictionary& page = *doc.lookup(3u)->dict();
    // The line's own font was enough, so the page gets no /Resources entry of its own.
    EXPECT_FALSE(page.contains_key("Resources"));
    EXPECT_TRUE(page.get("Contents")->is_reference());
    EXPECT_NE(*page.get("Contents"), resources_before);
    QW_NEED_TOOL("pdftotext");
    SavedFile file(doc);
    expect_qpdf_clean(file);
    const std::string shown = page_text(file, 1);
    EXPECT_NE(shown.find("Bye now"), std::string::npos);
    EXPECT_EQ(shown.find("Hello"), std::string::npos);
}

TEST(ReplaceText, StandardFontForCharactersTheLineLacks) {
    cos::Document doc = load(text_pdf({"BT /F2 12 Tf 72 700 Td (Hello) Tj ET"}));
    ASSERT_TRUE(replace_text(doc, 0, 0, "caf\xC3\xA9"));
    // The original Tf is set again after the show, otherwise any later text in this object would
    // be drawn in the substitute font. The é is byte E9, which is 351 in octal.
    EXPECT_EQ(ops_text(stream_ops(doc)),
              "BT\n/F2 12 Tf\n72 700 Td\n/QWEdHelveticaBoldOblique 12 Tf\n(caf\\351) Tj\n/F2 12 Tf\nET\n");
    // The page now has its own /Resources, which must also carry over the fonts it used before,
    // hence the check for F1.
    const cos::Dictionary* fonts = doc.lookup(3u)->dict()->get("Resources")->as_dictionary()->get("Font")->as_dictionary();
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->contains_key("F1"));
    EXPECT_EQ(testing::text(*fonts->get("QWEdHelveticaBoldOblique")),
              "<</Type /Font/Subtype /Type1/BaseFont /Helvetica-BoldOblique/Encoding /WinAnsiEncoding>>");
    QW_NEED_TOOL("pdftotext");
    SavedFile file(doc);
    expect_qpdf_clean(file);
    EXPECT_NE(page_text(file, 1).find("caf\xC3\xA9"), std::string::npos);
}

TEST(ReplaceText, Sizes) {
    struct Case {
        const char* content;
        const char* size;
    };
    // Sizes are written with at most four decimals, so 9.123456 becomes 9.1235.
    const Case cases[] = {
        {"BT /F2 12 Tf 72 700 Td (a) Tj ET", "12"},
        {"BT /F2 10.5 Tf 72 700 Td (a) Tj ET", "10.5"},
        {"BT /F2 9.123456 Tf 72 700 Td (a) Tj ET", "9.1235"},
        // Size 1 scaled by the text matrix: the Tf size is kept.
        {"BT /F2 1 Tf 20 0 0 20 72 700 Tm (a) Tj ET", "1"},
    };
    for (const Case& c : cases) {
        const std::string out = replaced(c.content, "\xC3\xA9");
        EXPECT_NE(out.find(fmt::format("/QWEdHelveticaBoldOblique {} Tf", c.size)), std::string::npos) << out;
    }
    // With the font set by an earlier stream, the size in force comes from the carried state.
    cos::Document doc = load(text_pdf({"BT /F2 7 Tf", "72 700 Td (a) Tj ET"}));
    ASSERT_TRUE(replace_text(doc, 0, 0, "\xC3\xA9"));
    EXPECT_EQ(ops_text(stream_ops(doc, 1)), "72 700 Td\n/QWEdHelveticaBoldOblique 7 Tf\n<E9> Tj\n/F2 7 Tf\nET\n");
}

TEST(ReplaceText, QuoteOperators) {
    // The double-quote operator sets word and character spacing, moves to the next line and then
    // shows. Those effects are written out as Tw, Tc, T* and Tj, so text after it keeps the same
    // spacing and position.
    EXPECT_EQ(replaced("BT /F1 10 Tf 12 TL 72 700 Td 2 1 (old) \" ET", "new"),
              "BT\n/F1 10 Tf\n12 TL\n72 700 Td\n2 Tw\n1 Tc\nT*\n(new) Tj\nET\n");
    EXPECT_EQ(replaced("BT /F1 10 Tf 12 TL 72 700 Td (old) ' ET", "new"), "BT\n/F1 10 Tf\n12 TL\n72 700 Td\nT*\n(new) Tj\nET\n");
}

TEST(ReplaceText, Refusals) {
    const std::string seven = "BT /F1 10 Tf 72 700 Td (1) Tj 0 -20 Td (2) Tj 0 -20 Td (3) Tj 0 -20 Td (4) Tj "
                              "0 -20 Td (5) Tj 0 -20 Td (6) Tj 0 -20 Td (7) Tj ET";
    // Seven lines have indexes 0 to 6, so 7 is the first one refused; this message counts from 1.
    // The missing page below is named by its zero-based index instead.
    EXPECT_EQ(replaced(seven, "x", 7), "page 1 has no line 8");
    cos::Document doc = load(text_pdf({seven}));
    EXPECT_EQ(to_string(replace_text(doc, 1, 0, "x").error()), "page 1 does not exist");
}

TEST(ReplaceText, OverprintedCopies) {
    // A fake-bold copy in the same stream goes with the line; one in another stream stays.
    cos::Document doc = load(text_pdf({"BT /F1 10 Tf 72 700 Td (Title) Tj ET BT /F1 10 Tf 72.3 700 Td (Title) Tj ET "
                                       "BT /F1 10 Tf 72 690 Td (Other) Tj ET",
                                       "BT /F1 10 Tf 72 700 Td (Title) Tj ET"}));
    ASSERT_TRUE(replace_text(doc, 0, 0, "New"));
    Result<std::vector<TextLine>> lines = page_lines(doc, 0);
    ASSERT_TRUE(lines);
    std::vector<std::string> texts;
    for (const TextLine& line : *lines) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"New", "Other", "Title"}));
    EXPECT_TRUE(doc.lookup(3u)->dict()->get("Contents")->is_array());
}

TEST(ReplaceText, SharedStreamChangesOnTheEditedPageOnly) {
    // Both pages draw the same stream object here. Writing the new text into that object would
    // change page 1 too, so the edit has to give page 0 its own.
    cos::Document doc = load(text_pdf({"BT /F1 10 Tf 72 700 Td (Shared) Tj ET"}, 1));
    ASSERT_TRUE(replace_text(doc, 0, 0, "Mine"));
    EXPECT_EQ((*page_lines(doc, 0))[0].text, "Mine");
    EXPECT_EQ((*page_lines(doc, 1))[0].text, "Shared");
}

TEST(ReplaceText, JapaneseText) {
    QW_NEED_TOOL("pdftotext");
    cos::Document doc = load(text_pdf({"BT /F1 12 Tf 72 700 Td (Hello) Tj ET BT /F1 12 Tf 72 600 Td (World) Tj ET"}));
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
    ASSERT_TRUE(replace_text(doc, 0, 0, japanese));
    ASSERT_TRUE(replace_text(doc, 0, 1, japanese));
    const cos::Dictionary* fonts = doc.lookup(3u)->dict()->get("Resources")->as_dictionary()->get("Font")->as_dictionary();
    // Each Japanese edit adds a font of its own, even for the same text, and the second one needs
    // a name that isn't taken yet.
    EXPECT_TRUE(fonts->contains_key("QWJp"));
    EXPECT_TRUE(fonts->contains_key("QWJp1"));
    SavedFile file(doc);
    expect_qpdf_clean(file);
    const std::string shown = page_text(file, 1);
    EXPECT_NE(shown.find(japanese), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Hello"), std::string::npos);
}

TEST(ReplaceText, Helpers) {
    EXPECT_FALSE(outside_win_ansi(""));
    // The euro sign is in WinAnsi although its code point is far above 255, and a tab is accepted,
    // while the control character 1 below is not.
    EXPECT_FALSE(outside_win_ansi("caf\xC3\xA9 \xE2\x82\xAC\t"));
    EXPECT_TRUE(outside_win_ansi("a\xE6\x97\xA5"));
    EXPECT_TRUE(outside_win_ansi("\x01"));
    // A subset prefix such as ABCDEF+ is no obstacle to the match. Fixed-width names win over
    // "Sans", "Sans" wins over "Serif", and a name without any known hint falls back to Helvetica.
    const std::pair<const char*, StandardFamily> families[] = {
        {"Arial-BoldItalicMT", StandardFamily::Helvetica}, {"TimesNewRomanPSMT", StandardFamily::Times},
        {"ABCDEF+Georgia", StandardFamily::Times},          {"NotoSansMono", StandardFamily::Courier},
        {"DejaVuSans-Serif", StandardFamily::Helvetica},   {"Menlo", StandardFamily::Courier},
        {"Lucida Console", StandardFamily::Courier},        {"Frutiger", StandardFamily::Helvetica},
    };
    for (const auto& [name, family] : families) EXPECT_EQ(standard_family(name), family) << name;
    EXPECT_EQ(standard_base_font(StandardFamily::Times, true, true), "Times-BoldItalic");
    EXPECT_EQ(standard_base_font(StandardFamily::Courier, false, true), "Courier-Oblique");
    EXPECT_EQ(strip_hyphens("Times-Bold-Italic"), "TimesBoldItalic");
    using content::Operation;
    const std::vector<Operation> ops = {Operation::make("Tf", {cos::Object::name("F1"), cos::Object(8)}),
                                        Operation::make("Tf", {cos::Object::name("F1")}),
                                        Operation::make("Tj", {cos::Object::string("x")})};
    // The second argument is an end position: only operations before it are looked at.
    EXPECT_EQ(last_font_size(ops, 1), 8);
    // The latest Tf decides. It lacks a size here, so the answer is nothing rather than the 8 of
    // the earlier one.
    EXPECT_EQ(last_font_size(ops, 3), std::nullopt);
    EXPECT_EQ(last_font_size(ops, 0), std::nullopt);
}

TEST(ReplaceText, OverlapMap) {
    TextLine a;
    a.bbox = {0, 0, 10, 10};
    a.ops = {1, 2};
    a.stream = 0;
    TextLine b = a;
    // This box overlaps the rectangle by only 2 of its 10 points of width, too little for the line
    // to be taken.
    b.bbox = {8, 0, 18, 10};
    b.ops = {5};
    TextLine c = a;
    c.bbox = {0, 0, 10, 10};
    c.ops = {7};
    c.stream = 1;
    const std::vector<TextLine> lines = {a, b, c};
    const Box rect{0, 0, 10, 10};
    RemovalMap map = overlapping_line_ops(lines, std::span(&rect, 1));
    // Operation numbers are only meaningful within their stream, so the result is grouped by
    // stream. The lines `a` and `c` have the same box but land under different keys, and operation
    // 5 is missing.
    EXPECT_EQ(map[0], (std::unordered_set<std::uint64_t>{1, 2}));
    EXPECT_EQ(map[1], (std::unordered_set<std::uint64_t>{7}));
}

}  // namespace
}  // namespace qw::edit
