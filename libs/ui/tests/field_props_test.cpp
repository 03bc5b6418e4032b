// The field properties dialog: the record as opened, the tabs' rules, the action builder, the
// Duplicate Field range, the Fields panel order and the arrangement entries; headless frames of the
// dialog on a small form made with the engine's field edits.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

#include "headless.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "canvas/canvas_form_prep.hpp"
#include "canvas/canvas_geometry.hpp"
#include "canvas/canvas_marks.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialogs.hpp"
#include "shell/document_panels.hpp"
#include "forms/dialog_duplicate_field.hpp"
#include "forms/field_props.hpp"
#include "tools/dialog_recognize.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"

namespace qw::ui {
namespace {

using forms::FieldKind;
using forms::af::NativeFormat;
using prepare::FieldPropsState;

// Fills just the parts these tests need. Each rectangle, given as two corners, becomes one widget
// with the export value "On"; without rectangles the field has no widgets, and a record made from
// it takes its empty defaults for them.
forms::FormField text_field(std::string name, std::string da, std::vector<std::array<double, 4>> rects = {}) {
    forms::FormField f;
    f.name = std::move(name);
    f.default_appearance = std::move(da);
    for (const auto& r : rects) f.widgets.push_back(forms::Widget{0, std::string("On"), {}, {}, r});
    return f;
}

TEST(FieldPropsRecord, OpensFromTheField) {
    forms::FormField f = text_field("a.b.c", "/Helv 9.5 Tf 0 g", {{10, 20, 110, 45}});
    f.flags = 0x1 | 0x2 | 0x1000;
    f.max_length = 8;
    f.options = {{"x", "Ex"}, {"y", "Why"}};
    f.default_value = {"Why", "other"};
    const FieldPropsState s = FieldPropsState::make(f, 0);
    // The dialog edits the last segment of the dotted name, while `full_name` keeps the whole path
    // for addressing the field.
    EXPECT_EQ(s.name, "c");
    EXPECT_EQ(s.full_name, "a.b.c");
    EXPECT_EQ(s.font_size, 9.5);
    // The widget's corners become an origin and a size: 110 - 10 = 100 wide and 45 - 20 = 25 high.
    EXPECT_EQ(s.rect, (std::array<double, 4>{10, 20, 100, 25}));
    EXPECT_EQ(s.export_value, "On");
    // The three flag bits set above are unpacked into separate booleans.
    EXPECT_TRUE(s.read_only && s.required && s.multiline);
    // There is no flag for the limit in the field: having a `max_length` is what switches it on.
    EXPECT_TRUE(s.limit_length);
    EXPECT_EQ(s.max_length, 8u);
    // Of each option pair the second string is listed, the text a reader sees, and not the first.
    EXPECT_EQ(s.items, (std::vector<std::string>{"Ex", "Why"}));
    // The field holds two default values and the record takes the first.
    EXPECT_EQ(s.default_value, "Why");
    EXPECT_EQ(s.check_style, prepare::kNoCheckStyle);
    EXPECT_EQ(s.tab, 0);
    // The snapshot in `initial` is what later changes are compared with.
    ASSERT_TRUE(s.initial);
    EXPECT_EQ(s.initial->name, "c");

    // Index 3 is past the single widget, so the rectangle and export value stay at their empty
    // defaults instead of the lookup failing.
    const FieldPropsState past = FieldPropsState::make(f, 3);  // a widget past the widgets
    EXPECT_EQ(past.rect, (std::array<double, 4>{}));
    EXPECT_EQ(past.export_value, "");

    struct Case {
        const char* da;
        double size;
    };
    // The size is the number in front of Tf. A missing number and an empty string both give 0, the
    // same as an explicit 0.
    for (const Case& c : {Case{"/Helv 0 Tf 0 g", 0}, Case{"/Helv 9.5 Tf 0 g", 9.5}, Case{"/Helv Tf", 0}, Case{"", 0}})
        EXPECT_EQ(FieldPropsState::make(text_field("t", c.da), 0).font_size, c.size) << c.da;
}

TEST(FieldPropsRecord, TitlesAndTabsByKind) {
    struct Case {
        FieldKind kind;
        const char* title;
        std::size_t tabs;
    };
    const Case cases[] = {
        {FieldKind::Text, "Text Field Properties", 8},      {FieldKind::Combo, "Dropdown Properties", 8},
        {FieldKind::CheckBox, "Check Box Properties", 5},   {FieldKind::Radio, "Radio Button Properties", 5},
        {FieldKind::List, "List Box Properties", 5},        {FieldKind::PushButton, "Button Properties", 4},
        {FieldKind::Signature, "Digital Signature Properties", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prepare::field_props_title(c.kind), c.title);
        EXPECT_EQ(prepare::field_props_tabs(c.kind).size(), c.tabs) << c.title;
    }
    // The list holds tab ids, not positions: a button skips ids 3 to 6, so its fourth tab has id
    // 7.
    const auto button = prepare::field_props_tabs(FieldKind::PushButton);
    EXPECT_EQ(std::vector<std::uint8_t>(button.begin(), button.end()), (std::vector<std::uint8_t>{0, 1, 2, 7}));
}

// Controls are disabled when the field was locked at opening and still is. Clearing the tick frees
// them at once, and ticking it on a field that was opened unlocked leaves them usable.
TEST(FieldPropsRecord, LockedOnlyWhenLockedAtOpening) {
    forms::FormField f = text_field("t", "", {{0, 0, 10, 10}});
    f.widgets[0].locked = true;
    FieldPropsState s = FieldPropsState::make(f, 0);
    EXPECT_TRUE(prepare::field_props_disabled(s));
    s.locked = false;
    EXPECT_FALSE(prepare::field_props_disabled(s));
    FieldPropsState open = FieldPropsState::make(text_field("t", ""), 0);
    open.locked = true;
    EXPECT_FALSE(prepare::field_props_disabled(open));
}

TEST(FieldPropsRecord, RenamesKeepTheParents) {
    // Only the last segment is replaced, with the blanks around the typed name removed; a name
    // without a period is replaced whole.
    EXPECT_EQ(prepare::renamed_full_name("address.street", " road "), "address.road");
    EXPECT_EQ(prepare::renamed_full_name("zip", "postcode"), "postcode");
}

TEST(FieldPropsOptions, AppearanceNamesAndComb) {
    // Labels go by ranges, so widths that are not whole numbers get one too.
    EXPECT_EQ(prepare::line_thickness_label(1.0), "Thin");
    EXPECT_EQ(prepare::line_thickness_label(1.5), "Medium");
    EXPECT_EQ(prepare::line_thickness_label(2.5), "Thick");
    // Values off either end take the label of the nearest end.
    EXPECT_EQ(prepare::alignment_label(5), "Right");
    EXPECT_EQ(prepare::alignment_label(-1), "Left");

    FieldPropsState s;
    s.multiline = true;
    // Starts from settings that cannot stand beside a comb: multiline, no length limit, and the
    // bits 0x2000 and 0x100000. force_comb has to clear those two and leave 0x1000000 in place.
    s.flags = 0x2000 | 0x100000 | 0x1000000;
    prepare::force_comb(s);
    EXPECT_FALSE(s.multiline);
    EXPECT_TRUE(s.limit_length);
    // A comb needs a number of cells, so a missing limit is filled in with 10.
    EXPECT_EQ(s.max_length, 10u);
    EXPECT_EQ(s.flags, 0x1000000u);

    std::uint32_t flags = 0;
    EXPECT_TRUE(prepare::flag_shown(flags, 0x400000, true));  // "Check spelling" with the bit clear
    // The last argument is what the user sees, and this flag is inverted: showing "off" sets the
    // bit (0 becomes 0x400000) and showing "on" clears it again.
    prepare::set_flag_shown(flags, 0x400000, true, false);
    EXPECT_EQ(flags, 0x400000u);
    prepare::set_flag_shown(flags, 0x400000, true, true);
    EXPECT_EQ(flags, 0u);
}

TEST(FieldPropsOptions, ItemsAndPicker) {
    std::vector<std::string> items;
    std::string typed = "  word  ";
    // The typed text is passed by reference: an accepted item is trimmed, appended and the input
    // emptied for the next one. Blank text is refused and left as typed.
    EXPECT_TRUE(prepare::add_item(items, typed));
    EXPECT_EQ(items, std::vector<std::string>{"word"});
    EXPECT_EQ(typed, "");
    typed = "   ";
    EXPECT_FALSE(prepare::add_item(items, typed));
    EXPECT_EQ(typed, "   ");

    items = {"1", "2", "3", "4"};
    // The third argument asks for a move up by one place: index 2 holds "3", which changes places
    // with "2".
    prepare::carry_out_item_requests(items, std::nullopt, 2);
    EXPECT_EQ(items, (std::vector<std::string>{"1", "3", "2", "4"}));
    items = {"a", "a", "b"};
    // The second argument removes by index and not by text, so of the two equal items one
    // survives.
    prepare::carry_out_item_requests(items, 1, std::nullopt);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));

