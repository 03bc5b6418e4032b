/*
 * Feeds small PDF font dictionaries, and a few fonts from real files, to FontInfo and checks the
 * widths, style, metrics, code splitting and Unicode mapping it derives. Most tests go through
 * analyse(), which builds a document in memory around one font object and loads it, while others
 * call the glyph name, hex token and CMap readers directly. Text goes from codes to Unicode
 * through to_unicode and back through encode, which answers nullopt when a character has no usable
 * code. The last test compares the results with the output of the pdffonts tool and is skipped
 * when the tool or the sample files are absent.
 */
#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "cmap.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/font_info.hpp"

using namespace qw;
using namespace qw::fonts;
using cos::Object;
using qw::testing::PdfBuilder;

namespace {

// A stream object body with the given (unfiltered) data.
std::string stream_body(const std::string& data) {
    // The newline before endstream is not counted in /Length, so the stream holds exactly data.
    return fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data);
}

// Font 1 with extra objects, analysed from a loaded document.
FontInfo analyse(const std::string& font, const std::map<std::uint32_t, std::string>& extra = {}) {
    // The font is always object 1, and 90 and 91 hold the catalog and an empty page tree that make
    // the file loadable. Callers number their extra objects around these.
    PdfBuilder b;
    b.add(1, font);
    for (const auto& [n, body] : extra) b.add(n, body);
    b.add(90, "<< /Type /Catalog /Pages 91 0 R >>");
    b.add(91, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.trailer = "/Root 90 0 R";
    auto doc = cos::Document::load(qw::testing::shared(b.build()));
    EXPECT_TRUE(doc);
    // The failure is already recorded; a function that returns a value cannot use ASSERT, so it
    // hands back a usable font instead.
    if (!doc) return FontInfo::default_font();
    // The document is destroyed on return, so the tests use the FontInfo without it.
    return FontInfo::from_dict(*doc, *doc->get(1)->dict());
}

std::string text_of(const FontInfo& f, std::uint32_t code) {
    auto it = f.to_unicode.find(code);
    return it == f.to_unicode.end() ? "<none>" : it->second;
}

// Works on the by-value parameter, so the caller's dictionary keeps its /ToUnicode.
cos::Dictionary without_to_unicode(cos::Dictionary font) {
    font.remove("ToUnicode");
    return font;
}

std::string hex(std::string_view bytes) {
    std::string out;
    // unsigned char keeps bytes from 0x80 up positive, so 0x81 prints as 81.
    for (unsigned char c : bytes) out += fmt::format("{:02X}", c);
    return out;
}

}  // namespace

TEST(FontInfo, DefaultIsHelvetica) {
    const FontInfo f = FontInfo::default_font();
    EXPECT_EQ(f.base_font, "Helvetica");
    EXPECT_EQ(f.family, StandardFamily::Helvetica);
    // This is in thousandths of an em, unlike width(), which returns em. 'a' does not use it,
    // because the Helvetica metrics have their own value, 556.
    EXPECT_EQ(f.default_width, 500);
    EXPECT_EQ(f.code_length, 1u);
    EXPECT_DOUBLE_EQ(f.width('a'), 0.556);
    EXPECT_EQ(f.encode("Hi"), std::nullopt);  // no Unicode mapping at all
}

