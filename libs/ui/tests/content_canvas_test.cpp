// Editing page contents on the canvas: the font mapping, the resize and layout rules, the text box
// and paragraph commits, the selection keys, and frames that drag, click and type on real pages.
#include <gtest/gtest.h>
#include <imgui.h>

#include <GLFW/glfw3.h>

#include <cmath>

#include <fmt/format.h>

#include "headless.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "canvas/canvas_content.hpp"
#include "shell/shell.hpp"
#include "shell/tools_pane_edit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {
namespace {

using canvas::ScreenPoint;

// ---- the font mapping ----

TEST(EditedTextFonts, NamesGiveFamilyWeightAndSlant) {
    // The two flags are what the paragraph itself carries and the last three fields are the
    // expected style. A weight or slant can come from the name or from the flag: "Georgia" has no
    // slant in its name but turns italic through its flag.
    struct Case {
        const char* name;
        bool bold_flag, italic_flag;
        edit::ItemFont family;
        bool bold, italic;
    };
    // A subset prefix such as "ABCDEF+" does not hinder the match. "Sans" outweighs "Serif" and
    // "Typewriter" in a name, so "DejaVuSansSerif" stays Helvetica and not Times, while
    // "DejaVuSansMono" is still Courier. A name without a known word, or an empty one, falls back
    // to Helvetica.
    const Case cases[] = {
        {"ABCDEF+Consolas-Bold", false, false, edit::ItemFont::Courier, true, false},
        {"TimesNewRomanPS-ItalicMT", false, false, edit::ItemFont::Times, false, true},
        {"Arial-BoldMT", false, false, edit::ItemFont::Helvetica, true, false},
        {"SourceSansPro-Semibold", false, false, edit::ItemFont::Helvetica, true, false},
        {"Georgia", false, true, edit::ItemFont::Times, false, true},
        {"Helvetica-Oblique", false, false, edit::ItemFont::Helvetica, false, true},
        {"Courier New", false, false, edit::ItemFont::Courier, false, false},
        {"NotoSerif-Black", false, false, edit::ItemFont::Times, true, false},
        {"DejaVuSansSerif", false, false, edit::ItemFont::Helvetica, false, false},
        {"LucidaSansTypewriter", false, false, edit::ItemFont::Helvetica, false, false},
        {"Lucida Console", false, false, edit::ItemFont::Courier, false, false},
        {"DejaVuSansMono", false, false, edit::ItemFont::Courier, false, false},
        {"", false, false, edit::ItemFont::Helvetica, false, false},
        {"", true, true, edit::ItemFont::Helvetica, true, true},
        // Only ASCII letters are lowered: "İTALIC" keeps its dotted capital and does not match.
        {"Foo-\xC4\xB0TALIC", false, false, edit::ItemFont::Helvetica, false, false},
    };
    for (const Case& c : cases) {
        edit::Paragraph p;
        p.font = c.name;
        p.size = 12;
        p.color = {0.2, 0.3, 0.4};
        p.bold = c.bold_flag;
        p.italic = c.italic_flag;
        const edit::TextItem s = edit_text_ui::editor_style(p);
        EXPECT_EQ(s.font, c.family) << c.name;
        EXPECT_EQ(s.bold, c.bold) << c.name;
        EXPECT_EQ(s.italic, c.italic) << c.name;
        // The colour must come through bit for bit. A rounded one would differ from the page's
        // colour and be taken for a change when the editor commits.
        EXPECT_EQ(s.color, p.color);
        // The style carries no text, because the editor keeps the paragraph's text in a field of
        // its own.
        EXPECT_TRUE(s.text.empty());
    }
}

TEST(EditedTextFonts, SizesToOneDecimal) {
    // A tie goes up: 10.25 * 10 is exactly 102.5 and gives 103, so 10.3, where rounding half to
    // even would give 10.2. 10.249 stays below the tie and gives 10.2.
    const std::pair<double, double> cases[] = {{11.96, 12.0}, {10.25, 10.3}, {10.249, 10.2}, {12, 12}, {8.04, 8.0}};
    for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(edit_text_ui::round_size(in), out) << in;
}

// ---- rules of the overlay and the editor ----

TEST(ContentRules, DisplaySizeFollowsTheScreenScaleWithinEightAndSeventyTwo) {
    // A zoom of 100 % draws 4/3 screen points per page point.
    EXPECT_FLOAT_EQ(canvas::paragraph_display_size(6, 100 * 4.0f / 3, 100), 8);
    // 40 points at 8/3 screen points per page point would be about 107, so the upper limit cuts it
    // to 72. The next line lies between the limits: 12 * 4/3 = 16.
    EXPECT_FLOAT_EQ(canvas::paragraph_display_size(40, 100 * 8.0f / 3, 100), 72);
    EXPECT_FLOAT_EQ(canvas::paragraph_display_size(12, 100 * 4.0f / 3, 100), 16);
    EXPECT_FLOAT_EQ(canvas::paragraph_display_size(12, 10, 100), 8);  // zoomed far out
    EXPECT_FLOAT_EQ(canvas::paragraph_display_size(12, 0, 0), 8);     // a PDF width below 1 counts as 1
}

// One scale serves both axes. It is the larger of the pointer's horizontal distance from the
// anchor over the image's width and its vertical distance over the height. The side of the anchor
// on which the pointer lies decides which way the result extends.
TEST(ContentRules, ImageResizeKeepsTheAspectAndAtLeastAHundredthAndAHalf) {
    const ScreenRect image{0, 0, 100, 50};
    struct Case {
        ScreenPoint anchor, pointer;
        ScreenRect expected;
    };
    // In the third case the pointer is 30 left of and 40 above the anchor, so max(0.3, 0.8) gives
    // 80 × 40 ending at (100, 50). In the fourth, max(200/100, 0) = 2 gives 200 × 100, and with no
    // vertical distance to give a direction it goes down from y = 50.
    const Case cases[] = {
        {{0, 0}, {30, 40}, {0, 0, 80, 40}},            // max(30/100, 40/50) = 0.8
        {{0, 0}, {1, 1}, {0, 0, 5, 2.5f}},             // never below 0.05
        {{100, 50}, {70, 10}, {20, 10, 100, 50}},      // left of and above the anchor
        {{0, 50}, {200, 50}, {0, 50, 200, 150}},       // pointer level with the anchor extends down
    };
    for (const Case& c : cases) {
        const ScreenRect r = canvas::image_resize_preview(image, c.anchor, c.pointer);
        EXPECT_FLOAT_EQ(r.x0, c.expected.x0);
        EXPECT_FLOAT_EQ(r.y0, c.expected.y0);
        EXPECT_FLOAT_EQ(r.x1, c.expected.x1);
        EXPECT_FLOAT_EQ(r.y1, c.expected.y1);
    }
}

TEST(ContentRules, APressNearACornerResizesFromTheOppositeOne) {
    using G = canvas::ImageDrag::Gesture;
    // The corner's reach is 8 points with the limit itself left out: 7.9 resizes, while exactly 8
    // counts as the body on the inside and as a miss on the outside. The anchor returned is the
    // corner that must stay put during the drag.
    const ScreenRect image{100, 100, 200, 150};
    auto [g1, anchor] = canvas::image_press(image, {100 + 7.9f, 100});
    EXPECT_EQ(g1, G::Resize);
    EXPECT_EQ(anchor, (ScreenPoint{200, 150}));
    EXPECT_EQ(canvas::image_press(image, {108, 100}).first, G::Move);  // exactly 8: inside, a move
    EXPECT_EQ(canvas::image_press(image, {92, 100}).first, G::None);   // exactly 8 outside
    // A press just outside the image still takes the corner, so the reach has to be tested before
    // the question whether the pointer is inside.
    auto [g2, anchor2] = canvas::image_press(image, {201, 151});
    EXPECT_EQ(g2, G::Resize);
    EXPECT_EQ(anchor2, (ScreenPoint{100, 100}));
}

TEST(ContentRules, ParagraphBoxesAndEditorWidths) {
    using G = canvas::ParagraphDrag::Gesture;
    // The box is 60 wide. The first drag goes 160 to the left, which would leave a negative width,
    // so the right edge stops at 100 + 12 = 112. The left edge is fixed in a width drag.
    const ScreenRect box{100, 100, 160, 120};
    // Narrowing stops at 12 points; a move shifts the whole box.
    EXPECT_FLOAT_EQ(canvas::paragraph_preview(box, G::Width, {160, 110}, {0, 110}).x1, 112);
    // The pointer also drops by 190 here. The width follows just the horizontal part, 60 + 30 =
    // 90, which puts the right edge at 190.
    EXPECT_FLOAT_EQ(canvas::paragraph_preview(box, G::Width, {160, 110}, {190, 300}).x1, 190);
    EXPECT_EQ(canvas::paragraph_preview(box, G::Move, {110, 110}, {120, 105}), (ScreenRect{110, 95, 170, 115}));
    // The handle keeps its size of 7 × 14 whatever the box measures and is centred on the box's
    // height, here (100 + 120) / 2 = 110.
    const ScreenRect h = canvas::width_handle(box);
    EXPECT_FLOAT_EQ(h.x1 - h.x0, 7);
    EXPECT_FLOAT_EQ(h.y1 - h.y0, 14);
    EXPECT_FLOAT_EQ((h.y0 + h.y1) / 2, 110);
    // One line near the right edge may grow to 6 points before the nearer of the two edges.
    EXPECT_FLOAT_EQ(canvas::paragraph_max_width(false, box, 500, 400), 400 - 6 - 100);
    EXPECT_FLOAT_EQ(canvas::paragraph_max_width(false, box, 300, 400), 300 - 6 - 100);
    // With several lines the box's own width of 60 is the limit, because a wider editor would show
    // line breaks other than those on the page.
    EXPECT_FLOAT_EQ(canvas::paragraph_max_width(true, box, 500, 400), 60);
    // Never narrower than 120; grows with the text up to the maximum.
    EXPECT_FLOAT_EQ(canvas::paragraph_editor_width(60, 294, 10), 120);
    // The editor takes the text's width plus 8, held between 120 and the maximum: 200 + 8 = 208,
    // while 400 + 8 is cut to 294. That maximum is the 400 - 6 - 100 worked out above.
    EXPECT_FLOAT_EQ(canvas::paragraph_editor_width(60, 294, 200), 208);
    EXPECT_FLOAT_EQ(canvas::paragraph_editor_width(60, 294, 400), 294);
    // A multi-line paragraph wider than 120 keeps its box's width.
    EXPECT_FLOAT_EQ(canvas::paragraph_editor_width(200, 200, 400), 200);
}

// Sets the size and leaves the other fields at their defaults. Tests copy one such style into both
// the working values and the reference, so whatever they alter afterwards is the whole difference.
edit::TextItem style(double size = 12) {
    edit::TextItem s;
    s.size = size;
    return s;
}

TEST(ContentRules, ACommitSendsOnlyWhatDiffersFromTheLastApplied) {
    canvas::ParagraphEdit e;
    e.page = 1;
    e.paragraph = 2;
    e.text = e.reference_text = "Hello world";
    // Text and style both equal their references, so there is nothing to commit, and the result is
    // empty rather than an edit without changes.
    e.style = e.reference = style();
    EXPECT_FALSE(canvas::commit_paragraph(e));

    e.style.color = {1, 0, 0};
    auto only_colour = canvas::commit_paragraph(e);
    ASSERT_TRUE(only_colour);
    // The text goes along even when it did not change, since an edit of a paragraph carries the
    // full text beside the optional style changes.
    EXPECT_EQ(only_colour->text, "Hello world");
    EXPECT_EQ(only_colour->change.color, (edit::Rgb{1, 0, 0}));
    EXPECT_FALSE(only_colour->change.size || only_colour->change.font || only_colour->change.align ||
                 only_colour->change.underline || only_colour->change.line_spacing ||
                 only_colour->change.char_spacing || only_colour->change.scale || only_colour->change.offset ||
                 only_colour->change.width);

    // Italic sends the whole font triple; a colour that is not a number counts as changed.
    edit::TextItem ref = style(), italic = style();
    // Family and slant differ from the reference but the weight does not. The triple is sent as a
    // whole, so the weight must arrive as an explicit false and not be left out.
    italic.italic = true;
    italic.font = edit::ItemFont::Times;
    const auto font = canvas::paragraph_change(ref, {}, italic, {});
    ASSERT_TRUE(font && font->font);
    EXPECT_FALSE(font->font->bold);
    EXPECT_TRUE(font->font->italic);
    EXPECT_EQ(font->font->family, edit::StandardFamily::Times);
    EXPECT_FALSE(font->size || font->color);
    edit::TextItem nan = style();
    // NaN is unequal to every number, so a plain inequality reports a change. A test such as |a -
    // b| > tolerance would be false for it and drop the value silently.
    nan.color[1] = std::nan("");
    EXPECT_TRUE(canvas::paragraph_change(ref, {}, nan, {})->color);

    // Line spacing goes only when above 0; the other spacing values whenever they differ.
    panels::ParagraphSpacing base{false, 1.15, 0, 100}, reset{false, 0, 0, 100}, wider{true, 1.5, 2, 90};
    // The reset value 0 differs from 1.15 but is not sent, and the other fields are equal, so the
    // whole result is empty.
    EXPECT_FALSE(canvas::paragraph_change(ref, base, ref, reset));
    // All four spacing values differ here, and each must show up in the change under its own
    // field.
    const auto spaced = canvas::paragraph_change(ref, base, ref, wider);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->line_spacing, 1.5);
    EXPECT_EQ(spaced->char_spacing, 2);
    EXPECT_EQ(spaced->scale, 90);
    EXPECT_EQ(spaced->underline, true);

