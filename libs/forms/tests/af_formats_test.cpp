/*
 * Tests field formats, input checks, ranges and calculations as scripts express them. The work
 * mostly runs in two steps: parse_format, parse_range or parse_calculation turns a script into a
 * plain value, or nothing if it is not recognised, and format_value, check_keystroke, check_range
 * or calculate then applies that value. Dates, masks and number formatting are also tested
 * directly. Calculations get their field values through a Lookup, so no document is needed.
 */
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "quirewell/forms/af.hpp"

namespace qw::forms::af {
namespace {

// Separate patterns let one row check reading and conversion together: "12:30 am" read with h:MM
// tt and written with HH:MM gives "00:30".
struct DateCase {
    const char* text;
    const char* read_pattern;
    const char* write_pattern;
    const char* written;  // nullptr: the reading fails
};

TEST(Dates, ReadAndWrite) {
    // Lower-case mm is the month and upper-case MM the minutes. Dates must exist: 29 February
    // passes in 2000 but fails in 1900, since a century year is a leap year only when divisible by
    // 400. Two-digit years go to either century, 24 to 2024 and 75 to 1975. Too few or too many
    // numbers for the pattern fail. The year 4294967295 fits 32 unsigned bits but not signed ones,
    // so it catches a silent wrap to -1.
    const DateCase cases[] = {
        {"3/7/24", "m/d/yy", "mm/dd/yyyy", "03/07/2024"},
        {"Mar 7, 2024", "mmm d, yyyy", "dddd, mmmm d, yyyy", "Thursday, March 7, 2024"},
        {"march 7th 2024", "mmm d, yyyy", "ddd d-mmm-yy", "Thu 7-Mar-24"},
        {"2/30/2024", "m/d/yyyy", "m/d/yyyy", nullptr},
        {"2/29/2024", "m/d/yyyy", "m/d/yyyy", "2/29/2024"},
        {"2/29/1900", "m/d/yyyy", "m/d/yyyy", nullptr},
        {"2/29/2000", "m/d/yyyy", "m/d/yyyy", "2/29/2000"},
        {"4/31/2024", "m/d/yyyy", "m/d/yyyy", nullptr},
        {"1:05 pm", "h:MM tt", "h:MM tt", "1:05 pm"},
        {"12:30 am", "h:MM tt", "HH:MM", "00:30"},
        {"12:30 am", "h:MM tt", "h:MM tt", "12:30 am"},
        {"12:30 pm", "h:MM tt", "HH:MM t", "12:30 p"},
        {"7/3", "m/d/yy", "m/d/yy", nullptr},
        {"7/3/24/5", "m/d/yy", "m/d/yy", nullptr},
        {"13:75", "HH:MM", "HH:MM", nullptr},
        {"24:00", "HH:MM", "HH:MM", nullptr},
        {"9:5", "HH:MM", "HH:MM", "09:05"},
        {"Friday 1/3/75", "dddd m/d/yy", "yyyy-mm-dd", "1975-01-03"},
        {"99999999999/1/1", "m/d/yyyy", "m/d/yyyy", nullptr},
        {"1/1/4294967295", "m/d/yyyy", "m/d/yyyy", nullptr},
    };
    for (const DateCase& c : cases) {
        auto date = parse_date(c.text, c.read_pattern);
        // The null has to be handled before the comparison below, because comparing a std::string
        // with a null pointer is undefined.
        if (!c.written) {
            EXPECT_FALSE(date) << c.text;
            continue;
        }
        ASSERT_TRUE(date) << c.text;
        EXPECT_EQ(format_date(*date, c.write_pattern), c.written) << c.text;
    }
    // Hours are held on the 24-hour clock: 12 am becomes 0 and 1 pm becomes 13.
    EXPECT_EQ(parse_date("12:30 am", "h:MM tt")->hour, 0u);
    EXPECT_EQ(parse_date("1:05 pm", "h:MM tt")->hour, 13u);
}

TEST(Dates, WritingExtremes) {
    EXPECT_EQ(format_date({5, 1, 1}, "yyyy"), "0005");
    EXPECT_EQ(format_date({2024, 1, 1}, "yy"), "24");
    // There is no thirteenth month name, so the number is written instead of reading outside the
    // name table.
    EXPECT_EQ(format_date({2024, 13, 1}, "mmmm"), "13");
    EXPECT_EQ(format_date({2024, 3, 7}, "dd.mm 'x'"), "07.03 'x'");
    // weekdays stay in range for any year the type holds
    for (std::int32_t year : {INT32_MAX, INT32_MIN, -1, 0}) {
        const std::string day = format_date({year, 1, 31}, "dddd");
        EXPECT_FALSE(day.empty()) << year;
    }
    // Two fixed points pin the actual weekday, the second in year 0 of the Gregorian calendar
    // extended backwards.
    EXPECT_EQ(format_date({2000, 1, 1}, "dddd"), "Saturday");
    EXPECT_EQ(format_date({0, 3, 1}, "dddd"), "Wednesday");
}

struct FormatCase {
    const char* script;
    const char* value;
    const char* shown;
};

TEST(Formats, DisplayTexts) {
    // The second argument of AFNumber_Format picks the separators: 0 gives 1,234.57, 1 drops the
    // grouping, 2 gives 1.234,50 and 4 groups with apostrophes. The third picks the negative
    // style, where 2 uses parentheses. Halves round away from zero, so 2.5 shows as 3, and -0.004
    // keeps its sign as "-0.00". Percent multiplies by 100 first: 0.125 shows as 12.5%. A value
    // that does not fit its format, such as "abc" or a four-digit "1234", is shown as it is.
    const FormatCase cases[] = {
        {"AFNumber_Format(2, 0, 0, 0, \"\\u20ac \", true);", "-1234.567", "-€ 1,234.57"},
        {"AFNumber_Format(2, 0, 2, 0, \"\\u20ac \", true);", "-1234.567", "(€ 1,234.57)"},
        {"AFNumber_Format(0, 1, 0, 0, \"\", false);", "1234.5", "1235"},
        {"AFNumber_Format(0, 1, 0, 0, \"\", false);", "2.5", "3"},
        {"AFNumber_Format(2, 2, 0, 0, \" EUR\", false);", "1234.5", "1.234,50 EUR"},
        {"AFNumber_Format(2, 4, 0, 0);", "1234567.891", "1'234'567.89"},
        {"AFNumber_Format(2, 0, 0, 0);", "-0.004", "-0.00"},
        {"AFNumber_Format(2, 0, 0, 0);", "abc", "abc"},
        {"AFNumber_Format(2, 0, 0, 0);", "", ""},
        {"AFPercent_Format(1, 0);", "0.125", "12.5%"},
        {"AFPercent_Format(1, 0);", "-0.5", "-50.0%"},
        {"AFDate_FormatEx(\"mm/dd/yyyy\");", "3/7/24", "03/07/2024"},
        {"AFDate_Format(1);", "3/7/2024", "3/7/24"},
        {"AFTime_Format(1);", "13:05", "1:05 pm"},
        {"AFSpecial_Format(1);", "123456789", "12345-6789"},
        {"AFSpecial_Format(1);", "1234", "1234"},
        {"AFSpecial_Format(9);", "123456789", "123-45-6789"},
        {"AFSpecial_KeystrokeEx(\"AA-99\");", "xy12", "xy-12"},
    };
    for (const FormatCase& c : cases) {
        auto format = parse_format(c.script);
        ASSERT_TRUE(format) << c.script;
        EXPECT_EQ(format_value(*format, c.value), c.shown) << c.script << " " << c.value;
    }
}

TEST(Formats, Recognition) {
    auto number = parse_format("AFNumber_Format(2, 0, 0, 0, \"\\u20ac \", true);");
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, (NativeFormat{NativeFormat::Number{2, 0, 0, "€ ", true}}));
    // Out-of-range arguments are brought into range instead of refused: 300 becomes 255, -2
    // becomes 0 and 1.9 is cut to 1. The missing last arguments fall back to an empty currency
    // placed in front.
    EXPECT_EQ(*parse_format("AFNumber_Format(300, -2, 1.9)"), (NativeFormat{NativeFormat::Number{255, 0, 1, "", true}}));
    EXPECT_EQ(*parse_format("AFNumber_Format(1, 0, 0, 0, 'kr', 0)"), (NativeFormat{NativeFormat::Number{1, 0, 0, "kr", false}}));
    // A dot before the name is fine, but letters or an underscore make it a different identifier,
    // as the refused calls below show.
    EXPECT_EQ(*parse_format("x.AFDate_Format(1)"), (NativeFormat{NativeFormat::Date{"m/d/yy"}}));
    EXPECT_EQ(*parse_format("AFSpecial_Format(9)"), (NativeFormat{NativeFormat::Special{3}}));
    // A date or time number without a pattern is refused, unlike the special format above, where 9
    // is lowered to 3.
    EXPECT_FALSE(parse_format("AFDate_Format(20)"));
    EXPECT_FALSE(parse_format("AFTime_Format(4)"));
    EXPECT_FALSE(parse_format("myAFNumber_Format(2, 0, 0, 0)"));
    EXPECT_FALSE(parse_format("_AFNumber_Format(2)"));
    EXPECT_FALSE(parse_format("AFDate_FormatEx()"));
    EXPECT_FALSE(parse_format("var x = 1;"));
    // an unreadable call passes on to the next name
    EXPECT_EQ(*parse_format("AFNumber_Format(n); AFPercent_Format(1, 0)"), (NativeFormat{NativeFormat::Percent{1, 0}}));
}

TEST(Formats, HugeScalesNeverShowInfinity) {
    // Scaling 1e300 by 255 decimal places would exceed the largest double, about 1.8e308, and turn
    // into infinity. The length is 301 whole digits, the point and 255 decimals; style 1 adds no
    // separators.
    const std::string text = format_number(1e300, 255, 1);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.substr(0, 4), "1000");
    EXPECT_EQ(text.size(), 301u + 1 + 255);
    // format_number writes the magnitude only, so a caller has to add the sign itself. NaN is
    // written as zero.
    EXPECT_EQ(format_number(-7.0, 0, 0), "7");
    EXPECT_EQ(format_number(std::nan(""), 1, 0), "0.0");
}

