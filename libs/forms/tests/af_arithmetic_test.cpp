/*
 * Tests the arithmetic under calculated fields: evaluating token lists, splitting field lists,
 * collecting numbers through a Lookup, and converting between numbers and text. The expression
 * tests build their tokens with a local helper, so evaluate is exercised without the script
 * notation around it. evaluate returns the value and moves pos past what it used, so leftover
 * tokens show up in pos and not as a failure.
 */
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quirewell/forms/af.hpp"

namespace qw::forms::af {
namespace {

// Space-separated tokens: numbers and the operators + - * / ( ).
std::vector<Token> tokens(std::string_view text) {
    // A sign becomes an operator when it stands alone: "- 5" gives two tokens. Any other word must
    // be a readable decimal, because the result of read_decimal is dereferenced unchecked. Double
    // spaces produce empty words, which are skipped.
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(i, end - i);
        if (word.size() == 1 && std::string_view("+-*/()").find(word[0]) != std::string_view::npos)
            out.push_back(Token::make_operator(static_cast<char32_t>(word[0])));
        else if (!word.empty())
            out.push_back(Token::make_number(*read_decimal(word)));
        i = end + 1;
    }
    return out;
}

struct EvalCase {
    const char* text;
    std::optional<double> value;
    std::size_t consumed;
};

TEST(Evaluate, Precedence) {
    // Equal operators group from the left: 10 - 4 - 3 is 3, not 9, and 8 / 2 / 2 is 2, not 8.
    // Repeated minus signs are allowed, but a leading plus is not. "2 3" and "( 1 ) ) 2" succeed
    // with the part that forms an expression and stop there.
    const EvalCase cases[] = {
        {"2 + 3 * 4", 14, 5},
        {"( 2 + 3 ) * 4", 20, 7},
        {"10 - 4 - 3", 3, 5},
        {"8 / 2 / 2", 2, 5},
        {"- - 5", 5, 3},
        {"2 * - 3", -6, 4},
        {"2 3", 2, 1},
        {"( 1 ) ) 2", 1, 3},
        {"+ 5", std::nullopt, 0},
        {"( 1 + 2", std::nullopt, 0},
        {"2 *", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const EvalCase& c : cases) {
        auto t = tokens(c.text);
        std::size_t pos = 0;
        auto v = evaluate(t, pos, 0);
        EXPECT_EQ(v, c.value) << c.text;
        // After a failure pos is not checked, so the 0 in those rows is a filler.
        if (c.value) {
            EXPECT_EQ(pos, c.consumed) << c.text;
        }
    }
}

TEST(Evaluate, DivisionByZeroIsIeee) {
    auto t = tokens("1 / 0");
    std::size_t pos = 0;
    auto v = evaluate(t, pos, 0);
    ASSERT_TRUE(v);
    EXPECT_TRUE(std::isinf(*v));
    t = tokens("0 / 0");
    // pos is both input and output; without the reset, the second expression would be read from
    // its end.
    pos = 0;
    v = evaluate(t, pos, 0);
    ASSERT_TRUE(v);
    EXPECT_TRUE(std::isnan(*v));
}

TEST(Evaluate, NestingLimit) {
    auto wrapped = [](int n) {
        std::vector<Token> t(static_cast<std::size_t>(n), Token::make_operator(U'('));
        t.push_back(Token::make_number(7));
        t.insert(t.end(), static_cast<std::size_t>(n), Token::make_operator(U')'));
        return t;
    };
    auto t = wrapped(kMaxExpressionDepth);
    std::size_t pos = 0;
    EXPECT_EQ(evaluate(t, pos, 0), 7.0);
    EXPECT_EQ(pos, t.size());
    t = wrapped(kMaxExpressionDepth + 1);
    pos = 0;
    EXPECT_EQ(evaluate(t, pos, 0), std::nullopt);

    // Minus signs draw on the same depth limit as parentheses. One sign too many fails; with one
    // erased, exactly kMaxExpressionDepth remain. The expected 1.0 also needs that limit to be
    // even, as each sign flips the result.
    std::vector<Token> minus(kMaxExpressionDepth + 1, Token::make_operator(U'-'));
    minus.push_back(Token::make_number(1));
    pos = 0;
    EXPECT_EQ(evaluate(minus, pos, 0), std::nullopt);
    minus.erase(minus.begin());
    pos = 0;
    EXPECT_EQ(evaluate(minus, pos, 0), 1.0);
}

TEST(FieldLists, Split) {
    EXPECT_EQ(split_field_list("a, , b ,c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split_field_list(" , ,, "), std::vector<std::string>{});
    // The ideographic space U+3000 is trimmed like an ordinary blank.
    EXPECT_EQ(split_field_list("Total,\u3000Tax"), (std::vector<std::string>{"Total", "Tax"}));
}

TEST(FieldLists, LiteralTexts) {
    std::vector<Argument> items{Argument::make_text("A"), Argument::make_number(3), Argument::make_number(2.5),
                                Argument::make_bool(true), Argument::make_array({})};
    // Numbers turn into names through their text form, while booleans and arrays are left out.
    EXPECT_EQ(literal_texts(items), (std::vector<std::string>{"A", "3", "2.5"}));
}

TEST(FieldLists, Numbers) {
    std::map<std::string, std::vector<std::string>, std::less<>> values{
        {"A", {"1"}}, {"B", {"abc"}}, {"C", {"2.5", "1,5"}}, {"E", {}}};
    Lookup lookup = [&](std::string_view name) -> std::optional<std::vector<std::string>> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    // Traced in order: A gives 1, B is not a number and counts as 0, E has no values and adds
    // nothing, C adds 2.5 and 1.5, the missing name is skipped, and the second A is not counted
    // again.
    std::vector<std::string> names{"A", "B", "E", "C", "missing", "A"};
    EXPECT_EQ(field_numbers(names, lookup), (std::vector<double>{1, 0, 2.5, 1.5}));
}

struct ParseCase {
    const char* text;
    std::optional<double> value;
};

TEST(ParseNumber, AmountsAsTyped) {
    // The role of a lone comma depends on the digits after it: "1,5" and "12,75" are decimals, but
    // "1,234" is a grouped thousand. When both separators occur, the last one is the decimal mark,
    // so "1.234,56" is 1234.56. Enclosing parentheses negate, an unclosed "((5" does not, and
    // "1e999" is refused because it overflows a double.
    const ParseCase cases[] = {
        {"1.234,56", 1234.56}, {"1,5", 1.5},       {"12,75", 12.75},       {"1,234", 1234},
        {"1,234,567", 1234567}, {"(1,000)", -1000}, {"12 %", 12},           {"$1,234.50", 1234.5},
        {" € 3 ", 3},           {"1'000", 1000},    {"-7", -7},             {"1e3", 1000},
        {"abc", std::nullopt},  {"inf", std::nullopt}, {"", std::nullopt}, {"()", std::nullopt},
        {"1e999", std::nullopt}, {"nan", std::nullopt}, {"((5", 5},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

TEST(NumberText, ShortestDigitsWithoutExponent) {
    EXPECT_EQ(number_text(7), "7");
    EXPECT_EQ(number_text(-12), "-12");
    // The sum is not exactly 0.3 in binary, and the text must keep enough digits to read back as
    // the same double.
    EXPECT_EQ(number_text(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(number_text(1e-7), "0.0000001");
}

}  // namespace
}  // namespace qw::forms::af
