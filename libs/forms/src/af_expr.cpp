/*
 * Evaluates arithmetic over a token list by recursive descent and gathers the field names and
 * numbers that calculations work on. evaluate handles + and -, evaluate_term * and /, and
 * evaluate_factor numbers, brackets and unary minus, so the nesting of the calls gives the
 * precedence. All three share pos, which moves past each token used, and return null on a syntax
 * error.
 */
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms::af {

namespace {

bool at_operator(std::span<const Token> tokens, std::size_t pos, char32_t op) {
    return pos < tokens.size() && tokens[pos].kind == Token::Kind::Operator && tokens[pos].op == op;
}

std::optional<double> evaluate_term(std::span<const Token> tokens, std::size_t& pos, int depth) {
    auto value = evaluate_factor(tokens, pos, depth);
    if (!value) return std::nullopt;
    while (at_operator(tokens, pos, U'*') || at_operator(tokens, pos, U'/')) {
        const char32_t op = tokens[pos++].op;
        auto rhs = evaluate_factor(tokens, pos, depth);
        if (!rhs) return std::nullopt;
        *value = op == U'*' ? *value * *rhs : *value / *rhs;
    }
    return value;
}

}  // namespace

std::optional<double> evaluate_factor(std::span<const Token> tokens, std::size_t& pos, int depth) {
    // depth grows with each bracket or unary minus, so this limit bounds the recursion on deeply
    // nested input.
    if (depth > kMaxExpressionDepth || pos >= tokens.size()) return std::nullopt;
    const Token& t = tokens[pos];
    if (t.kind == Token::Kind::Number) {
        ++pos;
        return t.number;
    }
    if (t.op == U'(') {
        ++pos;
        auto inner = evaluate(tokens, pos, depth + 1);
        if (!inner || !at_operator(tokens, pos, U')')) return std::nullopt;
        ++pos;
        return inner;
    }
    if (t.op == U'-') {
        ++pos;
        auto inner = evaluate_factor(tokens, pos, depth + 1);
        if (!inner) return std::nullopt;
        return -*inner;
    }
    return std::nullopt;
}

// For 2 - 3 * -4 the second term is read whole as -12, which gives 14. It stops at the first token
// that is not + or -, so a caller that needs the whole list used has to compare pos with its size.
std::optional<double> evaluate(std::span<const Token> tokens, std::size_t& pos, int depth) {
    auto value = evaluate_term(tokens, pos, depth);
    if (!value) return std::nullopt;
    while (at_operator(tokens, pos, U'+') || at_operator(tokens, pos, U'-')) {
        const char32_t op = tokens[pos++].op;
        auto rhs = evaluate_term(tokens, pos, depth);
        if (!rhs) return std::nullopt;
        *value = op == U'+' ? *value + *rhs : *value - *rhs;
    }
    return value;
}

std::vector<std::string> split_field_list(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // The last piece has no comma after it, and a length of npos takes the rest of the text.
        std::string piece = cos::trim_white_space(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        // Blank pieces are dropped, so "a, ,b" gives two names.
        if (!piece.empty()) out.push_back(std::move(piece));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::vector<std::string> literal_texts(std::span<const Argument> items) {
    std::vector<std::string> out;
    for (const Argument& item : items)
        if (auto text = item.as_text()) out.push_back(std::move(*text));
    return out;
}

std::vector<double> field_numbers(std::span<const std::string> names, const Lookup& lookup) {
    std::vector<double> out;
    for (const std::string& name : names) {
        auto texts = lookup(name);
        // The first name that lookup cannot resolve ends the list, and the numbers gathered so far
        // are kept. A text that is no number counts as 0 instead, so it still takes a place in the
        // result.
        if (!texts) break;
        for (const std::string& text : *texts) out.push_back(parse_number(text).value_or(0.0));
    }
    return out;
}

}  // namespace qw::forms::af
