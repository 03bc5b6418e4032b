// The placement, crop, fill-and-sign and link tools, the page menus and the organise grid.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <variant>

#include "sign/dialog_sign.hpp"
#include "app_fixture.hpp"
#include "headless.hpp"
#include "quirewell/engine/commands.hpp"
#include "quirewell/engine/comment_defaults.hpp"
#include "quirewell/engine/select.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "app/canvas_router.hpp"
#include "canvas/canvas.hpp"
#include "canvas/canvas_tools.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {
namespace {

using canvas::PageScreenGeometry;
using testing_support::AppInFolder;

// The box stays 612 by 792 whatever the rotation, while size is the page as shown, so 90 degrees
// gives 792 by 612. The stamp test relies on that difference.
render::PageInfo letter(std::uint16_t rotation = 0) {
    render::PageInfo p;
    p.label = "1";
    p.box = {0, 0, 612, 792};
    p.size = rotation % 180 ? std::array<float, 2>{792, 612} : std::array<float, 2>{612, 792};
    p.rotation = rotation;
    return p;
}

// The page drawn at zoom 1 with its top-left at the screen's origin.
PageScreenGeometry on_screen(const render::PageInfo& p) { return {0, 0, p.size[0], p.size[1], p.size[0], p.size[1], 0}; }

// The corners are copied as they come, not sorted, so a caller that needs the top or bottom must
// compare both y values.
std::array<double, 4> rect_of(const annot::RectCorners& r) { return {r.a.x, r.a.y, r.b.x, r.b.y}; }

// Needs a comment that holds a stamp, as the pointer is not checked. The result refers into `c`,
// so a temporary has to be used up within the same expression, as the one-line checks below do.
const annot::Stamp& stamp_of(const engine::AddComment& c) { return *c.comment.kind.get<annot::Stamp>(); }

TEST(CanvasStamps, SizesCaptionsAndEdges) {
    const std::vector<render::PageInfo> pages{letter()};
    const auto g = on_screen(pages[0]);
    // A label stamp is as wide as its text in Helvetica at 16 points, stretched by 1.12, plus 24.
    // SIGN HERE gets 14 more.
    const double label = fonts::helvetica_width("NOT FOR PUBLIC RELEASE", 16) * 1.12 + 24;
    const double sign_here = fonts::helvetica_width("SIGN HERE", 16) * 1.12 + 24 + 14;
    struct Case {
        std::uint8_t stamp;
        double width, height;
        bool by_line;
    } cases[] = {
        {annot::StampKind::Void, 80, 30, false},
        {annot::StampKind::NotForPublicRelease, label, 30, false},
        {annot::StampKind::SignHere, sign_here, 30, false},
        {annot::StampKind::DynApproved, annot::stamp_size(annot::StampKind::DynApproved)[0], 42, true},
    };
    for (const Case& c : cases) {
        // The click is a screen point and becomes the stamp's centre: (300, 400) turns into (300,
        // 392), because PDF counts y from the bottom. The by-line is handed over in each case but
        // must be stored for the dynamic stamp alone, the one that is 42 high instead of 30.
        const auto edit = canvas::stamp_comment(g, pages, 0, {300, 400}, c.stamp, "Ann", "By Ann at noon");
        const auto r = rect_of(stamp_of(edit).rect);
        EXPECT_NEAR(r[2] - r[0], c.width, 1e-6) << int(c.stamp);
        EXPECT_NEAR(r[3] - r[1], c.height, 1e-6) << int(c.stamp);
        EXPECT_NEAR((r[0] + r[2]) / 2, 300, 1e-6);
        EXPECT_NEAR((r[1] + r[3]) / 2, 792 - 400, 1e-6);
        EXPECT_EQ(stamp_of(edit).by_line.has_value(), c.by_line);
        EXPECT_EQ(edit.comment.author, "Ann");
        EXPECT_EQ(edit.comment.width, 2.0);
        EXPECT_EQ(edit.comment.opacity, 1.0);
    }
    EXPECT_EQ(*stamp_of(canvas::stamp_comment(g, pages, 0, {1, 1}, 17, "Ann", "By Ann")).by_line, "By Ann");
    EXPECT_EQ(canvas::stamp_comment(g, pages, 0, {1, 1}, 2, "A", "").comment.color, (annot::Rgb{0.8, 0.1, 0.1}));
    // Near the edge the stamp runs past the page.
    EXPECT_LT(rect_of(stamp_of(canvas::stamp_comment(g, pages, 0, {2, 2}, 0, "A", "")).rect)[0], 0);
    // On a page turned 90 by its own rotation the level stamp is taller than wide in the page box.
    const std::vector<render::PageInfo> turned{letter(90)};
    // The screen geometry has no turn of its own here; the 90 degrees belong to the page. A stamp
    // that looks level to the reader therefore has its sides swapped in the unrotated box.
    const auto r = rect_of(stamp_of(canvas::stamp_comment(on_screen(turned[0]), turned, 0, {300, 300}, 0, "A", "")).rect);
    EXPECT_GT(r[3] - r[1], r[2] - r[0]);
}

TEST(CanvasRectangles, SignatureAndCropMinimumsAndClamping) {
    const std::vector<render::PageInfo> pages{letter()};
    const auto g = on_screen(pages[0]);
    // From 10 to 17.9 is 7.9 points and fails in either direction, while 10 to 18 is 8 and passes.
    // The result is in PDF space with the lower y first: 792 - 18 = 774 and 792 - 10 = 782.
    EXPECT_FALSE(canvas::signature_area(g, pages, 0, {10, 10, 17.9f, 30}));
    EXPECT_FALSE(canvas::signature_area(g, pages, 0, {10, 10, 30, 17.9f}));
    const auto field = canvas::signature_area(g, pages, 0, {10, 10, 18, 18});
    ASSERT_TRUE(field);
    EXPECT_EQ(field->rect, (std::array<double, 4>{10, 774, 18, 782}));

    // The crop accepts less than the signature field: 3.9 points fail and 4 pass. One short side
    // is enough to refuse the drag, however long the other is.
    EXPECT_FALSE(canvas::crop_edit(g, pages, 0, {10, 10, 13.9f, 100}));
    EXPECT_FALSE(canvas::crop_edit(g, pages, 0, {10, 10, 100, 13.9f}));
    const auto crop = canvas::crop_edit(g, pages, 0, {10, 10, 14, 14});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->box, organize::BoxKind::CropBox);
    EXPECT_EQ(crop->pages, engine::PageList{0});
    EXPECT_EQ(crop->area.kind, organize::BoxChange::Kind::Rectangle);
    // Other texts are built on this label: the frame tests below expect "Undid Crop page" in the
    // notice and "Undo Crop page" as the command's label.
    EXPECT_EQ(engine::EditOp{*crop}.label(), "Crop page");
    // Past the edge it stops at the edge; either direction gives the same rectangle.
    const ScreenRect a = canvas::clamped_drag(g, {500, 700}, {900, 1000});
    EXPECT_EQ(a, (ScreenRect{500, 700, 612, 792}));
    EXPECT_EQ(canvas::clamped_drag(g, {612, 792}, {500, 700}), a);
}

std::optional<engine::AddComment> fill_click(const engine::Session& s, canvas::fill_sign::Tool tool,
                                             const std::optional<SignatureKind>& signature = std::nullopt) {
    // The one signature goes into both signature arguments, so the Signature and the Initials tool
    // each find it. The point is already in PDF space. Parts of the result other than the edit are
    // dropped, so tests of text entry or set-up call click themselves.
    return canvas::fill_sign::click(s, tool, 0, {100, 200}, signature, signature, "Ann").edit;
}

