/*
 * Pins the texts and defaults of the form model: error messages, kind names, the display form of
 * values, and the script hook that runs nothing. The messages are compared whole, so a change of
 * wording has to be made here too.
 */
#include <gtest/gtest.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {
namespace {

TEST(Error, Texts) {
    EXPECT_EQ(to_string(Error::no_fields()), "the document has no form fields");
    EXPECT_EQ(to_string(Error::no_such_field("A.B")), "there is no field named A.B");
    // The factories insert a name just as given, so a caller that wants quotes and escapes has to
    // apply cos::quoted first.
    EXPECT_EQ(to_string(Error::no_such_field(cos::quoted("a\"b"))), "there is no field named \"a\\\"b\"");
    EXPECT_EQ(to_string(Error::read_only(cos::quoted("x"))), "\"x\" is read-only");
    // These four carry a finished sentence and must not add anything to it.
    for (const Error& e : {Error::not_found("as given."), Error::invalid_value("as given."), Error::locked("as given."),
                           Error::unsupported("as given.")})
        EXPECT_EQ(to_string(e), "as given.");
    EXPECT_EQ(to_string(Error::from_pdf(cos::Error::not_dictionary({7, 1}))), "object 7 1 R is not a dictionary");
}

TEST(FieldKinds, Names) {
    const std::pair<FieldKind, const char*> cases[] = {
        {FieldKind::Text, "Text"},   {FieldKind::CheckBox, "CheckBox"}, {FieldKind::Radio, "Radio"},
        {FieldKind::PushButton, "PushButton"}, {FieldKind::Combo, "Combo"}, {FieldKind::List, "List"},
        {FieldKind::Signature, "Signature"},
    };
    for (auto [kind, name] : cases) EXPECT_EQ(kind_name(kind), name);
    // The cast fixes CheckBox at the number 1, so reordering the enumerators fails here.
    EXPECT_EQ(kind_name(static_cast<FieldKind>(1)), "CheckBox");
}

TEST(FieldValues, DisplayForms) {
    EXPECT_EQ(FieldValue{FieldValue::Text{"a\"b\n"}}.display(), "Text(\"a\\\"b\\n\")");
    EXPECT_EQ(FieldValue{FieldValue::Check{true}}.display(), "Check(true)");
    EXPECT_EQ(FieldValue{FieldValue::Check{false}}.display(), "Check(false)");
    EXPECT_EQ(FieldValue{FieldValue::Radio{"x"}}.display(), "Radio(Some(\"x\"))");
    // A radio group without a selection is None, which differs from a selected empty name.
    EXPECT_EQ(FieldValue{FieldValue::Radio{}}.display(), "Radio(None)");
    EXPECT_EQ((FieldValue{FieldValue::Choice{{"a", "b"}}}.display()), "Choice([\"a\", \"b\"])");
}

TEST(NoScripts, AcceptsUnchanged) {
    NoScripts hook;
    // The script would reject the input if it were run; the hook returns the text untouched and
    // accepts it.
    FormField field;
    auto result = hook.run(ScriptEvent::Keystroke, "event.rc = false;", field, "12abc", {});
    EXPECT_EQ(result, (ScriptResult{"12abc", {}, std::nullopt, true}));
}

}  // namespace
}  // namespace qw::forms
