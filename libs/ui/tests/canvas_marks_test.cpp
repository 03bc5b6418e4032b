// The composer, the page marks, the popups and the actions after the page pass.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "sign/dialog_sign.hpp"
#include "app_fixture.hpp"
#include "headless.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "app/canvas_router.hpp"
#include "canvas/canvas_actions.hpp"
#include "canvas/canvas_composer.hpp"
#include "canvas/canvas_marks.hpp"
#include "canvas/canvas_shapes.hpp"
#include "canvas/canvas_tools.hpp"
#include "comments/dialog_comment_props.hpp"
#include "comments/comments_panel.hpp"
#include "core/property_edits.hpp"
#include "toolkit/xclip.hpp"

namespace qw::ui::canvas {
namespace {

using testing_support::AppInFolder;

// Stands in for the screen and keeps what was drawn in call order, dropping the last float of each
// call. A line is stored as its start and end in a ScreenRect without sorting, so x1 may be less
// than x0; the arrow head test relies on that direction.
struct Recorder final : Painter {
    std::vector<std::pair<ScreenRect, Rgba>> fills, outlines, lines;
    void fill_rect(const ScreenRect& r, Rgba c, float) override { fills.push_back({r, c}); }
    void outline_rect(const ScreenRect& r, Rgba c, float) override { outlines.push_back({r, c}); }
    void line(ScreenPoint a, ScreenPoint b, Rgba c, float) override { lines.push_back({{a[0], a[1], b[0], b[1]}, c}); }
};

// Drawn at 200 by 100 on screen, as most tests here place it, this page has a scale of 1 and a
// screen y of 100 minus the page y.
render::PageInfo page_info() {
    render::PageInfo page;
    page.box = {0, 0, 200, 100};
    page.size = {200, 100};
    return page;
}

// ---- the composer ----

TEST(Composer, TextBoxSize) {
    // A zero in width or lines means that the loop works out the expected value from the font
    // metrics or the wrapping instead of reading it from the table.
    struct Case {
        std::string text;
        double size;
        double width;  // 0: the widest line's width + 8
        std::size_t lines;
    };
    const std::string sixty(60, 'm');
    // The cases cover both limits on the width. Nothing and a single letter fall back to 40,
    // twenty letters n fit at their own width plus 8, and sixty letters m are far wider than 300
    // and must wrap. The leading newline proves that an empty first line still counts towards the
    // height.
    const Case cases[] = {
        {"", 12, 40, 1},
        {"a", 12, 40, 1},
        {"\n" + std::string(20, 'n'), 12, 0, 2},
        {"\n" + sixty, 12, 300, 0},  // as many lines as the wrap gives at 296
        {"one", 10, 40, 1},
    };
    for (const Case& c : cases) {
        const auto r = text_box_rect(100, 500, c.text, c.size);
        const double width = c.width ? c.width : fonts::helvetica_width(std::string(20, 'n'), c.size) + 8;
        EXPECT_DOUBLE_EQ(r[2] - r[0], width) << c.text;
        const std::size_t lines = c.lines ? c.lines : fonts::wrap_text(c.text, c.size, 296).size();
        // The anchor is the top left corner and the box grows downwards: one line at size 12 is 12
        // * 1.2 + 6 = 20.4 high, so its bottom lies at 479.6 while the top stays at 500.
        EXPECT_NEAR(r[3] - r[1], c.size * double(lines) * 1.2 + 6, 1e-9) << c.text;
        EXPECT_EQ(r[0], 100);
        EXPECT_EQ(r[3], 500);
        EXPECT_GE(r[2] - r[0], 40);
        EXPECT_LE(r[2] - r[0], 300);
    }
}

TEST(Composer, CalloutKnee) {
    // The knee's y is the middle of the box, (50 + 70) / 2 = 60, whatever the tip's y. Its x lies
    // halfway between the tip and the attachment point: (20 + 100) / 2 = 60, (300 + 200) / 2 = 250
    // and (120 + 150) / 2 = 135.
    const std::array<double, 4> box{100, 50, 200, 70};
    EXPECT_EQ(callout_knee(box, {20, 10}), (std::array<double, 2>{60, 60}));    // tip left: the left edge
    EXPECT_EQ(callout_knee(box, {300, 10}), (std::array<double, 2>{250, 60}));  // tip right: the right edge
    EXPECT_EQ(callout_knee(box, {120, 10}), (std::array<double, 2>{135, 60}));  // inside: the centre
}

// A new comment with nothing but white space can't be posted, while an edit can, since emptying an
// existing comment is a valid change.
TEST(Composer, PostNeedsTextExceptForAnEdit) {
    CommentComposerState s;
    for (const char* blank : {"", "   ", " \n\t\n"}) {
        s.text = blank;
        s.kind = ComposerKind::StickyNote;
        EXPECT_FALSE(post_enabled(s)) << blank;
        s.kind = ComposerKind::EditComment;
        EXPECT_TRUE(post_enabled(s)) << blank;
    }
    s.kind = ComposerKind::TextBox;
    s.text = " x";
    EXPECT_TRUE(post_enabled(s));
    // Trimming works on the end alone, so the leading space a user typed survives into the
    // comment.
    EXPECT_EQ(trim_end(" lead and trail \n"), " lead and trail");
}

// Walks one tab through the ways a composer can end. The first flag of finish_composer is Post and
// the second is Escape; an optional last argument is the document's current change counter. The
// cases share the tab, so each one depends on how the previous one left the composer and
// composer_origin.
TEST(Composer, FinishingTheFrame) {
    App app;
    app.settings.author = "Ada";
    DocView tab;
    open_composer(tab, ComposerKind::StickyNote, 2, {30, 40});
    ASSERT_TRUE(tab.tools.composer && tab.tools.composer->focus_request);
    tab.tools.composer->text = "   \n";
    EXPECT_FALSE(finish_composer(app, tab, true, false));  // blank: Post does nothing, the composer stays
    EXPECT_TRUE(tab.tools.composer);
    tab.tools.composer->text = " hello \n";
    EXPECT_FALSE(finish_composer(app, tab, true, true));  // Escape and Post together: nothing
    EXPECT_FALSE(tab.tools.composer);
    EXPECT_FALSE(tab.tools.composer_origin);

    // The Escape case closed the composer, so it has to be opened again before the same text can
    // be posted.
    open_composer(tab, ComposerKind::StickyNote, 2, {30, 40});
    tab.tools.composer->text = " hello \n";
    const auto edit = finish_composer(app, tab, true, false);
    ASSERT_TRUE(edit);
    // The edit is a variant, and get_if gives null for another alternative, which the assertion
    // catches before the fields are read.
    const auto* add = std::get_if<engine::AddComment>(&edit->value);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->comment.contents, " hello");
    EXPECT_EQ(add->comment.author, "Ada");
    EXPECT_EQ(add->comment.page, 2u);
    ASSERT_TRUE(add->comment.kind.template get<annot::StickyNote>());
    EXPECT_EQ(add->comment.kind.template get<annot::StickyNote>()->at, (annot::Point{30, 40}));
    EXPECT_FALSE(tab.tools.composer);
    EXPECT_TRUE(tab.tools.composer_origin);

