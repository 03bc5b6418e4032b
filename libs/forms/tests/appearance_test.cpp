/*
 * Builds small PDF forms in memory, has the appearance code draw their widgets, and compares the
 * decoded content streams with expected drawing operators. OneField supplies a document with a
 * single field, whose widget is then drawn with values the test passes in. The numbers in the
 * expected strings follow from the /Rect, border width and font size given in each dictionary, so
 * changing one of those means working them out again.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/appearance.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::forms::appearance {
namespace {

using testing::FormDoc;

// A failed decode is recorded as a test failure but still returns an empty string, so the caller
// carries on. The limit of 1 << 20 caps the decoded size at one mebibyte.
std::string decoded(const cos::Stream& stream) {
    auto data = filters::decode_stream(stream, 1 << 20);
    EXPECT_TRUE(data);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// One field 10 with its widget in the same dictionary; `dr` goes into /AcroForm.
struct OneField {
    FormDoc f;
    std::vector<FormField> fields;

    // Object 10 is listed both in /Fields and in the page's /Annots, which makes it field and
    // widget at once. The objects have to be in place before collect_fields runs. Fonts 20 and 21
    // matter only when `dr` refers to them.
    OneField(std::string_view field, std::string_view dr = "") {
        f.set(1, "<< /Type /Pages /Kids [3 0 R] >>").set(3, "<< /Type /Page /Annots [10 0 R] >>");
        f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R] " + std::string(dr) + " >> >>");
        f.set(10, field);
        f.set(20, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
        f.set(21, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>");
        fields = collect_fields(f.doc);
        EXPECT_EQ(fields.size(), 1u);
    }
    // The values come from the caller, not from the field's /V. With `may_format` false, the
    // field's own format script is left out and the raw value is drawn.
    std::string text(std::vector<std::string> values, bool may_format = true) {
        return decoded(text_appearance(f.doc, fields[0], fields[0].widgets[0], values, may_format));
    }
};

TEST(FmtNum, Rule) {
    // Numbers keep at most three decimals and lose trailing zeros. A tiny negative must come out
    // as "0" rather than "-0", and infinity becomes "0" because PDF has no way to write it.
    EXPECT_EQ(fmt_num(-0.0004), "0");
    EXPECT_EQ(fmt_num(2.0), "2");
    EXPECT_EQ(fmt_num(0.1 + 0.2), "0.3");
    EXPECT_EQ(fmt_num(1.23456), "1.235");
    EXPECT_EQ(fmt_num(std::numeric_limits<double>::infinity()), "0");
}

struct DaCase {
    const char* da;
    DaStyle style;
};

TEST(ParseDa, Table) {
    // Unusable parts fall back one by one to Helv, size 0 and "0 g", and sizes are held between 0
    // and 300. Exponents and "nan" do not count as numbers. When several colours occur the last
    // usable one wins, as in the row with .5 and 0.25. In the last row Tf takes the two words
    // before it, so "g" becomes the font name and "rg" an unreadable size.
    const DaCase cases[] = {
        {"/Helv 0 Tf 0 g", {"Helv", 0, "0 g"}},
        {"//Cour 9.5 Tf 1 0 0 rg", {"Cour", 9.5, "1 0 0 rg"}},
        {"/Helv 500 Tf", {"Helv", 300, "0 g"}},
        {"/Helv -3 Tf", {"Helv", 0, "0 g"}},
        {"/Helv x Tf 0 0 0 1 k", {"Helv", 0, "0 0 0 1 k"}},
        {"/Helv 12 Tf 1 x 0 rg", {"Helv", 12, "0 g"}},
        {"1e5 g", {"Helv", 0, "0 g"}},
        {"nan g", {"Helv", 0, "0 g"}},
        {".5 g /TiRo 8 Tf 0.25 g", {"TiRo", 8, "0.25 g"}},
        {"g rg Tf", {"g", 0, "0 g"}},
    };
    for (const DaCase& c : cases) EXPECT_EQ(parse_da(c.da), c.style) << c.da;
    // Stroking uses the same operands with the operator in capitals; an operator without operands
    // gives black.
    EXPECT_EQ(stroke_colour("0.5 g"), "0.5 G");
    EXPECT_EQ(stroke_colour("1 0 0 rg"), "1 0 0 RG");
    EXPECT_EQ(stroke_colour("0 0 0 1 k"), "0 0 0 1 K");
    EXPECT_EQ(stroke_colour("g"), "0 G");
}

TEST(TextAppearance, AutomaticSizeAndBaseline) {
    OneField one("<< /T (a) /FT /Tx /V (Hi) /Rect [0 0 100 20] /MK << /BC [0] >> /BS << /W 1 >> >>");
    const std::string content = one.text({"Hi"});
    // A stroke is centred on its path, so the 1-point border runs half a point inside the edge,
    // making 99 by 19 out of 100 by 20.
    EXPECT_NE(content.find("0 G\n1 w\n0.5 0.5 99 19 re S\n"), std::string::npos) << content;
    EXPECT_NE(content.find("/Helv 12 Tf\n0 g\n"), std::string::npos) << content;
    // The x of 3 is the border width plus 2. The baseline centres Helvetica's ascent and descent:
    // 10 - 12 * (0.718 - 0.207) / 2 = 6.934.
    EXPECT_NE(content.find("1 0 0 1 3 6.934 Tm (Hi) Tj\n"), std::string::npos) << content;
    EXPECT_NE(content.find("/Tx BMC\nq\n1 1 98 18 re W n\nBT\n"), std::string::npos) << content;
    EXPECT_TRUE(content.ends_with("ET\nQ\nEMC\n"));
}

TEST(TextAppearance, SizesFontsAndMasks) {
    OneField big("<< /T (a) /FT /Tx /DA (/Helv 500 Tf 0 g) /Rect [0 0 100 20] >>");
    EXPECT_NE(big.text({"x"}).find("/Helv 300 Tf"), std::string::npos);

    // Letters set in ZapfDingbats would show as symbols, so text falls back to Helvetica but keeps
    // the requested size of 10. The resources then hold that one font and nothing else from /DR.
    OneField zapf("<< /T (a) /FT /Tx /DA (/ZaDb 10 Tf 0 g) /Rect [0 0 100 20] >>", "/DR << /Font << /ZaDb 20 0 R /Ar 21 0 R >> >>");
    auto stream = text_appearance(zapf.f.doc, zapf.fields[0], zapf.fields[0].widgets[0], std::vector<std::string>{"x"}, true);
    EXPECT_NE(decoded(stream).find("/Helv 10 Tf"), std::string::npos);
    const cos::Dictionary* fonts = stream.dict.get("Resources")->dict()->get("Font")->dict();
    EXPECT_EQ(fonts->get("Helv")->dict()->get_name("BaseFont"), "Helvetica");
    EXPECT_EQ(fonts->size(), 1u);

    // A usable /DR font stays a reference to the document's own object instead of being copied.
    OneField arial("<< /T (a) /FT /Tx /DA (/Ar 10 Tf 0 g) /Rect [0 0 100 20] >>", "/DR << /Font << /Ar 21 0 R >> >>");
    stream = text_appearance(arial.f.doc, arial.fields[0], arial.fields[0].widgets[0], std::vector<std::string>{"x"}, true);
    EXPECT_EQ(*stream.dict.get("Resources")->dict()->get("Font")->dict()->get("Ar"), cos::Object(cos::ObjectId{21, 0}));

    // Flag 8192 marks a password field. The mask counts characters, not bytes: "abé" takes four
    // bytes in UTF-8 but gives three asterisks.
    OneField password("<< /T (a) /FT /Tx /Ff 8192 /Rect [0 0 100 20] >>");
    EXPECT_NE(password.text({"abé"}).find("(***) Tj"), std::string::npos);

    // Flag 16777216 marks a comb field, where /MaxLen 4 splits 100 points into four cells. The
    // first digit starts at (25 - 6.672) / 2 = 9.164 and the fourth 75 further on, at 84.164.
    // Digits beyond the fourth are dropped.
    OneField comb("<< /T (a) /FT /Tx /Ff 16777216 /MaxLen 4 /Rect [0 0 100 20] >>");
    const std::string digits = comb.text({"123456"});
    // a digit is 6.672 wide at size 12: centred in each 25-point cell
    EXPECT_NE(digits.find("1 0 0 1 9.164 "), std::string::npos) << digits;
    EXPECT_NE(digits.find("1 0 0 1 84.164 "), std::string::npos) << digits;
    EXPECT_NE(digits.find("(4) Tj"), std::string::npos);
    EXPECT_EQ(digits.find("(5) Tj"), std::string::npos);

    OneField number("<< /T (a) /FT /Tx /Rect [0 0 200 20] /AA << /F << /JS (AFNumber_Format\\(2, 0, 0, 0, \"$\", true\\)) >> >> >>");
    EXPECT_NE(number.text({"1234.5"}).find("($1,234.50) Tj"), std::string::npos);
    EXPECT_NE(number.text({"1234.5"}, false).find("(1234.5) Tj"), std::string::npos);
}

TEST(TextAppearance, Multiline) {
    OneField wrapped("<< /T (m) /FT /Tx /Ff 4096 /Q 1 /Rect [0 0 100 30] >>");
    const std::string content = wrapped.text({"one two three four five six seven eight nine ten"});
    std::size_t lines = 0;
    for (std::size_t at = content.find(" Tj\n"); at != std::string::npos; at = content.find(" Tj\n", at + 1)) ++lines;
    EXPECT_GE(lines, 2u) << content;
    // shrunk from 12 until the lines fit (26 points of height), never below 4
    const std::size_t tf = content.find(" Tf\n");
    // Takes the word just before " Tf", which is the font size: "/Helv 8 Tf" would give 8.
    const double size = std::stod(content.substr(content.rfind(' ', tf - 1) + 1));
    EXPECT_LT(size, 12);
    EXPECT_GE(size, 4);
    // Lines are 1.15 times the font size apart. Two lines at 12 would need 27.6 points and not
    // fit, while at 11 they need 25.3.
    EXPECT_LE(static_cast<double>(lines) * size * 1.15, 26.0 + 1e-9);

    // A size named in /DA is kept. The baselines lie 10 * 1.15 = 11.5 apart, from 19.5 down to 8.
    OneField fixed("<< /T (m) /FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g) /Rect [0 0 100 30] >>");
    EXPECT_NE(fixed.text({"a\nb"}).find("/Helv 10 Tf"), std::string::npos);
    EXPECT_NE(fixed.text({"a\nb"}).find("1 0 0 1 2 19.5 Tm (a) Tj\n1 0 0 1 2 8 Tm (b) Tj\n"), std::string::npos)
        << fixed.text({"a\nb"});
}

TEST(TextAppearance, ListsAndBorders) {
    // /TI is the first option to show; 5 lies past the three options, so no row is drawn.
    OneField scrolled("<< /T (l) /FT /Ch /TI 5 /Opt [(a) (b) (c)] /Rect [0 0 100 100] >>");
    EXPECT_EQ(scrolled.text({}).find("Tj"), std::string::npos);

    // The value is matched by export value "b" but drawn as "Bee". Rows are 12 * 1.15 = 13.8 high
    // and start 4 below the top, at 36, so the second, highlighted row spans 22.2 down to 8.4.
    OneField list("<< /T (l) /FT /Ch /Opt [(a) [(b) (Bee)] (c)] /Rect [0 0 100 40] /MK << /BC [0] >> /BS << /W 1 /S /B >> >>");
    const std::string rows = list.text({"b"});
    EXPECT_NE(rows.find("(a) Tj"), std::string::npos);
    EXPECT_NE(rows.find("0.6 0.75 0.86 rg\n2 8.4 96 13.8 re f\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("(Bee) Tj"), std::string::npos);
    EXPECT_EQ(rows.find("(c) Tj"), std::string::npos);  // its row would end below 0
    EXPECT_NE(rows.find("1 1 m 1 39 l"), std::string::npos);
    EXPECT_NE(rows.find("1 0 0 1 4 "), std::string::npos);  // beveled: margin 4

    // An underline border draws only the bottom edge, raised by half its width so that the whole
    // 2-point line stays inside the box. The background has to be painted first or it would cover
    // the line.
    OneField underline("<< /T (a) /FT /Tx /Rect [0 0 100 20] /MK << /BC [1 0 0] /BG [0.9] >> /BS << /W 2 /S /U >> >>");
    const std::string u = underline.text({"x"});
    EXPECT_TRUE(u.starts_with("0.9 g\n0 0 100 20 re f\n1 0 0 RG\n2 w\n0 1 m 100 1 l S\n")) << u;

    OneField combo("<< /T (c) /FT /Ch /Ff 131072 /Opt [[(e) (Shown)]] /Rect [0 0 100 20] >>");
    EXPECT_NE(combo.text({"e"}).find("(Shown) Tj"), std::string::npos);
}

TEST(CheckAppearance, MarksAndOffState) {
    OneField cross("<< /T (c) /FT /Btn /Rect [0 0 20 20] /MK << /CA (8) /BG [1] >> >>");
    // The on and off streams are added to the document as objects of their own, and the returned
    // dictionary only refers to them, hence the lookups by number below.
    auto ap = check_appearance(cross.f.doc, cross.fields[0].widgets[0], FieldKind::CheckBox, "Yes");
    const cos::Dictionary* n = ap.get("N")->dict();
    ASSERT_TRUE(n);
    const std::string on = decoded(*cross.f.doc.get(n->get("Yes")->as_reference()->number)->as_stream());
    const std::string off = decoded(*cross.f.doc.get(n->get("Off")->as_reference()->number)->as_stream());
    EXPECT_EQ(on, "1 g\n0 0 20 20 re f\n0 G\n2 w 1 J\n5 5 m 15 15 l S\n5 15 m 15 5 l S\n");
    EXPECT_EQ(off, "1 g\n0 0 20 20 re f\n");

    OneField radio("<< /T (r) /FT /Btn /Ff 32768 /Rect [0 0 20 20] >>");
    ap = check_appearance(radio.f.doc, radio.fields[0].widgets[0], FieldKind::Radio, "A");
    const std::string circle = decoded(*radio.f.doc.get(ap.get("N")->dict()->get("A")->as_reference()->number)->as_stream());
    // The circle has radius 5 around (10, 10). Its control points lie 5 * 0.5523 = 2.761 from the
    // axes, the usual Bezier approximation of a quarter circle.
    EXPECT_TRUE(circle.starts_with("0 g\n15 10 m 15 12.761 12.761 15 10 15 c")) << circle;
    EXPECT_EQ(decoded(*radio.f.doc.get(ap.get("N")->dict()->get("Off")->as_reference()->number)->as_stream()), "");

    const std::pair<const char*, CheckStyle> styles[] = {{"4", CheckStyle::Check}, {"l", CheckStyle::Circle},
                                                          {"8", CheckStyle::Cross}, {"u", CheckStyle::Diamond},
                                                          {"n", CheckStyle::Square}, {"H", CheckStyle::Star},
                                                          {"44", CheckStyle::Check}, {"z", CheckStyle::Check}};
    // The /CA text selects the mark, and an unknown one such as "z" falls back to a check mark.
    // With no /CA at all, the field kind decides, as the radio line below shows.
    for (auto [ca, style] : styles) {
        auto mk = testing::parse(std::string("<< /MK << /CA (") + ca + ") >> >>");
        EXPECT_EQ(check_style(cross.f.doc, *mk.dict(), FieldKind::CheckBox), style) << ca;
    }
    EXPECT_EQ(check_style(cross.f.doc, cos::Dictionary{}, FieldKind::Radio), CheckStyle::Circle);
}

}  // namespace
}  // namespace qw::forms::appearance
