// The format, validate, calculate and appearance arguments of form_set_props, read into the form
// library's records. Pure: they look only at the JSON value.
#include <algorithm>
#include <cstdint>
#include <string>

#include "quirewell/automation/forms.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::forms {

namespace fm = qw::forms;
namespace af = qw::forms::af;

namespace {

// A non-negative integer member capped at `cap`; `fallback` for anything else.
std::uint8_t small_count(const json& object, std::string_view key, std::uint8_t fallback, std::uint8_t cap) {
    const json* member = find_arg(object, key);
    if (!member) return fallback;
    const auto value = as_int64(*member);
    if (!value || *value < 0) return fallback;
    // The 255 keeps the cast within eight bits whatever the cap. A separator of 9 with cap 4
    // becomes 4, and 300 decimals become 255, while -1 has already gone to the fallback.
    return static_cast<std::uint8_t>(std::min<std::int64_t>({*value, 255, cap}));
}

// A member of the wrong type is treated like a missing one, so callers cannot tell "5" in quotes
// from no value. JSON integers are accepted and widened to double.
std::optional<double> number_member(const json& object, std::string_view key) {
    const json* member = find_arg(object, key);
    if (!member || !member->is_number()) return std::nullopt;
    return member->get<double>();
}

ToolError invalid(std::string message) { return ToolError::invalid(std::move(message)); }

}  // namespace