    std::vector<std::string> picked;
    // Picked fields keep the order in which they were ticked; nothing sorts them.
    for (const char* name : {"C", "A", "B"}) prepare::pick_field(picked, name, true);
    EXPECT_EQ(picked, (std::vector<std::string>{"C", "A", "B"}));
    picked = {"A", "C", "A"};
    // Taking a name out removes every copy of it, so both "A" entries go.
    prepare::pick_field(picked, "A", false);
    EXPECT_EQ(picked, std::vector<std::string>{"C"});

    FieldPropsState s;
    EXPECT_FALSE(prepare::checked_by_default(s));  // an empty export value never counts
    s.export_value = s.default_value = "Yes";
    EXPECT_TRUE(prepare::checked_by_default(s));
}

TEST(FieldPropsFormat, CategoriesAndExamples) {
    std::optional<NativeFormat> f;
    prepare::choose_category(f, 3);
    std::get<NativeFormat::Date>(f->value).pattern = "yyyy";
    // Leaving a category discards its settings. The pattern "yyyy" is gone after the detour
    // through category 4, and coming back to 3 starts with the default pattern.
    prepare::choose_category(f, 4);
    prepare::choose_category(f, 3);
    EXPECT_EQ(std::get<NativeFormat::Date>(f->value).pattern, "mm/dd/yyyy");

    prepare::choose_category(f, 1);
    EXPECT_EQ(f, (NativeFormat{NativeFormat::Number{2, 0, 0, "", true}}));
    EXPECT_EQ(prepare::format_category(f), 1);

    prepare::choose_category(f, 5);
    prepare::choose_special(f, 4);
    // Category 5 is stored in two ways: choice 4 becomes a Mask, choice 2 further down a Special.
    // Code that maps a format back to its category or choice has to handle both.
    EXPECT_EQ(f, (NativeFormat{NativeFormat::Mask{"999-999"}}));
    prepare::choose_category(f, 5);  // the same category keeps the mask
    EXPECT_EQ(prepare::special_choice(*f), 4);
    // A mask has no example, so callers must test the result before they show it.
    EXPECT_FALSE(prepare::format_example(*f));
    prepare::choose_special(f, 2);
    EXPECT_EQ(f, (NativeFormat{NativeFormat::Special{2}}));
    // The example is a fixed sample run through the same formatter as real values, so the two
    // cannot drift apart.
    EXPECT_EQ(prepare::format_example(*f), forms::af::format_value(*f, "5551234567"));

    NativeFormat date{NativeFormat::Date{"mm/dd/yyyy"}};
    const auto padded = prepare::format_example(date);
    std::get<NativeFormat::Date>(date.value).pattern = "m/d/yy";
    EXPECT_NE(prepare::format_example(date), padded) << *padded;  // follows the typed pattern
    // Category 0 means no format and empties the optional.
    prepare::choose_category(f, 0);
    EXPECT_FALSE(f);
}