    // An emptied edit commits empty contents, and leaves the tool alone.
    tab.tools.composer_origin = false;
    // For an edit, the last pair carries the comment's index in its first number, here 7, which
    // comes back as change->index. The text is left empty on purpose. The flag was cleared just
    // before, so finding it still false shows that an edit doesn't set it.
    open_composer(tab, ComposerKind::EditComment, 1, {0, 0}, {7, 0});
    const auto cleared = finish_composer(app, tab, true, false);
    ASSERT_TRUE(cleared);
    const auto* change = std::get_if<engine::EditComment>(&cleared->value);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->index, 7u);
    EXPECT_EQ(change->text, "");
    EXPECT_FALSE(tab.tools.composer_origin);

    // An undo or a script edit since the opening may have renumbered the comments: nothing.
    open_composer(tab, ComposerKind::EditComment, 1, {0, 0}, {7, 0});
    // The composer remembers counter 4 and the call passes 5. With the two apart, index 7 could
    // name a different comment, so the text is dropped and the composer closes.
    tab.tools.composer->change_counter = 4;
    tab.tools.composer->text = "new";
    EXPECT_FALSE(finish_composer(app, tab, true, false, 5));
    EXPECT_FALSE(tab.tools.composer);

    // A replacement without its selection commits nothing and closes.
    open_composer(tab, ComposerKind::ReplacementText, 0, {0, 0});
    tab.tools.composer->text = "new";
    EXPECT_FALSE(finish_composer(app, tab, true, false));
    EXPECT_FALSE(tab.tools.composer);
}

TEST(Composer, EditsOfEachKind) {
    App app;
    app.settings.author = "Ada";
    // With the list cleared and just a Replace style added, the other kinds have no stored style
    // to draw on, and their font sizes below, 12 and 10, don't come from this list.
    app.comments.comment_styles.clear();
    app.comments.comment_styles.push_back({CommentTool::Replace, std::nullopt, {1, 0, 0}, 0.5, 2});
    CommentComposerState s{ComposerKind::TextBox, {}, "Hi", 0, {100, 500}, false};
    auto box = composer_edit(app, s, std::nullopt);
    const auto* text = std::get<engine::AddComment>(box->value).comment.kind.get<annot::TextBox>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->font_size, 12);
    // The anchor (100, 500) is the box's top left, so the lower corner is 500 - 20.4 = 479.6 for
    // one line of size 12.
    EXPECT_EQ(text->rect.a.y, 500 - (12 * 1.2 + 6));

    s = {ComposerKind::Callout, {20, 10}, "Look", 0, {100, 500}, false};
    const auto callout_edit = composer_edit(app, s, std::nullopt);
    const auto* callout = std::get<engine::AddComment>(callout_edit->value).comment.kind.get<annot::Callout>();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->font_size, 10);
    EXPECT_EQ(callout->tip, (annot::Point{20, 10}));
    // The box starts at x 100 and the tip is at 20, left of it, so the knee falls halfway, at 60.
    EXPECT_EQ(callout->knee.x, 60);

    s = {ComposerKind::InsertedText, {}, "ins", 0, {50, 60}, false};
    const auto caret_edit = composer_edit(app, s, std::nullopt);
    const auto* caret = std::get<engine::AddComment>(caret_edit->value).comment.kind.get<annot::InsertedText>();
    ASSERT_TRUE(caret);
    // The caret's box is 8 by 8 with the clicked point (50, 60) in the middle of its top edge: x
    // runs from 46 to 54 and y from 52 to 60.
    EXPECT_EQ(caret->rect, (annot::RectCorners{{46, 52}, {54, 60}}));

    s = {ComposerKind::ReplacementText, {}, "new ", 3, {0, 0}, false};
    // The selection is on page 3, the same page as the composer. Its quad and old text travel with
    // the edit, while the typed "new " loses its trailing space.
    const auto replaced = composer_edit(app, s, ReplaceSelection{3, {{1, 2, 3, 4, 5, 6, 7, 8}}, "old"});
    const auto& r = std::get<engine::ReplaceText>(replaced->value);
    EXPECT_EQ(r.page, 3u);
    EXPECT_EQ(r.replacement.text, "new");
    EXPECT_EQ(r.replacement.selected, "old");
    // The strike-out takes its opacity from the Replace style in the list, but the caret doesn't
    // take that style's red.
    EXPECT_EQ(r.replacement.strike_out.opacity, 0.5);
    EXPECT_EQ(r.replacement.caret.color, (annot::Rgb{1.0, 0.82, 0.0}));
}

// The pages come before the context because members are initialised in the order of their
// declaration, and the context is built from them.
struct PlacedPage {
    std::vector<render::PageInfo> pages{page_info()};
    comments::PageComments context{{0, 0, 200, 100, 200, 100, 0}, pages, 0, {}, false};
};

TEST(Composer, ClickedToolsOpenIt) {
    PlacedPage p;
    PageInput click;
    // At scale 1 the click at (20, 30) is the page point (20, 70), since 100 - 30 = 70; the
    // anchors below expect that.
    click.pointer = ScreenPoint{20, 30};
    click.clicked = true;
    const std::pair<CommentTool, ComposerKind> cases[] = {{CommentTool::Note, ComposerKind::StickyNote},
                                                          {CommentTool::Freetext, ComposerKind::TextBox},
                                                          {CommentTool::Caret, ComposerKind::InsertedText}};
    for (const auto& [tool, kind] : cases) {
        DocView tab;
        // The tab starts with a selected comment and an older composer, so the checks prove that a
        // click replaces the composer with an empty one and drops the selection.
        tab.selected_comment = CommentRef{0, 1};
        tab.tools.composer = CommentComposerState{ComposerKind::TextBox, {}, "earlier", 0, {}, false};
        EXPECT_TRUE(placed_comment_section(tab, p.context, click, tool).pointer_taken);
        ASSERT_TRUE(tab.tools.composer);
        EXPECT_EQ(tab.tools.composer->kind, kind);
        EXPECT_EQ(tab.tools.composer->text, "");
        EXPECT_EQ(tab.tools.composer->anchor, (std::array<double, 2>{20, 70}));
        EXPECT_FALSE(tab.selected_comment);
    }
    DocView tab;
    // Attaching needs a file and not text, so the click leaves a request with the page and the
    // point and opens no composer.
    placed_comment_section(tab, p.context, click, CommentTool::Attach);
    EXPECT_EQ(tab.tools.attach_request, (PagePoint{0, {20, 70}}));
    EXPECT_FALSE(tab.tools.composer);
    click.pointer = ScreenPoint{250, 30};  // off the page
    DocView off;
    placed_comment_section(off, p.context, click, CommentTool::Note);
    EXPECT_FALSE(off.tools.composer);
}

