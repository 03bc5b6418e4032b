/*
 * Checks that scripts and PDF action dictionaries are read into the expected ButtonAction and
 * FieldAction values. Scripts go straight to af::simple_action, while dictionaries are decoded
 * against a small document from button_doc, which gives their indirect references something to
 * resolve to. Each test walks a table of inputs and expected results and prints the input when a
 * row fails. In the dictionary tables an empty optional means that no action is decoded.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/actions.hpp"

namespace qw::forms {
namespace {

using testing::FormDoc;
using testing::parse;

struct ScriptCase {
    const char* script;
    // Not optional, because a script that matches no simple action is still expected back as
    // JavaScript, with outer blanks trimmed: "  custom();  " becomes "custom();".
    ButtonAction action;
};

TEST(SimpleActions, Recognisers) {
    using B = ButtonAction;
    // Near misses matter as much as matches. Setting pageNum to 0 is FirstPage, but setting it to
    // 1 stays a script. In the row with resetForm(x), the argument is not a literal, and the
    // readable call after it must not be picked out on its own, since that would lose half of the
    // script.
    const ScriptCase cases[] = {
        {"this.print({bUI:true})", B{B::Named{"Print"}}},
        {"print()", B{B::Named{"Print"}}},
        {"var a = 1; this.print();", B{B::Named{"Print"}}},
        {"this.resetForm([\"A\",\"B\"])", B{B::ResetForm{{"A", "B"}, false}}},
        {"resetForm()", B{B::ResetForm{{}, false}}},
        {"this.resetForm(true)", B{B::ResetForm{{}, false}}},
        {"this.resetForm('A')", B{B::ResetForm{{"A"}, false}}},
        {"this.resetForm(x); resetForm(['C'])", B{B::JavaScript{"this.resetForm(x); resetForm(['C'])"}}},
        {"app.alert(5)", B{B::Alert{"5"}}},
        {"app.alert('Hello')", B{B::Alert{"Hello"}}},
        {"app.alert(msg)", B{B::JavaScript{"app.alert(msg)"}}},
        {"app.launchURL('https://example.org', true)", B{B::Uri{"https://example.org"}}},
        {" this.pageNum ++ ; ", B{B::Named{"NextPage"}}},
        {"pageNum--;;", B{B::Named{"PrevPage"}}},
        {"this.pageNum = 0", B{B::Named{"FirstPage"}}},
        {"this.pageNum=1", B{B::JavaScript{"this.pageNum=1"}}},
        {"event.target.buttonImportIcon();", B{B::ImportIcon{}}},
        {"  custom();  ", B{B::JavaScript{"custom();"}}},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(af::simple_action(c.script), c.action) << c.script;
}

// Pages 3 and 4 under pages node 1; a push button 10 with widgets 11 and 12.
FormDoc button_doc(std::string_view field, std::string_view widget2 = "<< /Rect [0 0 1 1] >>") {
    FormDoc f;
    f.set(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>").set(3, "<< /Type /Page >>").set(4, "<< /Type /Page >>");
    // Object 10 is the field and 11 and 12 its widgets; the second widget can be replaced so that
    // a test can place an action there.
    f.set(10, field).set(11, "<< /Rect [0 0 1 1] >>").set(12, widget2);
    // Targets for references inside the actions: 20 supplies the field name Part and 21 a boolean
    // for /H. Object 7 is left undefined, which makes it a destination that cannot be found.
    f.set(20, "<< /T (Part) >>").set(21, "true");
    return f;
}

// The widget ids are passed separately because the field dictionaries used here have no /Kids that
// would lead to them.
std::optional<ButtonAction> button(FormDoc& f) {
    std::vector<cos::ObjectId> widgets{{11, 0}, {12, 0}};
    return decode_button_action(f.doc, *f.doc.get(10)->dict(), widgets);
}

struct ButtonCase {
    const char* field;
    std::optional<ButtonAction> action;
};

TEST(ButtonActions, Decode) {
    using B = ButtonAction;
    // Page 4 is the second of /Kids, hence the zero-based GoTo 1. For ResetForm the lowest bit of
    // /Flags decides: 3 (binary 11) gives true and 2 (binary 10) gives false; 1.0 is taken as 1,
    // but 1.5 sets nothing. /A takes precedence over /AA when both are there, and /S has to be a
    // name, so the string (Named) decodes to nothing.
    const ButtonCase cases[] = {
        {"<< /A << /S /GoTo /D [4 0 R /Fit] >> >>", B{B::GoTo{1}}},
        {"<< /A << /S /GoTo /D (named) >> >>", std::nullopt},
        {"<< /A << /S /GoTo /D [7 0 R /Fit] >> >>", std::nullopt},
        {"<< /AA << /U << /S /Named /N /NextPage >> >> >>", B{B::Named{"NextPage"}}},
        {"<< /A << /S /Named /N /Print >> /AA << /U << /S /Named /N /NextPage >> >> >>", B{B::Named{"Print"}}},
        {"<< /A << /S /ResetForm /Flags 1 /Fields [20 0 R (B)] >> >>", B{B::ResetForm{{"Part", "B"}, true}}},
        {"<< /A << /S /ResetForm /Flags 1.0 >> >>", B{B::ResetForm{{}, true}}},
        {"<< /A << /S /ResetForm /Flags 3 >> >>", B{B::ResetForm{{}, true}}},
        {"<< /A << /S /ResetForm /Flags 2 >> >>", B{B::ResetForm{{}, false}}},
        {"<< /A << /S /ResetForm /Flags 1.5 >> >>", B{B::ResetForm{{}, false}}},
        {"<< /A << /S /URI /URI /name >> >>", B{B::Uri{"name"}}},
        {"<< /A << /S /URI >> >>", std::nullopt},
        {"<< /A << /S /JavaScript /JS (this.print\\(\\)) >> >>", B{B::Named{"Print"}}},
        {"<< /A << /S /JavaScript /JS (go\\(\\)) /Next << /S /Named /N /Print >> >> >>", B{B::JavaScript{"go()"}}},
        {"<< /A << /S /SubmitForm /F << /FS /URL /F (https://x.test/s) >> >> >>", B{B::Submit{"https://x.test/s"}}},
        {"<< /A << /S /SubmitForm /F (https://y.test) >> >>", B{B::Submit{"https://y.test"}}},
        {"<< /A << /S /SubmitForm >> >>", B{B::Submit{""}}},
        {"<< /A << /S /Launch /F (calc.exe) >> >>", std::nullopt},
        {"<< /A << /S (Named) /N /Print >> >>", std::nullopt},
        {"<< /A << /N /Print >> >>", std::nullopt},
    };
    for (const ButtonCase& c : cases) {
        FormDoc f = button_doc(c.field);
        EXPECT_EQ(button(f), c.action) << c.field;
    }
    // Neither the field nor its first widget has an action, so the result can come only from the
    // second widget.
    FormDoc f = button_doc("<< /T (b) >>", "<< /A << /S /Named /N /FirstPage >> >>");
    EXPECT_EQ(button(f), (B{B::Named{"FirstPage"}}));
}

struct TriggerCase {
    const char* action;
    std::optional<FieldAction> decoded;
};

TEST(FieldActions, Decode) {
    using A = FieldAction;
    // The same dictionary can decode differently here than for a button. /Fields [20 0 R (B)]
    // keeps just "B", where the button also resolves the reference to "Part"; a /URI given as a
    // name yields empty text instead of "name"; and Launch is kept as Other with its type, where
    // the button gives nothing. A missing /H means hide.
    const TriggerCase cases[] = {
        {"<< /S /GoTo /D (named) >>", std::nullopt},
        {"<< /S /GoTo /D [3 0 R] >>", A{A::GoTo{0}}},
        {"<< /S /Hide /T (A) >>", A{A::HideShow{{"A"}, true}}},
        {"<< /S /Hide /T [(A) 20 0 R (B)] /H false >>", A{A::HideShow{{"A", "B"}, false}}},
        {"<< /S /Hide /H 21 0 R >>", A{A::HideShow{{}, true}}},
        {"<< /S /ResetForm /Fields [20 0 R (B)] /Flags 1 >>", A{A::ResetForm{{"B"}}}},
        {"<< /S /URI /URI /name >>", A{A::Uri{""}}},
        {"<< /S /URI /URI (https://z.test) >>", A{A::Uri{"https://z.test"}}},
        {"<< /S /Named >>", A{A::Named{""}}},
        {"<< /S /JavaScript >>", A{A::JavaScript{""}}},
        {"<< /S /SubmitForm /F << /F (https://x.test) >> >>", A{A::Submit{"https://x.test"}}},
        {"<< /S /SubmitForm /F /name >>", A{A::Submit{""}}},
        {"<< /S /Launch /F (calc.exe) >>", A{A::Other{"Launch"}}},
        {"<< /S (Launch) >>", std::nullopt},
        {"<< /Type /Action >>", std::nullopt},
        {"5", std::nullopt},
    };
    for (const TriggerCase& c : cases) {
        // The field itself plays no part here; the document is needed for its pages and for
        // objects 20 and 21.
        FormDoc f = button_doc("<< >>");
        EXPECT_EQ(decode_field_action(f.doc, parse(c.action)), c.decoded) << c.action;
    }
}

}  // namespace
}  // namespace qw::forms
