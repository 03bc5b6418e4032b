// The AF script calls that the forms library reads and performs itself: arguments, arithmetic,
// number reading and writing, and the records of recognised formats, checks and calculations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qw::forms::af {

// ---- call arguments ----

struct Argument {
    enum class Kind { Number, Text, Bool, Array };

    Kind kind = Kind::Number;
    double number = 0;
    std::string text;
    bool flag = false;
    std::vector<Argument> items;  // Array

    static Argument make_number(double v) { return {Kind::Number, v}; }
    static Argument make_text(std::string t) { return {Kind::Text, 0, std::move(t)}; }
    static Argument make_bool(bool b) { return {Kind::Bool, 0, {}, b}; }
    static Argument make_array(std::vector<Argument> a) { return {Kind::Array, 0, {}, false, std::move(a)}; }

    // Number as is, Bool as 1 or 0, Text trimmed and read as a plain decimal number.
    std::optional<double> as_number() const;
    // Text as is, Number as its number_text; others none.
    std::optional<std::string> as_text() const;

    friend bool operator==(const Argument&, const Argument&) = default;
};

constexpr int kMaxArrayDepth = 64;  // array literals nest at most this deep in one call

// A script being read: UTF-8 bytes, the byte position and the array nesting depth.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;
};

// Reads literals separated by commas up to `close`, with the cursor just after the opening
// character; on success the cursor stands after `close`. None when anything is not a literal.
std::optional<std::vector<Argument>> parse_arguments(Cursor& cursor, char close);

// ---- arithmetic ----

struct Token {
    enum class Kind { Number, Operator };
    Kind kind = Kind::Number;
    double number = 0;
    char32_t op = 0;  // + - * / ( )

    static Token make_number(double v) { return {Kind::Number, v, 0}; }
    static Token make_operator(char32_t c) { return {Kind::Operator, 0, c}; }
    friend bool operator==(const Token&, const Token&) = default;
};

constexpr int kMaxExpressionDepth = 64;  // parentheses and unary minus signs nest at most this deep

// One expression from `pos`, leaving `pos` after the last token used. Callers pass depth 0 and
// accept the value only when `pos` reached the end.
std::optional<double> evaluate(std::span<const Token> tokens, std::size_t& pos, int depth);
std::optional<double> evaluate_factor(std::span<const Token> tokens, std::size_t& pos, int depth);

// "a, , b ,c" -> a, b, c (pieces trimmed of White_Space, empty ones dropped).
std::vector<std::string> split_field_list(std::string_view text);

// Texts and numbers of an array literal as texts; other items skipped.
std::vector<std::string> literal_texts(std::span<const Argument> items);

// For a name: the value texts of the fields it selects, or none when it selects nothing known.
using Lookup = std::function<std::optional<std::vector<std::string>>(std::string_view name)>;

// The numbers the named fields' values stand for (0 for a text that is no number); the sequence
// ends at the first name the lookup has no answer for.
std::vector<double> field_numbers(std::span<const std::string> names, const Lookup& lookup);

// ---- numbers ----

// A number as people type amounts: 1.234,56 / 1,5 / $1,234.50 / (1,000) / 12 %. Finite only.
std::optional<double> parse_number(std::string_view text);

// Whole numbers below 10^15 without a point, others with the shortest round-trip digits, never
// with an exponent.
std::string number_text(double value);

// Optional sign, digits with an optional fraction, optional exponent; the whole text, finite.
std::optional<double> read_decimal(std::string_view text);

// ---- recognised scripts ----

struct NativeFormat {
    struct Number {
        std::uint8_t decimals = 0;
        std::uint8_t separator_style = 0;
        std::uint8_t negative_style = 0;
        std::string currency;
        bool currency_prepend = true;
        friend bool operator==(const Number&, const Number&) = default;
    };
    struct Percent {
        std::uint8_t decimals = 0;
        std::uint8_t separator_style = 0;
        friend bool operator==(const Percent&, const Percent&) = default;
    };
    struct Date {
        std::string pattern;
        friend bool operator==(const Date&, const Date&) = default;
    };
    struct Time {
        std::string pattern;
        friend bool operator==(const Time&, const Time&) = default;
    };
    struct Special {
        std::uint8_t kind = 0;  // 0 zip, 1 zip+4, 2 phone, 3 social security number
        friend bool operator==(const Special&, const Special&) = default;
    };
    struct Mask {
        std::string pattern;
        friend bool operator==(const Mask&, const Mask&) = default;
    };

    std::variant<Number, Percent, Date, Time, Special, Mask> value;
    friend bool operator==(const NativeFormat&, const NativeFormat&) = default;
};

struct RangeCheck {
    std::optional<double> min;
    std::optional<double> max;
    friend bool operator==(const RangeCheck&, const RangeCheck&) = default;
};

enum class SimpleOp { Sum, Product, Average, Minimum, Maximum };

struct Calculation {
    struct Simple {
        SimpleOp operation = SimpleOp::Sum;
        std::vector<std::string> fields;
        friend bool operator==(const Simple&, const Simple&) = default;
    };
    struct Notation {
        std::string expression;
        friend bool operator==(const Notation&, const Notation&) = default;
    };

    std::variant<Simple, Notation> value;
    friend bool operator==(const Calculation&, const Calculation&) = default;
};

}  // namespace qw::forms::af
