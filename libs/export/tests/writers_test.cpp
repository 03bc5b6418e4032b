// The DOCX, RTF and HTML writers, checked by their exact text and by unzip and xmllint.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "export_fixtures.hpp"
#include "quirewell/export/writers.hpp"

namespace qw::export_ {
namespace {

using testing::grid;
using testing::page_of;
using testing::run;
using testing::temp_file;
using testing::text;

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// Unpacks a package into a fresh folder; returns the folder.
std::filesystem::path unpack(const std::vector<std::uint8_t>& zip, const std::string& name) {
    // temp_file puts the process id in the name, so parallel runs do not collide, but a name
    // reused within one run leads to the same path.
    const auto path = temp_file(name + ".docx", zip.data(), zip.size());
    const auto dir = std::filesystem::path(path.string() + ".d");
    // Clears what an earlier unpack under the same name left behind, so that a stale part cannot
    // satisfy a check.
    std::filesystem::remove_all(dir);
    std::string out;
    // unzip -t reads each entry and compares its CRC, which exercises the ZIP headers as well.
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(run(fmt::format("unzip -t {}", path.string()), &out), 0) << out;
    EXPECT_EQ(run(fmt::format("unzip -q {} -d {}", path.string(), dir.string()), &out), 0) << out;
    std::filesystem::remove(path);
    // The caller owns the folder and has to remove it.
    return dir;
}

// A file that cannot be opened yields an empty string, so a missing part shows up as a failed
// content check and not as an exception.
std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Lists one name per line in archive order, so comparing with the result checks order as well as
// presence. The exit status is ignored; a failed run simply gives text that does not match.
std::string entry_names(const std::vector<std::uint8_t>& zip) {
    const auto path = temp_file("names.zip", zip.data(), zip.size());
    std::string out;
    run(fmt::format("unzip -Z1 {}", path.string()), &out);
    std::filesystem::remove(path);
    return out;
}

// Places the lower left corner at the origin, so w and h are also x1 and y1. The default bytes are
// no real picture; these tests need them only to be carried along.
ImageItem image(std::string extension, double w, double h, std::vector<std::uint8_t> bytes = {1, 2, 3}) {
    return ImageItem{std::move(bytes), std::move(extension), 0, 0, w, h};
}

TEST(Docx, NoPagesGiveSixPartsAndALetterPage) {
    const auto zip = write_docx({}, "");
    // The whole list is compared, so an added, missing or reordered part fails here.
    EXPECT_EQ(entry_names(zip),
              "[Content_Types].xml\n_rels/.rels\ndocProps/core.xml\nword/document.xml\nword/styles.xml\n"
              "word/_rels/document.xml.rels\n");
    const auto dir = unpack(zip, "empty");
    const std::string document = read(dir / "word/document.xml");
    // With no page to measure, the size is 612 by 792 points: times 20 that is 12240 by 15840
    // twips. Margins of 1440 are one inch.
    EXPECT_TRUE(contains(document,
                         "<w:body><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                         "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
                         "w:gutter=\"0\"/></w:sectPr></w:body></w:document>"));
    EXPECT_TRUE(contains(read(dir / "docProps/core.xml"), "<dc:title></dc:title>"));
    const std::string rels = read(dir / "word/_rels/document.xml.rels");
    EXPECT_TRUE(contains(rels, "Id=\"rIdStyles\""));
    EXPECT_FALSE(contains(rels, "rIdImg"));
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/document.xml",
                             "word/styles.xml", "word/_rels/document.xml.rels"}) {
        const std::string xml = read(dir / part);
        EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")) << part;
        std::string out;
        // The quotes matter: without them the shell would treat the brackets in
        // [Content_Types].xml as a pattern.
        EXPECT_EQ(run(fmt::format("xmllint --noout '{}'", (dir / part).string()), &out), 0) << part << out;
    }
    std::filesystem::remove_all(dir);
}

