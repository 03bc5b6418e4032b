// The records the field and comment properties dialogs edit, and the edits that carry only what
// changed between the edited copy and the values read at opening. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/annot/edit.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/forms/scripts.hpp"

namespace qw::ui::prepare {

inline constexpr std::uint8_t kNoCheckStyle = 255;

// One form field as the properties dialog edits it, with the values read at opening beside it.
struct FieldPropsState {
    forms::FieldKind kind = forms::FieldKind::Text;
    std::string full_name;
    std::size_t widget = 0;
    // General
    std::string name;  // the last component of the name
    std::string tooltip;
    bool read_only = false;
    bool required = false;
    bool locked = false;
    // Appearance
    std::optional<forms::FieldAppearance> appearance;
    double font_size = 0;  // 0 automatic
    // Position: left, bottom, width, height
    std::array<double, 4> rect{};
    // Options
    std::uint32_t flags = 0;
    bool multiline = false;
    std::int64_t alignment = 0;
    std::string default_value;
    bool limit_length = false;
    std::uint64_t max_length = 0;
    std::vector<std::string> items;
    std::string new_item;
    std::string export_value;
    std::uint8_t check_style = kNoCheckStyle;
    // Format, Validate, Calculate, Actions
    std::optional<forms::af::NativeFormat> format;
    bool range_on = false;  // a range check, whatever its bounds
    std::optional<double> range_min, range_max;
    std::optional<forms::af::Calculation> calculation;
    std::vector<std::string> other_fields;
    std::vector<forms::TriggerAction> actions;
    std::size_t new_action_trigger = 0;
    std::uint8_t new_action_kind = 0;
    std::string new_action_text;
    std::string new_action_error;  // why "Add" was refused; shown until the next change

    std::uint8_t tab = 0;
    std::shared_ptr<const FieldPropsState> initial;  // as read at opening; never edited

    // The record of one field as opened for the widget at `widget`, its `initial` copy set.
    static FieldPropsState make(const forms::FormField& field, std::size_t widget);
};

// The field flags the dialog sets, in the order their changes are carried.
inline constexpr std::array<std::uint32_t, 10> kDialogFieldFlags{
    0x800000,   // DoNotScroll
    0x2000000,  // RichText / RadiosInUnison
    0x2000,     // Password
    0x100000,   // FileSelect
    0x400000,   // DoNotSpellCheck
    0x1000000,  // Comb
    0x80000,    // Sort
    0x40000,    // Edit
    0x200000,   // MultiSelect
    0x4000000,  // CommitOnSelChange
};

inline constexpr double kMinFieldSide = 4;  // points

}  // namespace qw::ui::prepare

namespace qw::ui::comments {

// One comment as the properties dialog edits it, with the values read at opening.
struct CommentPropsState {
    annot::CommentDetails initial;
    annot::CommentDetails edited;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    std::uint8_t tab = 0;  // 0 Appearance, 1 General, 2 Review History
    // The Review History lines, and the document and change counter they were read at.
    struct History {
        std::uint64_t doc = 0, changes = 0;
        std::vector<std::string> lines;
    };
    std::optional<History> history;
};

}  // namespace qw::ui::comments

namespace qw::ui::prepare {

// "Change field properties" with a slot for each property that changed; none without the values
// read at opening. Returned even when nothing changed.
std::optional<engine::EditOp> field_properties_edit(const FieldPropsState& state);

}  // namespace qw::ui::prepare

namespace qw::ui::comments {

// The comment's changes: none, one edit, or a batch "Change comment properties" of them in the
// order unlock, appearance, details, lock.
std::optional<engine::EditOp> comment_properties_edit(const CommentPropsState& state);

}  // namespace qw::ui::comments