TEST(Composer, CalloutDragOfEightPointsOpensIt) {
    PlacedPage p;
    // The limit is inclusive: a drag of 7 points opens nothing and one of exactly 8 does.
    for (const auto& [length, opens] : {std::pair{7.0f, false}, std::pair{8.0f, true}}) {
        DocView tab;
        PageInput in;
        in.press_origin = ScreenPoint{20, 30};
        in.pointer = ScreenPoint{20 + length, 30};
        // A drag takes two calls here, as it would take several frames: the first starts it and
        // leaves its state in draw_drag, the second reports the release. The state is cleared on
        // release even when the drag was too short.
        in.drag_started = in.dragging = true;
        placed_comment_section(tab, p.context, in, CommentTool::Callout);
        ASSERT_TRUE(tab.tools.draw_drag);
        in.drag_started = in.dragging = false;
        in.drag_stopped = true;
        placed_comment_section(tab, p.context, in, CommentTool::Callout);
        EXPECT_FALSE(tab.tools.draw_drag);
        ASSERT_EQ(tab.tools.composer.has_value(), opens) << length;
        if (opens) {
            EXPECT_EQ(tab.tools.composer->kind, ComposerKind::Callout);
            // The press becomes the callout's tip and the release becomes the text box's anchor:
            // (20, 30) and (28, 30) on screen are (20, 70) and (28, 70) on the page.
            EXPECT_NEAR(tab.tools.composer->target[0], 20, 1e-4);
            EXPECT_NEAR(tab.tools.composer->target[1], 70, 1e-4);
            EXPECT_NEAR(tab.tools.composer->anchor[0], 28, 1e-4);
            EXPECT_NEAR(tab.tools.composer->anchor[1], 70, 1e-4);
        }
    }
}

// The host's key map, which the toolkit's key queries read.
class ComposerFrames : public headless::Frames {
protected:
    void SetUp() override {
        // The base set-up has to run first, because ImGui::GetIO needs a current context and
        // nothing in this class creates one.
        headless::Frames::SetUp();
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = *key_code("Escape");
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = *key_code("Enter");
    }
};

TEST_F(ComposerFrames, DrawnBesideItsPageAndHiddenOffIt) {
    App app;
    app.settings.author = "Ada";
    DocView tab;
    // The composer finds its place through this list of the pages being shown. The entry puts page
    // 0 at (100, 100) to (300, 200), a scale of 1; later the test empties the list to act out
    // scrolling away.
    tab.pages_on_screen.push_back({0, {100, 100, 300, 200}, {200, 100}, 0});
    open_composer(tab, ComposerKind::StickyNote, 0, {20, 70});
    tab.tools.composer->text = "  ";
    std::optional<engine::EditOp> edit;
    // The first frame of a new window only measures it.
    for (int i = 0; i < 2; ++i) headless::frame(registry_, [&] { edit = draw_composer(app, tab); });
    const Node* post = headless::node(registry_, "Post");
    ASSERT_TRUE(post);
    EXPECT_TRUE(post->disabled);
    EXPECT_FALSE(edit);
    // Ctrl+Enter on blank text does nothing.
    ImGui::GetIO().KeyCtrl = true;
    headless::frame(registry_, [&] { edit = draw_composer(app, tab); }, "Enter");
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_FALSE(edit);
    EXPECT_TRUE(tab.tools.composer);

    // Its page scrolled away: nothing drawn, the text kept.
    tab.tools.composer->text = "kept";
    tab.pages_on_screen.clear();
    headless::frame(registry_, [&] { edit = draw_composer(app, tab); });
    // The lookup gives null for a label that wasn't drawn, which is how the test tells a hidden
    // composer from a closed one: the state below is still there.
    EXPECT_FALSE(headless::node(registry_, "Post"));
    ASSERT_TRUE(tab.tools.composer);
    EXPECT_EQ(tab.tools.composer->text, "kept");

    tab.pages_on_screen.push_back({0, {100, 100, 300, 200}, {200, 100}, 0});
    // Two frames are drawn again after the window was away, and the post pointer is looked up anew
    // instead of keeping the one from the earlier frames.
    for (int i = 0; i < 2; ++i) headless::frame(registry_, [&] { edit = draw_composer(app, tab); });
    post = headless::node(registry_, "Post");
    ASSERT_TRUE(post);
    EXPECT_FALSE(post->disabled);
    // The text could be posted at this point, so the missing edit shows that Escape discards it.
    headless::frame(registry_, [&] { edit = draw_composer(app, tab); }, "Escape");
    EXPECT_FALSE(edit);
    EXPECT_FALSE(tab.tools.composer);
}

TEST_F(ComposerFrames, KeptInsideTheWindow) {
    App app;
    DocView tab;
    // A page running past the window's bottom right corner.
    tab.pages_on_screen.push_back({0, {1380, 880, 1980, 1680}, {600, 800}, 0});
    // At scale 1 the comment's point lies at about (1400, 1610), far below the 920 high window, so
    // a composer placed beside it without a limit would be out of reach.
    open_composer(tab, ComposerKind::StickyNote, 0, {20, 70});
    for (int i = 0; i < 3; ++i) headless::frame(registry_, [&] { draw_composer(app, tab); });
    // ImGui looks a window up by its full name, including the part after ##, so the string must
    // match the one the composer builds, down to the document's number.
    const ImGuiWindow* shown = ImGui::FindWindowByName(("comment-composer##" + std::to_string(tab.doc)).c_str());
    ASSERT_TRUE(shown);
    EXPECT_GE(shown->Pos.x, 0);
    EXPECT_GE(shown->Pos.y, 0);
    EXPECT_LE(shown->Pos.x + shown->Size.x, 1440);
    EXPECT_LE(shown->Pos.y + shown->Size.y, 920);
}

