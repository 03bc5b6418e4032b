/*
 * Builds small PDFs in memory, each with its own form fields, and checks what the signature code
 * reads from them and draws for them. One group walks the field tree and compares names, widgets
 * and object ids. Another feeds dates, numbers and dictionary entries through the formatting and
 * text helpers. The last builds appearance streams, decodes them and searches the page operators
 * for exact text and positions, so a change in layout arithmetic or number formatting shows up
 * there.
 */
#include <gtest/gtest.h>

#include "quirewell/content/content.hpp"
#include "quirewell/filters/stream.hpp"
#include "signing_fixtures.hpp"

namespace qw::sign {
namespace {

using namespace test;

// Object 1 becomes a catalog whose field array is the given text, spliced in as PDF syntax. The
// cases place their field objects at 7 and up and refer to them from that text.
cos::Document form_with(const std::string& fields, const std::function<void(qw::testing::PdfBuilder&)>& extra) {
    return load(to_vector(two_pages([&](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " >> >>");
        extra(b);
    })));
}

// Keeps order and repeats, so a comparison also proves the walk order and that a field listed
// twice is reported once.
std::vector<std::string> names(const std::vector<SignatureField>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.name);
    return out;
}

TEST(SignatureFields, Walk) {
    struct Case {
        const char* what;
        std::string fields;
        std::function<void(qw::testing::PdfBuilder&)> extra;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"fields not an array", "7 0 R", [](auto& b) { b.add(7, "<< /FT /Sig /T (A) >>"); }, {}},
        {"inherited type and kid widgets", "[7 0 R]",
         [](auto& b) {
             b.add(7, "<< /FT /Sig /T (Sig1) /Kids [8 0 R 9 0 R] >>");
             // Has /T, so it is a field of its own: it takes /FT from object 7 and is named
             // Sig1.a.
             b.add(8, "<< /T (a) /Subtype /Widget >>");
             // Has no /T, so it is only a widget of Sig1 and adds no name.
             b.add(9, "<< /Subtype /Widget /Rect [0 0 1 1] >>");
         },
         {"Sig1", "Sig1.a"}},
        {"listed twice", "[7 0 R 7 0 R]", [](auto& b) { b.add(7, "<< /FT /Sig /T (Once) >>"); }, {"Once"}},
        {"blank partial name", "[7 0 R]",
         [](auto& b) {
             // A name of blanks adds nothing to the path: the kid is kid, not .kid, and object 7
             // itself is not reported.
             b.add(7, "<< /FT /Sig /T (  ) /Kids [8 0 R] >>");
             b.add(8, "<< /T (kid) >>");
         },
         {"kid"}},
        {"direct field", "[<< /FT /Sig /T (Direct) >>]", [](auto&) {}, {"Direct"}},
        {"kid cycle", "[7 0 R]",
         [](auto& b) {
             b.add(7, "<< /FT /Sig /T (Loop) /Kids [8 0 R] >>");
             // Points back to its parent; the walk must end after visiting 7 and 8 once.
             b.add(8, "<< /T (k) /Kids [7 0 R] >>");
         },
         {"Loop", "Loop.k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(signature_fields(form_with(c.fields, c.extra))), c.expected);
    }
}

TEST(SignatureFields, WidgetsAndIds) {
    auto doc = form_with("[7 0 R << /FT /Sig /T (Direct) >>]", [](auto& b) {
        b.add(7, "<< /FT /Sig /T (Merged) /Subtype /Widget /Rect [0 0 10 10] >>");
    });
    auto fields = signature_fields(doc);
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_EQ(fields[0].widgets.size(), 1u);
    // Field and widget share one dictionary, so object 7 is both the field and its own widget.
    EXPECT_EQ(fields[0].widgets[0].id, (cos::ObjectId{7, 0}));
    EXPECT_EQ(fields[0].id, (cos::ObjectId{7, 0}));
    // A field written directly in the array has no object number, hence no id.
    EXPECT_FALSE(fields[1].id);
    EXPECT_TRUE(fields[1].widgets.empty());
    auto missing = pdf::find_signature_field(doc, "Nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(to_string(missing.error()), "there is no signature field Nope");
    EXPECT_EQ(pdf::unique_field_name({"Signature1", "Signature2"}), "Signature3");
}

TEST(SignatureValues, DatesAndNumbers) {
    // Missing parts are printed as zeros instead of being refused, so D:2026 gives month 00 and
    // day 00. The D: prefix is optional.
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"D:20260301120509+01'00'", "2026.03.01 12:05:09 +01'00'"},
             {"D:20260301120509Z", "2026.03.01 12:05:09 Z"},
             {"20260301", "2026.03.01 00:00:00"},
             {"D:20260301120509", "2026.03.01 12:05:09"},
             {"D:2026", "2026.00.00 00:00:00"},
             {"abc", "00.00.00 00:00:00"},
         })
        EXPECT_EQ(format_pdf_date(in), out) << in;
    // Rounds to two decimals and drops trailing zeros; -0.001 must come out as 0, without a minus
    // sign.
    for (auto [in, out] : std::vector<std::pair<double, std::string>>{
             {2.5, "2.5"}, {3.0, "3"}, {0.004, "0"}, {-0.001, "0"}, {103.456, "103.46"}, {200, "200"}})
        EXPECT_EQ(content::fmt_number(in, 2), out) << in;
}

