/*
 * Prepares the form dictionary and its fonts, reads a field's colours, border and font back out,
 * and redraws widgets after a change. The form and redraw tests run on in-memory documents and
 * compare exact object text or content streams, so entry order and number formatting count as part
 * of the result. Most redraw tests call update_field_appearance by field name and then read the
 * new /AP from the widget. Odd input such as unreadable colours, extreme boxes and wrong object
 * types is mixed in with the normal cases.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::forms {
namespace {

using testing::entry_text;
using testing::FormDoc;
using testing::form_pages;
using testing::pdf_text;

template <typename T>
std::string error_of(const Result<T>& r) {
    return r ? "ok" : to_string(r.error());
}

// The decoded content of the normal appearance of a widget whose /AP /N is a reference.
std::string normal_content(const cos::Document& doc, std::uint32_t widget) {
    const cos::Dictionary* ap = doc.get(widget)->dict()->get("AP")->as_dictionary();
    const cos::ObjectRef stream = doc.get(ap->get("N")->as_reference()->number);
    auto data = filters::decode_stream(*stream->as_stream(), cos::kMaxDecodedStream);
    return data ? std::string(data->begin(), data->end()) : "<undecodable>";
}

TEST(FormResources, NewFormDictionary) {
    FormDoc f;
    auto id = ensure_form_resources(f.doc);
    ASSERT_TRUE(id);
    // The new form is an object of its own and the catalogue refers to it, which lets later calls
    // find and extend the same one.
    EXPECT_EQ(entry_text(f.doc, 2, "AcroForm"), pdf_text(cos::Object(*id)));
    EXPECT_EQ(f.text(id->number),
              "<</Fields []/DA (/Helv 0 Tf 0 g)/DR <</Font <</Helv <</Type /Font/Subtype /Type1/BaseFont /Helvetica"
              "/Encoding /WinAnsiEncoding>>/TiRo <</Type /Font/Subtype /Type1/BaseFont /Times-Roman/Encoding /WinAnsiEncoding>>"
              "/Cour <</Type /Font/Subtype /Type1/BaseFont /Courier/Encoding /WinAnsiEncoding>>>>>>>>");
    // a second call finds it and changes nothing
    const std::string before = f.text(id->number);
    EXPECT_EQ(ensure_form_resources(f.doc), id);
    EXPECT_EQ(f.text(id->number), before);
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

TEST(FormResources, KeepsWhatIsThere) {
    FormDoc f;
    // The form starts out written directly in the catalogue and is moved to its own object with
    // its entries intact. Helv is already defined, so its reference must not be replaced by the
    // standard font; only the two absent fonts are appended.
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [7 0 R] /DA (/TiRo 9 Tf 0 g) /NeedAppearances true "
             "/DR << /Font << /Helv 8 0 R >> >> >> >>");
    auto id = ensure_form_resources(f.doc);
    ASSERT_TRUE(id);
    const std::string form = f.text(id->number);
    EXPECT_TRUE(form.starts_with("<</Fields [7 0 R]/DA (/TiRo 9 Tf 0 g)/NeedAppearances true/DR <</Font <</Helv 8 0 R/TiRo <<"))
        << form;
    EXPECT_NE(form.find("/Cour <<"), std::string::npos);

    // all three present: /DR is not rewritten, even when indirect
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm 5 0 R >>")
        .set(5, "<< /DR 6 0 R /Fields [] >>")
        .set(6, "<< /Font << /Helv 8 0 R /TiRo 8 0 R /Cour 8 0 R >> >>");
    EXPECT_EQ(ensure_form_resources(f.doc), (cos::ObjectId{5, 0}));
    // Only the default /DA is added, at the end, and /DR is still a reference.
    EXPECT_EQ(f.text(5), "<</DR 6 0 R/Fields []/DA (/Helv 0 Tf 0 g)>>");

    // no root reference; a catalogue that is not a dictionary
    FormDoc bad;
    // An array where the root reference belongs means there is no catalogue to attach a form to.
    bad.doc.set_trailer_entry("Root", cos::Object(cos::Array{}));
    EXPECT_EQ(error_of(ensure_form_resources(bad.doc)), "the document has no form fields");
    FormDoc array_root;
    array_root.set(2, "[1 2]");
    EXPECT_EQ(error_of(ensure_form_resources(array_root.doc)), "object 2 0 R is not a dictionary");
}

TEST(FormResources, MakeDa) {
    struct Case {
        FieldFont font;
        Rgb colour;
        double size;
        std::string_view da;
    };
    // Sizes are held between 0 and 100, so 250 becomes 100 and -3 becomes 0, which means automatic
    // size. Numbers are rounded to three decimals, but colour parts are passed through as given,
    // even 1.5.
    const Case cases[] = {{FieldFont::Courier, {1, 0, 0}, 250, "/Cour 100 Tf 1 0 0 rg"},
                          {FieldFont::Helvetica, {0, 0, 0}, -3, "/Helv 0 Tf 0 0 0 rg"},
                          {FieldFont::Times, {0.25, 0.5, 1.5}, 10.1234, "/TiRo 10.123 Tf 0.25 0.5 1.5 rg"}};
    for (const Case& c : cases) EXPECT_EQ(make_da(c.font, c.colour, c.size), c.da);
}

TEST(FieldAppearanceReadout, Table) {
    struct Case {
        std::string widget;
        std::string field_da;
        FieldAppearance want;
    };
    // Expected values name only what differs from the defaults. A text colour in CMYK is not taken
    // over, but the four-part /BG without ink reads as white. A /BC with two parts fits no colour
    // space and is ignored. Border styles must match exactly, so /Beveled leaves the style at its
    // default while its width of 1.5 still counts; an unreadable width likewise leaves only the
    // width alone.
    const Case cases[] = {
        {"/DA (/Helv 10 Tf 0 0 0 1 k)", "", {}},
        {"", "/Cour 0 Tf 0.5 g", {.text_colour = {0.5, 0.5, 0.5}, .font = FieldFont::Courier}},
        {"/DA (/Times-Roman 8 Tf 1 0 0 rg) /MK << /BG [0 0 0 0] /BC [0.2 0.4] >>", "",
         {.fill_colour = Rgb{1, 1, 1}, .text_colour = {1, 0, 0}, .font = FieldFont::Times}},
        {"/MK << /BC [0.5] >> /BS << /W 2 /S /D >>", "", {.border_colour = Rgb{0.5, 0.5, 0.5}, .border_width = 2,
                                                            .border_style = BorderStyle::Dashed}},
        {"/BS << /W 1.5 /S /Beveled >>", "", {.border_width = 1.5}},
        {"/BS << /S /U /W (x) >>", "", {.border_style = BorderStyle::Underline}},
    };
    for (const Case& c : cases) {
        FormDoc f = form_pages({{10, "<< /T (a) /FT /Tx /Rect [0 0 10 10] " + c.widget + " >>"}}, "[10 0 R]", {"10 0 R"});
        auto fields = collect_fields(f.doc);
        ASSERT_EQ(fields.size(), 1u);
        // Sets the field's own default string after collecting, so that a row can test it apart
        // from the widget's /DA.
        fields[0].default_appearance = c.field_da;
        EXPECT_EQ(field_appearance(f.doc, fields[0]), c.want) << c.widget;
    }
}

TEST(FieldAppearanceReadout, CheckStyle) {
    FormDoc f = form_pages({{10, "<< /T (r) /FT /Btn /Ff 49152 /Kids [11 0 R] >>"},
                            {11, "<< /Parent 10 0 R /Rect [0 0 10 10] >>"},
                            {12, "<< /T (c) /FT /Btn /Rect [0 0 10 10] >>"},
                            {13, "<< /T (s) /FT /Btn /Rect [0 0 10 10] /MK 14 0 R >>"},
                            {14, "<< /CA (8) >>"}},
                           "[10 0 R 12 0 R 13 0 R]", {"11 0 R 12 0 R 13 0 R"});
    // Without a /CA the group r shows circles and the check box a check mark. For s the /MK is
    // object 14, so the reference has to be followed to find the cross.
    const auto fields = collect_fields(f.doc);
    EXPECT_EQ(field_check_style(f.doc, *find_field(fields, "r")), appearance::CheckStyle::Circle);
    EXPECT_EQ(field_check_style(f.doc, *find_field(fields, "c")), appearance::CheckStyle::Check);
    EXPECT_EQ(field_check_style(f.doc, *find_field(fields, "s")), appearance::CheckStyle::Cross);
}

TEST(Regenerate, PushButtonCaption) {
    FormDoc f = form_pages({{10, "<< /T (ok) /FT /Btn /Ff 65536 /Rect [10 10 70 30] "
                                 "/MK << /BG [0.86 0.86 0.86] /BC [0.55 0.55 0.55] /CA (OK) >> "
                                 "/AP << /N 50 0 R /D 50 0 R /R 50 0 R >> >>"},
                            {11, "<< /T (icon) /FT /Btn /Ff 65536 /Rect [0 0 60 20] /MK << /CA (OK) /TP 1.0 >> >>"},
                            {12, "<< /T (low) /FT /Btn /Ff 65536 /Rect [0 0 60 10] /MK << /CA (Go) /TP 2 >> >>"},
                            {13, "<< /T (high) /FT /Btn /Ff 65536 /Rect [0 0 60 100] /MK 14 0 R >>"},
                            {14, "<< /CA (Go) /BG [1 0 0] >>"},
                            {50, "<< >>"}},
                           "[10 0 R 11 0 R 12 0 R 13 0 R]", {"10 0 R 11 0 R 12 0 R 13 0 R"});
    for (const char* name : {"ok", "icon", "low", "high"}) ASSERT_EQ(error_of(update_field_appearance(f.doc, name)), "ok");
    // The /Rect is 60 by 20 but starts at 10, 10, while the drawing starts at 0, 0. The border is
    // inset by half its width. The baseline is half the height less 0.35 of the font size: 10 -
    // 3.36 = 6.640.
    EXPECT_EQ(normal_content(f.doc, 10),
              "0.86 0.86 0.86 rg 0 0 60.000 20.000 re f\n0.55 0.55 0.55 RG 1 w 0.5 0.5 59.000 19.000 re S\n"
              "BT /Helv 9.60 Tf 0 g 1 0 0 1 23.472 6.640 Tm (OK) Tj ET\n");
    const cos::Dictionary* ap = f.doc.get(10)->dict()->get("AP")->as_dictionary();
    // The old /D and /R would still show the former look when pressed or hovered over, so only /N
    // is left.
    EXPECT_EQ(ap->size(), 1u);
    // /TP 1.0 counts as 1, icon only. There is no icon, and the caption must not take its place.
    EXPECT_EQ(normal_content(f.doc, 11), "");
    // The caption size follows the height within limits: a box 10 high gets 4, and one 100 high
    // gets just 14.
    EXPECT_NE(normal_content(f.doc, 12).find("/Helv 4.00 Tf"), std::string::npos);
    // an /MK in its own object gives no box but still the caption
    EXPECT_EQ(normal_content(f.doc, 13).find(" re "), std::string::npos);
    EXPECT_NE(normal_content(f.doc, 13).find("/Helv 14.00 Tf"), std::string::npos);
    const cos::ObjectRef stream = f.doc.get(ap->get("N")->as_reference()->number);
    // The stream brings its own Helv, so the caption does not depend on fonts in the form's /DR,
    // which this document was not given.
    EXPECT_EQ(pdf_text(cos::Object(stream->as_stream()->dict)),
              "<</Type /XObject/Subtype /Form/BBox [0 0 60 20]/Resources <</Font <</Helv <</Type /Font/Subtype /Type1"
              "/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>>>>>/Filter /FlateDecode>>");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

TEST(Regenerate, PushButtonIcon) {
    // PDF numbers have no exponent, so extreme values must be spelled out. 17 with 307 zeros is
    // 1.7e308, just below the largest double, and kTiny is 1e-320, too small for full precision
    // but not zero.
    const std::string kZeros(307, '0');
    const std::string kTiny = "0." + std::string(319, '0') + "1";
    struct Case {
        std::string bbox;
        std::string drawn;  // empty: no icon
    };
    // The free space is 50 by 25, one point in from each edge, so a 100 by 50 icon is drawn at
    // half size. In the second row the box starts at 10, so the offset becomes 1 - 10 * 0.5 = -4.
    // Boxes with a negative width, three numbers or a reference in place of the array give no
    // icon.
    const Case cases[] = {{"[0 0 100 50]", "q 0.500000 0 0 0.500000 1.000 1.000 cm /Icon Do Q\n"},
                          {"[10 10 110 60]", "q 0.500000 0 0 0.500000 -4.000 -4.000 cm /Icon Do Q\n"},
                          // a denormal box scales to infinity; an infinite width to 0 and a NaN offset
                          {"[0 0 " + kTiny + " " + kTiny + "]", ""},
                          {"[-17" + kZeros + " 0 17" + kZeros + " 1]", ""},
                          {"[0 0 -5 50]", ""},
                          {"[0 0 100]", ""},
                          {"20 0 R", ""}};
    for (const Case& c : cases) {
        FormDoc f = form_pages({{10, "<< /T (b) /FT /Btn /Ff 65536 /Rect [0 0 52 27] /MK << /I 11 0 R >> >>"},
                                {20, "[0 0 100 50]"}},
                               "[10 0 R]", {"10 0 R"});
        // as_dictionary() returns a pointer, so [0] is the dictionary itself. The parsed object is
        // a temporary that lives until this statement ends, long enough for the call.
        f.doc.set_object(11, 0, cos::Object(filters::compress_stream(
                                    testing::parse("<< /Subtype /Form /BBox " + c.bbox + " >>").as_dictionary()[0], {})));
        ASSERT_EQ(error_of(update_field_appearance(f.doc, "b")), "ok");
        const std::string content = normal_content(f.doc, 10);
        EXPECT_EQ(content, c.drawn) << c.bbox;
        // These words are not numbers in PDF and would break the content stream, so a scale or
        // offset that is not finite must lead to no icon.
        EXPECT_EQ(content.find("inf"), std::string::npos);
        EXPECT_EQ(content.find("nan"), std::string::npos);
    }
}

TEST(Regenerate, EveryKind) {
    // Field broken has an array where its child dictionary belongs; it is not updated itself but
    // has to be passed over while the others are looked up.
    FormDoc f = form_pages({{10, "<< /T (t) /FT /Tx /V (hello) /Rect [0 0 100 20] /AP << /N 50 0 R /D 50 0 R /R 50 0 R >> >>"},
                            {11, "<< /T (c) /FT /Btn /Rect [0 0 12 12] >>"},
                            {12, "<< /T (s) /FT /Sig /Rect [0 0 100 30] /MK << /BG [1 1 0] >> >>"},
                            {13, "<< /T (s2) /FT /Sig /Rect [0 0 100 30] >>"},
                            {14, "<< /T (broken) /FT /Tx /Kids [15 0 R] >>"},
                            {15, "[1 2 3]"},
                            {16, "<< /T (none) /FT /Tx >>"},
                            {50, "<< >>"}},
                           "[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 16 0 R]", {"10 0 R 11 0 R 12 0 R 13 0 R"});
    // Field none has neither a rectangle nor a place on a page, and updating it still succeeds
    // with nothing to draw.
    for (const char* name : {"t", "c", "s", "s2", "none"}) EXPECT_EQ(error_of(update_field_appearance(f.doc, name)), "ok") << name;
    EXPECT_EQ(entry_text(f.doc, 10, "AP").find("/D"), std::string::npos);
    EXPECT_NE(normal_content(f.doc, 10).find("(hello) Tj"), std::string::npos);
    // The check box names no on state, so Yes is used.
    EXPECT_NE(entry_text(f.doc, 11, "AP").find("/Yes "), std::string::npos);
    // A signature field gets its background and nothing more; without an /MK, as in s2, the
    // content is empty.
    EXPECT_EQ(normal_content(f.doc, 12), "1 1 0 rg 0 0 100.000 30.000 re f\n");
    EXPECT_EQ(normal_content(f.doc, 13), "");
    // The tab is shown as \t in the message, so a control character in a name cannot disturb the
    // output.
    EXPECT_EQ(error_of(update_field_appearance(f.doc, "x\ty")), "there is no field named \"x\\ty\"");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

}  // namespace
}  // namespace qw::forms