    // New text alone is an edit with an empty change.
    e.style = e.reference;
    // The style was put back to the reference on the line before. Otherwise the red from the first
    // part would still count as a change, and the empty change expected below would fail.
    e.text = "Hello there";
    const auto text = canvas::commit_paragraph(e);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Hello there");
    EXPECT_FALSE(text->change.color);
}

// ---- added items ----

TEST(AddedItems, CornerDragsResizeImagesByOneScaleAndTextByTheEdges) {
    // The flag after the drag says whether the item is an image, and the last two arguments are
    // how far the pointer has moved. Images keep their proportions, while text boxes let the
    // dragged edges move freely.
    const ScreenRect r{0, 0, 100, 50};
    const canvas::ItemDrag bottom_right{0, false, false, false, {}};
    EXPECT_EQ(canvas::dragged_item_rect(r, bottom_right, true, 50, 0), (ScreenRect{0, 0, 150, 75}));
    EXPECT_EQ(canvas::dragged_item_rect(r, bottom_right, true, -99, -49), (ScreenRect{0, 0, 5, 2.5f}));
    const canvas::ItemDrag top_left{0, false, true, true, {}};
    EXPECT_EQ(canvas::dragged_item_rect(r, top_left, false, 10, 10), (ScreenRect{10, 10, 100, 50}));
    // Dragging the top-left corner 100 to the left doubles the width, so the height doubles too.
    // The bottom-right corner at (100, 50) stays, which pushes the top up to -50 although the
    // pointer did not move vertically.
    EXPECT_EQ(canvas::dragged_item_rect(r, top_left, true, -100, 0), (ScreenRect{-100, -50, 100, 50}));
    const canvas::ItemDrag move{0, true, false, false, {}};
    EXPECT_EQ(canvas::dragged_item_rect(r, move, false, 5, -5), (ScreenRect{5, -5, 105, 45}));
}