// Margins are an eighth of the page side, at most 1440. 612 points is 12240 twips, whose eighth of
// 1530 is capped; 200 by 100 gives 4000 by 2000, with margins 500 and 250 and a header distance of
// half the latter, 125. Sides are held between 144 and 31680, so 2000 points (40000) and 1 point
// (20) are both clamped. A NaN width falls back to 12240.
TEST(Docx, PageSizesAndMargins) {
    struct Case {
        double w, h;
        std::string expected;
    } cases[] = {
        {612, 792, "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\""},
        {595.28, 841.89, "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\""},
        {200, 100, "<w:pgSz w:w=\"4000\" w:h=\"2000\"/><w:pgMar w:top=\"250\" w:right=\"500\" w:bottom=\"250\" w:left=\"500\" w:header=\"125\" w:footer=\"125\""},
        {2000, 1, "<w:pgSz w:w=\"31680\" w:h=\"144\"/>"},
        {std::nan(""), 792, "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"},
    };
    for (const Case& c : cases) {
        Page page = page_of({});
        page.width = c.w;
        page.height = c.h;
        // Each case reuses the name "size", so the folder is removed at the end of the loop body.
        const auto dir = unpack(write_docx(std::span(&page, 1), "t"), "size");
        EXPECT_TRUE(contains(read(dir / "word/document.xml"), c.expected)) << c.w;
        std::filesystem::remove_all(dir);
    }
}

TEST(Docx, ImagesAreScaledToTheTextWidthAndNumbered) {
    Page page = page_of({});
    page.images = {image("png", 600, 300), image("jpg", 100, 50, {0xFF, 0xD8}), image("png", 10, 10)};
    // Moves the second and third images below the first while keeping their heights of 50 and 10,
    // so that page order, and with it the numbering, follows the list.
    page.images[1].y0 = -100, page.images[1].y1 = -50;
    page.images[2].y0 = -200, page.images[2].y1 = -190;
    const auto zip = write_docx(std::span(&page, 1), "Pictures");
    EXPECT_TRUE(contains(entry_names(zip), "word/media/image1.png\nword/media/image2.jpg\nword/media/image3.png\n"));
    const auto dir = unpack(zip, "images");
    const std::string document = read(dir / "word/document.xml");
    // The text width is 612 - 2 * 72 = 468 points, and a point is 12700 EMU, hence 5943600. The
    // height shrinks in proportion: 300 * 468 / 600 = 234 points, or 2971800.
    EXPECT_TRUE(contains(document, "<wp:extent cx=\"5943600\" cy=\"2971800\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"));
    // 100 by 50 points fits the text width and is not scaled.
    EXPECT_TRUE(contains(document, "<wp:extent cx=\"1270000\" cy=\"635000\"/>"));
    EXPECT_TRUE(contains(document, "<pic:cNvPr id=\"2\" name=\"image2.jpg\"/>"));
    // The same number links the drawing, the relationship id and the media file name. If they
    // drift apart, the picture no longer resolves.
    EXPECT_TRUE(contains(document, "<a:blip r:embed=\"rIdImg3\"/>"));
    const std::string rels = read(dir / "word/_rels/document.xml.rels");
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(contains(rels, fmt::format("<Relationship Id=\"rIdImg{}\" Type=\"http://schemas.openxmlformats.org/"
                                               "officeDocument/2006/relationships/image\" Target=\"media/image{}.{}\"/>",
                                               i, i, i == 2 ? "jpg" : "png")));
    // The media part must hold the image bytes unchanged.
    EXPECT_EQ(read(dir / "word/media/image2.jpg"), std::string("\xFF\xD8"));
    std::string out;
    EXPECT_EQ(run(fmt::format("xmllint --noout '{}'", (dir / "word/document.xml").string()), &out), 0) << out;
    std::filesystem::remove_all(dir);
}

// Sizes are half-points held between 2 and 3276: 0.5 gives 1 and is raised to 2, 2000 gives 4000
// and is lowered. NaN becomes 24, which is 12 points.
TEST(Docx, RunsClampTheirSizeAndEscapeText) {
    EXPECT_EQ(docx_run("a<&>\"b", true, true, 0.5),
              "<w:r><w:rPr><w:b/><w:i/><w:sz w:val=\"2\"/></w:rPr><w:t xml:space=\"preserve\">a&lt;&amp;&gt;&quot;b</w:t></w:r>");
    EXPECT_TRUE(contains(docx_run("x", false, false, 2000), "<w:rPr><w:sz w:val=\"3276\"/></w:rPr>"));
    EXPECT_TRUE(contains(docx_run("x", false, false, std::nan("")), "<w:sz w:val=\"24\"/>"));
}

