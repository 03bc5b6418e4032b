/*
 * Writes formats, range checks and calculations out as AF script calls, in the argument order that
 * parse_format and parse_range read for the calls they know. The three script functions return
 * null when there is nothing to write, and text passes through js_string on its way into a call's
 * arguments.
 */
#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms::af {

namespace {

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

std::string_view op_name(SimpleOp op) {
    switch (op) {
        case SimpleOp::Sum: return "SUM";
        case SimpleOp::Product: return "PRD";
        case SimpleOp::Average: return "AVG";
        case SimpleOp::Minimum: return "MIN";
        case SimpleOp::Maximum: return "MAX";
    }
    // Reached only by a value outside the enumerators.
    return "SUM";
}

}  // namespace

// The result is plain ASCII with its quotes included, since everything outside the printable range
// is escaped.
std::string js_string(std::string_view text) {
    std::string out = "\"";
    for (char32_t c : cos::utf8_codepoints(text)) {
        switch (c) {
            case U'\t': out += "\\t"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            default: break;
        }
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else if (c > 0xFFFF) {
            // Script escapes hold 16 bits, so higher code points go out as a surrogate pair. For
            // U+1F600 v is F600, which gives D83D and DE00.
            const char32_t v = c - 0x10000;
            out += fmt::format("\\u{:04X}\\u{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
            out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
        }
    }
    return out + "\"";
}

// The first script of the pair formats the value and the second one checks keystrokes. Percent
// with 2 decimals and style 0 gives AFPercent_Format(2, 0); and AFPercent_Keystroke(2, 0);.
std::optional<std::pair<std::string, std::string>> format_scripts(const std::optional<NativeFormat>& format) {
    if (!format) return std::nullopt;
    struct Visitor {
        std::pair<std::string, std::string> both(std::string_view format_call, std::string_view keystroke_call,
                                                 const std::string& args) const {
            return {fmt::format("{}({});", format_call, args), fmt::format("{}({});", keystroke_call, args)};
        }
        std::pair<std::string, std::string> operator()(const NativeFormat::Number& n) const {
            // The fixed 0 fills the fourth argument, which format_of skips, and keeps the currency
            // in fifth place.
            const std::string args = fmt::format("{}, {}, {}, 0, {}, {}", n.decimals, n.separator_style, n.negative_style,
                                                 js_string(n.currency), bool_text(n.currency_prepend));
            return both("AFNumber_Format", "AFNumber_Keystroke", args);
        }
        std::pair<std::string, std::string> operator()(const NativeFormat::Percent& p) const {
            return both("AFPercent_Format", "AFPercent_Keystroke", fmt::format("{}, {}", p.decimals, p.separator_style));
        }
        std::pair<std::string, std::string> operator()(const NativeFormat::Date& d) const {
            return both("AFDate_FormatEx", "AFDate_KeystrokeEx", js_string(d.pattern));
        }
        std::pair<std::string, std::string> operator()(const NativeFormat::Time& t) const {
            return both("AFTime_FormatEx", "AFTime_KeystrokeEx", js_string(t.pattern));
        }
        std::pair<std::string, std::string> operator()(const NativeFormat::Special& s) const {
            return both("AFSpecial_Format", "AFSpecial_Keystroke", std::to_string(s.kind));
        }
        std::pair<std::string, std::string> operator()(const NativeFormat::Mask& m) const {
            // A mask has a keystroke script only, so the format script stays empty. parse_format
            // recognises the mask by that keystroke call.
            return {std::string(), fmt::format("AFSpecial_KeystrokeEx({});", js_string(m.pattern))};
        }
    };
    return std::visit(Visitor{}, format->value);
}

// An open bound is written as false with a zero. parse_range tests the switch first, so the zero
// is not taken for a limit.
std::optional<std::string> range_script(const std::optional<RangeCheck>& range) {
    if (!range) return std::nullopt;
    return fmt::format("AFRange_Validate({}, {}, {}, {});", bool_text(range->min.has_value()),
                       number_text(range->min.value_or(0)), bool_text(range->max.has_value()),
                       number_text(range->max.value_or(0)));
}

std::optional<std::string> calculation_script(const std::optional<Calculation>& calculation) {
    if (!calculation) return std::nullopt;
    // The expression travels inside a script comment between the two markers, and the statement
    // after it does not depend on it.
    if (const auto* notation = std::get_if<Calculation::Notation>(&calculation->value))
        return fmt::format("/** BVCALC {} EVCALC **/ event.value = AFMakeNumber(0);", notation->expression);
    const auto& simple = std::get<Calculation::Simple>(calculation->value);
    std::string names;
    // Summing the fields a and b gives AFSimple_Calculate("SUM", new Array("a", "b"));.
    for (std::size_t i = 0; i < simple.fields.size(); ++i) names += (i ? ", " : "") + js_string(simple.fields[i]);
    return fmt::format("AFSimple_Calculate({}, new Array({}));", js_string(op_name(simple.operation)), names);
}

}  // namespace qw::forms::af