TEST(AddedItems, ScreenRectanglesRoundTripUnderEveryTurn) {
    for (std::uint16_t turn : {0, 90, 180, 270}) {
        // A quarter turn swaps the drawn sides. At half scale the 612 × 792 page covers 306 × 396
        // upright and 396 × 306 on its side. Without the swap the geometry would not match the
        // turn.
        const bool side = turn % 180 != 0;
        // The page starts at (10, 20) and not at the origin, so an offset applied in one direction
        // but forgotten in the other shows up in the round trip.
        const canvas::PageScreenGeometry g{10, 20, 10 + (side ? 396.f : 306.f), 20 + (side ? 306.f : 396.f), 612, 792,
                                           turn};
        const std::array<double, 4> rect{72, 600, 272, 650};
        const ScreenRect s = canvas::item_screen_rect(g, rect);
        const auto back = canvas::item_page_rect(g, s);
        // The screen rectangle holds floats, so the way back is compared with a tolerance and not
        // exactly.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i], rect[i], 1e-3) << turn;
    }
    const canvas::PageScreenGeometry upright{0, 0, 306, 396, 612, 792, 0};
    // Page coordinates grow upwards and screen coordinates downwards, so the page's top edge at
    // 792 lands at 0. The 100 × 100 square becomes 50 × 50 at half scale.
    const ScreenRect s = canvas::item_screen_rect(upright, {0, 692, 100, 792});
    EXPECT_EQ(s, (ScreenRect{0, 0, 50, 50}));
}

// The picture on page 1 sits between two items of page 0. "second" is therefore at position 2 of
// the list but has index 1 on its page, and mixing up the two numberings fails the tests that use
// it.
std::vector<edit::ListedItem> listed_items() {
    edit::TextItem a;
    a.text = "first";
    a.rect = {10, 10, 110, 30};
    edit::ImageItem picture;
    picture.rect = {0, 0, 50, 50};
    edit::TextItem b;
    b.text = "second";
    b.rect = {10, 100, 110, 130};
    return {{edit::Item{a}, 0, {}}, {edit::Item{picture}, 1, {}}, {edit::Item{b}, 0, {}}};
}

TEST(AddedItems, ClosingTheTextBox) {
    const std::vector<edit::ListedItem> items = listed_items();
    ASSERT_EQ(canvas::page_items(items, 0).size(), 2u);
    EXPECT_EQ(canvas::page_items(items, 0)[1].first, 1u);
    // The entries point into the list that was passed in, so that list must outlive them and must
    // not be resized while they are in use.
    EXPECT_EQ(canvas::page_items(items, 0)[1].second, &items[2].item);

    canvas::TextBoxEditorState existing;
    existing.item = 1;
    existing.page = 0;
    // White space and line breaks alone count as blank. For an item that already exists, closing a
    // blank box deletes it.
    existing.text = " \n ";
    auto blank = canvas::finish_text_box(existing, items);
    ASSERT_TRUE(blank.edit);
    const auto* deleted = std::get_if<engine::DeleteItem>(&blank.edit->value);
    ASSERT_TRUE(deleted);
    // The edit names the item by its index on the page, 1, and not by its position 2 in the list.
    EXPECT_EQ(deleted->index, 1u);

    existing.text = "second";
    EXPECT_FALSE(canvas::finish_text_box(existing, items).edit);  // unchanged
    existing.text = "second, changed ";
    const auto changed = canvas::finish_text_box(existing, items);
    ASSERT_TRUE(changed.edit);
    const auto* update = std::get_if<engine::UpdateItem>(&changed.edit->value);
    ASSERT_TRUE(update);
    const auto& text = std::get<edit::TextItem>(update->item.value);
    EXPECT_EQ(text.text, "second, changed ");  // untrimmed
    // The box's own rectangle was left at its default above. The update keeps the rectangle of the
    // listed item, so changing the text does not move it.
    EXPECT_EQ(text.rect, (std::array<double, 4>{10, 100, 110, 130}));
    // Page 0 holds two items, so index 7 no longer names one. The text is discarded, because
    // updating by a stale index could hit the wrong item.
    existing.item = 7;
    EXPECT_FALSE(canvas::finish_text_box(existing, items).edit);  // gone

    canvas::TextBoxEditorState fresh;
    fresh.page = 0;
    fresh.text = "   ";
    // A blank box without an item behind it has nothing to delete, so closing it leaves no edit.
    EXPECT_FALSE(canvas::finish_text_box(fresh, items).edit);
    fresh.text = "new";
    fresh.rect = {1, 2, 3, 4};
    // Size and colour come from the box's own fields and the weight from its style. Both sources
    // must be merged into the item that is added.
    fresh.size = 14;
    fresh.colour = {0, 0, 1};
    fresh.style.bold = true;
    const auto added = canvas::finish_text_box(fresh, items);
    ASSERT_TRUE(added.edit);
    const auto* add = std::get_if<engine::AddTextItem>(&added.edit->value);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->item.text, "new");
    EXPECT_EQ(add->item.size, 14);
    EXPECT_TRUE(add->item.bold);
    EXPECT_EQ(add->item.color, (std::array<double, 3>{0, 0, 1}));
    // The new item goes after the two already on page 0, so its index is known to be 2 before the
    // edit is applied, and it can be selected at once.
    EXPECT_EQ(added.select, (std::pair<std::uint64_t, std::size_t>{0, 2}));
}

TEST(TypingPopups, FillAndSignFieldWidths) {
    // The width is 6 per unit of the first argument times the scale, at least 60 and at most 600
    // at scale 1: 30 * 6 = 180, and 120 * 6 = 720 is cut to 600. At scale 2 the 180 becomes 360.
    EXPECT_FLOAT_EQ(canvas::fill_text_width(0, 1), 60);
    EXPECT_FLOAT_EQ(canvas::fill_text_width(30, 1), 180);
    EXPECT_FLOAT_EQ(canvas::fill_text_width(120, 1), 600);
    EXPECT_FLOAT_EQ(canvas::fill_text_width(30, 2), 360);
    EXPECT_FLOAT_EQ(canvas::page_scale({0, 0, 306, 396, 612, 792, 0}), 0.5f);
}

// ---- the sections on input records ----

struct Recorder final : canvas::Painter {
    // The rectangles pile up over successive calls in the order they were drawn, so back() is the
    // latest one from the most recent call.
    std::vector<ScreenRect> fills, outlines;
    void fill_rect(const ScreenRect& r, canvas::Rgba, float) override { fills.push_back(r); }
    void outline_rect(const ScreenRect& r, canvas::Rgba, float) override { outlines.push_back(r); }
    void line(ScreenPoint, ScreenPoint, canvas::Rgba, float) override {}
};

