// Form filling and preparation on the page: the pure rules, the arrangement arithmetic, the sized
// faces, and headless window frames on small forms made with the engine's field edits.
#include <gtest/gtest.h>
#include <imgui.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "headless.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/forms/properties.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "canvas/canvas_composer.hpp"
#include "canvas/canvas_form_prep.hpp"
#include "canvas/canvas_forms.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"
#include "widgets/sized_fonts.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::canvas {
namespace {

using forms::FieldKind;

// A 200 × 100 point page at the origin, one screen point per page point (screen y = 100 − y).
render::PageInfo page_info() {
    // Box and size must agree here: the box starts at the origin, so a page point and its offset
    // from the lower left corner are the same numbers.
    render::PageInfo page;
    page.box = {0, 0, 200, 100};
    page.size = {200, 100};
    return page;
}
// The screen rectangle is as large as the page, so scale is 1 and only y flips: screen (20, 80) is
// page point (20, 20).
const PageScreenGeometry kGeometry{0, 0, 200, 100, 200, 100, 0};

// The rectangle is x0, y0, x1, y1 in page points with y upward. Without a page (std::nullopt) the
// widget belongs to the form but can't be hit or tabbed to; the tests below rely on that.
forms::Widget widget(std::array<double, 4> rect, std::optional<std::size_t> page = 0,
                     std::optional<std::string> on = std::nullopt, std::size_t tab = 0) {
    forms::Widget w;
    w.page = page;
    w.rect = rect;
    w.on_state = std::move(on);
    w.tab_index = tab;
    return w;
}

// Flags default to 0, so a field is writable and has no special behaviour unless a test passes a
// flag.
forms::FormField field(std::string name, FieldKind kind, std::vector<forms::Widget> widgets,
                       std::vector<std::string> value = {}, std::uint32_t flags = 0) {
    forms::FormField f;
    f.name = std::move(name);
    f.kind = kind;
    f.widgets = std::move(widgets);
    f.value = std::move(value);
    f.flags = flags;
    return f;
}

// Press origin and pointer are the same point, so the input is a click without any movement, and
// none of the drag members are set.
PageInput click_at(float x, float y) {
    PageInput in;
    in.pointer = ScreenPoint{x, y};
    in.press_origin = in.pointer;
    in.clicked = true;
    return in;
}

// Returns null for no edit as well as for an edit of another kind. The pointer leads into the edit
// passed in, so use it only while that edit lives; with a temporary, that is the end of the full
// expression.
const engine::FillField* fill_of(const std::optional<engine::EditOp>& edit) {
    return edit ? std::get_if<engine::FillField>(&edit->value) : nullptr;
}

// The tab outlives the single click, so an editor opened by one click is still there for the next.
// Tests replace fields and flags between clicks to change what the next one sees.
struct FillFixture {
    std::vector<render::PageInfo> pages{page_info()};
    std::vector<forms::FormField> fields;
    DocView tab;
    FillOutcome click(float x, float y, bool allowed = true) {
        return form_fill_section(tab, fields, kGeometry, pages, 0, click_at(x, y), allowed);
    }
};

// Each row gives a current value and what one click must write. A checked box becomes unchecked
// and the reverse; a radio button takes its own on state, or clears it when it is already chosen,
// unless the no-toggle-to-off flag forbids that.
TEST(FormFilling, ToggleRulesOfCheckBoxesAndRadioButtons) {
    struct Case {
        FieldKind kind;
        std::vector<std::string> value;
        std::uint32_t flags;
        std::optional<forms::FieldValue> expected;
    } cases[] = {
        {FieldKind::CheckBox, {"Yes"}, 0, forms::FieldValue{forms::FieldValue::Check{false}}},
        {FieldKind::CheckBox, {}, 0, forms::FieldValue{forms::FieldValue::Check{true}}},
        {FieldKind::Radio, {}, 0, forms::FieldValue{forms::FieldValue::Radio{"A"}}},
        {FieldKind::Radio, {"B"}, 0, forms::FieldValue{forms::FieldValue::Radio{"A"}}},
        {FieldKind::Radio, {"A"}, 0, forms::FieldValue{forms::FieldValue::Radio{std::nullopt}}},
        {FieldKind::Radio, {"A"}, kNoToggleToOffFlag, std::nullopt},
    };
    for (const Case& c : cases) {
        FillFixture f;
        // The widget's on state is A for the check boxes too, while the first row's value is Yes:
        // a box counts as checked there although its value differs from the on state.
        f.fields = {field("F", c.kind, {widget({10, 10, 30, 30}, 0, "A")}, c.value, c.flags)};
        // Screen (20, 80) is page (20, 20), the middle of the widget from 10 to 30.
        const FillOutcome out = f.click(20, 80);
        EXPECT_TRUE(out.consumed);
        const auto* fill = fill_of(out.edit);
        // The last row expects no edit, yet the click still counts as consumed, so it must not
        // fall through to whatever else handles page clicks.
        ASSERT_EQ(fill != nullptr, c.expected.has_value()) << int(c.kind) << " " << c.value.size();
        if (fill) {
            EXPECT_EQ(fill->field, "F");
            EXPECT_EQ(fill->value, *c.expected);
        }
    }
}

// Goes from the widest refusal to the narrowest: the document's rights, then the field's read-only
// flag, then a button with nothing to do.
TEST(FormFilling, RefusalsAreNoticesAndCursorsSayWhy) {
    FillFixture f;
    auto button = field("Go", FieldKind::PushButton, {widget({100, 10, 140, 30})});
    auto signature = field("Sig", FieldKind::Signature, {widget({150, 10, 190, 30})}, {}, kReadOnlyFlag);
    f.fields = {field("Name", FieldKind::Text, {widget({10, 10, 60, 30})}, {}, kReadOnlyFlag), button, signature};
    // Name is read-only as well, but the document's refusal is the one reported, so the rights
    // check comes before the field's flags.
    FillOutcome out = f.click(20, 80, false);
    EXPECT_EQ(out.notice, "The document's security settings don't allow filling in form fields");
    EXPECT_EQ(out.cursor, Cursor::NotAllowed);
    out = f.click(20, 80);
    EXPECT_EQ(out.notice, "Name is read-only");
    out = f.click(120, 80);
    EXPECT_EQ(out.notice, "Go has no action");
    EXPECT_EQ(out.cursor, Cursor::NotAllowed);
    // A read-only signature field shows the hand, but the click only reports it.
    out = f.click(170, 80);
    EXPECT_EQ(out.cursor, Cursor::Hand);
    EXPECT_EQ(out.notice, "Sig is read-only");
    // The pending signature field would hand the field on for signing; a refused click must leave
    // it unset.
    EXPECT_FALSE(f.tab.pending_signature_field);
    // With an action present the same click gives no notice and stores the button's name in the
    // tab. The section itself runs nothing; it only records which button was pressed.
    f.fields[1].action = forms::ButtonAction{forms::ButtonAction::Named{"NextPage"}};
    out = f.click(120, 80);
    EXPECT_FALSE(out.notice);
    EXPECT_EQ(f.tab.pending_button, "Go");
}

// Fields are tried in list order. Hidden comes first and covers the whole page, but it has no
// page, so it must not swallow the clicks meant for the others.
TEST(FormFilling, FirstFieldWinsAndEdgesHitAndNoPageNeverHits) {
    FillFixture f;
    f.fields = {field("Hidden", FieldKind::CheckBox, {widget({0, 0, 200, 100}, std::nullopt)}),
                field("First", FieldKind::CheckBox, {widget({10, 10, 50, 50})}),
                field("Second", FieldKind::CheckBox, {widget({30, 30, 70, 70})})};
    // Screen (40, 60) is page (40, 40), inside both First (10 to 50) and Second (30 to 70); the
    // earlier field gets the click.
    EXPECT_EQ(fill_of(f.click(40, 60).edit)->field, "First");
    EXPECT_EQ(fill_of(f.click(70, 30).edit)->field, "Second");  // the corner (70, 70)
    // One point to the right of that corner is outside, so the hit area has no extra margin.
    EXPECT_FALSE(f.click(71, 30).consumed);
    EXPECT_FALSE(f.click(150, 50).edit);
}

// Opening an editor writes nothing; the value is written when the editor is left. The tab holds
// one editor, so opening another has to commit the first or its text would be lost.
TEST(FormFilling, OpenEditorKeepsItsStateAndASecondFieldCommitsTheFirst) {
    FillFixture f;
    f.fields = {field("A", FieldKind::Text, {widget({10, 10, 60, 30})}, {"old"}),
                field("B", FieldKind::Text, {widget({100, 10, 150, 30})})};
    EXPECT_FALSE(f.click(20, 80).edit);
    ASSERT_TRUE(f.tab.field_editor);
    EXPECT_EQ(f.tab.field_editor->text, "old");
    f.tab.field_editor->text = "typed";
    // Page (30, 25) is still inside A. Opening the editor afresh here would reset its text to the
    // stored value old.
    EXPECT_FALSE(f.click(30, 75).edit);
    EXPECT_EQ(f.tab.field_editor->text, "typed");
    // A single click does two things: its edit fills A with the typed text, and the editor in the
    // tab already belongs to B.
    const FillOutcome out = f.click(120, 80);
    ASSERT_TRUE(fill_of(out.edit));
    EXPECT_EQ(fill_of(out.edit)->field, "A");
    EXPECT_EQ(fill_of(out.edit)->value, (forms::FieldValue{forms::FieldValue::Text{"typed"}}));
    EXPECT_EQ(f.tab.field_editor->field, "B");
}

// Without permission bits the first argument decides alone. With them, 32 or 256 is enough by
// itself, while 4, 8 and 16 together are not; a false first argument refuses even without any
// bits.
TEST(FormFilling, FillingNeedsFillRightsWhenEncrypted) {
    EXPECT_TRUE(filling_allowed(true, std::nullopt));
    EXPECT_TRUE(filling_allowed(true, 32u));
    EXPECT_TRUE(filling_allowed(true, 256u));
    EXPECT_FALSE(filling_allowed(true, 4u | 8u | 16u));
    EXPECT_FALSE(filling_allowed(false, std::nullopt));
}

// A positive size before the first Tf is used as it is, even 10.5 in a widget 8 points high. Size
// 0 or an unusable one falls back to a size taken from the widget's height, kept between 6 and 12:
// height 15 gives 9, height 8 gives 6 and height 30 gives 12.
TEST(FieldEditor, FontSizesFromTheAppearanceOrTheWidget) {
    struct Case {
        std::string_view da;
        double height;
        double points;
    } cases[] = {
        {"/Helv 0 Tf 0 g", 30, 12}, {"/Helv 0 Tf 0 g", 8, 6}, {"/Helv 0 Tf", 15, 9}, {"", 100, 12},
        {"/Helv 10.5 Tf", 8, 10.5}, {"0 g /Helv +9 Tf", 30, 9}, {"/Helv 1,5 Tf", 30, 12}, {"/Helv -3 Tf", 30, 12},
        {"/Helv 1e999 Tf", 30, 12}, {"Tf 8", 30, 12}, {"/Helv nan Tf", 30, 12}, {"/F1 7 Tf /F2 9 Tf", 30, 7},
        {"/Helv\t11\nTf", 30, 11},
    };
    // The malformed strings (decimal comma, negative, overflowing, nan, operand after the
    // operator) must end in the fallback, not in an error or an absurd size. Tabs and line breaks
    // separate operands like spaces, and with two Tf operators the first counts.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(editor_font_size(c.da, c.height), c.points) << c.da << " " << c.height;
    // Points times scale: 12 at 4 is 48, and 12 at 5.34 is 64.08, which comes out as 64. At 0.25
    // the product is 3, and the lower bound of 6 keeps the text legible.
    EXPECT_FLOAT_EQ(editor_screen_size(12, 4), 48);
    EXPECT_FLOAT_EQ(editor_screen_size(12, 5.34f), 64);
    EXPECT_FLOAT_EQ(editor_screen_size(12, 0.25f), 6);
    // A height of 100 gives 6 rows of 12-point text, fewer than the 8 that plain division would
    // give. A widget lower than one line still gets one row.
    EXPECT_EQ(editor_rows(100, 12), 6);
    EXPECT_EQ(editor_rows(5, 12), 1);
}

// Stops are ordered by tab index, not by list position or page. B's second widget has index 0
// although it is on page 1, so it precedes B's first widget (1) and A (2). The read-only field,
// the check box and the field without a page are not stops.
TEST(FieldEditor, TabStopsWrapAndCountEveryWidgetOnAPage) {
    std::vector<forms::FormField> fields{
        field("A", FieldKind::Text, {widget({0, 0, 10, 10}, 0, {}, 2)}),
        field("Off", FieldKind::Text, {widget({0, 0, 10, 10}, 0, {}, 0)}, {}, kReadOnlyFlag),
        field("Box", FieldKind::CheckBox, {widget({0, 0, 10, 10}, 0, {}, 0)}),
        field("B", FieldKind::Combo, {widget({0, 0, 10, 10}, 0, {}, 1), widget({0, 0, 10, 10}, 1, {}, 0)}),
        field("C", FieldKind::List, {widget({0, 0, 10, 10}, std::nullopt, {}, 0)}),
    };
    const std::vector<TabStop> stops = tab_stops(fields);
    ASSERT_EQ(stops.size(), 3u);
    // A stop holds indices: 3 is B's position in the field list, and the widget index says which
    // of B's two widgets is meant.
    EXPECT_EQ(stops[0].field, 3u);
    EXPECT_EQ(stops[0].widget, 1u);
    EXPECT_EQ(stops[1].widget, 0u);
    EXPECT_EQ(stops[2].field, 0u);
    // Shift+Tab on the first stop wraps to the last; Tab on the last to the first.
    EXPECT_EQ(next_stop(fields, "B", 1, false)->field, 0u);
    EXPECT_EQ(next_stop(fields, "A", 0, true)->widget, 1u);
    EXPECT_EQ(next_stop(fields, "B", 1, true)->widget, 0u);
    // The check box is no stop, so there is no position to move on from and the result is empty.
    EXPECT_FALSE(next_stop(fields, "Box", 0, true));

    DocView tab;
    // A's editor sits on the last stop, so moving forward wraps to the first one, B's widget 1 on
    // page 1. The move commits the changed text and opens the next editor in one call.
    tab.field_editor = open_field_editor(fields[0], 0);
    tab.field_editor->text = "x";
    const TabMove move = move_field_editor(tab, fields, true);
    EXPECT_EQ(fill_of(move.edit)->field, "A");
    ASSERT_TRUE(tab.field_editor);
    EXPECT_EQ(tab.field_editor->field, "B");
    EXPECT_EQ(tab.field_editor->widget, 1u);
    // Marks the new editor's text for selection, so that typing replaces the value instead of
    // adding to it.
    EXPECT_TRUE(tab.field_editor->select_all);
    EXPECT_EQ(move.page, 1u);  // no page is on the screen
}

// Closing an editor compares it with the stored value first. Without that, merely visiting a field
// would add an edit to the document.
TEST(FieldEditor, CommitsOnlyChangedValues) {
    std::vector<forms::FormField> fields{
        field("T", FieldKind::Text, {widget({0, 0, 10, 10})}, {"same"}),
        field("L", FieldKind::List, {widget({0, 0, 10, 10})}, {"a"}, kMultiSelectFlag),
        field("C", FieldKind::Combo, {widget({0, 0, 10, 10})}, {"a"}),
    };
    DocView tab;
    tab.field_editor = open_field_editor(fields[0], 0);
    // The text is unchanged, so no edit results, but the editor must still be closed.
    EXPECT_FALSE(commit_field_editor(tab, fields));
    EXPECT_FALSE(tab.field_editor);
    tab.field_editor = open_field_editor(fields[1], 0);
    // The editor's choices started as the stored selection a, so the committed value holds both a
    // and b, not just the added one.
    tab.field_editor->choices.push_back("b");
    const auto edit = commit_field_editor(tab, fields);
    ASSERT_TRUE(fill_of(edit));
    EXPECT_EQ(fill_of(edit)->value, (forms::FieldValue{forms::FieldValue::Choice{{"a", "b"}}}));
    tab.field_editor = open_field_editor(fields[2], 0);
    // The combo has flags 0 and no listed options; the text z in its editor yields no edit.
    tab.field_editor->text = "z";
    EXPECT_FALSE(commit_field_editor(tab, fields));
    tab.field_editor = open_field_editor(fields[0], 0);
    tab.field_editor->text = "new";
    // The span leaves out T, as if the field had gone while its editor was open. The changed text
    // has nowhere to go and is dropped.
    EXPECT_FALSE(commit_field_editor(tab, std::span<const forms::FormField>(fields).subspan(1)));
}

// The offset is the weekday of the first, with Sunday as 0, and rows are offset plus days divided
// by 7, rounded up. August 2026 starts on a Saturday: 6 + 31 = 37 cells need 6 rows. February 2015
// starts on a Sunday with 28 days and needs exactly 4. In 2100 February has 28 days, in 2000 it
// has 29: century years are leap years only when divisible by 400.
TEST(DatePicker, MonthGrids) {
    struct Case {
        std::int32_t year;
        std::uint32_t month;
        int offset, days, rows;
    } cases[] = {
        {2028, 2, 2, 29, 5}, {2100, 2, 1, 28, 5}, {2026, 8, 6, 31, 6}, {2000, 2, 2, 29, 5},
        {2015, 2, 0, 28, 4}, {1970, 1, 4, 31, 5}, {1600, 3, 3, 31, 5}, {-1, 12, 3, 31, 5},
    };
    for (const Case& c : cases) {
        const MonthGrid g = month_grid(c.year, c.month);
        EXPECT_EQ(g.offset, c.offset) << c.year << "-" << c.month;
        EXPECT_EQ(g.days, c.days) << c.year << "-" << c.month;
        EXPECT_EQ(g.rows, c.rows) << c.year << "-" << c.month;
    }
    // Stepping past either end of the year changes the year too.
    EXPECT_EQ(step_month(2027, 1, false), (std::pair<std::int32_t, std::uint32_t>{2026, 12}));
    EXPECT_EQ(step_month(2026, 12, true), (std::pair<std::int32_t, std::uint32_t>{2027, 1}));
    // A month above 12 is clamped to December, not used as an index out of range.
    EXPECT_EQ(month_name(13), "December");
    EXPECT_EQ(month_name(3), "March");
}

// The last two arguments are today's year and month. They count only when neither a stored month
// nor a valid typed date is there.
TEST(DatePicker, ShownMonthStoredThenTypedThenToday) {
    FieldEditorState ed;
    ed.text = "03/15/2027";
    EXPECT_EQ(shown_month(ed, "mm/dd/yyyy", 2026, 12), (std::pair<std::int32_t, std::uint32_t>{2027, 3}));
    // February 31 fits the pattern's shape but is no date, so the picker falls back to today's
    // month.
    ed.text = "02/31/2027";
    EXPECT_EQ(shown_month(ed, "mm/dd/yyyy", 2026, 12), (std::pair<std::int32_t, std::uint32_t>{2026, 12}));
    // A month the user has paged to is kept even though the text names March 2027; otherwise the
    // grid would jump back on the next frame.
    ed.shown_month = {{2030, 5}};
    ed.text = "03/15/2027";
    EXPECT_EQ(shown_month(ed, "mm/dd/yyyy", 2026, 12), (std::pair<std::int32_t, std::uint32_t>{2030, 5}));
    forms::FormField f = field("D", FieldKind::Text, {});
    EXPECT_FALSE(date_pattern(f));
    // The pattern comes from the field's format script; a text field without one is not a date
    // field.
    f.scripts.format = forms::af::NativeFormat{forms::af::NativeFormat::Date{"d-mmm-yyyy"}};
    EXPECT_EQ(date_pattern(f), "d-mmm-yyyy");
}

// ---- preparation ----

struct PrepFixture {
    // As in the fixture for filling, the tab stays the same between calls, and it is the tab that
    // carries the selection and a running drag from one call to the next.
    std::vector<render::PageInfo> pages{page_info()};
    std::vector<forms::FormField> fields;
    DocView tab;
    PrepOutcome run(const PageInput& in, std::optional<std::uint8_t> kind = std::nullopt, bool extend = false,
                    bool secondary = false) {
        // The fourth member is the right to modify the document, granted here; a later test passes
        // false for it.
        PrepInput input{in, secondary, extend, true, kind};
        return form_prep_section(tab, fields, kGeometry, pages, 0, input);
    }
    // A drag from `from` to `to`: its start, then its end.
    PrepOutcome drag(ScreenPoint from, ScreenPoint to, std::optional<std::uint8_t> kind = std::nullopt) {
        // Two separate calls are needed because the section remembers the drag in the tab at the
        // start and produces the edit only at the end. The start's outcome is dropped, and the
        // press origin stays the same in both.
        PageInput start;
        start.pointer = from;
        start.press_origin = from;
        start.drag_started = start.dragging = start.primary_down = true;
        run(start, kind);
        PageInput end;
        end.pointer = to;
        end.press_origin = from;
        end.drag_stopped = true;
        return run(end, kind);
    }
};

// The counterpart of fill_of for added fields, with the same limit on how long the pointer is
// good.
const engine::AddField* add_of(const std::optional<engine::EditOp>& edit) {
    return edit ? std::get_if<engine::AddField>(&edit->value) : nullptr;
}
// Empty for no edit, for an edit of another kind and for a property change that leaves the
// rectangle alone. It returns a copy, so unlike add_of it can be used on a temporary.
std::optional<forms::FieldRect> rect_of(const std::optional<engine::EditOp>& edit) {
    if (!edit) return std::nullopt;
    const auto* set = std::get_if<engine::SetFieldProperties>(&edit->value);
    if (!set || !set->properties.rect) return std::nullopt;
    return set->properties.rect->rect;
}

TEST(FormPreparation, NewFieldsHangRightAndDownFromTheClickOrAShortDrag) {
    PrepFixture f;
    PrepOutcome out = f.run(click_at(50, 40), 1);
    ASSERT_TRUE(add_of(out.edit));
    // Screen (50, 40) is page (50, 60). That point becomes the top left corner of the 14 by 14
    // field, so x runs from 50 to 64 and y from 60 down to 46.
    EXPECT_EQ(add_of(out.edit)->rect, (engine::Rect{50, 46, 64, 60}));
    EXPECT_TRUE(out.select_new);
    // The section only proposes the field. The counter is untouched, and no drag may be left over
    // to catch the next pointer movement.
    EXPECT_EQ(f.tab.new_field_count, 0u);
    EXPECT_EQ(f.tab.tools.field_drag.state, FieldDrag::State::None);
    // This drag is 20 points high but only 3 wide, too short to give a size, so the default size
    // is used from where it began.
    out = f.drag({50, 40}, {53, 60}, 1);
    ASSERT_TRUE(add_of(out.edit));
    EXPECT_EQ(add_of(out.edit)->rect, (engine::Rect{50, 46, 64, 60}));
    // A drag past the page edge is clamped to the page.
    out = f.drag({150, 50}, {400, 300}, 0);
    ASSERT_TRUE(add_of(out.edit));
    // The end would be page (400, -200); clamping to the page leaves 50 by 50 points in its lower
    // right corner.
    EXPECT_EQ(add_of(out.edit)->rect, (engine::Rect{150, 0, 200, 50}));
    EXPECT_TRUE(std::holds_alternative<forms::NewField::Text>(add_of(out.edit)->field.value));
    // All nine kinds must have a default width, since a plain click has no other source for one.
    for (std::uint8_t k = 0; k < 9; ++k) EXPECT_GT(new_field_size(k)[0], 0) << int(k);
    EXPECT_EQ(new_field_size(8), (std::array<double, 2>{180, 36}));
}

// With a radio group selected, the new button joins it instead of starting a group. It needs an
// export value of its own: Choice1 and Choice3 are taken, so the first free one is Choice2.
TEST(FormPreparation, NewRadioJoinsTheSelectedGroup) {
    PrepFixture f;
    f.fields = {field("Group", FieldKind::Radio, {widget({0, 0, 10, 10}, 0, "Choice1"), widget({20, 0, 30, 10}, 0, "Choice3")})};
    f.tab.selected_field = FieldRef{"Group", 0};
    const PrepOutcome out = f.run(click_at(100, 50), 2);
    ASSERT_TRUE(add_of(out.edit));
    const auto& radio = std::get<forms::NewField::Radio>(add_of(out.edit)->field.value);
    EXPECT_EQ(radio.export_value, "Choice2");
    EXPECT_EQ(radio.group, "Group");
}

// The grab point decides between resizing and moving. At (56, 50) it is exactly 6 points from the
// top left corner and still resizes; at 56.1 it moves the field. (52, 52) lies inside the field,
// yet the corner wins.
TEST(FormPreparation, CornerWithinSixPointsBeatsAMove) {
    struct Case {
        ScreenPoint grab;
        bool resize;
    } cases[] = {{{56, 50}, true}, {{56.1f, 50}, false}, {{52, 52}, true}, {{70, 60}, false}};
    for (const Case& c : cases) {
        PrepFixture f;
        f.fields = {field("F", FieldKind::Text, {widget({50, 20, 100, 50})})};  // screen (50, 50)–(100, 80)
        f.tab.selected_field = FieldRef{"F", 0};
        const PrepOutcome out = f.drag(c.grab, {c.grab[0] - 10, c.grab[1] - 10});
        const auto rect = rect_of(out.edit);
        ASSERT_TRUE(rect) << c.grab[0];
        // The drag goes 10 left and 10 up, which is +10 in page y. A resize shifts only the top
        // left corner, by the distance dragged and not to the pointer itself, so 50 becomes 40
        // even when grabbed 6 points off. A move shifts both corners.
        if (c.resize) EXPECT_EQ(*rect, (forms::FieldRect{40, 20, 100, 60})) << c.grab[0];
        else EXPECT_EQ(*rect, (forms::FieldRect{40, 30, 90, 60})) << c.grab[0];
    }
}

// Opposite corners share a cursor: top left and bottom right get one diagonal, the other two the
// other. Only hovering is needed, no button.
TEST(FormPreparation, EachCornerHasItsOwnDiagonalCursor) {
    PrepFixture f;
    f.fields = {field("F", FieldKind::Text, {widget({50, 20, 100, 50})})};  // screen (50, 50)–(100, 80)
    f.tab.selected_field = FieldRef{"F", 0};
    for (const auto& [at, cursor] : {std::pair{ScreenPoint{50, 50}, Cursor::ResizeDiagonal},
                                     std::pair{ScreenPoint{100, 50}, Cursor::ResizeAntiDiagonal},
                                     std::pair{ScreenPoint{50, 80}, Cursor::ResizeAntiDiagonal},
                                     std::pair{ScreenPoint{100, 80}, Cursor::ResizeDiagonal}}) {
        PageInput hover;
        hover.pointer = at;
        EXPECT_EQ(f.run(hover).cursor, cursor) << at[0] << "," << at[1];
    }
}

TEST(FormPreparation, SmallMovesWriteNothingAndAFlippedResizeIsOrdered) {
    PrepFixture f;
    f.fields = {field("F", FieldKind::Text, {widget({50, 20, 100, 50})})};
    f.tab.selected_field = FieldRef{"F", 0};
    // Half a point of movement is taken for an unsteady click. Writing it would add an undo step
    // for nothing.
    EXPECT_FALSE(f.drag({70, 60}, {70.5f, 60}).edit);
    // The top-left corner dragged past the bottom-right one.
    EXPECT_EQ(rect_of(f.drag({50, 50}, {120, 90}).edit), (forms::FieldRect{100, 10, 120, 20}));
}

// One field is primary and the others are kept in a separate list in the order they were added.
// The primary must not appear in that list too, or a command on the whole selection would meet it
// twice.
TEST(FormPreparation, SelectionByClicksShiftAndSecondaryClicks) {
    PrepFixture f;
    f.fields = {field("A", FieldKind::Text, {widget({0, 80, 20, 100})}), field("B", FieldKind::Text, {widget({30, 80, 50, 100})}),
                field("C", FieldKind::Text, {widget({60, 80, 80, 100})})};
    // Shift with no primary selection just selects.
    f.run(click_at(10, 10), std::nullopt, true);
    EXPECT_EQ(f.tab.selected_field, (FieldRef{"A", 0}));
    f.run(click_at(40, 10), std::nullopt, true);
    f.run(click_at(70, 10), std::nullopt, true);
    EXPECT_EQ(f.tab.selected_fields, (std::vector<FieldRef>{{"B", 0}, {"C", 0}}));
    f.run(click_at(10, 10), std::nullopt, true);  // the primary: nothing changes
    EXPECT_EQ(f.tab.selected_fields.size(), 2u);
    // A secondary click on one of several makes it primary and keeps them all.
    PageInput over;
    // A secondary click arrives as its own flag next to a pointer that only hovers; the clicked
    // member stays false.
    over.pointer = ScreenPoint{40, 10};
    f.run(over, std::nullopt, false, true);
    EXPECT_EQ(f.tab.selected_field, (FieldRef{"B", 0}));
    // B left the list when it became primary, and the old primary A was added at its end.
    EXPECT_EQ(f.tab.selected_fields, (std::vector<FieldRef>{{"C", 0}, {"A", 0}}));
    f.run(click_at(70, 10), std::nullopt, true);  // another selected one: deselected
    EXPECT_EQ(f.tab.selected_fields, (std::vector<FieldRef>{{"A", 0}}));
    // A click on empty page ground without shift clears the primary and the list together.
    f.run(click_at(150, 50));
    EXPECT_FALSE(f.tab.selected_field);
    EXPECT_TRUE(f.tab.selected_fields.empty());
    PageInput twice = click_at(70, 10);
    // The double click is tested without a plain click in the same input, so it has to find its
    // field by itself: nothing is selected at this point.
    twice.clicked = false;
    twice.double_clicked = true;
    EXPECT_TRUE(f.run(twice).open_properties);
    // An index past the end of the list throws instead of being ignored.
    EXPECT_THROW(f.tab.remove_selected_field(5), std::out_of_range);
}

TEST(FormPreparation, WithoutModifyRightsNothingStarts) {
    PrepFixture f;
    f.fields = {field("A", FieldKind::Text, {widget({0, 80, 20, 100})})};
    // The fourth member is false here. The click lies on A, yet it neither selects the field nor
    // changes the cursor.
    PrepInput input{click_at(10, 10), false, false, false, std::nullopt};
    const PrepOutcome out = form_prep_section(f.tab, f.fields, kGeometry, f.pages, 0, input);
    EXPECT_FALSE(out.cursor);
    EXPECT_FALSE(f.tab.selected_field);
}

TEST(FormPreparation, LabelSizesAndOverlay) {
    // Sizes come out as whole numbers and stop at 13. A zero second argument gives 13 as well, not
    // an infinite or undefined size.
    EXPECT_FLOAT_EQ(prep_label_size(77, 100), 7);
    EXPECT_FLOAT_EQ(prep_label_size(100, 100), 9);
    EXPECT_FLOAT_EQ(prep_label_size(144.5f, 100), 13);
    EXPECT_FLOAT_EQ(prep_label_size(1000, 100), 13);
    EXPECT_FLOAT_EQ(prep_label_size(100, 0), 13);
    PrepFixture f;
    f.fields = {field("A", FieldKind::Text, {widget({0, 80, 20, 100})}), field("B", FieldKind::Text, {widget({30, 80, 50, 100})}),
                field("Gone", FieldKind::Text, {widget({60, 80, 80, 100}, 1)})};
    f.tab.selected_field = FieldRef{"A", 0};
    f.tab.selected_fields = {{"B", 0}};
    // The drag began at (10, 10) and the pointer is at (15, 12), so the primary box is drawn 5
    // right and 2 down from its stored place: 0, 0, 20, 20 becomes 5, 2, 25, 22. The field itself
    // is unchanged until the drag ends.
    f.tab.tools.field_drag = FieldDrag{0, FieldDrag::State::Moving, {}, {}, {10, 10}};
    const PrepOverlay o = prep_overlay(f.tab, f.fields, kGeometry, f.pages, 0, ScreenPoint{15, 12});
    // Gone has its widget on page 1 and gets no box on page 0.
    ASSERT_EQ(o.boxes.size(), 2u);
    EXPECT_EQ(o.boxes[0].style, PrepBox::Style::Primary);
    EXPECT_EQ(o.boxes[1].style, PrepBox::Style::Selected);
    EXPECT_EQ(o.primary, (ScreenRect{5, 2, 25, 22}));  // follows the pointer
    // A selection goes by name, so it can outlive its field. The overlay then has no primary box
    // and does not fail.
    f.tab.selected_field = FieldRef{"Renamed", 0};
    EXPECT_FALSE(prep_overlay(f.tab, f.fields, kGeometry, f.pages, 0, std::nullopt).primary);
}

// ---- arrangement ----

std::vector<forms::FormField> anchor_and_field() {
    // The two fields differ in width (100 and 80), height (20 and 30) and position, so that each
    // arrangement gives a different result.
    return {field("Anchor", FieldKind::Text, {widget({100, 500, 200, 520})}),
            field("F", FieldKind::Text, {widget({40, 300, 120, 330})})};
}

// The position in the table is the arrangement code: 0 and 1 align left and right edges, 2 and 3
// top and bottom, 4 and 5 the centres, 6 and 7 distribute, 8 to 10 copy width, height or both. For
// code 4 the anchor's centre is 150, so F, 80 wide, runs from 110 to 190. Copying the height keeps
// the top edge at 330 and moves the bottom to 310.
TEST(Arrange, ElevenRectangles) {
    const std::vector<forms::FormField> fields = anchor_and_field();
    const std::vector<FieldRef> selection{{"F", 0}};
    const std::array<forms::FieldRect, 11> expected{{
        {100, 300, 180, 330}, {120, 300, 200, 330}, {40, 490, 120, 520}, {40, 500, 120, 530},
        {110, 300, 190, 330}, {40, 495, 120, 525}, {}, {}, {40, 300, 140, 330}, {40, 310, 120, 330},
        {40, 310, 140, 330},
    }};
    for (std::uint8_t code = 0; code < 11; ++code) {
        const auto edit = prepare::arrange_rects(fields, {"Anchor", 0}, selection, code);
        if (code == 6 || code == 7) {
            EXPECT_FALSE(edit) << int(code);  // two fields do not distribute
            continue;
        }
        ASSERT_TRUE(edit) << int(code);
        const auto& batch = std::get<engine::Batch>(edit->value);
        EXPECT_EQ(batch.label, code <= 5 ? "Align fields" : "Match field sizes");
        // The anchor gives the measure and is not edited itself, so the batch holds F's change
        // only.
        ASSERT_EQ(batch.edits.size(), 1u);
        EXPECT_EQ(batch.edits[0].label(), "Change field properties");
        EXPECT_EQ(rect_of(batch.edits[0]), expected[code]) << int(code);
    }
    // Three ways to have nothing to arrange: an anchor that doesn't exist, a widget index the
    // field doesn't have, and a selection that holds only the anchor.
    EXPECT_FALSE(prepare::arrange_rects(fields, {"Missing", 0}, selection, 0));
    EXPECT_FALSE(prepare::arrange_rects(fields, {"Anchor", 0}, std::vector<FieldRef>{{"F", 3}}, 0));
    EXPECT_FALSE(prepare::arrange_rects(fields, {"Anchor", 0}, std::vector<FieldRef>{{"Anchor", 0}}, 0));
}

// The two outer fields stay put and the middle one is placed with equal gaps. From 0 to 110 the
// fields take 10 + 20 + 10, leaving 70, so each gap is 35 and B starts at 10 + 35 = 45.
TEST(Arrange, DistributeMovesOnlyTheMiddle) {
    std::vector<forms::FormField> fields{field("A", FieldKind::Text, {widget({0, 0, 10, 10})}),
                                         field("B", FieldKind::Text, {widget({15, 0, 35, 10})}),
                                         field("C", FieldKind::Text, {widget({100, 0, 110, 10})})};
    // The result must not depend on which field is the anchor.
    for (const std::string anchor : {"A", "B", "C"}) {
        std::vector<FieldRef> selection;
        // The selection is deliberately out of order, so the order has to come from the positions
        // on the page.
        for (const char* n : {"C", "A", "B"})
            if (n != anchor) selection.push_back({n, 0});
        const auto edit = prepare::arrange_rects(fields, {anchor, 0}, selection, 6);
        ASSERT_TRUE(edit) << anchor;
        const auto& batch = std::get<engine::Batch>(edit->value);
        EXPECT_EQ(batch.label, "Distribute fields");
        ASSERT_EQ(batch.edits.size(), 1u);
        EXPECT_EQ(std::get<engine::SetFieldProperties>(batch.edits[0].value).field, "B");
        EXPECT_EQ(rect_of(batch.edits[0]), (forms::FieldRect{45, 0, 65, 10}));
    }
    // Vertically by the top edge, highest first; evenly spaced already: nothing.
    fields = {field("A", FieldKind::Text, {widget({0, 90, 10, 100})}), field("B", FieldKind::Text, {widget({0, 45, 10, 55})}),
              field("C", FieldKind::Text, {widget({0, 0, 10, 10})})};
    // The gaps are 35 and 35 already. No edit is returned, which keeps an empty step out of the
    // undo history.
    EXPECT_FALSE(prepare::arrange_rects(fields, {"C", 0}, std::vector<FieldRef>{{"A", 0}, {"B", 0}}, 7));
    // Moving B up by 15 makes the gaps 20 and 50; distributing brings it back to 45 to 55.
    fields[1].widgets[0].rect = {0, 60, 10, 70};
    const auto edit = prepare::arrange_rects(fields, {"C", 0}, std::vector<FieldRef>{{"A", 0}, {"B", 0}}, 7);
    ASSERT_TRUE(edit);
    EXPECT_EQ(rect_of(std::get<engine::Batch>(edit->value).edits[0]), (forms::FieldRect{0, 45, 10, 55}));
}

// A field can have several widgets, and the selection names one by its index. The field's first
// widget must stay where it is.
TEST(Arrange, OnlyTheNamedWidgetMoves) {
    std::vector<forms::FormField> fields = anchor_and_field();
    fields[1].widgets.push_back(widget({0, 0, 10, 10}));
    const auto edit = prepare::arrange_rects(fields, {"Anchor", 0}, std::vector<FieldRef>{{"F", 1}}, 0);
    ASSERT_TRUE(edit);
    const auto& set = std::get<engine::SetFieldProperties>(std::get<engine::Batch>(edit->value).edits[0].value);
    EXPECT_EQ(set.properties.rect->widget, 1u);
    // Comparing with properties that hold nothing but the rectangle shows that no other property
    // is written along with it.
    forms::FieldProperties only_rect;
    only_rect.rect = set.properties.rect;
    EXPECT_EQ(set.properties, only_rect);
}

// ---- sized faces ----

class SizedFonts : public headless::Frames {
protected:
    // The wanted sizes are kept outside the fixture, so sizes asked for by an earlier test would
    // otherwise fill the slots counted here.
    void SetUp() override {
        headless::Frames::SetUp();
        sized_fonts::reset_sized_fonts();
    }
    void TearDown() override {
        // Resetting comes before installing the fonts, so the atlas is rebuilt without this test's
        // sizes. Both need the ImGui context, which the base class may only take down afterwards.
        sized_fonts::reset_sized_fonts();
        theme::install_fonts(*ImGui::GetIO().Fonts);
        headless::Frames::TearDown();
    }
};

TEST_F(SizedFonts, HalfPointStepsBakedAtTheNextRebuildLeastRecentlyUsedDropped) {
    // Sizes go to the nearest half point, which keeps a smooth zoom from asking for a new face at
    // every step. Values out of range are clamped, and NAN becomes the smallest size.
    EXPECT_FLOAT_EQ(sized_fonts::snap_size(10.24f), 10.0f);
    EXPECT_FLOAT_EQ(sized_fonts::snap_size(10.26f), 10.5f);
    EXPECT_FLOAT_EQ(sized_fonts::snap_size(1), sized_fonts::kMinSize);
    EXPECT_FLOAT_EQ(sized_fonts::snap_size(NAN), sized_fonts::kMinSize);
    EXPECT_FLOAT_EQ(sized_fonts::snap_size(1e9f), sized_fonts::kMaxSize);

    // 47.8 snaps to 48, which isn't in the atlas yet. The call returns a usable font at once and
    // marks the atlas for rebuilding; the face is there only after the fonts are installed again.
    sized_fonts::SizedFont f = sized_fonts::sized_font(47.8f);
    EXPECT_FALSE(f.baked);
    EXPECT_NE(f.font, nullptr);  // a stand-in meanwhile
    EXPECT_FLOAT_EQ(f.size, 48);
    EXPECT_TRUE(theme::atlas_needs_rebuild());
    theme::install_fonts(*ImGui::GetIO().Fonts);
    EXPECT_FALSE(theme::atlas_needs_rebuild());
    // 48.1 snaps to 48 as well and finds the face baked for 47.8.
    f = sized_fonts::sized_font(48.1f);
    ASSERT_TRUE(f.baked);
    EXPECT_FLOAT_EQ(f.font->FontSize, 48);

    // Sizes 20 to 26 join 48, which makes eight. By now 48 is the oldest, so without the next call
    // it would be the one to go.
    for (int i = 0; i < 7; ++i) sized_fonts::sized_font(20.0f + i);
    sized_fonts::sized_font(48);  // the most recently used stays
    sized_fonts::sized_font(40);  // the ninth: 20 pt goes
    // The list is ordered by last use, newest first: 40, then 48.
    const auto wanted = sized_fonts::wanted_sizes();
    ASSERT_EQ(wanted.size(), sized_fonts::kSizedFontSlots);
    EXPECT_FLOAT_EQ(wanted[0].size, 40);
    EXPECT_FLOAT_EQ(wanted[1].size, 48);
    EXPECT_TRUE(std::ranges::none_of(wanted, [](const sized_fonts::SizeKey& k) { return k.size == 20; }));
}


// ---- window frames on a form ----

class FormFrames : public ::testing::Test {
protected:
    // A real document is opened in a context without a window. The registry has to be enabled and
    // set before frames are drawn, because the tests find buttons and menu entries through the
    // nodes it records.
    void SetUp() override {
        context_ = headless::create_context();
        ImGuiIO& io = ImGui::GetIO();
        // Ties ImGui's own keys to the same codes that frame() uses as indices into KeysDown;
        // without this, text boxes would not react to Enter, Tab or Escape.
        for (const auto& [key, name] : {std::pair{ImGuiKey_Enter, "Enter"}, std::pair{ImGuiKey_Tab, "Tab"},
                                        std::pair{ImGuiKey_Escape, "Escape"}, std::pair{ImGuiKey_Backspace, "Backspace"},
                                        std::pair{ImGuiKey_Delete, "Delete"}})
            io.KeyMap[key] = *key_code(name);
        registry_.set_enabled(true);
        set_registry(&registry_);
        ASSERT_TRUE(app.open_bytes("form.pdf", std::nullopt, testing::shared(testing::PdfBuilder::letter_pages(1).build())));
        // With a fit mode active the zoom set on the next line could be replaced when the page is
        // laid out.
        app.tabs[0].fit = Fit::None;
        app.tabs[0].zoom = 0.75f;  // 1 screen point per page point
    }
    void TearDown() override {
        // The registry is a member of the fixture, so the global pointer to it must be cleared
        // before the fixture goes away.
        set_registry(nullptr);
        ImGui::DestroyContext(context_);
    }
    // One frame with the pointer at `mouse`, the primary button `down` and `key` held.
    void frame(ImVec2 mouse = {-1, -1}, bool down = false, std::optional<std::string_view> key = std::nullopt) {
        // Input is set before NewFrame, which is where ImGui reads it. A change made later would
        // count only for the next frame.
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        // Keys are held for one frame only: the next call without a key is the release. Modifiers
        // and the secondary button are not touched here, so tests that set them must clear them
        // again.
        for (bool& k : io.KeysDown) k = false;
        if (key) io.KeysDown[*key_code(*key)] = true;
        ImGui::NewFrame();
        registry_.begin_frame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 700});
        widgets::begin_window("Canvas", nullptr, ImGuiWindowFlags_NoDecoration);
        canvas::draw_pages(app, 0, {0, 0, 900, 700});
        widgets::end_window();
        registry_.end_frame();
        ImGui::Render();
    }
    // A click well apart from the last one, so never half of a double click.
    void click(ImVec2 at) {
        // One empty frame lasting a full second moves ImGui's clock past its double-click time;
        // the frames after it go back to a sixtieth of a second.
        ImGui::GetIO().DeltaTime = 1.0f;
        ImGui::NewFrame();
        ImGui::Render();
        // The pointer rests on the target for a frame before the press, because ImGui works out
        // hovering partly from the previous frame. Frames after the release let the click take
        // effect.
        frame(at);
        frame(at, true);
        frame(at, true);
        frame(at);
        frame(at);
    }
    // Text typed into the field that has the keyboard, then one key.
    void type(const char* text, std::string_view key) {
        // The first frame lets a freshly opened editor take the keyboard. The characters are
        // queued and read by the next frame, and the key comes in a frame of its own, so it acts
        // on the finished text.
        frame();
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
        frame({-1, -1}, false, key);
        frame();
    }
    // The screen point of a PDF point on the first page, after a frame laid it out.
    ImVec2 screen(double x, double y) {
        // The page's place on the screen is known only after drawing. This frame also puts the
        // pointer outside the window, so take the point before a click, not in the middle of one.
        frame();
        const PageOnScreen& p = app.tabs[0].pages_on_screen.at(0);
        const float sx = (p.rect.x1 - p.rect.x0) / p.size[0], sy = (p.rect.y1 - p.rect.y0) / p.size[1];
        // PDF y counts upward from the bottom edge, so it is subtracted from the rectangle's lower
        // side.
        return {p.rect.x0 + static_cast<float>(x) * sx, p.rect.y1 - static_cast<float>(y) * sy};
    }
    // Looks the list up anew at every call, so a test sees the state after the latest edit. Don't
    // keep the reference across an edit.
    const std::vector<forms::FormField>& fields() const { return *app.session.find(app.tabs[0].doc)->fields(); }
    // A failed ASSERT_TRUE leaves only this helper; the test records the failure but goes on
    // running.
    void add(engine::AddField field) { ASSERT_TRUE(app.apply_edit(engine::EditOp{std::move(field)})); }

    ImGuiContext* context_ = nullptr;
    Registry registry_;
    App app;
};

