/*
 * Checks the flat formats, which hold one value per field: export_values writes XML, CSV and
 * tab-separated text, and read_flat reads them. flat_form supplies values with line breaks,
 * quotes, commas, tabs and a lone carriage return, so that the exports show how each format copes
 * with them. The table in ReadsCases then fixes the reader's behaviour on input the writer
 * wouldn't produce.
 */
#include <gtest/gtest.h>

#include "xfdf_fixture.hpp"

namespace qw::xfdf {
namespace {

using testing::FormDoc;
using testing::sample_form;
using testing::text_of;

using Entries = std::vector<FieldEntry>;

// The doubled backslashes leave PDF escapes in the strings, so \n, \r and \t become control
// characters only when the objects are parsed. The first name starts with a digit and has spaces,
// which an XML element name can't.
FormDoc flat_form() {
    FormDoc f = sample_form();
    f.set(10, "<< /T (2nd page total) /FT /Tx /Rect [0 0 100 20] /V (two\\nlines, \"q\") >>");
    f.set(14, "<< /T (colours) /FT /Ch /Ff 2097152 /Opt [(Red) (Green) (Blue)] /V [(Red) (Blue)] /Rect [0 0 1 1] >>");
    f.set(19, "<< /T (b) /FT /Tx /Parent 17 0 R /Rect [200 30 300 50] /V (cr\\ronly\\ttab) >>");
    return f;
}

TEST(Flat, ExportsInThreeFormats) {
    FormDoc f = flat_form();
    const std::string xml = text_of(export_values(f.doc, Format::Xml));
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<fields xmlns:xfdf=\"http://ns.adobe.com/xfdf-transition/\">\n"));
    EXPECT_NE(xml.find("<_2nd_page_total xfdf:original=\"2nd page total\">two\nlines, &quot;q&quot;</_2nd_page_total>\n"),
              std::string::npos) << xml;
    EXPECT_NE(xml.find("<agree>Off</agree>\n"), std::string::npos);
    EXPECT_NE(xml.find("<colours>Red, Blue</colours>\n"), std::string::npos);
    EXPECT_NE(xml.find("<nested.b>cr&#13;only\ttab</nested.b>\n"), std::string::npos);
    EXPECT_EQ(xml.find("go"), std::string::npos);
    EXPECT_TRUE(xml.ends_with("</fields>\n"));
    EXPECT_TRUE(testing::well_formed(xml));

    // CSV keeps line breaks inside quotes and leaves the cell with a lone carriage return bare.
    const std::string csv = text_of(export_values(f.doc, Format::Csv));
    EXPECT_NE(csv.find("\"two\nlines, \"\"q\"\"\""), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"Red, Blue\","), std::string::npos);
    EXPECT_NE(csv.find(",cr\ronly\ttab"), std::string::npos);
    EXPECT_NE(csv.find("2nd page total,agree,"), std::string::npos);

    // Tab-separated text has no quoting: line breaks and tabs in a value become spaces, and quotes
    // stay single.
    const std::string tsv = text_of(export_values(f.doc, Format::Text));
    EXPECT_NE(tsv.find("two lines, \"q\"\tOff\t"), std::string::npos) << tsv;
    EXPECT_NE(tsv.find("\tcr only tab"), std::string::npos);

    const cos::Document empty = cos::Document::new_document();
    // The two lines are the row of names and the row of values, both empty.
    EXPECT_EQ(text_of(export_values(empty, Format::Csv)), "\n\n");
    EXPECT_EQ(text_of(export_values(empty, Format::Text)), "\n\n");
}

// Text is left out because its export turns the line break into a space, which reading can't undo.
TEST(Flat, ExportsReadBack) {
    FormDoc f = flat_form();
    for (Format format : {Format::Xml, Format::Csv}) {
        const std::string text = text_of(export_values(f.doc, format));
        auto entries = read_flat(text);
        ASSERT_TRUE(entries) << text;
        ASSERT_FALSE(entries->empty());
        EXPECT_EQ(entries->front(), (FieldEntry{"2nd page total", {"two\nlines, \"q\""}})) << text;
    }
}

TEST(Flat, ReadsCases) {
    struct Case {
        std::string_view text;
        Result<Entries> expected;
    };
    // Only the first two rows count, and a value without a name above it is dropped, as the 3 in
    // "1,2,3". In CSV, quotes may open and close inside a cell, so a"b"c reads as abc; with tabs,
    // quotes and commas are plain characters. Names without a row of values are an unknown format.
    // In XML only the root's children become entries, so c is empty although d inside it has text,
    // and an "original" attribute replaces the element's name.
    const Case cases[] = {
        {"a,b\r\n1,2\r\n", Entries{{"a", {"1"}}, {"b", {"2"}}}},
        {"\xEF\xBB\xBF" "a,b\n\n1,2", Entries{{"a", {"1"}}, {"b", {"2"}}}},
        {"a,b,c\n\"x,\ny\",\"q\"\"\"\nignored", Entries{{"a", {"x,\ny"}}, {"b", {"q\""}}}},
        {"a\"b\"c,d\r\n1\rx,2", Entries{{"abc", {"1\rx"}}, {"d", {"2"}}}},
        {"a,b\n1,2,3", Entries{{"a", {"1"}}, {"b", {"2"}}}},
        {"a,\"b\tc\"\n1,2", Entries{{"a,\"b", {"1,2"}}}},  // a TAB in the first line means tab-separated
        {"a\t\"b\",c\n1\t2\r\nmore", Entries{{"a", {"1"}}, {"\"b\",c", {"2"}}}},
        {"a\tb\n", std::unexpected(Error::unknown_format())},
        {"a\tb", std::unexpected(Error::unknown_format())},
        {"a,b\n", std::unexpected(Error::unknown_format())},
        {"", std::unexpected(Error::unknown_format())},
        {"<root><a>1</a><b/><c><d>x</d></c><!-- c --><x:e p:original=\"e.f\">2</x:e></root>",
         Entries{{"a", {"1"}}, {"b", {""}}, {"c", {""}}, {"e.f", {"2"}}}},
        {"  <r><a> </a></r>", Entries{{"a", {" "}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_flat(c.text), c.expected) << c.text;
    // Text that starts like XML but is refused or broken gives a read error, not an unknown
    // format.
    EXPECT_EQ(read_flat("<!DOCTYPE r><r/>").error().kind, Error::Kind::Read);
    EXPECT_EQ(read_flat("<r>").error().kind, Error::Kind::Read);
}

}  // namespace
}  // namespace qw::xfdf