TEST(FillSign, MarksDatesAndSignatures) {
    using canvas::fill_sign::Tool;
    engine::Session session;
    // The date tool takes its day from the session's clock, so a fixed one makes the text below
    // predictable: month first, without leading zeros.
    session.hooks.clock = [] { return std::int64_t{1741348800}; };  // 7 March 2025, noon UTC
    const auto check = fill_click(session, Tool::Check);
    ASSERT_TRUE(check);
    // A check fills a 12-point square round the click, 100 and 200 plus or minus 6. The line mark
    // is 36 wide and 4 high round the same point.
    EXPECT_EQ(rect_of(check->comment.kind.get<annot::FillSignMark>()->rect), (std::array<double, 4>{94, 194, 106, 206}));
    EXPECT_EQ(rect_of(fill_click(session, Tool::Line)->comment.kind.get<annot::FillSignMark>()->rect),
              (std::array<double, 4>{82, 198, 118, 202}));
    // The same look the engine gives the server's Fill & Sign tool.
    const auto server = engine::fill_sign_comment(session, engine::FillSignItem::Check, 100, 200, {}, "Ann");
    EXPECT_EQ(check->comment.color, server->color);
    EXPECT_EQ(check->comment.width, server->width);
    EXPECT_EQ(check->comment.width, 1.5);

    const auto date = fill_click(session, Tool::Date);
    EXPECT_EQ(date->comment.contents, "3/7/2025");
    // rect_of keeps the corner order, so the top has to be taken as the larger of the two y
    // values.
    const auto box = rect_of(date->comment.kind.get<annot::Typewriter>()->rect);
    EXPECT_DOUBLE_EQ(std::max(box[1], box[3]), 206);  // anchored 6 points above the click

    // There is nothing to add until text has been typed, so this tool returns an entry to fill in
    // instead of an edit. It names page 2 and starts 6 points above the click, as the date does.
    const auto text = canvas::fill_sign::click(session, Tool::Text, 2, {100, 200}, {}, {}, "Ann");
    EXPECT_FALSE(text.edit);
    EXPECT_EQ(text.text_entry, (canvas::FillTextEntry{"", 2, {100, 206}, true}));

    // A drawn signature on one line is 7.5 points high, centred on the click.
    const SignatureKind line = Drawn{{{{0, 0.5f}, {1, 0.5f}}, {}}};
    const auto ink = fill_click(session, Tool::Signature, line);
    const auto& strokes = ink->comment.kind.get<annot::DrawnSignature>()->strokes;
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_DOUBLE_EQ(strokes[0][0].y, 200 - 3.75);
    EXPECT_DOUBLE_EQ(strokes[0][1].x, 250);
    // The single stroke here is empty, so nothing would be drawn and no edit is made.
    EXPECT_FALSE(canvas::fill_sign::ink_signature_op(0, {1, 1}, std::vector<std::vector<std::array<float, 2>>>{{}}, "A"));

    // Typed initials at 24 points, a typed signature at 32.
    const SignatureKind typed = Typed{"Ann Lee"};
    for (const auto& [tool, size] : {std::pair{Tool::Initials, 24.0}, std::pair{Tool::Signature, 32.0}}) {
        // The expected rectangle comes from the engine's own layout for the same point, text and
        // size. A changed glyph shape therefore does not break the check, but a wrong size does.
        // Initials are laid out from the text as given; "Ann Lee" is not shortened.
        const auto made = fill_click(session, tool, typed);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->comment.kind.get<annot::TypedSignature>()->rect,
                  (annot::RectCorners{{engine::typed_signature_strokes(100, 200, "Ann Lee", size)->rect[0],
                                       engine::typed_signature_strokes(100, 200, "Ann Lee", size)->rect[1]},
                                      {engine::typed_signature_strokes(100, 200, "Ann Lee", size)->rect[2],
                                       engine::typed_signature_strokes(100, 200, "Ann Lee", size)->rect[3]}}));
    }
    // Without a signature every click asks for the set-up and adds nothing.
    for (int i = 0; i < 2; ++i) {
        const auto out = canvas::fill_sign::click(session, Tool::Signature, 0, {1, 1}, {}, {}, "A");
        EXPECT_TRUE(out.signature_setup);
        EXPECT_FALSE(out.edit);
    }
}

TEST(CanvasLinks, ClicksTooltipsAndDrags) {
    // One state runs through the whole table, so the order of the steps matters: a click is judged
    // against the one before it.
    LinkState s;
    const LinkRef one{0, 0}, two{0, 1};
    struct Step {
        std::optional<LinkRef> link;
        double at;
        bool opens;
    } steps[] = {
        {one, 10.0, false}, {one, 10.4, true},   // 0.4 s apart: properties
        {one, 20.0, false}, {one, 20.6, false},  // 0.6 s apart: selected only
        {one, 30.0, false}, {two, 30.2, false},  // another link: selects it
        {std::nullopt, 30.3, false},
    };
    // Time alone is not enough to open a link. 30.2 is just 0.2 s after 30.0 but on another link,
    // so it selects that one. The last step hits no link and clears the selection.
    for (const Step& step : steps) EXPECT_EQ(canvas::link_click(s, step.link, false, step.at), step.opens) << step.at;
    EXPECT_FALSE(s.selected);
    // With the third argument true a single call opens the properties. The last click on this link
    // was at 30.2, almost ten seconds earlier, so the timing rule cannot be the reason.
    EXPECT_TRUE(canvas::link_click(s, two, true, 40));
    EXPECT_EQ(s.open_properties, two);

    std::vector<render::PageInfo> ten(10, letter());
    // The tooltip shows the page's label, not its number, so index 3 reads "iv". Index 12 is
    // outside the ten pages and gives a question mark instead of a failed lookup.
    ten[3].label = "iv";
    EXPECT_EQ(canvas::link_tooltip({render::LinkTarget::Kind::Page, 12, {}}, ten), "Go to page ?");
    EXPECT_EQ(canvas::link_tooltip({render::LinkTarget::Kind::Page, 3, {}}, ten), "Go to page iv");
    EXPECT_EQ(canvas::link_tooltip({render::LinkTarget::Kind::Uri, 0, "https://a.invalid"}, ten), "https://a.invalid");
    EXPECT_EQ(canvas::link_tooltip({render::LinkTarget::Kind::Action, 0, "Print"}, ten), "Print action");

    const auto g = on_screen(ten[0]);
    // A link area needs 4 points a side: 10 to 13.9 fails despite its height of 40. The next drag
    // runs up and to the left and is sorted, so y 14 and 10 become 778 and 782.
    EXPECT_FALSE(canvas::new_link_area(g, ten, 0, {10, 10}, {13.9f, 50}));
    const auto link = canvas::new_link_area(g, ten, 0, {14, 14}, {10, 10});
    ASSERT_TRUE(link);
    auto near = [](const std::array<double, 4>& got, const std::array<double, 4>& want) {
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    };
    near(link->rect, {10, 778, 14, 782});
    // Past the page edge the rectangle is clamped before conversion.
    near(canvas::new_link_area(g, ten, 0, {600, 780}, {700, 900})->rect, {600, 0, 612, 12});
}

// Two ways of pointing at a comment meet here: a reply names its parent through in_reply_to, while
// the selection uses the index. A comment without a name can be selected but not answered.
render::AnnotationInfo comment(std::uint64_t index, std::optional<std::string> name,
                               std::optional<std::string> reply_to = {}, std::optional<std::string> state = {}) {
    render::AnnotationInfo c;
    c.subtype = "Text";
    c.index = index;
    c.name = std::move(name);
    c.in_reply_to = std::move(reply_to);
    c.state = std::move(state);
    return c;
}