// Drives the whole path in real frames: the click opens an editor, typing fills it, Enter commits
// it to the document. The check box needs no editor and changes on the click itself.
TEST_F(FormFrames, TypedTextIsFilledOnEnterAndTheCheckBoxToggles) {
    add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("Name")});
    add({0, {100, 500, 114, 514}, {forms::NewField::CheckBox{}}, std::string("Agree")});
    click(screen(150, 615));
    ASSERT_TRUE(app.tabs[0].field_editor);
    EXPECT_EQ(app.tabs[0].field_editor->field, "Name");
    type("Alice", "Enter");
    EXPECT_FALSE(app.tabs[0].field_editor);
    EXPECT_EQ(fields()[0].value, (std::vector<std::string>{"Alice"}));

    click(screen(107, 507));
    // Only checks that there is a value, since the name of the on state is up to the code that
    // made the field.
    EXPECT_FALSE(fields()[1].value.empty());
    click(screen(107, 507));
    // An unchecked box may have no value or the name Off; both mean the same in a PDF form.
    EXPECT_TRUE(fields()[1].value.empty() || fields()[1].value[0] == "Off");
}

// Ctrl+Enter ends the field's editing and posts the composer in one frame: the composer's comment,
// the later commit, is the frame's one edit and the field keeps its value.
TEST_F(FormFrames, OneFrameAppliesOnlyItsLastCommit) {
    add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("Name")});
    // Counts the annotations in the document's report at each call, so the number before and after
    // can be compared.
    const auto comments = [&] { return app.session.find(app.tabs[0].doc)->report().annotations.size(); };
    const std::size_t before = comments();
    // The composer is opened first and stays open with its text when the click moves the keyboard
    // to the field, so one key press can reach both.
    open_composer(app.tabs[0], ComposerKind::StickyNote, 0, {400, 400});
    app.tabs[0].tools.composer->text = "A note";
    frame();
    frame();
    click(screen(150, 615));
    ASSERT_TRUE(app.tabs[0].field_editor);
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("Alice");
    frame();
    ASSERT_EQ(app.tabs[0].field_editor->text, "Alice");
    // ImGui keeps KeyCtrl until it is changed, so it is cleared right after the one frame that
    // needs it.
    ImGui::GetIO().KeyCtrl = true;
    frame({-1, -1}, false, "Enter");
    ImGui::GetIO().KeyCtrl = false;
    frame();
    EXPECT_FALSE(app.tabs[0].field_editor);
    EXPECT_FALSE(app.tabs[0].tools.composer);
    EXPECT_EQ(comments(), before + 1);
    // Alice was typed but not written. The message after the check is evaluated only when the
    // check fails, so front() isn't called on an empty value.
    EXPECT_TRUE(fields()[0].value.empty()) << fields()[0].value.front();
}

