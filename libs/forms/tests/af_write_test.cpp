/*
 * Writes form formats, range checks and calculations out as the scripts a PDF viewer runs, then
 * parses them again and expects the starting value back. Checking both the exact text and the
 * read-back ties the writers to their parsers, so a change on one side alone shows up here. The
 * closing tests cover string escaping and the one-line summaries of field actions.
 */
#include <gtest/gtest.h>

#include "quirewell/forms/af.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms::af {
namespace {

using Format = NativeFormat;

TEST(AfWrite, FormatsReadBack) {
    struct Case {
        Format format;
        std::string_view format_script;
        std::string_view keystroke_script;
    };
    const Case cases[] = {
        {{Format::Number{2, 0, 0, "$", true}}, "AFNumber_Format(2, 0, 0, 0, \"$\", true);",
         "AFNumber_Keystroke(2, 0, 0, 0, \"$\", true);"},
        {{Format::Number{0, 3, 2, "€", false}}, "AFNumber_Format(0, 3, 2, 0, \"\\u20AC\", false);",
         "AFNumber_Keystroke(0, 3, 2, 0, \"\\u20AC\", false);"},
        {{Format::Percent{1, 2}}, "AFPercent_Format(1, 2);", "AFPercent_Keystroke(1, 2);"},
        {{Format::Date{"dd/mm/yyyy"}}, "AFDate_FormatEx(\"dd/mm/yyyy\");", "AFDate_KeystrokeEx(\"dd/mm/yyyy\");"},
        {{Format::Time{"h:MM tt"}}, "AFTime_FormatEx(\"h:MM tt\");", "AFTime_KeystrokeEx(\"h:MM tt\");"},
        {{Format::Special{2}}, "AFSpecial_Format(2);", "AFSpecial_Keystroke(2);"},
        {{Format::Mask{"AA-\"9\""}}, "", "AFSpecial_KeystrokeEx(\"AA-\\\"9\\\"\");"},
    };
    for (const Case& c : cases) {
        const auto scripts = format_scripts(c.format);
        ASSERT_TRUE(scripts);
        EXPECT_EQ(scripts->first, c.format_script);
        EXPECT_EQ(scripts->second, c.keystroke_script);
        // a mask reads back from its keystroke script, every other format from its format script
        EXPECT_EQ(parse_format(scripts->first.empty() ? scripts->second : scripts->first), c.format) << c.format_script;
    }
    EXPECT_FALSE(format_scripts(std::nullopt));
}

TEST(AfWrite, RangesReadBack) {
    struct Case {
        RangeCheck range;
        std::string_view script;
    };
    // An open end is written as false with a filler 0, so reading back has to obey the flag: in
    // the first row the upper bound must return as nullopt, not 0. The last row has neither bound
    // and still yields a script, unlike the nullopt below.
    const Case cases[] = {{{5, std::nullopt}, "AFRange_Validate(true, 5, false, 0);"},
                          {{std::nullopt, 2.5}, "AFRange_Validate(false, 0, true, 2.5);"},
                          {{-1000000, 0.125}, "AFRange_Validate(true, -1000000, true, 0.125);"},
                          {{}, "AFRange_Validate(false, 0, false, 0);"}};
    for (const Case& c : cases) {
        const auto script = range_script(c.range);
        ASSERT_TRUE(script);
        EXPECT_EQ(*script, c.script);
        EXPECT_EQ(parse_range(*script), c.range);
    }
    EXPECT_FALSE(range_script(std::nullopt));
}

TEST(AfWrite, CalculationsReadBack) {
    struct Case {
        Calculation calculation;
        std::string_view script;
    };
    // The Notation row holds its expression only inside the BVCALC comment, as the statement after
    // it just sets 0. Reading back therefore depends on that comment staying intact.
    const Case cases[] = {
        {{Calculation::Simple{SimpleOp::Sum, {"A", "B"}}}, "AFSimple_Calculate(\"SUM\", new Array(\"A\", \"B\"));"},
        {{Calculation::Simple{SimpleOp::Product, {"x.1"}}}, "AFSimple_Calculate(\"PRD\", new Array(\"x.1\"));"},
        {{Calculation::Simple{SimpleOp::Average, {"a\"b", "c"}}}, "AFSimple_Calculate(\"AVG\", new Array(\"a\\\"b\", \"c\"));"},
        {{Calculation::Simple{SimpleOp::Minimum, {"p"}}}, "AFSimple_Calculate(\"MIN\", new Array(\"p\"));"},
        {{Calculation::Simple{SimpleOp::Maximum, {"p", "q"}}}, "AFSimple_Calculate(\"MAX\", new Array(\"p\", \"q\"));"},
        {{Calculation::Notation{"(A + B) * 2"}}, "/** BVCALC (A + B) * 2 EVCALC **/ event.value = AFMakeNumber(0);"},
    };
    for (const Case& c : cases) {
        const auto script = calculation_script(c.calculation);
        ASSERT_TRUE(script);
        EXPECT_EQ(*script, c.script);
        EXPECT_EQ(parse_calculation(*script), c.calculation);
    }
    EXPECT_FALSE(calculation_script(std::nullopt));
}

TEST(AfWrite, JsString) {
    EXPECT_EQ(js_string(""), "\"\"");
    // Characters beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
    // upper and lower ten bits give D83D and DE00.
    EXPECT_EQ(js_string("say \"hé\" 😀"), "\"say \\\"h\\u00E9\\\" \\uD83D\\uDE00\"");
    EXPECT_EQ(js_string("a\tb\nc\rd\\e'f"), "\"a\\tb\\nc\\rd\\\\e'f\"");
    EXPECT_EQ(js_string(std::string("\x01\x7f", 2)), "\"\\u0001\\u007F\"");
}

}  // namespace
}  // namespace qw::forms::af

namespace qw::forms {
namespace {

TEST(FieldActionDescribe, Lines) {
    struct Case {
        FieldAction action;
        std::string_view line;
    };
    // GoTo counts pages from 0 but shows them from 1. An empty reset list drops the colon, while
    // an empty link address keeps it.
    const Case cases[] = {
        {{FieldAction::JavaScript{"app.alert(1)"}}, "Run a JavaScript"},
        {{FieldAction::Uri{""}}, "Open a web link: "},
        {{FieldAction::Uri{"https://example.org"}}, "Open a web link: https://example.org"},
        {{FieldAction::ResetForm{}}, "Reset a form"},
        {{FieldAction::ResetForm{{"A"}}}, "Reset a form: A"},
        {{FieldAction::Named{"Print"}}, "Execute a menu item: Print"},
        {{FieldAction::GoTo{0}}, "Go to a page view: page 1"},
        {{FieldAction::HideShow{{"A", "B"}, true}}, "Hide a field: A, B"},
        {{FieldAction::HideShow{{"C"}, false}}, "Show a field: C"},
        {{FieldAction::Submit{"https://example.org/s"}}, "Submit a form: https://example.org/s"},
        {{FieldAction::Other{"Launch"}}, "Launch"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.action.describe(), c.line);
}

}  // namespace
}  // namespace qw::forms