// A 200 × 100 page drawn at 1 screen point per point at the origin.
render::PageInfo small_page() {
    render::PageInfo page;
    // The scale of 1 and the box at the origin let page widths be compared directly with screen
    // widths. Just the vertical axis is flipped: y becomes 100 - y.
    page.box = {0, 0, 200, 100};
    page.size = {200, 100};
    return page;
}
const canvas::PageScreenGeometry kSmall{0, 0, 200, 100, 200, 100, 0};

TEST(ContentSection, TheWidthHandleOnlyOnUprightPages) {
    const std::vector<render::PageInfo> pages{small_page()};
    edit::Paragraph para;
    para.text = "Words";
    para.bbox = {50, 40, 150, 60};  // on the screen 48..152 × 38..62 with its margin
    para.lines = {0};
    const canvas::PageContents contents{std::span(&para, 1), {}};
    // This is the page's own rotation, while the drawn geometry stays unturned. A half turn still
    // counts as upright, because the lines of text stay horizontal on the screen; a quarter turn
    // does not.
    for (const std::uint16_t own : {0, 90, 180}) {
        canvas::ContentEditing state;
        Recorder painter;
        canvas::ContentInput in;
        in.pointer.pointer = ScreenPoint{154, 50};  // in the handle, right of the box
        const canvas::ContentPage page{kSmall, pages, 0, own, 1000};
        // This first call has no button down, so it tests the hover cursor alone and must leave no
        // drag in the state.
        const auto hover = canvas::content_section(state, contents, page, in, painter);
        const bool upright = own != 90;
        EXPECT_EQ(hover.cursor, upright ? std::optional(Cursor::ResizeHorizontal) : std::nullopt) << own;
        in.pointer.press_origin = ScreenPoint{154, 50};
        // The drag starts and has already moved in the same call. The gesture must come from
        // press_origin, since the pointer itself is by now far from the handle.
        in.pointer.drag_started = in.pointer.dragging = in.pointer.primary_down = in.any_button_down = true;
        in.pointer.pointer = ScreenPoint{0, 50};
        canvas::content_section(state, contents, page, in, painter);
        EXPECT_EQ(state.paragraph_drag.gesture,
                  upright ? canvas::ParagraphDrag::Gesture::Width : canvas::ParagraphDrag::Gesture::None) << own;
        // On a page turned by a quarter no drag began, so there is neither a preview nor a release
        // to check.
        if (!upright) continue;
        // Narrowed as far as it goes: 12 points, then one edit of the width on release.
        EXPECT_FLOAT_EQ(painter.outlines.back().x1 - 1.5f, 48 + 12);
        // Clearing the record also clears the press origin, so the release has to work from the
        // drag that the state has kept.
        in.pointer = {};
        in.pointer.pointer = ScreenPoint{0, 50};
        in.pointer.drag_stopped = true;
        in.any_button_down = false;
        const auto done = canvas::content_section(state, contents, page, in, painter);
        ASSERT_TRUE(done.edit) << own;
        const auto& edit = std::get<engine::EditParagraph>(done.edit->value);
        ASSERT_TRUE(edit.change.width);
        // The box on the screen was 104 wide with its margins and shrank to 12, a loss of 92. That
        // loss is taken from the text's own width: 100 - 92 = 8, without the margins.
        EXPECT_NEAR(*edit.change.width, 100 - (104 - 12), 1e-3);
        // Dragging the right edge leaves the left one in place, so the edit must not carry an
        // offset.
        EXPECT_FALSE(edit.change.offset);
        EXPECT_EQ(edit.text, "Words");
    }
}

TEST(ContentSection, TheTopmostImageIsSelectedAndAReleaseInPlaceWritesNothing) {
    const std::vector<render::PageInfo> pages{small_page()};
    std::vector<edit::PlacedImage> images(2);
    // The images cover 10..110 × 40..90 and 50..150 × 30..80 on the screen, so the click at (80,
    // 50) hits both. The later one in the list lies on top and wins.
    images[0].rect = {10, 10, 110, 60};
    images[1].rect = {50, 20, 150, 70};
    const canvas::PageContents contents{{}, images};
    const canvas::ContentPage page{kSmall, pages, 0, 0, 1000};
    canvas::ContentEditing state;
    Recorder painter;
    canvas::ContentInput in;
    in.pointer.pointer = ScreenPoint{80, 50};
    in.pointer.clicked = true;
    canvas::content_section(state, contents, page, in, painter);
    EXPECT_EQ(state.selected_image, (std::pair<std::uint64_t, std::size_t>{0, 1}));
    // A drag that comes back where it started.
    in = {};
    in.pointer.pointer = in.pointer.press_origin = ScreenPoint{80, 50};
    in.pointer.drag_started = in.any_button_down = true;
    canvas::content_section(state, contents, page, in, painter);
    EXPECT_EQ(state.image_drag.gesture, canvas::ImageDrag::Gesture::Move);
    // The same record is turned into the release. Pointer and press origin are still equal, so the
    // movement is zero; writing it would add a change to the document for a mere click.
    in.pointer.drag_started = false;
    in.pointer.drag_stopped = true;
    in.any_button_down = false;
    EXPECT_FALSE(canvas::content_section(state, contents, page, in, painter).edit);
    EXPECT_EQ(state.image_drag.gesture, canvas::ImageDrag::Gesture::None);
    // Delete, with the keyboard free, deletes the selected image and lets go of it.
    in = {};
    // The selection is the one left by the click at the start, so the calls of this test depend on
    // their order.
    in.delete_pressed = true;
    const auto deleted = canvas::content_section(state, contents, page, in, painter);
    ASSERT_TRUE(deleted.edit);
    const auto& edit = std::get<engine::EditImage>(deleted.edit->value);
    EXPECT_EQ(edit.image, 1u);
    EXPECT_TRUE(std::holds_alternative<engine::ImageAction::Delete>(edit.action.value));
    // The selection is an index. Kept after the deletion, it could point at whatever image moves
    // into that place.
    EXPECT_FALSE(state.selected_image);
}

