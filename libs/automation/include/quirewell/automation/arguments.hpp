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
#include "quirewell/engine/display.hpp"

namespace qw::automation {

using Point2 = std::array<double, 2>;  // x, y
using Rgb = std::array<double, 3>;     // each 0 to 1

// Pages as displayed and the mapping between displayed points and PDF user space (engine/display.hpp).
using engine::ViewBox;
using engine::displayed_to_pdf;
using engine::point_to_pdf;
using engine::rect_to_pdf;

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
