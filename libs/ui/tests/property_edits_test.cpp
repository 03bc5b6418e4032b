/*
 * Checks how two property dialogs turn their state into an edit: the values at opening are
 * compared with the values now, and only the differences are packed. For form fields the opening
 * values sit behind a shared pointer and the result is a single edit, even an empty one. For
 * comments they are stored by value, and the result is nothing, one edit or a batch whose order
 * matters. Both halves start from a helper that returns an untouched state, change it, and look at
 * the edit's label or contents.
 */
#include "core/property_edits.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qw::ui {
namespace {

constexpr std::uint32_t kPassword = 0x2000, kComb = 0x1000000;

// The state just after opening: the current values equal the ones to compare with, so what a case
// changes is all that can appear in the edit.
prepare::FieldPropsState opened() {
    prepare::FieldPropsState s;
    s.full_name = "address.street";
    s.name = "street";
    s.widget = 1;
    s.rect = {100, 200, 50, 20};
    s.font_size = 12;
    s.flags = 0x2;  // required, outside the dialog's flag list
    s.items = {"a", "b"};
    // Taken after the other fields are set, so that the snapshot holds them. Its own initial is
    // still null at this point, so the states do not form a chain.
    s.initial = std::make_shared<const prepare::FieldPropsState>(s);
    return s;
}

// An edit is expected even for an untouched state, where its properties are empty. The full name
// identifies the field, so address.street stays the target when the own name becomes road.
forms::FieldProperties properties_of(const prepare::FieldPropsState& s) {
    const auto edit = prepare::field_properties_edit(s);
    EXPECT_TRUE(edit.has_value());
    if (!edit) return {};
    EXPECT_EQ(edit->label(), "Change field properties");
    const auto& set = std::get<engine::SetFieldProperties>(edit->value);
    EXPECT_EQ(set.field, "address.street");
    return set.properties;
}

TEST(FieldPropertiesEdit, CarriesOnlyWhatChanged) {
    using Change = void (*)(prepare::FieldPropsState&);
    struct Case {
        const char* what;
        Change change;
        forms::FieldProperties expected;
    };
    forms::FieldProperties renamed;
    renamed.name = "road";
    forms::FieldProperties shrunk;
    // A width and height of 2 are raised to 4, and origin and size become two corners: 100 + 4 =
    // 104 and 200 + 4 = 204. The 1 is the widget set in opened().
    shrunk.rect = forms::FieldProperties::WidgetRect{1, {100, 200, 104, 204}};
    forms::FieldProperties flags;
    // One entry for each changed bit, with its new state. The 0x2 that was set at opening is not
    // repeated.
    flags.flags = {{kPassword, true}, {kComb, true}};
    forms::FieldProperties sized;
    sized.font_size = 12.5;
    forms::FieldProperties items;
    items.options = std::vector<std::string>{"a", "c"};
    forms::FieldProperties unlimited;
    // An explicit empty optional is assigned to say that the limit is taken away, which has to
    // differ from saying nothing about it.
    unlimited.max_length = std::optional<std::uint64_t>{};
    forms::FieldProperties limited;
    limited.max_length = std::optional<std::uint64_t>{8};

    // Names are compared after trimming, so " street " is no change and " road " is sent as road.
    // A font size of 12.0000001 is 1e-7 from 12, inside the tolerance of 1e-6.
    const Case cases[] = {
        {"own name with spaces", [](prepare::FieldPropsState& s) { s.name = " street "; }, {}},
        {"renamed", [](prepare::FieldPropsState& s) { s.name = " road "; }, renamed},
        {"2 x 2", [](prepare::FieldPropsState& s) { s.rect[2] = s.rect[3] = 2; }, shrunk},
        {"comb then password", [](prepare::FieldPropsState& s) { s.flags |= kComb | kPassword; }, flags},
        {"font size within 1e-6", [](prepare::FieldPropsState& s) { s.font_size = 12.0000001; }, {}},
        {"font size", [](prepare::FieldPropsState& s) { s.font_size = 12.5; }, sized},
        {"one item", [](prepare::FieldPropsState& s) { s.items[1] = "c"; }, items},
        {"no check style", [](prepare::FieldPropsState& s) { s.check_style = prepare::kNoCheckStyle; }, {}},
        {"limit set", [](prepare::FieldPropsState& s) { s.limit_length = true, s.max_length = 8; }, limited},
        {"limit with no length change", [](prepare::FieldPropsState& s) { s.max_length = 0; }, {}},
        {"nothing", [](prepare::FieldPropsState&) {}, {}},
    };
    for (const Case& c : cases) {
        prepare::FieldPropsState s = opened();
        c.change(s);
        EXPECT_EQ(properties_of(s), c.expected) << c.what;
    }
    // Taking a limit away needs an opening state of its own, limited to 8. The snapshot is const,
    // so a changed copy replaces it. max_length stays 8 in s; switching limit_length off is
    // enough.
    prepare::FieldPropsState s = opened();
    s.limit_length = true;
    s.max_length = 8;
    auto before = *s.initial;
    before.limit_length = true;
    before.max_length = 8;
    s.initial = std::make_shared<const prepare::FieldPropsState>(before);
    s.limit_length = false;
    EXPECT_EQ(properties_of(s), unlimited);
}

TEST(FieldPropertiesEdit, NoneWithoutTheOpeningValues) {
    prepare::FieldPropsState s = opened();
    s.initial.reset();
    EXPECT_FALSE(prepare::field_properties_edit(s).has_value());
}

comments::CommentPropsState comment(bool locked) {
    comments::CommentPropsState s;
    s.page = 2;
    s.index = 3;
    s.initial.colour = annot::Rgb{1, 0, 0};
    s.initial.opacity = 0.5;
    s.initial.border_width = 1;
    s.initial.subject = "Draft";
    s.initial.author = "Ann";
    s.initial.restylable = true;
    s.initial.locked = locked;
    // Copied last, so that edited agrees with initial in every value, including the lock chosen by
    // the caller.
    s.edited = s.initial;
    return s;
}

// The undo labels of the edits, the batch's own label first.
std::vector<std::string> labels(const std::optional<engine::EditOp>& edit) {
    // No edit gives an empty list and a lone edit one label. A batch of two gives three: its own,
    // then one for each part.
    if (!edit) return {};
    std::vector<std::string> out{edit->label()};
    if (const auto* batch = std::get_if<engine::Batch>(&edit->value))
        for (const engine::EditOp& e : batch->edits) out.push_back(e.label());
    return out;
}

TEST(CommentPropertiesEdit, PackedInOrder) {
    using Change = void (*)(comments::CommentPropsState&);
    using Labels = std::vector<std::string>;
    struct Case {
        const char* what;
        bool locked;
        Change change;
        Labels expected;
    };
    // Unlocking goes first and locking last, so that the other edits meet an unlocked comment. A
    // single edit is returned as it is; two are wrapped in a batch, which adds its own label in
    // front.
    const Case cases[] = {
        {"nothing", false, [](comments::CommentPropsState&) {}, {}},
        {"opacity within 1e-6", false, [](comments::CommentPropsState& s) { s.edited.opacity = 0.5000001; }, {}},
        {"opacity", false, [](comments::CommentPropsState& s) { s.edited.opacity = 1; }, {"Change comment properties"}},
        {"colour removed", false, [](comments::CommentPropsState& s) { s.edited.colour.reset(); },
         {"Change comment properties"}},
        {"unlock and recolour", true,
         [](comments::CommentPropsState& s) {
             s.edited.locked = false;
             s.edited.colour = annot::Rgb{0, 0, 1};
         },
         {"Change comment properties", "Unlock comment", "Change comment properties"}},
        {"lock with a new subject", false,
         [](comments::CommentPropsState& s) {
             s.edited.locked = true;
             s.edited.subject = "Final";
         },
         {"Change comment properties", "Change comment properties", "Lock comment"}},
        {"lock only", false, [](comments::CommentPropsState& s) { s.edited.locked = true; }, {"Lock comment"}},
        {"author differs in case", false, [](comments::CommentPropsState& s) { s.edited.author = "ann"; },
         {"Change comment properties"}},
        {"not restylable", false,
         [](comments::CommentPropsState& s) {
             // The flag is cleared in initial alone and edited still says true, so it is the
             // opening value that keeps the new colour from being sent.
             s.initial.restylable = false;
             s.edited.colour = annot::Rgb{0, 0, 1};
         },
         {}},
    };
    for (const Case& c : cases) {
        comments::CommentPropsState s = comment(c.locked);
        c.change(s);
        EXPECT_EQ(labels(comments::comment_properties_edit(s)), c.expected) << c.what;
    }
}

TEST(CommentPropertiesEdit, CarriesOnlyTheChangedValues) {
    comments::CommentPropsState s = comment(false);
    s.edited.opacity = 0.25;
    s.edited.subject = "Final";
    s.edited.icon = std::nullopt;
    const auto edit = comments::comment_properties_edit(s);
    ASSERT_TRUE(edit.has_value());
    const auto& batch = std::get<engine::Batch>(edit->value);
    // Opacity and subject belong to different operations, so two changed values make a batch of
    // two, style before details.
    ASSERT_EQ(batch.edits.size(), 2u);
    const auto& style = std::get<engine::SetCommentStyle>(batch.edits[0].value);
    EXPECT_EQ(style.page, 2u);
    EXPECT_EQ(style.index, 3u);
    EXPECT_FALSE(style.style.colour.has_value());
    EXPECT_EQ(style.style.opacity, 0.25);
    EXPECT_FALSE(style.style.width.has_value());
    const auto& details = std::get<engine::SetCommentDetails>(batch.edits[1].value);
    EXPECT_EQ(details.subject, "Final");
    EXPECT_FALSE(details.author.has_value());
    EXPECT_FALSE(details.icon.has_value());
}

}  // namespace
}  // namespace qw::ui
