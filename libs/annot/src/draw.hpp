// Content text helpers shared by the appearance drawings.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "quirewell/annot/appearance.hpp"

namespace qw::annot::draw {

// Appends `pattern` with each "{}" replaced, in order, by the next value as number text.
inline void emit(std::string& out, std::string_view pattern, std::initializer_list<double> values) {
    auto value = values.begin();
    std::size_t at = 0;
    while (true) {
        const std::size_t hole = pattern.find("{}", at);
        if (hole == std::string_view::npos || value == values.end()) break;
        out.append(pattern.substr(at, hole - at));
        out += fmt_number(*value++);
        at = hole + 2;
    }
    out.append(pattern.substr(at));
}

// The state every drawing shares, computed before the kind is drawn.
struct Canvas {
    const cos::Dictionary& dict;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double opacity = 1;
    ColorEntry color;
    double width = 1;
    std::string content;
    cos::Dictionary resources;
    PathBudget budget;

    double w() const { return x2 - x1; }
    double h() const { return y2 - y1; }
    Box box() const { return {x1, y1, x2, y2}; }
};

// Each returns false for no appearance.
bool draw_free_text(Canvas& canvas);
bool draw_text_icon(Canvas& canvas);
bool draw_attachment_icon(Canvas& canvas);
// Stamps build their own stream; none for no appearance.
std::optional<cos::Object> draw_stamp(Canvas& canvas);

std::optional<std::int64_t> integral(const cos::Object* value);

}  // namespace qw::annot::draw