TEST(PageMenu, EntrySetsCheckmarksAndFieldDeletion) {
    const std::vector<render::AnnotationInfo> replies{comment(0, "a"), comment(1, "r1", "a", "Marked"),
                                                      comment(2, "r2", "a", "Unmarked"), comment(3, "r3", "a")};
    // True means that the menu entry would set the checkmark. The last Marked or Unmarked among
    // the replies decides, and r3, which has no state, changes nothing.
    EXPECT_TRUE(canvas::checkmark_marks(replies[0], replies));  // "Marked" then "Unmarked": mark
    const std::vector<render::AnnotationInfo> marked{comment(0, "a"), comment(1, "r1", "a", "Marked"),
                                                     comment(2, "r2", "a", "Accepted")};
    // "Accepted" is a state of another kind and leaves the earlier "Marked" in force, so the entry
    // would now take the mark away.
    EXPECT_FALSE(canvas::checkmark_marks(marked[0], marked));
    // Without a name no reply can belong to this comment, so it counts as unmarked even though the
    // list holds a "Marked" for another one.
    EXPECT_TRUE(canvas::checkmark_marks(comment(0, std::nullopt), marked));

    DocView tab;
    EXPECT_EQ(canvas::menu_set(tab, true, replies), canvas::MenuSet::Page);
    // Index 1 answers "a", and a selected reply does not bring up the comment entries, so the page
    // set remains.
    tab.selected_comment = CommentRef{0, 1};  // a reply
    EXPECT_EQ(canvas::menu_set(tab, false, replies), canvas::MenuSet::Page);
    tab.selected_comment = CommentRef{0, 0};
    EXPECT_EQ(canvas::menu_set(tab, false, replies), canvas::MenuSet::Comment);
    tab.selected_field = FieldRef{"name", 0};
    // A selected field wins over the selected comment while the second argument is true. With
    // false the field is ignored, although it is still selected.
    EXPECT_EQ(canvas::menu_set(tab, true, replies), canvas::MenuSet::Fields);
    EXPECT_EQ(canvas::menu_set(tab, false, replies), canvas::MenuSet::Comment);

    tab.selected_fields = {{"name", 1}, {"city", 0}, {"name", 0}, {"city", 2}};
    // Four references share two names and deletion goes by name, so the batch holds two edits. The
    // call also takes the selection with it, both the single field and the list, which is why it
    // finds nothing when repeated below.
    const auto batch = tab.take_selected_names();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->label(), "Delete 2 fields");
    EXPECT_EQ(std::get<engine::Batch>(batch->value).edits.size(), 2u);
    EXPECT_FALSE(tab.selected_field);
    EXPECT_TRUE(tab.selected_fields.empty());
    tab.selected_field = FieldRef{"only", 0};
    // A single name gives a plain DeleteField with no batch around it, so callers must handle both
    // forms.
    EXPECT_TRUE(std::holds_alternative<engine::DeleteField>(tab.take_selected_names()->value));
    EXPECT_FALSE(tab.take_selected_names());
    tab.selected_fields = {{"a", 0}};  // no selected field: nothing, and the selection is kept
    EXPECT_FALSE(tab.take_selected_names());
    EXPECT_EQ(tab.selected_fields, (std::vector<FieldRef>{{"a", 0}}));
}

TEST(ImagePopup, EditsAndNames) {
    // Rotation is stored as clockwise quarter turns, so one turn the other way is 3.
    const auto ccw = canvas::image_edit(2, 1, canvas::ImageEntry::RotateCounterclockwise);
    EXPECT_EQ(std::get<engine::ImageAction::Rotate>(ccw.action.value).quarter_turns, 3);
    EXPECT_EQ(std::get<engine::ImageAction::Rotate>(canvas::image_edit(0, 0, canvas::ImageEntry::RotateClockwise).action.value)
                  .quarter_turns,
              1);
    EXPECT_FALSE(
        std::get<engine::ImageAction::Flip>(canvas::image_edit(0, 0, canvas::ImageEntry::FlipVertical).action.value).horizontal);
    // Page and image are zero-based in the call and one-based in the name: 2 and 1 become 3 and
    // #2.
    EXPECT_EQ(canvas::saved_image_name(2, 1, "jpg"), "Image page 3 #2.jpg");
}

TEST_F(AppInFolder, ImageReplacementReadsThePresetOnceAndReportsUnreadableFiles) {
    ASSERT_TRUE(app.open_bytes("one.pdf", std::nullopt, testing::shared(testing_support::pdf_of(1))));
    const std::uint64_t before = app.session.find(app.tabs[0].doc)->change_counter();
    const std::string missing = (dir_ / "gone.png").string();
    // A preset path takes the place of the file dialog. It is cleared even when the read fails, so
    // the next call starts afresh instead of failing on the same path again.
    app.files.preset_image_path = missing;
    canvas::replace_image(app, 0, 0);
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't read " + missing + ": ")) << *app.notice.text;
    EXPECT_FALSE(app.files.preset_image_path);
    EXPECT_TRUE(context.asked.empty());
    // Another ending is not used, and is gone too.
    app.notice = {};
    // A .gif ending is turned down in silence: no notice, and no dialog either, as the count of
    // one request further down shows.
    app.files.preset_image_path = (dir_ / "x.gif").string();
    canvas::replace_image(app, 0, 0);
    EXPECT_FALSE(app.files.preset_image_path);
    EXPECT_FALSE(app.notice.text);
    // Without a preset the dialog asks; cancelling changes nothing.
    canvas::replace_image(app, 0, 0);
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].title, "Replace image");
    EXPECT_EQ(context.asked[0].filter_name, "Images");
    EXPECT_FALSE(app.notice.text);
    // None of the three calls may touch the document, and an equal change counter covers edits
    // that would leave no notice.
    EXPECT_EQ(app.session.find(app.tabs[0].doc)->change_counter(), before);
}