TEST_F(FormFrames, EscapeDiscardsAndTabMovesToTheNextField) {
    add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("First")});
    add({0, {100, 500, 300, 530}, {forms::NewField::Text{}}, std::string("Second")});
    click(screen(150, 615));
    // Escape closes the editor like Enter does, but the stored value must stay empty.
    type("lost", "Escape");
    EXPECT_FALSE(app.tabs[0].field_editor);
    EXPECT_TRUE(fields()[0].value.empty());

    click(screen(150, 615));
    type("kept", "Tab");
    ASSERT_TRUE(app.tabs[0].field_editor);
    EXPECT_EQ(app.tabs[0].field_editor->field, "Second");
    EXPECT_EQ(fields()[0].value, (std::vector<std::string>{"kept"}));
}

TEST_F(FormFrames, TabSelectsTheNextFieldsTextSingleOrMultiLine) {
    add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("First")});
    add({0, {100, 520, 300, 560}, {forms::NewField::Text{.multiline = true}}, std::string("Lines")});
    add({0, {100, 480, 300, 500}, {forms::NewField::Text{}}, std::string("Line")});
    // Both later fields start with a value. If Tab didn't select it, the typed text would end up
    // next to Bob instead of replacing it.
    for (const char* name : {"Lines", "Line"})
        ASSERT_TRUE(app.apply_edit(engine::FillField{name, forms::FieldValue{forms::FieldValue::Text{"Bob"}}}));
    click(screen(150, 615));
    type("A", "Tab");
    type("Zed", "Tab");  // replaces the multi-line field's text, then moves on
    type("Ann", "Tab");
    const auto value = [&](std::string_view name) {
        // The result of the search is used without a check for the end, so ask only for names the
        // test has added.
        return std::ranges::find(fields(), name, &forms::FormField::name)->value;
    };
    EXPECT_EQ(value("Lines"), (std::vector<std::string>{"Zed"}));
    EXPECT_EQ(value("Line"), (std::vector<std::string>{"Ann"}));
}

