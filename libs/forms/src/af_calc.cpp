/*
 * Recognises a field calculation in a script and computes it from current field values.
 * parse_calculation yields either a Simple operation over a list of fields or a Notation
 * expression, and calculate evaluates that value through the caller's lookup. The two kinds fail
 * differently: a Simple result that is not finite becomes "0", while a Notation that cannot be
 * evaluated gives none.
 */
#include <cmath>
#include <limits>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms::af {

namespace {

// These characters also end a field name in an expression, unless a backslash precedes them.
bool is_operator(char32_t c) { return c == U'+' || c == U'-' || c == U'*' || c == U'/' || c == U'(' || c == U')'; }
bool is_digit_or_point(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'.'; }

// The match is exact and case-sensitive; an unknown name makes parse_calculation give none.
std::optional<SimpleOp> simple_op(std::string_view name) {
    if (name == "SUM") return SimpleOp::Sum;
    if (name == "PRD") return SimpleOp::Product;
    if (name == "AVG") return SimpleOp::Average;
    if (name == "MIN") return SimpleOp::Minimum;
    if (name == "MAX") return SimpleOp::Maximum;
    return std::nullopt;
}

// With no numbers at all the sum and average give 0, the product gives its starting value 1, and
// the minimum and maximum give "0" by way of the check at the end.
std::string simple_result(const Calculation::Simple& simple, const Lookup& lookup) {
    const std::vector<double> numbers = field_numbers(simple.fields, lookup);
    double result = 0;
    switch (simple.operation) {
        case SimpleOp::Sum:
            for (double n : numbers) result += n;
            break;
        case SimpleOp::Product:
            result = 1;
            for (double n : numbers) result *= n;
            break;
        case SimpleOp::Average:
            for (double n : numbers) result += n;
            // The empty case is split off because 0 / 0 would be NaN. For 2 and 4 the result is 6
            // / 2 = 3.
            result = numbers.empty() ? 0 : result / static_cast<double>(numbers.size());
            break;
        case SimpleOp::Minimum:
            result = std::numeric_limits<double>::infinity();
            for (double n : numbers) result = std::min(result, n);
            break;
        case SimpleOp::Maximum:
            result = -std::numeric_limits<double>::infinity();
            for (double n : numbers) result = std::max(result, n);
            break;
    }
    // Catches the infinity left by a minimum or maximum over no numbers, as well as sums and
    // products that overflow.
    return std::isfinite(result) ? number_text(result) : "0";
}

// Splits the expression into operators and numbers, with field names already replaced by their
// values, and then evaluates the tokens in one go.
std::optional<std::string> notation_result(std::string_view expression, const Lookup& lookup) {
    const std::vector<char32_t> text = cos::utf8_codepoints(expression);
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        if (cos::is_white_space(c)) {
            ++i;
        } else if (is_operator(c)) {
            tokens.push_back(Token::make_operator(c));
            ++i;
        } else if (is_digit_or_point(c)) {
            std::string run;
            while (i < text.size() && is_digit_or_point(text[i])) run.push_back(static_cast<char>(text[i++]));
            auto number = read_decimal(run);
            if (!number) return std::nullopt;
            tokens.push_back(Token::make_number(*number));
        } else {
            // A digit or point starts a number, so a field name beginning with one needs a
            // backslash in front: "\2nd" names the field "2nd". Digits further on in a name need
            // none.
            std::string name;
            while (i < text.size() && !cos::is_white_space(text[i]) && !is_operator(text[i])) {
                if (text[i] == U'\\' && i + 1 < text.size()) ++i;
                cos::append_utf8(name, text[i++]);
            }
            double value = 0;
            // An unknown field, one without values and one whose first value is not a number all
            // count as 0, so a blank form still calculates.
            if (auto values = lookup(name); values && !values->empty()) value = parse_number(values->front()).value_or(0);
            tokens.push_back(Token::make_number(value));
        }
    }
    std::size_t pos = 0;
    auto value = evaluate(tokens, pos, 0);
    // Tokens left over after evaluation mean the expression was malformed, so the value of its
    // leading part is not passed off as the result.
    if (!value || pos != tokens.size() || !std::isfinite(*value)) return std::nullopt;
    return number_text(*value);
}

}  // namespace

// The marked notation takes precedence over an AFSimple_Calculate call, but only when both markers
// are present. In "BVCALC A+B EVCALC" the markers start at 0 and 11, so the five characters from 6
// are taken and trimmed to "A+B".
std::optional<Calculation> parse_calculation(std::string_view script) {
    const std::size_t begin = script.find("BVCALC");
    const std::size_t end = script.find("EVCALC");
    if (begin != std::string_view::npos && end != std::string_view::npos) {
        // Without this check an end marker standing before the start marker would make the
        // unsigned length below wrap around.
        if (end < begin + 6) return std::nullopt;
        return Calculation{Calculation::Notation{cos::trim_white_space(script.substr(begin + 6, end - begin - 6))}};
    }
    auto args = find_call(script, "AFSimple_Calculate");
    if (!args || args->size() < 2) return std::nullopt;
    auto name = (*args)[0].as_text();
    auto op = name ? simple_op(*name) : std::nullopt;
    if (!op) return std::nullopt;
    const Argument& fields = (*args)[1];
    // A single text may hold several names and goes through split_field_list, whereas array items
    // are already separate names.
    if (fields.kind == Argument::Kind::Text)
        return Calculation{Calculation::Simple{*op, split_field_list(fields.text)}};
    if (fields.kind == Argument::Kind::Array) return Calculation{Calculation::Simple{*op, literal_texts(fields.items)}};
    return std::nullopt;
}

std::optional<std::string> calculate(const Calculation& calculation, const Lookup& lookup) {
    if (const auto* simple = std::get_if<Calculation::Simple>(&calculation.value)) return simple_result(*simple, lookup);
    // std::get relies on Notation being the only other alternative; with a third one it would
    // throw.
    return notation_result(std::get<Calculation::Notation>(calculation.value).expression, lookup);
}

}  // namespace qw::forms::af