TEST(OrganiseGrid, LayoutThumbnailsAndDrops) {
    // Cells are 190 wide: 1000 holds five, the 50 left over make two margins of 25, and twelve
    // pages need three rows. A window that is too narrow still gets one column, with a margin of
    // (100 - 190) / 2 = -45.
    EXPECT_EQ(canvas::grid_layout(1000, 12), (canvas::GridLayout{5, 3, 25}));
    EXPECT_EQ(canvas::grid_layout(100, 3).columns, 1u);
    EXPECT_FLOAT_EQ(canvas::grid_layout(100, 3).margin, -45);
    // Thumbnails are 146 wide. A letter page gets the height 146 * 792 / 612 = 188.9. A page of
    // 100 by 300 would need 438 and is capped at 194 with its width unchanged.
    const auto letter_size = canvas::thumbnail_size({612, 792});
    EXPECT_FLOAT_EQ(letter_size[0], 146);
    EXPECT_NEAR(letter_size[1], 188.9, 0.05);
    EXPECT_EQ(canvas::thumbnail_size({100, 300}), (std::array<float, 2>{146, 194}));

    // Pages 0 to 2 form a row with centre lines at x 95, 285 and 475; page 3 begins the next row.
    // The row is chosen by y before x is compared, so (1000, 100) gives 3 as the place behind page
    // 2, and (-50, 300) gives 3 as the place in front of page 3.
    const std::vector<canvas::ThumbnailSlot> slots{
        {0, {0, 0, 190, 250}}, {1, {190, 0, 380, 250}}, {2, {380, 0, 570, 250}}, {3, {0, 260, 190, 510}}};
    struct Case {
        canvas::ScreenPoint at;
        std::optional<std::uint64_t> k;
    } cases[] = {
        {{10, 10}, 0},     {{95, 10}, 1},    // the centre line inserts after
        {{300, 100}, 2},   {{1000, 100}, 3}, // far right of the last in the row
        {{100, 900}, 4},   {{-50, 300}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(canvas::drop_index(slots, c.at), c.k) << c.at[0] << "," << c.at[1];
    EXPECT_FALSE(canvas::drop_index({}, {0, 0}));
    const std::vector<canvas::ThumbnailSlot> inverted{{0, {10, 10, 0, 0}}, {1, {500, 500, 600, 600}}};
    EXPECT_EQ(canvas::drop_index(inverted, {0, 0}), 1u);

    // The drop position counts pages as they stand before the move, whereas `to` counts without
    // the dragged ones. Page 1 lies before position 3 and is lifted out, so 3 becomes 2.
    const auto move = canvas::drop_move(std::vector<std::uint64_t>{1, 3}, 3);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->to, 2u);
    // Dropping page 0 in front of or behind itself, or pages 3 and 4 behind 4, would leave the
    // order unchanged. No edit is made, so nothing lands in the undo history for it.
    EXPECT_FALSE(canvas::drop_move(std::vector<std::uint64_t>{0}, 0));
    EXPECT_FALSE(canvas::drop_move(std::vector<std::uint64_t>{0}, 1));
    EXPECT_FALSE(canvas::drop_move(std::vector<std::uint64_t>{3, 4}, 5));
    EXPECT_EQ(canvas::drop_move(std::vector<std::uint64_t>{0}, 3)->to, 2u);
}

TEST(OrganiseGrid, SelectionKeysAndCounts) {
    DocView tab;
    tab.page_count = 12;
    tab.current_page = 4;
    EXPECT_EQ(canvas::selection_text(tab, 12), "Page 5 of 12");
    // With nothing selected, an action applies to the current page, so the target list is not
    // empty here.
    EXPECT_EQ(canvas::target_pages(tab), (std::vector<std::uint64_t>{4}));
    canvas::click_thumbnail(tab, 7, true, false);  // no anchor: from the current page
    EXPECT_EQ(tab.selected_pages, (std::set<std::uint64_t>{4, 5, 6, 7}));
    EXPECT_FALSE(tab.selection_anchor);
    EXPECT_EQ(canvas::selection_text(tab, 12), "4 pages selected");
    canvas::click_thumbnail(tab, 9, false, true);
    // Taking page 5 out still makes it the anchor. The anchor follows the last such click and need
    // not be a selected page.
    canvas::click_thumbnail(tab, 5, false, true);
    EXPECT_EQ(tab.selected_pages, (std::set<std::uint64_t>{4, 6, 7, 9}));
    EXPECT_EQ(tab.selection_anchor, 5u);
    canvas::click_thumbnail(tab, 2, false, false);
    EXPECT_EQ(canvas::selection_text(tab, 12), "1 page selected");
    // The plain click on 2 set the anchor, and a range may run backwards from it: 2 down to 0.
    canvas::click_thumbnail(tab, 0, true, false);
    EXPECT_EQ(tab.selected_pages, (std::set<std::uint64_t>{0, 1, 2}));
    // Dragging an unselected page drags it alone.
    canvas::start_page_drag(tab, 8);
    EXPECT_EQ(tab.page_drag, (std::vector<std::uint64_t>{8}));
    EXPECT_EQ(tab.selected_pages, (std::set<std::uint64_t>{8}));

    canvas::organize_keys(tab, 12, {.select_all = true});
    EXPECT_EQ(tab.selected_pages.size(), 12u);
    // A document has to keep at least one page, so deleting all twelve leaves no pending edit.
    // After escape nothing is selected, and the same key falls back to the current page.
    canvas::organize_keys(tab, 12, {.remove = true});  // every page targeted
    EXPECT_FALSE(tab.pending_edit);
    canvas::organize_keys(tab, 12, {.escape = true});
    EXPECT_TRUE(tab.selected_pages.empty());
    canvas::organize_keys(tab, 12, {.remove = true});
    ASSERT_TRUE(tab.pending_edit);
    EXPECT_EQ(std::get<engine::DeletePages>(tab.pending_edit->value).pages, engine::PageList{tab.current_page});
    // Two keys in one frame still store a single action: copy with cut leaves 1, and copy with
    // paste leaves 6.
    canvas::organize_keys(tab, 12, {.copy = true, .cut = true});
    EXPECT_EQ(tab.page_action, 1);
    canvas::organize_keys(tab, 12, {.copy = true, .paste = true});
    EXPECT_EQ(tab.page_action, 6);
}

TEST(OrganiseHeader, ToolsAndSelectMenu) {
    std::vector<render::PageInfo> pages(8, letter());
    // The box runs downwards, with a height of -400. A blank page modelled on this one must still
    // come out as 300 by 400, so the raw box value cannot be used for it.
    pages[7].box = {0, 0, 300, -400};
    pages[7].size = {300, 400};
    const std::vector<std::uint64_t> ends{0, 5};
    // Page 0 has nowhere earlier to go, and one such page turns the tool off for the whole
    // selection. Moving later is on, since 5 is not the last of 8. The last argument is the right
    // to change pages; without it rotation is off.
    EXPECT_FALSE(canvas::organize_tool_enabled(canvas::OrganizeTool::MoveEarlier, ends, 8, true));
    EXPECT_TRUE(canvas::organize_tool_enabled(canvas::OrganizeTool::MoveLater, ends, 8, true));
    EXPECT_FALSE(canvas::organize_tool_enabled(canvas::OrganizeTool::RotateClockwise, ends, 8, false));
    EXPECT_FALSE(canvas::organize_tool_enabled(canvas::OrganizeTool::Delete, std::vector<std::uint64_t>{0, 1}, 2, true));
    EXPECT_FALSE(canvas::organize_tool_enabled(canvas::OrganizeTool::MoveLater, std::vector<std::uint64_t>{7}, 8, true));
    DocView tab;
    canvas::run_organize_tool(tab, canvas::OrganizeTool::MoveLater, ends, pages);
    const auto& later = std::get<engine::MovePages>(tab.pending_edit->value);
    EXPECT_EQ(later.pages, (engine::PageList{0, 5}));
    // The target is one place behind the first selected page, 0 + 1, and both pages are sent to
    // that one position.
    EXPECT_EQ(later.to, 1u);
    canvas::run_organize_tool(tab, canvas::OrganizeTool::InsertBlank, std::vector<std::uint64_t>{2, 7}, pages);
    const auto& blank = std::get<engine::InsertBlankPage>(tab.pending_edit->value);
    // The blank page goes behind the last selected page, 7, hence position 8 at the end of the
    // document, and takes that page's size.
    EXPECT_EQ(blank.position, 8u);
    EXPECT_EQ(blank.width, 300);
    EXPECT_EQ(blank.height, 400);
    canvas::run_organize_tool(tab, canvas::OrganizeTool::RotateCounterclockwise, ends, pages);
    EXPECT_EQ(std::get<engine::RotatePages>(tab.pending_edit->value).angle, -90);
    canvas::run_organize_tool(tab, canvas::OrganizeTool::Split, ends, pages);
    // Splitting is left on the tab as a page action and not as a pending edit, so this is the
    // field to check.
    EXPECT_EQ(tab.page_action, 4);

    tab.page_count = 8;
    tab.current_page = 6;
    // Odd goes by page number, so it means the indexes 0, 2, 4 and 6. The current page also moves
    // to the first match, here from 6 to 0.
    canvas::select_by(tab, canvas::PageChoice::Odd, pages);
    EXPECT_EQ(tab.selected_pages, (std::set<std::uint64_t>{0, 2, 4, 6}));
    EXPECT_EQ(tab.current_page, 0u);
    canvas::select_by(tab, canvas::PageChoice::Even, pages);
    EXPECT_EQ(tab.selected_pages, (std::set<std::uint64_t>{1, 3, 5, 7}));
    std::vector<render::PageInfo> squares(3, letter());
    // Equal sides count as portrait. Landscape then matches nothing, and the old selection is
    // replaced by an empty one instead of being kept.
    for (auto& p : squares) p.size = {500, 500};
    canvas::select_by(tab, canvas::PageChoice::Portrait, squares);
    EXPECT_EQ(tab.selected_pages.size(), 3u);
    canvas::select_by(tab, canvas::PageChoice::Landscape, squares);
    EXPECT_TRUE(tab.selected_pages.empty());
}

TEST_F(AppInFolder, OrganisePageActionsReportEmptyClipboardAndCutOfAll) {
    ASSERT_TRUE(app.open_bytes("two.pdf", std::nullopt, testing::shared(testing_support::pdf_of(2))));
    app.active_tab = 0;
    DocView& tab = app.tabs[0];
    // The key just leaves a request on the tab. run_pending_request carries it out, and the notice
    // is read after that, so leaving the call out would leave nothing to check.
    canvas::organize_keys(tab, 2, {.paste = true});
    app.run_pending_request();
    EXPECT_EQ(app.notice.text, "Copy or cut pages first");
    // Cutting all pages is refused with a message, and the page count below shows that nothing was
    // removed before the refusal.
    canvas::organize_keys(tab, 2, {.select_all = true, .cut = true});
    app.run_pending_request();
    EXPECT_EQ(app.notice.text, "A document needs at least one page: copy instead");
    EXPECT_EQ(testing_support::active(app).pages().size(), 2u);
}

// ---- frames ----

class ToolFrames : public ::testing::Test {
protected:
    void SetUp() override {
        // ImGui needs its context before the first frame. The registry is installed globally and
        // belongs to this object, so TearDown has to take it out again; otherwise a later test
        // could reach a destroyed one.
        context_ = headless::create_context();
        registry_.set_enabled(true);
        set_registry(&registry_);
        app.context = &fake;
    }
    void TearDown() override {
        set_registry(nullptr);
        ImGui::DestroyContext(context_);
    }
    // One frame with the pointer at `at` and the primary button down or up.
    void frame(std::array<float, 2> at = {-1, -1}, bool down = false) {
        // Input is written before NewFrame, because ImGui takes it in there. Requests from the
        // canvas run while the window is still open, but the pending document edit runs after
        // Render, so its effect on the drawing shows in the next frame.
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = {at[0], at[1]};
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        registry_.begin_frame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1000, 800});
        widgets::begin_window("Canvas", nullptr, ImGuiWindowFlags_NoDecoration);
        canvas::draw_pages(app, 0, {0, 0, 1000, 800});
        run_canvas_requests(app, 0);
        widgets::end_window();
        registry_.end_frame();
        ImGui::Render();
        app.run_pending_request();
    }
    void drag(std::array<float, 2> from, std::array<float, 2> to) {
        // One frame hovers, one presses, four move a quarter of the way each with the button held,
        // and two have it released. A jump straight from press to release would give no movement
        // while the button is down, and so no drag.
        frame(from, false);
        frame(from, true);
        for (int i = 1; i <= 4; ++i)
            frame({from[0] + (to[0] - from[0]) * i / 4, from[1] + (to[1] - from[1]) * i / 4}, true);
        frame(to, false);
        frame(to, false);
    }
    const Node* page_node(std::string_view label) { return headless::node(registry_, label); }

    ImGuiContext* context_ = nullptr;
    Registry registry_;
    // Declared before `app`, which is given a pointer to it. Members are destroyed in reverse
    // order, so the context outlives the app.
    testing_support::FakeContext fake;
    App app;
};