TEST(SignatureValues, TextEntries) {
    cos::Document doc = load(to_vector(two_pages([](auto& b) { b.add(7, "(\\000  Indirect )"); })));
    // The length 9 is given because a plain C string would end at the leading NUL.
    cos::Dictionary d{{"A", cos::Object::string(std::string("\0 Alice \0", 9))},
                      {"B", cos::Object::name("N\xff")},
                      {"C", cos::Object(cos::ObjectId{7, 0})},
                      {"D", cos::Object::string("   ")},
                      {"E", cos::Object(3)}};
    EXPECT_EQ(pdf::text_entry(doc, d, "A"), "Alice");
    // Byte FF cannot stand in UTF-8 and is replaced by U+FFFD, which is EF BF BD.
    EXPECT_EQ(pdf::text_entry(doc, d, "B"), "N\xEF\xBF\xBD");
    EXPECT_EQ(pdf::text_entry(doc, d, "C"), "Indirect");
    EXPECT_EQ(pdf::text_entry(doc, d, "D"), std::nullopt);
    EXPECT_EQ(pdf::text_entry(doc, d, "E"), std::nullopt);
    EXPECT_EQ(pdf::text_entry(doc, d, "F"), std::nullopt);
}

// A failed decode returns an empty string, which some callers expect as a result; the check inside
// keeps such a failure from passing unnoticed.
std::string appearance_content(const std::array<double, 4>& rect, const SignRequest& r) {
    const cos::Object stream = pdf::signature_appearance(rect, "Alice Signer", test_id("p256").id.certificate, r);
    auto decoded = filters::decode_stream(*stream.as_stream(), 1 << 20);
    EXPECT_TRUE(decoded);
    return decoded ? std::string(decoded->begin(), decoded->end()) : std::string();
}

TEST(SignatureAppearance, Layout) {
    if (!have_openssl()) GTEST_SKIP() << "openssl not installed";
    SignRequest r = request();
    const cos::Object invisible = pdf::signature_appearance({0, 0, 0, 0}, "A", test_id("p256").id.certificate, r);
    EXPECT_EQ(*invisible.dict()->get("BBox"),
              cos::Object(cos::Array{cos::Object(0.0), cos::Object(0.0), cos::Object(0.0), cos::Object(0.0)}));
    EXPECT_EQ(appearance_content({0, 0, 0, 0}, r), "");
    EXPECT_EQ(appearance_content({10, 10, 11, 300}, r), "");
    // The left edge 300 lies beyond the right edge 100; the content stays empty and the corners
    // are not swapped.
    EXPECT_EQ(appearance_content({300, 10, 100, 60}, r), "");

    SignRequest off = r;
    off.show_name = off.show_date = off.show_labels = false;
    EXPECT_EQ(appearance_content({0, 0, 200, 50}, off), "BT\n0 g\nET\n");

    // 200 x 50: margin 3, name column 94 wide, details from x = 103.
    const std::string visible = appearance_content({100, 100, 300, 150}, r);
    // Positions are relative to the box, not the page: the name starts at 3 although the rectangle
    // starts at 100.
    EXPECT_NE(visible.find("1 0 0 1 3 "), std::string::npos) << visible;
    EXPECT_NE(visible.find("1 0 0 1 103 "), std::string::npos) << visible;
    EXPECT_NE(visible.find("(Digitally signed by) Tj"), std::string::npos) << visible;
    // The string closes right after the day, so the time of day is not on this line.
    EXPECT_NE(visible.find("/Helv 8.75 Tf 1 0 0 1 103 19.01 Tm (Date: 2026.03.01) Tj\n"), std::string::npos) << visible;

    SignRequest no_labels = r;
    no_labels.show_labels = false;
    const std::string plain = appearance_content({0, 0, 200, 50}, no_labels);
    EXPECT_EQ(plain.find("Digitally signed by"), std::string::npos);
    EXPECT_NE(plain.find("103 36.2 Tm (Alice Signer) Tj"), std::string::npos) << plain;

    SignRequest spaces = r;
    spaces.show_reason = true;
    spaces.reason = "   ";
    // A reason of blanks still gets its line, unlike text_entry, which treats blanks as absent.
    EXPECT_NE(appearance_content({0, 0, 200, 50}, spaces).find("(Reason:"), std::string::npos);
}

}  // namespace
}  // namespace qw::sign