// ---- marks ----

TEST(PageMarks, ComparisonFlashAndTooltip) {
    // Opaque red becomes alpha 71 with red scaled to match, 255 * 71 / 255 = 71, because the
    // colours are premultiplied.
    EXPECT_EQ(comparison_fill({255, 0, 0, 255}), (Rgba{71, 0, 0, 71}));
    // Stored colours are premultiplied; the toolkit takes straight alpha.
    EXPECT_EQ(draw_colour({71, 0, 0, 71}), IM_COL32(255, 0, 0, 71));
    EXPECT_EQ(draw_colour({20, 115, 230, 255}), IM_COL32(20, 115, 230, 255));
    // Going back to straight alpha divides by the alpha, so a fully transparent colour needs its
    // own answer, zero.
    EXPECT_EQ(draw_colour({0, 0, 0, 0}), 0u);
    // The last value is the start time, and 0 means not started. The first call writes it, so the
    // order of the calls matters: 0.8 seconds later the alpha is half, 127, and after 1.61 seconds
    // there is none.
    Flash flash{0, {10, 10, 20, 20}, 0};
    EXPECT_EQ(flash_alpha(flash, 5.0), 255);  // the clock starts at the first drawing
    EXPECT_EQ(flash.started, 5.0);
    EXPECT_EQ(flash_alpha(flash, 5.8), 127);
    EXPECT_FALSE(flash_alpha(flash, 6.61));

    render::AnnotationInfo c;
    c.subtype = "Square";
    // The author heads the tooltip, with the subtype in its place when no author is given. Empty
    // contents add no second line.
    EXPECT_EQ(comment_tooltip_text(c), "Square");
    c.author = "Ada";
    c.contents = "";
    EXPECT_EQ(comment_tooltip_text(c), "Ada");
    c.contents = "Look here";
    EXPECT_EQ(comment_tooltip_text(c), "Ada\nLook here");
}

TEST(PageMarks, DrawnOnTheirPage) {
    std::vector pages{page_info()};
    render::AnnotationInfo reply, top;
    reply.subtype = top.subtype = "Text";
    reply.in_reply_to = "x";
    reply.rect = top.rect = {10, 10, 50, 50};
    reply.author = "Reply";
    top.author = "Top";
    top.index = 1;
    // The reply comes first and covers the same rectangle as the comment it answers. A tooltip
    // that says "Top" therefore proves that replies are passed over when looking for what the
    // pointer is on.
    std::vector list{reply, top};
    const comments::PageComments context{{0, 0, 200, 100, 200, 100, 0}, pages, 0, list, false};
    DocView tab;
    tab.flash = Flash{0, {10, 10, 20, 20}, 0};
    // The second highlight is on page 1 and this context draws page 0, so a single fill is
    // expected.
    const std::vector<Highlight> comparison{{{0, 0, 10, 10}, 0, {255, 0, 0, 255}}, {{0, 0, 10, 10}, 1, {0, 0, 255, 255}}};
    Recorder painter;
    std::optional<HoverTooltip> tooltip;
    bool repaint = false;
    page_marks(tab, context, {comparison, {}, false, true}, ScreenPoint{20, 70}, 1.0, painter, tooltip, repaint);
    ASSERT_EQ(painter.fills.size(), 1u);
    EXPECT_EQ(painter.fills[0].second, (Rgba{71, 0, 0, 71}));
    // The box from (0, 0) to (10, 10) is (0, 90) to (10, 100) on screen, and the fill reaches 1.5
    // further on each side.
    EXPECT_EQ(painter.fills[0].first, (ScreenRect{-1.5f, 88.5f, 11.5f, 101.5f}));
    ASSERT_EQ(painter.outlines.size(), 1u);
    EXPECT_EQ(painter.outlines[0].second, (Rgba{27, 99, 224, 255}));
    // A flash that is still fading needs further frames, so it asks for a repaint even when
    // nothing else changes.
    EXPECT_TRUE(repaint);
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(tooltip->text, "Top");
    // Over: the flash goes.
    painter = {};
    // The first pass at 1.0 started the clock, so at 2.7 the flash is 1.7 seconds old, past its
    // end, and the drawing pass itself removes it from the tab.
    page_marks(tab, context, {{}, {}, false, false}, std::nullopt, 2.7, painter, tooltip, repaint);
    EXPECT_FALSE(tab.flash);
    EXPECT_TRUE(painter.outlines.empty());
}

TEST(PageMarks, ArrowHeadGrowsWithWidthAndZoom) {
    std::vector pages{page_info()};
    // The page is 200 points wide, so the two screen widths are scales 1 and 2. With a line width
    // of 1 the head's strokes are 9 long at the first and 18 at the second.
    for (const auto& [screen_width, expected] : {std::pair{200.0f, 9.0f}, std::pair{400.0f, 18.0f}}) {
        const comments::PageComments context{{0, 0, screen_width, screen_width / 2, 200, 100, 0}, pages, 0, {}, false};
        const DrawDrag drag{0, static_cast<std::uint8_t>(CommentTool::Arrow), {{10, 50}, {100, 50}}};
        Recorder painter;
        draw_preview(drag, context, painter, {0, 0, 0, 255}, 1.0);
        // The shaft comes first and the two strokes of the head follow, each starting at the tip,
        // which is why the loop begins at 1.
        ASSERT_EQ(painter.lines.size(), 3u);
        for (std::size_t i = 1; i < 3; ++i) {
            const ScreenRect& l = painter.lines[i].first;
            EXPECT_NEAR(std::hypot(l.x1 - l.x0, l.y1 - l.y0), expected, 1e-3);
            EXPECT_LT(l.x1, l.x0);  // pointing back to the start
        }
    }
}

