/*
 * Checks what filling, resetting and recalculating form fields does to a PDF document, both by the
 * entries left in its objects and by the exact words of refusals. A test writes its fields as PDF
 * source, form() wraps them in a one-page document, a fill runs through fill_field or a
 * FieldFiller, and entry() reads single keys back as text. ScriptedHook stands in for a script
 * engine where the test needs to steer or watch scripts; elsewhere NoScripts is passed, and the AF
 * functions used here still take effect. Many tests fill one document repeatedly, so the order of
 * their statements matters. The last test saves a real form and has external tools read it back.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/dictionary.hpp"
#include "quirewell/forms/fill.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::forms {
namespace {

using testing::FormDoc;
using testing::parse;
using testing::pdf_text;

// Records every call and answers from a queue (or accepts unchanged when the queue is empty).
struct ScriptedHook final : ScriptHook {
    // Holds copies of the script and value, because run() receives views that need not outlive the
    // call.
    struct Call {
        ScriptEvent event;
        std::string script;
        std::string field;
        std::string value;
    };
    std::vector<Call> calls;
    // Consumed from the front, one per call whatever the event, so a test must queue answers in
    // the order the events will run. An answer is the resulting value, changes to fields, an
    // optional message and whether the value is accepted.
    std::vector<ScriptResult> answers;

    ScriptResult run(ScriptEvent event, std::string_view script, const FormField& field, std::string_view value,
                     std::span<const FormField>) override {
        calls.push_back({event, std::string(script), field.name, std::string(value)});
        if (answers.empty()) return {std::string(value), {}, std::nullopt, true};
        ScriptResult r = answers.front();
        answers.erase(answers.begin());
        return r;
    }
};

// Fields given as "number body" pairs; all listed in /Fields and on page 3.
FormDoc form(std::vector<std::pair<std::uint32_t, std::string>> objects, std::string_view fields, std::string_view extra = "") {
    // Objects 1 to 3 are taken by the page tree, the catalog and the page, which is why the tests
    // number their fields from 10 up. A body given as 3 would be overwritten by the page set at
    // the end.
    FormDoc f;
    f.set(1, "<< /Type /Pages /Kids [3 0 R] >>");
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields " + std::string(fields) + " " + std::string(extra) + " >> >>");
    std::string annots;
    for (const auto& [n, body] : objects) {
        f.set(n, body);
        annots += std::to_string(n) + " 0 R ";
    }
    f.set(3, "<< /Type /Page /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    return f;
}

std::string entry(const FormDoc& f, std::uint32_t n, std::string_view key) {
    const cos::Object* v = f.doc.get(n)->dict()->get(key);
    return v ? pdf_text(*v) : "<none>";
}

Result<void> fill(FormDoc& f, std::string_view name, FieldValue value) {
    // With this hook, native number, range and sum functions are still evaluated, as NativeChecks
    // and NativeSumsAndKinds rely on.
    NoScripts none;
    return fill_field(f.doc, name, value, none);
}

// Turns the result into one string, so a failed comparison prints the actual refusal instead of a
// bare false.
std::string error_of(const Result<void>& r) { return r ? "ok" : to_string(r.error()); }

FieldValue text(std::string t) { return FieldValue{FieldValue::Text{std::move(t)}}; }
FieldValue choice(std::vector<std::string> v) { return FieldValue{FieldValue::Choice{std::move(v)}}; }

TEST(FillText, LimitsAndEmptyText) {
    // Starts with an old value, a rich text value and a tooltip, to tell entries a fill replaces
    // or removes from those it must leave alone.
    FormDoc f = form({{10, "<< /T (name) /FT /Tx /MaxLen 5 /V (old) /RV (rich) /TU (tip) /Rect [0 0 100 20] >>"}}, "[10 0 R]");
    EXPECT_EQ(error_of(fill(f, "name", text("sixsix"))), "\"name\" takes at most 5 characters");
    // The é takes two bytes in UTF-8, so this text is 5 characters in 6 bytes: it passes only
    // because the limit counts characters. "sixsix" above has 6 characters and fails.
    EXPECT_EQ(error_of(fill(f, "name", text("abcdé"))), "ok");
    EXPECT_EQ(entry(f, 10, "V"), pdf_text(cos::Object::string(cos::encode_text_string("abcdé"))));
    EXPECT_EQ(error_of(fill(f, "name", text(""))), "ok");
    // Empty text removes /V instead of storing an empty string. The rich value has to go as well,
    // or it would still carry the old text.
    EXPECT_EQ(entry(f, 10, "V"), "<none>");
    EXPECT_EQ(entry(f, 10, "RV"), "<none>");
    EXPECT_EQ(entry(f, 10, "TU"), "(tip)");
    // Clearing the text still leaves a normal appearance, held as a separate object and not
    // inline.
    EXPECT_TRUE(f.doc.get(10)->dict()->get("AP")->dict()->get("N")->as_reference());
    EXPECT_EQ(error_of(fill(f, "name", FieldValue{FieldValue::Check{true}})),
              "\"name\" is a Text field and can't take Check(true)");
    // The quote inside the name comes back escaped, so the quoted name in the message stays
    // unambiguous.
    EXPECT_EQ(error_of(fill(f, "a\"b", text("x"))), "there is no field named \"a\\\"b\"");
}

TEST(FillText, NativeChecks) {
    FormDoc f = form({{10, "<< /T (n) /FT /Tx /Rect [0 0 100 20] /AA << /F << /JS (AFNumber_Format\\(2,0,0,0\\)) >> "
                           "/V << /JS (AFRange_Validate\\(true, 0, true, 100\\)) >> >> >>"}},
                     "[10 0 R]");
    // The field has no keystroke script; the number format alone is enough to refuse text that is
    // no number.
    EXPECT_EQ(error_of(fill(f, "n", text("abc"))), "The value entered does not match the format of the field [ n ]");
    EXPECT_EQ(error_of(fill(f, "n", text("150"))),
              "Invalid value: must be greater than or equal to 0 and less than or equal to 100.");
    // The dollar sign and the comma are accepted, so the text is read as 1234.5 and is refused by
    // the range check, not by the format.
    EXPECT_EQ(error_of(fill(f, "n", text("$1,234.50"))),
              "Invalid value: must be greater than or equal to 0 and less than or equal to 100.");
    EXPECT_EQ(error_of(fill(f, "n", text("$12.50"))), "ok");
    // /V keeps the plain number, without the currency sign or the trailing zero: "$12.50" becomes
    // 12.5.
    EXPECT_EQ(entry(f, 10, "V"), "(12.5)");
}

TEST(FillChoice, OptionsAndIndices) {
    // The flags follow the PDF field flag bits: 131072 is a combo box, 393216 adds editing to that
    // (131072 + 262144), and 2097152 allows several selections. "dd" also has an option whose
    // stored value "e" differs from its shown text.
    FormDoc f = form({{10, "<< /T (dd) /FT /Ch /Ff 131072 /Opt [[(e) (Shown)] (y)] /Rect [0 0 100 20] >>"},
                      {11, "<< /T (edit) /FT /Ch /Ff 393216 /Opt [(y)] /I [0] /Rect [0 0 100 20] >>"},
                      {12, "<< /T (multi) /FT /Ch /Ff 2097152 /Opt [(a) (b) (c)] /Rect [0 0 100 60] >>"},
                      {13, "<< /T (single) /FT /Ch /Opt [(a) (b)] /Rect [0 0 100 60] >>"}},
                     "[10 0 R 11 0 R 12 0 R 13 0 R]");
    // Refusals list the shown texts, so the first option appears as "Shown" and not as "e".
    EXPECT_EQ(error_of(fill(f, "dd", text("z"))), "\"dd\" has no option \"z\" (options: Shown, y)");
    EXPECT_EQ(error_of(fill(f, "dd", text("Shown"))), "ok");
    // Choosing by the shown text stores the export value, and /I gets the option's position, here
    // 0.
    EXPECT_EQ(entry(f, 10, "V"), "(e)");
    EXPECT_EQ(entry(f, 10, "I"), "[0]");
    EXPECT_EQ(error_of(fill(f, "edit", text("typed"))), "ok");
    EXPECT_EQ(entry(f, 11, "V"), "(typed)");
    // The typed text matches no option, which only an editable combo box accepts. The earlier /I
    // [0] would still point at "y", so it is removed.
    EXPECT_EQ(entry(f, 11, "I"), "<none>");
    EXPECT_EQ(error_of(fill(f, "multi", choice({"b", "a"}))), "ok");
    EXPECT_EQ(entry(f, 12, "V"), "[(b) (a)]");
    EXPECT_EQ(entry(f, 12, "I"), "[1 0]");
    // Without the multiple selection flag two values are refused, even though both are existing
    // options.
    EXPECT_EQ(error_of(fill(f, "single", choice({"a", "b"}))), "\"single\" takes a single value");
    EXPECT_EQ(error_of(fill(f, "single", FieldValue{FieldValue::Radio{"a"}})), "\"single\" can't take Radio(Some(\"a\"))");
    EXPECT_EQ(error_of(fill(f, "multi", choice({}))), "ok");
    // An empty choice clears the selection by removing /V.
    EXPECT_EQ(entry(f, 12, "V"), "<none>");
}

// One value to fill and the state name expected in both /V and /AS.
struct BoxCase {
    FieldValue value;
    const char* v;  // nullptr: refused
};

TEST(FillCheckBox, Words) {
    // Words are matched without regard to case or surrounding spaces, so " YES " turns the box on.
    // Empty text and a radio value with nothing selected both mean off.
    const BoxCase cases[] = {
        {text(" YES "), "/Yes"},   {text("Checked"), "/Yes"}, {text("Off"), "/Off"},
        {text(""), "/Off"},        {text("Yes"), "/Yes"},     {text("maybe"), nullptr},
        {FieldValue{FieldValue::Check{true}}, "/Yes"},        {FieldValue{FieldValue::Radio{}}, "/Off"},
        {choice({"x"}), nullptr},
    };
    for (const BoxCase& c : cases) {
        // Each case gets its own document, so a state left by an earlier case can't make a later
        // one pass.
        FormDoc f = form({{10, "<< /T (box) /FT /Btn /Rect [0 0 20 20] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>"}}, "[10 0 R]");
        // Set after form() has built the page, so this shared appearance object isn't listed among
        // the page's annotations.
        f.set(30, "<< >>");
        const auto r = fill(f, "box", c.value);
        if (!c.v) {
            // The failure output names the value, since all refusals share one message and the
            // cases share one line.
            EXPECT_EQ(error_of(r), "\"box\" is a check box: use true or false") << c.value.display();
            continue;
        }
        ASSERT_TRUE(r) << c.value.display() << " " << error_of(r);
        EXPECT_EQ(entry(f, 10, "V"), c.v) << c.value.display();
        EXPECT_EQ(entry(f, 10, "AS"), c.v) << c.value.display();
    }
}

TEST(FillCheckBox, WidgetStates) {
    FormDoc f = form({{11, "<< /Parent 10 0 R /Rect [0 0 20 20] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>"},
                      {12, "<< /Parent 10 0 R /Rect [0 0 20 20] /AP << /N << /On 30 0 R /Off 30 0 R >> >> >>"},
                      {20, "<< /T (bare) /FT /Btn /Rect [0 0 20 20] >>"}},
                     "[10 0 R 20 0 R]");
    // The parent is added after form() so that only its two widgets are on the page. It has to be
    // in place before the fill, which finds the field through /Fields.
    f.set(10, "<< /T (two) /FT /Btn /Kids [11 0 R 12 0 R] >>").set(30, "<< >>");
    ASSERT_TRUE(fill(f, "two", FieldValue{FieldValue::Check{true}}));
    // The two widgets name their on states differently, Yes and On. The field takes the first
    // widget's name as its value.
    EXPECT_EQ(entry(f, 10, "V"), "/Yes");
    EXPECT_EQ(entry(f, 11, "AS"), "/Yes");
    // The second widget has no state called Yes, so it must show Off; naming a state it lacks
    // would leave it without an appearance to show.
    EXPECT_EQ(entry(f, 12, "AS"), "/Off");

    // without an appearance: a new one, and the box shows the on state it was drawn with
    ASSERT_TRUE(fill(f, "bare", FieldValue{FieldValue::Check{true}}));
    EXPECT_EQ(entry(f, 20, "V"), "/Yes");
    EXPECT_EQ(entry(f, 20, "AS"), "/Yes");
    // A check box needs a dictionary of states under /N, one appearance for each, where the text
    // field in LimitsAndEmptyText has a single reference.
    const cos::Dictionary* n = f.doc.get(20)->dict()->get("AP")->dict()->get("N")->dict();
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->contains_key("Yes"));
    EXPECT_TRUE(n->contains_key("Off"));
    // The appearance made by the fill before has an Off state, so turning the box off now only has
    // to select it.
    ASSERT_TRUE(fill(f, "bare", FieldValue{FieldValue::Check{false}}));
    EXPECT_EQ(entry(f, 20, "AS"), "/Off");
}

TEST(FillRadio, ChoicesAndNoToggleToOff) {
    FormDoc f = form({{11, "<< /Parent 10 0 R /Rect [0 0 20 20] /AP << /N << /A 30 0 R /Off 30 0 R >> >> >>"},
                      {12, "<< /Parent 10 0 R /Rect [0 0 20 20] /AP << /N << /B 30 0 R /Off 30 0 R >> >> >>"}},
                     "[10 0 R]");
    // 49152 is 32768 + 16384: a radio group in which one option must stay selected. The option
    // names A and B come from the widgets' appearance states, as there is no /Opt.
    f.set(10, "<< /T (r) /FT /Btn /Ff 49152 /V /A /Kids [11 0 R 12 0 R] >>").set(30, "<< >>");
    EXPECT_EQ(error_of(fill(f, "r", FieldValue{FieldValue::Radio{}})), "\"r\" must keep one option selected");
    EXPECT_EQ(error_of(fill(f, "r", FieldValue{FieldValue::Radio{"C"}})), "\"r\" has no option \"C\" (options: A, B)");
    EXPECT_EQ(error_of(fill(f, "r", FieldValue{FieldValue::Check{true}})), "\"r\" is a radio group: choose one of its options");
    // Plain text naming an option is accepted for a radio group, not only a Radio value.
    ASSERT_TRUE(fill(f, "r", text("B")));
    EXPECT_EQ(entry(f, 10, "V"), "/B");
    // Selecting B has to switch A's widget off too; otherwise both buttons would show as selected.
    EXPECT_EQ(entry(f, 11, "AS"), "/Off");
    EXPECT_EQ(entry(f, 12, "AS"), "/B");
    // reset clears it although NoToggleToOff is set
    auto reset = reset_fields(f.doc, std::nullopt);
    ASSERT_TRUE(reset);
    // The count is of fields, not widgets: this group has two widgets and counts once.
    EXPECT_EQ(*reset, 1u);
    EXPECT_EQ(entry(f, 10, "V"), "/Off");
}

// Callers act on the kind, not the words: each refusal of a fill carries its own.
TEST(FillOther, RefusalsCarryTheirKinds) {
    FormDoc f = form({{10, "<< /T (box) /FT /Btn /Rect [0 0 20 20] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>"},
                      {11, "<< /T (name) /FT /Tx /MaxLen 2 /Rect [0 0 20 20] >>"},
                      {12, "<< /T (ro) /FT /Tx /Ff 1 /Rect [0 0 20 20] >>"}},
                     "[10 0 R 11 0 R 12 0 R]");
    f.set(30, "<< >>");
    // A value of the wrong type, an unknown word and a text that is too long ("long" has 4
    // characters, the limit is 2) share one kind, since in each the field exists but the value
    // doesn't suit it.
    const struct {
        const char* field;
        FieldValue value;
        Error::Kind kind;
    } cases[] = {
        {"nope", text("x"), Error::Kind::NoSuchField},
        {"box", text("maybe"), Error::Kind::InvalidValue},
        {"name", FieldValue{FieldValue::Check{true}}, Error::Kind::InvalidValue},
        {"name", text("long"), Error::Kind::InvalidValue},
        {"ro", text("x"), Error::Kind::ReadOnly},
    };
    for (const auto& c : cases) {
        const auto r = fill(f, c.field, c.value);
        ASSERT_FALSE(r) << c.field;
        EXPECT_EQ(r.error().kind, c.kind) << c.field << " " << to_string(r.error());
    }
    // Here the form dictionary exists but lists no fields. That is reported as NoFields, not as
    // the name being unknown.
    FormDoc empty = form({}, "[]");
    const auto none = fill(empty, "x", text("x"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, Error::Kind::NoFields);
}

TEST(FillOther, ButtonsSignaturesReadOnlyAndNoFields) {
    // 65536 marks a push button and 1 a read-only field; the read-only field has a default that
    // differs from its value, so a reset has something to do.
    FormDoc f = form({{10, "<< /T (b) /FT /Btn /Ff 65536 /Rect [0 0 20 20] >>"},
                      {11, "<< /T (s) /FT /Sig /Rect [0 0 20 20] >>"},
                      {12, "<< /T (ro) /FT /Tx /Ff 1 /V (now) /DV (default) /Rect [0 0 20 20] >>"}},
                     "[10 0 R 11 0 R 12 0 R]");
    EXPECT_EQ(error_of(fill(f, "b", text("x"))), "\"b\" is a button; it has no value");
    EXPECT_EQ(error_of(fill(f, "s", text("x"))), "\"s\" is a signature field; sign it with Fill & Sign or a digital ID");
    EXPECT_EQ(error_of(fill(f, "ro", text("x"))), "\"ro\" is read-only");
    // Read-only stops a fill but not a reset: the value goes from "now" back to the default.
    auto reset = reset_fields(f.doc, std::vector<std::string>{"ro"});
    ASSERT_TRUE(reset);
    EXPECT_EQ(*reset, 1u);
    EXPECT_EQ(entry(f, 12, "V"), "(default)");
    // The field already holds its default after the first reset, and only fields that change are
    // counted.
    EXPECT_EQ(*reset_fields(f.doc, std::vector<std::string>{"ro"}), 0u);
    // An empty list of names resets nothing, whereas std::nullopt stands for the whole form.
    EXPECT_EQ(*reset_fields(f.doc, std::vector<std::string>{}), 0u);
    // One unknown name makes the whole call fail, even next to a valid one.
    auto missing = reset_fields(f.doc, std::vector<std::string>{"ro", "nope"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(to_string(missing.error()), "there is no field named \"nope\"");

    // A plain new document, without the form dictionary that form() writes; filling and resetting
    // give the same refusal.
    FormDoc empty;
    EXPECT_EQ(error_of(fill(empty, "x", text("y"))), "the document has no form fields");
    EXPECT_EQ(to_string(reset_fields(empty.doc, std::nullopt).error()), "the document has no form fields");
}

// Two field objects with one full name are one field: both take a value, or neither does.
TEST(FillOther, FieldsSharingAName) {
    FormDoc f = form({{10, "<< /T (Text Box 1) /FT /Tx /Rect [0 0 100 20] >>"},
                      {11, "<< /T (Text Box 1) /FT /Tx /MaxLen 4 /Rect [0 30 100 50] >>"}},
                     "[10 0 R 11 0 R]");
    EXPECT_EQ(error_of(fill(f, "Text Box 1", text("abc"))), "ok");
    EXPECT_EQ(entry(f, 10, "V"), "(abc)");
    EXPECT_EQ(entry(f, 11, "V"), "(abc)");
    // The second object gets its own appearance, not just the value.
    EXPECT_TRUE(f.doc.get(11)->dict()->get("AP"));
    // The second refuses: the refusal is reported and the first keeps its value.
    EXPECT_EQ(error_of(fill(f, "Text Box 1", text("longer"))), "\"Text Box 1\" takes at most 4 characters");
    // This object has no /MaxLen and would accept the 6 characters of "longer" by itself. It stays
    // at "abc" because the limit of 4 on the other object refuses the fill for both.
    EXPECT_EQ(entry(f, 10, "V"), "(abc)");
    EXPECT_EQ(entry(f, 11, "V"), "(abc)");
    // A single name resets both objects, and with no default to return to, their values are
    // removed.
    ASSERT_TRUE(reset_fields(f.doc, std::vector<std::string>{"Text Box 1"}));
    EXPECT_EQ(entry(f, 10, "V"), "<none>");
    EXPECT_EQ(entry(f, 11, "V"), "<none>");
}

// Every object of the document as text, streams' data included.
std::vector<std::string> all_objects(const cos::Document& doc) {
    std::vector<std::string> out;
    // Covers the objects in the order the document lists them, so an object created in only one of
    // two documents makes the lists differ, even if nothing refers to it.
    for (std::uint32_t n : doc.object_numbers()) {
        const cos::ObjectRef object = doc.get(n);
        out.push_back(pdf_text(*object));
        if (const cos::Stream* stream = object->as_stream()) out.emplace_back(stream->bytes().begin(), stream->bytes().end());
    }
    return out;
}

// A run of fills through one FieldFiller leaves what fill_field one after another leaves, with the
// same answers: a field filled twice, refusals, a missing name, read-only, fields sharing a name,
// and a form whose calculation makes each fill reach another field.
TEST(FieldFiller, SameAsFillingOneAfterAnother) {
    const std::vector<std::pair<std::uint32_t, std::string>> plain = {
        {10, "<< /T (name) /FT /Tx /MaxLen 8 /Rect [0 0 100 20] >>"},
        {11, "<< /T (twice) /FT /Tx /Rect [0 30 100 50] >>"},
        {12, "<< /T (twice) /FT /Tx /Rect [0 60 100 80] >>"},
        {13, "<< /T (locked) /FT /Tx /Ff 1 /Rect [0 90 100 110] >>"},
        {14, "<< /T (pick) /FT /Ch /Ff 131072 /Opt [(a) (b)] /Rect [0 120 100 140] >>"},
        {15, "<< /T (agree) /FT /Btn /Rect [0 150 20 170] /AP << /N << /Yes 20 0 R /Off 20 0 R >> >> >>"},
        {17, "<< /T (bare) /FT /Btn /Rect [0 210 20 230] >>"},
        {20, "<< /Length 0 >>\nstream\n\nendstream"}};
    // Adds a field that sums "twice", so that each fill of "twice" also changes "total".
    std::vector<std::pair<std::uint32_t, std::string>> calculated = plain;
    calculated.push_back(
        {16, "<< /T (total) /FT /Tx /Rect [0 180 100 200] /AA << /C << /JS (AFSimple_Calculate\\('SUM', 'twice'\\)) >> >> >>"});
    // The order matters: "name" is refused between two accepted fills, and "bare" goes on, off and
    // on again, so its later fills meet the appearance made by the first.
    const std::pair<std::string, FieldValue> fills[] = {
        {"name", text("Ann")},     {"twice", text("2")},  {"name", text("far too long")}, {"pick", text("b")},
        {"missing", text("x")},    {"locked", text("no")}, {"agree", text("yes")},       {"twice", text("3")},
        {"name", text("Bo")},      {"pick", text("c")},   {"agree", text("off")},        {"bare", text("yes")},
        {"bare", text("off")},     {"bare", text("yes")}};
    using Objects = std::vector<std::pair<std::uint32_t, std::string>>;
    for (const Objects* objects : std::initializer_list<const Objects*>{&plain, &calculated}) {
        const std::string fields = objects == &plain ? "[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 17 0 R]"
                                                     : "[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 17 0 R 16 0 R]";
        FormDoc one = form(*objects, fields);
        FormDoc batch = form(*objects, fields);
        NoScripts none;
        // One filler serves the whole run, so anything it keeps between fills must take account of
        // the changes its own earlier fills made.
        FieldFiller filler(batch.doc);
        for (const auto& [name, value] : fills) {
            EXPECT_EQ(error_of(filler.fill(name, value, none)), error_of(fill(one, name, value))) << name;
            // Compared after every fill, so a difference is reported at the fill that caused it
            // and can't be hidden by a later one.
            EXPECT_EQ(all_objects(batch.doc), all_objects(one.doc)) << name;
        }
        // Guards against both documents agreeing because nothing was filled: "Ann" was stored, the
        // 12-character text was refused at the limit of 8, and "Bo" came last.
        EXPECT_EQ(entry(batch, 10, "V"), "(Bo)");
    }
}

// Appearances drawn ahead on two threads leave what the same fills leave one after another:
// many text fields, a field with two widgets, choices, a check box, a refused value, a
// read-only field, a name filled twice and a missing one; and nothing is drawn ahead once a field
// calculates.
TEST(FieldFiller, PreparedSameAsOneAfterAnother) {
    // The first field has two widgets that differ in size, background and alignment, so one value
    // needs two different drawings.
    std::vector<std::pair<std::uint32_t, std::string>> objects = {
        {10, "<< /T (kids) /FT /Tx /Kids [11 0 R 12 0 R] >>"},
        {11, "<< /Parent 10 0 R /Subtype /Widget /Rect [0 0 100 20] /MK << /BG [1 1 0] >> >>"},
        {12, "<< /Parent 10 0 R /Subtype /Widget /Rect [0 30 200 60] /Q 2 >>"},
        {13, "<< /T (short) /FT /Tx /MaxLen 3 /Rect [0 60 100 80] >>"},
        {14, "<< /T (locked) /FT /Tx /Ff 1 /Rect [0 90 100 110] >>"},
        {15, "<< /T (pick) /FT /Ch /Ff 131072 /Opt [(a) (b)] /Rect [0 120 100 140] >>"},
        {16, "<< /T (many) /FT /Ch /Ff 2097152 /Opt [(a) (b) (c)] /Rect [0 150 100 200] >>"},
        {17, "<< /T (agree) /FT /Btn /Rect [0 210 20 230] >>"}};
    std::string fields = "[10 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R";
    std::vector<std::pair<std::string, FieldValue>> fills = {
        {"kids", text("both")}, {"short", text("too long")}, {"locked", text("no")}, {"pick", text("b")},
        {"many", FieldValue{FieldValue::Choice{{"a", "c"}}}}, {"agree", text("yes")}, {"missing", text("x")}};
    for (std::uint32_t i = 0; i < 160; ++i) {  // enough for two threads
        // Numbers 200 to 359 stay clear of the fixed objects 10 to 18.
        const std::uint32_t n = 200 + i;
        // Width and font size vary with i, and each field gets its own text, so a drawing that
        // ended up on the wrong field would show in the comparison. Sizes run from 0 to 11, and 0
        // means automatic sizing in PDF.
        objects.push_back({n, "<< /T (t" + std::to_string(i) + ") /FT /Tx /Rect [0 0 " + std::to_string(50 + i) +
                                  " 20] /DA (/Helv " + std::to_string(i % 12) + " Tf 0 g) >>"});
        fields += " " + std::to_string(n) + " 0 R";
        fills.push_back({"t" + std::to_string(i), text("value " + std::to_string(i))});
    }
    // By now "t7" has been given "value 7"; the second fill must win, so a drawing made ahead for
    // the first text must not be what remains.
    fills.push_back({"t7", text("again")});
    fills.push_back({"t8", text("after")});
    std::vector<std::pair<std::uint32_t, std::string>> calculated = objects;
    calculated.push_back({18, "<< /T (total) /FT /Tx /Rect [0 0 9 9] /AA << /C << /JS (AFSimple_Calculate\\('SUM', 't1'\\)) >> >> >>"});
    using Objects = std::vector<std::pair<std::uint32_t, std::string>>;
    for (const Objects* set : std::initializer_list<const Objects*>{&objects, &calculated}) {
        const std::string list = fields + (set == &calculated ? " 18 0 R]" : "]");
        FormDoc one = form(*set, list);
        FormDoc batch = form(*set, list);
        NoScripts none;
        // Never prepared, so this filler draws during the fills and gives the result to compare
        // with.
        FieldFiller serial(one.doc);
        FieldFiller ahead(batch.doc);
        std::vector<FieldFiller::Entry> entries;
        // An entry holds a pointer to the value inside fills, not to a copy, so fills must not
        // grow or go away while the entries are in use.
        for (const auto& [name, value] : fills) entries.push_back({name, &value});
        // Runs before the first fill and returns no answers; refusals such as the missing name
        // appear only in the fills below.
        ahead.prepare(entries);
        for (const auto& [name, value] : fills)
            ASSERT_EQ(error_of(ahead.fill(name, value, none)), error_of(serial.fill(name, value, none))) << name;
        EXPECT_EQ(all_objects(batch.doc), all_objects(one.doc));
    }
}

TEST(Scripts, KeystrokeAndValidate) {
    FormDoc f = form({{10, "<< /T (Name) /FT /Tx /Rect [0 0 100 20] /AA << /K << /JS (k\\(\\)) >> /V << /JS (v\\(\\)) >> "
                           "/F << /JS (fmt\\(\\)) >> >> >>"},
                      {11, "<< /T (other) /FT /Tx /Rect [0 0 100 20] >>"}},
                     "[10 0 R 11 0 R]");
    ScriptedHook hook;
    // Refuses at the first event, the keystroke, without a message, so the default wording is
    // used.
    hook.answers.push_back({"x", {}, std::nullopt, false});
    EXPECT_EQ(error_of(fill_field(f.doc, "Name", text("abc"), hook)),
              "The value entered does not match the format of the field [ Name ]");
    // The first answer lets the keystroke pass and the second refuses in validation. A message
    // from the script replaces the default wording.
    hook.answers = {{"x", {}, std::nullopt, true}, {"x", {}, "Too big.", false}};
    EXPECT_EQ(error_of(fill_field(f.doc, "Name", text("abc"), hook)), "Too big.");
    // Validation without a message has a default wording of its own, different from the one for
    // the keystroke.
    hook.answers = {{"x", {}, std::nullopt, true}, {"y", {}, std::nullopt, false}};
    EXPECT_EQ(error_of(fill_field(f.doc, "Name", text("abc"), hook)), "The value entered is not valid for the field [ Name ]");

    // keystroke changes the value and another field; validate sees the new value; format draws
    hook.calls.clear();
    // After the name come the new value, the display setting, read-only and required; an empty
    // optional leaves that part alone.
    FieldChange other{"other", std::vector<std::string>{"set by script"}, std::nullopt, true, std::nullopt};
    // A change aimed at the field being filled can't replace its value, which comes from the
    // script results, but its required flag is applied.
    FieldChange self{"Name", std::vector<std::string>{"ignored"}, std::nullopt, std::nullopt, true};
    // The text goes "abc", "ABC" after the keystroke, "ABC!" after validation. "shown" is the
    // format result, meant for drawing only.
    hook.answers = {{"ABC", {other, self}, std::nullopt, true}, {"ABC!", {}, std::nullopt, true}, {"shown", {}, std::nullopt, true}};
    ASSERT_EQ(error_of(fill_field(f.doc, "Name", text("abc"), hook)), "ok");
    ASSERT_EQ(hook.calls.size(), 3u);
    EXPECT_EQ(hook.calls[0].event, ScriptEvent::Keystroke);
    EXPECT_EQ(hook.calls[1].event, ScriptEvent::Validate);
    EXPECT_EQ(hook.calls[1].value, "ABC");
    EXPECT_EQ(hook.calls[2].event, ScriptEvent::Format);
    // /V holds the validated text, not the formatted one; storing "shown" would lose what was
    // entered.
    EXPECT_EQ(entry(f, 10, "V"), "(ABC!)");
    EXPECT_EQ(entry(f, 10, "Ff"), "2");
    EXPECT_EQ(entry(f, 11, "V"), "(set by script)");
    // The same change set a value and read-only, and both took effect, so the new flag doesn't
    // block the value that came with it.
    EXPECT_EQ(entry(f, 11, "Ff"), "1");
}

TEST(Scripts, FieldChanges) {
    FormDoc f = form({{10, "<< /T (box) /FT /Btn /Rect [0 0 20 20] /F 4 /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>"},
                      {11, "<< /T (t) /FT /Tx /Rect [0 0 20 20] /F 36 /V (same) >>"},
                      {12, "<< /T (b) /FT /Btn /Ff 65536 /Rect [0 0 20 20] /F 4 >>"}},
                     "[10 0 R 11 0 R 12 0 R]");
    f.set(30, "<< >>");
    // Display 1 hides a field: /F goes from 4 to 6 by adding 2. Display 3 stands for 36, which is
    // 32 + 4 and is what "t" already has.
    std::vector<FieldChange> changes{{"box", std::vector<std::string>{"Off"}, 1, std::nullopt, std::nullopt},
                                     {"t", std::vector<std::string>{"same"}, 3, true, std::nullopt},
                                     {"b", std::vector<std::string>{"x"}, 1, std::nullopt, std::nullopt},
                                     {"missing", std::vector<std::string>{"x"}, 1, std::nullopt, std::nullopt}};
    NoScripts none;
    // The change for "missing" names no field; it is passed over and the call still succeeds.
    ASSERT_TRUE(apply_script_changes(f.doc, changes, none));
    EXPECT_EQ(entry(f, 10, "V"), "/Yes");  // any non-empty list turns a box on
    EXPECT_EQ(entry(f, 10, "F"), "6");
    EXPECT_EQ(entry(f, 11, "F"), "36");
    EXPECT_EQ(entry(f, 11, "Ff"), "1");
    EXPECT_EQ(entry(f, 11, "AP"), "<none>");  // value unchanged: nothing redrawn
    EXPECT_EQ(entry(f, 12, "F"), "4");  // a button value change drops the whole change
}

TEST(Recalculate, OrderAndCounting) {
    // A, B, C custom calculations; /CO lists C then B
    FormDoc f = form({{10, "<< /T (A) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (calcA\\(\\)) >> >> >>"},
                      {11, "<< /T (B) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (calcB\\(\\)) >> >> >>"},
                      {12, "<< /T (C) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (calcC\\(\\)) >> >> >>"}},
                     "[10 0 R 11 0 R 12 0 R]", "/CO [12 0 R 11 0 R 99 0 R]");
    ScriptedHook hook;
    // Answers follow the order of calculation, not of /Fields: "1" goes to C, the empty text to B
    // and the refused "3" to A.
    hook.answers = {{"1", {}, std::nullopt, true}, {"", {}, std::nullopt, true}, {"3", {}, std::nullopt, false}};
    auto count = recalculate(f.doc, hook);
    ASSERT_TRUE(count);
    std::vector<std::string> order;
    for (const auto& call : hook.calls) order.push_back(call.script);
    // Fields listed in /CO come first, in that order. Object 99 doesn't exist and is skipped, and
    // A, which the list omits, is still calculated, after the others.
    EXPECT_EQ(order, (std::vector<std::string>{"calcC()", "calcB()", "calcA()"}));
    EXPECT_EQ(*count, 1u);  // C changed; B gave the same empty text; A was not accepted
    EXPECT_EQ(entry(f, 12, "V"), "(1)");
    EXPECT_EQ(entry(f, 10, "V"), "<none>");
}

TEST(Recalculate, NativeSumsAndKinds) {
    FormDoc f = form({{10, "<< /T (item) /FT /Tx /Kids [13 0 R 14 0 R] >>"},
                      {13, "<< /T (1) /Parent 10 0 R /V (2) /Rect [0 0 20 20] >>"},
                      {14, "<< /T (2) /Parent 10 0 R /V (3.5) /Rect [0 0 20 20] >>"},
                      {11, "<< /T (total) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (AFSimple_Calculate\\('SUM', 'item'\\)) >> >> >>"},
                      {12, "<< /T (box) /FT /Btn /Rect [0 0 20 20] /AA << /C << /JS (AFSimple_Calculate\\('SUM', 'item'\\)) >> >> >>"}},
                     "[10 0 R 11 0 R 12 0 R]");
    NoScripts none;
    auto count = recalculate(f.doc, none);
    ASSERT_TRUE(count);
    // "item" has no value of its own; the sum takes the fields below it, 2 + 3.5 = 5.5. The check
    // box carries the same script but is not calculated, so only "total" counts.
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(entry(f, 11, "V"), "(5.5)");
    EXPECT_EQ(entry(f, 12, "V"), "<none>");
    EXPECT_EQ(*recalculate(f.doc, none), 0u);  // unchanged results are not counted
    // Filling a field also recalculates the form: 10 + 3.5 = 13.5, without a separate call to
    // recalculate.
    ASSERT_TRUE(fill(f, "item.1", text("10")));
    EXPECT_EQ(entry(f, 11, "V"), "(13.5)");
}

TEST(Recalculate, LaterCalculationsSeeEarlierResults) {
    FormDoc f = form({{10, "<< /T (A) /FT /Tx /Rect [0 0 20 20] >>"},
                      {11, "<< /T (B) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (/* BVCALC A + 1 EVCALC */) >> >> >>"},
                      {12, "<< /T (C) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (/* BVCALC B * 2 EVCALC */) >> >> >>"},
                      {13, "<< /T (D) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (custom\\(\\)) >> >> >>"},
                      {14, "<< /T (E) /FT /Tx /Rect [0 0 20 20] /AA << /C << /JS (/* BVCALC A EVCALC */) >> >> >>"}},
                     "[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]");
    // Only D's custom script reaches the hook; the BVCALC expressions are worked out natively. One
    // queued answer is therefore enough.
    ScriptedHook hook;
    // D's script is not accepted but sets A; E, calculated after it, reads the new A
    hook.answers = {{"", {FieldChange{"A", std::vector<std::string>{"5"}}}, std::nullopt, false}};
    ASSERT_EQ(error_of(fill_field(f.doc, "A", text("1"), hook)), "ok");
    // A is 1 when B is calculated, so B = 1 + 1 = 2 and C = 2 * 2 = 4. D sets A to 5 only later,
    // and B and C are not run again, so they keep their results from the old A.
    EXPECT_EQ(entry(f, 11, "V"), "(2)");
    EXPECT_EQ(entry(f, 12, "V"), "(4)");
    EXPECT_EQ(entry(f, 10, "V"), "(5)");
    EXPECT_EQ(entry(f, 13, "V"), "<none>");
    EXPECT_EQ(entry(f, 14, "V"), "(5)");
}

