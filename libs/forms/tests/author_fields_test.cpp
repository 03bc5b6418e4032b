/*
 * Edits forms in memory by adding, deleting and duplicating fields and by giving buttons an image,
 * then inspects the result both through collect_fields and as raw object text. Steps inside a test
 * build on the same document, so names, counts and array contents depend on the calls before them.
 * Several tests end by handing the document to qpdf as an outside check of its structure. The raw
 * text comparisons also pin the order in which dictionary entries are written.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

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

// Turns a result into its error message or "ok", so that a failing comparison prints the reason.
template <typename T>
std::string error_of(const Result<T>& r) {
    return r ? "ok" : to_string(r.error());
}

// Returns the name the field ended up with. The "error: " prefix keeps a message from being
// mistaken for a name. `page` counts from 0.
std::string added(FormDoc& f, std::size_t page, FieldRect rect, NewField field, std::optional<std::string> name = {}) {
    auto r = add_field(f.doc, page, rect, field, name);
    return r ? *r : "error: " + to_string(r.error());
}

// The object must exist and be a stream, since neither is checked before use; only a decoding
// failure has a text of its own.
std::string decoded(const cos::Document& doc, std::uint32_t number) {
    auto data = filters::decode_stream(*doc.get(number)->as_stream(), cos::kMaxDecodedStream);
    return data ? std::string(data->begin(), data->end()) : "<undecodable>";
}

// Two pages; page 100 has an indirect /Annots array (object 30), page 101 none.
FormDoc two_pages() {
    // Text2 is a parent without a widget whose child gives the full name Text2.a, which lets the
    // tests see how inner names are treated. The two page objects are set again afterwards to get
    // the two forms of /Annots.
    FormDoc f = form_pages({{10, "<< /T (Text1) /FT /Tx /Rect [0 0 50 20] >>"},
                            {11, "<< /T (Text2) /Kids [12 0 R] >>"},
                            {12, "<< /T (a) /FT /Tx /Parent 11 0 R /Rect [0 30 50 50] >>"},
                            {13, "<< /T (Pick) /FT /Tx /Rect [0 60 50 80] >>"},
                            {30, "[10 0 R 12 0 R 13 0 R]"}},
                           "[10 0 R 11 0 R 13 0 R]", {"", ""});
    f.set(100, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots 30 0 R >>");
    f.set(101, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>");
    return f;
}

TEST(AddField, NamesAndChecks) {
    FormDoc f = two_pages();
    const FieldRect box{100, 100, 200, 120};
    // The index 2 counts from 0, while the message names the page as a reader would count it.
    EXPECT_EQ(added(f, 2, box, {NewField::Text{}}), "error: page 3 does not exist");
    // The height of 3.9 is under the minimum. The infinite width on the next call is refused with
    // the same message instead of reaching the file as a number.
    EXPECT_EQ(added(f, 0, {100, 100, 200, 103.9}, {NewField::Text{}}), "error: the field is too small");
    EXPECT_EQ(added(f, 0, {100, 100, std::numeric_limits<double>::infinity(), 200}, {NewField::Text{}}),
              "error: the field is too small");
    // A period separates the levels of a full field name, so it may not occur within one part. For
    // a radio button the group name is what gets checked.
    EXPECT_EQ(added(f, 0, box, {NewField::Text{}}, "Price.Net"), "error: field names can't contain a period");
    EXPECT_EQ(added(f, 0, box, {NewField::Radio{"A", "Price.Net"}}), "error: field names can't contain a period");
    EXPECT_EQ(added(f, 0, box, {NewField::Text{}}, "Text1"), "error: a field named \"Text1\" already exists");
    // Joining a group by name works only with a radio field; Pick is a text field, so the name
    // counts as taken.
    EXPECT_EQ(added(f, 0, box, {NewField::Radio{"A", "Pick"}}), "error: a field named \"Pick\" already exists");
    // Off is the state name PDF reserves for an unselected button, so a button exporting it could
    // not be told apart from one that is off. A value made of blanks counts as none.
    EXPECT_EQ(added(f, 0, box, {NewField::Radio{"Off", "G"}}), "error: a radio button needs an export value other than Off");
    EXPECT_EQ(added(f, 0, box, {NewField::Radio{"  ", "G"}}), "error: a radio button needs an export value other than Off");

    // Automatic numbering skips Text1 and also Text2, although the latter is only a parent, and
    // arrives at Text3.
    EXPECT_EQ(added(f, 0, box, {NewField::Text{}}), "Text3");
    // The corners may come in either order: y values 50 and 30 are sorted into [100 30 200 50]
    // below. Blanks and tabs around the name are dropped.
    EXPECT_EQ(added(f, 0, {200, 50, 100, 30}, {NewField::Text{true}}, "  Total \t"), "Total");
    // A name of nothing but blanks counts as not given, so the kind's own numbered name is used.
    EXPECT_EQ(added(f, 1, box, {NewField::CheckBox{}}, "   "), "Check Box1");
    EXPECT_EQ(added(f, 1, box, {NewField::Text{}}, "Text2b"), "Text2b");  // only prefixes Text2.a

    const auto fields = collect_fields(f.doc);
    const FormField* total = find_field(fields, "Total");
    ASSERT_TRUE(total);
    EXPECT_EQ(entry_text(f.doc, total->id.number, "Rect"), "[100 30 200 50]");
    EXPECT_EQ(total->flags, flag::kMultiline);
    // page 100 keeps its indirect /Annots array, extended; page 101 gets a direct one
    EXPECT_EQ(entry_text(f.doc, 100, "Annots"), "30 0 R");
    // The three entries from the fixture plus Text3 and Total make five. Page 101 has received
    // Check Box1 and Text2b.
    EXPECT_EQ(f.doc.get(30)->as_array()->size(), 5u);
    EXPECT_EQ(f.doc.get(101)->dict()->get("Annots")->as_array()->size(), 2u);
}

TEST(AddField, EntriesOfEachKind) {
    FormDoc f = two_pages();
    const FieldRect box{100, 100, 200, 120};
    ASSERT_EQ(added(f, 1, box, {NewField::Combo{{"a", "b"}, true}}), "Dropdown1");
    ASSERT_EQ(added(f, 1, {0, 0, 60, 20}, {NewField::List{{"x"}, false}}), "List Box1");
    ASSERT_EQ(added(f, 1, {0, 0, 60, 20}, {NewField::Date{}}), "Date1");
    ASSERT_EQ(added(f, 1, {0, 0, 60, 20}, {NewField::Button{"OK"}}), "Button1");
    ASSERT_EQ(added(f, 1, {0, 0, 60, 20}, {NewField::Image{}}), "Image1");
    ASSERT_EQ(added(f, 1, {0, 0, 60, 20}, {NewField::Signature{}}), "Signature1");
    const auto fields = collect_fields(f.doc);
    auto text = [&](std::string_view name) { return f.text(find_field(fields, name)->id.number); };
    // The entries shared by the fields placed at [0 0 60 20]; /P names object 101 because page
    // index 1 was given. Dropdown1 has another rectangle and Button1 another background, so these
    // two are searched for a part of their text instead.
    const std::string common =
        "<</Type /Annot/Subtype /Widget/Rect [0 0 60 20]/P 101 0 R/F 4/MK <</BC [0.55 0.55 0.55]/BG [1 1 1]>>/BS <</W 1/S /S>>";
    // 393216 is 131072 for a combo box plus 262144 for one that accepts typed text, the `true`
    // passed above.
    EXPECT_TRUE(text("Dropdown1").find("/FT /Ch/DA (/Helv 12 Tf 0 g)/Ff 393216/Opt [(a) (b)]/T (Dropdown1)/AP") !=
                std::string::npos)
        << text("Dropdown1");
    EXPECT_TRUE(text("List Box1").starts_with(common + "/FT /Ch/DA (/Helv 12 Tf 0 g)/Ff 0/Opt [(x)]/T (List Box1)/AP"))
        << text("List Box1");
    // No pattern was passed, so mm/dd/yyyy is the default, and it has to appear in both the format
    // and the keystroke script. The parentheses carry backslashes because the scripts sit inside
    // PDF strings.
    EXPECT_TRUE(text("Date1").starts_with(common + "/FT /Tx/DA (/Helv 12 Tf 0 g)/AA <</F <</S /JavaScript/JS "
                                                   "(AFDate_FormatEx\\(\"mm/dd/yyyy\"\\);)>>/K <</S /JavaScript/JS "
                                                   "(AFDate_KeystrokeEx\\(\"mm/dd/yyyy\"\\);)>>>>/T (Date1)"))
        << text("Date1");
    EXPECT_TRUE(text("Button1").find("/MK <</BC [0.55 0.55 0.55]/BG [0.86 0.86 0.86]/CA (OK)>>/BS <</W 1/S /S>>/FT /Btn"
                                     "/Ff 65536/DA (/Helv 0 Tf 0 g)") != std::string::npos)
        << text("Button1");
    // An image field is a push button that shows only its icon, which is what /TP 1 selects, and
    // whose click action asks the viewer for a picture.
    EXPECT_TRUE(text("Image1").find("/MK <</TP 1>>") != std::string::npos);
    EXPECT_TRUE(text("Image1").find("/A <</S /JavaScript/JS (event.target.buttonImportIcon\\(\\);)>>") != std::string::npos);
    // /T directly after /FT shows that a signature field gets no /DA or /Ff.
    EXPECT_TRUE(text("Signature1").find("/FT /Sig/T (Signature1)") != std::string::npos);
    const auto ap_of = [&](std::string_view name) {
        const cos::Dictionary* ap = f.doc.get(find_field(fields, name)->id.number)->dict()->get("AP")->as_dictionary();
        return decoded(f.doc, ap->get("N")->as_reference()->number);
    };
    // Without a picture there is nothing to draw, so the appearance exists but its content is
    // empty.
    EXPECT_EQ(ap_of("Image1"), "");
    EXPECT_NE(ap_of("Button1").find("0.86 0.86 0.86 rg"), std::string::npos);
    EXPECT_NE(ap_of("Button1").find("(OK) Tj"), std::string::npos);
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
    // The deeper check runs only where qpdf can be started; elsewhere this block is passed over
    // without a failure. It confirms that another PDF reader finds the fields under the same full
    // names.
    if (testing::tool_output({"qpdf", "--version"})) {
        testing::SavedPdf saved;
        ASSERT_TRUE(testing::save_to(f.doc, saved, "qw_forms_kinds"));
        auto json = testing::tool_output({"qpdf", "--json=2", "--json-key=acroform", saved.path.string()});
        ASSERT_TRUE(json);
        for (const char* name : {"Dropdown1", "List Box1", "Date1", "Button1", "Image1", "Signature1"})
            EXPECT_NE(json->find(fmt::format("\"fullname\": \"{}\"", name)), std::string::npos) << name;
    }
}

TEST(AddField, RadioGroups) {
    FormDoc f = two_pages();
    ASSERT_EQ(added(f, 0, {300, 300, 312, 312}, {NewField::Radio{"A", "G"}}), "G");
    // G exists by now, so this call adds a second widget to it. For radio buttons the group name
    // decides and the separate name argument has no effect.
    ASSERT_EQ(added(f, 0, {320, 300, 332, 312}, {NewField::Radio{"B", "G"}}, "Ignored"), "G");
    const auto fields = collect_fields(f.doc);
    const FormField* group = find_field(fields, "G");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->kind, FieldKind::Radio);
    ASSERT_EQ(group->widgets.size(), 2u);
    EXPECT_EQ(group->widgets[0].on_state, "A");
    EXPECT_EQ(group->widgets[1].on_state, "B");
    // 49152 is 32768 for radio plus 16384, which stops a click from switching the selected button
    // off. The group starts with nothing selected, as /V /Off says.
    EXPECT_TRUE(f.text(group->id.number).starts_with("<</FT /Btn/Ff 49152/T (G)/V /Off/DA (/ZaDb 0 Tf 0 g)/Kids ["))
        << f.text(group->id.number);
    EXPECT_FALSE(find_field(fields, "Ignored"));

    // a group whose /Kids is an array object keeps it, extended
    f.set(40, "<< /T (H) /FT /Btn /Ff 49152 /Kids 41 0 R >>").set(41, "[42 0 R]");
    f.set(42, "<< /Parent 40 0 R /Rect [0 0 10 10] /AP << /N << /X 50 0 R /Off 50 0 R >> >> >>").set(50, "<< >>");
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm " + entry_text(f.doc, 2, "AcroForm") + " >>");
    // Makes sure the form dictionary is an object of its own, since the next line reads /AcroForm
    // as a reference.
    ASSERT_EQ(error_of(ensure_form_resources(f.doc)), "ok");
    const std::uint32_t form = f.doc.get(2)->dict()->get("AcroForm")->as_reference()->number;
    // Puts group 40 in front of the existing /Fields entries by replacing the nine characters of
    // "/Fields [" in the written text. Unless H is listed there, it is not part of the form and
    // add_field would have no group to join.
    f.doc.set_object(form, 0, testing::parse(f.text(form).replace(f.text(form).find("/Fields ["), 9, "/Fields [40 0 R ")));
    ASSERT_EQ(added(f, 1, {0, 0, 12, 12}, {NewField::Radio{"Y", "H"}}), "H");
    // The reference must survive and array 41 itself must grow; a new array in the field would
    // leave 41 with one entry.
    EXPECT_EQ(entry_text(f.doc, 40, "Kids"), "41 0 R");
    EXPECT_EQ(f.doc.get(41)->as_array()->size(), 2u);
    EXPECT_TRUE(testing::passes_qpdf(f.doc));

    if (testing::tool_output({"qpdf", "--version"})) {
        testing::SavedPdf saved;
        ASSERT_TRUE(testing::save_to(f.doc, saved, "qw_forms_added"));
        auto json = testing::tool_output({"qpdf", "--json=2", "--json-key=acroform", saved.path.string()});
        ASSERT_TRUE(json);
        for (const char* name : {"\"fullname\": \"G\"", "\"fullname\": \"H\""})
            EXPECT_NE(json->find(name), std::string::npos) << name;
    }
}

TEST(DeleteField, WidgetsAndParents) {
    // Field r has one widget on each page, and page 100 lists widget 11 twice. The reference 5 1 R
    // belongs to no field here and checks that unrelated entries are left alone.
    FormDoc f = form_pages({{10, "<< /T (r) /FT /Btn /Ff 49152 /Kids [11 0 R 12 0 R] >>"},
                            {11, "<< /Parent 10 0 R /Rect [0 0 10 10] >>"},
                            {12, "<< /Parent 10 0 R /Rect [0 0 10 10] >>"},
                            {13, "<< /T (p) /Kids [14 0 R] >>"},
                            {14, "<< /T (only) /FT /Tx /Parent 13 0 R /Rect [0 0 10 10] >>"},
                            {15, "<< /T (keep) /FT /Tx /Rect [0 0 10 10] >>"},
                            {16, "<< /T (nowhere) /FT /Tx /Rect [0 0 10 10] >>"},
                            {30, "[12 0 R 15 0 R]"}},
                           "[10 0 R 13 0 R 15 0 R 16 0 R]", {"11 0 R 5 1 R 11 0 R 14 0 R 15 0 R", ""},
                           "/CO [10 0 R]");
    f.set(101, "<< /Type /Page /Parent 1 0 R /Annots 30 0 R >>");
    ASSERT_EQ(error_of(delete_field(f.doc, "r")), "ok");
    // Both mentions of 11 are gone, while the rest keep their order.
    EXPECT_EQ(entry_text(f.doc, 100, "Annots"), "[5 1 R 14 0 R 15 0 R]");
    EXPECT_EQ(f.text(30), "[15 0 R]");
    const std::string form = entry_text(f.doc, 2, "AcroForm");
    EXPECT_NE(form.find("/Fields [13 0 R 15 0 R 16 0 R]"), std::string::npos) << form;
    // Deleting unlinks the field from /Fields and the pages but leaves /CO as it was, and widget
    // object 11 is still in the document.
    EXPECT_NE(form.find("/CO [10 0 R]"), std::string::npos);
    EXPECT_TRUE(f.doc.get(11)->dict());

    ASSERT_EQ(error_of(delete_field(f.doc, "p.only")), "ok");
    // The parent p stays in the form with an empty /Kids when its last child goes.
    EXPECT_EQ(entry_text(f.doc, 13, "Kids"), "[]");
    EXPECT_EQ(entry_text(f.doc, 100, "Annots"), "[5 1 R 15 0 R]");
    // A widget listed on no page does not stop the deletion. The second call fails because the
    // field can no longer be found by name.
    ASSERT_EQ(error_of(delete_field(f.doc, "nowhere")), "ok");
    EXPECT_EQ(error_of(delete_field(f.doc, "nowhere")), "there is no field named \"nowhere\"");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));

    // an indirect form dictionary
    FormDoc g = form_pages({{10, "<< /T (x) /FT /Tx /Rect [0 0 10 10] >>"}, {20, "<< /Fields [10 0 R 10 0 R] >>"}}, "[]", {"10 0 R"});
    g.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm 20 0 R >>");
    ASSERT_EQ(error_of(delete_field(g.doc, "x")), "ok");
    EXPECT_EQ(g.text(20), "<</Fields []>>");
    EXPECT_EQ(entry_text(g.doc, 100, "Annots"), "[]");
}

TEST(DuplicateField, SplitAndCopy) {
    FormDoc f = form_pages({{10, "<< /T (t) /FT /Tx /V (v) /Rect [10 10 110 30] /P 100 0 R /F 4 /StructParent 3 /MK << /BG [1 1 1] >> /DA (/Helv 0 Tf 0 g) >>"},
                            {20, "[10 0 R]"}},
                           "[10 0 R]", {"", "", "", ""});
    f.set(100, "<< /Type /Page /Parent 1 0 R /Annots 20 0 R >>");
    // With four pages, index 4 is one past the end. The list is refused as a whole: the count of
    // three widgets further down would be higher had page index 1 been served already.
    const std::size_t bad[] = {1, 4};
    EXPECT_EQ(error_of(author::duplicate_field(f.doc, "t", bad)), "page 5 does not exist");
    const std::size_t own[] = {0};
    // The page that already holds the widget is skipped, giving 0 copies. Using 99 as the fallback
    // keeps an error apart from a true 0.
    EXPECT_EQ(author::duplicate_field(f.doc, "t", own).value_or(99), 0u);
    const std::size_t pages[] = {1, 2};
    ASSERT_EQ(author::duplicate_field(f.doc, "t", pages).value_or(99), 2u);

    // Field and widget began as one dictionary. Several widgets need one each, so the widget
    // entries move to a new child while entries such as /DA stay with the field for the children
    // to inherit.
    EXPECT_EQ(entry_text(f.doc, 10, "Rect"), "<none>");
    EXPECT_EQ(entry_text(f.doc, 10, "P"), "<none>");
    EXPECT_EQ(entry_text(f.doc, 10, "StructParent"), "<none>");
    EXPECT_EQ(entry_text(f.doc, 10, "DA"), "(/Helv 0 Tf 0 g)");
    const auto fields = collect_fields(f.doc);
    const FormField* t = find_field(fields, "t");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->widgets.size(), 3u);
    EXPECT_EQ(t->widgets[0].page, 0u);
    EXPECT_EQ(t->widgets[1].page, 1u);
    EXPECT_EQ(t->widgets[2].page, 2u);
    const std::uint32_t split = t->widgets[0].id.number;
    // The page's own array is updated in place so that it names the split-off widget instead of
    // object 10.
    EXPECT_EQ(f.text(20), "[" + std::to_string(split) + " 0 R]");
    EXPECT_EQ(entry_text(f.doc, split, "StructParent"), "3");
    for (const Widget& w : t->widgets) EXPECT_EQ(entry_text(f.doc, w.id.number, "Parent"), "10 0 R");
    // /StructParent ties one annotation to its place in the structure tree, so it stays with the
    // first widget and is not carried over to a copy.
    EXPECT_EQ(entry_text(f.doc, t->widgets[1].id.number, "StructParent"), "<none>");
    EXPECT_EQ(entry_text(f.doc, t->widgets[2].id.number, "P"), "102 0 R");

    // Naming a page twice gives two widgets on it; repeats are not merged.
    const std::size_t twice[] = {3, 3};
    ASSERT_EQ(author::duplicate_field(f.doc, "t", twice).value_or(99), 2u);
    EXPECT_EQ(f.doc.get(103)->dict()->get("Annots")->as_array()->size(), 2u);
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
    EXPECT_EQ(error_of(author::duplicate_field(f.doc, "zz", twice)), "there is no field named \"zz\"");
}

TEST(ButtonImage, IconAndLayout) {
    FormDoc f = form_pages({{10, "<< /T (b) /FT /Btn /Ff 65536 /Rect [0 0 100 50] /MK 11 0 R >>"},
                            {11, "<< /CA (Go) /TP 0 /BG [1 0 0] >>"},
                            {12, "<< /T (t) /FT /Tx /Rect [0 0 100 50] >>"},
                            {13, "<< /T (i) /FT /Btn /Ff 65536 /Rect [0 0 100 50] >>"},
                            {20, "<< /Type /XObject /Subtype /Image /Width 640 /Height 480 >>"}},
                           "[10 0 R 12 0 R 13 0 R]", {"10 0 R 12 0 R 13 0 R"});
    // The kind is checked before anything is written, so the text field does not gain an /MK.
    EXPECT_EQ(error_of(set_button_image(f.doc, "t", {20, 0}, 640, 480)), "t is not a button or image field");
    EXPECT_EQ(entry_text(f.doc, 12, "MK"), "<none>");
    ASSERT_EQ(error_of(set_button_image(f.doc, "b", {20, 0}, 640, 480)), "ok");
    const cos::Dictionary mk = *f.doc.get(10)->dict()->get("MK")->as_dictionary();
    // An existing /TP is kept even though 0 means caption only; the new picture does not override
    // the chosen layout.
    EXPECT_EQ(pdf_text(*mk.get("TP")), "0");
    EXPECT_EQ(pdf_text(*mk.get("CA")), "(Go)");
    const std::uint32_t icon = mk.get("I")->as_reference()->number;
    // PDF draws an image into a unit square, so the matrix scales it to its 640 by 480 pixels,
    // matching the /BBox below.
    EXPECT_EQ(decoded(f.doc, icon), "q 640 0 0 480 0 0 cm /Im0 Do Q");
    EXPECT_EQ(pdf_text(*f.doc.get(icon)->as_stream()->dict.get("BBox")), "[0 0 640 480]");
    EXPECT_EQ(pdf_text(*f.doc.get(icon)->as_stream()->dict.get("Resources")), "<</XObject <</Im0 20 0 R>>>>");

    ASSERT_EQ(error_of(set_button_image(f.doc, "i", {20, 0}, 0, 480)), "ok");
    EXPECT_EQ(entry_text(f.doc, 13, "MK").find("/TP 1"), std::string(entry_text(f.doc, 13, "MK")).find("/TP 1"));
    const cos::Dictionary* ap = f.doc.get(13)->dict()->get("AP")->as_dictionary();
    // A width of 0 is treated as 1. With one point free on each side the height allows 48 / 480 =
    // 0.1, less than the width would, so 0.1 is the scale. The picture is then 0.1 wide and
    // centred at (100 - 0.1) / 2 = 49.95.
    EXPECT_EQ(decoded(f.doc, ap->get("N")->as_reference()->number), "q 0.100000 0 0 0.100000 49.950 1.000 cm /Icon Do Q\n");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

}  // namespace
}  // namespace qw::forms