TEST(FieldPropsBehaviour, RangeAndCalculation) {
    FieldPropsState s;
    prepare::set_range(s, true);
    EXPECT_EQ(s.range_min, 0.0);
    EXPECT_EQ(s.range_max, 100.0);
    // The typed bound is not remembered: switching the range off and on again puts 0 to 100 back.
    s.range_min = 5;
    prepare::set_range(s, false);
    prepare::set_range(s, true);
    EXPECT_EQ(s.range_min, 0.0);

    std::optional<forms::af::Calculation> c;
    prepare::choose_calculation(c, 1);
    EXPECT_EQ(prepare::calculation_choice(c), 1);
    std::get<forms::af::Calculation::Simple>(c->value).fields = {"A"};
    // Choice 0 drops the calculation along with its field list, so returning to choice 1 starts
    // with no fields.
    prepare::choose_calculation(c, 0);
    prepare::choose_calculation(c, 1);
    EXPECT_TRUE(std::get<forms::af::Calculation::Simple>(c->value).fields.empty());
    prepare::choose_calculation(c, 2);
    EXPECT_EQ(prepare::calculation_choice(c), 2);
}

TEST(FieldPropsActions, BuildsTheAddRow) {
    using A = forms::FieldAction;
    // An unset `action` means the text must be refused, with `message` as the error.
    struct Case {
        std::uint8_t kind;
        const char* text;
        std::optional<A> action;
        const char* message;
    };
    // Page numbers are typed from 1 and stored from 0, with blanks and a leading plus allowed, so
    // " +12 " gives page 11. 18446744073709551616 is 2^64, one more than 64 bits hold, and must be
    // refused instead of wrapping to 0. The text ", ," is not blank and passes the empty check,
    // yet splits into no names. A script keeps its outer blanks, and a kind outside the known ones
    // is refused.
    const Case cases[] = {
        {4, "1", A{A::GoTo{0}}, ""},
        {4, " +12 ", A{A::GoTo{11}}, ""},
        {4, "0", std::nullopt, "Enter a page number"},
        {4, "-", std::nullopt, "Enter a page number"},
        {4, "+", std::nullopt, "Enter a page number"},
        {4, "x", std::nullopt, "Enter a page number"},
        {4, "18446744073709551616", std::nullopt, "Enter a page number"},
        {4, "", std::nullopt, "Enter a page number"},
        {1, "  ", std::nullopt, "Enter a URL"},
        {7, "", std::nullopt, "Enter a URL"},
        {1, " https://a.example ", A{A::Uri{"https://a.example"}}, ""},
        {5, "", std::nullopt, "Enter the field names"},
        {6, " a, b ", A{A::HideShow{{"a", "b"}, true}}, ""},
        {5, ", ,", A{A::HideShow{{}, false}}, ""},
        {2, "", A{A::ResetForm{}}, ""},
        {3, "", A{A::Named{"Print"}}, ""},
        {0, " x = 1 ", A{A::JavaScript{" x = 1 "}}, ""},
        {9, "a", std::nullopt, "Enter the field names"},
    };
    for (const Case& c : cases) {
        const auto built = prepare::build_field_action(c.kind, c.text);
        if (c.action) {
            // Stops the test before the result is dereferenced, which is allowed only when it
            // holds an action.
            ASSERT_TRUE(built) << c.text;
            EXPECT_EQ(*built, *c.action) << c.text;
        } else {
            ASSERT_FALSE(built) << c.text;
            EXPECT_EQ(built.error(), c.message) << c.text;
        }
    }
    // Names are trimmed and empty pieces dropped, including the one after the last comma.
    EXPECT_EQ(prepare::split_field_names(" a, ,b ,"), (std::vector<std::string>{"a", "b"}));

    // The list starts out of trigger order, so the checks below also show that adding sorts it.
    std::vector<forms::TriggerAction> actions{{forms::Trigger::OnBlur, A{A::Named{"Print"}}},
                                              {forms::Trigger::MouseUp, A{A::Named{"NextPage"}}}};
    prepare::add_field_action(actions, forms::Trigger::MouseDown, A{A::GoTo{1}});
    // MouseUp already has an action, so this one replaces NextPage instead of joining it. Three
    // entries remain, one per trigger, in the order MouseUp, MouseDown, OnBlur.
    prepare::add_field_action(actions, forms::Trigger::MouseUp, A{A::GoTo{2}});
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0], (forms::TriggerAction{forms::Trigger::MouseUp, A{A::GoTo{2}}}));
    EXPECT_EQ(actions[1].first, forms::Trigger::MouseDown);
    EXPECT_EQ(actions[2].first, forms::Trigger::OnBlur);
}