TEST(Docx, TableGridAndSpans) {
    Table table{{72, 200, 350}, {{Cell{"a", 10, 1}, Cell{"wide", 10, 2}}, {Cell{"only", 11, 1}}}, 72, 0, 504, 100};
    const std::string xml = docx_table(table);
    // Widths are differences between edges times 20: (200 - 72) * 20 = 2560, (350 - 200) * 20 =
    // 3000 and (504 - 350) * 20 = 3080.
    EXPECT_TRUE(contains(xml, "<w:tblGrid><w:gridCol w:w=\"2560\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3080\"/></w:tblGrid>"));
    // The wide cell covers the second and third columns: 3000 + 3080 = 6080.
    EXPECT_TRUE(contains(xml, "<w:tc><w:tcPr><w:tcW w:w=\"6080\" w:type=\"dxa\"/><w:gridSpan w:val=\"2\"/></w:tcPr>"));
    EXPECT_TRUE(contains(xml, "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"999999\"/><w:left "));
    // The short row is padded with two automatic cells.
    EXPECT_TRUE(contains(xml, "only</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc>"
                              "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc></w:tr>"));
}

TEST(Docx, HeadingsTablesAndBreaksInTheBody) {
    // The 500 bytes at size 10 set the body size, which makes "Big" at 20 a level 1 heading; its
    // run size is 40 half-points.
    std::vector<Page> pages{page_of({text("Big", 72, 780, 200, 20), text(std::string(500, 'b'), 72, 700, 500, 10)}),
                            grid({72, 200, 350}, 3)};
    pages.push_back(grid({72, 200, 350}, 3));
    const auto dir = unpack(write_docx(pages, "T & \"q\""), "body");
    const std::string document = read(dir / "word/document.xml");
    EXPECT_TRUE(contains(document, "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"40\"/>"));
    // The break gets a paragraph of its own, since a table cannot hold the break that comes before
    // it.
    EXPECT_TRUE(contains(document, "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p><w:tbl>"));
    // An empty paragraph separates the final table from the section properties; Word expects a
    // body not to end in a table.
    EXPECT_TRUE(contains(document, "</w:tbl><w:p/><w:sectPr>"));
    EXPECT_TRUE(contains(read(dir / "docProps/core.xml"), "<dc:title>T &amp; &quot;q&quot;</dc:title>"));
    std::string out;
    EXPECT_EQ(run(fmt::format("xmllint --noout '{}'", (dir / "word/document.xml").string()), &out), 0) << out;
    std::filesystem::remove_all(dir);
}

// Byte equality depends on the constant date and time in the ZIP headers and on no part containing
// a clock reading or random id.
TEST(Docx, SameInputSameBytes) {
    std::vector<Page> pages{grid({72, 200, 350}, 3), page_of({text("x", 72, 700, 100)}, {image("png", 10, 10)})};
    EXPECT_EQ(write_docx(pages, "t"), write_docx(pages, "t"));
}

// The second page holds just an image, which RTF output omits, so its only trace is the pair of
// adjacent page breaks. Three pages give two breaks.
TEST(Rtf, DocumentsParagraphsAndBreaks) {
    EXPECT_EQ(write_rtf({}), "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n}");
    std::vector<Page> pages{page_of({text("Total", 72, 700, 100, 11, true)}), page_of({}, {image("png", 5, 5)}),
                            page_of({})};
    EXPECT_EQ(write_rtf(pages),
              "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n{\\pard\\fs22\\b Total\\par}\n\\page\n\\page\n}");
}

TEST(Rtf, Escaping) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\\b{c}", "a\\\\b\\{c\\}"},
        {"\xc3\xa9", "\\u233?"},
        {"\xe2\x82\xac", "\\u8364?"},
        {"\xef\xbf\xbd", "\\u-3?"},
        {"\xf0\x9f\x98\x80", "\\u-10179?\\u-8704?"},
        {"x\x01\x7f\ty", "x\ty"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_rtf(c.in), c.out) << c.in;
}

// Column b starts at 200, so the first edge is 200 * 20 = 4000. Its items end at 346 and the table
// 4 points further, at 350, which gives 7000.
TEST(Rtf, TableEdgesAreAbsoluteTwips) {
    Page page = page_of({});
    // Drive the writer through a real table: three rows of two columns with the same edges.
    std::vector<TextItem> items;
    for (int r = 0; r < 3; ++r) {
        items.push_back(text("a", 72, 700 - 20 * r, 100));
        items.push_back(text("b", 200, 700 - 20 * r, 346));
    }
    page.texts = items;
    const std::string rtf = write_rtf(std::span(&page, 1));
    EXPECT_TRUE(contains(rtf, "\\trowd\\trgaph108\\cellx4000\\cellx7000{\\intbl\\fs20 a}\\cell{\\intbl\\fs20 b}\\cell\\row\n"));
    Page spanning = page;
    // Reaches from 72 to 300, past the second column's edge at 200, so its span is 2. The row then
    // states a single edge, that of the last column it covers.
    spanning.texts.push_back(text("ab", 72, 760, 300));  // a caption row across both columns
    const std::string with_caption = write_rtf(std::span(&spanning, 1));
    EXPECT_TRUE(contains(with_caption, "\\trowd\\trgaph108\\cellx7000{\\intbl\\fs20 ab}\\cell\\row\n")) << with_caption;
}