TEST_F(FormFrames, PasswordEditorRecordsNoValue) {
    add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("Secret")});
    // The field is made as plain text and gets its password flag by a property edit. The check
    // after it makes sure the flag arrived before the editor is judged.
    forms::FieldProperties password;
    password.flags = {{kPasswordFlag, true}};
    ASSERT_TRUE(app.apply_edit(engine::SetFieldProperties{"Secret", password}));
    ASSERT_NE(fields()[0].flags & kPasswordFlag, 0u);
    click(screen(150, 615));
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("hunter2");
    frame();
    frame();
    bool password_node = false;
    // The registry records widgets with their values, so a password could leak through any node,
    // not just the editor's own. Hence the search runs over all of them.
    for (const Node& n : registry_.nodes()) {
        EXPECT_EQ(n.value.value_or("").find("hunter2"), std::string::npos) << n.label.value_or("");
        if (n.role == Role::PasswordInput) password_node = true;
    }
    // Without this the search above would also pass if no password editor had been drawn.
    EXPECT_TRUE(password_node);
}

TEST_F(FormFrames, DatePickerWritesTheDayByThePattern) {
    add({0, {100, 600, 300, 630}, {forms::NewField::Date{}}, std::string("When")});
    ASSERT_TRUE(date_pattern(fields()[0]));
    forms::FieldProperties format;
    // The outer optional says that the format is to be changed, the inner one holds the new
    // format.
    format.format = std::optional<forms::af::NativeFormat>(forms::af::NativeFormat{forms::af::NativeFormat::Date{"d-mmm-yyyy"}});
    ASSERT_TRUE(app.apply_edit(engine::SetFieldProperties{"When", format}));
    click(screen(150, 615));
    frame();
    ASSERT_TRUE(app.tabs[0].field_editor);
    // The month is filled in once the picker is drawn. The test reads it instead of assuming one,
    // because an empty field shows the current month.
    ASSERT_TRUE(app.tabs[0].field_editor->shown_month);
    const auto [year, month] = *app.tabs[0].field_editor->shown_month;
    const Node* day = headless::node(registry_, "15");
    ASSERT_NE(day, nullptr);
    // The request is answered by a later frame, when the widget with this id is drawn again, so
    // frames must follow before the result is checked.
    registry_.request_click(day->id);
    frame();
    frame();
    EXPECT_FALSE(app.tabs[0].field_editor);
    forms::af::DateTime date;
    date.year = year;
    date.month = month;
    date.day = 15;
    EXPECT_EQ(fields()[0].value, (std::vector<std::string>{forms::af::format_date(date, "d-mmm-yyyy")}));
    EXPECT_EQ(fields()[0].value[0], fmt::format("15-{}-{}", month_name(month).substr(0, 3), year));
}

