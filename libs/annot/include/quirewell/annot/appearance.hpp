// Comment appearance streams: form XObjects drawn from an annotation dictionary alone.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/annot/dict.hpp"
#include "quirewell/annot/error.hpp"
#include "quirewell/annot/model.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::annot {

// Path pieces (curves, lines, points) one appearance may write: scallops and squiggles multiply
// the input, so a few megabytes of /Vertices would otherwise ask for gigabytes of content.
constexpr std::size_t kMaxPathSegments = 1'000'000;

class PathBudget {
public:
    // False, and nothing taken, when fewer than n pieces are left.
    bool take(std::size_t n) {
        if (n > left_) return false;
        left_ -= n;
        return true;
    }

private:
    std::size_t left_ = kMaxPathSegments;
};

struct ColorEntry {
    enum class Kind { Absent, Rgb, Invalid };
    Kind kind = Kind::Absent;
    Rgb rgb{};
    bool is_rgb() const { return kind == Kind::Rgb; }
};

// A colour array: 1 (grey), 3 (RGB) or 4 (CMYK) numbers; missing or [] is Absent.
ColorEntry read_color(const cos::Dictionary& dict, cos::BytesView key);
// The value as an array of numbers only (not resolved).
std::optional<std::vector<double>> number_array(const cos::Dictionary& dict, cos::BytesView key);
double border_width(const cos::Dictionary& dict);
std::string dash_op(const cos::Dictionary& dict);
std::string fill_color_op(double r, double g, double b);
std::string stroke_color_op(double r, double g, double b);
inline std::string fill_color_op(const Rgb& c) { return fill_color_op(c[0], c[1], c[2]); }
inline std::string stroke_color_op(const Rgb& c) { return stroke_color_op(c[0], c[1], c[2]); }
cos::Object form_xobject(const Box& bbox, std::string_view content, cos::Dictionary resources);

// Path generators; none of them sets colours or widths.
std::optional<std::string> cloud_path(std::span<const Point> points, double radius, PathBudget& budget);
std::string cloud_path(std::span<const Point> points, double radius);
std::string ellipse_path(double x1, double y1, double x2, double y2);
void line_ending(std::string& content, std::string_view ending, Point tip, Point other, double width);

// A free-text comment's text colour (each component in 0..1) and font size (at most 400).
struct DefaultAppearance {
    Rgb color{};
    double size = 12;
};
DefaultAppearance parse_default_appearance(const cos::Dictionary& dict);

// Sets /DS and then /RC of a free-text comment from /Contents, /DA and /Q.
void write_rich_text(cos::Dictionary& dict);

std::string note_icon(std::string_view name, const Rgb& colour);
std::string attachment_icon(std::string_view name, const Rgb& colour);
std::string_view stamp_label(StampKind stamp);
Rgb stamp_colour(StampKind stamp);
// A built-in stamp; `resources` already holds any ExtGState.
cos::Object stamp_appearance(StampKind stamp, const Box& box, const Rgb& colour,
                             const std::optional<std::string>& by_line, double opacity, cos::Dictionary resources);

// The normal appearance of a comment, or none when it can't be drawn. Byte-identical for equal input.
std::optional<cos::Object> build_appearance(const cos::Dictionary& annotation);

// Stores a fresh appearance as the comment's only /AP (/N), dropping /AS.
Result<void> regenerate_appearance(cos::Document& document, cos::ObjectId annotation);

}  // namespace qw::annot