TEST(FieldPropsEdit, SmallSizeChangesAndUntouchedAlignmentSendNothing) {
    FieldPropsState s = FieldPropsState::make(text_field("t", "/Helv 12 Tf 0 g", {{0, 0, 50, 20}}), 0);
    // An alignment outside the normal range goes into both the record and its snapshot, as if the
    // file had held it. It must not be sent back as a change the user never made.
    s.alignment = 5;
    // The snapshot is retaken so that it includes the new alignment. Its own `initial` is cleared,
    // otherwise it would keep the earlier snapshot alive behind it.
    s.initial = std::make_shared<const FieldPropsState>([&] {
        FieldPropsState first = s;
        first.initial.reset();
        return first;
    }());
    // The difference of 0.0000001 is within the tolerance and counts as no change, while 12.5
    // below is a real one.
    s.font_size = 12.0000001;
    const auto none = prepare::field_properties_edit(s);
    ASSERT_TRUE(none);
    // The edit is still built, but with every property unset, so it changes nothing.
    EXPECT_EQ(std::get<engine::SetFieldProperties>(none->value).properties, forms::FieldProperties{});
    s.font_size = 12.5;
    s.range_on = true;  // "in range" with neither bound still validates
    const auto some = std::get<engine::SetFieldProperties>(prepare::field_properties_edit(s)->value).properties;
    EXPECT_EQ(some.font_size, 12.5);
    // The outer optional says that the edit touches validation, the inner one holds the rule.
    EXPECT_EQ(some.validate, std::optional<std::optional<forms::af::RangeCheck>>(forms::af::RangeCheck{}));
    EXPECT_FALSE(some.alignment);
}

TEST(DuplicateFieldRange, TargetPages) {
    using L = engine::PageList;
    // With all pages chosen the range 3 to 3 is ignored. The arguments count pages from 1, the
    // result from 0.
    EXPECT_EQ(prepare::duplicate_pages(true, 3, 3, 5), (L{0, 1, 2, 3, 4}));
    // The end is cut to the page count: 2 to 9 of 5 pages becomes 2 to 5, stored as 1 to 4.
    EXPECT_EQ(prepare::duplicate_pages(false, 2, 9, 5), (L{1, 2, 3, 4}));
    // A range that runs backwards gives no pages; the ends are not swapped.
    EXPECT_EQ(prepare::duplicate_pages(false, 3, 2, 5), L{});
    EXPECT_EQ(prepare::duplicate_pages(false, 1, 1, 1), L{0});
}