TEST_F(FormFrames, CheckBoxToolClickAddsAFourteenPointField) {
    commands::choose_tool(app, Mode{Mode::Kind::FormField, 1, 0});
    app.shell.tools_page = ToolsPage{"form"};
    click(screen(200, 400));
    ASSERT_EQ(fields().size(), 1u);
    const auto& r = fields()[0].widgets.at(0).rect;
    // The clicked point is the field's top left corner, so it is compared with the left and the
    // upper edge. The position may be off by 0.6 points, the size may not.
    EXPECT_NEAR(r[0], 200, 0.6);
    EXPECT_NEAR(r[3], 400, 0.6);
    EXPECT_NEAR(r[2] - r[0], 14, 1e-6);
    EXPECT_NEAR(r[3] - r[1], 14, 1e-6);
    // The tool serves for one field only: the mode returns to selecting, and the new field is
    // selected for further work.
    EXPECT_EQ(app.mode.kind, Mode::Kind::Select);
    EXPECT_EQ(app.tabs[0].selected_field, (FieldRef{fields()[0].name, 0}));
}

TEST_F(FormFrames, ChoicesCommitAtOnceOrWhenTheListCloses) {
    add({0, {100, 600, 300, 630}, {forms::NewField::Combo{{"a", "b"}, false}}, std::string("Pick")});
    add({0, {100, 300, 300, 360}, {forms::NewField::List{{"x", "y"}, true}}, std::string("Many")});
    ASSERT_TRUE(app.apply_edit(engine::FillField{"Pick", {forms::FieldValue::Choice{{"b"}}}}));
    // The current choice clicked again is still a fill.
    click(screen(150, 615));
    ASSERT_TRUE(app.tabs[0].field_editor);
    // The value is b before and after the click, so only the change counter can show that a fill
    // took place.
    const std::uint64_t change = app.session.find(app.tabs[0].doc)->change_counter();
    const Node* b = headless::node(registry_, "b");
    ASSERT_NE(b, nullptr);
    registry_.request_click(b->id);
    frame();
    frame();
    EXPECT_FALSE(app.tabs[0].field_editor);
    EXPECT_GT(app.session.find(app.tabs[0].doc)->change_counter(), change);
    EXPECT_EQ(fields()[0].value, (std::vector<std::string>{"b"}));

    // A multi-select list: Escape keeps the old value, a click outside commits the ticks.
    const ImVec2 list = screen(150, 330);
    // The Escape round comes first, while the list has no value. After the other round y would be
    // stored, and keeping the old value would look like a commit.
    for (const bool escape : {true, false}) {
        click(list);
        ASSERT_TRUE(app.tabs[0].field_editor);
        const Node* y = headless::node(registry_, "y");
        ASSERT_NE(y, nullptr);
        // Ticking y changes only the editor's choices; nothing is written until the list closes.
        registry_.request_click(y->id);
        frame();
        if (escape) frame({-1, -1}, false, "Escape");
        else click(screen(500, 100));
        frame();
        EXPECT_FALSE(app.tabs[0].field_editor) << escape;
        EXPECT_EQ(fields()[1].value, escape ? std::vector<std::string>{} : std::vector<std::string>{"y"}) << escape;
    }
}

