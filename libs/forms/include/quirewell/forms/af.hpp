// The AF script calls that the forms library reads and performs itself: arguments, arithmetic,
// number reading and writing, and the records of recognised formats, checks and calculations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

namespace qw::forms::af {

// ---- dates and times ----

struct DateTime {
    std::int32_t year = 2000;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Reads a typed date or time with a pattern such as "mm/dd/yyyy" or "h:MM tt".
std::optional<DateTime> parse_date(std::string_view text, std::string_view pattern);
std::string format_date(const DateTime& date, std::string_view pattern);

// ---- formats and checks ----

// The arguments of the first call of `name` in the script; none when the call is absent, follows a
// letter, digit or "_", or its arguments do not read.
std::optional<std::vector<Argument>> find_call(std::string_view script, std::string_view name);

std::optional<NativeFormat> parse_format(std::string_view script);
std::optional<RangeCheck> parse_range(std::string_view script);

// The absolute value with `decimals` digits after the mark and the style's grouping.
std::string format_number(double value, std::uint8_t decimals, std::uint8_t separator_style);
// "9" digit, "A" letter, "O"/"X" letter or digit, others literal.
std::optional<std::string> apply_mask(std::string_view mask, std::string_view text);
// The mask of a Special format kind (0 to 3).
std::string_view special_mask(std::uint8_t kind);

// The display text of a stored value; a value the format can't read is shown unchanged.
std::string format_value(const NativeFormat& format, std::string_view value);

// The text to store, or the rejection message.
using Checked = std::expected<std::string, std::string>;
Checked check_keystroke(const std::optional<NativeFormat>& format, std::string_view field_name,
                        std::string_view text);
std::optional<std::string> check_range(const std::optional<RangeCheck>& range, std::string_view text);

// ---- calculations ----

std::optional<Calculation> parse_calculation(std::string_view script);
// The value to store, or none when the calculation gives no result.
std::optional<std::string> calculate(const Calculation& calculation, const Lookup& lookup);

// ---- writing scripts back ----

// (format script, keystroke script); none for no format. A mask has an empty format script.
std::optional<std::pair<std::string, std::string>> format_scripts(const std::optional<NativeFormat>& format);
std::optional<std::string> range_script(const std::optional<RangeCheck>& range);
// A notation expression goes inside a script comment exactly as given: callers that take expressions
// from people must refuse ones that would end that comment (see set_field_properties).
std::optional<std::string> calculation_script(const std::optional<Calculation>& calculation);
// A double-quoted script string literal; non-ASCII as \uXXXX per UTF-16 code unit.
std::string js_string(std::string_view text);

}  // namespace qw::forms::af