TEST(ItemsSection, AddTextClicksAndCornerReach) {
    std::vector<edit::ListedItem> items;
    edit::ImageItem picture;
    picture.rect = {20, 20, 120, 70};  // on the screen 20..120 × 30..80
    items.push_back({edit::Item{picture}, 0, {}});
    canvas::ContentEditing state;
    std::optional<std::pair<std::uint64_t, std::size_t>> selected;
    Recorder painter;
    canvas::ItemsInput in;
    in.add_text = true;
    // The new box's height follows from this size: 10 gives a box 12 high, as checked below.
    in.new_style.size = 10;
    in.pointer.pointer = ScreenPoint{150, 20};
    in.pointer.clicked = true;
    // A blank box open: closed with no edit, and a new one at the click.
    state.text_box = canvas::TextBoxEditorState{};
    state.text_box->text = "  ";
    auto out = canvas::items_section(state, selected, items, {kSmall, 0}, in, painter);
    EXPECT_FALSE(out.edit);
    ASSERT_TRUE(state.text_box);
    EXPECT_FALSE(state.text_box->item);
    // The click at screen y = 20 is page y = 80, which becomes the top edge, and the box hangs 12
    // below it. Its 200 points of width reach past the page's right edge at 200 and are not cut.
    EXPECT_EQ(state.text_box->rect, (std::array<double, 4>{150, 80 - 12, 350, 80}));
    // With text: the item is added first, and the new box opens.
    state.text_box->text = "Hi";
    // An item is selected beforehand to show that opening a new box lets go of it.
    selected = std::pair{0, 0};
    out = canvas::items_section(state, selected, items, {kSmall, 0}, in, painter);
    ASSERT_TRUE(out.edit);
    EXPECT_TRUE(std::holds_alternative<engine::AddTextItem>(out.edit->value));
    EXPECT_FALSE(selected);
    // The typed text has gone into the edit. The box now open is a new one, so its text must be
    // empty, or "Hi" would be added a second time.
    EXPECT_TRUE(state.text_box->text.empty());

    // The selected item's corner: 6 points away resizes, 6.01 moves.
    state.text_box.reset();
    in = {};
    selected = std::pair{0, 0};
    // The limit itself belongs to the corner here: exactly 6 resizes. An image on the page is
    // different, where a distance equal to its reach no longer resizes.
    for (const float away : {6.0f, 6.01f}) {
        // Without the reset the first pass's drag would still be there, and the second pass could
        // pass or fail on an old value.
        state.item_drag.reset();
        in.pointer.press_origin = in.pointer.pointer = ScreenPoint{120 - away, 80};
        in.pointer.drag_started = in.pointer.primary_down = true;
        canvas::items_section(state, selected, items, {kSmall, 0}, in, painter);
        ASSERT_TRUE(state.item_drag) << away;
        EXPECT_EQ(state.item_drag->move, away > 6) << away;
    }
    // Released less than a point away: no edit.
    in.pointer.drag_started = in.pointer.primary_down = false;
    in.pointer.drag_stopped = true;
    // The pointer moved half a point on both axes, about 0.71 in all. That counts as a shaky click
    // and not as a move, yet the drag must still end.
    in.pointer.pointer = ScreenPoint{120 - 6.01f + 0.5f, 80.5f};
    EXPECT_FALSE(canvas::items_section(state, selected, items, {kSmall, 0}, in, painter).edit);
    EXPECT_FALSE(state.item_drag);
}

// ---- the tools pane's edit options ----

TEST(ToolsPaneEdit, ImagesTurnAboutTheirCentreAndCropsShowWholePercents) {
    edit::ImageItem image;
    // The image is 100 × 50 with its centre at (150, 125). Turned, it is 50 × 100 about the same
    // centre, which gives 125..175 × 75..175.
    image.rect = {100, 100, 200, 150};
    const edit::ImageItem cw = panels::turned_image(image, true);
    EXPECT_EQ(cw.rect, (std::array<double, 4>{125, 75, 175, 175}));
    // Quarter turns are counted counterclockwise and kept within 0..3, so one clockwise turn from
    // 0 wraps to 3 and one the other way gives 1.
    EXPECT_EQ(cw.rotate, 3);
    EXPECT_EQ(panels::turned_image(image, false).rotate, 1);
    // Turning back must give exactly the first image, both in the rectangle and in the count,
    // which wraps from 3 to 0.
    EXPECT_EQ(panels::turned_image(cw, false), image);
    // The fraction becomes a percentage rounded with ties going up: 12.5 shows as 13, and 12.4 as
    // 12.
    EXPECT_EQ(panels::crop_percent(0.125), 13);
    EXPECT_EQ(panels::crop_percent(0.124), 12);
    EXPECT_EQ(panels::crop_percent(0), 0);
}

TEST(ToolsPaneEdit, ThePaneSendsDifferencesFromTheBaselineAndMakesThemTheBaseline) {
    canvas::ParagraphEdit e;
    e.text = e.reference_text = "Hello";
    e.style = e.reference = style();
    // Nothing differs from the baseline yet, so opening the pane on a paragraph sends no edit.
    EXPECT_FALSE(panels::paragraph_style_edit(e));
    e.style.italic = true;
    e.spacing.line_spacing = 1.5;
    const auto edit = panels::paragraph_style_edit(e);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text, "Hello");
    EXPECT_TRUE(edit->change.font && edit->change.font->italic);
    EXPECT_EQ(edit->change.line_spacing, 1.5);
    EXPECT_FALSE(edit->change.size || edit->change.color);

    // Stands for the paragraph as the document lists it after the edit. The new style may have
    // changed its box and its line breaks, so the editor has to read both again.
    edit::Paragraph moved;
    moved.bbox = {10, 20, 300, 60};
    moved.lines = {0, 1};
    // The working values become the baseline, and the box and line count come from the listed
    // paragraph: two lines make it multi-line. This call belongs after the edit has succeeded,
    // since it marks the values as applied.
    panels::commit_paragraph_style(e, std::span(&moved, 1));
    EXPECT_TRUE(e.changed);
    EXPECT_TRUE(e.multi_line);
    EXPECT_EQ(e.pdf_rect, (std::array<float, 4>{10, 20, 300, 60}));
    EXPECT_FALSE(panels::paragraph_style_edit(e));
    EXPECT_FALSE(canvas::commit_paragraph(e));  // the editor sends nothing the pane applied
    // After a failed edit the working values stay; choosing the baseline's value again sends nothing of it.
    e.spacing.line_spacing = 1.15;
    // The baseline is now 1.5, so going back to 1.15 is a difference and is sent. Measured against
    // the values the editor opened with, the change could be lost.
    EXPECT_EQ(panels::paragraph_style_edit(e)->change.line_spacing, 1.15);
    e.spacing.line_spacing = 1.5;
    EXPECT_FALSE(panels::paragraph_style_edit(e));
}

// ---- keys on selections ----

TEST(SelectionKeys, EachSelectionByItsRuleTheLaterWinning) {
    DocView tab;
    std::optional<std::pair<std::uint64_t, std::size_t>> link = std::pair{0, 3};
    // A comment and a link are selected together, to test which one the key acts on.
    tab.selected_comment = CommentRef{0, 1};
    canvas::SelectionContext link_tool{.comments_allowed = true, .link_tool = true};
    auto out = canvas::selection_keys(tab, link_tool, {.erase = true}, link);
    ASSERT_TRUE(out.edit);
    EXPECT_TRUE(std::holds_alternative<engine::DeleteLink>(out.edit->value));
    // One key press gives one edit, for the link, but both selections are dropped, so a second
    // press cannot go on to delete the comment.
    EXPECT_FALSE(link);
    EXPECT_FALSE(tab.selected_comment);

    // Escape deselects the comment and keeps a comment tool; a second Escape goes to Select.
    tab.selected_comment = CommentRef{0, 1};
    std::optional<std::pair<std::uint64_t, std::size_t>> none;
    const canvas::SelectionContext comment_tool{.comments_allowed = true, .comment_tool = true};
    out = canvas::selection_keys(tab, comment_tool, {.escape = true}, none);
    EXPECT_FALSE(tab.selected_comment);
    EXPECT_FALSE(out.to_select);
    EXPECT_TRUE(canvas::selection_keys(tab, comment_tool, {.escape = true}, none).to_select);
    // Escape during a drawing drag cancels it and keeps the selection.
    tab.selected_comment = CommentRef{0, 1};
    // The drag outranks the selection: Escape undoes the most recent thing first and leaves the
    // rest for the next press.
    tab.tools.draw_drag = DrawDrag{};
    out = canvas::selection_keys(tab, comment_tool, {.escape = true}, none);
    EXPECT_FALSE(tab.tools.draw_drag);
    EXPECT_TRUE(tab.selected_comment);
    EXPECT_FALSE(out.to_select);
    // Without the permission the comment stays.
    out = canvas::selection_keys(tab, {}, {.erase = true}, none);
    EXPECT_FALSE(out.edit);
    EXPECT_TRUE(tab.selected_comment);

    // Fields: distinct names, in selection order, one batch.
    tab.selected_comment.reset();
    tab.selected_field = FieldRef{"name", 0};
    // "name" turns up twice, once as the main selection and once in the list with another widget
    // number. A field is deleted by its name, so a repeat would ask to delete one that is already
    // gone.
    tab.selected_fields = {{"city", 0}, {"name", 1}};
    out = canvas::selection_keys(tab, {.preparing_forms = true}, {.erase = true}, none);
    ASSERT_TRUE(out.edit);
    const auto& batch = std::get<engine::Batch>(out.edit->value);
    EXPECT_EQ(batch.label, "Delete 2 fields");
    // The main selection comes first and the list follows, so "name" is edit 0 and "city" is edit
    // 1. As one batch they are also one step in the history of changes.
    ASSERT_EQ(batch.edits.size(), 2u);
    EXPECT_EQ(std::get<engine::DeleteField>(batch.edits[1].value).field, "city");
    EXPECT_FALSE(tab.selected_field);

    // An added item: not while its text box is open.
    tab.selected_item = std::pair{0, 1};
    // With the text box open the keys belong to its text, and erasing a letter must not remove the
    // item being edited.
    tab.content.text_box = canvas::TextBoxEditorState{};
    EXPECT_FALSE(canvas::selection_keys(tab, {.items_editable = true}, {.erase = true}, none).edit);
    tab.content.text_box.reset();
    out = canvas::selection_keys(tab, {.items_editable = true}, {.erase = true}, none);
    ASSERT_TRUE(out.edit);
    EXPECT_EQ(std::get<engine::DeleteItem>(out.edit->value).index, 1u);
}