// Returns a copy, and nothing for a missing or non-string member. The readers below therefore fall
// back to their defaults instead of reporting the wrong type.
std::optional<std::string> object_str(const json& object, std::string_view key) {
    const json* member = find_arg(object, key);
    if (!member || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

// There are three outcomes: an error, a format, or success with an empty optional, which stands
// for "none". Both the bare string "none" and an object whose type is "none" lead to the last.
Result<std::optional<af::NativeFormat>> parse_format(const json& value) {
    if (value.is_string() && value.get_ref<const std::string&>() == "none") return std::nullopt;
    if (!value.is_object())
        return std::unexpected(invalid(R"(format must be an object such as {"type": "number", "decimals": 2}, or "none")"));
    // A missing type becomes an empty string, which matches no branch and ends in the unknown type
    // error at the bottom.
    const std::string type = object_str(value, "type").value_or("");
    if (type == "none") return std::nullopt;
    if (type == "number") {
        // The argument asks for the currency after the number while the record's last member holds
        // the reverse. Only a literal true makes it false; a missing, false or non-boolean member
        // leaves it true.
        const json* after = find_arg(value, "currency_after");
        return af::NativeFormat{af::NativeFormat::Number{
            small_count(value, "decimals", 2, 255), small_count(value, "separator", 0, 4),
            small_count(value, "negative", 0, 3), object_str(value, "currency").value_or(""),
            !(after && after->is_boolean() && after->get<bool>())}};
    }
    if (type == "percent")
        return af::NativeFormat{
            af::NativeFormat::Percent{small_count(value, "decimals", 2, 255), small_count(value, "separator", 0, 4)}};
    // The pattern text is passed through unchecked by this reader; the default applies only when
    // no string was given.
    if (type == "date") return af::NativeFormat{af::NativeFormat::Date{object_str(value, "pattern").value_or("mm/dd/yyyy")}};
    if (type == "time") return af::NativeFormat{af::NativeFormat::Time{object_str(value, "pattern").value_or("HH:MM")}};
    // The position is the code stored in Special: "zip" is 0 and "ssn" is 3. format_json in the
    // report reads the same order back, so the two lists must change together.
    constexpr std::string_view kSpecial[] = {"zip", "zip4", "phone", "ssn"};
    for (std::uint8_t code = 0; code < 4; ++code)
        if (type == kSpecial[code]) return af::NativeFormat{af::NativeFormat::Special{code}};
    // Unlike date and time, a mask has no default pattern, so leaving it out is an error.
    if (type == "mask") {
        auto mask = object_str(value, "mask");
        if (!mask) return std::unexpected(invalid(R"(mask needs "mask")"));
        return af::NativeFormat{af::NativeFormat::Mask{std::move(*mask)}};
    }
    return std::unexpected(invalid(fmt::format(
        "unknown format type {} (none, number, percent, date, time, zip, zip4, phone, ssn, mask)", cos::quoted(type))));
}

Result<std::optional<af::RangeCheck>> parse_validate(const json& value) {
    if (value.is_string() && value.get_ref<const std::string&>() == "none") return std::nullopt;
    if (!value.is_object())
        return std::unexpected(invalid("validate must be {\"min\": \u2026, \"max\": \u2026} or \"none\""));
    // A side that is missing or not a number stays open: {"min": 1} gives a lower bound of 1 and
    // no upper one.
    af::RangeCheck range{number_member(value, "min"), number_member(value, "max")};
    // Also reached when both members are present but not numbers, such as {"min": "5"}.
    if (!range.min && !range.max) return std::unexpected(invalid("validate needs min, max or both"));
    return range;
}

// Accepts either a notation or an operation over a list of fields, and returns an empty optional
// for "none" as parse_format does.
Result<std::optional<af::Calculation>> parse_calculate(const json& value) {
    if (value.is_string() && value.get_ref<const std::string&>() == "none") return std::nullopt;
    if (!value.is_object())
        return std::unexpected(invalid(
            "calculate must be {\"op\": \u2026, \"fields\": [\u2026]}, {\"notation\": \u2026} or \"none\""));
    // Tested first, so a string `notation` wins and `op` and `fields` are then ignored, even if
    // they are malformed.
    if (auto notation = object_str(value, "notation")) return af::Calculation{af::Calculation::Notation{std::move(*notation)}};
    const std::string op = object_str(value, "op").value_or("");
    // The initial value is never used as a result: each branch below either assigns an operation
    // or returns an error.
    af::SimpleOp operation{};
    if (op == "sum") operation = af::SimpleOp::Sum;
    else if (op == "product") operation = af::SimpleOp::Product;
    else if (op == "average") operation = af::SimpleOp::Average;
    else if (op == "min" || op == "minimum") operation = af::SimpleOp::Minimum;
    else if (op == "max" || op == "maximum") operation = af::SimpleOp::Maximum;
    else return std::unexpected(invalid(fmt::format("unknown op {} (sum, product, average, min, max)", cos::quoted(op))));
    const json* fields = find_arg(value, "fields");
    std::vector<std::string> names;
    // Items that are not strings are skipped, so ["a", 3, "b"] gives two names. Order and repeats
    // are kept.
    if (fields && fields->is_array())
        for (const json& item : *fields)
            if (item.is_string()) names.push_back(item.get<std::string>());
    // Covers a missing list, a value that is not an array, an empty array and one without a single
    // string.
    if (names.empty()) return std::unexpected(invalid("calculate needs fields"));
    return af::Calculation{af::Calculation::Simple{operation, std::move(names)}};
}

// Keeps "not given" apart from "none": an absent key returns a default record, the word "none"
// returns Kind::None, and other text must get through parse_colour. A value that is not a string
// is an error, unlike in number_member and object_str.
Result<AppearanceColour> appearance_colour(const json& object, std::string_view key) {
    const json* member = find_arg(object, key);
    if (!member) return AppearanceColour{};
    if (!member->is_string()) return std::unexpected(invalid(fmt::format("{} must be a colour or \"none\"", key)));
    const std::string& text = member->get_ref<const std::string&>();
    if (text == "none") return AppearanceColour{AppearanceColour::Kind::None, {}};
    auto colour = parse_colour(text);
    if (!colour) return std::unexpected(std::move(colour.error()));
    return AppearanceColour{AppearanceColour::Kind::Colour, *colour};
}

Result<fm::FieldAppearance> parse_appearance(const json& value, const fm::FieldAppearance& current) {
    if (!value.is_object()) return std::unexpected(invalid("appearance must be an object"));
    // Starts from the present look, so a key left out of the request keeps its value. Work goes on
    // in a copy, and an error part way through leaves `current` as it was.
    fm::FieldAppearance out = current;
    for (const auto& [key, slot] : {std::pair{"border", &out.border_colour}, std::pair{"fill", &out.fill_colour}}) {
        auto colour = appearance_colour(value, key);
        if (!colour) return std::unexpected(std::move(colour.error()));
        // Border and fill are optional colours, so "none" can empty them.
        if (colour->kind == AppearanceColour::Kind::None) slot->reset();
        if (colour->kind == AppearanceColour::Kind::Colour) *slot = colour->colour;
    }
    auto text = appearance_colour(value, "text_color");
    if (!text) return std::unexpected(std::move(text.error()));
    // The text colour is not optional, so "none" has to become a value and is stored as three
    // zeros.
    if (text->kind == AppearanceColour::Kind::None) out.text_colour = {0, 0, 0};
    if (text->kind == AppearanceColour::Kind::Colour) out.text_colour = text->colour;
    // Out-of-range widths are pulled to the nearest end instead of refused: -2 becomes 0. A width
    // that is not a number is ignored.
    if (auto width = number_member(value, "width")) out.border_width = std::clamp(*width, 0.0, fm::kMaxBorderWidth);
    if (auto style = object_str(value, "style")) {
        constexpr std::string_view kStyles[] = {"solid", "dashed", "beveled", "inset", "underline"};
        const auto* found = std::ranges::find(kStyles, *style);
        if (found == std::end(kStyles)) return std::unexpected(invalid(fmt::format("unknown style {}", cos::quoted(*style))));
        // The distance from the start of the list becomes the enum value, so kStyles must follow
        // the order of BorderStyle; "beveled" gives 2.
        out.border_style = static_cast<fm::BorderStyle>(found - std::begin(kStyles));
    }
    if (auto font = object_str(value, "font")) {
        constexpr std::string_view kFonts[] = {"helvetica", "times", "courier"};
        const auto* found = std::ranges::find(kFonts, *font);
        if (found == std::end(kFonts))
            return std::unexpected(invalid(fmt::format("unknown font {} (helvetica, times, courier)", cos::quoted(*font))));
        // The same rule ties kFonts to FieldFont: "courier" gives 2, and a font added in the
        // middle of one list would shift the others.
        out.font = static_cast<fm::FieldFont>(found - std::begin(kFonts));
    }
    return out;
}

}  // namespace qw::automation::forms
