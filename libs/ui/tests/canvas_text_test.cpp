/*
 * Checks text selection, marking and painting on a canvas page by calling page_text_section
 * directly, one frame per call, with hand-built pointer input. Two short lines at round
 * coordinates let a pointer position be worked out to a character index by hand. What must last
 * between frames, such as the selection or a running area drag, lives in the DocView, while a
 * recording painter collects what was drawn. A drag therefore needs its start and stop frames on
 * the same DocView. Some tests need no frames and query the text, the tool table or the selection
 * directly.
 */
#include "canvas/canvas_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app.hpp"

namespace qw::ui::canvas {
namespace {

// "Hello, world" on line 0 (a gap before "world"), "Next" on line 1; 10-point boxes.
std::shared_ptr<const render::PageText> fixture() {
    // Blanks advance x but are not stored, so indexes count printed characters: H is 0, the comma
    // 5, w 6, d 10 and N 11. The w starts at x 80 and carries the gap flag.
    auto text = std::make_shared<render::PageText>();
    const auto line = [&](std::string_view s, float y, std::uint32_t id) {
        float x = 10;
        bool gap = false;
        for (char c : s) {
            if (c == ' ') {
                gap = true;
                x += 10;
                continue;
            }
            text->characters.push_back({std::string(1, c), x, y, x + 10, y + 10});
            text->line_ids.push_back(id);
            text->gap_flags.push_back(gap);
            gap = false;
            x += 10;
        }
    };
    line("Hello, world", 10, 0);
    line("Next", 30, 1);
    return text;
}

render::PageInfo page_info() {
    render::PageInfo page;
    page.box = {0, 0, 200, 100};
    page.size = {200, 100};
    return page;
}

// Keeps the calls in paint order across frames. `value` holds the rounding of a fill but the
// thickness of an outline or line.
struct Recorder final : Painter {
    struct Call {
        ScreenRect rect;
        Rgba colour;
        float value;
        bool outline;
    };
    std::vector<Call> calls;
    void fill_rect(const ScreenRect& r, Rgba c, float rounding) override { calls.push_back({r, c, rounding, false}); }
    void outline_rect(const ScreenRect& r, Rgba c, float t) override { calls.push_back({r, c, t, true}); }
    void line(ScreenPoint a, ScreenPoint b, Rgba c, float t) override {
        calls.push_back({{a[0], a[1], b[0], b[1]}, c, t, true});
    }
};

struct Page {
    DocView tab;
    std::vector<render::PageInfo> pages{page_info(), page_info()};
    Recorder painter;
    std::uint16_t turn = 0;
    bool on_link = false;

