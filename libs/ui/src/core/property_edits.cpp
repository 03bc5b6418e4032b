/*
 * Compares what a properties dialog holds now with what it held when opened and builds an edit
 * from the differences. Properties left alone stay unset in the edit, so they are not written
 * back. Field properties go into a single operation, while comment properties may need several,
 * which are then joined into one batch. Nothing is applied here; the caller receives the operation
 * or none.
 */
#include "core/property_edits.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quirewell/cos/unicode.hpp"

namespace qw::ui {

namespace {

// Differences up to this size count as equal, so rounding in a number does not turn into an edit.
constexpr double kValueTolerance = 1e-6;

bool differ(double a, double b) { return std::abs(a - b) > kValueTolerance; }

// None stands for "not edited", so a value equal to the earlier one is left out of the operation.
template <typename T>
std::optional<T> changed(const T& edited, const T& before) {
    if (edited == before) return std::nullopt;
    return edited;
}

// With the check off, the limits are ignored: changing them then compares as none against none and
// is no edit.
std::optional<forms::af::RangeCheck> range_check(const prepare::FieldPropsState& s) {
    if (!s.range_on) return std::nullopt;
    return forms::af::RangeCheck{s.range_min, s.range_max};
}

}  // namespace

std::optional<engine::EditOp> prepare::field_properties_edit(const FieldPropsState& state) {
    if (!state.initial) return std::nullopt;
    const prepare::FieldPropsState& before = *state.initial;
    forms::FieldProperties p;

    // Trimmed before the comparison, so blanks typed around the old name do not count as a
    // renaming.
    std::string name = cos::trim_white_space(state.name);
    if (name != before.name) p.name = std::move(name);
    p.tooltip = changed(state.tooltip, before.tooltip);
    p.read_only = changed(state.read_only, before.read_only);
    p.required = changed(state.required, before.required);
    p.multiline = changed(state.multiline, before.multiline);
    p.locked = changed(state.locked, before.locked);

    // Compared bit by bit, and only for the flags the dialog offers. A difference in another bit
    // of the field's flags is not reported.
    for (const std::uint32_t flag : prepare::kDialogFieldFlags) {
        const bool set = (state.flags & flag) != 0;
        if (set != ((before.flags & flag) != 0)) p.flags.emplace_back(flag, set);
    }

    if (state.limit_length != before.limit_length || state.max_length != before.max_length)
        p.max_length = state.limit_length ? std::optional<std::uint64_t>(state.max_length) : std::nullopt;
    p.options = changed(state.items, before.items);
    // A negative alignment becomes 0 before the conversion to unsigned.
    if (state.alignment != before.alignment) p.alignment = static_cast<std::uint64_t>(std::max<std::int64_t>(state.alignment, 0));
    if (state.default_value != before.default_value)
        p.default_value = state.default_value.empty() ? std::nullopt : std::optional<std::string>(state.default_value);
    // The one choice with a none value: an edited none leaves the style as it is.
    if (state.check_style != prepare::kNoCheckStyle && state.check_style != before.check_style)
        p.check_style = static_cast<forms::appearance::CheckStyle>(state.check_style);

    if (state.appearance && state.appearance != before.appearance) p.appearance = state.appearance;
    if (differ(state.font_size, before.font_size)) p.font_size = state.font_size;

    // The dialog holds position and size, the edit wants two corners: x 100 and width 50 give 100
    // and 150. Each side is raised to the minimum, so a width of 0 can't make an empty box.
    if (state.rect != before.rect) {
        const auto [x, y, width, height] = state.rect;
        p.rect = forms::FieldProperties::WidgetRect{
            state.widget,
            {x, y, x + std::max(width, prepare::kMinFieldSide), y + std::max(height, prepare::kMinFieldSide)}};
    }

    if (state.format != before.format) p.format = state.format;
    if (range_check(state) != range_check(before)) p.validate = range_check(state);
    if (state.calculation != before.calculation) p.calculate = state.calculation;
    p.actions = changed(state.actions, before.actions);

    // The field is addressed by its full name from before the edit, since a new name takes effect
    // only through this operation.
    return engine::EditOp{engine::SetFieldProperties{before.full_name, std::move(p)}};
}

std::optional<engine::EditOp> comments::comment_properties_edit(const CommentPropsState& state) {
    const annot::CommentDetails& before = state.initial;
    const annot::CommentDetails& after = state.edited;
    std::vector<engine::EditOp> edits;

    // Unlocking goes first and locking, further down, last, so the edits between them meet an
    // unlocked comment. Unlocking a comment and recolouring it gives the unlock, then the style.
    if (before.locked && !after.locked) edits.emplace_back(engine::SetLocked{state.page, state.index, false});

    if (before.restylable) {
        const bool colour = after.colour != before.colour;
        const bool opacity = differ(after.opacity, before.opacity);
        const bool width = after.border_width != before.border_width;
        if (colour || opacity || width) {
            engine::CommentStyle style;
            if (colour) style.colour = after.colour;
            if (opacity) style.opacity = after.opacity;
            if (width) style.width = after.border_width;
            edits.emplace_back(engine::SetCommentStyle{state.page, state.index, style});
        }
    }

    engine::SetCommentDetails details{state.page, state.index, std::nullopt, std::nullopt, std::nullopt};
    // None means "unchanged" in the operation, so an author that was removed is passed as an empty
    // text instead.
    if (after.author != before.author) details.author = after.author.value_or("");
    if (after.subject != before.subject) details.subject = after.subject.value_or("");
    // Unlike author and subject, a cleared icon makes no edit.
    if (after.icon && after.icon != before.icon) details.icon = after.icon;
    if (details.author || details.subject || details.icon) edits.emplace_back(std::move(details));

    if (!before.locked && after.locked) edits.emplace_back(engine::SetLocked{state.page, state.index, true});

    if (edits.empty()) return std::nullopt;
    // A single edit is returned as it is; only two or more are wrapped in a batch with a name of
    // its own.
    if (edits.size() == 1) return std::move(edits.front());
    return engine::EditOp{engine::Batch{"Change comment properties", std::move(edits)}};
}

}  // namespace qw::ui
