/*
 * Checks the text helpers behind the readers and writers: XML escaping, number and colour parsing,
 * file extensions, error texts, element names and CSV quoting. Most tests run a table of inputs
 * against expected strings and print the input on a mismatch. No document is needed, so a failure
 * here points at the helper itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quirewell/xfdf/xfdf.hpp"
#include "xfdf_fixture.hpp"

namespace qw::xfdf {
namespace {

TEST(Text, EscapeXml) {
    struct Case {
        std::string_view in, out;
    };
    // A carriage return is written as a character reference because an XML parser turns a literal
    // CR LF into a single LF, which would lose it on the way back. Control characters that XML 1.0
    // forbids are dropped, while tab and 0x7F are allowed and stay.
    const Case cases[] = {
        {"a&b<c>\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;"},
        {"line\r\nnext", "line&#13;\nnext"},
        {"x\x01y\x1Fz\tw", "xyz\tw"},
        {"it's \x7F", "it's \x7F"},
        {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "abc"},  // U+FFFE and U+FFFF dropped
        {"bad\xFF", "bad\xEF\xBF\xBD"},                 // invalid UTF-8 becomes U+FFFD
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_xml(c.in), c.out) << c.in;
}

TEST(Text, FormatNumber) {
    struct Case {
        double in;
        std::string_view out;
    };
    // Numbers are rounded to four decimals and trailing zeros are cut: 1.00005 gives 1.0001, while
    // 2.00004 gives plain 2. A value that rounds to zero loses its sign, so -0.00001 doesn't
    // become "-0". Infinity and NaN have no form in the output and become 0.
    const Case cases[] = {
        {12, "12"}, {0.5, "0.5"}, {1.0 / 3, "0.3333"}, {100, "100"}, {2.00004, "2"}, {1.00005, "1.0001"},
        {-0.00001, "0"}, {-0.0, "0"}, {-2.5, "-2.5"}, {std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_number(c.in), c.out) << c.in;
}

TEST(Text, ParseNumbers) {
    EXPECT_EQ(parse_numbers("10 20,30;40"), (std::vector<double>{10, 20, 30, 40}));
    // Empty parts and words are skipped and the reading goes on after them, so the result can be
    // shorter than the list in the text.
    EXPECT_EQ(parse_numbers(" 1.5 ,, x, -2e1 ;+3"), (std::vector<double>{1.5, -20, 3}));
    // A number too large for a double is dropped, not clamped, in either direction.
    EXPECT_EQ(parse_numbers("1e999,2,-1e999"), (std::vector<double>{2}));
    EXPECT_TRUE(parse_numbers("").empty());
    EXPECT_TRUE(parse_numbers("a;b").empty());
}

TEST(Text, ParseColor) {
    using Rgb = std::array<double, 3>;
    // Outer spaces and a repeated # are stripped, then exactly six hex digits must remain. The
    // pair 80 is 128, hence 128 / 255.
    EXPECT_EQ(parse_color("  ##ff8000 "), (Rgb{1, 128 / 255.0, 0}));
    EXPECT_EQ(parse_color("#00FF00"), (Rgb{0, 1, 0}));
    EXPECT_EQ(parse_color("#ff80"), std::nullopt);
    EXPECT_EQ(parse_color("ff8000ff"), std::nullopt);
    EXPECT_EQ(parse_color("#gg0000"), std::nullopt);
    EXPECT_EQ(parse_color(""), std::nullopt);
}

TEST(Text, FormatFromExtension) {
    struct Case {
        std::string_view ext;
        std::optional<Format> format;
    };
    // Letter case doesn't matter, but the rest must match exactly: a leading dot, a trailing space
    // or a longer word such as "text" gives no format.
    const Case cases[] = {
        {"XFDF", Format::Xfdf}, {"Fdf", Format::Fdf}, {"xml", Format::Xml}, {"CSV", Format::Csv},
        {"TSV", Format::Text}, {"Tab", Format::Text}, {"txt", Format::Text}, {"xfdf ", std::nullopt},
        {".xfdf", std::nullopt}, {"xfd", std::nullopt}, {"text", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Format::from_extension(c.ext), c.format) << c.ext;
}

TEST(Text, ErrorTexts) {
    EXPECT_EQ(to_string(Error::unknown_format()), "this file isn't XFDF, FDF, XML or text form data");
    EXPECT_EQ(to_string(Error::read("no /Root")), "the file can't be read: no /Root");
    EXPECT_EQ(to_string(Error::no_match()), "nothing in the file matches this document");
    // An error from the PDF layer passes through with its own text and without the "can't be read"
    // prefix.
    EXPECT_EQ(to_string(Error::from_pdf(cos::Error::not_dictionary({7, 0}))), "object 7 0 R is not a dictionary");
}

TEST(Text, XmlElementName) {
    struct Case {
        std::string_view in, out;
    };
    // Two rules act together: a character that can't be in a name becomes an underscore, and an
    // underscore is put in front when the first character may follow but not start a name. So
    // "2nd" becomes "_2nd", while a leading character that was itself replaced needs no second
    // underscore.
    const Case cases[] = {
        {"2nd page total", "_2nd_page_total"},
        {"address.city", "address.city"},
        {"a:b/c[0]", "a_b_c_0_"},
        {"", "_"},
        {"-x", "_-x"},
        {".x", "_.x"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},           // été is a name
        {"\xC2\xAA" "b", "_b"},                                // ª is no name character
        {"x\xC2\xB2", "x_"},                                   // nor is ²
        {"\xC2\xBC", "_"},                                     // ¼ mapped to a valid start
        {"\xD9\xA3" "a", "_\xD9\xA3" "a"},                     // Arabic-Indic three may follow, not start
    };
    for (const Case& c : cases) EXPECT_EQ(xml_element_name(c.in), c.out) << c.in;
}

TEST(Text, CsvCells) {
    EXPECT_EQ(csv_quote("plain"), "plain");
    EXPECT_EQ(csv_quote("a,b"), "\"a,b\"");
    EXPECT_EQ(csv_quote("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_quote("two\nlines"), "\"two\nlines\"");
    // The two quoting functions differ on a lone carriage return: this one leaves the cell bare,
    // the merge variant quotes it.
    EXPECT_EQ(csv_quote("cr\ronly"), "cr\ronly");
    EXPECT_EQ(csv_quote_merge("cr\ronly"), "\"cr\ronly\"");
    EXPECT_EQ(csv_quote_merge("a,b"), "\"a,b\"");
}

}  // namespace
}  // namespace qw::xfdf