std::string widths_pdf(std::size_t pages) {
    // Page i is 500 + i wide, so the widths read back after an edit tell which original page now
    // stands where.
    std::vector<int> widths;
    for (std::size_t i = 0; i < pages; ++i) widths.push_back(static_cast<int>(500 + i));
    return testing_support::pdf_of_widths(widths);
}

TEST_F(ToolFrames, OrganiseDragMovesPageOneBehindPageThree) {
    ASSERT_TRUE(app.open_bytes("five.pdf", std::nullopt, testing::shared(widths_pdf(5))));
    app.active_tab = 0;
    app.tabs[0].organize = true;
    frame();
    frame();
    const Node* first = page_node("Page 1");
    const Node* third = page_node("Page 3");
    ASSERT_TRUE(first && third);
    ASSERT_TRUE(first->rect && third->rect);
    const std::array<float, 2> from{float(first->rect->x0 + 60), float(first->rect->y0 + 60)};
    // 20 short of the right edge is past the centre line of page 3, so the drop position is 3.
    // Without the dragged page that makes index 2, the place where width 500 turns up below.
    const std::array<float, 2> to{float(third->rect->x1 - 20), float(third->rect->y0 + 60)};
    drag(from, to);
    EXPECT_EQ(testing_support::widths(app), (std::vector<float>{501, 502, 500, 503, 504}));
    // The selection follows the page to its new index 2; keeping 0 would mark the page that moved
    // up.
    EXPECT_EQ(app.tabs[0].selected_pages, (std::set<std::uint64_t>{2}));
    EXPECT_FALSE(app.tabs[0].page_drag);
    // Thumbnails are asked for the rows on screen only.
    for (const render::PageJob& job : app.tabs[0].submitted_requests) EXPECT_LT(job.page_index, 5u);
}

TEST_F(ToolFrames, OrganiseThumbnailsOnlyNearTheVisibleRows) {
    ASSERT_TRUE(app.open_bytes("many.pdf", std::nullopt, testing::shared(testing::PdfBuilder::letter_pages(400).build())));
    app.active_tab = 0;
    app.tabs[0].organize = true;
    frame();
    frame();
    const auto& jobs = app.tabs[0].submitted_requests;
    ASSERT_FALSE(jobs.empty());
    // After two frames the 400 pages have led to fewer than 60 requests, so pages far from the
    // view were not asked for.
    EXPECT_LT(jobs.size(), 60u);
    for (const render::PageJob& job : jobs) EXPECT_EQ(job.request, canvas::kThumbnailKey);
    // The header counts and the close button leaves the view.
    EXPECT_TRUE(page_node("Page 1 of 400"));
    // A requested click is served while the next frame is drawn, so a frame has to run before its
    // effect can be checked.
    registry_.request_click(page_node("Close")->id);
    frame();
    EXPECT_FALSE(app.tabs[0].organize);
}

TEST_F(ToolFrames, OrganiseHeaderSelectsByKindAndDeletesWithItsButton) {
    ASSERT_TRUE(app.open_bytes("five.pdf", std::nullopt, testing::shared(widths_pdf(5))));
    app.active_tab = 0;
    app.tabs[0].organize = true;
    frame();
    frame();
    // The click is served in one frame and the entries are looked up after a second, since the
    // menu must have been drawn before one of its entries has a node to click.
    registry_.request_click(page_node("Select pages")->id);
    frame();
    frame();
    ASSERT_TRUE(page_node("Odd pages"));
    registry_.request_click(page_node("Odd pages")->id);
    frame();
    frame();
    EXPECT_EQ(app.tabs[0].selected_pages, (std::set<std::uint64_t>{0, 2, 4}));
    EXPECT_TRUE(page_node("3 pages selected"));
    EXPECT_TRUE(page_node("Page 3")->selected.value_or(false));
    registry_.request_click(page_node("Delete pages (Delete)")->id);
    frame();
    // Pages 1, 3 and 5 are gone, which leaves the widths of the second and the fourth. One frame
    // is enough, as the edit is applied at its end.
    EXPECT_EQ(testing_support::widths(app), (std::vector<float>{501, 503}));
    // A click on a thumbnail selects it alone.
    frame();
    registry_.request_click(page_node("Page 2")->id);
    frame();
    EXPECT_EQ(app.tabs[0].selected_pages, (std::set<std::uint64_t>{1}));
    EXPECT_EQ(app.tabs[0].current_page, 1u);
}