    Page() {
        tab.page_text[0] = fixture();
    }
    PageScreenGeometry geometry(std::uint64_t page) const {
        // Page 0 at the origin, page 1 below it; a quarter turn swaps the screen sides.
        const float w = turn % 180 ? 100.0f : 200.0f, h = turn % 180 ? 200.0f : 100.0f;
        const float y = page == 0 ? 0.0f : h + 10;
        return {0, y, w, y + h, 200, 100, turn};
    }
    TextOutcome frame(const PageInput& in, const TextTool& tool, std::uint64_t page = 0) {
        PageTextContext c{tab, page, geometry(page), pages, on_link, false};
        return page_text_section(c, in, tool, painter);
    }
    // Press at `from`, then drag to `to` and release there, over the given page's frames.
    TextOutcome drag(ScreenPoint from, ScreenPoint to, const TextTool& tool) {
        // The start frame already has the pointer at `to` and the press at `from`, so one frame
        // sets both ends. Page 1 has no text unless a test adds it, and its outcome is dropped.
        PageInput start{to, from, true, true, false, true, false, false};
        frame(start, tool);
        frame(start, tool, 1);
        PageInput stop{to, from, false, false, true, false, false, false};
        TextOutcome out = frame(stop, tool);
        frame(stop, tool, 1);
        return out;
    }
};

void expect_near(const ScreenRect& a, const ScreenRect& b) {
    EXPECT_NEAR(a.x0, b.x0, 1e-3);
    EXPECT_NEAR(a.y0, b.y0, 1e-3);
    EXPECT_NEAR(a.x1, b.x1, 1e-3);
    EXPECT_NEAR(a.y1, b.y1, 1e-3);
}

constexpr TextTool kSelect{true, false, false, false};
constexpr TextTool kHighlight{true, true, true, false};

TEST(CanvasText, WordAroundStopsAtGapsBlanksAndLines) {
    const auto text = fixture();
    struct Case {
        std::size_t at, first, last;
    };
    // H e l l o , | w o r l d | N e x t
    for (const Case c : {Case{1, 0, 5}, Case{5, 0, 5}, Case{6, 6, 10}, Case{10, 6, 10}, Case{11, 11, 14}}) {
        // Both ends are inclusive. The comma, 5, stays with its word; 6 starts a new one through
        // its gap flag; 11 has no gap flag and is separated by its line id alone.
        const auto [first, last] = word_around(*text, c.at);
        EXPECT_EQ(first, c.first) << c.at;
        EXPECT_EQ(last, c.last) << c.at;
    }
}

TEST(CanvasText, DoubleClickSelectsTheWordWithItsComma) {
    Page p;
    p.frame({ScreenPoint{25, 15}, std::nullopt, false, false, false, false, true, true}, kSelect);
    ASSERT_TRUE(p.tab.text_selection);
    EXPECT_EQ(*p.tab.text_selection, (TextSelection{0, 0, 5}));
    EXPECT_EQ(p.tab.selected_text(), "Hello,");
}

TEST(CanvasText, BackwardDragSelectsTheSameCharacters) {
    Page forward, backward;
    forward.drag({35, 15}, {25, 35}, kSelect);
    backward.drag({25, 35}, {35, 15}, kSelect);
    ASSERT_TRUE(forward.tab.text_selection && backward.tab.text_selection);
    // (35, 15) hits index 2 and (25, 35) index 12. The space and the newline are rebuilt from the
    // gap flag and the line id, as neither is a stored character.
    EXPECT_EQ(forward.tab.selected_text(), "llo, world\nNe");
    EXPECT_EQ(forward.tab.selected_text(), backward.tab.selected_text());
    // The anchor stays where the drag began, so it may be larger than the cursor, here 12 against
    // 2.
    EXPECT_GT(backward.tab.text_selection->anchor, backward.tab.text_selection->cursor);
}

TEST(CanvasText, SelectionNeverSpansPages) {
    Page p;
    // Page 1 gets text too, so the pointer at (100, 125), which is (100, 15) on that page, has a
    // first line to hit if pages were mixed up.
    p.tab.page_text[1] = fixture();
    PageInput start{ScreenPoint{35, 15}, ScreenPoint{35, 15}, true, true, false, true, false, false};
    p.frame(start, kSelect);
    // The pointer moves onto page 1 while dragging.
    PageInput on_next{ScreenPoint{100, 125}, ScreenPoint{35, 15}, false, true, false, true, false, false};
    p.frame(on_next, kSelect);
    p.frame(on_next, kSelect, 1);
    EXPECT_EQ(*p.tab.text_selection, (TextSelection{0, 2, 2}));
}

TEST(CanvasText, ClicksThatKeepOrClearTheSelection) {
    struct Case {
        bool on_link;
        bool page_has_text;
        bool kept;
    };
    for (const Case c : {Case{false, true, false}, Case{true, true, true}, Case{false, false, true}}) {
        Page p;
        p.on_link = c.on_link;
        if (!c.page_has_text) p.tab.page_text.clear();
        p.tab.text_selection = TextSelection{0, 1, 3};
        // (150, 80) is on the page but beyond both lines. Such a click clears the selection,
        // except over a link or when the page has no text loaded.
        p.frame({ScreenPoint{150, 80}, std::nullopt, false, false, false, false, true, false}, kSelect);
        EXPECT_EQ(p.tab.text_selection.has_value(), c.kept) << c.on_link << c.page_has_text;
    }
}

TEST(CanvasText, SelectionRectsAsQuadrilaterals) {
    Page p;
    EXPECT_FALSE(p.tab.selection_rects(p.pages));
    p.tab.text_selection = TextSelection{0, 4, 12};
    // Index 4 to 12 runs from o over the line break to e, so the first quad covers the gap as
    // well.
    const auto quads = p.tab.selection_rects(p.pages);
    ASSERT_TRUE(quads);
    EXPECT_EQ(quads->page, 0u);
    ASSERT_EQ(quads->quads.size(), 2u);  // one per line
    // "o, world" from x 50 to 130, y 10..20 below the top of a 100-point page.
    const std::array<double, 8> first{50, 90, 130, 90, 50, 80, 130, 80};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(quads->quads[0][i], first[i], 1e-4) << i;
    // Without the page's text, or on a page outside the list: nothing.
    p.tab.text_selection = TextSelection{1, 0, 0};
    EXPECT_FALSE(p.tab.selection_rects(p.pages));
    p.tab.text_selection = TextSelection{5, 0, 0};
    EXPECT_FALSE(p.tab.selection_rects(p.pages));
}

TEST(CanvasText, HighlightDragEndingOverTextMakesTheMarkupOnce) {
    Page p;
    // From H to o, index 0 to 4. Ending over text returns the markup at once, so nothing waits in
    // pending_marks, which an area drag uses instead.
    const TextOutcome out = p.drag({15, 15}, {55, 15}, kHighlight);
    ASSERT_TRUE(out.markup);
    EXPECT_EQ(out.markup->quads.size(), 1u);
    EXPECT_FALSE(p.tab.text_selection);
    EXPECT_FALSE(p.tab.tools.pending_marks);
}

TEST(CanvasText, AreaDragInTheMarginNeedsThreePoints) {
    for (const auto& [side, marked] : {std::pair{2.0f, false}, std::pair{3.0f, true}}) {
        Page p;
        const TextOutcome out = p.drag({150, 60}, {150 + side, 60 + side}, kHighlight);
        EXPECT_FALSE(out.markup);
        EXPECT_FALSE(p.tab.tools.area_drag);
        EXPECT_EQ(p.tab.tools.pending_marks.has_value(), marked) << side;
        if (marked) {
            ASSERT_EQ(p.tab.tools.pending_marks->quads.size(), 1u);
            EXPECT_NEAR(p.tab.tools.pending_marks->quads[0][0], 150, 1e-4);
            EXPECT_NEAR(p.tab.tools.pending_marks->quads[0][1], 40, 1e-4);
        }
    }
}

TEST(CanvasText, AreaPreviewInRed) {
    Page p;
    PageInput start{ScreenPoint{150, 60}, ScreenPoint{140, 50}, true, true, false, true, false, false};
    p.frame(start, kHighlight);
    ASSERT_TRUE(p.tab.tools.area_drag);
    ASSERT_GE(p.painter.calls.size(), 2u);
    const auto& fill = p.painter.calls[p.painter.calls.size() - 2];
    const auto& outline = p.painter.calls.back();
    EXPECT_EQ(fill.colour, kAreaFillColour);
    expect_near(fill.rect, {140, 50, 150, 60});
    EXPECT_TRUE(outline.outline);
    EXPECT_EQ(outline.colour, kAreaOutlineColour);
    EXPECT_FLOAT_EQ(outline.value, 1.5f);
    // Releasing the button ends it even without the drag's stop.
    p.frame({ScreenPoint{150, 60}, std::nullopt, false, false, false, false, false, false}, kHighlight);
    EXPECT_FALSE(p.tab.tools.area_drag);
    EXPECT_TRUE(p.tab.tools.pending_marks);
}

TEST(CanvasText, FindHitsAndSelectionPainted) {
    Page p;
    p.tab.find = FindState{};
    // A hit ends before its last number, unlike a selection: {0, 0, 2} covers H and e, x 10 to 30,
    // while {0, 11, 12} includes index 12. The hit on page 1 is not painted in page 0's frame.
    p.tab.find->hits = {{0, 0, 2}, {0, 6, 8}, {1, 0, 2}};
    p.tab.find->current = 1;
    p.tab.text_selection = TextSelection{0, 11, 12};
    p.frame({}, kSelect);
    ASSERT_EQ(p.painter.calls.size(), 3u);
    EXPECT_EQ(p.painter.calls[0].colour, kFindHitColour);
    expect_near(p.painter.calls[0].rect, {9, 9, 31, 21});  // enlarged by 1
    EXPECT_FLOAT_EQ(p.painter.calls[0].value, 2);
    EXPECT_EQ(p.painter.calls[1].colour, kCurrentHitColour);
    EXPECT_EQ(p.painter.calls[2].colour, kSelectionColour);
    expect_near(p.painter.calls[2].rect, {10, 30, 30, 40});
}

TEST(CanvasText, QuarterTurnSelectsUnturnedCharacters) {
    Page p;
    p.turn = 90;
    // The page point (25, 15) of "e" shows at (100 - 15, 25) on the turned page.
    p.frame({ScreenPoint{85, 25}, std::nullopt, false, false, false, false, true, true}, kSelect);
    ASSERT_TRUE(p.tab.text_selection);
    EXPECT_EQ(*p.tab.text_selection, (TextSelection{0, 0, 5}));
    // The box of H turns into x 100 - 20 to 100 - 10: its left and right edges come from its
    // bottom and top.
    const ScreenRect shown = text_rect_to_screen(p.geometry(0), {10, 10, 20, 20});
    expect_near(shown, {80, 10, 90, 20});
}

TEST(CanvasText, ToolsByMode) {
    struct Case {
        Mode mode;
        bool modify, comments;
        TextTool tool;
    };
    const auto comment = [](CommentTool t) { return Mode{Mode::Kind::Comment, std::uint8_t(t), 0}; };
    // Missing rights fall back to plain selecting instead of switching the tool off, as for
    // Highlight without comments and Redact without modify. Ink and Hand turn selecting off too.
    const Case cases[] = {
        {Mode{}, true, true, {true, false, false, false}},
        {comment(CommentTool::Highlight), true, true, {true, true, true, false}},
        {comment(CommentTool::Underline), true, true, {true, false, true, false}},
        {comment(CommentTool::Highlight), true, false, {true, false, false, false}},
        {comment(CommentTool::Replace), true, true, {true, false, false, false}},
        {comment(CommentTool::Ink), true, true, {false, false, false, false}},
        {Mode{Mode::Kind::Redact, 0, 0}, true, true, {true, true, false, true}},
        {Mode{Mode::Kind::Redact, 0, 0}, false, true, {true, false, false, false}},
        {Mode{Mode::Kind::Hand, 0, 0}, true, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        const TextTool t = text_tool(c.mode, c.modify, c.comments, false);
        EXPECT_EQ(t.select, c.tool.select);
        EXPECT_EQ(t.area, c.tool.area);
        EXPECT_EQ(t.markup, c.tool.markup);
        EXPECT_EQ(t.redact, c.tool.redact);
    }
    EXPECT_FALSE(text_tool(Mode{}, true, true, true).select);
}

}  // namespace
}  // namespace qw::ui::canvas