TEST(FontInfo, StandardFontWithoutWidthsUsesItsMetrics) {
    const FontInfo f = analyse("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(f.family, StandardFamily::Times);
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.italic);
    EXPECT_FALSE(f.subset);
    EXPECT_DOUBLE_EQ(f.width(97), 0.5);
    EXPECT_DOUBLE_EQ(f.width(0x27), 0.278);  // quotesingle in WinAnsi
    EXPECT_DOUBLE_EQ(f.width(7), FontInfo::default_font().width('n') * 0.92);  // control code reads as n
    // The code's glyph follows the encoding: 0x27 is quoteright in the standard encoding.
    const FontInfo roman = analyse("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    EXPECT_DOUBLE_EQ(roman.width(0x27), 0.333);
    EXPECT_DOUBLE_EQ(roman.width('V'), 0.722);
    EXPECT_EQ(text_of(f, 0x80), "\u20AC");
    EXPECT_EQ(text_of(f, 0x81), "<none>");
    // The result is bytes in the font's own encoding: WinAnsi has the euro sign at 0x80, so three
    // UTF-8 bytes become one.
    EXPECT_EQ(f.encode("a\u20AC"), std::string("a\x80"));

    struct Case {
        const char* name;
        std::optional<StandardFamily> family;
        double width_of_a;
    };
    // The style words after the hyphen do not hinder the family match, and ArialMT is treated as
    // Helvetica.
    const Case cases[] = {{"Courier-Oblique", StandardFamily::Courier, 0.6},
                          {"ZapfDingbats", StandardFamily::Dingbats, 0.789},
                          {"Symbol", StandardFamily::Symbol, 0.631},
                          {"Helvetica-BoldOblique", StandardFamily::Helvetica, 0.556},
                          {"Times-Italic", StandardFamily::Times, 0.5},
                          {"ArialMT", StandardFamily::Helvetica, 0.556}};
    for (const Case& c : cases) {
        const FontInfo g = analyse(fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} >>", c.name));
        EXPECT_EQ(g.family, c.family) << c.name;
        EXPECT_DOUBLE_EQ(g.width('a'), c.width_of_a) << c.name;
    }
}

TEST(FontInfo, WidthsAndMissingWidth) {
    // "2 0 R" is one array element, a reference to the 556 in object 2. The four widths therefore
    // cover codes 32 to 35, and codes 31 and 36 fall back to /MissingWidth.
    const FontInfo f = analyse(
        "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /Widths [278 0 -5 2 0 R] /FontDescriptor 3 0 R >>",
        {{2, "556"}, {3, "<< /MissingWidth 250 /Flags 32 >>"}});
    // A TrueType font with its own /Widths gets no standard family, even under the name Arial.
    EXPECT_EQ(f.family, std::nullopt);
    EXPECT_DOUBLE_EQ(f.width(32), 0.278);
    EXPECT_DOUBLE_EQ(f.width(33), 0);
    EXPECT_DOUBLE_EQ(f.width(34), -0.005);
    EXPECT_DOUBLE_EQ(f.width(35), 0.556);
    EXPECT_DOUBLE_EQ(f.width(36), 0.25);
    EXPECT_DOUBLE_EQ(f.width(31), 0.25);
    const FontInfo g = analyse("<< /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /Widths [600] >>");
    // Without a descriptor the missing width is 0, so a code outside /Widths takes no room.
    EXPECT_DOUBLE_EQ(g.width(66), 0);
    // Codes whose width is zero or less are never offered, except the space.
    const FontInfo h = analyse("<< /Subtype /TrueType /FirstChar 32 /Widths [0 500 0 -1] >>");
    // The widths belong to space, exclamation mark, quotation mark and number sign. The space is
    // offered despite its width of 0, the exclamation mark for its 500.
    EXPECT_EQ(h.encode(" !"), std::string(" !"));
    EXPECT_EQ(h.encode("\""), std::nullopt);
    EXPECT_EQ(h.encode("#"), std::nullopt);
    EXPECT_EQ(h.encode("A"), std::nullopt);  // outside /Widths
    // Empty text is a success with no bytes, not a failure.
    EXPECT_EQ(h.encode(""), std::string());
}

TEST(FontInfo, SubsetNameGivesBoldAndItalic) {
    const FontInfo f = analyse("<< /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldItalic /FirstChar 65 /Widths [722] >>");
    EXPECT_EQ(f.base_font, "ABCDEF+Arial-BoldItalic");
    EXPECT_TRUE(f.subset);
    EXPECT_TRUE(f.bold);
    EXPECT_TRUE(f.italic);
    // Words are sought only after the prefix.
    const FontInfo g = analyse("<< /Subtype /TrueType /BaseFont /BOLDXY+Arial /FirstChar 65 /Widths [722] >>");
    EXPECT_TRUE(g.subset);
    EXPECT_FALSE(g.bold);
    // The prefix needs six capital letters, a plus and a name after it. "ABCDEF+" has no name and
    // "AbCDEF+" has a small letter, so neither counts as a subset.
    const FontInfo h = analyse("<< /Subtype /Type1 /BaseFont /ABCDEF+ >>");
    EXPECT_FALSE(h.subset);
    const FontInfo i = analyse("<< /Subtype /Type1 /BaseFont /AbCDEF+Times >>");
    EXPECT_FALSE(i.subset);
    // A subset font offers no code outside its widths.
    EXPECT_EQ(f.encode("A"), std::string("A"));
    EXPECT_EQ(f.encode("B"), std::nullopt);
}

TEST(FontInfo, DescriptorFlagsAndMetrics) {
    struct Case {
        const char* descriptor;
        bool bold, italic;
        double ascent, descent;
    };
    // Ascent is limited to 1.5 and descent to -0.6, so -700 gives -0.6. Values too small to be
    // plausible are replaced: an ascent of 200 gives 0.9 and a descent of 0 gives -0.25. Flag 64
    // means italic and 262144, which is 1 << 18, means bold. An angle of 0.05 and a weight of 500
    // are too slight to count.
    const Case cases[] = {
        {"<< /Ascent 1200 /Descent -700 >>", false, false, 1.2, -0.6},
        {"<< /Ascent 2000 /Descent 0 >>", false, false, 1.5, -0.25},
        {"<< /Ascent 200 /Descent -200 >>", false, false, 0.9, -0.2},
        {"<< /Flags 64 >>", false, true, 0.9, -0.25},
        {"<< /Flags 262144 >>", true, false, 0.9, -0.25},
        {"<< /ItalicAngle -12 /FontWeight 700 >>", true, true, 0.9, -0.25},
        {"<< /ItalicAngle 0.05 /FontWeight 500 >>", false, false, 0.9, -0.25},
    };
    for (const Case& c : cases) {
        const FontInfo f = analyse("<< /Subtype /TrueType /BaseFont /Plain /FontDescriptor 2 0 R >>", {{2, c.descriptor}});
        EXPECT_EQ(f.bold, c.bold) << c.descriptor;
        EXPECT_EQ(f.italic, c.italic) << c.descriptor;
        EXPECT_DOUBLE_EQ(f.ascent, c.ascent) << c.descriptor;
        EXPECT_DOUBLE_EQ(f.descent, c.descent) << c.descriptor;
    }
}

TEST(FontInfo, Type3UsesFontMatrix) {
    // Type 3 values are in glyph space and are scaled by the matrix, not by 1/1000: 50 * 0.01 =
    // 0.5 for the width, 80 * 0.01 = 0.8 and -30 * 0.01 = -0.3 for the box.
    const FontInfo f = analyse(
        "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -30 100 80] /FirstChar 65 /Widths [50] >>");
    EXPECT_EQ(f.family, std::nullopt);
    EXPECT_DOUBLE_EQ(f.scale, 0.01);
    EXPECT_DOUBLE_EQ(f.width(65), 0.5);
    EXPECT_DOUBLE_EQ(f.width(66), 0);
    EXPECT_DOUBLE_EQ(f.ascent, 0.8);
    EXPECT_DOUBLE_EQ(f.descent, -0.3);
    const FontInfo g = analyse("<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 10 10] >>");
    // The box would give 10 * 0.001 = 0.01 and 0, so the lower bounds of 0.5 and -0.1 apply.
    EXPECT_DOUBLE_EQ(g.ascent, 0.5);
    EXPECT_DOUBLE_EQ(g.descent, -0.1);
}

TEST(FontInfo, BaseEncodingsAndDifferences) {
    // A number in /Differences sets the next code and each name after it takes one code. So 32, 33
    // and 34 get /space, /foo and /A, and 200 to 203 get the next four names. The -5 is raised to
    // 0, where /fi lands.
    const FontInfo f = analyse(
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /MacRomanEncoding "
        "/Differences [ 32 /space /foo /A 200 /Euro /uni20AC /u1F600 /uniD800 -5 /fi ] >> >>");
    EXPECT_EQ(text_of(f, 32), " ");
    // An unknown name clears the code: the exclamation mark that Mac OS Roman has at 33 does not
    // show through.
    EXPECT_EQ(text_of(f, 33), "<none>");
    EXPECT_EQ(text_of(f, 34), "A");
    EXPECT_EQ(text_of(f, 200), "\u20AC");
    EXPECT_EQ(text_of(f, 201), "\u20AC");
    EXPECT_EQ(text_of(f, 202), "\U0001F600");
    // D800 is a surrogate and not a character, so /uniD800 maps to nothing.
    EXPECT_EQ(text_of(f, 203), "<none>");
    EXPECT_EQ(text_of(f, 0), "\uFB01");
    EXPECT_EQ(text_of(f, 0xDB), "\u20AC");  // Mac OS Roman
    EXPECT_EQ(text_of(f, 0xF0), "\uF8FF");
    EXPECT_EQ(text_of(f, 0x7F), "<none>");
    EXPECT_EQ(f.encode("\u20AC"), std::string("\xC8"));  // the smaller of 200, 201 and 0xDB

    // An encoding name that is not recognised falls back to the standard encoding, in which 0x27
    // and 0x60 are curly quotes.
    const FontInfo standard = analyse("<< /Subtype /Type1 /BaseFont /X /Encoding /Unknown >>");
    EXPECT_EQ(text_of(standard, 0x27), "\u2019");
    EXPECT_EQ(text_of(standard, 0x60), "\u2018");
    EXPECT_EQ(text_of(standard, 0xAE), "\uFB01");
    EXPECT_EQ(text_of(standard, 0xA4), "\u2044");
    EXPECT_EQ(text_of(standard, 0x80), "<none>");
    // Here the encoding name is an indirect object and has to be resolved first.
    const FontInfo win = analyse("<< /Subtype /Type1 /BaseFont /X /Encoding 2 0 R >>", {{2, "/WinAnsiEncoding"}});
    EXPECT_EQ(text_of(win, 0xA0), "\u00A0");
    EXPECT_EQ(text_of(win, 0xAD), "\u00AD");
    EXPECT_EQ(text_of(win, 0x9F), "\u0178");
    // These are positions WinAnsi leaves unassigned, and control codes.
    for (unsigned code : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du, 0x1Fu, 0x7Fu}) EXPECT_EQ(text_of(win, code), "<none>");
}