TEST(FieldListOrder, ByTabOrder) {
    // Makes one widget per entry; an empty entry stands for a widget without a tab index.
    auto positioned = [](std::string name, std::vector<std::optional<std::size_t>> tabs) {
        forms::FormField f;
        f.name = std::move(name);
        for (const auto& t : tabs) {
            forms::Widget w;
            w.tab_index = t;
            f.widgets.push_back(w);
        }
        return f;
    };
    const std::vector<forms::FormField> model{positioned("seven_three", {7, 3}), positioned("five", {5}),
                                              positioned("none", {std::nullopt}), positioned("loose", {9})};
    auto row = [](std::optional<std::uint64_t> page, std::string name) {
        render::FormFieldRow r;
        r.page = page;
        r.name = std::move(name);
        return r;
    };
    const auto before = [&](const render::FormFieldRow& a, const render::FormFieldRow& b) {
        return prepare::by_tab_order(model, a, b);
    };
    EXPECT_TRUE(before(row(std::nullopt, "loose"), row(0, "seven_three")));  // unplaced first
    EXPECT_FALSE(before(row(0, "seven_three"), row(std::nullopt, "loose")));
    // A field with several widgets is placed by its smallest tab index, here 3 and not the 7 that
    // comes first.
    EXPECT_TRUE(before(row(0, "seven_three"), row(0, "five")));              // 3 before 5
    EXPECT_TRUE(before(row(0, "five"), row(0, "unknown")));                  // unknown last on its page
    // The page is compared before the tab index, so even an unknown field on page 0 precedes a
    // known one on page 1.
    EXPECT_TRUE(before(row(0, "unknown"), row(1, "five")));
    // Equal rows must compare as false both ways, since sorting needs a strict order.
    EXPECT_FALSE(before(row(0, "five"), row(0, "five")));

    const std::vector<render::FormFieldRow> rows{row(1, "five"), row(0, "unknown"), row(0, "five"),
                                                 row(std::nullopt, "loose"), row(0, "seven_three")};
    const auto keys = panels::field_tab_keys(rows, model);
    // The result holds indices into `rows`: the row without a page (3), then page 0 by tab index 3
    // (4) and 5 (2), the unknown name (1), and page 1 last (0).
    EXPECT_EQ(panels::field_order(rows, keys), (std::vector<std::size_t>{3, 4, 2, 1, 0}));
}

TEST(ArrangeEntries, Order) {
    auto labels = [](canvas::ArrangeMenu menu) {
        std::vector<std::string> out;
        for (const canvas::ArrangeEntry& e : canvas::arrange_entries(menu)) out.emplace_back(e.label);
        return out;
    };
    EXPECT_EQ(labels(canvas::ArrangeMenu::Align),
              (std::vector<std::string>{"Left", "Right", "Top", "Bottom", "Vertically", "Horizontally"}));
    // Distribute names the directions in the opposite order to Align, so a position in one menu
    // says nothing about the other.
    EXPECT_EQ(labels(canvas::ArrangeMenu::Distribute), (std::vector<std::string>{"Horizontally", "Vertically"}));
    EXPECT_EQ(labels(canvas::ArrangeMenu::SameSize), (std::vector<std::string>{"Height", "Width", "Both"}));
    // An entry's code is not its position: the fifth Align entry, at index 4, has code 5. Callers
    // must pass on the code.
    EXPECT_EQ(canvas::arrange_entries(canvas::ArrangeMenu::Align)[4].code, 5);
}

TEST(PagePointFromPointer, CornersRotationAndFloors) {
    render::PageInfo page;
    // The box does not start at zero, so a conversion that forgets to add its origin gives wrong
    // corners.
    page.box = {10, 20, 210, 120};
    page.size = {200, 100};
    const std::vector<render::PageInfo> pages{page};
    const canvas::PageScreenGeometry upright{0, 0, 400, 200, 200, 100, 0};
    EXPECT_EQ(canvas::screen_to_page_point(upright, pages, 0, 0, 0), (canvas::PdfPoint{10, 120}));
    // The page is drawn at two pixels per unit. So x is 10 + 400 / 2 = 210, and y is 120 - 200 / 2
    // = 20, because the screen counts downwards and the page upwards.
    EXPECT_EQ(canvas::screen_to_page_point(upright, pages, 0, 400, 200), (canvas::PdfPoint{210, 20}));
    const canvas::PageScreenGeometry turned{0, 0, 200, 400, 200, 100, 90};
    // A quarter turn clockwise carries the page's top left corner to the top right of the screen,
    // so the same page point comes back from (200, 0).
    EXPECT_EQ(canvas::screen_to_page_point(turned, pages, 0, 200, 0), (canvas::PdfPoint{10, 120}));
    // A rectangle with no width or height would lead to a division by zero when scaling; the
    // answer must still exist and be finite.
    const canvas::PageScreenGeometry empty{5, 5, 5, 5, 200, 100, 0};
    const auto p = canvas::screen_to_page_point(empty, pages, 0, 6, 6);
    ASSERT_TRUE(p);
    EXPECT_TRUE(std::isfinite((*p)[0]) && std::isfinite((*p)[1]));
}

