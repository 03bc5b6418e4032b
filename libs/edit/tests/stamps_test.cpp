/*
 * Covers headers, footers and the tokens in their text, such as page numbers, dates and Bates
 * numbers. Token expansion is tested alone with a fixed date and a table of inputs. The stamping
 * tests then add headers or footers to generated pages and check the exact stream content, the
 * order of marked streams, or the text that pdftotext and mutool find in the saved file. Page
 * indexes passed in count from 0, while the page numbers given to those tools count from 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::edit {
namespace {

using namespace testing;



HeaderFooterSettings footer(std::string centre) {
    HeaderFooterSettings s;
    // Slot 4 is the middle of the footer. The tests below use 0 for top left, 1 for top centre and
    // 5 for bottom right.
    s.texts[4] = std::move(centre);
    return s;
}

// A fixed date keeps the expected strings independent of the day the tests run.
const StampDate kMarch5{2024, 3, 5};

struct StextLine {
    std::string dir;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The first text line of page 1 in mutool's structured text whose font tag holds `font_attr`
// (y runs down from the displayed top).
StextLine stext_line(const SavedFile& file, const std::string& font_attr) {
    // Error output is discarded, so the string holds only the structured text that is searched
    // below.
    const std::string stext = run(fmt::format("mutool draw -F stext -o - '{}' 1 2>/dev/null", file.path()));
    StextLine out;
    const std::size_t at = stext.find(font_attr);
    if (at == std::string::npos) {
        // A missing font tag is recorded as a failure and a zeroed line is returned, since a
        // function with a return value can't use GoogleTest's fatal checks.
        ADD_FAILURE() << stext;
        return out;
    }
    // The font tag sits inside its line element, so the search runs backwards to the nearest
    // opening line tag, whose attributes hold the direction and box.
    const std::size_t line = stext.rfind("<line ", at);
    const std::string tag = stext.substr(line, stext.find('>', line) - line);
    const std::size_t dir = tag.find("dir=\"");
    // The 5 skips over dir=" to the value, which ends at the next quote.
    if (dir != std::string::npos) out.dir = tag.substr(dir + 5, tag.find('"', dir + 5) - dir - 5);
    const std::size_t bbox = tag.find("bbox=\"");
    if (bbox == std::string::npos ||
        std::sscanf(tag.c_str() + bbox + 6, "%lf %lf %lf %lf", &out.x0, &out.y0, &out.x1, &out.y1) != 4)
        ADD_FAILURE() << tag;
    return out;
}

TEST(Tokens, Table) {
    struct Case {
        const char* text;
        std::uint32_t page;
        std::uint64_t bates;
        StampDate date;
        const char* expected;
    };
    // A Bates token reads as digits, start and pattern, separated by #. Digits default to 6 and
    // are capped at 15, and "+3" is read as 3, while "-3", a lone "+" and an overflowing number
    // fall back to 6. Padding never cuts: 12345 at 2 digits stays whole. Months outside 1 to 12
    // are clamped, and year -7 gives the two digits 93. Unknown, misspelt or unclosed tokens stay
    // as typed.
    const Case cases[] = {
        {"<<n>>", 7, 1, kMarch5, "12"},
        {"<<1>>", 7, 1, kMarch5, "7"},
        {"<<1/n>>", 7, 1, kMarch5, "7/12"},
        {"<<1 of n>>", 7, 1, kMarch5, "7 of 12"},
        {"<<Page 1>>", 7, 1, kMarch5, "Page 7"},
        {"<<Page 1 of n>>", 7, 1, kMarch5, "Page 7 of 12"},
        {"Page <<1>> of <<n>>", 7, 1, kMarch5, "Page 7 of 12"},
        {"<<m/d>>", 7, 1, kMarch5, "3/5"},
        {"<<m/d/yy>>", 7, 1, kMarch5, "3/5/24"},
        {"<<d/m/yy>>", 7, 1, kMarch5, "5/3/24"},
        {"<<mm/dd/yy>>", 7, 1, {2005, 3, 5}, "03/05/05"},
        {"<<m/d/yyyy>>", 7, 1, kMarch5, "3/5/2024"},
        {"<<d/m/yyyy>>", 7, 1, kMarch5, "5/3/2024"},
        {"<<mm/dd/yyyy>>", 7, 1, kMarch5, "03/05/2024"},
        {"<<dd/mm/yyyy>>", 7, 1, kMarch5, "05/03/2024"},
        {"<<yyyy-mm-dd>>", 7, 1, kMarch5, "2024-03-05"},
        {"<<mmmm d, yyyy>>", 7, 1, kMarch5, "March 5, 2024"},
        {"<<mmmm d, yyyy>>", 7, 1, {2024, 0, 1}, "January 1, 2024"},
        {"<<mmmm d, yyyy>>", 7, 1, {2024, 13, 1}, "December 1, 2024"},
        {"<<m/d/yy>>", 7, 1, {-7, 1, 2}, "1/2/93"},
        {"<<Bates Number>>", 7, 7, kMarch5, "000007"},
        {"<<Bates Number#8#100#ABC-#>>", 7, 101, kMarch5, "ABC-00000101"},
        {"<<Bates Number#20>>", 7, 5, kMarch5, "000000000000005"},
        {"<<Bates Number#0>>", 7, 5, kMarch5, "5"},
        {"<<Bates Number#+3>>", 7, 5, kMarch5, "005"},
        {"<<Bates Number#+>>", 7, 5, kMarch5, "000005"},
        {"<<Bates Number#-3>>", 7, 5, kMarch5, "000005"},
        {"<<Bates Number#99999999999999999999>>", 7, 5, kMarch5, "000005"},
        {"<<Bates Number#2##X#Y>>", 7, 12345, kMarch5, "X12345Y"},
        {"<<page>> <<N>> <<>>", 7, 1, kMarch5, "<<page>> <<N>> <<>>"},
        {"a <<1>> b <<n", 7, 1, kMarch5, "a 7 b <<n"},
        {"<<Bates Numbe>>", 7, 1, kMarch5, "<<Bates Numbe>>"},
        {"<< 1>>", 7, 1, kMarch5, "<< 1>>"},
    };
    // The document always has 12 pages here, which is what n expands to. The Bates value comes
    // from the argument, not from the start written in the token.
    for (const Case& c : cases) EXPECT_EQ(expand_tokens(c.text, c.page, 12, c.bates, c.date), c.expected) << c.text;
}

TEST(Tokens, BatesStart) {
    // The first slot with a usable start wins, so 7 beats the 100 in a later slot. Tokens with no
    // start, an empty one or one that isn't a number count as having none, and an unclosed token
    // is skipped in favour of the 9 after it. With nothing found, numbering begins at 1.
    const std::pair<std::array<std::string, 6>, std::uint64_t> cases[] = {
        {{"", "", "", "", "<<Bates Number#8#100#ABC-#>>", ""}, 100},
        {{"x", "<<Bates Number#3#7>>", "", "", "<<Bates Number#8#100>>", ""}, 7},
        {{"<<Bates Number>>", "", "", "", "", ""}, 1},
        {{"<<Bates Number#3>>", "", "", "", "", ""}, 1},
        {{"<<Bates Number#3##>>", "", "", "", "", ""}, 1},
        {{"<<Bates Number#3#x>>", "", "", "", "", ""}, 1},
        {{"<<Bates Number#3#+40>>", "", "", "", "", ""}, 40},
        {{"<<Bates Number#3#40", "<<Bates Number#1#9>>", "", "", "", ""}, 9},
        {{"", "", "", "", "", ""}, 1},
    };
    for (const auto& [texts, start] : cases) EXPECT_EQ(bates_start(texts), start) << texts[0] << texts[1];
}

TEST(HeaderFooter, PageNumbersCountStampedPages) {
    QW_NEED_TOOL("pdftotext");
    cos::Document doc = load(pages_pdf(10));
    const std::uint64_t pages[] = {2, 3, 4};
    ASSERT_TRUE(add_header_footer(doc, pages, footer("Page <<1>> of <<n>>"), false, kMarch5));
    SavedFile file(doc);
    expect_qpdf_clean(file);
    // Page numbers follow the position in the list, so the third page of the file reads "Page 1",
    // but n is still the whole document's 10 pages.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(page_text(file, 3 + i).find(fmt::format("Page {} of 10", i + 1)), std::string::npos) << i;
    EXPECT_EQ(page_text(file, 2).find("of 10"), std::string::npos);
}

TEST(HeaderFooter, BatesNumbers) {
    QW_NEED_TOOL("pdftotext");
    cos::Document doc = load(pages_pdf(3));
    const std::uint64_t pages[] = {0, 1, 2};
    HeaderFooterSettings s;
    s.texts[2] = "<<Bates Number#8#100#ABC-#>>";
    ASSERT_TRUE(add_header_footer(doc, pages, s, false, kMarch5));
    SavedFile file(doc);
    expect_qpdf_clean(file);
    // The start of 100 goes to the first stamped page and rises by one per page: ABC-00000100,
    // then 101 and 102.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(page_text(file, 1 + i).find(fmt::format("ABC-{:08}", 100 + i)), std::string::npos) << i;
}

TEST(HeaderFooter, ContentLayout) {
    cos::Document doc = load(pages_pdf(1));
    const std::uint64_t pages[] = {0};
    HeaderFooterSettings s;
    s.texts[0] = "Left";
    // CR LF counts as one break and the final newline adds no blank line, so this gives two lines.
    s.texts[5] = "one\r\ntwo\n";
    s.font_size = 10;
    s.top_margin = 36;
    s.bottom_margin = 20;
    s.right_margin = 50;
    s.colour = {1, 0, 0};
    s.underline = true;
    ASSERT_TRUE(add_header_footer(doc, pages, s, false, kMarch5));
    const double one = fonts::helvetica_width("one", 10), two = fonts::helvetica_width("two", 10);
    // On a 612 by 792 page the footer's last line sits on the bottom margin at 20 and the one
    // above it 12 higher, 1.2 times the size. The header baseline is 792 - 36 - 8 = 748.
    // Right-aligned lines start at 612 - 50 less their width. Underlines are filled rectangles 1.5
    // below each baseline, drawn after ET because paths aren't allowed inside a text object.
    const std::string expected = fmt::format(
        "q\n/Artifact <</Type /Pagination /Subtype /HeaderFooter /QWMark /Header>> BDC\n1 0 0 1 0 0 cm\n"
        "BT\n/QWHelv 10 Tf\n1 0 0 rg\n"
        "1 0 0 1 72 748 Tm (Left) Tj\n"
        "1 0 0 1 {0} 32 Tm (one) Tj\n"
        "1 0 0 1 {1} 20 Tm (two) Tj\n"
        "ET\n1 0 0 rg\n"
        "72 746.5 {2} 0.6 re f\n"
        "{0} 30.5 {3} 0.6 re f\n"
        "{1} 18.5 {4} 0.6 re f\n"
        "EMC\nQ\n",
        fmt_number(612 - 50 - one), fmt_number(612 - 50 - two), fmt_number(fonts::helvetica_width("Left", 10)),
        fmt_number(one), fmt_number(two));
    EXPECT_EQ(stamp_text(doc, 3, "HeaderFooter"), expected);
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Wrap", "-", "Wrap", "HeaderFooter"}));
}

TEST(HeaderFooter, Refusals) {
    cos::Document doc = load(pages_pdf(2));
    const std::uint64_t pages[] = {0, 1};
    const std::uint64_t missing[] = {0, 4, 2};
    auto message = [&](std::span<const std::uint64_t> list, const HeaderFooterSettings& s) {
        Result<void> r = add_header_footer(doc, list, s, false, kMarch5);
        return r ? std::string("ok") : to_string(r.error());
    };
    // Pages 4 and 2 are both absent; the first one in list order is reported.
    EXPECT_EQ(message(missing, footer("x")), "page 4 does not exist");
    // The last three bytes are an em space, so Unicode blanks count as empty text too.
    EXPECT_EQ(message(pages, footer(" \t\xE2\x80\x83\n")), "type the header or footer text first");
    struct SizeCase {
        double size, margin;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The upper size limit of 200 is itself allowed, while 0 is not. A margin may be 0 but has to
    // be finite and not negative.
    const SizeCase sizes[] = {
        {200, 0, "ok"}, {200.5, 0, "invalid font size or margins"}, {0, 0, "invalid font size or margins"},
        {nan, 0, "invalid font size or margins"}, {12, -1, "invalid font size or margins"},
        {12, nan, "invalid font size or margins"}, {12, inf, "invalid font size or margins"},
    };
    for (const SizeCase& c : sizes) {
        // Size 200 is accepted and stamps the pages, so each case gets its own document. That
        // keeps `doc` untouched for the check at the end.
        cos::Document fresh = load(pages_pdf(2));
        HeaderFooterSettings s = footer("x");
        s.font_size = c.size;
        s.left_margin = c.margin;
        Result<void> r = add_header_footer(fresh, pages, s, false, kMarch5);
        EXPECT_EQ(r ? std::string("ok") : to_string(r.error()), c.expected) << c.size << " " << c.margin;
    }
    // Nothing was changed by the refused calls.
    EXPECT_TRUE(stamp_kinds(doc).empty());
}

TEST(HeaderFooter, ReplaceInsteadOfStacking) {
    cos::Document doc = load(pages_pdf(2));
    const std::uint64_t pages[] = {0, 1};
    ASSERT_TRUE(add_header_footer(doc, pages, footer("first"), false, kMarch5));
    ASSERT_TRUE(add_header_footer(doc, pages, footer("second"), false, kMarch5));
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Wrap", "-", "Wrap", "HeaderFooter", "HeaderFooter"}));
    ASSERT_TRUE(add_header_footer(doc, pages, footer("third"), true, kMarch5));
    // Replacing removes both earlier stamps, not just the latest, before the new one is added.
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Wrap", "-", "Wrap", "HeaderFooter"}));
    EXPECT_NE(stamp_text(doc, 3, "HeaderFooter").find("(third)"), std::string::npos);
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

// A /Rotate 90 page: the header is drawn along the displayed top edge.
TEST(HeaderFooter, RotatedPageStampsUpright) {
    QW_NEED_TOOL("mutool");
    cos::Document doc = load(pages_pdf(1, "/Rotate 90"));
    const std::uint64_t pages[] = {0};
    HeaderFooterSettings s;
    s.texts[1] = "TOPLINE";
    s.font_size = 20;
    ASSERT_TRUE(add_header_footer(doc, pages, s, false, kMarch5));
    // This matrix sends a displayed point (x, y) to (612 - y, x) on the unrotated page. The
    // displayed top, y = 612, therefore lands on the page's left edge at x = 0.
    EXPECT_NE(stamp_text(doc, 3, "HeaderFooter").find("0 1 -1 0 612 0 cm"), std::string::npos);
    SavedFile file(doc);
    expect_qpdf_clean(file);
    // The displayed page is 792 wide and 612 high; the header's text lies near its top, horizontally.
    const StextLine header = stext_line(file, "size=\"20\"");
    // A direction of "1 0" means the text runs left to right as the page is displayed.
    EXPECT_EQ(header.dir, "1 0");
    const double y1 = header.y1, x0 = header.x0, x1 = header.x1;
    EXPECT_LT(y1, 80);  // mutool's y runs down from the displayed top
    // The displayed width is 792, so centred text has its middle at 396. The tolerance of 5 leaves
    // room for how mutool measures the box.
    EXPECT_NEAR((x0 + x1) / 2, 396, 5);
}

}  // namespace
}  // namespace qw::edit
