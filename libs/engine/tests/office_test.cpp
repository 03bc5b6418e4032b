/*
 * Checks the export of an open PDF to Word, HTML and RTF, first through the helper functions and
 * then through whole files. The helper tests run tables of font names, paragraphs, titles and
 * extensions. The others build a one-page PDF with three fonts and two images, open it in a
 * Session and examine either the runs and images from export_content or the finished bytes from
 * export_office. Some checks use outside tools such as qpdf, unzip and xmllint and are left out
 * where the tool is not installed.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "quirewell/engine/office.hpp"
#include "quirewell/filters/filters.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// Built from the byte range rather than from a C string, so zero bytes inside a file do not cut it
// short.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Paragraphs in three fonts, a blank one and one with leading spaces; a JPEG and a Flate image.
std::string office_source(const std::string& info = "") {
    // The text lines stand 100 points apart, so each becomes a paragraph of its own. An image
    // fills a unit square that `cm` scales and moves: `30 0 0 30 300 200` covers x 300..330 and y
    // 200..230.
    const std::string content =
        "BT /F1 12 Tf 72 700 Td (Slanted words) Tj ET\n"
        "BT /F2 12 Tf 72 600 Td (Heavy words) Tj ET\n"
        "BT /F3 12 Tf 72 500 Td (Plain words) Tj ET\n"
        "BT /F3 12 Tf 72 400 Td (      ) Tj ET\n"
        "BT /F3 12 Tf 72 300 Td (   Indented) Tj ET\n"
        "q 20 0 0 20 300 100 cm /Jp Do Q q 30 0 0 30 300 200 cm /Fl Do Q";
    // Begins and ends with JPEG markers but holds no picture data, so the export can only pass it
    // through as it is. The space after \xE0 also ends that hex escape.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not really decoded \xFF\xD9";
    // 2 x 2 pixels of three bytes each make the 12 bytes that the image dictionary promises.
    const std::vector<std::uint8_t> packed = filters::flate_encode(std::vector<std::uint8_t>(12, 0x40));
    const std::string flate(packed.begin(), packed.end());
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
          "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> /XObject << /Jp 8 0 R /Fl 9 0 R >> >> >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique >>");
    // The six letters and the plus sign are the usual mark of an embedded font subset, put here to
    // show that the weight is still found behind them.
    b.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Gothic-Black >>");
    b.add(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    b.add(8, fmt::format("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /DCTDecode /Length {} >>\nstream\n{}\nendstream",
                         jpeg.size(), jpeg));
    b.add(9, fmt::format("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /FlateDecode /Length {} >>\nstream\n{}\nendstream",
                         flate.size(), flate));
    if (!info.empty()) {
        b.add(10, info);
        // The assignment replaces the trailer entries as a whole, so /Root has to be given again
        // next to /Info.
        b.trailer = "/Root 1 0 R /Info 10 0 R";
    }
    return b.build();
}

TEST(OfficeExport, FontStyles) {
    // The style is bold, then italic. Oblique counts as italic, Black and Heavy count as bold, and
    // letter case does not matter: HEAVY works like Heavy. An empty name gives a plain style.
    const struct {
        std::string_view font;
        RunStyle style;
    } cases[] = {
        {"Helvetica-Oblique", {false, true}}, {"Gothic-Black", {true, false}}, {"Times-Roman", {false, false}},
        {"ABCDEF+Arial-BoldItalicMT", {true, true}}, {"SourceSans-HEAVY", {true, false}},
        {"Garamond-Italic", {false, true}}, {"", {false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(font_style(c.font), c.style) << c.font;
}

TEST(OfficeExport, BlankParagraphsGiveNoRunAndTextStaysUntrimmed) {
    std::vector<edit::Paragraph> paragraphs(4);
    paragraphs[0].text = "   Indented ";
    paragraphs[0].font = "Courier-BoldOblique";
    paragraphs[0].bbox = {1, 2, 3, 4};
    paragraphs[0].size = 9;
    paragraphs[0].bold = false;  // the font name decides, not the text layer's flags
    paragraphs[1].text = "    ";
    // The no-break space counts as blank too, although it lies outside ASCII and takes two bytes
    // in UTF-8.
    paragraphs[2].text = "\t\n\u00A0";
    paragraphs[3].text = "x";
    // This paragraph has no font name, so its run must come out plain in spite of both flags.
    paragraphs[3].bold = paragraphs[3].italic = true;
    const std::vector<export_::TextItem> runs = office_runs(paragraphs);
    // Two of the four paragraphs are blank and vanish. The order is kept, so the second run comes
    // from the last paragraph.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "   Indented ");
    EXPECT_TRUE(runs[0].bold && runs[0].italic);
    // The outer parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((std::array{runs[0].x0, runs[0].y0, runs[0].x1, runs[0].y1, runs[0].size}),
              (std::array{1.0, 2.0, 3.0, 4.0, 9.0}));
    EXPECT_EQ(runs[1].text, "x");
    EXPECT_FALSE(runs[1].bold || runs[1].italic);
}

TEST(OfficeExport, Titles) {
    // A title from the document information wins even when it is empty. Without one, the file name
    // loses each trailing .pdf, so a.pdf.pdf becomes a and .pdf becomes empty. The match is
    // case-sensitive, which leaves SCAN.PDF whole.
    const struct {
        std::optional<std::string> info;
        std::string_view name;
        std::string title;
    } cases[] = {
        {{}, "report.pdf", "report"}, {"Annual figures", "report.pdf", "Annual figures"}, {"", "report.pdf", ""},
        {{}, "a.pdf.pdf", "a"},       {{}, "SCAN.PDF", "SCAN.PDF"},                         {{}, ".pdf", ""},
        {{}, "notes", "notes"},
    };
    for (const auto& c : cases) EXPECT_EQ(office_title(c.info, c.name), c.title) << c.name;
}

TEST(OfficeExport, RunsAndImagesOfEachPage) {
    Session s;
    auto id = s.open("report.pdf", std::nullopt, shared(office_source()), std::nullopt);
    ASSERT_TRUE(id);
    const std::vector<export_::Page> pages = s.find(*id)->export_content();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 612);
    EXPECT_EQ(pages[0].height, 792);
    // The source has five lines of text but only four runs are expected, as the line of spaces
    // gives none.
    const struct {
        std::string text;
        bool bold, italic;
    } runs[] = {{"Slanted words", false, true}, {"Heavy words", true, false}, {"Plain words", false, false},
                {"Indented", false, false}};  // the text layer trims its paragraphs
    // ASSERT rather than EXPECT, because the loop below indexes by the expected count.
    ASSERT_EQ(pages[0].texts.size(), std::size(runs));
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        EXPECT_EQ(pages[0].texts[i].text, runs[i].text);
        EXPECT_EQ(pages[0].texts[i].bold, runs[i].bold) << runs[i].text;
        EXPECT_EQ(pages[0].texts[i].italic, runs[i].italic) << runs[i].text;
        EXPECT_EQ(pages[0].texts[i].size, 12);
    }
    ASSERT_EQ(pages[0].images.size(), 2u);
    // The DCTDecode stream leaves as a jpg with its bytes unchanged, while the Flate image is
    // written as a png.
    EXPECT_EQ(pages[0].images[0].extension, "jpg");
    EXPECT_EQ(pages[0].images[1].extension, "png");
    EXPECT_EQ(text_of(pages[0].images[0].bytes), "\xFF\xD8\xFF\xE0 not really decoded \xFF\xD9");
    EXPECT_EQ(pages[0].images[1].x0, 300);
    // The upper edge is the offset plus the height from the content stream, 200 + 30.
    EXPECT_EQ(pages[0].images[1].y1, 230);
}

TEST(OfficeExport, TitleFromInfoOrName) {
    const struct {
        std::string info;
        // The same rule as in the title table, seen through a whole export: without an Info
        // dictionary the name report.pdf gives report.
        std::string title;
    } cases[] = {{"", "<title>report</title>"}, {"<< /Title (Annual figures) >>", "<title>Annual figures</title>"}};
    for (const auto& c : cases) {
        Session s;
        auto id = s.open("report.pdf", std::nullopt, shared(office_source(c.info)), std::nullopt);
        ASSERT_TRUE(id);
        auto html = s.find(*id)->export_office(OfficeFormat::Html);
        ASSERT_TRUE(html);
        EXPECT_NE(text_of(*html).find(c.title), std::string::npos) << text_of(*html);
    }
}

TEST(OfficeExport, ReadOnlyDocumentGivesValidEmptyFiles) {
    Session s;
    // The loader throws instead of returning an error. The open must survive that too and give a
    // document that is not editable.
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    };
    auto id = s.open("report.pdf", std::nullopt, shared(office_source()), std::nullopt);
    ASSERT_TRUE(id);
    const OpenDocument& doc = *s.find(*id);
    ASSERT_FALSE(doc.editable());
    EXPECT_TRUE(doc.export_content().empty());
    TempDir dir;
    const struct {
        OfficeFormat format;
        std::string file;
        // Run through a shell with the path filled in; an empty string means there is no tool for
        // that format.
        std::string check;  // {} is the file
    } cases[] = {
        {OfficeFormat::Docx, "out.docx", "unzip -t '{}'"},
        {OfficeFormat::Html, "out.html", "xmllint --html --noout '{}'"},
        {OfficeFormat::Rtf, "out.rtf", ""},
    };
    for (const auto& c : cases) {
        auto bytes = doc.export_office(c.format);
        ASSERT_TRUE(bytes) << c.file;
        const std::string text = text_of(*bytes);
        EXPECT_EQ(text.find("Slanted"), std::string::npos);
        if (c.format == OfficeFormat::Rtf) {
            EXPECT_TRUE(text.starts_with("{\\rtf1")) << text;
        }
        if (c.format == OfficeFormat::Docx) {
            // The signature of a zip entry header, which also shows that the archive has at least
            // one entry.
            EXPECT_TRUE(text.starts_with("PK\x03\x04"));
        }
        // The tool's name is the command up to its first space, for example unzip. Without the
        // tool only the outside check is dropped; the checks above have already run.
        if (c.check.empty() || !have_tool(c.check.substr(0, c.check.find(' ')).c_str())) continue;
        write_file(dir.file(c.file), text);
        int status = 0;
        // fmt checks format strings at compile time, so one put together at run time has to go
        // through fmt::runtime. Joining the error stream to the output lets a failure show what
        // the tool complained about.
        const std::string out = run_capture(fmt::format(fmt::runtime(c.check + " 2>&1"), dir.file(c.file)), &status);
        EXPECT_EQ(status, 0) << c.file << ": " << out;
    }
}

TEST(OfficeExport, RefusedWithoutTheCopyBit) {
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    TempDir dir;
    write_file(dir.file("plain.pdf"), office_source());
    // Makes a copy with separate user and owner passwords and with extraction turned off for the
    // user.
    const std::string command = fmt::format("qpdf --encrypt user owner 256 --extract=n -- '{}' '{}' 2>/dev/null",
                                            dir.file("plain.pdf"), dir.file("locked.pdf"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    const cos::SharedBytes bytes = shared(read_file(dir.file("locked.pdf")));
    Session s;
    // The same bytes are opened twice in one session. Only the password differs, so it alone
    // accounts for the different answers below.
    auto as_user = s.open("locked.pdf", std::nullopt, bytes, "user");
    auto as_owner = s.open("locked.pdf", std::nullopt, bytes, "owner");
    ASSERT_TRUE(as_user && as_owner);
    for (OfficeFormat format : {OfficeFormat::Docx, OfficeFormat::Html, OfficeFormat::Rtf}) {
        auto refused = s.find(*as_user)->export_office(format);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, Error::Kind::NotPermitted);
        EXPECT_EQ(to_string(refused.error()),
                  "the document's security settings don't allow copying text and images; open it with the owner "
                  "password to make this change");
        auto allowed = s.find(*as_owner)->export_office(format);
        ASSERT_TRUE(allowed);
        // A docx is a compressed archive, so its text cannot be found by searching the raw bytes.
        if (format != OfficeFormat::Docx) {
            EXPECT_NE(text_of(*allowed).find("Plain words"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace qw::engine

namespace qw::engine {
namespace {

TEST(OfficeExport, FormatFromExtension) {
    // The whole extension must match, regardless of case. Spaces are not trimmed, and near matches
    // such as doc and xhtml give no format.
    const std::pair<std::string_view, std::optional<OfficeFormat>> cases[] = {
        {"docx", OfficeFormat::Docx}, {"DOCX", OfficeFormat::Docx}, {"html", OfficeFormat::Html},
        {"htm", OfficeFormat::Html},  {"HtM", OfficeFormat::Html},  {"rtf", OfficeFormat::Rtf},
        {"", std::nullopt},           {"pdf", std::nullopt},        {"doc", std::nullopt},
        {" rtf", std::nullopt},       {"docx ", std::nullopt},      {"xhtml", std::nullopt},
    };
    for (const auto& [extension, format] : cases) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(OfficeFormat::from_extension(extension), format);
    }
    // The enumerator is wrapped in an OfficeFormat because name() is a member of that class. Both
    // html and htm lead to the single name html.
    EXPECT_EQ(OfficeFormat(OfficeFormat::Docx).name(), "docx");
    EXPECT_EQ(OfficeFormat(OfficeFormat::Html).name(), "html");
    EXPECT_EQ(OfficeFormat(OfficeFormat::Rtf).name(), "rtf");
}

}  // namespace
}  // namespace qw::engine