// Keeps the outlines and drops fills and lines, so a test can count outlines without the rest of
// the drawing getting in the way.
struct Outlines final : canvas::Painter {
    std::vector<std::pair<ScreenRect, canvas::Rgba>> drawn;
    void fill_rect(const ScreenRect&, canvas::Rgba, float) override {}
    void outline_rect(const ScreenRect& r, canvas::Rgba c, float) override { drawn.push_back({r, c}); }
    void line(canvas::ScreenPoint, canvas::ScreenPoint, canvas::Rgba, float) override {}
};

TEST(FieldEditorOutline, TheEditedWidgetIsOutlinedAndGetsNoHover) {
    forms::FormField f = text_field("free", "", {{120, 0, 150, 30}});
    // The page has to be set before `fields` is built, because the vector holds a copy of `f`.
    f.widgets[0].page = 0;
    const std::vector<forms::FormField> fields{f};
    DocView tab;
    EXPECT_FALSE(canvas::editing_widget(tab, fields, 0));
    tab.field_editor = canvas::FieldEditorState{};
    tab.field_editor->field = "free";
    EXPECT_EQ(canvas::editing_widget(tab, fields, 0), (render::Box{120, 0, 150, 30}));
    // The widget lies on page 0, so page 1 has nothing to outline.
    EXPECT_FALSE(canvas::editing_widget(tab, fields, 1));
    // The field has one widget, so index 1 is out of range and gives no box instead of reading
    // past the end.
    tab.field_editor->widget = 1;
    EXPECT_FALSE(canvas::editing_widget(tab, fields, 0));
    tab.field_editor->widget = 0;

    render::PageInfo info;
    info.box = {0, 0, 200, 100};
    info.size = {200, 100};
    const std::vector<render::PageInfo> pages{info};
    const comments::PageComments context{{0, 0, 200, 100, 200, 100, 0}, pages, 0, {}, false};
    const std::vector<canvas::FieldMark> marks{{0, {120, 0, 150, 30}, false, true}};
    canvas::PageMarks page{{}, marks, false, true};
    // page_marks takes the edited box from here, so it must be filled in before the call.
    page.editing = canvas::editing_widget(tab, fields, 0);
    std::optional<canvas::HoverTooltip> tooltip;
    bool repaint = false;
    Outlines painter;
    // At one pixel per unit on a page 100 high, the pointer at (130, 80) is page point (130, 20),
    // inside the widget. A hover outline would therefore be due if the widget were not being
    // edited.
    canvas::page_marks(tab, context, page, canvas::ScreenPoint{130, 80}, 0, painter, tooltip, repaint);
    ASSERT_EQ(painter.drawn.size(), 1u);  // the editor's outline, no hover outline
    EXPECT_EQ(painter.drawn[0].second, canvas::kFieldEditing);
    // The outline is drawn a little outside the widget, so its left edge lies below 120.
    EXPECT_LT(painter.drawn[0].first.x0, 120.0f);
}

// ---- headless frames of the dialogs ----

