/*
 * Tests the reader of literal script arguments and the conversion of the resulting values to
 * numbers and text. Most tests use the args helper, which puts a Cursor at the start of the text
 * and reads up to the closing parenthesis. Refusal is all or nothing: one argument that is not a
 * literal, such as event.value, makes the whole list come back empty.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "quirewell/forms/af.hpp"

namespace qw::forms::af {
namespace {

// The opening parenthesis counts as already read, so the inputs begin with the first argument and
// must supply the closing one themselves.
std::optional<std::vector<Argument>> args(std::string_view text) {
    Cursor c{text};
    auto result = parse_arguments(c, ')');
    if (result) {
        // The cursor is checked after a success only; where it stands after a refusal is left
        // open.
        EXPECT_LE(c.pos, text.size());
    }
    return result;
}

TEST(Arguments, NumberFormatCall) {
    // The doubled backslash means the parser receives the six characters of the escape, not the
    // euro sign, and has to decode them.
    auto a = args("2, 0, 0, 0, \"\\u20ac \", true)");
    ASSERT_TRUE(a);
    std::vector<Argument> expected{Argument::make_number(2), Argument::make_number(0), Argument::make_number(0),
                                   Argument::make_number(0), Argument::make_text("€ "), Argument::make_bool(true)};
    EXPECT_EQ(*a, expected);
}

TEST(Arguments, CursorStopsAfterClose) {
    std::string_view text = "1, 'a')rest";
    Cursor c{text};
    ASSERT_TRUE(parse_arguments(c, ')'));
    EXPECT_EQ(text.substr(c.pos), "rest");
}

TEST(Arguments, ArraysWrittenEitherWay) {
    auto a = args("\"SUM\", new Array (\"A\", \"B\"))");
    auto b = args("\"SUM\", [\"A\", \"B\"])");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ((*a)[1].kind, Argument::Kind::Array);
}

struct ListCase {
    const char* text;
    bool reads;
};

TEST(Arguments, AcceptedAndRefusedLists) {
    // One trailing comma is accepted, but an empty place before or between arguments is not. A
    // high surrogate right before the closing quote is refused, whereas TextEscapes has one
    // followed by more text that is replaced instead.
    const ListCase cases[] = {
        {")", true},
        {"1, 2,)", true},
        {"  'x'  ,  )", true},
        {", 1)", false},
        {"1,, 2)", false},
        {"event.value)", false},
        {"'unclosed)", false},
        {"\"unclosed", false},
        {"1", false},
        {"1 2)", false},
        {"new Array 1)", false},
        {"1.2.3)", false},
        {"truex)", false},
        {"'\\u12')", false},
        {"'\\ud83d')", false},
        {"'\\ud83d\\uzzzz')", false},
        {"", false},
    };
    for (const ListCase& c : cases) EXPECT_EQ(args(c.text).has_value(), c.reads) << c.text;
}

struct NumberCase {
    const char* text;
    double value;
};

TEST(Arguments, Numbers) {
    const NumberCase cases[] = {{"1e3)", 1000}, {".5)", 0.5}, {"+2)", 2}, {"-0.25)", -0.25}, {"7.)", 7}};
    for (const NumberCase& c : cases) {
        auto a = args(c.text);
        ASSERT_TRUE(a) << c.text;
        ASSERT_EQ(a->size(), 1u);
        EXPECT_EQ((*a)[0], Argument::make_number(c.value)) << c.text;
    }
}

struct TextCase {
    const char* text;
    const char* value;
};

TEST(Arguments, TextEscapes) {
    // The two surrogate escapes d83d and de00 combine into the single character U+1F600; a lone
    // half becomes U+FFFD. Some expected strings are split in two because a C++ hex escape takes
    // in every hex digit that follows, so "\xBD" joined to "abcdef" would swallow the letters. An
    // unknown escape such as \q just loses its backslash.
    const TextCase cases[] = {
        {R"('\u00e9')", "é"},
        {R"("\ud83d\ude00")", "😀"},
        {R"("\ud83dabcdef")", "\xEF\xBF\xBD" "abcdef"},
        {R"("\ude00x")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\u0041xx")", "\xEF\xBF\xBD" "Axx"},
        {R"('a\nb\tc\r')", "a\nb\tc\r"},
        {R"('\"\'\\\/\q')", "\"'\\/q"},
        {R"("it's")", "it's"},
        {"'\xff'", "\xEF\xBF\xBD"},
    };
    for (const TextCase& c : cases) {
        auto a = args(std::string(c.text) + ")");
        ASSERT_TRUE(a) << c.text;
        ASSERT_EQ(a->size(), 1u);
        EXPECT_EQ((*a)[0], Argument::make_text(c.value)) << c.text;
    }
}

// nested(2) gives "[[1]])"; the last parenthesis ends the argument list.
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + "1" + std::string(static_cast<std::size_t>(depth), ']') + ")";
}

TEST(Arguments, ArraysNestSixtyFourDeep) {
    EXPECT_TRUE(args(nested(kMaxArrayDepth)));
    EXPECT_FALSE(args(nested(kMaxArrayDepth + 1)));
    // new Array counts the same way
    std::string deep;
    for (int i = 0; i < kMaxArrayDepth + 1; ++i) deep += "new Array(";
    // One parenthesis closes each new Array( and one more ends the list, so the text is balanced
    // and depth is the reason for refusal.
    deep += "1" + std::string(kMaxArrayDepth + 1, ')') + ")";
    EXPECT_FALSE(args(deep));
}

TEST(Arguments, AsNumberAndAsText) {
    // Blanks around a number in text are ignored, but "inf" is refused even though common number
    // readers accept it. A boolean has a number value, 1 or 0, yet no text.
    EXPECT_EQ(Argument::make_text(" 12.5 ").as_number(), 12.5);
    EXPECT_EQ(Argument::make_text("abc").as_number(), std::nullopt);
    EXPECT_EQ(Argument::make_text("inf").as_number(), std::nullopt);
    EXPECT_EQ(Argument::make_bool(true).as_number(), 1.0);
    EXPECT_EQ(Argument::make_bool(false).as_number(), 0.0);
    EXPECT_EQ(Argument::make_array({}).as_number(), std::nullopt);

    EXPECT_EQ(Argument::make_number(3).as_text(), "3");
    EXPECT_EQ(Argument::make_number(0.25).as_text(), "0.25");
    EXPECT_EQ(Argument::make_number(1e21).as_text(), "1000000000000000000000");
    EXPECT_EQ(Argument::make_text("x").as_text(), "x");
    EXPECT_EQ(Argument::make_bool(true).as_text(), std::nullopt);
    EXPECT_EQ(Argument::make_array({}).as_text(), std::nullopt);
}

}  // namespace
}  // namespace qw::forms::af