TEST(GlyphNames, TableAndUniNames) {
    struct Case {
        const char* name;
        std::optional<char32_t> value;
    };
    // Table names are case-sensitive, so "EURO" fails, while hex digits may be in either case.
    // "uni" takes exactly four digits and "u" takes four to six. Surrogates and values above
    // 10FFFF are refused, as is a name with a character that is not a hex digit.
    const Case cases[] = {
        {"hyphen", 0x2D},      {"space", 0x20},   {"nbspace", 0xA0},   {"sfthyphen", 0xAD}, {"mu", 0xB5},
        {"periodcentered", 0xB7}, {"macron", 0xAF}, {"minus", 0x2212}, {"fraction", 0x2044}, {"Euro", 0x20AC},
        {"fi", 0xFB01},        {"fl", 0xFB02},    {"dotlessi", 0x131}, {"quotesingle", 0x27}, {"zero", 0x30},
        {"uni00e9", 0xE9},     {"uni00E9", 0xE9}, {"u00E9", 0xE9},     {"u1F600", 0x1F600}, {"u10FFFF", 0x10FFFF},
        {"u110000", std::nullopt}, {"uniD800", std::nullopt}, {"uDFFF", std::nullopt}, {"uni00E", std::nullopt},
        {"uni00E9A", std::nullopt}, {"u0E9", std::nullopt}, {"EURO", std::nullopt}, {"u00G9", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_to_unicode(c.name), c.value) << c.name;
}

TEST(HexTokens, Parse) {
    // The explicit length keeps the leading NUL byte, which would otherwise end the literal.
    EXPECT_EQ(parse_hex_token("<0041>"), std::string("\x00\x41", 2));
    // Surrounding angle brackets are optional and may be doubled. An odd number of digits, no
    // digits, two tokens run together and non-ASCII bytes are refused.
    EXPECT_EQ(parse_hex_token("<<aBcd>>"), std::string("\xAB\xCD"));
    EXPECT_EQ(parse_hex_token("0041"), std::string("\x00\x41", 2));
    EXPECT_EQ(parse_hex_token("<041>"), std::nullopt);
    EXPECT_EQ(parse_hex_token("<>"), std::nullopt);
    EXPECT_EQ(parse_hex_token("<00><01>"), std::nullopt);
    EXPECT_EQ(parse_hex_token("<00\xC3\xA9>"), std::nullopt);
    EXPECT_EQ(detail::parse_cid("+12"), 12u);
    // 4294967295 is the largest 32-bit value; one more is refused, not wrapped to 0.
    EXPECT_EQ(detail::parse_cid("4294967295"), 4294967295u);
    EXPECT_EQ(detail::parse_cid("4294967296"), std::nullopt);
    EXPECT_EQ(detail::parse_cid("-1"), std::nullopt);
    // Bytes are shifted in from the left, so a fifth byte pushes out the first and the last four
    // remain.
    EXPECT_EQ(code_value(std::string("\x01\x02\x03\x04\x05")), 0x02030405u);
    EXPECT_EQ(code_value(""), 0u);
}

TEST(ToUnicode, CharsRangesAndArrays) {
    // The number before each section is not relied on: the first says 2 but four entries follow,
    // and reading goes on to endbfchar. The bad <zz> entry is skipped without disturbing the one
    // after it.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "2 beginbfchar\n<20> <0020>\n<21> <D83DDE00>\n<zz> <0041>\n<22> <00660069>\nendbfchar\n"
        "3 beginbfrange\n<0041> <0043> <0061>\n<10> <05> <0041>\n<50> <52> [<0058> <zz> <005A>]\n"
        "<60> <61> <00FF>\n<70> <70> <D800>\n<80> <81> <41>\nendbfrange\n"
        "1 beginbfrange\n<90> <zz> <0041>\n<A0> <A0> <0041>\nendbfrange\n"
        "1 beginbfchar <B0> <0041> endbfchar endcmap";
    // WinAnsi fills the map first and the CMap then overwrites single codes, which is why codes
    // with a bad entry still show their WinAnsi text.
    const FontInfo f = analyse("<< /Subtype /Type1 /BaseFont /X /Encoding /WinAnsiEncoding /ToUnicode 2 0 R >>",
                               {{2, stream_body(cmap)}});
    EXPECT_EQ(text_of(f, 0x20), " ");
    EXPECT_EQ(text_of(f, 0x21), "\U0001F600");
    EXPECT_EQ(text_of(f, 0x22), "fi");
    EXPECT_EQ(text_of(f, 0x41), "a");
    EXPECT_EQ(text_of(f, 0x42), "b");
    EXPECT_EQ(text_of(f, 0x43), "c");
    EXPECT_EQ(text_of(f, 0x10), "<none>");  // high below low: nothing
    EXPECT_EQ(text_of(f, 0x05), "<none>");
    EXPECT_EQ(text_of(f, 0x50), "X");
    EXPECT_EQ(text_of(f, 0x51), "Q");  // an unparsable element keeps WinAnsi's entry but takes a code
    EXPECT_EQ(text_of(f, 0x52), "Z");
    EXPECT_EQ(text_of(f, 0x60), "\u00FF");
    EXPECT_EQ(text_of(f, 0x61), "\u0100");
    // D800 without its second half cannot be written as UTF-8 and becomes the replacement
    // character.
    EXPECT_EQ(text_of(f, 0x70), "\uFFFD");
    EXPECT_EQ(text_of(f, 0x80), "\u4100");  // a lone byte is a unit's high half
    EXPECT_EQ(text_of(f, 0x81), "\u4101");
    // 0xA0 keeps the no-break space from WinAnsi, as the rest of that section is not read. The
    // following section is read normally.
    EXPECT_EQ(text_of(f, 0xA0), "\u00A0");  // given up after the unparsable high
    EXPECT_EQ(text_of(f, 0xB0), "A");
    // The range maps 0x41 to "a" and WinAnsi already maps 0x61 to it.
    EXPECT_EQ(f.encode("a"), std::string("A"));  // the smaller of 0x41 and 0x61
    EXPECT_EQ(f.encode("fi"), std::string("fi"));  // code 0x22's two characters are never matched as one
}

TEST(ToUnicode, IncrementWrapsInSixteenBits) {
    std::unordered_map<std::uint32_t, std::string> map;
    detail::UnicodeMapWriter writer(map);
    // The increment applies to the last 16-bit unit alone. FFFF + 1 becomes 0000, a NUL character,
    // and in the pair D83D DE00 only DE00 moves on to DE01.
    detail::read_to_unicode("beginbfrange <00> <01> <FFFF> <10> <11> <D83DDE00> endbfrange", writer);
    EXPECT_EQ(map.at(0), "\uFFFF");
    EXPECT_EQ(map.at(1), std::string(1, '\0'));
    EXPECT_EQ(map.at(0x10), "\U0001F600");
    EXPECT_EQ(map.at(0x11), "\U0001F601");
}

// A small CMap whose ranges would map millions of codes stops at the per-font limit.
TEST(ToUnicode, MappedCodesAreCapped) {
    std::string cmap = "100 beginbfrange\n";
    // Each line spans 65,536 codes under its own high half, so a few kilobytes of text ask for 100
    // * 65,536 = 6,553,600 entries.
    for (int i = 0; i < 100; ++i) cmap += fmt::format("<{:04X}0000> <{:04X}FFFF> <0041>\n", i, i);
    cmap += "endbfrange\n";
    const FontInfo f = analyse("<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 2 0 R /DescendantFonts [<< >>] >>",
                               {{2, stream_body(cmap)}});
    EXPECT_EQ(f.to_unicode.size(), kMaxMappedCodes);

    // Long texts are bounded by bytes as well.
    std::unordered_map<std::uint32_t, std::string> map;
    detail::UnicodeMapWriter writer(map);
    // Counts the accepted texts of 1 MiB each, so the final value equals the byte limit in MiB.
    std::uint32_t code = 0;
    while (writer.set(code, std::string(1 << 20, 'a'))) ++code;
    EXPECT_EQ(code, kMaxMappedTextBytes >> 20);
    EXPECT_TRUE(writer.full());
    // Once full, the writer refuses even a single byte and leaves the map unchanged. Callers can
    // use the false result to stop reading.
    EXPECT_FALSE(writer.set(code + 1, "b"));
    EXPECT_FALSE(map.contains(code + 1));
}

TEST(Composite, IdentityHSplitsTwoBytes) {
    // /W mixes two forms. "65 [500 /x 700]" gives widths to consecutive CIDs from 65, and "100 200
    // 300" gives the CIDs from 100 to 200 the width 300. Other CIDs take /DW, here 800.
    const FontInfo f = analyse(
        "<< /Subtype /Type0 /BaseFont /ABCDEF+Noto /Encoding /Identity-H /DescendantFonts [2 0 R] >>",
        {{2, "<< /Subtype /CIDFontType2 /DW 800 /W [65 [500 /x 700] 100 200 300 5 6] >>"}});
    EXPECT_TRUE(f.composite);
    EXPECT_EQ(f.code_space.kind, CodeSpace::Kind::TwoByte);
    EXPECT_EQ(f.code_length, 2u);
    EXPECT_EQ(f.split_codes(std::string("\x00\x41\x00\x42", 4)), (std::vector<Code>{{0x41, 2}, {0x42, 2}}));
    // A single byte left at the end becomes a code of length 1, so no input is lost.
    EXPECT_EQ(f.split_codes(std::string("\x00\x41\x07", 3)), (std::vector<Code>{{0x41, 2}, {0x07, 1}}));
    // Under Identity-H the code is the CID, so no range table is involved.
    EXPECT_EQ(f.cid_of(0x41), 0x41u);
    EXPECT_DOUBLE_EQ(f.width(65), 0.5);
    EXPECT_DOUBLE_EQ(f.width(66), 0.8);  // /x takes CID 66 without a width
    EXPECT_DOUBLE_EQ(f.width(67), 0.7);
    EXPECT_DOUBLE_EQ(f.width(150), 0.3);
    EXPECT_DOUBLE_EQ(f.width(201), 0.8);
    EXPECT_TRUE(f.cid_width_ranges.size() == 1);  // "5 6" lacks a width: reading stops
}

TEST(Composite, EmbeddedCMapWithCodespaceRanges) {
    // The third codespace pair has ends of different length and is dropped. The two that remain
    // are kept with the shorter first, although the file lists the longer first. In the cidchar
    // section "x" is no number and loses its entry, while "+35" is accepted.
    const std::string cmap =
        "begincmap 2 begincodespacerange\n<8140> <9FFC>\n<00> <80>\n<00> <FFFF>\nendcodespacerange\n"
        "1 begincidrange\n<8140> <817E> 633\nendcidrange\n"
        "2 begincidchar\n<41> 34\n<42> x\n<43> +35\nendcidchar\nendcmap";
    const FontInfo f = analyse(
        "<< /Subtype /Type0 /BaseFont /Mincho /Encoding 2 0 R /DescendantFonts 3 0 R /ToUnicode 4 0 R >>",
        {{2, stream_body(cmap)},
         {3, "[<< /W [633 [1000] 34 35 600] >>]"},
         {4, stream_body("beginbfchar <41> <0041> <8141> <3042> <C0> <0042> endbfchar")}});
    // Stops the test here if the kind or the count is wrong, as the next lines index the ranges.
    ASSERT_EQ(f.code_space.kind, CodeSpace::Kind::Ranges);
    ASSERT_EQ(f.code_space.ranges.size(), 2u);
    EXPECT_EQ(f.code_space.ranges[0].length, 1u);
    EXPECT_EQ(f.code_space.ranges[1].length, 2u);
    // With mixed lengths this holds the longest one.
    EXPECT_EQ(f.code_length, 2u);
    // 0x41 lies in 00 to 80 and stands alone. 0x81 does not, so it is joined with 0x40 and found
    // in the two-byte range.
    EXPECT_EQ(f.split_codes("\x41\x81\x40"), (std::vector<Code>{{0x41, 1}, {0x8140, 2}}));
    EXPECT_EQ(f.split_codes("\xA0\x81"), (std::vector<Code>{{0xA0, 1}, {0x81, 1}}));  // no match: shortest
    // A single cidchar is stored as a range whose ends are equal, in reading order after the
    // cidrange entries.
    EXPECT_EQ(f.cid_ranges, (std::vector<CidRange>{{0x8140, 0x817E, 633}, {0x41, 0x41, 34}, {0x43, 0x43, 35}}));
    // The width takes two steps: code 0x8140 is CID 633, and /W gives CID 633 the width 1000. Code
    // 0x41 goes through CID 34 to 600.
    EXPECT_DOUBLE_EQ(f.width(0x8140), 1.0);
    EXPECT_DOUBLE_EQ(f.width(0x8141), 1.0);  // CID 634: no width, default 1000
    EXPECT_DOUBLE_EQ(f.width(0x41), 0.6);
    EXPECT_DOUBLE_EQ(f.width(0x50), 1.0);    // CID 0
    // Each code is written in the length of the codespace range it falls in.
    EXPECT_EQ(hex(f.encode("A\u3042").value_or("none")), "418141");
    EXPECT_EQ(f.encode("B"), std::nullopt);  // C0 lies in no codespace range
}

// Without a descendant font dictionary the page interpreter shows a Type 0 font's text in a fallback
// simple font of Times metrics, one byte a code.
TEST(Composite, WithoutADescendantFontReadsAsASimpleFont) {
    const std::string base = "<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-V";
    // The value has to be an array whose first element resolves to a dictionary. An absent key, an
    // empty array, an element that is a number or a missing object, and a dictionary without an
    // array around it lead to the fallback.
    for (const std::string descendants : {"", " /Descendan=Fonts [2 0 R]", " /DescendantFonts []",
                                           " /DescendantFonts [3 0 R]", " /DescendantFonts [9 0 R]",
                                           " /DescendantFonts 2 0 R", " /DescendantFonts [2 0 R]"}) {
        const bool loads = descendants == " /DescendantFonts [2 0 R]";
        const FontInfo f = analyse(base + descendants + " >>", {{2, "<< /Subtype /CIDFontType2 /DW 800 >>"}, {3, "7"}});
        EXPECT_EQ(f.composite, loads) << descendants;
        EXPECT_EQ(f.code_length, loads ? 2u : 1u) << descendants;
        // "AB" is the single code 0x4142 with two-byte codes, and two codes in the simple font.
        EXPECT_EQ(f.split_codes("AB").size(), loads ? 1u : 2u) << descendants;
        EXPECT_NEAR(f.width(0x41), loads ? 0.8 : 0.722, 0.001) << descendants;  // Times' A
        // The composite font has no /ToUnicode here and so no text, while the fallback reads 0x41
        // through a simple encoding.
        EXPECT_EQ(text_of(f, 0x41), loads ? "<none>" : "A") << descendants;
    }
}

// A code is written only in a form that splits back into that one code.
TEST(Composite, EncodedCodesSplitBackAlone) {
    // The one-byte range 00 to 80 takes precedence over the two-byte range, so a two-byte code
    // starting with 00 to 80 cannot be read back. The map's key is the value without its length,
    // so <00C4> and <C4> both set the entry 0xC4.
    const FontInfo f = analyse(
        "<< /Subtype /Type0 /Encoding 2 0 R /ToUnicode 3 0 R /DescendantFonts [<< >>] >>",
        {{2, stream_body("begincodespacerange <00> <80> <0000> <FFFF> endcodespacerange")},
         {3, stream_body("beginbfchar <41> <0041> <0081> <0042> <9000> <0043> <00C4> <0044> <C4> <0044> endbfchar")}});
    ASSERT_EQ(f.code_space.kind, CodeSpace::Kind::Ranges);
    EXPECT_EQ(hex(f.encode("A").value_or("none")), "41");
    EXPECT_EQ(f.encode("B"), std::nullopt);  // 00 81 would split into 00 and 81
    // 0x90 is outside the one-byte range, so 90 00 is read as one code.
    EXPECT_EQ(hex(f.encode("C").value_or("none")), "9000");
    EXPECT_EQ(f.encode("D"), std::nullopt);  // in no range as one byte, split in two as two bytes
    const std::string both = f.encode("AC").value_or("");
    // Joined codes must also split correctly, with no byte of one taken into the next.
    EXPECT_EQ(f.split_codes(both), (std::vector<Code>{{0x41, 1}, {0x9000, 2}}));
}

TEST(Composite, HostileCMapTokensAreSkipped) {
    // "<00><FF>" without a space is one token, so the first entry is that token, <01> and 1, and
    // is skipped whole. The second has a CID one past 32 bits, the third is valid, and the last
    // section breaks off within an entry.
    const std::string cmap =
        "begincodespacerange <00> <FFFF> endcodespacerange "
        "begincidrange <00><FF> <01> 1 <10> <20> 4294967296 <30> <40> 7 endcidrange "
        "begincidrange <50>";
    const FontInfo f = analyse("<< /Subtype /Type0 /Encoding 2 0 R /DescendantFonts [<< >>] >>", {{2, stream_body(cmap)}});
    EXPECT_EQ(f.code_space.kind, CodeSpace::Kind::TwoByte);  // the one pair differs in length
    EXPECT_EQ(f.cid_ranges, (std::vector<CidRange>{{0x30, 0x40, 7}}));

    std::string many = "begincodespacerange\n";
    // Twice the limit of distinct one-code ranges are offered, and the surplus must be dropped.
    for (unsigned i = 0; i < 2 * kMaxCodespaceRanges; ++i) many += fmt::format("<{:04X}> <{:04X}>\n", i, i);
    many += "endcodespacerange";
    const FontInfo g = analyse("<< /Subtype /Type0 /Encoding 2 0 R /DescendantFonts [<< >>] >>", {{2, stream_body(many)}});
    EXPECT_EQ(g.code_space.ranges.size(), kMaxCodespaceRanges);
}

TEST(FontInfo, EncodeIsSafeAcrossThreads) {
    const FontInfo f = analyse("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::vector<std::thread> threads;
    // Atomic because the threads add to the same counter; 4 threads with 200 calls each must reach
    // 800.
    std::atomic<int> good = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The literal is divided before the e, since e is a hex digit and would be read as
            // part of \xDF.
            for (int i = 0; i < 200; ++i) good += f.encode("Gr\u00FC\u00DFe") == std::string("Gr\xFC\xDF" "e");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 800);
    // f has already derived its encoding map at this point, so this shows that the copy does not
    // take it over.
    FontInfo copy = f;
    copy.to_unicode.clear();
    EXPECT_EQ(copy.encode("G"), std::nullopt);  // a copy derives its own map
    // The map is derived once, on the first call, and kept.
    FontInfo kept = f;
    EXPECT_EQ(kept.encode("G"), std::string("G"));
    // Changing to_unicode after the first encode has no effect on later calls, so any change to it
    // must come before.
    kept.to_unicode.clear();
    EXPECT_EQ(kept.encode("G"), std::string("G"));
}

// Embedded fonts of real files: names, kinds and encodings agree with what pdffonts reports.
TEST(FontInfo, RealFontsAgreeWithPdffonts) {
    const std::string folder = std::string(QW_CORPUS_DIR) + "/real";
    if (!qw::testing::have_tool("pdffonts")) GTEST_SKIP() << "pdffonts is not installed";
    const char* files[] = {"samplefiles__google-doc-document.pdf", "samplefiles__habibi-rotated.pdf",
                           "samplefiles__mistitled_outlines_example.pdf",
                           "samplefiles__output_with_metadata_pymupdf.pdf", "samplefiles__pdflatex-image.pdf"};
    int checked = 0;
    for (const char* name : files) {
        const std::string path = folder + "/" + name;
        const std::string bytes = qw::testing::read_file(path);
        // An unreadable or absent sample skips the test, as the files are not needed for a build.
        if (bytes.empty()) GTEST_SKIP() << "no corpus at " << folder;
        auto doc = cos::Document::load(qw::testing::shared(bytes));
        ASSERT_TRUE(doc) << name;
        // The tool opens the file by its path while the library parses the bytes read above.
        // pclose as the deleter ends the pipe on every way out of the loop body, including a
        // failed ASSERT.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("pdffonts '" + path + "' 2>/dev/null").c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        std::string out;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
        std::istringstream lines(out);
        std::string line;
        // The first two lines are the column titles and a rule of dashes.
        std::getline(lines, line);
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            // name, type (one or two words), encoding, emb, sub, uni, object number, generation
            std::vector<std::string> w;
            std::istringstream words(line);
            for (std::string s; words >> s;) w.push_back(s);
            // The type varies in its number of words, so the later columns are counted from the
            // end: generation is last, then object number, uni, sub, emb and encoding. With a
            // one-word type that makes at least eight words.
            ASSERT_GE(w.size(), 8u) << line;
            const std::string font_name = w[0];
            const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(w[w.size() - 2]));
            const bool sub = w[w.size() - 4] == "yes", uni = w[w.size() - 3] == "yes";
            const std::string encoding = w[w.size() - 6];
            // "CID TrueType" and its like are the composite fonts, while "Type 3" needs its second
            // word to be told from "Type 1".
            const bool cid = w[1] == "CID";
            const bool type3 = w[1] == "Type" && w[2] == "3";
            auto object = doc->get(number);
            ASSERT_TRUE(object->dict()) << name << " " << number;
            const FontInfo f = FontInfo::from_dict(*doc, *object->dict());
            SCOPED_TRACE(fmt::format("{} object {} {}", name, number, font_name));
            // pdffonts prints [none] for a font without a name, where base_font is empty.
            EXPECT_EQ(f.base_font, font_name == "[none]" ? "" : font_name);
            EXPECT_EQ(f.subset, sub);
            EXPECT_EQ(f.composite, cid);
            if (type3) {
                // The scale must come from the font's own matrix and not from the usual 1/1000.
                EXPECT_NE(f.scale, 0.001);
            }
            if (encoding == "Identity-H") {
                EXPECT_EQ(f.code_space.kind, CodeSpace::Kind::TwoByte);
                EXPECT_TRUE(f.cid_ranges.empty());
            }
            // The check is limited to fonts without a /ToUnicode map, which could give 0x80
            // another text.
            if (encoding == "WinAnsi" && !uni) {
                EXPECT_EQ(text_of(f, 0x80), "\u20AC");
            }
            const cos::Object* encoding_entry = object->dict()->get("Encoding");
            // A missing /Encoding is passed on as a null object, so the tests below can ask
            // font_encoding without checking a pointer.
            const cos::ObjectRef font_encoding = doc->resolve(encoding_entry ? *encoding_entry : cos::Object());
            if (encoding == "Custom") {
                // /Differences over the base encoding change the codes' text.
                ASSERT_TRUE(font_encoding->as_dictionary());
                // /ToUnicode is taken out first, as its entries would overwrite those of the
                // encoding and could hide the difference.
                cos::Dictionary plain = without_to_unicode(*object->dict());
                const FontInfo with_differences = FontInfo::from_dict(*doc, plain);
                plain.remove("Encoding");
                EXPECT_NE(with_differences.to_unicode, FontInfo::from_dict(*doc, plain).to_unicode);
            }
            // The tool can also report Builtin when an /Encoding entry exists, so its absence is
            // checked separately.
            if (encoding == "Builtin" && font_encoding->is_null()) {
                // No /Encoding: the standard encoding stands for the font's built-in one.
                const FontInfo bare = FontInfo::from_dict(*doc, without_to_unicode(*object->dict()));
                EXPECT_EQ(text_of(bare, 0x27), "\u2019");
            }
            if (font_name.find("Bold") != std::string::npos) {
                EXPECT_TRUE(f.bold);
            }
            if (font_name.find("Italic") != std::string::npos) {
                EXPECT_TRUE(f.italic);
            }
            // The ToUnicode map pdffonts reports is read: without it the mapping differs.
            const FontInfo bare = FontInfo::from_dict(*doc, without_to_unicode(*object->dict()));
            // Works in both directions: a reported map must change the result, and without one the
            // two results must be equal.
            EXPECT_EQ(f.to_unicode != bare.to_unicode, uni);
            // Shown text splits into codes whose text round-trips through encode where a code exists.
            for (const auto& [code, text] : f.to_unicode) {
                // encode matches single characters, so a text of several, such as a ligature's
                // "fi", would not come back as one code.
                if (cos::utf8_codepoints(text).size() != 1) continue;
                if (auto encoded = f.encode(text)) {
                    auto codes = f.split_codes(*encoded);
                    ASSERT_EQ(codes.size(), 1u);
                    // Compares the text and not the code, because encode may choose a smaller code
                    // with the same text.
                    EXPECT_EQ(f.to_unicode.at(codes[0].code), text);
                }
            }
            ++checked;
        }
    }
    // Guards against passing without work: if pdffonts printed no rows, the loops above would
    // check nothing.
    EXPECT_GE(checked, 10);
}
