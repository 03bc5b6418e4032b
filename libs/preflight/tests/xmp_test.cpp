/*
 * Covers the XMP side of PDF/A metadata in both directions: reading properties and identification
 * out of a packet, and building a new packet from a document's Info dictionary. The first tests
 * take the string helpers alone, for lookup, unescaping, dates and escaping. The later ones build
 * a document with PdfBuilder, load it and pass it to identify, info_string or build_xmp_packet,
 * where the same rules show up again, such as a bad date that leaves its line out.
 */
#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "fixtures.hpp"
#include "quirewell/preflight/metadata.hpp"
#include "quirewell/preflight/xmp.hpp"

namespace qw::preflight {
namespace {

using testing::PdfBuilder;

// xmp is only the snippet; the test wraps it in the root that binds the prefixes. An empty want
// means that no value may be found.
struct PropertyCase {
    const char* xmp;
    const char* name;
    std::optional<std::string> want;
};

TEST(XmpProperty, FormsAndEdges) {
    // Element text is trimmed but an attribute value is kept as written, so " 2 " gives "2" in an
    // element and " 2" stays in an attribute. Of a list only the first rdf:li counts, and entities
    // are decoded once: "&amp;amp;" becomes "&amp;".
    const PropertyCase cases[] = {
        {R"(<rdf:Description pdfaid:part="2"/>)", "pdfaid:part", "2"},
        {R"(<rdf:Description pdfaid:part='2'/>)", "pdfaid:part", "2"},
        {"<pdfaid:part>2</pdfaid:part>", "pdfaid:part", "2"},
        {"<pdfaid:part> 2 </pdfaid:part>", "pdfaid:part", "2"},
        {R"(<x pdfaid:part=" 2"/>)", "pdfaid:part", " 2"},
        // Not well-formed: nothing is read from it.
        {R"(<x pdfaid:part="2/><pdfaid:part>2</pdfaid:part>)", "pdfaid:part", std::nullopt},
        {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A &amp;amp; B</rdf:li></rdf:Alt></dc:title>",
         "dc:title", "A &amp; B"},
        {"<dc:creator><rdf:Seq><rdf:li>One</rdf:li><rdf:li>Two</rdf:li></rdf:Seq></dc:creator>", "dc:creator",
         "One"},
        {"<dc:title xml:lang=\"en\">T</dc:title>", "dc:title", "T"},
        {"<dc:title><rdf:Alt><rdf:li>T</rdf:Alt></dc:title>", "dc:title", std::nullopt},
        {"<pdfaid:part>2", "pdfaid:part", std::nullopt},
        // Names are whole names in a namespace: no suffix matches, and any prefix bound to it does.
        {R"(<x xpdfaid:part="3"/>)", "pdfaid:part", std::nullopt},
        {R"(<x xmlns:a="http://www.aiim.org/pdfa/ns/id/" a:part="3"/>)", "pdfaid:part", "3"},
        {R"(<x xmlns:pdfaid="urn:other" pdfaid:part="3"/>)", "pdfaid:part", std::nullopt},
        {R"(<x><part xmlns="http://www.aiim.org/pdfa/ns/id/">4</part></x>)", "pdfaid:part", "4"},
        {"<!-- a comment --><pdfaid:part>2<![CDATA[]]></pdfaid:part>", "pdfaid:part", "2"},
        {"", "pdfaid:part", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmp::property(test::xmp(c.xmp), c.name), c.want) << c.xmp;
    // A packet with a document type declaration is refused whole; so is one outside any namespace.
    EXPECT_EQ(xmp::property("<!DOCTYPE x [<!ENTITY e \"2\">]><x xmlns:p=\"http://www.aiim.org/pdfa/ns/id/\" "
                            "p:part=\"&e;\"/>",
                            "pdfaid:part"),
              std::nullopt);
    // The same element yields "2" in the table above, where the wrapper binds pdfaid; here the
    // prefix is unbound.
    EXPECT_EQ(xmp::property("<pdfaid:part>2</pdfaid:part>", "pdfaid:part"), std::nullopt);
}

// Decoding &amp; first would turn "&amp;lt;" into "&lt;" and then into "<".
TEST(XmpUnescape, DecodesOnceAmpLast) {
    EXPECT_EQ(xmp::unescape("&lt;a&gt; &quot;b&quot; &apos;c&apos; &amp;lt; &#65;"), "<a> \"b\" 'c' &lt; &#65;");
}

TEST(XmpDate, Conversions) {
    // Missing fields default to 01 for month and day, 00 for the time and Z for the zone. A sign
    // ends the date digits wherever it stands, so in "D:2023-05-01" the rest is the offset -05:01
    // and not May 1st. Digits after the seconds are ignored.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"D:2023", "2023-01-01T00:00:00Z"},
        {"D:20230102030405+05'30'", "2023-01-02T03:04:05+05:30"},
        {"D:20230102030405-08", "2023-01-02T03:04:05-08:00"},
        {"D:20230102030405Z00'00'", "2023-01-02T03:04:05Z"},
        {"D:20230102030405+", "2023-01-02T03:04:05+00:00"},
        {"D:202", std::nullopt},
        {"D:2023-05-01", "2023-01-01T00:00:00-05:01"},
        {"  D:D:20231231235959Z ", "2023-12-31T23:59:59Z"},
        {"2024022912", "2024-02-29T12:00:00Z"},
        {"20230102030405999", "2023-01-02T03:04:05Z"},
        // Out of range: the date line is left out rather than written invalid.
        {"D:202313", std::nullopt},
        {"D:20230100", std::nullopt},
        {"D:20230229", std::nullopt},
        {"D:2023010225", std::nullopt},
        {"D:202301020360", std::nullopt},
        {"D:20230102030460", std::nullopt},
        {"D:20230102030405+24'00'", std::nullopt},
        {"D:20230102030405+05'60'", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(xmp::xmp_date(in), want) << in;
}

TEST(XmlEscape, EscapesAndDropsForbiddenCharacters) {
    EXPECT_EQ(xml_escape("a<b & \"c\" 'd' >"), "a&lt;b &amp; &quot;c&quot; 'd' &gt;");
    EXPECT_EQ(xml_escape("x\x01y\x1Fz\t\n\r"), "xyz\t\n\r");
    // U+FFFE and U+FFFF are dropped, while the two-byte U+00E9 stays. The literals are split
    // because "b" and "c" are hex digits and would extend the escapes before them.
    EXPECT_EQ(xml_escape("a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c\xC3\xA9"), "abc\xC3\xA9");
}

// /Length counts the bytes of content alone, without the line break before endstream.
std::string stream(std::string_view content, std::string_view extra = "") {
    return fmt::format("<< /Length {} {} >>\nstream\n{}\nendstream", content.size(), extra, content);
}

using qw::testing::load;

// Loads a document whose catalog points to object 4, a metadata stream holding the snippet inside
// the root from test::xmp.
cos::Document with_packet(std::string_view packet, std::string_view catalog_extra = "") {
    PdfBuilder b = PdfBuilder::minimal();
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R {} >>", catalog_extra));
    b.add(4, stream(test::xmp(packet), "/Type /Metadata /Subtype /XML"));
    return load(b);
}

TEST(Identify, PartsAndConformance) {
    struct Case {
        const char* packet;
        std::optional<std::pair<std::uint8_t, std::string>> pdfa;
        std::optional<std::uint8_t> pdfua;
    };
    // The part must be a whole number that fits in 8 bits: "+3" passes, while "3b", "-3" and 300,
    // which would wrap to 44, leave pdfa empty. Conformance is upper-cased, and a missing one
    // gives an empty string without losing the part.
    const Case cases[] = {
        {"<pdfaid:part>+3</pdfaid:part><pdfaid:conformance>b</pdfaid:conformance>", std::pair{std::uint8_t{3}, "B"},
         std::nullopt},
        {"<pdfaid:part>2</pdfaid:part>", std::pair{std::uint8_t{2}, ""}, std::nullopt},
        {"<pdfaid:part>300</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", std::nullopt, std::nullopt},
        {"<pdfaid:part>-3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", std::nullopt, std::nullopt},
        {"<pdfaid:part>3b</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", std::nullopt, std::nullopt},
        {"<pdfaid:part></pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", std::nullopt, std::nullopt},
        {"<x pdfuaid:part=\"1\"/>", std::nullopt, std::uint8_t{1}},
    };
    for (const Case& c : cases) {
        const Identification id = identify(with_packet(c.packet));
        EXPECT_EQ(id.pdfa, c.pdfa) << c.packet;
        EXPECT_EQ(id.pdfua, c.pdfua) << c.packet;
    }
}

TEST(Identify, NoPacketAndOutputIntents) {
    PdfBuilder b = PdfBuilder::minimal();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /OutputIntents 4 0 R >>");
    // Each dictionary adds one entry whatever its /S: the second has no identifier and gives "",
    // the number 7 is skipped, and 6 0 R is resolved, its UTF-16 text coming back as UTF-8. Object
    // 5 is no stream, so there is no packet to read.
    b.add(4, "[<< /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >> << /S /GTS_PDFX >> 7 6 0 R]");
    b.add(5, "<< /Type /Metadata >>");
    b.add(6, "<< /OutputConditionIdentifier <FEFF00E9> >>");
    const Identification id = identify(load(b));
    EXPECT_FALSE(id.pdfa);
    EXPECT_FALSE(id.pdfua);
    EXPECT_EQ(id.output_intents, (std::vector<std::string>{"sRGB", "", "\xC3\xA9"}));
}

TEST(Identify, UnsupportedFilterMeansNoPacket) {
    PdfBuilder b = PdfBuilder::minimal();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
    b.add(4, stream("<pdfaid:part>2</pdfaid:part>", "/Filter /NoSuchDecode"));
    EXPECT_FALSE(identify(load(b)).pdfa);
}

TEST(InfoString, OnlyNonEmptyStrings) {
    PdfBuilder b = PdfBuilder::minimal();
    // Producer is a reference and must be followed; an empty string, a name, a number and a
    // missing key all count as absent.
    b.add(4, "<< /Title (T) /Author () /Subject /Name /Keywords 5 /Producer 5 0 R >>");
    b.add(5, "(P)");
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    const cos::Document doc = load(b);
    EXPECT_EQ(info_string(doc, "Title"), "T");
    EXPECT_EQ(info_string(doc, "Producer"), "P");
    for (const char* key : {"Author", "Subject", "Keywords", "Creator"}) EXPECT_FALSE(info_string(doc, key)) << key;
}

// The piece after the last newline is kept even if empty, so n newlines give n + 1 lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    lines.push_back(text.substr(at));
    return lines;
}

TEST(BuildPacket, EmptyPropertyBlock) {
    const std::string packet = build_xmp_packet(load(PdfBuilder::minimal()), PdfaLevel::A2b);
    const std::vector<std::string> lines = lines_of(packet);
    // Asserted before the indexing below. As lines[13] is the closing instruction, the packet has
    // no trailing newline.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    EXPECT_EQ(lines[3], "<rdf:Description rdf:about=\"\"");
    EXPECT_EQ(lines[8], "<pdfaid:part>2</pdfaid:part>");
    EXPECT_EQ(lines[9], "<pdfaid:conformance>B</pdfaid:conformance>");
    EXPECT_EQ(lines[10], "  </rdf:Description>");
    EXPECT_EQ(lines[13], "<?xpacket end=\"w\"?>");
}

TEST(BuildPacket, InfoLinesEscapedAndDated) {
    PdfBuilder b = PdfBuilder::minimal();
    // Four of these keys produce a line, hence 14 + 4 = 18. Empty Keywords, the name in Producer
    // and the month 13 in ModDate produce none. The PDF escape \001 in Creator is a control
    // character that XML forbids, so only "C" remains.
    b.add(4, "<< /Title (a<b & \"c\" 'd') /Author (X; Y) /Keywords () /Producer /P /CreationDate (D:2023) "
             "/ModDate (D:202313) /Creator (C\\001) >>");
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    const std::string packet = build_xmp_packet(load(b), PdfaLevel::A3b);
    const std::vector<std::string> lines = lines_of(packet);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[8], "<pdfaid:part>3</pdfaid:part>");
    EXPECT_EQ(lines[10],
              "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">a&lt;b &amp; &quot;c&quot; 'd'</rdf:li>"
              "</rdf:Alt></dc:title>");
    EXPECT_EQ(lines[11], "   <dc:creator><rdf:Seq><rdf:li>X; Y</rdf:li></rdf:Seq></dc:creator>");
    EXPECT_EQ(lines[12], "   <xmp:CreatorTool>C</xmp:CreatorTool>");
    EXPECT_EQ(lines[13], "   <xmp:CreateDate>2023-01-01T00:00:00Z</xmp:CreateDate>");
    EXPECT_EQ(lines[14], "  </rdf:Description>");
}

// The packet is well-formed XML to an independent checker.
TEST(BuildPacket, PassesXmllint) {
    if (!testing::have_tool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    PdfBuilder b = PdfBuilder::minimal();
    // Mixes markup characters, a control character, UTF-16 text with a tab and a date with an
    // offset, so that escaping faults would show up as a parse error.
    b.add(4, "<< /Title (a<b & \"c\"\\002) /Subject <FEFF00E90009> /CreationDate (D:20230102030405+05'30') >>");
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    const std::string packet = build_xmp_packet(load(b), PdfaLevel::A2b);
    const std::string path = ::testing::TempDir() + "packet.xml";
    testing::write_file(path, packet);
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
}

}  // namespace
}  // namespace qw::preflight