TEST(RealForm, FilledAndSavedPassesIndependentTools) {
    const auto path = std::filesystem::path(QW_CORPUS_DIR) / "forms" / "qpdf__field-types.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    if (!testing::tool_output({"qpdf", "--version"})) GTEST_SKIP() << "no qpdf";
    std::ifstream in(path, std::ios::binary);
    // The file is read into memory whole, and the document is loaded from those bytes.
    auto loaded = cos::Document::load(cos::make_shared_bytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})));
    ASSERT_TRUE(loaded);
    cos::Document doc = std::move(*loaded);
    NoScripts none;
    ASSERT_EQ(error_of(fill_field(doc, "text", text("Quirewell filled"), none)), "ok");
    ASSERT_EQ(error_of(fill_field(doc, "checkbox1", FieldValue{FieldValue::Check{true}}, none)), "ok");
    // Fields are collected again after the fills, so this reads the values from the document
    // itself.
    const auto fields = collect_fields(doc);
    ASSERT_EQ(find_field(fields, "text")->value, std::vector<std::string>{"Quirewell filled"});

    auto saved = doc.save(cos::WriteOptions{});
    ASSERT_TRUE(saved);
    // Nothing may have been left out while writing.
    EXPECT_TRUE(saved->dropped.empty());
    const auto bytes = saved->joined();
    // The process id keeps test processes running side by side from writing the same file.
    const auto out = std::filesystem::temp_directory_path() / ("qw_forms_filled_" + std::to_string(::getpid()) + ".pdf");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before qpdf opens it.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(testing::tool_output({"qpdf", "--check", out.string()}));
    auto json = testing::tool_output({"qpdf", "--json=2", "--json-key=acroform", out.string()});
    ASSERT_TRUE(json);
    // qpdf's JSON marks text strings with "u:". This and the next check cover the stored values.
    EXPECT_NE(json->find("\"u:Quirewell filled\""), std::string::npos);
    EXPECT_NE(json->find("\"value\": \"/Yes\""), std::string::npos);
    // Text extraction works on what the page draws, so it tests the appearance and not just /V.
    // This tool and the next are optional: if one can't run, its check is skipped.
    if (auto pdf_text_out = testing::tool_output({"pdftotext", out.string(), "-"})) {
        EXPECT_NE(pdf_text_out->find("Quirewell filled"), std::string::npos);
    }
    if (auto drawn = testing::tool_output({"mutool", "draw", "-q", "-F", "txt", "-o", "-", out.string()})) {
        EXPECT_NE(drawn->find("Quirewell filled"), std::string::npos);
    }
    std::filesystem::remove(out);
}

}  // namespace
}  // namespace qw::forms
