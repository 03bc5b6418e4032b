// What side panels and the comment dialog keep between frames follows what it was derived from:
// the Bookmarks panel's rows the outline, its expansion and the panel's width (on a long outline
// only the rows in view are drawn, and the tree keeps its height); Review History the comments.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "quirewell/test_support/pdf_builder.hpp"
#include "comments/dialog_comment_props.hpp"
#include "shell/bookmark_rows.hpp"
#include "core/property_edits.hpp"
#include "shell/side_panel_lists.hpp"
#include "window_frames.hpp"

namespace qw::ui {
namespace {

using Texts = std::vector<std::string>;

// `top` top-level bookmarks "T{n}" on pages 1 and 2, each with two children "T{n}.1" and "T{n}.2".
std::string outline_pdf(std::uint32_t top) {
    // Bookmark objects start above the numbers used for the catalog, pages and outline root.
    constexpr std::uint32_t kFirst = 10;
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // Each top-level bookmark takes three object numbers, itself and its two children: T1 is 13,
    // T1.1 is 14 and T1.2 is 15.
    const auto item = [](std::uint32_t t) { return kFirst + t * 3; };
    // Counts every bookmark because all start open: two top-level ones give 6. `top` must be at
    // least 1, or `top - 1` wraps around.
    b.add(7, fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>", item(0), item(top - 1), top * 3));
    for (std::uint32_t t = 0; t < top; ++t) {
        const std::uint32_t n = item(t);
        std::string links;
        if (t > 0) links += fmt::format(" /Prev {} 0 R", item(t - 1));
        if (t + 1 < top) links += fmt::format(" /Next {} 0 R", item(t + 1));
        // A positive /Count marks the bookmark as open in PDF, so its children are listed without
        // a click.
        b.add(n, fmt::format("<< /Title (T{}) /Parent 7 0 R{} /First {} 0 R /Last {} 0 R /Count 2 /Dest [3 0 R /Fit] >>",
                             t, links, n + 1, n + 2));
        b.add(n + 1, fmt::format("<< /Title (T{}.1) /Parent {} 0 R /Next {} 0 R /Dest [4 0 R /Fit] >>", t, n, n + 2));
        b.add(n + 2, fmt::format("<< /Title (T{}.2) /Parent {} 0 R /Prev {} 0 R /Dest [4 0 R /Fit] >>", t, n, n + 1));
    }
    return b.build();
}

class BookmarkRowFrames : public headless::WindowFrames {
protected:
    DocView& tab() { return app_.tabs[*app_.active_tab]; }
    const engine::OpenDocument& doc() { return *app_.session.find(tab().doc); }
    // Draws twice because ImGui takes a window's content size and scroll range from the frame
    // before; tests that scroll or measure need settled figures.
    void show(std::uint32_t top) {
        open("o.pdf", outline_pdf(top));
        app_.shell.side_panel = SidePanel::Bookmarks;
        frame();
        frame();
    }
    // Searches by part of the name, as ImGui builds a child window's name from its parent's name
    // and an id. Gives null when the panel has not been drawn.
    static ImGuiWindow* body() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("##side_panel_body") != std::string_view::npos) return w;
        return nullptr;
    }
    Texts rows() const { return labels(Role::TreeItem); }
};

TEST_F(BookmarkRowFrames, KeptRowsFollowAddRenameMoveDeleteAndUndo) {
    show(2);
    EXPECT_EQ(rows(), (Texts{"T0", "T0.1", "T0.2", "T1", "T1.1", "T1.2"}));
    const panels::BookmarkRows* kept = tab().bookmark_rows.get();
    ASSERT_TRUE(kept);
    frame();
    EXPECT_EQ(tab().bookmark_rows.get(), kept);  // nothing changed: not laid out again

    struct Step {
        engine::EditOp edit;
        Texts shown;
    };
    // Paths are child indexes from the root, and each step starts from the outline the step before
    // left. After "New" moves to the front, T0 sits at 1, so {1, 0} is "Renamed", which goes under
    // "New" at {0}. The last step deletes T1 at {2} and its children go with it.
    const std::vector<Step> steps = {
        {engine::AddBookmark{{}, 2, "New", 0}, {"T0", "T0.1", "T0.2", "T1", "T1.1", "T1.2", "New"}},
        {engine::RenameBookmark{{0, 0}, "Renamed"}, {"T0", "Renamed", "T0.2", "T1", "T1.1", "T1.2", "New"}},
        {engine::MoveBookmark{{2}, {}, 0}, {"New", "T0", "Renamed", "T0.2", "T1", "T1.1", "T1.2"}},
        {engine::MoveBookmark{{1, 0}, {0}, 0}, {"New", "Renamed", "T0", "T0.2", "T1", "T1.1", "T1.2"}},
        {engine::DeleteBookmark{{2}}, {"New", "Renamed", "T0", "T0.2"}},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(app_.apply_edit(engine::EditOp(s.edit)));
        frame();
        EXPECT_EQ(rows(), s.shown);
    }
    ASSERT_TRUE(app_.run_command("edit.undo"));
    frame();
    // Undoing the delete must bring back the rows of the step before it, index 3.
    EXPECT_EQ(rows(), steps[3].shown);
}

TEST_F(BookmarkRowFrames, ExpansionFromEitherTabIsFollowed) {
    show(2);
    open("p.pdf", outline_pdf(1));
    app_.shell.side_panel = SidePanel::Bookmarks;
    frame();
    frame();
    click("Collapse");  // T0 of the second tab: the same node of the first tab's tree
    EXPECT_EQ(rows(), (Texts{"T0"}));
    app_.active_tab = 0;
    frame();
    frame();
    // T1 is still open here, so only the fold of the shared node crossed over. The first tab's
    // kept rows were built before that fold and have to be laid out again although its own outline
    // did not change.
    EXPECT_EQ(rows(), (Texts{"T0", "T1", "T1.1", "T1.2"}));
    // T0 is the only folded row, so just one "Expand" can be meant.
    click("Expand");
    EXPECT_EQ(rows(), (Texts{"T0", "T0.1", "T0.2", "T1", "T1.1", "T1.2"}));
}

TEST_F(BookmarkRowFrames, WidthChangesTheRowsHeights) {
    open("o.pdf", outline_pdf(1));
    ASSERT_TRUE(app_.apply_edit(engine::RenameBookmark{{0}, "a title of many words that wraps in a narrow panel"}));
    // Shared by all the `height` calls, so rows laid out for one width are offered to the next.
    // The document does not change between them, which leaves the width as the only reason to lay
    // out again.
    std::shared_ptr<panels::BookmarkRows> kept;
    std::optional<std::pair<std::uint64_t, std::optional<std::array<float, 4>>>> page;
    std::optional<BookmarkRequest> request;
    std::optional<BookmarkRename> rename;
    const auto height = [&](float width) {
        panels::BookmarkContext context{std::nullopt, &page, &request, &rename, 0, true, &kept, doc().change_counter()};
        for (int i = 0; i < 2; ++i)
            headless::window_frame(registry_, "Panel", {0, 0}, {width, 600},
                                   [&] { panels::bookmarks_panel(doc().report(), context); });
        EXPECT_EQ(kept->rows.size(), 3u);
        const Node* n = last_node(doc().report().outline[0].title);
        // A missing row gives 0, which fails the check for 28 below instead of reading a null
        // node.
        return n && n->rect ? n->rect->y1 - n->rect->y0 : 0.0;
    };
    const double wide = height(600), narrow = height(160);
    EXPECT_EQ(wide, 28);
    EXPECT_GT(narrow, wide);
    // Going back to the first width shows that the narrow layout was not kept.
    EXPECT_EQ(height(600), wide);
}

TEST_F(BookmarkRowFrames, LongTreeDrawsTheRowsInViewAndTheRenamedRowWhereverItIs) {
    show(600);
    const std::size_t drawn = rows().size();
    EXPECT_GT(drawn, 5u);
    EXPECT_LT(drawn, 100u);
    ImGuiWindow* w = body();
    ASSERT_TRUE(w);
    // 600 top-level bookmarks with two children each make 1800 rows. At 28 points a row the
    // content must exceed 50,400 points, though fewer than 100 rows are drawn.
    EXPECT_GT(w->ContentSize.y, 1800 * 28.0f);

    app_.shell.bookmark_rename = BookmarkRename{{0}, "T0"};
    frame();
    frame();
    const float height = w->ContentSize.y;  // with the field in place of the first row
    // ImGui drops the active id when its widget is not submitted in a frame. The id can therefore
    // outlast the scroll below only if the renamed row is still submitted while out of view.
    const ImGuiID field = GImGui->ActiveId;
    EXPECT_NE(field, 0u);
    // The new scroll position takes effect when the window next begins, so frames have to follow
    // before the rows are read.
    ImGui::SetScrollY(w, w->ScrollMax.y);
    frame();
    frame();
    const Texts shown = rows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "T599.2");  // the bottom still reaches the last row
    EXPECT_LT(shown.size(), 100u);
    EXPECT_EQ(GImGui->ActiveId, field);  // the field far above keeps the focus
    EXPECT_TRUE(app_.shell.bookmark_rename);
    EXPECT_NEAR(body()->ContentSize.y, height, 1.0f);
    const Node* last = last_node("T599.2");
    ASSERT_TRUE(last && last->rect);
    // The last row has to end at the bottom edge of the visible area, at most 1 point below it and
    // less than 40 above. A wrong height for the skipped rows would move it away.
    EXPECT_LE(last->rect->y1, w->InnerClipRect.Max.y + 1);
    EXPECT_GT(last->rect->y1, w->InnerClipRect.Max.y - 40);
}