TEST(Masks, Apply) {
    // In a mask 9 takes a digit, A takes a letter, and other characters are inserted. Punctuation
    // and blanks in the input are passed over, so " 555.123.4567 " fills the telephone mask. Too
    // few or too many characters are refused, and é counts as one letter although it takes two
    // bytes in UTF-8.
    EXPECT_EQ(apply_mask("99999-9999", "123456789"), "12345-6789");
    EXPECT_EQ(apply_mask("99999-9999", "12345"), std::nullopt);
    EXPECT_EQ(apply_mask("(999) 999-9999", " 555.123.4567 "), "(555) 123-4567");
    EXPECT_EQ(apply_mask("999", "1234"), std::nullopt);
    EXPECT_EQ(apply_mask("999", "123-"), "123");
    EXPECT_EQ(apply_mask("A9", "é5"), "é5");
    EXPECT_EQ(apply_mask("A9", "55"), std::nullopt);
}

struct KeystrokeCase {
    const char* script;  // nullptr: no format
    const char* entered;
    // Empty means the input is rejected, and the row's rejection text is then compared; otherwise
    // this is the exact text to store.
    std::optional<std::string> stored;
    const char* rejection = "";
};

TEST(Keystrokes, StoreOrReject) {
    // What is stored differs from what is shown. Numbers are reduced to plain digits, so
    // "$1,234.50" becomes "1234.5" and "(12)" becomes "-12". Masked texts and dates are checked
    // but kept as typed apart from outer blanks: "12-b" is stored unchanged. Blank input in a
    // number field clears it instead of failing, and without a format even the outer blanks stay.
    const KeystrokeCase cases[] = {
        {"AFNumber_Format(2,0,0,0)", "$1,234.50", "1234.5"},
        {"AFNumber_Format(2,0,0,0)", "7.0", "7"},
        {"AFNumber_Format(2,0,0,0)", "(12)", "-12"},
        {"AFNumber_Format(2,0,0,0)", "abc", std::nullopt,
         "The value entered does not match the format of the field [ Total ]"},
        {"AFNumber_Format(2,0,0,0)", "   ", ""},
        {"AFPercent_Format(2,0)", "12 %", "12"},
        {"AFSpecial_Format(0)", " 12345 ", "12345"},
        {"AFSpecial_Format(0)", "1234", std::nullopt,
         "The value entered does not match the format of the field [ Total ]"},
        {"AFSpecial_KeystrokeEx('99-A')", "12-b", "12-b"},
        {"AFDate_FormatEx('mm/dd/yyyy')", " 2/29/2024 ", "2/29/2024"},
        {"AFDate_FormatEx('mm/dd/yyyy')", "2/30/2024", std::nullopt,
         "Invalid date/time: please ensure that the date/time exists. Field [ Total ] should match format mm/dd/yyyy"},
        {nullptr, " as typed ", " as typed "},
    };
    for (const KeystrokeCase& c : cases) {
        std::optional<NativeFormat> format = c.script ? parse_format(c.script) : std::nullopt;
        if (c.script) {
            ASSERT_TRUE(format) << c.script;
        }
        auto result = check_keystroke(format, "Total", c.entered);
        if (c.stored) {
            ASSERT_TRUE(result) << c.entered;
            EXPECT_EQ(*result, *c.stored) << c.entered;
        } else {
            ASSERT_FALSE(result) << c.entered;
            EXPECT_EQ(result.error(), c.rejection);
        }
    }
}

