/*
 * Applies FieldProperties to fields of a sample form through set_field_properties and checks the
 * entries it writes. A member left unset leaves that property alone, so a test sets just what it
 * wants changed. For removable properties the outer optional says that there is a change and an
 * empty inner one says to remove. Refused changes are compared by their message, successful ones
 * by the full name returned, which a rename alters.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/properties.hpp"

namespace qw::forms {
namespace {

using testing::entry_text;
using testing::FormDoc;
using testing::form_pages;
using testing::pdf_text;

// Folds the result into one string, the field's full name or "error: " and the message, so a
// single comparison covers success and failure.
std::string changed(FormDoc& f, std::string_view name, const FieldProperties& p) {
    auto r = set_field_properties(f.doc, name, p);
    return r ? *r : "error: " + to_string(r.error());
}

// 13 starts out locked, since its /F 132 is 128 + 4, and its /Ff 12288 is 4096 + 8192, multiline
// and password. The /MK of 14 is an object of its own. 17 keeps field and widget apart, with /DA
// on the widget 18. The tests below rely on these details.
FormDoc sample() {
    return form_pages({{10, "<< /T (Address) /Kids [11 0 R 12 0 R] >>"},
                       {11, "<< /T (Street) /FT /Tx /Parent 10 0 R /Rect [0 0 100 20] /DA (/Foo 9 Tf 1 0 0 rg) >>"},
                       {12, "<< /T (Road) /FT /Tx /Parent 10 0 R /Rect [0 30 100 50] >>"},
                       {13, "<< /T (Total) /FT /Tx /Rect [0 60 100 80] /F 132 /MaxLen 5 /Ff 12288 >>"},
                       {14, "<< /T (c) /FT /Btn /Rect [0 90 12 102] /MK 15 0 R >>"},
                       {15, "<< /CA (4) /TP 1 /I 40 0 R >>"},
                       {16, "<< /T (l) /FT /Ch /Opt [(b) (A) [(x) (c)]] /Rect [0 110 100 150] >>"},
                       {17, "<< /T (n) /FT /Tx /Kids [18 0 R] >>"},
                       {18, "<< /Parent 17 0 R /Rect [0 160 100 180] /DA (/Helv 0 Tf 0 g) >>"},
                       {40, "<< >>"}},
                      "[10 0 R 13 0 R 14 0 R 16 0 R 17 0 R]", {"11 0 R 12 0 R 13 0 R 14 0 R 16 0 R 18 0 R"},
                      "/DA (/Helv 0 Tf 0 g)");
}

TEST(FieldProperties, LockGuard) {
    FormDoc f = sample();
    FieldProperties lock;
    lock.locked = true;
    // Locking a field that is already locked is no change to guard against, so it passes.
    EXPECT_EQ(changed(f, "Total", lock), "Total");
    FieldProperties tip;
    tip.tooltip = "help";
    EXPECT_EQ(changed(f, "Total", tip), "error: Total is locked: unlock it first");
    // Unlocking in the same change lifts the guard for the other properties. Of 132 just the bit
    // 128 is cleared, which leaves 4.
    tip.locked = false;
    EXPECT_EQ(changed(f, "Total", tip), "Total");
    EXPECT_EQ(entry_text(f.doc, 13, "F"), "4");
    EXPECT_EQ(entry_text(f.doc, 13, "TU"), "(help)");
    EXPECT_EQ(changed(f, "nope", tip), "error: there is no field named \"nope\"");
}

TEST(FieldProperties, Renames) {
    struct Case {
        std::string_view field;
        std::string name;
        std::string_view result;
    };
    // Spaces around the new name are trimmed before the checks, so " Lane " works and a name of
    // spaces is empty. A clash counts among siblings, and a field may keep its own name.
    const Case cases[] = {
        {"Address.Street", " Lane ", "Address.Lane"},
        {"Address.Street", "Road", "error: a field named \"Address.Road\" already exists"},
        {"Address.Street", "Total", "Address.Total"},  // a top-level Total is no sibling
        {"Address.Street", "Street", "Address.Street"},
        {"Address.Street", "Road.2", "error: field names can't be empty or contain a period"},
        {"Address.Street", "  ", "error: field names can't be empty or contain a period"},
        {"n", "Address", "Address"},
    };
    // Each case gets a fresh sample, because a rename that succeeds would change the names the
    // next case looks up.
    for (const Case& c : cases) {
        FormDoc f = sample();
        FieldProperties p;
        p.name = c.name;
        EXPECT_EQ(changed(f, c.field, p), c.result) << c.name;
    }
    FormDoc f = sample();
    FieldProperties p;
    p.name = "Lane";
    ASSERT_EQ(changed(f, "Address.Street", p), "Address.Lane");
    // /T holds the partial name; the Address part still comes from the parent.
    EXPECT_EQ(entry_text(f.doc, 11, "T"), "(Lane)");
}

// Each change breaks one rule and must come back with that rule's message.
TEST(FieldProperties, Checks) {
    struct Case {
        std::string_view field;
        FieldProperties p;
        std::string_view error;
    };
    FieldProperties comb;
    // Total is locked, so without this the lock message would come before the comb check.
    comb.locked = false;
    comb.flags = {{flag::kComb, true}};
    FieldProperties comb_removed = comb;
    // An engaged outer optional with an empty inner one takes the limit of 5 off Total in the same
    // change, and the comb is judged by the limit after that change.
    comb_removed.max_length = std::optional<std::uint64_t>{};
    FieldProperties align;
    align.alignment = 3;
    FieldProperties empty_options;
    empty_options.options = std::vector<std::string>{};
    FieldProperties style;
    style.check_style = appearance::CheckStyle::Star;
    FieldProperties widget;
    // Widgets are counted from zero here but from one in the message, so index 1 on a field with
    // one widget reads "widget 2".
    widget.rect = FieldProperties::WidgetRect{1, {0, 0, 50, 50}};
    FieldProperties small;
    // The width of 50 is fine; the height of 3 is what fails.
    small.rect = FieldProperties::WidgetRect{0, {0, 0, 50, 3}};
    FieldProperties scripts;
    scripts.validate = std::optional<af::RangeCheck>{af::RangeCheck{0, 1}};
    const Case cases[] = {
        {"Address.Street", comb, "a comb of characters needs a character limit"},
        {"Total", comb_removed, "a comb of characters needs a character limit"},
        {"Address.Road", align, "alignment is 0 (left), 1 (centre) or 2 (right)"},
        {"l", empty_options, "a list needs at least one option"},
        {"Address.Road", style, "only check boxes and radio buttons have a check style"},
        {"c", widget, "c has no widget 2"},
        {"c", small, "the field is too small"},
        {"c", scripts, "only text fields and drop-down lists have format, validate and calculate scripts"},
    };
    for (const Case& c : cases) {
        FormDoc f = sample();
        EXPECT_EQ(changed(f, c.field, c.p), "error: " + std::string(c.error)) << c.error;
    }
    // the comb clears Multiline and Password where a limit exists
    FormDoc f = sample();
    // Total keeps its limit of 5, so the comb is allowed, and 12288 gives way to the comb flag
    // alone.
    ASSERT_EQ(changed(f, "Total", comb), "Total");
    EXPECT_EQ(entry_text(f.doc, 13, "Ff"), std::to_string(flag::kComb));
}

TEST(FieldProperties, NotationThatWouldEndItsCommentIsRefused) {
    for (const std::string expression : {"A */ app.alert(1); /*", "A EVCALC B", "BVCALC"}) {
        FormDoc f = sample();
        FieldProperties p;
        p.calculate = std::optional<af::Calculation>{af::Calculation{af::Calculation::Notation{expression}}};
        EXPECT_EQ(changed(f, "Address.Road", p), "error: a calculation can't contain */, BVCALC or EVCALC") << expression;
        // A refused change leaves nothing behind: there is still no /AA.
        EXPECT_EQ(entry_text(f.doc, 12, "AA"), "<none>");
    }
}