TEST_F(BookmarkRowFrames, AnOpenContextMenuStaysWhenItsRowScrollsOutOfView) {
    show(600);
    ImGuiWindow* w = body();
    ASSERT_TRUE(w);
    ImGui::SetScrollY(w, 0);  // the suite's toolkit keeps the last test's scroll
    right_click("T1");
    frame();
    const auto menu_shown = [&] { return !labels(Role::MenuItem).empty(); };
    EXPECT_TRUE(menu_shown());
    // ImGui shows a popup only in frames that begin it again, so the menu stays only if the code
    // behind T1's menu still runs with the row out of view.
    ImGui::SetScrollY(w, w->ScrollMax.y);
    frame();
    frame();
    EXPECT_FALSE(last_node("T1.1"));  // its neighbour is stepped over
    EXPECT_TRUE(menu_shown());
    // With no window given this closes every popup, so the menu does not carry over into the next
    // test through the shared toolkit state.
    ImGui::ClosePopupsOverWindow(nullptr, false);
    frame();
    EXPECT_FALSE(menu_shown());
}

TEST_F(BookmarkRowFrames, ReviewHistoryFollowsStatusChangesAndUndo) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>");
    b.add(5, "<< /Type /Annot /Subtype /Text /Rect [10 700 30 720] /NM (n) /T (Bob) /Contents (Note) >>");
    open("n.pdf", b.build());
    comments::edit_comment(app_, 0, 0);
    ASSERT_TRUE(comments::comment_props(app_));
    // Switches the dialog to the tab that shows Review History; its `history` is looked at only
    // after frames have drawn it.
    comments::comment_props(app_)->tab = 2;
    frame();
    frame();
    EXPECT_TRUE(has_text("No status has been set."));
    ASSERT_TRUE(comments::comment_props(app_)->history);
    // Returns a copy, so each call gives the lines as they are now. The address check below has to
    // go to the dialog's own vector, because a copy would have a different address each time.
    const auto lines = [&] { return comments::comment_props(app_)->history->lines; };
    EXPECT_TRUE(lines().empty());

    ASSERT_TRUE(app_.apply_edit(engine::SetReviewState{0, 0, annot::ReviewState::Accepted, "Ann"}));
    frame();
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(lines()[0].starts_with("Accepted \u2014 Ann")) << lines()[0];
    EXPECT_TRUE(has_text(lines()[0]));
    // Reading the comments again would build a new list, so an unchanged address after another
    // frame stands for a list that was kept.
    const std::string* kept = comments::comment_props(app_)->history->lines.data();
    frame();
    EXPECT_EQ(comments::comment_props(app_)->history->lines.data(), kept);  // nothing changed: not read again
    ASSERT_TRUE(app_.apply_edit(engine::SetReviewState{0, 0, annot::ReviewState::Rejected, "Cy"}));
    frame();
    EXPECT_EQ(lines().size(), 2u);
    ASSERT_TRUE(app_.run_command("edit.undo"));
    frame();
    EXPECT_EQ(lines().size(), 1u);
}

}  // namespace
}  // namespace qw::ui