TEST(Ranges, RecogniseAndCheck) {
    // The arguments form two pairs, a switch and its bound. The 100 is dropped here because its
    // switch is false.
    auto min_only = parse_range("AFRange_Validate(true, 0, false, 100);");
    ASSERT_TRUE(min_only);
    EXPECT_EQ(*min_only, (RangeCheck{0.0, std::nullopt}));
    // check_range returns the message to show, so an empty optional means the value is accepted.
    // Empty text and text that is not a number pass, as there is nothing to compare.
    EXPECT_EQ(check_range(min_only, "-1"), "Invalid value: must be greater than or equal to 0.");
    EXPECT_EQ(check_range(min_only, "n/a"), std::nullopt);
    EXPECT_EQ(check_range(min_only, ""), std::nullopt);
    // The switches may be numbers and the bounds may be text: 1 counts as true and '0' as the
    // bound 0.
    auto both = parse_range("AFRange_Validate(1, '0', 1, 100)");
    EXPECT_EQ(check_range(both, "150"),
              "Invalid value: must be greater than or equal to 0 and less than or equal to 100.");
    EXPECT_EQ(check_range(both, "50"), std::nullopt);
    auto max_only = parse_range("AFRange_Validate(false, 0, true, 2.5)");
    EXPECT_EQ(check_range(max_only, "3"), "Invalid value: must be less than or equal to 2.5.");
    // A bound that is missing or unreadable as a number leaves that side open. An argument that is
    // not a literal, like the bare a further down, refuses the whole call.
    EXPECT_EQ(*parse_range("AFRange_Validate()"), RangeCheck{});
    EXPECT_EQ(*parse_range("AFRange_Validate(true, [1], true, 'x')"), RangeCheck{});
    EXPECT_FALSE(parse_range("AFRange_Validate(a, 1)"));
    EXPECT_EQ(check_range(std::nullopt, "5"), std::nullopt);
}