// ---- frames on real pages ----

// One page of Letter with a line of Helvetica 12 at (72, 700) and a 100 × 50 image at (100, 500).
std::string page_with_text_and_image() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
    b.add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
              "/XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The text is shown by one operator, so it is read as one paragraph. The matrix before Do
    // scales the unit square of the image to 100 × 50 and moves it to (100, 500).
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hello moving world) Tj ET\nq 100 0 0 50 100 500 cm /Im1 Do Q";
    // The length is taken from the string, so it stays right when the page's contents are edited.
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/Length 1 >>\nstream\nA\nendstream");
    return b.build();
}

// Each test gets its own ImGui context, registry and application with the page open in tab 0.
// Input is written into ImGui's state, and nothing reacts to it until frame() draws, so a test
// must draw at least one frame between an action and its check.
class ContentFrames : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = headless::create_context();
        ImGuiIO& io = ImGui::GetIO();
        // ImGui finds its named keys through this map, and frame() sets KeysDown by GLFW code. A
        // key that a test presses must be entered here, or ImGui's lookup by name does not see it.
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
        io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        registry_.set_enabled(true);
        // The registry is reached through a global pointer, so it must be set before the first
        // frame, for the widgets to be recorded, and cleared in TearDown before the member goes
        // away.
        set_registry(&registry_);
        ASSERT_TRUE(app.open_bytes("page.pdf", std::nullopt, testing::shared(page_with_text_and_image())));
        app.mode = Mode{Mode::Kind::EditText, 0, 0};
        // geometry() reads the pages that the last frame put on the screen, so tests can convert
        // coordinates only after something has been drawn.
        frame();
        frame();
    }
    void TearDown() override {
        set_registry(nullptr);
        ImGui::DestroyContext(context_);
    }
    void frame(std::optional<int> key = std::nullopt) {
        ImGuiIO& io = ImGui::GetIO();
        // Releasing all keys first makes a key last for exactly one frame. To press the same key
        // twice, a frame without it has to come between, or ImGui sees it as held.
        for (bool& down : io.KeysDown) down = false;
        if (key) io.KeysDown[*key] = true;
        headless::window_frame(registry_, "Canvas", {0, 0}, {900, 700}, [&] { canvas::draw_pages(app, 0, {0, 0, 900, 700}); },
                               [&] {
                                   // The pane starts at x = 900, where the canvas ends, so turning
                                   // it on does not cover or shift the places that tests click on
                                   // the page.
                                   if (!tools) return;
                                   ImGui::SetNextWindowPos({900, 0});
                                   ImGui::SetNextWindowSize({272, 700});
                                   widgets::begin_window("Tools", nullptr, ImGuiWindowFlags_NoDecoration);
                                   panels::tools_pane(app);
                                   widgets::end_window();
                               });
    }
    void at(ScreenPoint p, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {p[0], p[1]};
        io.MouseDown[0] = down;
        frame();
    }
    // Hovers, presses, goes through the halfway point and releases, one frame each. The moves with
    // the button held make ImGui report a drag and not a click, and the last frame draws the page
    // as the edit left it.
    void drag(ScreenPoint from, ScreenPoint to) {
        at(from, false);
        at(from, true);
        at({(from[0] + to[0]) / 2, (from[1] + to[1]) / 2}, true);
        at(to, true);
        at(to, false);
        at(to, false);
    }
    // Press and release at one spot, with a hover frame before, so that the press is a fresh one,
    // and a frame after, so that what the click opened is drawn.
    void click(ScreenPoint p) {
        at(p, false);
        at(p, true);
        at(p, false);
        at(p, false);
    }
    // The document is looked up anew on each call instead of being kept, so a check after an edit
    // sees its current state.
    const engine::OpenDocument& doc() { return *app.session.find(app.tabs[0].doc); }
    canvas::PageScreenGeometry geometry() {
        // Uses at(), which throws when no frame has drawn the page yet, instead of reading outside
        // the list.
        const PageOnScreen& p = app.tabs.at(0).pages_on_screen.at(0);
        return {p.rect.x0, p.rect.y0, p.rect.x1, p.rect.y1, p.size[0], p.size[1], p.rotation};
    }
    ScreenRect on_screen(const std::array<double, 4>& r) {
        return *canvas::page_to_screen(geometry(), doc().pages(), 0,
                                       {float(r[0]), float(r[1]), float(r[2]), float(r[3])});
    }
    // Holds for the upright page, whose width of 612 lies along the screen's x axis. Tests divide
    // a drag on the screen by this to get the distance on the page.
    float points_per_pdf_point() { return (geometry().max_x - geometry().min_x) / 612; }

    ImGuiContext* context_ = nullptr;
    Registry registry_;
    App app;
    bool tools = false;  // the tools pane drawn right of the canvas
};