TEST_F(ToolFrames, CropDragLeavesOneUndoableEdit) {
    ASSERT_TRUE(app.open_bytes("one.pdf", std::nullopt, testing::shared(testing_support::pdf_of(1))));
    app.active_tab = 0;
    app.mode = Mode{Mode::Kind::Crop, 0, 0};
    frame();
    frame();
    ASSERT_FALSE(app.tabs[0].pages_on_screen.empty());
    // The drag is given as offsets from the page's rectangle on screen, so the test does not
    // depend on where the canvas places the page.
    const ScreenRect r = app.tabs[0].pages_on_screen[0].rect;
    drag({r.x0 + 100, r.y0 + 100}, {r.x0 + 300, r.y0 + 250});
    const engine::OpenDocument& doc = testing_support::active(app);
    EXPECT_TRUE(doc.dirty());
    app.undo_or_redo(true);
    EXPECT_EQ(app.notice.text, "Undid Crop page");
}

TEST_F(ToolFrames, SignatureRectangleOpensTheSignDialog) {
    ASSERT_TRUE(app.open_bytes("one.pdf", std::nullopt, testing::shared(testing_support::pdf_of(1))));
    app.active_tab = 0;
    app.mode = Mode{Mode::Kind::Sign, 0, 0};
    frame();
    frame();
    const ScreenRect r = app.tabs[0].pages_on_screen[0].rect;
    drag({r.x0 + 100, r.y0 + 100}, {r.x0 + 105, r.y0 + 150});  // 5 points wide: dropped
    EXPECT_FALSE(app.dialog);
    drag({r.x0 + 100, r.y0 + 100}, {r.x0 + 200, r.y0 + 150});
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::Sign});
    // The field's rectangle waits on the tab for the dialog, in PDF space.
    ASSERT_TRUE(app.tabs[0].signature_rect);
    const auto& field = app.tabs[0].signature_rect->rect;
    // The page is 612 points wide, so its width on screen gives the zoom. The drag of 100 by 50
    // pixels must be divided by it to get the field's size in points.
    const float zoom = (r.x1 - r.x0) / 612;
    EXPECT_NEAR(field[2] - field[0], 100 / zoom, 0.01);
    EXPECT_NEAR(field[3] - field[1], 50 / zoom, 0.01);
    // The dialog signs into that rectangle, and the canvas is back to selecting.
    ASSERT_TRUE(sign_ui::sign_dialog(app));
    EXPECT_EQ(sign_ui::sign_dialog(app)->target, SignTarget{NewSignatureField{field}});
    EXPECT_EQ(app.mode, Mode{});
}

TEST_F(ToolFrames, StampClickAddsTheStampAndReturnsToSelect) {
    ASSERT_TRUE(app.open_bytes("one.pdf", std::nullopt, testing::shared(testing_support::pdf_of(1))));
    app.active_tab = 0;
    // The stamp kind travels inside the mode. 80 in the last check is the width that the stamp
    // test above expects for Void.
    app.mode = Mode{Mode::Kind::Stamp, annot::StampKind::Void, 0};
    frame();
    frame();
    const ScreenRect r = app.tabs[0].pages_on_screen[0].rect;
    const std::array<float, 2> at{r.x0 + 200, r.y0 + 200};
    frame(at, false);
    frame(at, true);
    frame(at, false);
    frame(at, false);
    EXPECT_EQ(app.mode, Mode{});
    const auto& annotations = testing_support::active(app).report().annotations;
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations[0].subtype, "Stamp");
    EXPECT_NEAR(annotations[0].rect[2] - annotations[0].rect[0], 80, 0.01);
}

}  // namespace
}  // namespace qw::ui

namespace qw::ui {
namespace {

// Three pages; the third draws two JPEG images whose streams are `first` and `second`.
std::string two_jpegs_on_page_three(const std::string& first, const std::string& second) {
    // Pages one and two are empty, so both images belong to page index 2: A is drawn at (10, 10)
    // and B at (100, 100), each 50 points square. Lengths are taken from the strings, which lets
    // the two streams differ in size.
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
    b.add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.add(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.add(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /A 20 0 R /B 21 0 R >> >> "
              "/Contents 13 0 R >>");
    const std::string content = "q 50 0 0 50 10 10 cm /A Do Q q 50 0 0 50 100 100 cm /B Do Q";
    b.add(13, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    for (const auto& [n, data] : {std::pair{20, first}, std::pair{21, second}})
        b.add(static_cast<std::uint32_t>(n),
              fmt::format("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Filter /DCTDecode /Length {} >>\nstream\n{}\nendstream",
                          data.size(), data));
    return b.build();
}

TEST_F(AppInFolder, SaveImageAsWritesTheStoredStreamUnderItsPageAndNumber) {
    // The space behind the last escape is needed: a hex escape takes in the hex digits that
    // follow, so an "f" right behind it would be read as part of the number. The body is plain
    // words, which will do because the stored stream is written out as it is and not decoded.
    const std::string first = "\xFF\xD8\xFF\xE0 first image \xFF\xD9";
    const std::string second = "\xFF\xD8\xFF\xE0 the second one \xFF\xD9";
    ASSERT_TRUE(app.open_bytes("images.pdf", std::nullopt, testing::shared(two_jpegs_on_page_three(first, second))));
    app.active_tab = 0;
    // A cancelled folder dialog writes nothing.
    canvas::save_image(app, 2, 1);
    EXPECT_FALSE(app.notice.text);
    // Setting `pick` makes the fake dialog answer with this folder. In the call above it was still
    // unset, which counts as cancelled.
    context.pick = dir_.string();
    canvas::save_image(app, 2, 1);
    const std::filesystem::path written = dir_ / "Image page 3 #2.jpg";
    ASSERT_TRUE(std::filesystem::exists(written)) << app.notice.text.value_or("");
    EXPECT_EQ(testing::read_file(written.string()), second);
    EXPECT_EQ(app.notice.text, fmt::format("Wrote 1 file to {}", dir_.string()));
    // The page has two images, so number 5 does not exist. The failure has to reach the user as a
    // notice even though a folder was chosen.
    canvas::save_image(app, 2, 5);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't save the image: ")) << *app.notice.text;
}

class MenuFrames : public headless::Frames {
protected:
    // Draws the page menu open for two frames; the entries of the last one.
    std::vector<const Node*> entries(DocView& tab, bool preparing, bool modify, bool comments,
                                     std::span<const render::AnnotationInfo> list,
                                     std::optional<std::string_view> click = std::nullopt) {
        // A click needs a node that has been drawn, so it is requested between the first and the
        // second frame. A label that is not found is passed over without a failure. The returned
        // pointers lead into the registry, so read them before the next call draws again.
        std::optional<canvas::FieldMenuRequest> request;
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && click)
                if (const Node* n = headless::node(registry_, *click)) registry_.request_click(n->id);
            headless::frame(registry_, [&] {
                widgets::begin_window("Page", nullptr, 0);
                ImGui::OpenPopup("##page_menu");
                if (widgets::begin_popup("##page_menu")) {
                    canvas::MenuContext menu{preparing, tab, modify, request, result, list, author, comments, nullptr};
                    canvas::page_context_menu(menu);
                    widgets::end_popup();
                }
                widgets::end_window();
            });
        }
        std::vector<const Node*> out;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::MenuItem) out.push_back(&n);
        return out;
    }
    static std::vector<std::string> labels(const std::vector<const Node*>& nodes) {
        std::vector<std::string> out;
        for (const Node* n : nodes) out.push_back(n->label.value_or(""));
        return out;
    }
    std::optional<canvas::PageMenuResult> result;
    std::string author = "Ann";
};

TEST_F(MenuFrames, EntrySetsAndTheirStates) {
    DocView tab;
    const std::vector<render::AnnotationInfo> none;
    tab.selected_field = FieldRef{"name", 0};
    auto fields = entries(tab, true, true, true, none);
    EXPECT_EQ(labels(fields), (std::vector<std::string>{"Properties…", "Duplicate…", "Delete"}));
    // Without the right to modify only "Properties…" is clickable.
    fields = entries(tab, true, false, true, none);
    // Comparing the two conditions checks both directions: "Properties…" must be enabled, and the
    // other entries must be disabled.
    for (const Node* n : fields) EXPECT_EQ(n->disabled, *n->label != "Properties…") << *n->label;
    // selected_field is still set from above. The list of further fields is what switches the menu
    // to the longer set, with aligning and a different wording for the deletion.
    tab.selected_fields = {{"name", 1}, {"city", 0}};
    EXPECT_EQ(labels(entries(tab, true, true, true, none)),
              (std::vector<std::string>{"Align", "Distribute", "Set Fields to Same Size", "Properties…", "Duplicate…",
                                        "Delete selected fields"}));
    // Deleting fields leaves its edit on the tab, unlike the checkmark and comment entries further
    // down, which hand theirs back in `result`.
    entries(tab, true, true, true, none, "Delete selected fields");
    ASSERT_TRUE(tab.pending_edit);
    EXPECT_EQ(tab.pending_edit->label(), "Delete 2 fields");

    DocView page;
    page.tools.context_target = ContextTarget{0, {10, 20}};
    EXPECT_EQ(labels(entries(page, false, true, true, none)),
              (std::vector<std::string>{"Add a sticky note here", "Comments panel"}));

    std::vector<render::AnnotationInfo> list{comment(0, "a"), comment(1, "r", "a", "Marked")};
    page.selected_comment = CommentRef{0, 0};
    // The reply "r" has marked comment "a", so the entry offers to remove the checkmark, and its
    // edit carries `marked` as false.
    const auto items = labels(entries(page, false, true, true, list));
    EXPECT_TRUE(std::ranges::find(items, "Remove checkmark") != items.end());
    entries(page, false, true, true, list, "Remove checkmark");
    ASSERT_TRUE(result && result->edit);
    EXPECT_EQ(result->edit->label(), "Remove checkmark");
    EXPECT_FALSE(std::get<engine::SetCheckmark>(result->edit->value).marked);
    entries(page, false, true, true, list, "Make Current Properties Default");
    EXPECT_EQ(page.tools.appearance_default_request, (CommentRef{0, 0}));
    // This click comes last because it clears the selected comment; after that the comment entries
    // would no longer be the ones drawn.
    entries(page, false, true, true, list, "Delete");
    EXPECT_FALSE(page.selected_comment);  // cleared at once
    ASSERT_TRUE(result && result->edit);
    EXPECT_TRUE(std::holds_alternative<engine::DeleteComment>(result->edit->value));
}

}  // namespace
}  // namespace qw::ui