TEST(PageMarks, PreviewsDrawTheStyleTheCloseTargetAndTheEraserBand) {
    // Keeps the stroke widths that Recorder drops. An outline adds to strokes but not to ends, so
    // the two lists share indices just as long as no outline is drawn, as in the polygon below.
    struct Strokes final : Painter {
        std::vector<std::pair<Rgba, float>> strokes;
        std::vector<ScreenPoint> ends;
        void fill_rect(const ScreenRect&, Rgba, float) override {}
        void outline_rect(const ScreenRect&, Rgba c, float t) override { strokes.push_back({c, t}); }
        void line(ScreenPoint, ScreenPoint b, Rgba c, float t) override {
            strokes.push_back({c, t});
            ends.push_back(b);
        }
    };
    std::vector pages{page_info()};
    // Twice the page's size on screen: a 3 pt style draws 6 screen points.
    const comments::PageComments context{{0, 0, 400, 200, 200, 100, 0}, pages, 0, {}, false};
    const auto tool = [](CommentTool t) { return static_cast<std::uint8_t>(t); };
    Strokes square;
    draw_preview({0, tool(CommentTool::Square), {{10, 10}, {50, 50}}}, context, square, {255, 0, 0, 255}, 3.0);
    ASSERT_EQ(square.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(square.strokes[0].second, 6.0f);
    // A polygon of three points or more shows the circle a click closes it in, in selection blue;
    // the band on to the pointer has the path's stroke.
    Strokes polygon;
    // Three points give two path lines, at indices 0 and 1. The band to the pointer is index 2,
    // with the width 2 doubled to 4 by the scale, and what follows from index 3 is the closing
    // circle.
    draw_preview({0, tool(CommentTool::Polygon), {{10, 90}, {60, 90}, {60, 40}}}, context, polygon, {255, 0, 0, 255}, 2.0,
                 ScreenPoint{300, 150});
    ASSERT_GT(polygon.ends.size(), 3u);
    EXPECT_EQ(polygon.ends[2], (ScreenPoint{300, 150}));
    EXPECT_EQ(polygon.strokes[2], (std::pair{Rgba{255, 0, 0, 255}, 4.0f}));
    const ScreenPoint first{20, 20};  // (10, 90) on screen
    // The circle is a screen aid and not part of the shape, so its radius of 5 and its stroke of 1
    // stay the same although the page is shown at twice its size.
    for (std::size_t i = 3; i < polygon.ends.size(); ++i) {
        EXPECT_NEAR(std::hypot(polygon.ends[i][0] - first[0], polygon.ends[i][1] - first[1]), 5.0, 1e-3);
        EXPECT_EQ(polygon.strokes[i], (std::pair{Rgba{20, 115, 230, 255}, 1.0f}));
    }
    Strokes polyline;
    // The same three points as the polygon, but without a pointer: the two path lines are left,
    // with neither band nor circle.
    draw_preview({0, tool(CommentTool::Polyline), {{10, 90}, {60, 90}, {60, 40}}}, context, polyline, {255, 0, 0, 255}, 1.0);
    EXPECT_EQ(polyline.ends.size(), 2u) << "a polyline does not close";
    // The eraser's trail: dark, see-through and 12 points wide whatever the zoom and the style.
    Strokes eraser;
    // The colour and the width passed in are the style's, and they must have no effect: three
    // points give two strokes, both in the eraser's own grey.
    draw_preview({0, tool(CommentTool::Eraser), {{10, 10}, {20, 12}, {30, 15}}}, context, eraser, {0, 100, 220, 255}, 2.0);
    ASSERT_EQ(eraser.strokes.size(), 2u);
    for (const auto& stroke : eraser.strokes) EXPECT_EQ(stroke, (std::pair{Rgba{45, 45, 45, 89}, 12.0f}));
}

// ---- actions ----

TEST(CanvasActions, ResetCoversNamesAndTheirChildren) {
    // "addressbook" starts with "address" too, so comparing plain prefixes would reset it by
    // mistake; a child has to follow the name with a dot.
    const std::vector<std::string> all{"address", "address.street", "address.city", "addressbook", "name"};
    const std::vector<std::string> listed{"address"};
    EXPECT_EQ(reset_form_fields(all, listed, false),
              (std::vector<std::string>{"address", "address.street", "address.city"}));
    // The flag turns the list round: the named fields and their children are kept, and the others
    // are reset.
    EXPECT_EQ(reset_form_fields(all, listed, true), (std::vector<std::string>{"addressbook", "name"}));
    // An empty list without the flag gives no result at all, as opposed to an empty list of names.
    EXPECT_FALSE(reset_form_fields(all, {}, false));
}

TEST(CanvasActions, SnapshotPixels) {
    // The input is two corners in points and the result is an origin and a size in pixels, so at
    // scale 2 the area of 100 by 50 becomes 200 by 100.
    EXPECT_EQ(zoom_snap::snapshot_pixels({0, 0, 100, 50}, 2), (std::array<std::uint32_t, 4>{0, 0, 200, 100}));
    // An empty area off the page still gives usable numbers: x -6 is raised to 0, 20.4 is cut to
    // 20, and both sizes are at least 1.
    EXPECT_EQ(zoom_snap::snapshot_pixels({-3, 10.2, -3, 10.2}, 2), (std::array<std::uint32_t, 4>{0, 20, 1, 1}));
    // Eight times 1e12 doesn't fit in 32 bits. The width stops at the largest value instead of
    // wrapping to a small one that would pass a size check.
    EXPECT_EQ(zoom_snap::snapshot_pixels({0, 0, 1e12, 1}, 8)[2], 4294967295u);
}

class CanvasActionsApp : public AppInFolder {
protected:
    // Opens a document of three pages, so the valid page indices in these tests are 0 to 2. It
    // uses EXPECT because a gtest ASSERT returns without a value and can't stand in a function
    // that returns one.
    DocView& open() {
        EXPECT_TRUE(app.open_bytes("a.pdf", testing::shared(testing_support::pdf_of(3))));
        return app.tabs.at(*app.active_tab);
    }
    std::optional<std::string> notice() const { return app.notice.text; }
};

TEST_F(CanvasActionsApp, SnapshotSizesAndLimits) {
    DocView& tab = open();
    app.context = nullptr;  // 2 pixels per point, no clipboard
    app.mode = Mode{Mode::Kind::Snapshot, 0, 0};
    tab.zoom = 1;
    // This area is just 1.5 points wide, and such a slip of the pointer is dropped without a word.
    finish_marquee(app, 0, MarqueeResult{{}, 0, {10, 10, 11.5, 50}});
    EXPECT_FALSE(notice());
    // A snapshot reads the last rectangle of the result, in points: 100 by 50 at 2 pixels per
    // point is 200 by 100, or 80,000 bytes at four per pixel.
    finish_marquee(app, 0, MarqueeResult{{}, 0, {10, 10, 110, 60}});
    EXPECT_EQ(notice(), "The selected area has been copied (200 × 100 pixels)");
    ASSERT_TRUE(app.files.last_snapshot);
    EXPECT_EQ(app.files.last_snapshot->width, 200u);
    EXPECT_EQ(app.files.last_snapshot->rgba.size(), 200u * 100 * 4);
    tab.zoom = 64;  // scale 8 at most
    // Zoom 64 at 2 pixels per point would be a scale of 128; held to 8, the area of 10 points
    // comes out at 80 pixels.
    EXPECT_EQ(zoom_snap::take_snapshot(app, 0, 0, {0, 0, 10, 10}), (std::pair<std::uint32_t, std::uint32_t>{80, 80}));
    // At scale 8 this is 8008 by 8000 pixels, 64,064,000 in all, which is refused before a copy is
    // made.
    finish_marquee(app, 0, MarqueeResult{{}, 0, {0, 0, 1001, 1000}});
    EXPECT_EQ(notice(), "Couldn't take the snapshot: the area is too large at this zoom");
}

TEST_F(CanvasActionsApp, SnapshotGoesToTheClipboard) {
    DocView& tab = open();
    tab.zoom = 1;
    app.mode = Mode{Mode::Kind::Snapshot, 0, 0};
    finish_marquee(app, 0, MarqueeResult{{}, 0, {0, 0, 100, 50}});
    // The fake desktop has no image clipboard: its own words end the notice.
    EXPECT_EQ(notice(), "Couldn't take the snapshot: this desktop has no image clipboard");
}

TEST_F(CanvasActionsApp, MarqueeZoom) {
    DocView& tab = open();
    app.mode = Mode{Mode::Kind::MarqueeZoom, 0, 0};
    tab.zoom = 2;
    // Zooming reads the first rectangle, the one on the screen, and so the displayed one can stay
    // empty. This drag takes the zoom from 2 to 3, a factor of 1.5.
    finish_marquee(app, 0, MarqueeResult{{100, 100, 104, 400}, 0, {}});
    EXPECT_FLOAT_EQ(tab.zoom, 3);
    tab.zoom = 50;
    // The same factor from 50 would give 75, so the zoom stops at its upper limit of 64.
    finish_marquee(app, 0, MarqueeResult{{100, 100, 104, 400}, 0, {}});
    EXPECT_FLOAT_EQ(tab.zoom, 64);
}

TEST_F(CanvasActionsApp, ButtonActions) {
    DocView& tab = open();
    // The button's name opens the notice, so the user can tell which button asked for something
    // that can't be done.
    run_button_action(app, tab, {"go", {ButtonAction::Kind::Named, {}, false, "Fly", {}, 0}});
    EXPECT_EQ(notice(), "go: the Fly action isn't supported yet");
    run_button_action(app, tab, {"send", {ButtonAction::Kind::SubmitForm, {}, false, "https://example.invalid/x", {}, 0}});
    EXPECT_EQ(notice(), "send submits the form to https://example.invalid/x; Quirewell doesn't send form data. Save "
                        "the document to keep your entries.");
    // Submitting ends in a notice alone: the address is shown but not handed to the desktop.
    EXPECT_TRUE(context.launched.empty());
    // Pages count from 0, so the last of three is 2. The jump to page 99 that follows must leave
    // the view there instead of moving it to the nearest page.
    run_button_action(app, tab, {"last", {ButtonAction::Kind::Named, {}, false, "LastPage", {}, 0}});
    EXPECT_EQ(tab.current_page, 2u);
    run_button_action(app, tab, {"far", {ButtonAction::Kind::GoTo, {}, false, {}, {}, 99}});
    EXPECT_EQ(tab.current_page, 2u);
    run_button_action(app, tab, {"msg", {ButtonAction::Kind::Message, {}, false, "Hello", {}, 0}});
    EXPECT_EQ(notice(), "Hello");
    run_button_action(app, tab, {"p", {ButtonAction::Kind::Named, {}, false, "Print", {}, 0}});
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::Print});
}