TEST_F(ContentFrames, MovingAParagraphIsOneEditThatMovesItByTheDrag) {
    const std::vector<edit::Paragraph> before = doc().page_paragraphs(0);
    ASSERT_EQ(before.size(), 1u);
    const ScreenRect box = on_screen(before[0].bbox);
    const std::uint64_t counter = doc().change_counter();
    // The middle of the box is clear of the width handle at its right edge, so the press starts a
    // move.
    const ScreenPoint from{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    drag(from, {from[0] + 60, from[1]});
    // The drag lasted several frames, but the document is written once, on release. An edit per
    // frame would raise the counter further and fill the undo history.
    EXPECT_EQ(doc().change_counter(), counter + 1);
    const std::vector<edit::Paragraph> after = doc().page_paragraphs(0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(after[0].bbox[0] - before[0].bbox[0], 60 / points_per_pdf_point(), 0.05);
    EXPECT_NEAR(after[0].bbox[1], before[0].bbox[1], 0.05);
    EXPECT_EQ(after[0].text, before[0].text);
    // The cache follows the change counter.
    EXPECT_EQ(app.tabs[0].content.paragraph_cache.at(0).change_counter, doc().change_counter());
}

TEST_F(ContentFrames, AClickOpensTheEditorAndEscapeLeavesNoEdit) {
    const ScreenRect box = on_screen(doc().page_paragraphs(0)[0].bbox);
    const std::uint64_t counter = doc().change_counter();
    // Presses near the left edge, away from the width handle, and releases in place, so it opens
    // the editor instead of moving the paragraph.
    click({box.x0 + 5, (box.y0 + box.y1) / 2});
    ASSERT_TRUE(app.tabs[0].content.paragraph_edit);
    const canvas::ParagraphEdit& e = *app.tabs[0].content.paragraph_edit;
    EXPECT_EQ(e.text, "Hello moving world");
    EXPECT_EQ(e.reference.size, 12);
    EXPECT_FALSE(e.multi_line);
    // The editor takes the keyboard when it is drawn, so it needs a frame before characters are
    // sent, or they would be lost.
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("zz");
    frame();
    // Tests that the text changed and not what it became, since that depends on where the cursor
    // stands and what is selected on opening.
    EXPECT_NE(app.tabs[0].content.paragraph_edit->text, "Hello moving world");
    frame(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(app.tabs[0].content.paragraph_edit);
    frame();
    // One more frame has gone by, so an edit written late, after the editor closed, would be
    // noticed too.
    EXPECT_EQ(doc().change_counter(), counter);
}

TEST_F(ContentFrames, AnImageIsResizedByItsCornerAndDeletedOnlyWithoutTypingFocus) {
    ASSERT_EQ(doc().page_images(0).size(), 1u);
    const ScreenRect image = on_screen(doc().page_images(0)[0].rect);
    click({(image.x0 + image.x1) / 2, (image.y0 + image.y1) / 2});
    ASSERT_EQ(app.tabs[0].content.selected_image, (std::pair<std::uint64_t, std::size_t>{0, 0}));
    // The bottom-right corner dragged right by half the width: 1.5 times the size, top-left kept.
    const float w = image.x1 - image.x0;
    // The width ratio is 1.5 and the height ratio 1, and the larger one applies to both sides: 150
    // × 75 although the pointer stayed level.
    drag({image.x1, image.y1}, {image.x1 + w / 2, image.y1});
    ASSERT_EQ(doc().page_images(0).size(), 1u);
    const auto r = doc().page_images(0)[0].rect;
    EXPECT_NEAR(r[2] - r[0], 150, 1);
    EXPECT_NEAR(r[3] - r[1], 75, 1);
    EXPECT_NEAR(r[0], 100, 1);
    // The top edge is the larger y on the page, 500 + 50 = 550. It stays, so the image grows
    // downwards.
    EXPECT_NEAR(r[3], 550, 1);

    // Delete while the find field has the keyboard deletes nothing.
    app.tabs[0].open_find();
    frame();
    frame();
    frame(GLFW_KEY_DELETE);
    frame();
    EXPECT_EQ(doc().page_images(0).size(), 1u);
    app.tabs[0].find.reset();
    frame();
    frame();
    // The selection is set again by hand, so that the deletion below tests the keyboard rule and
    // does not depend on what opening the find field did to the selection.
    app.tabs[0].content.selected_image = std::pair{0, 0};
    frame(GLFW_KEY_DELETE);
    frame();
    EXPECT_TRUE(doc().page_images(0).empty());
}

TEST_F(ContentFrames, AddTextTypesANewBoxAndCheckAddsItOrNothing) {
    app.mode = Mode{Mode::Kind::AddText, 0, 0};
    const canvas::PageScreenGeometry g = geometry();
    // "check" on an untouched new box adds nothing and returns to Select.
    click({g.min_x + 50, g.min_y + 300});
    ASSERT_TRUE(app.tabs[0].content.text_box);
    // The buttons beside the box enter the registry when they are drawn, so a frame is needed
    // before they can be looked up.
    frame();
    const Node* check = headless::node(registry_, "Done adding text");
    ASSERT_TRUE(check);
    // This only asks for a click; the button acts on it when it is next drawn, hence the frames
    // before the checks.
    registry_.request_click(check->id);
    frame();
    frame();
    EXPECT_FALSE(app.tabs[0].content.text_box);
    EXPECT_TRUE(doc().items().empty());
    EXPECT_EQ(app.mode.kind, Mode::Kind::Select);

    // Typed text with a line break, then "check": one text item, selected.
    app.mode = Mode{Mode::Kind::AddText, 0, 0};
    click({g.min_x + 50, g.min_y + 200});
    ASSERT_TRUE(app.tabs[0].content.text_box);
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("Hi");
    frame();
    ASSERT_TRUE(app.tabs[0].content.text_box);
    EXPECT_EQ(app.tabs[0].content.text_box->text, "Hi");
    frame(GLFW_KEY_ENTER);
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("there");
    frame();
    EXPECT_TRUE(app.tabs[0].content.text_box);  // Enter breaks the line
    registry_.request_click(headless::node(registry_, "Done adding text")->id);
    frame();
    frame();
    ASSERT_EQ(doc().items().size(), 1u);
    // Taken as a copy, because the move below changes the list and this one serves as the state
    // before it.
    const edit::TextItem item = std::get<edit::TextItem>(doc().items()[0].item.value);
    EXPECT_EQ(item.text, "Hi\nthere");
    EXPECT_EQ(app.tabs[0].selected_item, (std::pair<std::uint64_t, std::size_t>{0, 0}));
    EXPECT_EQ(app.mode.kind, Mode::Kind::Select);

    // Moved by its body in the edit tool's pane: the height stays.
    app.shell.tools_page = ToolsPage{"edit"};
    const ScreenRect r = canvas::item_screen_rect(geometry(), item.rect);
    const double height = item.rect[3] - item.rect[1];
    drag({(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, {(r.x0 + r.x1) / 2 + 30, (r.y0 + r.y1) / 2 + 17});
    ASSERT_EQ(doc().items().size(), 1u);
    const auto& moved = std::get<edit::TextItem>(doc().items()[0].item.value);
    // The height must match to double precision. Screen edges are floats, and a height worked out
    // again from them would drift a little with each move.
    EXPECT_DOUBLE_EQ(moved.rect[3] - moved.rect[1], height);
    EXPECT_NEAR(moved.rect[0] - item.rect[0], 30 / points_per_pdf_point(), 0.01);

    // A double click opens it in the text box editor; "x" after typing keeps the item as it was.
    const ScreenRect now = canvas::item_screen_rect(geometry(), moved.rect);
    const ScreenPoint middle{(now.x0 + now.x1) / 2, (now.y0 + now.y1) / 2};
    // Two presses at one spot in quick succession make a double click for ImGui. The frames are
    // written out so that nothing but the release lies between them.
    at(middle, false);
    at(middle, true);
    at(middle, false);
    at(middle, true);
    at(middle, false);
    ASSERT_TRUE(app.tabs[0].content.text_box);
    // A filled index marks the box as editing an existing item. For a new box it is empty, and
    // closing that one would add a second item.
    EXPECT_EQ(app.tabs[0].content.text_box->item, 0u);
    EXPECT_EQ(app.tabs[0].content.text_box->text, "Hi\nthere");
    frame();
    ImGui::GetIO().AddInputCharactersUTF8("zz");
    frame();
    registry_.request_click(headless::node(registry_, "Discard this text (Esc)")->id);
    frame();
    frame();
    EXPECT_FALSE(app.tabs[0].content.text_box);
    EXPECT_EQ(std::get<edit::TextItem>(doc().items()[0].item.value).text, "Hi\nthere");

    // Delete on the selected item removes it.
    frame(GLFW_KEY_DELETE);
    // Discarding the text left the item selected, which is why the Delete key just before had
    // something to act on.
    frame();
    EXPECT_TRUE(doc().items().empty());
}

TEST_F(ContentFrames, FillAndSignTextCommitsOnEnterAndBackspaceInAPopupDeletesNoComment) {
    app.mode = Mode{};
    // The entry is put into the state directly, without the click that would open it. The two
    // frames let its popup appear and take the keyboard before a test types.
    auto open_entry = [&](std::array<double, 2> anchor) {
        app.tabs[0].content.fill_text = canvas::FillTextEntry{"", 0, anchor, true};
        frame();
        frame();
    };
    open_entry({100, 400});
    ImGui::GetIO().AddInputCharactersUTF8("  Alice ");
    frame();
    frame(GLFW_KEY_ENTER);
    frame();
    EXPECT_FALSE(app.tabs[0].content.fill_text);
    ASSERT_EQ(doc().report().annotations.size(), 1u);
    // The spaces around the typed text are dropped, unlike in a text box, which keeps its text
    // untrimmed.
    EXPECT_EQ(doc().report().annotations[0].contents, "Alice");

    // With that comment selected, Backspace typed into a new entry deletes nothing; Escape drops it.
    app.tabs[0].selected_comment = CommentRef{0, 0};
    open_entry({100, 300});
    ImGui::GetIO().AddInputCharactersUTF8("x");
    frame();
    // The entry has the keyboard, so the key erases the typed letter. The selected comment must
    // not react to the same press.
    frame(GLFW_KEY_BACKSPACE);
    frame();
    EXPECT_EQ(doc().report().annotations.size(), 1u);
    EXPECT_TRUE(app.tabs[0].selected_comment);
    frame(GLFW_KEY_ESCAPE);
    frame();
    EXPECT_FALSE(app.tabs[0].content.fill_text);
    EXPECT_EQ(doc().report().annotations.size(), 1u);
    // A blank entry commits nothing.
    open_entry({100, 200});
    frame(GLFW_KEY_ENTER);
    frame();
    EXPECT_FALSE(app.tabs[0].content.fill_text);
    EXPECT_EQ(doc().report().annotations.size(), 1u);
    // With the keyboard free, Backspace deletes the selected comment.
    frame();
    // The selection set earlier has lasted through both entries, and with no popup open the same
    // key now reaches it.
    frame(GLFW_KEY_BACKSPACE);
    frame();
    EXPECT_TRUE(doc().report().annotations.empty());
}

TEST_F(ContentFrames, TheToolsPaneTurnsTheSelectedAddedImage) {
    // 4 × 4 pixels of 4 bytes each, 64 in all, the amount encode_png needs for that size.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    const auto png = engine::encode_png(4, 4, pixels);
    ASSERT_TRUE(png);
    const cos::SharedBytes bytes = testing::shared(std::string(png->begin(), png->end()));
    // The same 100 × 50 rectangle as in the test of the turn itself, so the same result is
    // expected when it goes through the button and the document.
    ASSERT_TRUE(app.apply_edit(engine::AddImageItem{0, "dot.png", bytes, engine::Rect{100, 100, 200, 150}}));
    ASSERT_EQ(doc().items().size(), 1u);
    tools = true;
    app.shell.tools_page = ToolsPage{"edit"};
    app.tabs[0].selected_item = std::pair{0, 0};
    frame();
    frame();
    const Node* turn = headless::node(registry_, "Rotate clockwise");
    ASSERT_TRUE(turn);
    registry_.request_click(turn->id);
    frame();
    frame();
    ASSERT_EQ(doc().items().size(), 1u);
    const auto& image = std::get<edit::ImageItem>(doc().items()[0].item.value);
    EXPECT_EQ(image.rotate, 3);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(image.rect[i], (std::array<double, 4>{125, 75, 175, 175})[i], 1e-6);
}

TEST_F(ContentFrames, TheToolsPaneRestylesTheSelectedTextBox) {
    edit::TextItem box;
    box.text = "Note";
    box.rect = {100, 600, 300, 620};
    ASSERT_TRUE(app.apply_edit(engine::AddTextItem{0, box}));
    // Read back from the document instead of using the values above, so that the later comparison
    // measures the restyling alone. It is a copy, as the edit replaces the item.
    const std::array<double, 4> placed = std::get<edit::TextItem>(doc().items().at(0).item.value).rect;
    tools = true;
    app.shell.tools_page = ToolsPage{"edit"};
    app.tabs[0].selected_item = std::pair{0, 0};
    frame();
    frame();
    registry_.request_click(headless::node(registry_, "B")->id);
    frame();
    frame();
    ASSERT_EQ(doc().items().size(), 1u);
    const auto& styled = std::get<edit::TextItem>(doc().items()[0].item.value);
    EXPECT_TRUE(styled.bold);
    EXPECT_EQ(styled.text, "Note");
    EXPECT_EQ(styled.rect, placed);
    // The next box gets the style, without the text or the place.
    EXPECT_TRUE(app.shell.new_text_style.bold);
    // The remembered style must leave out text and rectangle, or the next new box would open with
    // "Note" in it at the old place.
    EXPECT_TRUE(app.shell.new_text_style.text.empty());
    EXPECT_EQ(app.shell.new_text_style.rect, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(ContentFrames, BoldFromTheToolsPaneIsAppliedOnceAndTheEditorStaysOpen) {
    tools = true;
    app.shell.tools_page = ToolsPage{"edit"};
    frame();
    const ScreenRect box = on_screen(doc().page_paragraphs(0)[0].bbox);
    click({box.x0 + 5, (box.y0 + box.y1) / 2});
    ASSERT_TRUE(app.tabs[0].content.paragraph_edit);
    frame();
    frame();
    // Read after the editor has opened, so the difference below counts just what the pane sends.
    const std::uint64_t counter = doc().change_counter();
    // A real click on the pane's "B": the editor loses the keyboard but stays open.
    const Node* bold = headless::node(registry_, "B");
    ASSERT_TRUE(bold && bold->rect);
    // Uses the mouse and not request_click, because a real press outside the editor takes the
    // keyboard from it, and losing it here must not close the editor or commit its text.
    click({float((bold->rect->x0 + bold->rect->x1) / 2), float((bold->rect->y0 + bold->rect->y1) / 2)});
    ASSERT_TRUE(app.tabs[0].content.paragraph_edit);
    EXPECT_EQ(doc().change_counter(), counter + 1);
    ASSERT_EQ(doc().page_paragraphs(0).size(), 1u);
    EXPECT_TRUE(doc().page_paragraphs(0)[0].bold);
    // The editor's reference has followed the pane's edit. With the old one, committing would send
    // bold a second time.
    EXPECT_TRUE(app.tabs[0].content.paragraph_edit->reference.bold);
    // Committing now sends nothing more: the pane's change is the baseline.
    app.tabs[0].content.paragraph_edit->focus = true;
    frame();
    frame();
    // Ctrl is held for the one frame in which Enter is pressed, which is how the paragraph editor
    // commits, and released at once so that later frames do not see it.
    ImGui::GetIO().KeyCtrl = true;
    frame(GLFW_KEY_ENTER);
    ImGui::GetIO().KeyCtrl = false;
    frame();
    EXPECT_FALSE(app.tabs[0].content.paragraph_edit);
    EXPECT_EQ(doc().change_counter(), counter + 1);
}

}  // namespace
}  // namespace qw::ui