struct CalcCase {
    const char* script;
    std::optional<std::string> result;
};

TEST(Calculations, Evaluate) {
    std::map<std::string, std::vector<std::string>, std::less<>> values{
        {"A", {"1"}}, {"B", {"2.5"}}, {"C", {"abc"}}, {"Price", {"2.5"}}, {"Qty", {"4"}}, {"Unit Price", {"3"}},
        {"1st", {"2"}}, {"group", {"1", "2", "3"}}};
    Lookup lookup = [&](std::string_view name) -> std::optional<std::vector<std::string>> {
        auto it = values.find(name);
        // An unknown name gives an empty list here, not an empty optional, and then counts as 0 in
        // a formula: Missing + 1 is 1.
        if (it == values.end()) return std::vector<std::string>{};
        return it->second;
    };
    // C holds "abc" and counts as 0, so the sum is 1 + 2.5 + 0 = 3.5; it still counts in the
    // average, 3.5 / 3, while the empty entry between the commas does not. Without fields a
    // product is 1 and the other operations are 0. In the notation a backslash lets a name contain
    // a space or begin with a digit. Infinity, leftover tokens and exponents such as 1e5 give no
    // result.
    const CalcCase cases[] = {
        {"AFSimple_Calculate(\"SUM\", \"A, B ,, C\");", "3.5"},
        {"AFSimple_Calculate(\"AVG\", \"A, B ,, C\");", "1.1666666666666667"},
        {"AFSimple_Calculate(\"PRD\", new Array(\"A\", \"B\"));", "2.5"},
        {"AFSimple_Calculate(\"MIN\", [\"A\", \"B\"]);", "1"},
        {"AFSimple_Calculate(\"MAX\", \"group\");", "3"},
        {"AFSimple_Calculate(\"SUM\", \"\");", "0"},
        {"AFSimple_Calculate(\"PRD\", \"\");", "1"},
        {"AFSimple_Calculate(\"AVG\", \"\");", "0"},
        {"AFSimple_Calculate(\"MIN\", \"\");", "0"},
        {"AFSimple_Calculate(\"MAX\", \"\");", "0"},
        {"/** BVCALC Price * Qty EVCALC **/", "10"},
        {"BVCALC (A + B) / 2 EVCALC", "1.75"},
        {"BVCALC -(-3) EVCALC", "3"},
        {"BVCALC Unit\\ Price * 2 EVCALC", "6"},
        {"BVCALC \\1st + 1 EVCALC", "3"},
        {"BVCALC A / 0 EVCALC", std::nullopt},
        {"BVCALC 2 3 EVCALC", std::nullopt},
        {"BVCALC EVCALC", std::nullopt},
        {"BVCALC 1e5 EVCALC", std::nullopt},
        {"BVCALC 1.2.3 EVCALC", std::nullopt},
        {"BVCALC Missing + 1 EVCALC", "1"},
    };
    for (const CalcCase& c : cases) {
        auto calculation = parse_calculation(c.script);
        // Malformed formulas must be recognised too: parse_calculation takes the text between the
        // marks, and errors inside it surface in calculate.
        ASSERT_TRUE(calculation) << c.script;
        EXPECT_EQ(calculate(*calculation, lookup), c.result) << c.script;
    }
    // 64 nested parentheses are the deepest that still evaluate; the second string adds one more
    // pair and gives no result.
    std::string deep = "BVCALC " + std::string(64, '(') + "1" + std::string(64, ')') + " EVCALC";
    EXPECT_EQ(calculate(*parse_calculation(deep), lookup), "1");
    deep = "BVCALC " + std::string(65, '(') + "1" + std::string(65, ')') + " EVCALC";
    EXPECT_EQ(calculate(*parse_calculation(deep), lookup), std::nullopt);
}

TEST(Calculations, Recognition) {
    EXPECT_EQ(*parse_calculation("AFSimple_Calculate('SUM', 'A, B')"),
              (Calculation{Calculation::Simple{SimpleOp::Sum, {"A", "B"}}}));
    // EVCALC has to come after BVCALC, and the simple call behind an unfinished notation is not
    // used as a fallback.
    EXPECT_FALSE(parse_calculation("EVCALC x BVCALC AFSimple_Calculate('SUM', 'A')"));
    // Operation names are case-sensitive, and the field list must be present as text or an array,
    // so a number is refused.
    EXPECT_FALSE(parse_calculation("AFSimple_Calculate('sum', 'A')"));
    EXPECT_FALSE(parse_calculation("AFSimple_Calculate('SUM')"));
    EXPECT_FALSE(parse_calculation("AFSimple_Calculate('SUM', 3)"));
    EXPECT_EQ(*parse_calculation("BVCALCEVCALC"), (Calculation{Calculation::Notation{""}}));
}

}  // namespace
}  // namespace qw::forms::af
