// Normal appearances of form-field widgets: text, drop-down and list streams, and the on and Off
// states of check boxes and radio buttons, with the widget's background and border.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms::appearance {

// Three decimals at most; non-finite values are written 0.
inline std::string fmt_num(double value) { return content::fmt_number(value); }

constexpr double kMaxFontSize = 300;  // a DA size above this is drawn at this size

struct DaStyle {
    std::string font = "Helv";
    double size = 0;  // 0: automatic
    std::string colour = "0 g";
    friend bool operator==(const DaStyle&, const DaStyle&) = default;
};

// Colour operands are copied into content, so only plain PDF numbers (finite, no exponent) count.
DaStyle parse_da(std::string_view da);

// /MK /BG or /BC as a fill colour operator.
std::optional<std::string> mk_colour(const cos::Document& document, const cos::Dictionary* mk, std::string_view key);
// "0.5 g" -> "0.5 G"; anything else "0 G".
std::string stroke_colour(std::string_view fill);

struct Frame {
    std::string content;
    double inset = 0;
};
Frame widget_frame(const cos::Document& document, const cos::Dictionary& widget, double width, double height);

enum class CheckStyle { Check = 0, Circle = 1, Cross = 2, Diamond = 3, Square = 4, Star = 5 };
CheckStyle check_style(const cos::Document& document, const cos::Dictionary& widget, FieldKind kind);

// << /N << /on ref /Off ref >> >>, its two streams added to the document.
cos::Dictionary check_appearance(cos::Document& document, const Widget& widget, FieldKind kind,
                                 std::string_view on_name);

// The stream for a text field, drop-down or list box widget (not stored).
cos::Stream text_appearance(const cos::Document& document, const FormField& field, const Widget& widget,
                            std::span<const std::string> values, bool may_format);

}  // namespace qw::forms::appearance