namespace qw::ui {
namespace {

// Counts calls without keeping them. Nothing resets the count between two runs in a test, so an
// expected number includes what earlier runs drew.
class CountingPainter final : public canvas::Painter {
public:
    void fill_rect(const ScreenRect&, canvas::Rgba, float) override { ++drawn; }
    void outline_rect(const ScreenRect&, canvas::Rgba, float) override { ++drawn; }
    void line(canvas::ScreenPoint, canvas::ScreenPoint, canvas::Rgba, float) override { ++drawn; }
    int drawn = 0;
};

// One letter page with a link over (100, 600)-(200, 650) to page index 1 of two.
std::string linked_pdf() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
    b.add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [20 0 R] >>");
    b.add(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(20, "<< /Type /Annot /Subtype /Link /Rect [100 600 200 650] /Dest [11 0 R /Fit] >>");
    return b.build();
}

class Sections : public AppInFolder {
protected:
    void SetUp() override {
        AppInFolder::SetUp();
        ASSERT_TRUE(app.open_bytes("linked.pdf", std::nullopt, testing::shared(linked_pdf())));
        app.active_tab = 0;
    }
    // Runs one section on page 1 drawn at zoom 1 from the origin.
    canvas::ToolPage run(void (*section)(canvas::ToolPage&), const canvas::PageInput& input, bool comments = true,
                         bool changes = true) {
        // `changes` fills two permission values at once. Lasting effects land on tab 0 and the
        // cursor in the returned copy. The document comes from the active tab, so active_tab must
        // be 0 for tab and document to belong together.
        const engine::OpenDocument& doc = testing_support::active(app);
        canvas::ToolPage t{app, app.tabs[0], doc, 0, {0, 0, 612, 792, 612, 792, 0}, doc.pages(), input,
                           comments, changes, changes, 1.0, painter, {}, false};
        section(t);
        return t;
    }
    static canvas::PageInput click_at(canvas::ScreenPoint p) {
        canvas::PageInput in;
        in.pointer = p;
        in.clicked = true;
        return in;
    }
    CountingPainter painter;
};

TEST_F(Sections, WithoutCommentRightsStampsAndMarksPlaceNothing) {
    struct Case {
        Mode mode;
        void (*section)(canvas::ToolPage&);
    } cases[] = {
        {{Mode::Kind::Stamp, 0, 0}, canvas::stamp_section},
        {{Mode::Kind::FillSign, 1, 0}, canvas::fill_sign_section},
    };
    for (const Case& c : cases) {
        app.mode = c.mode;
        // Without the right there is neither a cursor nor an edit. The same click is then repeated
        // with the right, which shows that the refusal came from the permission and not from the
        // position or the mode.
        const auto refused = run(c.section, click_at({300, 300}), false);
        EXPECT_FALSE(refused.cursor);
        EXPECT_FALSE(app.tabs[0].pending_edit);
        const auto placed = run(c.section, click_at({300, 300}), true);
        EXPECT_EQ(placed.cursor, Cursor::Crosshair);
        EXPECT_TRUE(app.tabs[0].pending_edit);
        // The next case begins by checking that no edit is waiting, so this one has to be removed.
        app.tabs[0].pending_edit.reset();
    }
    EXPECT_EQ(commands::quick_tool(Mode{Mode::Kind::Stamp, annot::StampKind::DynApproved, 0}), "stamp-dynapproved");
}

TEST_F(Sections, CropRefusedWithoutPageRightsAndDoubleClickPicksThePage) {
    app.mode = Mode{Mode::Kind::Crop, 0, 0};
    canvas::PageInput drag;
    drag.pointer = {300, 300};
    drag.press_origin = {100, 100};
    drag.drag_started = drag.dragging = drag.primary_down = true;
    const auto refused = run(canvas::crop_section, drag, true, false);
    // A refused crop shows a forbidden cursor, whereas the refused stamp and mark above leave the
    // cursor unset. The drag is not started either, so nothing is drawn.
    EXPECT_EQ(refused.cursor, Cursor::NotAllowed);
    EXPECT_FALSE(app.tabs[0].tools.crop_drag);
    EXPECT_EQ(painter.drawn, 0);
    run(canvas::crop_section, drag);
    EXPECT_TRUE(app.tabs[0].tools.crop_drag);
    EXPECT_EQ(painter.drawn, 5);  // four shaded bands and the outline

    app.tabs[0].tools.crop_drag.reset();
    // The double click lands on page 0 while page 1 is current, so the section has to change the
    // page first. It then just sets a flag; finish_page_tools is what turns that flag into the
    // dialog.
    app.tabs[0].current_page = 1;
    canvas::PageInput twice;
    twice.pointer = {50, 50};
    twice.double_clicked = true;
    run(canvas::crop_section, twice);
    EXPECT_EQ(app.tabs[0].current_page, 0u);
    EXPECT_TRUE(app.tabs[0].tool_requests.crop_page_picked);
    canvas::finish_page_tools(app, app.tabs[0]);
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::PageBoxes});