TEST_F(FormFrames, ArrangeEntriesOfTheFieldMenu) {
    app.shell.tools_page = ToolsPage{"form"};
    add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("Anchor")});
    add({0, {50, 500, 150, 530}, {forms::NewField::Text{}}, std::string("Other")});
    app.tabs[0].selected_field = FieldRef{"Anchor", 0};
    app.tabs[0].selected_fields = {{"Other", 0}};
    // A secondary click on the anchor opens the menu on it.
    const ImVec2 at = screen(150, 615);
    ImGuiIO& io = ImGui::GetIO();
    frame(at);
    // frame() sets only the primary button, so the secondary one stays down until it is released
    // here.
    io.MouseDown[1] = true;
    frame(at);
    io.MouseDown[1] = false;
    frame(at);
    frame(at);
    const Node* align = headless::node(registry_, "Align");
    ASSERT_NE(align, nullptr);
    EXPECT_FALSE(align->disabled);
    EXPECT_NE(headless::node(registry_, "Set Fields to Same Size"), nullptr);

    // An entry leaves its arrangement in the pending edit and closes its menu; without the
    // contents-modification flag it is disabled.
    std::optional<engine::EditOp> pending;
    // Draws the menu in a frame of its own, without the canvas, so the entry can be tested with
    // and without the right to modify.
    const auto menu = [&](bool allowed) {
        ImGui::NewFrame();
        registry_.begin_frame();
        ImGui::OpenPopup("arrange");
        if (ImGui::BeginPopup("arrange")) {
            ArrangeContext context{allowed, &pending, fields(), {"Anchor", 0}, {{"Other", 0}}};
            arrange_menu_entry(context, 0, "Left");
            ImGui::EndPopup();
        }
        registry_.end_frame();
        ImGui::Render();
    };
    frame();
    menu(false);
    const Node* left = headless::node(registry_, "Left");
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->disabled);
    menu(true);
    // The entry must have been drawn in the previous frame to be found; the next menu() call
    // carries out the click.
    registry_.request_click(headless::node(registry_, "Left")->id);
    menu(true);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(app.apply_edit(std::move(*pending)));
    // Other is 100 wide and moves from 50 to the anchor's left edge at 100, so its right edge goes
    // to 200 while its height on the page stays the same.
    EXPECT_EQ(fields()[1].widgets[0].rect, (std::array<double, 4>{100, 500, 200, 530}));
    EXPECT_EQ(app.tabs[0].selected_field, (FieldRef{"Anchor", 0}));
}

TEST_F(FormFrames, ShiftClickAddsToTheSelectionAndDeleteRemovesBothInOneStep) {
    app.shell.tools_page = ToolsPage{"form"};
    add({0, {100, 600, 300, 630}, {forms::NewField::Text{}}, std::string("First")});
    add({0, {100, 500, 300, 530}, {forms::NewField::Text{}}, std::string("Second")});
    click(screen(150, 615));
    // The key stays held through all the frames of the second click, including the one screen()
    // draws.
    ImGui::GetIO().KeyShift = true;
    click(screen(150, 515));
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(app.tabs[0].selected_field, (FieldRef{"First", 0}));
    EXPECT_EQ(app.tabs[0].selected_fields, (std::vector<FieldRef>{{"Second", 0}}));
    frame({-1, -1}, false, "Delete");
    frame();
    EXPECT_TRUE(fields().empty());
    // Both removals must be a single entry in the undo history, so that the one undo below brings
    // back both fields.
    EXPECT_EQ(app.session.find(app.tabs[0].doc)->edit_state()->undo.back().label, "Delete 2 fields");
    app.undo_or_redo(true);
    EXPECT_EQ(fields().size(), 2u);
}

}  // namespace
}  // namespace qw::ui::canvas