class FieldPropsFrames : public headless::Frames {
protected:
    void SetUp() override {
        // The base class goes first, because ImGui::GetIO needs a current context.
        headless::Frames::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        // Ties ImGui's Enter to the toolkit's own key code, so that an Enter sent with a frame
        // reaches the text inputs.
        io.KeyMap[ImGuiKey_Enter] = *key_code("Enter");
        app.dispatcher = [](App&, std::string_view) { return true; };
        ASSERT_TRUE(app.open_bytes("form.pdf", std::nullopt, testing::shared(testing::PdfBuilder::letter_pages(3).build())));
        add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("zip")});
        add({0, {100, 500, 114, 514}, {forms::NewField::CheckBox{}}, std::string("agree")});
        // Taken after both fields are added, so the tests count only the undo steps they cause
        // themselves.
        undo_before = undo_count();
    }
    // A failed ASSERT leaves this helper, not the caller, and needs a void return type.
    void add(engine::AddField field) { ASSERT_TRUE(app.apply_edit(engine::EditOp{std::move(field)})); }
    // Goes through the session on each call, so the count follows the latest edit. The document of
    // the first tab must be open.
    std::size_t undo_count() const { return app.session.find(app.tabs[0].doc)->edit_state()->undo.size(); }
    const std::vector<forms::FormField>& fields() const { return *app.session.find(app.tabs[0].doc)->fields(); }
    void frame() { headless::frame(registry_, [&] { run_outcome(app); }); }
    void open(std::string_view name) {
        forms_ui::open_field_properties(app, name, 0);
        frame();
        frame();
    }
    // Presses the first control with this label. The role is checked as well, because plain text
    // may carry the same label. The click is merely requested here, so frames must follow before
    // its effect can be seen.
    void click(std::string_view label) {
        const auto it = std::ranges::find_if(registry_.nodes(), [&](const Node& n) {
            return n.label == label && (n.role == Role::Button || n.role == Role::Tab || n.role == Role::CheckBox ||
                                        n.role == Role::RadioButton);
        });
        ASSERT_NE(it, registry_.nodes().end()) << label;
        registry_.request_click(it->id);
        frame();
        frame();
    }
    std::size_t count(Role role) const {
        return static_cast<std::size_t>(std::ranges::count_if(registry_.nodes(), [&](const Node& n) { return n.role == role; }));
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }

    App app;
    std::size_t undo_before = 0;
};

TEST_F(FieldPropsFrames, TabsByKindAndOkWithoutChangeMakesNoEdit) {
    open("zip");
    ASSERT_TRUE(node("Text Field Properties"));
    EXPECT_EQ(count(Role::Tab), 8u);
    // Drawing a tab must not write to the record, otherwise OK would find a change and add an undo
    // step.
    for (const char* tab : {"Appearance", "Position", "Options", "Format", "Validate", "Calculate", "Actions"})
        click(tab);  // every tab drawn, nothing touched
    click("OK");
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(undo_count(), undo_before);

    open("agree");
    ASSERT_TRUE(node("Check Box Properties"));
    EXPECT_EQ(count(Role::Tab), 5u);
    EXPECT_EQ(forms_ui::field_props(app)->check_style, 0);  // no caption: the kind's Check
    click("Options");
    EXPECT_TRUE(node("Check Box Style:"));
    click("Cancel");
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(undo_count(), undo_before);
}

TEST_F(FieldPropsFrames, RenameConfirmsOneStepAndARefusalReopensWithEveryChange) {
    open("zip");
    forms_ui::field_props(app)->tooltip = "Your postcode";
    // The period makes the new name invalid, since periods separate the levels of a full name.
    forms_ui::field_props(app)->name = "a.b";
    click("OK");
    EXPECT_EQ(app.notice.text,
              "Change field properties failed: field names can't be empty or contain a period");
    // After the refusal the dialog is back with the typed tooltip, and nothing was applied in
    // part.
    ASSERT_EQ(app.dialog, Dialog{Dialog::Kind::FieldProps});
    ASSERT_TRUE(forms_ui::field_props(app));
    EXPECT_EQ(forms_ui::field_props(app)->tooltip, "Your postcode");
    EXPECT_EQ(undo_count(), undo_before);

    forms_ui::field_props(app)->name = " postcode ";
    click("OK");
    EXPECT_FALSE(app.dialog);
    // The new name and the new tooltip go in as one edit, so a single undo takes back both.
    EXPECT_EQ(undo_count(), undo_before + 1);
    EXPECT_EQ(app.session.find(app.tabs[0].doc)->edit_state()->undo.back().label, "Change field properties");
    EXPECT_EQ(fields()[0].name, "postcode");
    EXPECT_EQ(fields()[0].tooltip, "Your postcode");
    // The selection refers to the field by name, so it has to follow the rename or it would point
    // at nothing.
    ASSERT_TRUE(app.tabs[0].selected_field);
    EXPECT_EQ(app.tabs[0].selected_field->name, "postcode");
}

TEST_F(FieldPropsFrames, EnterInNameConfirmsAndInTooltipDoesNot) {
    // Finds a text input by its present value, since the inputs are not told apart by label here.
    // The first match is used: "" finds the tooltip and "zip" the name.
    const auto type_enter = [&](std::string_view value, const char* text) {
        const auto it = std::ranges::find_if(registry_.nodes(), [&](const Node& n) {
            return n.role == Role::TextInput && n.value == value;
        });
        ASSERT_NE(it, registry_.nodes().end()) << value;
        registry_.request_click(it->id);
        frame();
        frame();
        // The characters are queued and taken up by the next frame, so the text is in place before
        // Enter arrives in the one after it.
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
        headless::frame(registry_, [&] { run_outcome(app); }, "Enter");
        frame();
    };
    open("zip");
    type_enter("", "Postal code");
    // Enter leaves the dialog open here, but the typed tooltip is already in the record.
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::FieldProps});
    EXPECT_EQ(forms_ui::field_props(app)->tooltip, "Postal code");
    type_enter("zip", "postcode");  // the focused field's text is selected, so typing replaces it
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(fields()[0].name, "postcode");
    EXPECT_EQ(fields()[0].tooltip, "Postal code");
}