TEST_F(CanvasActionsApp, ImportIconAsksForAnImageAndSetsTheButtonsIcon) {
    DocView& tab = open();
    ASSERT_TRUE(app.apply_edit(engine::AddField{0, {100, 100, 200, 150}, {forms::NewField::Button{""}}, "Logo"}));
    // The count is taken after the field was added, so the cancelled import has to leave the undo
    // list at exactly this length.
    const std::size_t steps = testing_support::active(app).edit_state()->undo.size();
    const PendingButtonAction import{"Logo", {ButtonAction::Kind::ImportIcon, {}, false, {}, {}, 0}};
    // No answer is prepared for the file dialog, which counts as cancelling; setting context.pick
    // further down is what makes the second run succeed.
    run_button_action(app, tab, import);  // cancelled
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].title, "Select Icon");
    EXPECT_EQ(testing_support::active(app).edit_state()->undo.size(), steps);

    // Four by three pixels with three bytes each, 36 bytes of one grey.
    const std::vector<std::uint8_t> rgb(4 * 3 * 3, 200);
    const auto png = create::extract::encode_png(4, 3, rgb, std::nullopt);
    ASSERT_TRUE(png);
    context.pick = file("icon.png", std::string(png->begin(), png->end()));
    run_button_action(app, tab, import);
    EXPECT_EQ(testing_support::active(app).edit_state()->undo.back().label, "Set the image of Logo");
    EXPECT_FALSE(notice());
}

