/*
 * Runs short scripts against a fixed form and checks what they read from a field and what the run
 * reports back about it. form() builds the fields and with_form() reduces a run to its completion
 * value or error text, which suits tests of reading. Tests of writing call jstest::run_with
 * instead and inspect changed_fields, effects and error. Several tests loop over tables of cases
 * that depend on the exact values in form(), so a change there shifts expectations in many places.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace qw::js {
namespace {

using jstest::eval;
using jstest::Inputs;
using jstest::text_field;
using jstest::typed_field;

Inputs form() {
    Inputs s;
    HostField text = text_field("name", {"Ann"});
    // The second entry shows that defaultValue reports the first one, "Bob".
    text.default_value = {"Bob", "x"};
    text.max_length = 20;
    // The last component is not a number and reads back as 0, so textColor gives ["RGB",1,0.5,0].
    text.text_color = std::vector<std::string>{"RGB", "1", "0.5", "x"};
    // In an option pair the first text is the export value and the second the shown text: item 1
    // of "list" is "b" or "Banana". For "box" and "radio" the position of a pair is the widget
    // index. The value "12" of "combo" matches none of its options on purpose.
    s.fields = {
        text,
        typed_field("box", FieldType::CheckBox, {}, {{"Yes", "Yes"}, {"No", "No"}}),
        typed_field("list", FieldType::ListBox, {"a", "b"}, {{"a", "Apple"}, {"b", "Banana"}, {"c", "Cherry"}}),
        typed_field("combo", FieldType::ComboBox, {"12"}, {{"1", "One"}, {"2", "Two"}, {"3", "Three"}}),
        text_field("num"),
        typed_field("radio", FieldType::RadioButton, {"r2"}, {{"r1", "r1"}, {"r2", "r2"}}),
        typed_field("sig", FieldType::Signature, {}),
    };
    return s;
}

std::string with_form(const std::string& script) { return eval(script, form()); }

TEST(Field, ValueReadsNumbersOnlyForPlainNumbers) {
    struct Case {
        const char* text;
        const char* result;
    };
    // Blanks around a number are dropped, but a lone blank stays a string with its blank intact. A
    // leading plus, leading zeros or a hex prefix keep the text a string, so codes such as "007"
    // survive. Overflow (1e400) also stays a string, while underflow (1e-400) becomes 0. The
    // no-break space literal is split because the 8 would otherwise be taken as part of the hex
    // escape.
    const Case cases[] = {
        {"42", "number 42"},        {"-3.5", "number -3.5"},    {"1e3", "number 1000"},
        {".5", "number 0.5"},       {"0.5", "number 0.5"},      {"0", "number 0"},
        {" 7 ", "number 7"},        {"5.", "number 5"},         {"+5", "string +5"},
        {"007", "string 007"},      {"0x10", "string 0x10"},    {"12 apples", "string 12 apples"},
        {"1e400", "string 1e400"},  {"NaN", "string NaN"},      {"inf", "string inf"},
        {" ", "string  "},          {"", "string "},            {"1e-400", "number 0"},
        {"\xC2\xA0" "8", "number 8"}, {"--1", "string --1"},
    };
    for (const Case& c : cases) {
        Inputs s;
        s.fields = {text_field("t", {c.text})};
        // Joining the type and the text tells the number 42 from the string "42", which would
        // print alike.
        EXPECT_EQ(eval("var v = getField('t').value; typeof v + ' ' + v", s), c.result) << c.text;
    }
}

TEST(Field, ValueByType) {
    // A check box with no stored value reads as "Off", not as empty text.
    EXPECT_EQ(with_form("getField('box').value + '|' + getField('box').valueAsString"), "Off|Off");
    EXPECT_EQ(with_form("getField('radio').value"), "r2");
    // Two selected entries read as an array, and valueAsString joins them with a comma.
    EXPECT_EQ(with_form("var v = getField('list').value; Array.isArray(v) + ' ' + v.join('/')"), "true a/b");
    EXPECT_EQ(with_form("getField('list').valueAsString"), "a,b");
    EXPECT_EQ(with_form("typeof getField('combo').value"), "number");
    // Both fields are empty and read as empty text, so just the separator is left.
    EXPECT_EQ(with_form("getField('sig').valueAsString + '|' + getField('num').value"), "|");
}

TEST(Field, WritingValues) {
    struct Case {
        const char* field;
        const char* assigned;
        std::vector<std::string> stored;
    };
    // For "box", empty text and 'Off' are dropped and the first remaining entry wins, hence "Yes"
    // from four entries. "list" keeps its entries in the order given, and "combo" keeps the first.
    // The literal 12.50 is a number before it is text, so "12.5" is stored. A bare undefined
    // stores no entry, but a null inside an array becomes one empty entry, which then counts as
    // the first.
    const Case cases[] = {
        {"box", "'Off'", {}},
        {"box", "''", {}},
        {"box", "null", {}},
        {"box", "[]", {}},
        {"box", "['', 'Off', 'Yes', 'No']", {"Yes"}},
        {"list", "['c', 'a']", {"c", "a"}},
        {"list", "'b'", {"b"}},
        {"combo", "['1', '2', '3']", {"1"}},
        {"name", "12.50", {"12.5"}},
        {"name", "undefined", {}},
        {"name", "[null, 'x']", {""}},
    };
    for (const Case& c : cases) {
        RunOutput out = jstest::run_with(std::string("getField('") + c.field + "').value = " + c.assigned, form());
        // The message dereferences the error, which is fine because it is evaluated just when the
        // assertion fails and an error is present.
        ASSERT_FALSE(out.error) << *out.error;
        // This must be an ASSERT, as the next lines index element 0.
        ASSERT_EQ(out.changed_fields.size(), 1u);
        EXPECT_EQ(out.changed_fields[0].name, c.field);
        EXPECT_EQ(out.changed_fields[0].value, c.stored) << c.field << " = " << c.assigned;
    }
    // A change is recorded even when nothing differs.
    RunOutput out = jstest::run_with("getField('name').value = 'Ann'", form());
    EXPECT_EQ(out.changed_fields.size(), 1u);
}

TEST(Field, ReadOnlyMembers) {
    EXPECT_EQ(with_form("var f = getField('name'); [f.defaultValue, f.type, f.name, f.charLimit, f.numItems].join()"),
              "Bob,text,name,20,0");
    EXPECT_EQ(with_form("['box','radio','combo','list','sig','num'].map(function (n) { return getField(n).type; })"
                        ".join()"),
              "checkbox,radiobutton,combobox,listbox,signature,text");
    EXPECT_EQ(with_form("getField('list').exportValues.join()"), "a,b,c");
    // Outside strict mode the engine ignores these assignments silently; strict mode turns the
    // same assignment into a TypeError.
    EXPECT_EQ(with_form("var f = getField('name'); f.type = 'x'; f.name = 'y'; f.type + f.name"), "textname");
    // The first 16 characters are exactly "error: TypeError", so the engine's own wording after
    // that does not matter.
    EXPECT_EQ(with_form("'use strict'; getField('name').type = 'x'").substr(0, 16), "error: TypeError");
    // Assigning to a read-only member changes nothing.
    EXPECT_TRUE(jstest::run_with("getField('name').type = 'x'", form()).changed_fields.empty());
}

TEST(Field, FlagsDisplayAndHidden) {
    // The flags go by truthiness, so 1 and 'yes' both count as true, and 2.7 is cut to 2. Three
    // writes to one field give one changed entry.
    RunOutput out = jstest::run_with("var f = getField('name'); f.readonly = 1; f.required = 'yes'; f.display = 2.7;",
                                     form());
    ASSERT_EQ(out.changed_fields.size(), 1u);
    EXPECT_TRUE(out.changed_fields[0].read_only);
    EXPECT_TRUE(out.changed_fields[0].required);
    EXPECT_EQ(out.changed_fields[0].display, 2);
    struct Case {
        const char* script;
        const char* result;
    };
    // Display is held to the range 0 to 3: -1 and NaN give 0, while 9 and 1e20 give 3. The hidden
    // member is a view of the same setting: true sets display to 1, and false sets it to 0 even
    // when it was noPrint.
    const Case cases[] = {
        {"f.display = -1; f.display", "0"},
        {"f.display = 9; f.display", "3"},
        {"f.display = NaN; f.display", "0"},
        {"f.display = 1e20; f.display", "3"},
        {"f.display = display.noPrint; f.hidden = false; f.display", "0"},
        {"f.hidden = true; f.display + ' ' + f.hidden", "1 true"},
        {"f.readonly + ' ' + f.required", "false false"},
    };
    for (const Case& c : cases) EXPECT_EQ(with_form(std::string("var f = getField('name'); ") + c.script), c.result);
}

TEST(Field, CurrentValueIndices) {
    // The shape depends on the number of matches: two selected entries give an array, a single one
    // gives a bare number, and no match gives an empty array.
    EXPECT_EQ(with_form("JSON.stringify(getField('list').currentValueIndices)"), "[0,1]");
    EXPECT_EQ(with_form("var f = getField('list'); f.value = 'c'; JSON.stringify(f.currentValueIndices)"), "2");
    EXPECT_EQ(with_form("JSON.stringify(getField('combo').currentValueIndices)"), "[]");
    EXPECT_EQ(with_form("JSON.stringify(getField('num').currentValueIndices)"), "[]");
}

TEST(Field, Colours) {
    EXPECT_EQ(with_form("JSON.stringify(getField('name').textColor)"), "[\"RGB\",1,0.5,0]");
    // A colour that was never set reads as ["T"], whereas one assigned null reads as an empty
    // array, so the two states stay distinct.
    EXPECT_EQ(with_form("JSON.stringify(getField('name').fillColor)"), "[\"T\"]");
    EXPECT_EQ(with_form("var f = getField('name'); f.fillColor = null; JSON.stringify(f.fillColor)"), "[]");
    EXPECT_EQ(with_form("var f = getField('name'); f.fillColor = color.red; JSON.stringify(f.fillColor)"),
              "[\"RGB\",1,0,0]");
    RunOutput out = jstest::run_with("getField('num').textColor = ['G', 0.25]", form());
    ASSERT_EQ(out.changed_fields.size(), 1u);
    // Components are kept as text, so the number 0.25 comes back as "0.25".
    EXPECT_EQ(out.changed_fields[0].text_color, (std::vector<std::string>{"G", "0.25"}));
    Inputs s;
    HostField f = text_field("c");
    // Colour components are parsed by looser rules than field values: "+1" is 1, infinities and
    // NaN are accepted in either case, and 1e999 overflows to Infinity. A leading blank is not
    // accepted, so " 1" gives 0.
    f.text_color = std::vector<std::string>{"RGB", "+1", "-INF", "nan", "1e999", " 1", "2e-3"};
    s.fields = {f};
    // slice(1) drops the colour space name. join() is used because JSON would write NaN and the
    // infinities as null.
    EXPECT_EQ(eval("getField('c').textColor.slice(1).join()", s), "1,-Infinity,NaN,Infinity,0,0.002");
}

TEST(Field, GetItemAt) {
    struct Case {
        const char* call;
        const char* result;
    };
    // Without a second argument, or with undefined, the export value is returned; false asks for
    // the shown text. An index of -1 means the last item, 1.9 is cut to 1 and NaN counts as 0.
    // 1e30 saturates at the largest 64-bit unsigned number, which then appears in the message.
    const Case cases[] = {
        {"getItemAt(0)", "a"},
        {"getItemAt(1, false)", "Banana"},
        {"getItemAt(-1)", "c"},
        {"getItemAt(1.9, true)", "b"},
        {"getItemAt(NaN)", "a"},
        {"getItemAt(2, undefined)", "c"},
        {"getItemAt(3)", "error: TypeError: list has no item 3"},
        {"getItemAt(5, false)", "error: TypeError: list has no item 5"},
        {"getItemAt(1e30)", "error: TypeError: list has no item 18446744073709551615"},
    };
    for (const Case& c : cases) EXPECT_EQ(with_form(std::string("getField('list').") + c.call), c.result) << c.call;
    // With no items there is no last one, so -1 ends up as 0 in the message.
    EXPECT_EQ(with_form("getField('num').getItemAt(-1)"), "error: TypeError: num has no item 0");
}

TEST(Field, CheckBoxes) {
    // The stored "r2" is the second option, so widget 1 is on. Indices out of range answer false
    // here, while checkThisBox throws for them.
    EXPECT_EQ(with_form("var b = getField('radio'); [b.isBoxChecked(0), b.isBoxChecked(1), b.isBoxChecked(7),"
                        " b.isBoxChecked(-1)].join()"),
              "false,true,false,false");
    struct Case {
        const char* script;
        std::vector<std::string> value;
    };
    // The second argument defaults to on. Switching off the widget that holds the value empties
    // the field. Even the case that leaves the value as it was must report one changed field.
    const Case cases[] = {
        {"getField('box').checkThisBox(1)", {"No"}},
        {"getField('box').checkThisBox(0, true)", {"Yes"}},
        {"getField('radio').checkThisBox(0, false)", {"r2"}},  // another widget is on: unchanged
        {"getField('radio').checkThisBox(1, false)", {}},
    };
    for (const Case& c : cases) {
        RunOutput out = jstest::run_with(c.script, form());
        ASSERT_FALSE(out.error) << *out.error;
        ASSERT_EQ(out.changed_fields.size(), 1u) << c.script;
        EXPECT_EQ(out.changed_fields[0].value, c.value) << c.script;
    }
    EXPECT_EQ(with_form("getField('box').checkThisBox(2)"), "error: TypeError: box has no widget 2");
}

TEST(Field, MissingFieldAndSetFocus) {
    Inputs s = form();
    // The event names a field that is not in the form. event.target still exists, and the lookup
    // fails when a member is used.
    s.event = Event::new_("Keystroke", "gone", "");
    for (const char* member : {"value", "valueAsString", "type", "name", "hidden", "exportValues", "textColor"})
        EXPECT_EQ(eval(std::string("event.target.") + member, s), "error: TypeError: no field named gone") << member;
    EXPECT_EQ(eval("event.target.value = 1", s), "error: TypeError: no field named gone");
    EXPECT_EQ(eval("event.target.getItemAt(0)", s), "error: TypeError: no field named gone");
    // setFocus does no lookup: it records an effect even for the absent field, in call order, and
    // returns undefined, which leaves the result empty.
    RunOutput out = jstest::run_with("var r = event.target.setFocus(); getField('name').setFocus(); r", s);
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.result, std::nullopt);
    EXPECT_EQ(out.effects, (std::vector<Effect>{effect::SetFocus{"gone"}, effect::SetFocus{"name"}}));
}

TEST(Field, MembersAreBoundToTheNameNotThis) {
    // The detached function is called without its object and must still find "list".
    EXPECT_EQ(with_form("var g = getField('list').getItemAt; g(1)"), "b");
    // Two objects for one name share the same field, so a write through one shows through the
    // other.
    EXPECT_EQ(with_form("var a = getField('name'), b = getField('name'); a.value = 'Zed'; b.value"), "Zed");
    // Adding or removing an enumerable member changes this count.
    EXPECT_EQ(with_form("Object.keys(getField('name')).length"), "15");
}

TEST(Field, ConversionRunsBeforeLookupAndFailuresChangeNothing) {
    Inputs s = form();
    s.event = Event::new_("Keystroke", "gone", "");
    // The error from toString wins over "no field named gone", which shows the value is converted
    // before the field is looked up.
    EXPECT_EQ(eval("event.target.value = { toString: function () { throw new Error('first'); } }", s),
              "error: Error: first");
    RunOutput out = jstest::run_with(
        "try { getField('name').value = { toString: function () { throw 1; } }; } catch (e) {} 'ok'", form());
    EXPECT_EQ(out.result, "ok");
    // The script caught the exception and finished normally, yet the failed assignment must not
    // mark the field as changed.
    EXPECT_TRUE(out.changed_fields.empty());
}

TEST(Field, DuplicateNamesFindTheFirst) {
    Inputs s;
    s.fields = {text_field("d", {"first"}), text_field("d", {"second"})};
    EXPECT_EQ(eval("getField('d').value", s), "first");
    RunOutput out = jstest::run_with("getField('d').value = 'x'", s);
    // A write through a duplicated name reports one field, not both.
    ASSERT_EQ(out.changed_fields.size(), 1u);
    EXPECT_EQ(out.changed_fields[0].value, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace qw::js