TEST_F(FieldPropsFrames, AutoSizeAndNoColour) {
    open("zip");
    click("Appearance");
    // Size 0 is how the record says automatic, so the Auto box appears ticked, and unticking it
    // has to supply a real size, 12.
    forms_ui::field_props(app)->font_size = 0;
    frame();
    click("Auto");
    EXPECT_EQ(forms_ui::field_props(app)->font_size, 12);
    ASSERT_TRUE(forms_ui::field_props(app)->appearance);
    // Both colours have a box labelled "No color". With the border colour empty and the fill set,
    // the unticked box can only be the fill's, which is how the search below tells them apart.
    forms_ui::field_props(app)->appearance->border_colour.reset();
    forms_ui::field_props(app)->appearance->fill_colour = forms::Rgb{1, 1, 1};
    frame();
    const auto no_colour = std::ranges::find_if(registry_.nodes(), [](const Node& n) {
        return n.label == "No color" && n.toggled == Toggled::False;
    });
    ASSERT_NE(no_colour, registry_.nodes().end());
    registry_.request_click(no_colour->id);
    frame();
    frame();
    EXPECT_FALSE(forms_ui::field_props(app)->appearance->fill_colour);
}

TEST_F(FieldPropsFrames, ALockedFieldShowsTheNoticeUntilUnlocked) {
    forms::FieldProperties lock;
    lock.locked = true;
    // The lock has to be in the document before the dialog opens, because the notice depends on
    // the state at opening.
    ASSERT_TRUE(app.apply_edit(engine::EditOp{engine::SetFieldProperties{"zip", lock}}));
    open("zip");
    ASSERT_TRUE(node("This field is locked. Unlock it to change its properties."));
    ASSERT_TRUE(node("Read Only"));
    EXPECT_TRUE(node("Read Only")->disabled);
    // The Locked box itself stays usable, or there would be no way to unlock the field from here.
    EXPECT_FALSE(node("Locked")->disabled);
    // Takes effect on the record at once, without OK.
    click("Locked");
    EXPECT_FALSE(node("This field is locked. Unlock it to change its properties."));
    EXPECT_FALSE(node("Read Only")->disabled);
}

TEST_F(FieldPropsFrames, DuplicateFieldRaisesTheLastPageAndHandsOverTheEdit) {
    forms_ui::open_duplicate_field(app, "zip");
    frame();
    frame();
    ASSERT_TRUE(node("Duplicate \"zip\" onto:"));
    EXPECT_TRUE(node("of 3"));
    forms_ui::duplicate_field(app)->all_pages = 0;
    forms_ui::duplicate_field(app)->first = 3;
    // The last page lies before the first, and drawing the dialog raises it from 1 to 3.
    forms_ui::duplicate_field(app)->last = 1;
    frame();
    EXPECT_EQ(forms_ui::duplicate_field(app)->last, 3u);
    // The range is now 2 to 3, so two copies are made; with the original on page 1 that gives
    // three widgets.
    forms_ui::duplicate_field(app)->first = 2;
    click("OK");
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(undo_count(), undo_before + 1);
    std::size_t zips = 0;
    for (const forms::FormField& f : fields())
        if (f.name == "zip") zips = f.widgets.size();
    EXPECT_EQ(zips, 3u);
}

TEST_F(FieldPropsFrames, RecognitionButtonsWithoutModelsOnlyCancelReacts) {
    bool start = false, cancel = false;
    headless::window_frame(registry_, "##rec", {0, 0}, {500, 100}, [&] { ocr_ui::recognize_text_buttons(false, start, cancel); });
    // Drawing alone must not trigger either button.
    EXPECT_FALSE(start || cancel);
    ASSERT_TRUE(node("Recognize text"));
    EXPECT_TRUE(node("Recognize text")->disabled);
    EXPECT_FALSE(node("Cancel")->disabled);
    for (const char* label : {"Recognize text", "Cancel"}) {
        // The disabled button is clicked as well, to show that a request on it is ignored. The
        // node is looked up again in each round, after the frames have redrawn the buttons.
        registry_.request_click(node(label)->id);
        for (int i = 0; i < 2; ++i)
            headless::window_frame(registry_, "##rec", {0, 0}, {500, 100},
                                   [&] { ocr_ui::recognize_text_buttons(false, start, cancel); });
    }
    EXPECT_FALSE(start);
    EXPECT_TRUE(cancel);
}

}  // namespace
}  // namespace qw::ui