TEST(Html, HeadBodyAndBlocks) {
    // This is a format string, so literal CSS braces are doubled and only the title slot is
    // single. fmt::runtime is needed below because the string is no compile-time constant.
    const std::string head =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>{}</title>\n"
        "<style>body{{max-width:46em;margin:2em auto;font-family:sans-serif;line-height:1.45}}img{{max-width:100%}}"
        "hr{{border:0;border-top:1px solid #ccc;margin:2em 0}}table{{border-collapse:collapse;margin:1em 0}}"
        "td,th{{border:1px solid #999;padding:2px 6px;vertical-align:top}}</style>\n</head>\n<body>\n";
    EXPECT_EQ(write_html({}, ""), fmt::format(fmt::runtime(head), "") + "</body>\n</html>\n");
    EXPECT_TRUE(contains(write_html({}, "a & b"), "<title>a &amp; b</title>"));

    std::vector<Page> pages{
        page_of({text("Heading", 72, 780, 200, 20, true, true), text("Both.", 72, 740, 200, 10, true, true),
                 text("1 < 2", 72, 720, 200, 10), text(std::string(400, 'b'), 72, 600, 500, 10)}),
        page_of({}, {image("jpg", 10, 10, {0xFF, 0xD8, 0xFF}), image("png", 10, 10, {})}), page_of({})};
    // Lowers the top of the second image from 10 to 5 so that it sorts after the first.
    pages[1].images[1].y1 = 5;
    const std::string html = write_html(pages, "t");
    // Bold is left out inside a heading, while italic is kept as em.
    EXPECT_TRUE(contains(html, "<h1><em>Heading</em></h1>\n"));
    EXPECT_TRUE(contains(html, "<p><strong><em>Both.</em></strong></p>\n"));
    EXPECT_TRUE(contains(html, "<p>1 &lt; 2</p>\n"));
    // The bytes FF D8 FF encode to exactly four base64 characters, so there is no padding. The
    // extension jpg has to become the media type image/jpeg.
    EXPECT_TRUE(contains(html, "<p><img alt=\"\" src=\"data:image/jpeg;base64,/9j/\"></p>\n"));
    // An image without bytes still gets its tag, with an empty payload.
    EXPECT_TRUE(contains(html, "<p><img alt=\"\" src=\"data:image/png;base64,\"></p>\n"));
    std::size_t rules = 0;
    // Moving on by one after each hit keeps find from returning the same rule forever.
    for (std::size_t at = 0; (at = html.find("<hr>\n", at)) != std::string::npos; ++at) ++rules;
    EXPECT_EQ(rules, 2u);
    const auto path = temp_file("page.html", html.data(), html.size());
    std::string out;
    EXPECT_EQ(run(fmt::format("xmllint --html --noout '{}'", path.string()), &out), 0) << out;
    // xmllint can print warnings and still exit with 0, so silence is checked separately.
    EXPECT_EQ(out, "");
    std::filesystem::remove(path);
}

TEST(Html, TableCellsWithSpans) {
    Page page = grid({72, 200, 350}, 3);
    // Reaches from 72 to 400, past the column edges at 200 and 350, which makes the colspan 3. Its
    // top of 720 puts it above the first grid row at 700.
    page.texts.push_back(text("All three", 72, 720, 400, 10, true));
    page.texts.push_back(text("Right", 350, 600, 390));  // alone in its row, below the table
    const std::string html = write_html(std::span(&page, 1), "t");
    EXPECT_TRUE(contains(html, "<table>\n<tr><td colspan=\"3\"><strong>All three</strong></td></tr>\n<tr><td>r0c0</td>"));
    EXPECT_TRUE(contains(html, "</tr>\n</table>\n"));
}

}  // namespace
}  // namespace qw::export_