TEST_F(CanvasActionsApp, PressedButtonsAndSignatureFieldsReachTheirActions) {
    using F = forms::ButtonAction;
    // The form's variant is flattened into one struct whose text field holds the action's name,
    // the address or the message, depending on the kind. Unused fields must keep their defaults,
    // because the comparison covers the whole struct.
    const struct {
        F from;
        ButtonAction to;
    } cases[] = {
        {F{F::Named{"NextPage"}}, {ButtonAction::Kind::Named, {}, false, "NextPage", {}, 0}},
        {F{F::Uri{"https://example.invalid"}}, {ButtonAction::Kind::Uri, {}, false, "https://example.invalid", {}, 0}},
        {F{F::GoTo{4}}, {ButtonAction::Kind::GoTo, {}, false, {}, {}, 4}},
        {F{F::Alert{"Hi"}}, {ButtonAction::Kind::Message, {}, false, "Hi", {}, 0}},
        {F{F::Submit{"https://example.invalid/s"}}, {ButtonAction::Kind::SubmitForm, {}, false, "https://example.invalid/s", {}, 0}},
        {F{F::ResetForm{{"address"}, true}}, {ButtonAction::Kind::ResetForm, {"address"}, true, {}, {}, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(button_action(c.from), c.to);

    DocView& tab = open();
    // The pending name is a request for a single run: it is cleared even when no field matches, or
    // it would be looked up again on later frames.
    tab.pending_button = "Nowhere";  // no such field: nothing happens
    run_canvas_actions(app, 0);
    EXPECT_FALSE(app.tabs[0].pending_button);
    EXPECT_FALSE(notice());
    // Signature fields go through run_canvas_requests and not run_canvas_actions, so the test
    // calls the other function here.
    app.tabs[0].pending_signature_field = "Sig";  // not signed: the Sign dialog opens
    run_canvas_requests(app, 0);
    EXPECT_FALSE(app.tabs[0].pending_signature_field);
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::Sign});
    ASSERT_TRUE(sign_ui::sign_dialog(app));  // naming the field, invisible, approving
    EXPECT_EQ(sign_ui::sign_dialog(app)->field_name, "Sig");
    EXPECT_EQ(sign_ui::sign_dialog(app)->target, SignTarget{InvisibleSignature{}});
    EXPECT_FALSE(sign_ui::sign_dialog(app)->certify);
}

TEST_F(CanvasActionsApp, LinkAddressesOpenOnlyAsWebAddresses) {
    DocView& tab = open();
    using Target = render::LinkTarget;
    // Following a link takes two steps: the page tools leave the target in the tab, and
    // finish_page_tools acts on it and clears it.
    const auto follow = [&](Target target) {
        tab.tool_requests.follow = std::move(target);
        finish_page_tools(app, tab);
    };
    follow({Target::Kind::Uri, 0, "https://example.invalid/", {}});
    EXPECT_EQ(context.launched, (std::vector<std::string>{"https://example.invalid/"}));
    // Neither address may reach the desktop. The notice quotes it, and the count of launches
    // checked further down is still 1, from the first link.
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd"}) {
        app.notice = {};
        follow({Target::Kind::Uri, 0, address, {}});
        ASSERT_TRUE(notice()) << address;
        EXPECT_NE(notice()->find(address), std::string::npos);
    }
    // Other actions run nothing and open nothing: a notice says so.
    for (const auto& [action, named] : {std::pair{"JavaScript", ""}, {"Launch", ""}, {"Named", "NextPage"}}) {
        // Clearing the notice first keeps one left by the previous round from satisfying the
        // check. The new one names the kind of action, so the last case says "Named" and not
        // "NextPage".
        app.notice = {};
        follow({Target::Kind::Action, 0, action, named});
        EXPECT_EQ(notice(), fmt::format("{} actions run in the JavaScript engine (M6)", action));
    }
    EXPECT_EQ(context.launched.size(), 1u);
    EXPECT_EQ(tab.current_page, 0u);
    follow({Target::Kind::Page, 1, {}, {}});
    EXPECT_EQ(tab.current_page, 1u);
    // The document has pages 0 to 2, so index 3 is one too far and the view remains on page 1.
    follow({Target::Kind::Page, 3, {}, {}});  // past the last page: stays
    EXPECT_EQ(tab.current_page, 1u);
    EXPECT_FALSE(tab.tool_requests.follow);
}

TEST_F(CanvasActionsApp, AttachAndDefaultLook) {
    open();
    const std::string path = file("notes.txt", "attached bytes");
    // An option returns its error as text and nothing on success, hence the comparison with
    // nullopt for the valid path.
    EXPECT_EQ(app.apply_option("preset-file", ""), "`preset-file`: no path given");
    EXPECT_EQ(app.apply_option("preset-file", path), std::nullopt);
    // The preset path takes the place of the file dialog and is used up by this call, so the next
    // attachment has to ask.
    attach_file_comment(app, 0, {72, 700}, app.comments.comment_styles);
    EXPECT_FALSE(app.files.preset_file);  // one request only
    EXPECT_TRUE(context.asked.empty());
    const auto& all = testing_support::active(app).report().annotations;
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].subtype, "FileAttachment");
    // Cancelled: nothing.
    attach_file_comment(app, 0, {72, 700}, app.comments.comment_styles);
    EXPECT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].title, "Attach a file");
    EXPECT_EQ(testing_support::active(app).report().annotations.size(), 1u);

    annot::NewComment highlight;
    highlight.kind = annot::CommentKind{annot::TextMarkup{annot::MarkupStyle::Highlight, {{72, 720, 144, 720, 72, 700, 144, 700}}}};
    highlight.color = {0.2, 0.4, 0.6};
    highlight.opacity = 0.5;
    ASSERT_TRUE(app.apply_edit(engine::AddComment{highlight}));
    // The attachment is comment 0 on this page, so the highlight just added is comment 1. Its look
    // is copied into the style for its tool, which the end of the test reads back.
    comments_panel::comment_appearance(app, 0, 1);
    EXPECT_EQ(notice(), "New highlight comments will look like this one");
    comments::edit_comment(app, 0, 1);
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::CommentProps});
    ASSERT_TRUE(comments::comment_props(app));
    EXPECT_EQ(comments::comment_props(app)->index, 1u);
    EXPECT_EQ(comments::comment_props(app)->edited.subtype, "Highlight");
    // The dialog opened above has to go first; otherwise the check after the missing index 9 would
    // find it and fail.
    app.dialog.reset();
    comments::edit_comment(app, 0, 9);  // no such comment: nothing
    EXPECT_FALSE(app.dialog);
    const auto style = std::ranges::find(app.comments.comment_styles, CommentTool::Highlight, &CommentToolStyle::tool);
    ASSERT_NE(style, app.comments.comment_styles.end());
    // The comparison allows a small difference because the values pass through number types of
    // different precision.
    EXPECT_NEAR(style->colour.b, 0.6, 1e-3);
    EXPECT_NEAR(style->opacity, 0.5, 1e-3);
}

TEST(CanvasActions, ClipboardProgramFailures) {
    const std::vector<std::uint8_t> png{1, 2, 3};
    // The program can't be started, so the error names it. The test compares just the beginning,
    // because the rest of the message may vary.
    const auto missing = serve_png_clipboard(png, "qw-no-such-program");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->rfind("couldn't start qw-no-such-program", 0), 0u) << *missing;
    // This program does start, but it exits with status 1 without taking anything, which leads to
    // the other error.
    const auto refused = serve_png_clipboard(png, "false");
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "false couldn't take the image (exit status 1)");
}

}  // namespace
}  // namespace qw::ui::canvas

