/*
 * Reads typed values out of a tool call's JSON arguments and turns a few values back into JSON.
 * The opt_ readers have three outcomes: an error for a value of the wrong kind, an empty optional
 * when find_arg gives nothing, and otherwise the value. The required_ readers build on them and
 * turn the empty optional into an error that names the missing key. Colours go through one parser,
 * whether they are given as a name or as hex digits.
 */
#include "quirewell/automation/arguments.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quirewell/cos/unicode.hpp"

namespace qw::automation {

namespace {

// Exactly `count` numbers, else none.
template <std::size_t N>
std::optional<std::array<double, N>> exact_numbers(const json& value) {
    // The length has to match exactly: for a point, [1, 2] is accepted while [1] and [1, 2, 3] are
    // refused. One element that is not a number refuses the whole array.
    if (!value.is_array() || value.size() != N) return std::nullopt;
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        if (!value[i].is_number()) return std::nullopt;
        out[i] = value[i].get<double>();
    }
    return out;
}

// A name must be written in lower case, because the lookup lowers only the caller's text. The hex
// must be six digits, as it goes through parse_hex like any other input.
struct NamedColour {
    std::string_view name;
    std::string_view hex;
};

constexpr NamedColour kNamedColours[] = {
    {"yellow", "FFEF00"}, {"red", "E32222"},   {"orange", "FF8A00"}, {"green", "2E9E5C"},
    {"blue", "0078D6"},   {"purple", "8A3FD1"}, {"pink", "FF5FA2"},   {"black", "000000"},
    {"gray", "808080"},   {"grey", "808080"},   {"white", "FFFFFF"},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Rgb> parse_hex(std::string_view hex) {
    if (hex.size() != 6) return std::nullopt;
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Two digits make a value from 0 to 255, scaled to the range 0 to 1. For FF8A00 the pairs
        // are 255, 138 and 0, giving 1.0, about 0.541 and 0.0.
        out[i] = (hi * 16 + lo) / 255.0;
    }
    return out;
}

// Only the first argument is folded, so the second must already be lower case. Texts of different
// lengths are never equal.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
    return std::ranges::equal(text, lower, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

Result<std::optional<Point2>> opt_point(const json& args, std::string_view key) {
    const json* value = find_arg(args, key);
    // This is a success that holds no value, which required_point tells apart from the error
    // below.
    if (!value) return std::nullopt;
    if (auto point = exact_numbers<2>(*value)) return *point;
    return std::unexpected(ToolError::invalid(fmt::format("{} must be an array of 2 numbers", key)));
}

Result<Point2> required_point(const json& args, std::string_view key, std::string_view phrase) {
    auto point = opt_point(args, key);
    if (!point) return std::unexpected(std::move(point.error()));
    // phrase opens the message and says what needed the point, so the caller supplies the wording.
    if (!*point) return std::unexpected(ToolError::invalid(fmt::format("{} needs `{}`", phrase, key)));
    return **point;
}

Result<std::optional<Rect4>> opt_rect(const json& args) {
    const json* value = find_arg(args, "rect");
    if (!value) return std::nullopt;
    if (auto rect = exact_numbers<4>(*value)) return *rect;
    return std::unexpected(ToolError::invalid("rect must be an array of 4 numbers"));
}

Result<Rect4> required_rect(const json& args, std::string_view phrase) {
    auto rect = opt_rect(args);
    if (!rect) return std::unexpected(std::move(rect.error()));
    if (!*rect) return std::unexpected(ToolError::invalid(fmt::format("{} needs `rect`", phrase)));
    return **rect;
}

// Lenient, unlike exact_numbers: elements that are not numbers are skipped, so [1, "x", 3] gives 1
// and 3, and a value that is not an array gives an empty list. A caller that needs a certain
// length has to check it.
std::vector<double> number_list(const json& array) {
    std::vector<double> out;
    if (!array.is_array()) return out;
    for (const json& element : array)
        if (element.is_number()) out.push_back(element.get<double>());
    return out;
}

ToolError rect_error() { return ToolError::invalid("rect must be 4 numbers"); }

Result<Rgb> parse_colour(std::string_view text) {
    std::string_view hex = text;
    for (const NamedColour& named : kNamedColours) {
        if (equals_ascii_lower(text, named.name)) {
            hex = named.hex;
            break;
        }
    }
    while (hex.starts_with('#')) hex.remove_prefix(1);
    // hex holds the table's digits or the caller's text without its leading # signs. The error
    // below quotes the text as it was given.
    if (auto rgb = parse_hex(hex)) return *rgb;
    return std::unexpected(
        ToolError::invalid(fmt::format("{} is not a colour (use #RRGGBB or a name)", cos::quoted(text))));
}

Result<std::optional<Rgb>> opt_colour(const json& args, std::string_view key) {
    const json* value = find_arg(args, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) return std::unexpected(ToolError::invalid(fmt::format("{} must be a string", key)));
    auto rgb = parse_colour(value->get_ref<const std::string&>());
    if (!rgb) return std::unexpected(std::move(rgb.error()));
    return *rgb;
}

Result<std::optional<std::string>> opt_text(const json& args, std::string_view key) {
    auto text = opt_str(args, key);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::nullopt;
    // The text is copied into a string of its own, so the result does not depend on args staying
    // alive.
    return std::string(**text);
}

json strings_json(std::span<const std::string> texts) {
    json out = json::array();
    for (const std::string& text : texts) out.push_back(text);
    return out;
}

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace qw::automation
