#include <gtest/gtest.h>

#include "quirewell/fonts/metrics.hpp"

using namespace qw::fonts;
using Lines = std::vector<std::string>;

TEST(HelveticaWidth, Advances) {
    EXPECT_DOUBLE_EQ(helvetica_width("Hello", 10), 23.12);
    EXPECT_DOUBLE_EQ(helvetica_width("", 10), 0);
    struct Case {
        const char* text;
        double thousandths;
    } cases[] = {
        {" !',.:;Iijl|\t\n\x0b\x0c\r", 260 * 17},
        {"\"()-/[]frt", 3330},
        {"Jcksvxyz", 4000},
        {"0123456789abdeghnopqu#$?_", 556 * 25},
        {"AZ", 1360},
        {"wMmW@", 722 + 833 + 833 + 944 + 1015},
        {"%&*+<=>\\^`{}~\x7f\x01", 584 * 15},
        {"\u00a0\u2003\u3000\u0085", 260 * 4},  // white space outside ASCII
        {"\u00e9\u4e2d\u20ac", 584 * 3},        // accented, CJK, symbol
        {"\xff", 584},                          // a malformed byte counts as one character
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(helvetica_width(c.text, 1000), c.thousandths) << c.text;
}

TEST(WrapText, Paragraphs) {
    EXPECT_EQ(wrap_text("", 10, 100), Lines{""});
    EXPECT_EQ(wrap_text("a\r\nb", 10, 100), (Lines{"a", "", "b"}));
    EXPECT_EQ(wrap_text("a\rb", 10, 100), (Lines{"a", "b"}));
    EXPECT_EQ(wrap_text("a\n", 10, 100), (Lines{"a", ""}));
    EXPECT_EQ(wrap_text("  x", 10, 100), Lines{"x"});
    EXPECT_EQ(wrap_text("a  b", 10, 100), Lines{"a  b"});
    EXPECT_EQ(wrap_text("a\tb\u00a0c", 10, 100), Lines{"a\tb\u00a0c"});  // only U+0020 separates words
}

TEST(WrapText, BreaksLinesAndWords) {
    // "aa" is 11.12 at size 10; "aa aa" is 24.84.
    EXPECT_EQ(wrap_text("aa aa aa", 10, 24.84), (Lines{"aa aa", "aa"}));
    EXPECT_EQ(wrap_text("aa aa aa", 10, 24.83), (Lines{"aa", "aa", "aa"}));
    // A trailing space past the width ends the line; the paragraph's last line is then empty.
    EXPECT_EQ(wrap_text("aa ", 10, 11.12), (Lines{"aa", ""}));
    EXPECT_EQ(wrap_text("aa ", 10, 20), (Lines{"aa "}));    // a trailing space that fits stays
    // A long word is split between characters, at least one on each line, also at width zero.
    EXPECT_EQ(wrap_text("aaaaa", 10, 11.12), (Lines{"aa", "aa", "a"}));
    EXPECT_EQ(wrap_text("x aaaaa", 10, 11.12), (Lines{"x", "aa", "aa", "a"}));
    EXPECT_EQ(wrap_text("ab\u00e9", 10, 0), (Lines{"a", "b", "\u00e9"}));
    EXPECT_EQ(wrap_text("ab", 10, -5), (Lines{"a", "b"}));
    EXPECT_EQ(wrap_text("aaa b", 10, 16.68), (Lines{"aaa", "b"}));
}

TEST(ToWinAnsi, OneBytePerCharacter) {
    EXPECT_EQ(to_win_ansi("Az~ \u00a0\u00e9\u00ff"), "Az~ \xa0\xe9\xff");
    EXPECT_EQ(to_win_ansi("\u0152\u2013\t\n"), "?\x96 ?");
    EXPECT_EQ(to_win_ansi("\u20ac\u201a\u201e\u2026\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u2122"),
              "\x80\x82\x84\x85\x91\x92\x93\x94\x95\x96\x97\x99");
    EXPECT_EQ(to_win_ansi("\u0192\u2020\u0160\u0178\u0080\r\x01\u4e2d"), "????????");
    EXPECT_EQ(to_win_ansi("a\xff" "b"), "a?b");
}

TEST(PdfLiteral, Escapes) {
    EXPECT_EQ(pdf_literal("a(b)\\c\n"), "(a\\(b\\)\\\\c\\n)");
    EXPECT_EQ(pdf_literal("\r\t\x01\xff("), "(\\r\t\x01\xff\\()");
    EXPECT_EQ(pdf_literal(""), "()");
}