namespace qw::ui::canvas {
namespace {

TEST(CanvasActions, MarqueeDragAndClick) {
    // The page's top left is at (100, 100) with a scale of 1, so a displayed position is the
    // screen position less 100 in both directions.
    const PageScreenGeometry g{100, 100, 300, 200, 200, 100, 0};
    DocView tab;
    Recorder painter;
    PageInput in;
    in.press_origin = ScreenPoint{110, 120};
    // The rectangle is cut at the page's right edge, so x 350 becomes 300, while the raw pointer
    // still decides the cursor.
    in.pointer = ScreenPoint{350, 150};  // past the page edge
    in.drag_started = in.dragging = true;
    EXPECT_EQ(marquee_section(tab, 4, g, in, painter), std::nullopt);  // off the page: no crosshair
    ASSERT_TRUE(tab.tools.marquee_drag);
    ASSERT_EQ(painter.outlines.size(), 1u);
    EXPECT_EQ(painter.outlines[0].first, (ScreenRect{110, 120, 300, 150}));
    EXPECT_FALSE(tab.tools.marquee_result);
    // The result is made on the frame that reports the release and not while dragging, so whoever
    // reads it sees one finished rectangle.
    in.drag_started = in.dragging = false;
    in.drag_stopped = true;
    marquee_section(tab, 4, g, in, painter);
    EXPECT_FALSE(tab.tools.marquee_drag);
    ASSERT_TRUE(tab.tools.marquee_result);
    EXPECT_EQ(tab.tools.marquee_result->page, 4u);
    EXPECT_EQ(tab.tools.marquee_result->screen, (std::array<float, 4>{110, 120, 300, 150}));
    // The displayed rectangle keeps y running down from the page's top, unlike page space: (110,
    // 120) to (300, 150) becomes (10, 20) to (200, 50).
    EXPECT_EQ(tab.tools.marquee_result->displayed, (std::array<double, 4>{10, 20, 200, 50}));

    DocView clicked;
    PageInput click;
    click.pointer = ScreenPoint{150, 160};
    click.clicked = true;
    // A click without a drag still gives a result, with both corners at the pointer, so the code
    // that finishes the marquee has to cope with an empty area.
    EXPECT_EQ(marquee_section(clicked, 0, g, click, painter), Cursor::Crosshair);
    ASSERT_TRUE(clicked.tools.marquee_result);
    EXPECT_EQ(clicked.tools.marquee_result->screen, (std::array<float, 4>{150, 160, 150, 160}));
}

}  // namespace
}  // namespace qw::ui::canvas

namespace qw::ui::canvas {
namespace {

TEST(PageMarks, FieldHighlightsAndHover) {
    const auto row = [](std::string name, float x) {
        render::FormFieldRow r;
        r.page = 0;
        r.name = std::move(name);
        r.rect = render::Box{x, 10, x + 20, 30};
        return r;
    };
    const auto field = [](std::string name, forms::FieldKind kind, std::uint32_t flags) {
        forms::FormField f;
        f.name = std::move(name);
        f.kind = kind;
        f.flags = flags;
        return f;
    };
    const std::vector rows{row("needed", 0), row("fixed", 30), row("sign", 60), row("go", 90), row("free", 120)};
    const std::vector fields{field("needed", forms::FieldKind::Text, forms::flag::kRequired),
                             field("fixed", forms::FieldKind::Text, forms::flag::kReadOnly),
                             field("sign", forms::FieldKind::Signature, 0),
                             field("go", forms::FieldKind::PushButton, 0), field("free", forms::FieldKind::Text, 0)};
    // Rows give the place and fields give the kind and the flags; the two are matched by name, and
    // the marks keep the order of the rows.
    const std::vector marks = field_marks(rows, fields, 0);
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_TRUE(marks[0].required);
    // The outline on hover is for fields the user can fill in. A read-only field, a signature
    // field and a push button get none.
    EXPECT_EQ((std::array{marks[0].hover_outline, marks[1].hover_outline, marks[2].hover_outline,
                          marks[3].hover_outline, marks[4].hover_outline}),
              (std::array{true, false, false, false, true}));
    EXPECT_TRUE(field_marks(rows, fields, 1).empty());
    // A radio group's row names one widget: every button on the page gets its mark.
    std::vector radios{field("size", forms::FieldKind::Radio, 0)};
    for (double x : {0.0, 40.0, 80.0}) {
        forms::Widget w;
        w.page = 0;
        w.rect = {x, 10, x + 12, 22};
        radios[0].widgets.push_back(w);
    }
    // The middle button moves to another page, so two of the three remain on page 0, at x 0 and
    // 80, although the row describes just the first.
    radios[0].widgets[1].page = 1;
    const std::vector radio_marks = field_marks(std::vector{row("size", 0)}, radios, 0);
    ASSERT_EQ(radio_marks.size(), 2u);
    EXPECT_EQ(radio_marks[1].rect[0], 80);
    EXPECT_TRUE(radio_marks[0].hover_outline && radio_marks[1].hover_outline);

    std::vector pages{page_info()};
    const comments::PageComments context{{0, 0, 200, 100, 200, 100, 0}, pages, 0, {}, false};
    DocView tab;
    std::optional<HoverTooltip> tooltip;
    bool repaint = false;
    Recorder painter;
    // With highlighting on and no pointer, each of the five fields is filled and outlined, and the
    // required one has its own outline colour.
    page_marks(tab, context, {{}, marks, true, true}, std::nullopt, 0, painter, tooltip, repaint);
    ASSERT_EQ(painter.fills.size(), 5u);
    EXPECT_EQ(painter.fills[0].second, kFieldHighlightFill);
    EXPECT_EQ(painter.outlines[0].second, kRequiredFieldOutline);
    EXPECT_EQ(painter.outlines[1].second, kFieldOutline);
    // Hover: over the read-only field nothing, over the free one its outline.
    for (const auto& [x, outlines] : {std::pair{40.0f, 0u}, std::pair{130.0f, 1u}}) {
        painter = {};
        // Highlighting is off here, so what is drawn comes from hovering alone. The pointer's y of
        // 80 is 20 on the page, inside the rows' 10 to 30; x 40 falls in "fixed" and x 130 in
        // "free".
        page_marks(tab, context, {{}, marks, false, true}, ScreenPoint{x, 80}, 0, painter, tooltip, repaint);
        ASSERT_EQ(painter.outlines.size(), outlines) << x;
        if (outlines) {
            EXPECT_EQ(painter.outlines[0].second, kFieldHover);
        }
    }
}

}  // namespace
}  // namespace qw::ui::canvas
