// Changing a field's properties: name, tooltip, flags, limits, options, alignment, default value,
// check style, lock, appearance, widget position, scripts and actions, as the properties dialog
// sets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/forms/appearance.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/error.hpp"
#include "quirewell/forms/scripts.hpp"

namespace qw::forms {

// What is left out (none) is not touched. A member of optional<optional<T>> is left (none), removed
// (an empty inner value) or set.
struct FieldProperties {
    struct WidgetRect {
        std::size_t widget = 0;
        FieldRect rect{};
        friend bool operator==(const WidgetRect&, const WidgetRect&) = default;
    };

    std::optional<std::string> name;     // new partial name
    std::optional<std::string> tooltip;  // "" removes /TU
    std::optional<bool> read_only;
    std::optional<bool> required;
    std::optional<bool> multiline;                       // text fields only
    std::vector<std::pair<std::uint32_t, bool>> flags;   // (mask, set), in order
    std::optional<std::optional<std::uint64_t>> max_length;
    std::optional<std::vector<std::string>> options;
    std::optional<std::uint64_t> alignment;              // 0 left, 1 centre, 2 right
    std::optional<std::optional<std::string>> default_value;
    std::optional<appearance::CheckStyle> check_style;
    std::optional<bool> locked;
    std::optional<double> font_size;                     // 0 automatic
    std::optional<FieldAppearance> appearance;
    std::optional<WidgetRect> rect;
    std::optional<std::optional<af::NativeFormat>> format;
    std::optional<std::optional<af::RangeCheck>> validate;
    std::optional<std::optional<af::Calculation>> calculate;
    std::optional<std::vector<TriggerAction>> actions;

    friend bool operator==(const FieldProperties&, const FieldProperties&) = default;
};

constexpr double kMaxBorderWidth = 12;  // points; wider borders leave no room for the value

// Applies the request to the named field and redraws it; the field's full name afterwards.
Result<std::string> set_field_properties(cos::Document& document, std::string_view name, const FieldProperties& properties);

}  // namespace qw::forms
