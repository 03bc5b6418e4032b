// Argument and result forms shared by the feature tools: points and rectangles on the displayed
// page and their mapping into PDF user space, loose number lists, colours, and the JSON of
// rectangles and text lists in results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/automation/contract.hpp"

namespace qw::automation {

using Point2 = std::array<double, 2>;  // x, y
using Rgb = std::array<double, 3>;     // each 0 to 1

// What the mapping needs of a page as it is displayed: the visible box in PDF user space, the
// displayed width and height (swapped for quarter turns) and the rotation (0, 90, 180 or 270).
struct ViewBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width = 0, height = 0;
    std::uint16_t rotation = 0;
};

// An array of exactly two numbers: "{key} must be an array of 2 numbers".
Result<std::optional<Point2>> opt_point(const json& args, std::string_view key);
// As opt_point; absent or null: "{phrase} needs `{key}`".
Result<Point2> required_point(const json& args, std::string_view key, std::string_view phrase);
// The member "rect", exactly four numbers as given: "rect must be an array of 4 numbers".
Result<std::optional<Rect4>> opt_rect(const json& args);
// As opt_rect; absent or null: "{phrase} needs `rect`".
Result<Rect4> required_rect(const json& args, std::string_view phrase);

// The elements of an array that are numbers, in order; anything else is skipped (a value that is
// not an array gives none).
std::vector<double> number_list(const json& array);
// "rect must be 4 numbers", for a loose number list of the wrong count.
ToolError rect_error();

// A displayed-page point (top-left origin, y down) in PDF user space, computed in single precision.
std::array<float, 2> displayed_to_pdf(const ViewBox& view, float x, float y);
// As displayed_to_pdf, narrowing the inputs and widening the results.
Point2 point_to_pdf(const ViewBox& view, double x, double y);
// Both corners mapped, then ordered: (min x, min y, max x, max y).
Rect4 rect_to_pdf(const ViewBox& view, const Rect4& rect);

// "#RRGGBB" (any number of leading '#', also none) or one of the colour names, in any ASCII case.
// Otherwise "{text} is not a colour (use #RRGGBB or a name)" with the text in quoted form.
Result<Rgb> parse_colour(std::string_view text);
// Absent or null gives none; a string goes to parse_colour; anything else "{key} must be a string".
Result<std::optional<Rgb>> opt_colour(const json& args, std::string_view key);

// An optional string argument as an owned text: "{key} must be a string".
Result<std::optional<std::string>> opt_text(const json& args, std::string_view key);

json strings_json(std::span<const std::string> texts);
// The text, or null.
json text_or_null(const std::optional<std::string>& text);

}  // namespace qw::automation
