// Evaluates a token list read from the input: each byte + - * / ( ) is an operator, any other byte
// a number (its value, or one of a few special values).
// fuzz-deps: qw::forms
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "quirewell/forms/af.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::forms;
    std::vector<af::Token> tokens;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (std::string_view("+-*/()").find(c) != std::string_view::npos)
            tokens.push_back(af::Token::make_operator(static_cast<char32_t>(c)));
        else if (c == 'i')
            tokens.push_back(af::Token::make_number(std::numeric_limits<double>::infinity()));
        else if (c == 'n')
            tokens.push_back(af::Token::make_number(std::numeric_limits<double>::quiet_NaN()));
        else
            tokens.push_back(af::Token::make_number(static_cast<double>(data[i])));
    }
    std::size_t pos = 0;
    (void)af::evaluate(tokens, pos, 0);
    if (pos > tokens.size()) __builtin_trap();
    return 0;
}