    // After the crop the Edit menu offers "Undo Crop page".
    app.dialog.reset();
    // The edit is put on the tab as a pending one, and run_pending_request applies it. That gives
    // the undo command an entry whose label it can show.
    app.tabs[0].pending_edit = std::make_shared<engine::EditOp>(
        *canvas::crop_edit({0, 0, 612, 792, 612, 792, 0}, testing_support::active(app).pages(), 0, {10, 10, 300, 300}));
    app.run_pending_request();
    const auto undo = std::ranges::find(engine::COMMANDS, std::string_view("edit.undo"), &engine::CommandSpec::id);
    EXPECT_EQ(engine::command_label(*undo, app.session, app.tabs[0].doc), "Undo Crop page");
}

TEST_F(Sections, LinkTargetsShowWhereTheyGoAndFollowOnlyInSelectMode) {
    // The middle of the link's rectangle: PDF y 625, counted from the top of the 792-point page.
    const canvas::ScreenPoint on_link{150, 792 - 625};
    app.mode = Mode{Mode::Kind::Comment, 0, 0};
    auto t = run(canvas::links_section, click_at(on_link));
    EXPECT_EQ(t.cursor, Cursor::Hand);
    ASSERT_TRUE(app.tabs[0].tool_requests.tooltip);
    EXPECT_EQ(app.tabs[0].tool_requests.tooltip->second, "Go to page 2");
    EXPECT_FALSE(app.tabs[0].tool_requests.follow);
    // Requests stay on the tab until something takes them. Without this reset the check on the
    // next run could pass or fail on an old one.
    app.tabs[0].tool_requests = {};
    app.mode = Mode{};
    run(canvas::links_section, click_at(on_link));
    ASSERT_TRUE(app.tabs[0].tool_requests.follow);
    EXPECT_EQ(app.tabs[0].tool_requests.follow->page, 1u);

    // The link mode: a click selects the link, a second one within half a second opens it.
    app.tabs[0].tool_requests = {};
    app.mode = Mode{Mode::Kind::Link, 0, 0};
    // In link mode the same click selects the link instead of following it, and the properties
    // stay closed until the second run.
    run(canvas::links_section, click_at(on_link));
    EXPECT_EQ(app.tabs[0].links.selected, (LinkRef{0, 0}));
    EXPECT_FALSE(app.tabs[0].links.open_properties);
    run(canvas::links_section, click_at(on_link));
    EXPECT_EQ(app.tabs[0].links.open_properties, (LinkRef{0, 0}));
    EXPECT_TRUE(app.tabs[0].tool_requests.link_dialog);
}

// Four pages: two links on the first, one on the third, none on the others.
std::string links_on_some_pages_pdf() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 >>");
    b.add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [20 0 R 21 0 R] >>");
    b.add(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [22 0 R] >>");
    b.add(13, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The first page has one link with a destination and one with an address, so both kinds pass
    // through the lookup. Pages two and four have no annotations and must give empty results.
    b.add(20, "<< /Type /Annot /Subtype /Link /Rect [100 600 200 650] /Dest [12 0 R /Fit] >>");
    b.add(21, "<< /Type /Annot /Subtype /Link /Rect [100 500 200 550] /A << /S /URI /URI (https://example.org/a) >> >>");
    b.add(22, "<< /Type /Annot /Subtype /Link /Rect [300 300 400 350] /Dest [10 0 R /Fit] >>");
    return b.build();
}

// The entries a scan of the whole list finds on the page, in list order.
template <class Entry>
std::vector<std::size_t> scanned(const std::vector<Entry>& list, std::uint64_t page) {
    // The plain scan is the reference that the indexed lookup is compared with. It needs nothing
    // but a `page` member, so it serves both link lists.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].page == page) found.push_back(i);
    return found;
}

// std::span has no equality operator, so the result is copied into a vector before it is compared.
std::vector<std::size_t> as_vector(std::span<const std::size_t> s) { return {s.begin(), s.end()}; }

TEST_F(Sections, PageLinkLookupFindsWhatAScanOfTheDocumentFinds) {
    ASSERT_TRUE(app.open_bytes("pages.pdf", std::nullopt, testing::shared(links_on_some_pages_pdf())));
    app.active_tab = 1;
    const engine::OpenDocument& doc = testing_support::active(app);
    const auto& links = doc.links();
    const auto& targets = doc.report().links;
    ASSERT_EQ(links.size(), 3u);
    ASSERT_EQ(targets.size(), 3u);
    // The stored positions are positions in one particular list, so the two lists get an index
    // each.
    PageIndex link_pages, target_pages;
    const std::size_t counts[] = {2, 0, 1, 0};
    for (std::uint64_t page = 0; page < 4; ++page) {
        const auto on_links = as_vector(canvas::page_entries(link_pages, links, doc.change_counter(), 4, page));
        const auto on_targets = as_vector(canvas::page_entries(target_pages, targets, doc.change_counter(), 4, page));
        EXPECT_EQ(on_links, scanned(links, page)) << page;
        EXPECT_EQ(on_targets, scanned(targets, page)) << page;
        EXPECT_EQ(on_targets.size(), counts[page]) << page;
    }
    // Page 4 is one past the last of four pages and must give an empty result, not a read beyond
    // the index.
    EXPECT_TRUE(canvas::page_entries(link_pages, links, doc.change_counter(), 4, 4).empty());
}

TEST(PageLinkIndex, KeepsListOrderDropsPagesPastTheEndAndFollowsAChangedList) {
    std::vector<render::LinkInfo> list(6);
    const std::uint64_t on[] = {2, 0, 2, 9, 0, 2};  // page 9 lies past the three pages
    for (std::size_t i = 0; i < list.size(); ++i) list[i].page = on[i];
    PageIndex index;
    // Positions keep their list order within a page: page 2 appears at 0, 2 and 5. Position 3
    // belongs to page 9 and is in no group.
    const std::vector<std::vector<std::size_t>> expected = {{1, 4}, {}, {0, 2, 5}};
    for (std::uint64_t page = 0; page < 3; ++page)
        EXPECT_EQ(as_vector(canvas::page_entries(index, list, 0, 3, page)), expected[page]) << page;
    EXPECT_TRUE(canvas::page_entries(index, list, 0, 3, 9).empty());

    // The same list changed in place under a new change count, and the page count grown.
    list[1].page = 1;
    // The same index object is used again, so the change count going from 0 to 1 has to make it
    // rebuild. Position 1 has moved from page 0 to page 1.
    EXPECT_EQ(as_vector(canvas::page_entries(index, list, 1, 3, 1)), (std::vector<std::size_t>{1}));
    // The change count stays at 1 here, but the page count grows from 3 to 10. Position 3, dropped
    // before, is now in range and must turn up.
    EXPECT_EQ(as_vector(canvas::page_entries(index, list, 1, 10, 9)), (std::vector<std::size_t>{3}));
    list.pop_back();
    // The list is one shorter under an unchanged count and page count. Position 5 has to
    // disappear, because using it would read past the end of the list.
    EXPECT_EQ(as_vector(canvas::page_entries(index, list, 1, 10, 2)), (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace qw::ui
