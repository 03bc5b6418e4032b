// Tokens of default-appearance strings.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace qw::annot::tokens {

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0';
}

// The returned views point into the given text, which must outlive them. Runs of white space
// produce no empty tokens, and blank text gives an empty list.
inline std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// A whole token as a decimal number (a leading "+" allowed).
inline std::optional<double> number(std::string_view token) {
    // from_chars rejects a leading plus sign, so it is removed first.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Parsing must consume the whole token: "12" is a number, but "12pt" stops after two
    // characters and gives nullopt.
    if (token.empty() || ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

}  // namespace qw::annot::tokens
