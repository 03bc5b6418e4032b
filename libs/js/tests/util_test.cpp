/*
 * Pins down the text that util.printf, util.printx and util.printd return, by evaluating short
 * scripts and comparing the results; a thrown error comes back as text beginning with "error: ".
 * Table tests go through expect_all. The printd tests put a declaration of d, either a real Date
 * or an object built by fake_date, in front of the call.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace qw::js {
namespace {

using jstest::eval;

struct Case {
    const char* script;
    const char* result;
};

void expect_all(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
}

// The digit after a comma picks the separators: 0 gives 1,234,567.5, 1 drops the grouping, 2 gives
// 1.234.567,5 and 3 gives 1234567,5, while 7 acts like 1. %d cuts toward zero and loses the sign
// of a zero, so -0.4 prints 0, but %.2f keeps it and prints -0.001 as -0.00.
TEST(Printf, Numbers) {
    // %x works on a signed 64-bit integer: -1 prints sixteen Fs, values out of range stick at the
    // nearest limit and NaN becomes 0. Exact halves round to the even digit, so 0.125 gives 0.12.
    expect_all({
        {"util.printf('%,08.2f', 1234.5)", "1,234.50"},
        {"util.printf('%07.2f', -3.14159)", "-003.14"},
        {"util.printf('%x', -1)", "FFFFFFFFFFFFFFFF"},
        {"util.printf('%x', 255)", "FF"},
        {"util.printf('%x', 3.9)", "3"},
        {"util.printf('%x', 1e30)", "7FFFFFFFFFFFFFFF"},
        {"util.printf('%x', -1e30)", "8000000000000000"},
        {"util.printf('%x', NaN)", "0"},
        {"util.printf('%+d', 42)", "+42"},
        {"util.printf('%d', '12.7')", "12"},
        {"util.printf('%d', 'abc')", "NaN"},
        {"util.printf('%d|%d|%d|%+d', 2.9, -2.9, -0.4, -0.4)", "2|-2|0|+0"},
        {"util.printf('%d', -0.5)", "0"},
        {"util.printf('%.2f|%.2f', -0.001, 0.125)", "-0.00|0.12"},
        {"util.printf('%.1f', 0.25)", "0.2"},
        {"util.printf('%f', 1.5)", "1.500000"},
        {"util.printf('%,0.1f|%,1.1f|%,2.1f|%,3.1f|%,7.1f', 1234567.5, 1234567.5, 1234567.5, 1234567.5, 1234567.5)",
         "1,234,567.5|1234567.5|1.234.567,5|1234567,5|1234567.5"},
        {"util.printf('%,0d', 123456)", "123,456"},
        {"util.printf('%,0d', -1234)", "-1,234"},
        {"util.printf('% d|% d', 5, -5)", " 5|-5"},
        {"util.printf('%06d|% 06d|%+06d', -42, 42, 42)", "-00042| 00042|+00042"},
        {"util.printf('%d|%f|%d', Infinity, -Infinity, NaN)", "inf|-inf|NaN"},
        {"util.printf('%d', 1e21)", "1000000000000000000000"},
        {"util.printf('%,0d', 1e21)", "1,000,000,000,000,000,000,000"},
        {"util.printf('%#d', 7)", "7"},
    });
}

// A missing argument prints as NaN for %d and %f, 0 for %x and nothing for %s; surplus arguments
// are ignored. An unknown character ends the conversion: in '%-5d' the 7 is printed at the minus
// and "5d" stays as text. Zero padding applies to decimal numbers only, so %05x pads with spaces.
// Precision on %s counts whole code points, never half a surrogate pair.
TEST(Printf, TextsAndParsing) {
    expect_all({
        {"util.printf('%5s', 'ab')", "   ab"},
        {"util.printf('%.3s', 'abcdef')", "abc"},
        {"util.printf('%.0s|', 'abc')", "|"},
        {"util.printf('%05s|%05x', 'ab', 255)", "   ab|   FF"},
        {"util.printf('%-5d', 7)", "75d"},
        {"util.printf('%d %f %x %s|')", "NaN NaN 0 |"},
        {"util.printf('a%', 'b')", "ab"},
        {"util.printf('a%')", "a"},
        {"util.printf('100%%', 1)", "100%"},
        {"util.printf('%,', 'v')", "v"},
        {"util.printf('%,x5d', 12345)", "12,345"},
        {"util.printf('%.', 'v')", ""},
        {"util.printf('%5', 'v')", "    v"},
        {"util.printf('%s', null) + util.printf('%s', undefined)", ""},
        {"util.printf('%s %s', 'a', 'b', 'c')", "a b"},
        {"util.printf()", ""},
        {"util.printf(null)", ""},
        {"util.printf('\\u00e9%3s', '\\u00fc')", "\xC3\xA9  \xC3\xBC"},
        {"util.printf('%.1s', '\\ud83d\\ude00x')", "\xF0\x9F\x98\x80"},
        {"util.printf.length + ' ' + util.printd.length + ' ' + util.printx.length", "1 2 2"},
        {"util.printf('%d %d', 1, { valueOf: function () { throw new Error('v'); } })", "error: Error: v"},
    });
}

TEST(Printf, WidthAndPrecisionAreCapped) {
    EXPECT_EQ(eval("util.printf('%65535s', 'x').length"), "65535");
    // One digit, the point and 65535 decimals make 65537 characters; the cap is on the precision,
    // not on the length of the result.
    EXPECT_EQ(eval("util.printf('%.65535f', 1).length"), "65537");
    EXPECT_EQ(eval("util.printf('%65536s', 'x')"), "error: TypeError: util.printf width or precision is over 65535");
    // This number does not fit in 64 bits, so it also shows that reading the digits must not wrap
    // round to a small, accepted value.
    EXPECT_EQ(eval("util.printf('%.99999999999999999999999f', 1)"),
              "error: TypeError: util.printf width or precision is over 65535");
    // The refusal comes before the value is converted.
    EXPECT_EQ(eval("util.printf('%99999d', { valueOf: function () { throw new Error('v'); } })"),
              "error: TypeError: util.printf width or precision is over 65535");
}

// 9, A and X take the next digit, letter or either from the source and skip what does not fit, ?
// takes any character and * takes the rest. >, < and = switch to upper, lower and unchanged case,
// so '>?=?<?' turns abC into Abc. A backslash makes the next character literal, untouched by the
// case setting.
TEST(Printx, Pictures) {
    expect_all({
        {"util.printx('(999) 999-9999', '555.123.4567')", "(555) 123-4567"},
        {"util.printx('>AAA', 'a-b-c')", "ABC"},
        {"util.printx('>A-A', 'ab')", "A-B"},
        {"util.printx('<*', 'MiXeD')", "mixed"},
        {"util.printx('>?=?<?', 'abC')", "Abc"},
        {"util.printx('>*', 'stra\\u00dfe')", "STRASSE"},
        {"util.printx('XXX', '--a1\\u0663')", "a1\xD9\xA3"},
        {"util.printx('A', '1\\u00e9')", "\xC3\xA9"},
        {"util.printx('99?\?', '1x')", "1"},
        {"util.printx('\\\\9\\\\', '5')", "9\\"},
        {"util.printx('>\\\\a', '')", "a"},
        {"util.printx('[?]')", "[]"},
        {"util.printx()", ""},
        {"util.printx('?\?', 5.5)", "5."},
    });
}

// Numeric formats are cut to an integer, with NaN as 0, and numbers other than 0 and 1 print like
// 2. A string is a pattern even when it holds a digit, so '0' prints 0. Script months count from
// zero, which makes month 2 March.
TEST(Printd, NumberedFormats) {
    const std::string date = "var d = new Date(2024, 2, 5, 14, 7, 9); ";
    struct DateCase {
        // Script source pasted into the call as it stands, so string formats carry their own
        // quotes.
        const char* format;
        const char* result;
    };
    // In the last row the literal is split because the hex escape would otherwise take in the 3.
    const DateCase cases[] = {
        {"0", "D:20240305140709"},
        {"1", "2024.03.05 14:07:09"},
        {"2", "3/5/24 2:07:09 pm"},
        {"1.9", "2024.03.05 14:07:09"},
        {"0.9", "D:20240305140709"},
        {"NaN", "D:20240305140709"},
        {"-1", "3/5/24 2:07:09 pm"},
        {"7", "3/5/24 2:07:09 pm"},
        {"'0'", "0"},
        {"''", ""},
        {"undefined", ""},
        {"'dddd, mmmm d, yyyy'", "Tuesday, March 5, 2024"},
        {"'ddd mmm dd'", "Tue Mar 05"},
        {"'HHH:MMM:sss yyyyy'", "14:07:09 2024"},
        {"'h hh t tt'", "2 02 p pm"},
        {"'\\\\y\\\\\\\\D Y S'", "y\\D Y S"},
        {"'yy\\\\'", "24\\"},
        {"'\\u00e9\\u00e9 \\\\\\u00fcm'", "\xC3\xA9\xC3\xA9 \xC3\xBC" "3"},
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(eval(date + "util.printd(" + c.format + ", d)"), c.result) << c.format;
}

// The arguments are pasted in as script source, so a caller can pass NaN or a quoted string as
// well as a number. Minutes and seconds are fixed at 0.
std::string fake_date(const char* year, const char* month, const char* date, const char* day, const char* hours) {
    return std::string("var d = { getFullYear: function () { return ") + year + "; }, getMonth: function () { return " +
           month + "; }, getDate: function () { return " + date + "; }, getDay: function () { return " + day +
           "; }, getHours: function () { return " + hours +
           "; }, getMinutes: function () { return 0; }, getSeconds: function () { return 0; } }; ";
}

TEST(Printd, ObjectsWithTheSevenMethods) {
    // Names wrap round: day 9 is 9 mod 7 = 2, Tuesday, and month 13 is 13 mod 12 = 1, February.
    // The number is not wrapped, so m prints 13 + 1 = 14. Hour 0 reads as 12 am.
    EXPECT_EQ(eval(fake_date("2024", "13", "1", "9", "0") + "util.printd('ddd mmmm m h hh t tt', d)"),
              "Tue February 14 12 12 a am");
    EXPECT_EQ(eval(fake_date("5", "0", "1", "0", "12") + "util.printd('yyyy yy h tt', d)"), "0005 05 12 pm");
    // Runs of one or three y print the same two digits as yy.
    EXPECT_EQ(eval(fake_date("2024", "0", "1", "0", "23") + "util.printd('y yy yyy h', d)"), "24 24 24 11");
    // The minus sign counts toward the padded width, hence -005 for four places.
    EXPECT_EQ(eval(fake_date("-5", "0", "-5", "0", "0") + "util.printd('yyyy d dd yy', d)"), "-005 -5 -5 -5");
    EXPECT_EQ(eval(fake_date("'2024'", "0", "1", "0", "0") + "util.printd('yyyy', d)"), "2024");
}

// The order of the checks matters here: the format is converted to text before the date is
// examined, so its own error wins over the bad second argument.
TEST(Printd, Failures) {
    expect_all({
        {"util.printd('yyyy')", "error: TypeError: util.printd needs a Date"},
        {"util.printd('yyyy', '2024-01-01')", "error: TypeError: util.printd needs a Date"},
        {"util.printd('yyyy', {})", "error: TypeError: util.printd needs a Date"},
        {"util.printd('yyyy', new Date('not a date'))", "error: TypeError: invalid date"},
        {"util.printd({ toString: function () { throw new Error('fmt'); } }, 5)", "error: Error: fmt"},
    });
    // The date's methods are called even when the format is empty and would use none of them.
    EXPECT_EQ(eval("var d = new Date(); d.getHours = function () { throw new Error('hours'); }; util.printd('', d)"),
              "error: Error: hours");
    EXPECT_EQ(eval(fake_date("2024", "NaN", "1", "0", "0") + "util.printd('', d)"), "error: TypeError: invalid date");
    // A real Date is refused too once one of its methods has been replaced by something that
    // cannot be called.
    EXPECT_EQ(eval("var d = new Date(); d.getMonth = 5; util.printd('', d)"),
              "error: TypeError: util.printd needs a Date");
}

}  // namespace
}  // namespace qw::js
