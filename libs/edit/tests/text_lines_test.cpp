/*
 * Runs text extraction over small generated pages and checks which shows join into a line, which
 * lines join into a paragraph, and what position, font and colour each line reports. Content
 * strings pass through text_pdf and load into a fresh document, which page_lines or
 * page_paragraphs reads by zero-based page index. The colour table at the end needs no document,
 * as fill_color works on a bare list of operations.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quirewell/edit/text.hpp"
#include "text_fixture.hpp"

namespace qw::edit {
namespace {

using namespace testing;

// An error fails the calling test here and still yields an empty list, so a test that expects no
// lines also checks that reading succeeded.
std::vector<TextLine> lines_of(const PdfBuilder& b, std::uint64_t page = 0) {
    cos::Document doc = load(b);
    Result<std::vector<TextLine>> lines = page_lines(doc, page);
    EXPECT_TRUE(lines) << (lines ? "" : to_string(lines.error()));
    return lines ? *lines : std::vector<TextLine>{};
}

TEST(PageLines, TwoShowsMakeOneLine) {
    const std::vector<TextLine> lines =
        lines_of(text_pdf({"BT /F1 12 Tf 72 700 Td (Hello) Tj (World) Tj ET"}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "HelloWorld");
    // Indices count from zero within the stream: BT 0, Tf 1, Td 2, then the two shows. The line
    // begins at BT, before Tf, so begin_state has no font yet.
    EXPECT_EQ(lines[0].ops, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(lines[0].size, 12);
    EXPECT_EQ(lines[0].font, "F1");
    EXPECT_EQ(lines[0].base_font, "Helvetica");
    EXPECT_EQ(lines[0].x, 72);
    EXPECT_EQ(lines[0].y, 700);
    EXPECT_EQ(lines[0].begin_op, 0u);
    EXPECT_TRUE(lines[0].mapped);
    EXPECT_EQ(lines[0].show_state.font, "F1");
    EXPECT_FALSE(lines[0].begin_state.font);
}

TEST(PageLines, KerningAndGaps) {
    struct Case {
        const char* content;
        std::vector<std::string> texts;
    };
    // At size 10 a TJ number of -300 opens a gap of 3 units, read as a space, and -100 opens 1
    // unit, read as kerning. Helvetica makes ab 11.12 wide, ending at 83.12, so cd at 130 starts
    // its own line and cd at 102 only gains a space.
    const Case cases[] = {
        {"BT /F1 10 Tf 72 700 Td [(ab) -300 (cd)] TJ ET", {"ab cd"}},
        {"BT /F1 10 Tf 72 700 Td [(ab) -100 (cd)] TJ ET", {"abcd"}},
        // Gaps of four and of two font sizes on one baseline.
        {"BT /F1 10 Tf 72 700 Td (ab) Tj ET BT /F1 10 Tf 130 700 Td (cd) Tj ET", {"ab", "cd"}},
        {"BT /F1 10 Tf 72 700 Td (ab) Tj 30 0 Td (cd) Tj ET", {"ab cd"}},
        // Shown before any Tf: nothing; an unknown font has no text of its own.
        {"BT 72 700 Td (lost) Tj /Nope 10 Tf (kept) Tj ET", {}},
        // Only blank text: no line.
        {"BT /F1 10 Tf 72 700 Td (  ) Tj ET", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const TextLine& line : lines_of(text_pdf({c.content}))) texts.push_back(line.text);
        EXPECT_EQ(texts, c.texts) << c.content;
    }
}

// A font the page lacks still moves the pen, with Helvetica widths.
TEST(PageLines, UnknownFontMovesThePen) {
    const std::vector<TextLine> lines = lines_of(text_pdf({"BT /Nope 10 Tf 72 700 Td (abcd) Tj /F1 10 Tf (x) Tj ET"}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "x");
    // Helvetica makes abcd 21.68 wide at size 10, so x lies near 93.7; without the advance it
    // would be 72.
    EXPECT_GT(lines[0].x, 72 + 10);
}

TEST(PageLines, MissingPageAndUndecodableStream) {
    // Two sharing pages make three, indices 0 to 2, so 3 is the first one out of range.
    cos::Document doc = load(text_pdf({"BT /F1 10 Tf (a) Tj ET"}, 2));
    Result<std::vector<TextLine>> lines = page_lines(doc, 3);
    ASSERT_FALSE(lines);
    EXPECT_EQ(to_string(lines.error()), "page 3 does not exist");

    PdfBuilder b = text_pdf({"x"});
    // These bytes are no zlib data; a stream that cannot be decoded gives no lines rather than an
    // error.
    b.add(10, "<< /Length 4 /Filter /FlateDecode >>\nstream\nabcd\nendstream");
    EXPECT_TRUE(lines_of(b).empty());
}

TEST(PageLines, SecondStreamStartsANewLineButKeepsTheState) {
    const std::vector<TextLine> lines =
        lines_of(text_pdf({"q 1 0 0 1 50 100 cm BT /F1 12 Tf 0 0 1 rg 10 20 Td (one) Tj", "(two) Tj ET Q"}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "two");
    EXPECT_EQ(lines[1].stream, 1u);
    // Operation indices restart in each stream, so ops has to be read together with stream.
    EXPECT_EQ(lines[1].ops, (std::vector<std::size_t>{0}));
    EXPECT_EQ(lines[1].font, "F1");
    EXPECT_EQ(lines[1].color, (Rgb{0, 0, 1}));
    EXPECT_EQ(lines[1].ctm, (Matrix{1, 0, 0, 1, 50, 100}));
    EXPECT_EQ(lines[1].y, 120);
    EXPECT_NEAR(lines[1].x, lines[0].bbox[2], 1e-9);
}

// A cm and a font set by the first stream apply to text the second stream shows.
TEST(PageLines, CarriedStateMatchesPdftotext) {
    QW_NEED_TOOL("pdftotext");
    cos::Document doc = load(text_pdf({"1 0 0 1 50 100 cm BT /F1 12 Tf ET 2 0 0 2 0 0 cm", "BT 10 20 Td (Hello) Tj ET"}));
    Result<std::vector<TextLine>> lines = page_lines(doc, 0);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 1u);
    const Box box = (*lines)[0].bbox;
    // The later cm applies inside the earlier one: (10, 20) is doubled to (20, 40), then moved to
    // (70, 140), and size 12 becomes 24.
    EXPECT_EQ((*lines)[0].size, 24);
    SavedFile file(doc);
    const std::string html = run(fmt::format("pdftotext -bbox '{}' - 2>/dev/null", file.path()));
    const std::size_t word = html.find("<word ");
    ASSERT_NE(word, std::string::npos) << html;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(html.c_str() + word, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1), 4)
        << html.substr(word, 100);
    EXPECT_NEAR(box[0], x0, 1);
    EXPECT_NEAR(box[2], x1, 1);
    // Heights follow the analysed font's ascent and descent (0.9 and -0.25 without a descriptor),
    // which enclose the tool's tighter Helvetica box.
    EXPECT_GE(box[3], 792 - y0 - 1);
    EXPECT_LE(box[1], 792 - y1 + 1);
    EXPECT_NEAR((*lines)[0].y, 140, 1e-9);
}

TEST(Paragraphs, Grouping) {
    // Steps of 14 keep the first three lines together, and the wider step of 20 opens a new
    // paragraph. The hyphen at a line end is dropped and the halves joined; the other line end
    // becomes a space.
    const std::string content =
        "BT /F1 12 Tf 72 700 Td (First line of a hyph-) Tj 0 -14 Td (enated word) Tj 0 -14 Td (third) Tj "
        "0 -20 Td (new paragraph) Tj ET";
    cos::Document doc = load(text_pdf({content}));
    Result<std::vector<Paragraph>> paragraphs = page_paragraphs(doc, 0);
    ASSERT_TRUE(paragraphs);
    ASSERT_EQ(paragraphs->size(), 2u);
    EXPECT_EQ((*paragraphs)[0].text, "First line of a hyphenated word third");
    EXPECT_EQ((*paragraphs)[0].lines, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ((*paragraphs)[0].font, "Helvetica");
    EXPECT_EQ((*paragraphs)[1].text, "new paragraph");
    EXPECT_EQ((*paragraphs)[1].lines, (std::vector<std::size_t>{3}));
}

TEST(Paragraphs, SizesColoursAndStreams) {
    struct Case {
        std::vector<std::string> streams;
        std::size_t paragraphs;
    };
    // The step of 14 is the same throughout, so only the one change in each case can split the
    // lines. A size difference of 0.005 is tolerated, 0.02 is not.
    const Case cases[] = {
        {{"BT /F1 12 Tf 72 700 Td (a) Tj /F1 12.005 Tf 0 -14 Td (b) Tj ET"}, 1},
        {{"BT /F1 12 Tf 72 700 Td (a) Tj /F1 12.02 Tf 0 -14 Td (b) Tj ET"}, 2},
        {{"BT /F1 12 Tf 72 700 Td (a) Tj 1 0 0 rg 0 -14 Td (b) Tj ET"}, 2},
        {{"BT /F1 12 Tf 72 700 Td (a) Tj", "0 -14 Td (b) Tj ET"}, 2},
        {{"BT /F1 12 Tf 72 700 Td (a) Tj /F3 12 Tf 0 -14 Td (b) Tj ET"}, 2},
    };
    for (const Case& c : cases) {
        cos::Document doc = load(text_pdf(c.streams));
        Result<std::vector<Paragraph>> paragraphs = page_paragraphs(doc, 0);
        ASSERT_TRUE(paragraphs);
        EXPECT_EQ(paragraphs->size(), c.paragraphs) << c.streams[0];
    }
}

TEST(FillColor, Table) {
    using content::Operation;
    auto op = [](const char* name, std::vector<cos::Object> operands) { return Operation::make(name, std::move(operands)); };
    struct Case {
        std::vector<Operation> ops;
        Rgb rgb;
    };
    // A component above 1 is cut to 1. CMYK becomes RGB by subtraction: cyan 0.5 leaves red 0.5,
    // full black leaves 0. Two numbers for scn, a name for rg and an empty list all give black.
    const Case cases[] = {
        {{op("cs", {cos::Object::name("Cs1")}), op("scn", {cos::Object(0.2), cos::Object(0.4)})}, {0, 0, 0}},
        {{op("g", {cos::Object(0.5)})}, {0.5, 0.5, 0.5}},
        {{op("rg", {cos::Object(1.5), cos::Object(0), cos::Object(0)})}, {1, 0, 0}},
        {{op("k", {cos::Object(0), cos::Object(0), cos::Object(0), cos::Object(1)})}, {0, 0, 0}},
        {{op("k", {cos::Object(0.5), cos::Object(0), cos::Object(0), cos::Object(0)})}, {0.5, 1, 1}},
        {{op("rg", {cos::Object::name("x")})}, {0, 0, 0}},
        {{}, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(fill_color(c.ops), c.rgb);
}

}  // namespace
}  // namespace qw::edit