TEST(FieldProperties, FieldDictionaryEntries) {
    FormDoc f = sample();
    FieldProperties p;
    // 0x80000 is 524288, the flag that keeps the options sorted, so they are written in order and
    // not as passed in.
    p.flags = {{0x80000, true}};
    p.options = std::vector<std::string>{"b", "A", "c"};
    p.alignment = 2;
    p.multiline = true;
    ASSERT_EQ(changed(f, "l", p), "l");
    EXPECT_EQ(entry_text(f.doc, 16, "Opt"), "[(A) (b) (c)]");
    EXPECT_EQ(entry_text(f.doc, 16, "Q"), "2");
    EXPECT_EQ(entry_text(f.doc, 16, "Ff"), "524288");  // multiline ignored on a list

    // sorting the current options keeps export/display pairs
    FieldProperties sort_only;
    // No options are passed, so the existing /Opt is sorted in place of a new list.
    sort_only.flags = {{0x80000, true}};
    FormDoc g = sample();
    ASSERT_EQ(changed(g, "l", sort_only), "l");
    EXPECT_EQ(entry_text(g.doc, 16, "Opt"), "[(A) (b) [(x) (c)]]");

    FieldProperties dv;
    dv.default_value = std::optional<std::string>{"Yes"};
    ASSERT_EQ(changed(f, "c", dv), "c");
    // The same default is written as a name for a check box and as a string for a text field.
    EXPECT_EQ(entry_text(f.doc, 14, "DV"), "/Yes");
    ASSERT_EQ(changed(f, "n", dv), "n");
    // /DV goes to the field object 17, not to its widget 18.
    EXPECT_EQ(entry_text(f.doc, 17, "DV"), "(Yes)");

    // a font size alone rewrites a foreign DA to Helv with the current colour
    FieldProperties size;
    size.font_size = 0;
    ASSERT_EQ(changed(f, "Address.Street", size), "Address.Street");
    EXPECT_EQ(entry_text(f.doc, 11, "DA"), "(/Helv 0 Tf 1 0 0 rg)");
    // a separate widget with a DA gets the same text
    FieldProperties courier;
    courier.font_size = 10;
    courier.appearance = FieldAppearance{.text_colour = {0, 0, 1}, .font = FieldFont::Courier};
    ASSERT_EQ(changed(f, "n", courier), "n");
    EXPECT_EQ(entry_text(f.doc, 17, "DA"), "(/Cour 10 Tf 0 0 1 rg)");
    // The widget's own /DA would otherwise hide the new one on the field.
    EXPECT_EQ(entry_text(f.doc, 18, "DA"), "(/Cour 10 Tf 0 0 1 rg)");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

TEST(FieldProperties, BordersKeepReferencedMk) {
    FormDoc f = sample();
    FieldProperties p;
    // Values out of range are clamped, not refused: 1.5 becomes 1, -1 becomes 0 and the width 20
    // becomes 12.
    p.appearance = FieldAppearance{.fill_colour = Rgb{1.5, 0.5, -1}, .border_width = 20, .border_style = BorderStyle::Dashed};
    ASSERT_EQ(changed(f, "c", p), "c");
    const std::string mk = entry_text(f.doc, 14, "MK");
    // /MK started as the separate object 15, and its /CA, /TP and /I have to survive when the fill
    // colour is added.
    EXPECT_EQ(mk, "<</CA (4)/TP 1/I 40 0 R/BG [1 0.5 0]>>");
    EXPECT_EQ(entry_text(f.doc, 14, "BS"), "<</W 12/S /D/D [3]>>");

    FieldProperties star;
    star.check_style = appearance::CheckStyle::Star;
    ASSERT_EQ(changed(f, "c", star), "c");
    // A new check style replaces the /CA character alone; the fill colour from the first change
    // stays.
    EXPECT_EQ(entry_text(f.doc, 14, "MK"), "<</CA (H)/TP 1/I 40 0 R/BG [1 0.5 0]>>");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

TEST(FieldProperties, ScriptsAndCalculationOrder) {
    FormDoc f = sample();
    f.set(19, "<< /T (Sum) /FT /Tx /Rect [200 0 300 20] >>");
    f.set(20, "<< /T (A) /FT /Tx /V (2) /Rect [200 30 300 50] >>");
    // Replacing the catalog narrows the form to 19, 20 and 13, with 19 first in the calculation
    // order so that a move to the end shows.
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [19 0 R 20 0 R 13 0 R] /CO [19 0 R 13 0 R] >> >>");
    FieldProperties p;
    p.format = std::optional<af::NativeFormat>{af::NativeFormat{af::NativeFormat::Number{2, 0, 0, "$", true}}};
    p.validate = std::optional<af::RangeCheck>{af::RangeCheck{5, std::nullopt}};
    p.calculate = std::optional<af::Calculation>{af::Calculation{af::Calculation::Notation{"A * 2"}}};
    ASSERT_EQ(changed(f, "Sum", p), "Sum");
    const FormField* sum = nullptr;
    // find_field gives a pointer, so the collected fields stay in a local while sum is used.
    const auto fields = collect_fields(f.doc);
    sum = find_field(fields, "Sum");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->scripts.format, *p.format);
    EXPECT_EQ(sum->scripts.validate, *p.validate);
    EXPECT_EQ(sum->scripts.calculate, *p.calculate);
    // A is 2, so A * 2 gives 4. The stored value is the bare number, without the $ or the two
    // decimals of the format.
    EXPECT_EQ(sum->value, std::vector<std::string>{"4"});  // recalculated
    // The catalog above was written with a direct /AcroForm. After the change the entry is a
    // reference, so the object number has to be read from it.
    const std::uint32_t form = f.doc.get(2)->dict()->get("AcroForm")->as_reference()->number;
    EXPECT_EQ(entry_text(f.doc, form, "CO"), "[13 0 R 19 0 R]");

    // All three are present but empty, which removes the scripts. /AA then has nothing left and
    // goes too, and 19 leaves /CO.
    FieldProperties none;
    none.format = std::optional<af::NativeFormat>{};
    none.validate = std::optional<af::RangeCheck>{};
    none.calculate = std::optional<af::Calculation>{};
    ASSERT_EQ(changed(f, "Sum", none), "Sum");
    EXPECT_EQ(entry_text(f.doc, 19, "AA"), "<none>");
    EXPECT_EQ(entry_text(f.doc, form, "CO"), "[13 0 R]");

    FieldProperties mask;
    mask.format = std::optional<af::NativeFormat>{af::NativeFormat{af::NativeFormat::Mask{"99-é"}}};
    ASSERT_EQ(changed(f, "Sum", mask), "Sum");
    // A mask is stored without a format script and read back from the keystroke call, with the é
    // intact.
    EXPECT_EQ(entry_text(f.doc, 19, "AA").find("/F "), std::string::npos);
    EXPECT_EQ(find_field(collect_fields(f.doc), "Sum")->scripts.format, *mask.format);

    FieldProperties actions;
    actions.actions = std::vector<TriggerAction>{{Trigger::OnFocus, {FieldAction::JavaScript{"f()"}}}};
    ASSERT_EQ(changed(f, "Sum", actions), "Sum");
    // An error would turn into an empty list here and fail the comparison.
    EXPECT_EQ(field_actions(f.doc, "Sum").value_or(std::vector<TriggerAction>{}), *actions.actions);
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

TEST(FieldProperties, MoveAWidget) {
    FormDoc f = sample();
    FieldProperties p;
    // The corners come in mixed order. They are stored as lower left and upper right, so x 300,
    // 200 becomes 200, 300 and y 300, 250 becomes 250, 300.
    p.rect = FieldProperties::WidgetRect{0, {300, 300, 200, 250}};
    ASSERT_EQ(changed(f, "c", p), "c");
    EXPECT_EQ(entry_text(f.doc, 14, "Rect"), "[200 250 300 300]");
}

}  // namespace
}  // namespace qw::forms
